// Turns scene records into scene objects: type code -> class, then the pre-order build.
#include "game/scene/data_tables.h"
#include "game/scene/s_obj_ambient.h"
#include "game/scene/s_obj_controls.h"
#include "game/scene/s_obj_list_controls.h"
#include "game/scene/s_obj_sprite.h"

namespace {

void FillFromRecord(sObj& object, const Kivo::SceneRecord& record, sObj* parent) {
  object.mName = record.mName;
  object.mTypeCode = record.mTypeCode;
  object.mParent = parent;
  object.mActiveChild = nullptr;
  const auto& q = record.mQuad;
  object.mQuad = SceneQuad{q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]};
  object.mProperties.reserve(record.mProperties.size());
  for (const Kivo::SceneProperty& p : record.mProperties)
    object.mProperties.emplace_back(p.mKey, p.mValue);
}

// Depth is bounded by the reader (kDtmMaxDepth), so recursion stays shallow.
void BuildObject(SceneObjectList& list, sObj* parent, const Kivo::SceneRecord& record,
                 const SceneBuildObserver& observer) {
  std::unique_ptr<sObj> object = CreateSceneObject(record.mTypeCode);
  FillFromRecord(*object, record, parent);
  // Content faults met while the object reads its properties name it.
  GetDataTables().SetBuildContext(GetDataTables().GetBuildScene(), object.get());
  object->ParseProperties();
  object->OnBuilt();
  sObj* self = object.get();
  list.push_back(std::move(object));
  if (observer) observer(*self);
  for (const Kivo::SceneRecord& child : record.mChildren) BuildObject(list, self, child, observer);
}

}  // namespace

std::unique_ptr<sObj> CreateSceneObject(uint32_t typeCode) {
  switch (typeCode) {
    case Kivo::kTypeMain: return std::make_unique<sObjMain>();
    case Kivo::kTypeSprite: return std::make_unique<sObjSprite>();
    case Kivo::kTypeButton: return std::make_unique<sObjButton>();
    case Kivo::kTypeText: return std::make_unique<sObjText>();
    case Kivo::kTypeProgress: return std::make_unique<sObjProgress>();
    case Kivo::kTypeGameSprite: return std::make_unique<sObjGameSprite>();
    case Kivo::kTypeEditBox: return std::make_unique<sObjEditBox>();
    case Kivo::kTypeWater: return std::make_unique<sObjWater>();
    case Kivo::kTypeListbox: return std::make_unique<sObjListbox>();
    case Kivo::kTypeCheck: return std::make_unique<sObjCheck>();
    case Kivo::kTypeSlideBar: return std::make_unique<sObjSlideBar>();
    case Kivo::kTypeCloud: return std::make_unique<sObjCloud>();
    case Kivo::kTypeLeaf: return std::make_unique<sObjLeaf>();
    default: return std::make_unique<sObj>();
  }
}

void BuildSceneObjects(const Kivo::SceneRecord& root, SceneObjectList& list,
                       const SceneBuildObserver& observer) {
  if (root.mTypeCode == Kivo::kTypeMain) {
    // The settings record: the root alone, no OnBuilt, its children never built.
    auto main = std::make_unique<sObjMain>();
    FillFromRecord(*main, root, nullptr);
    main->ParseProperties();
    sObj* self = main.get();
    list.push_back(std::move(main));
    if (observer) observer(*self);
    return;
  }
  // The build context names the object being built only while it is built: no pointer
  // to an object outlives this call.
  DataTables& tables = GetDataTables();
  const sObj* outer = tables.GetBuildObject();
  BuildObject(list, nullptr, root, observer);
  tables.SetBuildContext(tables.GetBuildScene(), outer);
}
