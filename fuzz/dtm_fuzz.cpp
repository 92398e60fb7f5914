// Fuzzes the data.dtm reader: any input either fails with a message or reads into tables
// that the writer turns back into a file reading the same way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "game/scene/formats/scene_table.h"

namespace {

bool SameRecord(const Kivo::SceneRecord& a, const Kivo::SceneRecord& b) {
  if (a.mName != b.mName || a.mTypeCode != b.mTypeCode || a.mProperties != b.mProperties ||
      a.mChildren.size() != b.mChildren.size() || memcmp(a.mQuad.data(), b.mQuad.data(), sizeof a.mQuad) != 0) {
    return false;
  }
  for (size_t i = 0; i < a.mChildren.size(); ++i) {
    if (!SameRecord(a.mChildren[i], b.mChildren[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Kivo::SceneTable table;
  std::string error;
  if (!Kivo::ReadSceneTable(std::span<const uint8_t>(data, size), table, error)) {
    if (error.empty()) abort();  // a failure always says why
    return 0;
  }
  for (const Kivo::Scene& s : table.mScenes) (void)Kivo::SceneBuildOrder(s.mRoot);
  std::vector<uint8_t> bytes;
  if (!Kivo::WriteSceneTable(table, bytes, error)) abort();  // what was read always fits
  Kivo::SceneTable back;
  if (!Kivo::ReadSceneTable(bytes, back, error)) abort();
  if (back.mScenes.size() != table.mScenes.size() || back.mImages != table.mImages) abort();
  for (size_t i = 0; i < table.mScenes.size(); ++i) {
    if (back.mScenes[i].mName != table.mScenes[i].mName || !SameRecord(back.mScenes[i].mRoot, table.mScenes[i].mRoot)) {
      abort();
    }
  }
  return 0;
}
