/*
 * Converts game data between the binary scene table, text table and effect files and their JSON
 * source form, in both directions. Loading starts at main.json, which names the scene, image, text
 * and effect sources. Each source is parsed through a SourceContext into a DataSet, while a
 * DataSourceMap records the file and line each value came from, with indices kept parallel to the
 * DataSet's vectors. Writing encodes every output into memory first and passes the whole set to
 * WriteFilesAtomically. The reverse path reads data.dtm, data.dtt and each .eff file, then emits
 * one JSON file per scene and per effect, plus images.json, texts.json and main.json. Most steps
 * carry on after an error, so one run reports as many problems as possible.
 */
#include "game/scene/formats/data_sources.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <set>

#include "game/scene/formats/effect_source.h"
#include "game/scene/formats/file_io.h"

namespace Kivo {
namespace {

namespace fs = std::filesystem;
using Kind = SourceValue::Kind;

// Uses std::filesystem so that a relative path such as "scenes/Main.json" gets the platform
// separator; an absolute rel replaces dir entirely, as operator/ does.
std::string Join(const std::string& dir, const std::string& rel) { return (fs::path(dir) / rel).string(); }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// [SECTION] Scenes

std::array<float, 8> RectToQuad(float x, float y, float w, float h) {
  // Corners go top-left, top-right, bottom-right, bottom-left as x,y pairs; for x=10, y=20, w=30,
  // h=40 the result is {10,20, 40,20, 40,60, 10,60}.
  const float right = x + w;
  const float bottom = y + h;
  return {x, y, right, y, right, bottom, x, bottom};
}

// Compares raw bit patterns rather than using ==, so 0.0 and -0.0 count as different and a NaN
// matches an identical NaN; RecordToSource relies on this to choose the rect form only when it
// reproduces every stored bit.
bool SameBits(const std::array<float, 8>& a, const std::array<float, 8>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return false;
  }
  return true;
}

// Fills out from one JSON scene object and recurses into "children". It returns false if any check
// failed, but still walks the whole tree so every problem is reported. When lines is given, each
// record appends its RecordSource before its children are visited, which gives pre-order.
// mQuadLine and mPropertyLines are then set through lineIndex rather than a reference, because a
// push_back during recursion may reallocate the vector.
bool RecordFromSource(const SourceValue& v, SourceContext& ctx, const std::string& scene, int depth,
                      SceneRecord& out, std::vector<RecordSource>* lines) {
  if (!ctx.Expect(v, Kind::kObject, "a scene object")) return false;
  size_t lineIndex = 0;
  if (lines) {
    lineIndex = lines->size();
    lines->push_back({v.mLine, 0, {}});
  }
  // The line entry is pushed before this depth check, so the map still gets one entry for an
  // object that nests too deep.
  if (depth > kDtmMaxDepth) {
    ctx.Error(v.mLine, "objects nest deeper than " + std::to_string(kDtmMaxDepth));
    return false;
  }
  // Unknown members are reported but not fatal; ok carries the result so that the remaining
  // members are still checked.
  bool ok = ctx.OnlyMembers(v, {"name", "class", "type", "quad", "rect", "properties", "children"},
                            "a scene object");
  if (const SourceValue* name = v.Find("name")) {
    // The length checked is that of the text ctx.Text produced, not that of the JSON string, so
    // the reported size is the converted byte count.
    if (ctx.Text(*name, "object name", out.mName) && out.mName.size() > kDtmMaxNameLength) {
      ctx.Error(name->mLine, "object name \"" + name->mText + "\" is " + std::to_string(out.mName.size()) +
                                 " bytes in the game's code page; the field holds 23");
      ok = false;
    }
  }
  // Built after the name is read so that every later message names the object.
  const std::string where = "object \"" + out.mName + "\"";
  const SourceValue* cls = v.Find("class");
  const SourceValue* type = v.Find("type");
  // "class" and "type" are two ways to give mTypeCode: a class name maps through
  // SceneTypeCodeForClass, while a raw number also allows codes that have no class name.
  if (cls && type) {
    ctx.Error(type->mLine, where + " has both \"class\" and \"type\"; give one");
    ok = false;
  } else if (cls) {
    if (!ctx.Expect(*cls, Kind::kString, where + " class") ||
        !SceneTypeCodeForClass(cls->mText, out.mTypeCode)) {
      // A non-string class already got an error from Expect, so the unknown-class message is added
      // only for a string that matched no class.
      if (cls->mKind == Kind::kString) {
        ctx.Error(cls->mLine, where + ": unknown class \"" + cls->mText +
                                  "\" (sObj, sObjMain, sObjSprite, sObjButton, sObjText, sObjProgress, "
                                  "sObjGameSprite, sObjEditBox, sObjWater, sObjListbox, sObjCheck, "
                                  "sObjSlideBar, sObjCloud, sObjLeaf)");
      }
      ok = false;
    }
  } else if (type) {
    // The range check keeps the static_cast below lossless; for example, -1 and 4294967296 are
    // rejected rather than wrapped.
    if (type->mKind != Kind::kInteger || type->mInteger < 0 || type->mInteger > UINT32_MAX) {
      ctx.Error(type->mLine, where + " type must be a whole number from 0 to 4294967295");
      ok = false;
    } else {
      out.mTypeCode = static_cast<uint32_t>(type->mInteger);
    }
  } else {
    ctx.Error(v.mLine, where + " needs \"class\" (for example \"sObjSprite\") or \"type\" (a number)");
    ok = false;
  }
  const SourceValue* quad = v.Find("quad");
  const SourceValue* rect = v.Find("rect");
  if (quad && rect) {
    ctx.Error(rect->mLine, where + " has both \"quad\" and \"rect\"; give one");
    ok = false;
  } else if (quad) {
    if (lines) (*lines)[lineIndex].mQuadLine = quad->mLine;
    // Floats is evaluated before && ok, so its errors are reported even when ok is already false;
    // every X && ok below uses the same order for the same reason.
    ok = ctx.Floats(*quad, 8, where + " quad", out.mQuad.data()) && ok;
  } else if (rect) {
    if (lines) (*lines)[lineIndex].mQuadLine = rect->mLine;
    float r[4] = {};
    // A rect [x, y, w, h] is expanded to four corners; for example, [0, 0, 100, 50] becomes {0,0,
    // 100,0, 100,50, 0,50}.
    if (ctx.Floats(*rect, 4, where + " rect [x, y, width, height]", r)) {
      out.mQuad = RectToQuad(r[0], r[1], r[2], r[3]);
    } else {
      ok = false;
    }
  }
  if (const SourceValue* props = v.Find("properties")) {
    if (ctx.Expect(*props, Kind::kObject, where + " properties")) {
      for (const SourceMember& m : props->mMembers) {
        SceneProperty p;
        // Member keys are plain strings, so a temporary string SourceValue carrying the member's
        // line is built to put the key through the same Text conversion and error reporting as
        // values.
        SourceValue keyValue;
        keyValue.mKind = Kind::kString;
        keyValue.mText = m.mKey;
        keyValue.mLine = m.mLine;
        bool good = ctx.Text(keyValue, where + " property key", p.mKey) &&
                    ctx.TextOrNumber(m.mValue, where + " property " + Quoted(m.mKey), p.mValue);
        // Both limits apply to the converted bytes, not to the UTF-8 length in the source.
        if (good && p.mKey.size() > kDtmMaxPropertyLength) {
          ctx.Error(m.mLine, where + " property key " + Quoted(m.mKey) + " is " +
                                 std::to_string(p.mKey.size()) + " bytes; keys hold at most 127");
          good = false;
        }
        if (good && p.mValue.size() > kDtmMaxPropertyLength) {
          ctx.Error(m.mValue.mLine, where + " value of " + Quoted(m.mKey) + " is " +
                                        std::to_string(p.mValue.size()) + " bytes; values hold at most 127");
          good = false;
        }
        ok = good && ok;
        // The property is kept even when invalid, so mProperties and mPropertyLines stay
        // index-aligned with the source members.
        out.mProperties.push_back(std::move(p));
        if (lines) (*lines)[lineIndex].mPropertyLines.push_back(m.mLine);
      }
      // Checked after the loop, so every property is still converted and reported before the count
      // error.
      if (out.mProperties.size() > 0xFFFF) {
        ctx.Error(props->mLine, where + " has more than 65535 properties");
        ok = false;
      }
    } else {
      ok = false;
    }
  }
  if (const SourceValue* children = v.Find("children")) {
    if (ctx.Expect(*children, Kind::kArray, where + " children")) {
      // The count error does not stop the walk; children are still parsed so their own errors
      // surface.
      if (children->mItems.size() > 0xFFFF) {
        ctx.Error(children->mLine, where + " has more than 65535 children");
        ok = false;
      }
      // Resized up front so each child is filled in place at the same index as in the JSON array.
      out.mChildren.resize(children->mItems.size());
      for (size_t i = 0; i < children->mItems.size(); ++i) {
        ok = RecordFromSource(children->mItems[i], ctx, scene, depth + 1, out.mChildren[i], lines) && ok;
      }
    } else {
      ok = false;
    }
  }
  return ok;
}

// Writes each value with FloatSourceText, comma-separated inside brackets; a count of 0 gives
// "[]".
std::string FloatArray(const float* values, size_t count) {
  std::string s = "[";
  for (size_t i = 0; i < count; ++i) s += (i ? ", " : "") + FloatSourceText(values[i]);
  return s + "]";
}

// Writes one record as a JSON object at the given indent, with children nested two spaces deeper,
// using the members RecordFromSource accepts. Text fields go through TextForSource. Its failures
// are reported to diags and folded into the result while output continues, so one call reports
// every string that cannot be converted.
bool RecordToSource(const SceneRecord& rec, const std::string& file, const std::string& scene,
                    Diagnostics& diags, const std::string& indent, std::string& out) {
  const std::string in = indent + "  ";
  const std::string where = "scene \"" + scene + "\", record \"" + rec.mName + "\"";
  std::string name;
  bool ok = TextForSource(rec.mName, file, where + " name", diags, name);
  out += "{\n" + in + "\"name\": ";
  AppendJsonString(out, name);
  // Codes that have a class name are written as "class" and all others as a numeric "type";
  // RecordFromSource reads either one back to the same code.
  if (SceneTypeHasClass(rec.mTypeCode)) {
    out += ",\n" + in + "\"class\": \"" + SceneClassName(rec.mTypeCode) + "\"";
  } else {
    out += ",\n" + in + "\"type\": " + std::to_string(rec.mTypeCode);
  }
  const std::array<float, 8> zero{};
  // A quad whose eight values are all +0.0 is not written at all.
  if (!SameBits(rec.mQuad, zero)) {
    const float x = rec.mQuad[0], y = rec.mQuad[1];
    // Width comes from the top-right x and height from the bottom-right y. The rect form is used
    // only if expanding it again reproduces the same bits; otherwise all eight corners are written
    // as "quad". For example, {0,0, 100,0, 100,50, 0,50} gives rect [0, 0, 100, 50], while a
    // rotated or skewed quad fails the check.
    const float w = rec.mQuad[2] - x, h = rec.mQuad[5] - y;
    if (SameBits(RectToQuad(x, y, w, h), rec.mQuad)) {
      const float r[4] = {x, y, w, h};
      out += ",\n" + in + "\"rect\": " + FloatArray(r, 4);
    } else {
      out += ",\n" + in + "\"quad\": " + FloatArray(rec.mQuad.data(), 8);
    }
  }
  if (!rec.mProperties.empty()) {
    out += ",\n" + in + "\"properties\": {";
    for (size_t i = 0; i < rec.mProperties.size(); ++i) {
      std::string key, value;
      ok = TextForSource(rec.mProperties[i].mKey, file, where + " property key", diags, key) && ok;
      // The converted key, not the raw one, labels this property in diagnostics.
      ok = TextForSource(rec.mProperties[i].mValue, file, where + " property \"" + key + "\"", diags, value) && ok;
      // The comma goes before every entry except the first, so no trailing comma is produced.
      out += (i ? ",\n" : "\n") + in + "  ";
      AppendJsonString(out, key);
      out += ": ";
      AppendJsonString(out, value);
    }
    out += "\n" + in + "}";
  }
  if (!rec.mChildren.empty()) {
    out += ",\n" + in + "\"children\": [";
    for (size_t i = 0; i < rec.mChildren.size(); ++i) {
      out += (i ? ",\n" : "\n") + in + "  ";
      // Passing in + "  " lines up each child's closing brace with its opening line.
      ok = RecordToSource(rec.mChildren[i], file, scene, diags, in + "  ", out) && ok;
    }
    out += "\n" + in + "]";
  }
  out += "\n" + indent + "}";
  return ok;
}

// [SECTION] Directory helpers

// A file-name stem for a scene: ASCII letters, digits, '_' and '-' kept, others '_';
// unique among `used` ignoring case.
std::string SceneFileStem(const std::string& utf8Name, std::set<std::string>& used) {
  // Each byte is tested separately, so a non-ASCII character of several UTF-8 bytes becomes
  // several underscores; the < 0x80 test stops std::isalnum from accepting bytes that a locale
  // treats as letters.
  std::string stem;
  for (char c : utf8Name) {
    stem += (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) ||
                    c == '_' || c == '-'
                ? c
                : '_';
  }
  // A name that produced no characters still yields a usable stem.
  if (stem.empty()) stem = "scene";
  std::string candidate = stem;
  // Uniqueness is checked on the lowercase form; for example, "Title" then "title" gives "Title"
  // and "title_2", and a third gives "title_3". The loop keeps counting if a numbered candidate is
  // already taken.
  for (int n = 2;; ++n) {
    std::string lower = candidate;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (used.insert(lower).second) return candidate;
    candidate = stem + "_" + std::to_string(n);
  }
}

// Appends each string entry to out and reports each non-string entry, returning false if any
// failed; a non-array adds nothing.
bool StringList(const SourceValue& v, SourceContext& ctx, const std::string& what, std::vector<std::string>& out) {
  if (!ctx.Expect(v, Kind::kArray, what)) return false;
  bool ok = true;
  for (const SourceValue& item : v.mItems) {
    if (ctx.Expect(item, Kind::kString, what + " entry")) {
      out.push_back(item.mText);
    } else {
      ok = false;
    }
  }
  return ok;
}

// The text's bytes are copied unchanged into the pending file.
void AddFile(std::vector<PendingFile>& files, const std::string& path, const std::string& text) {
  files.push_back({path, std::vector<uint8_t>(text.begin(), text.end())});
}

}  // namespace

// Both the scene name and the root are required; if either is missing the function returns before
// touching lines, so a caller's SceneSource is left as it was.
bool SceneFromSource(const SourceValue& doc, SourceContext& ctx, Scene& out, SceneSource* lines) {
  if (!ctx.Expect(doc, Kind::kObject, "a scene file")) return false;
  bool ok = ctx.OnlyMembers(doc, {"scene", "root"}, "a scene file");
  const SourceValue* name = doc.Find("scene");
  const SourceValue* root = doc.Find("root");
  if (!name || !root) {
    ctx.Error(doc.mLine, "a scene file needs \"scene\": name and \"root\": { the root object }");
    return false;
  }
  if (ctx.Text(*name, "scene name", out.mName) && out.mName.size() > kDtmMaxNameLength) {
    ctx.Error(name->mLine, "scene name \"" + name->mText + "\" is " + std::to_string(out.mName.size()) +
                               " bytes in the game's code page; the directory holds 23");
    ok = false;
  }
  // mLine points at the "scene" member so that LoadDataSources can report a duplicate scene there.
  if (lines) {
    lines->mFile = ctx.File();
    lines->mLine = name->mLine;
    lines->mRecords.clear();
  }
  // The root is parsed at depth 0 even after earlier errors, so its own errors are reported too.
  return RecordFromSource(*root, ctx, out.mName, 0, out.mRoot, lines ? &lines->mRecords : nullptr) && ok;
}

// Produces {"scene": name, "root": {...}} with the root at a two-space indent; the converted name
// is what labels the record diagnostics.
bool SceneToSource(const Scene& scene, const std::string& file, Diagnostics& diags, std::string& json) {
  std::string name;
  bool ok = TextForSource(scene.mName, file, "scene name", diags, name);
  json = "{\n  \"scene\": ";
  AppendJsonString(json, name);
  json += ",\n  \"root\": ";
  ok = RecordToSource(scene.mRoot, file, name, diags, "  ", json) && ok;
  json += "\n}\n";
  return ok;
}

// Rows are parsed in order into a single running ImageRow. A member a row omits therefore keeps
// the previous row's value, and the first row starts with preload "1". A row that is not an object
// is reported and skipped, adding nothing to rows.
bool ImagesFromSource(const SourceValue& doc, SourceContext& ctx, std::string& tableName,
                      std::vector<ImageRow>& rows) {
  rows.clear();
  tableName.clear();
  if (!ctx.Expect(doc, Kind::kObject, "the image table")) return false;
  bool ok = ctx.OnlyMembers(doc, {"table", "rows"}, "the image table");
  if (const SourceValue* t = doc.Find("table")) {
    if (ctx.Text(*t, "image table name", tableName) && tableName.size() > kDtmMaxNameLength) {
      ctx.Error(t->mLine, "image table name is longer than 23 bytes");
      ok = false;
    }
  }
  const SourceValue* list = doc.Find("rows");
  if (!list) {
    ctx.Error(doc.mLine, "the image table needs \"rows\": [ ... ]");
    return false;
  }
  if (!ctx.Expect(*list, Kind::kArray, "\"rows\"")) return false;
  // The row-count limit is reported, but parsing continues.
  if (list->mItems.size() > 0xFFFF) {
    ctx.Error(list->mLine, "the image table holds at most 65535 rows");
    ok = false;
  }
  ImageRow current;
  current.mPreload = "1";
  for (const SourceValue& r : list->mItems) {
    if (!ctx.Expect(r, Kind::kObject, "an image row")) {
      ok = false;
      continue;
    }
    ok = ctx.OnlyMembers(r, {"key", "path", "preload", "columns", "rows"}, "an image row") && ok;
    // Reads one optional text member into the running row: an absent member leaves the previous
    // value, and a failed conversion or a converted length over the limit is reported and clears
    // ok.
    auto text = [&](const char* member, std::string& field) {
      const SourceValue* v = r.Find(member);
      if (!v) return;
      if (!ctx.Text(*v, std::string("image ") + member, field)) {
        ok = false;
      } else if (field.size() > kDtmMaxPropertyLength) {
        ctx.Error(v->mLine, std::string("image ") + member + " is " + std::to_string(field.size()) +
                                " bytes; values hold at most 127");
        ok = false;
      }
    };
    text("key", current.mKey);
    text("path", current.mPath);
    if (const SourceValue* p = r.Find("preload")) {
      // A JSON boolean maps to "1" or "0"; any other kind goes through text.
      if (p->mKind == Kind::kBool) {
        current.mPreload = p->mBool ? "1" : "0";
      } else {
        text("preload", current.mPreload);
        // The game preloads unless the text is exactly "0": a text that reads as "no"
        // would silently mean the opposite.
        std::string lower = current.mPreload;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Only these three words, in any case, are rejected; other texts such as "2" are stored as
        // given and round-trip as strings.
        if (lower == "false" || lower == "no" || lower == "off") {
          ctx.Error(p->mLine, "image preload is the text \"" + current.mPreload +
                                  "\", which the game reads as preload (only \"0\" turns it off); write "
                                  "false without quotes");
          ok = false;
        }
      }
    }
    // Columns and rows follow the same carry-over from the previous row.
    if (const SourceValue* c = r.Find("columns")) ok = ctx.Int32(*c, "image columns", current.mColumns) && ok;
    if (const SourceValue* c = r.Find("rows")) ok = ctx.Int32(*c, "image rows", current.mRows) && ok;
    rows.push_back(current);
  }
  return ok;
}

// Writes every field of every row, so reading the output back never depends on carry-over. Preload
// "1" and "0" become true and false; any other text is written as a quoted string so that it reads
// back unchanged.
bool ImagesToSource(const std::string& tableName, const std::vector<ImageRow>& rows,
                    const std::string& file, Diagnostics& diags, std::string& json) {
  bool ok = true;
  json = "// Image table: key -> image file, cell grid and preload flag, in file order.\n{\n";
  // An empty name is left out, which matches ImagesFromSource clearing tableName when "table" is
  // absent.
  if (!tableName.empty()) {
    std::string name;
    ok = TextForSource(tableName, file, "image table name", diags, name);
    json += "  \"table\": ";
    AppendJsonString(json, name);
    json += ",\n";
  }
  json += "  \"rows\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const ImageRow& row = rows[i];
    std::string key, path, preload;
    const std::string where = "image row " + std::to_string(i + 1);
    ok = TextForSource(row.mKey, file, where + " key", diags, key) && ok;
    ok = TextForSource(row.mPath, file, where + " path", diags, path) && ok;
    json += (i ? ",\n    {\"key\": " : "\n    {\"key\": ");
    AppendJsonString(json, key);
    json += ", \"path\": ";
    AppendJsonString(json, path);
    json += ", \"preload\": ";
    if (row.mPreload == "1" || row.mPreload == "0") {
      json += row.mPreload == "1" ? "true" : "false";
    } else {
      ok = TextForSource(row.mPreload, file, where + " preload", diags, preload) && ok;
      AppendJsonString(json, preload);
    }
    json += ", \"columns\": " + std::to_string(row.mColumns) + ", \"rows\": " + std::to_string(row.mRows) + "}";
  }
  // With no rows, the array closes on the same line as "[".
  json += rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return ok;
}

// Each member of the object becomes one TextEntry, in member order. Entries that fail conversion
// or exceed kTextTableMaxLength bytes after conversion are reported but still appended, so indices
// match the member lines that LoadDataSources records.
bool TextsFromSource(const SourceValue& doc, SourceContext& ctx, TextTable& out) {
  out.mEntries.clear();
  if (!ctx.Expect(doc, Kind::kObject, "the text table")) return false;
  bool ok = true;
  for (const SourceMember& m : doc.mMembers) {
    TextEntry e;
    SourceValue keyValue;
    keyValue.mKind = Kind::kString;
    keyValue.mText = m.mKey;
    keyValue.mLine = m.mLine;
    bool good = ctx.Text(keyValue, "text key", e.mKey) && ctx.Text(m.mValue, "text " + Quoted(m.mKey), e.mValue);
    if (good && (e.mKey.size() > kTextTableMaxLength || e.mValue.size() > kTextTableMaxLength)) {
      ctx.Error(m.mLine, "text " + Quoted(m.mKey) + ": keys and texts hold at most 1023 bytes");
      good = false;
    }
    ok = good && ok;
    out.mEntries.push_back(std::move(e));
  }
  return ok;
}

bool TextsToSource(const TextTable& table, const std::string& file, Diagnostics& diags, std::string& json) {
  bool ok = true;
  // Entries are written in table order with no trailing comma; an empty table gives "{}".
  json = "// Text table: key -> display text, in file order (the first of duplicate keys wins).\n{";
  for (size_t i = 0; i < table.mEntries.size(); ++i) {
    std::string key, value;
    const std::string where = "text entry " + std::to_string(i + 1);
    ok = TextForSource(table.mEntries[i].mKey, file, where + " key", diags, key) && ok;
    ok = TextForSource(table.mEntries[i].mValue, file, where + " \"" + key + "\"", diags, value) && ok;
    json += i ? ",\n  " : "\n  ";
    AppendJsonString(json, key);
    json += ": ";
    AppendJsonString(json, value);
  }
  json += table.mEntries.empty() ? "}\n" : "\n}\n";
  return ok;
}

// Resets out and map, then reads main.json and every source it names. Most parse results are not
// checked individually: success means no error was added to diags during this call, measured
// against errorsBefore. Problems in one file therefore do not stop the other files from being
// checked.
bool LoadDataSources(const std::string& srcDir, DataSet& out, DataSourceMap& map, Diagnostics& diags) {
  const int errorsBefore = diags.ErrorCount();
  out = DataSet{};
  map = DataSourceMap{};
  const std::string mainPath = Join(srcDir, "main.json");
  map.mMainFile = mainPath;
  SourceContext mainCtx(mainPath, diags);
  SourceValue main;
  if (!mainCtx.Load(main) || !mainCtx.Expect(main, Kind::kObject, "main.json")) return false;
  // Unknown members are reported through the error count rather than stopping the load.
  mainCtx.OnlyMembers(main, {"scenes", "images", "texts", "effects"}, "main.json");

  std::vector<std::string> sceneFiles, effectFiles;
  // These defaults apply when main.json omits "images" or "texts"; a non-string value is reported
  // and the default is kept.
  std::string imagesFile = "images.json", textsFile = "texts.json";
  if (const SourceValue* v = main.Find("scenes")) {
    StringList(*v, mainCtx, "\"scenes\"", sceneFiles);
  } else {
    // A missing "scenes" list is an error, but loading continues with no scenes so that the other
    // files are still checked.
    mainCtx.Error(main.mLine, "main.json needs \"scenes\": [ \"scenes/Main.json\", ... ]");
  }
  if (const SourceValue* v = main.Find("images"); v && mainCtx.Expect(*v, Kind::kString, "\"images\"")) {
    imagesFile = v->mText;
  }
  if (const SourceValue* v = main.Find("texts"); v && mainCtx.Expect(*v, Kind::kString, "\"texts\"")) {
    textsFile = v->mText;
  }
  if (const SourceValue* v = main.Find("effects")) {
    StringList(*v, mainCtx, "\"effects\"", effectFiles);
  } else {
    // Without an "effects" list, every .json file in SRC/effects is taken, sorted by name for a
    // stable order; the error_code overload makes a missing directory yield no files instead of
    // throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Join(srcDir, "effects"), ec)) {
      if (entry.path().extension() == ".json") effectFiles.push_back("effects/" + entry.path().filename().string());
    }
    std::sort(effectFiles.begin(), effectFiles.end());
  }

  SceneTable& table = out.mTable;
  for (const std::string& rel : sceneFiles) {
    SourceContext ctx(Join(srcDir, rel), diags);
    SourceValue doc;
    Scene scene;
    SceneSource lines;
    // A scene that fails to load or parse is dropped from both table and map, which keeps their
    // indices parallel.
    if (!ctx.Load(doc) || !SceneFromSource(doc, ctx, scene, &lines)) continue;
    // A duplicate name is reported at the later file's "scene" line, but both scenes are kept.
    for (size_t i = 0; i < table.mScenes.size(); ++i) {
      if (table.mScenes[i].mName == scene.mName) {
        ctx.Error(lines.mLine, "scene \"" + doc.Find("scene")->mText + "\" is defined twice (also in " +
                                   map.mScenes[i].mFile + "); the game would only ever find the first");
      }
    }
    table.mScenes.push_back(std::move(scene));
    map.mScenes.push_back(std::move(lines));
  }
  {
    map.mImagesFile = Join(srcDir, imagesFile);
    SourceContext ctx(map.mImagesFile, diags);
    SourceValue doc;
    if (ctx.Load(doc)) {
      // The return value is not used because errors are counted through diags; row lines come from
      // the raw "rows" items, one per array item.
      ImagesFromSource(doc, ctx, table.mImageTableName, table.mImages);
      if (const SourceValue* rows = doc.Find("rows")) {
        for (const SourceValue& r : rows->mItems) map.mImageRowLines.push_back(r.mLine);
      }
    }
  }
  {
    map.mTextsFile = Join(srcDir, textsFile);
    SourceContext ctx(map.mTextsFile, diags);
    SourceValue doc;
    if (ctx.Load(doc)) {
      TextsFromSource(doc, ctx, out.mTexts);
      // One line is recorded per member, in the same order as the entries in out.mTexts.
      for (const SourceMember& m : doc.mMembers) map.mTextLines.push_back(m.mLine);
    }
  }
  std::set<std::string> effectNames;
  for (const std::string& rel : effectFiles) {
    SourceContext ctx(Join(srcDir, rel), diags);
    SourceValue doc;
    CompiledEffect effect;
    // The effect is named by its source file stem; for example, "effects/spark.json" gives
    // "spark", which becomes OUT/effect/spark.eff. Names are compared case-sensitively here.
    effect.mName = fs::path(rel).stem().string();
    if (!effectNames.insert(effect.mName).second) {
      diags.Error(mainPath, 0, "two effect sources are named \"" + effect.mName + "\"; their outputs would collide");
      continue;
    }
    if (!ctx.Load(doc) || !EffectFromSource(doc, ctx, effect.mEffect)) continue;
    std::vector<uint8_t> bytes;
    std::string error;
    // Encoding once here surfaces write errors, such as an image path too long for its field, at
    // load time against the source file; the bytes are discarded and encoded again in
    // WriteCompiledData.
    if (!WriteEffectFile(effect.mEffect, bytes, error)) {
      ctx.Error(0, error);
      continue;
    }
    out.mEffects.push_back(std::move(effect));
    map.mEffectFiles.push_back(ctx.File());
  }
  return diags.ErrorCount() == errorsBefore;
}

// Every output is encoded into memory first, and the function returns at the first encoding
// failure before any file is written; only after that are data.dtm, data.dtt and each effect
// handed together to WriteFilesAtomically.
bool WriteCompiledData(const DataSet& data, const std::string& outDir, Diagnostics& diags) {
  std::vector<PendingFile> files;
  std::string error;
  PendingFile dtm{Join(outDir, "data.dtm"), {}}, dtt{Join(outDir, "data.dtt"), {}};
  if (!WriteSceneTable(data.mTable, dtm.mBytes, error)) {
    diags.Error(Join(outDir, "data.dtm"), 0, error);
    return false;
  }
  if (!WriteTextTable(data.mTexts, dtt.mBytes, error)) {
    diags.Error(Join(outDir, "data.dtt"), 0, error);
    return false;
  }
  files.push_back(std::move(dtm));
  files.push_back(std::move(dtt));
  for (const CompiledEffect& e : data.mEffects) {
    PendingFile f{Join(outDir, "effect/" + e.mName + ".eff"), {}};
    if (!WriteEffectFile(e.mEffect, f.mBytes, error)) {
      diags.Error(f.mPath, 0, error);
      return false;
    }
    files.push_back(std::move(f));
  }
  if (!WriteFilesAtomically(files, error)) {
    diags.Error(outDir, 0, error);
    return false;
  }
  return true;
}

bool CompileDataSources(const std::string& srcDir, const std::string& outDir, Diagnostics& diags) {
  DataSet data;
  DataSourceMap map;
  // HasErrors also counts errors that diags already held before this call, so any earlier error
  // prevents writing.
  if (!LoadDataSources(srcDir, data, map, diags) || diags.HasErrors()) return false;
  return WriteCompiledData(data, outDir, diags);
}

bool DecompileData(const std::string& dataDir, const std::string& outSrcDir, Diagnostics& diags) {
  std::vector<PendingFile> files;
  std::string error;
  const std::string dtmPath = Join(dataDir, "data.dtm");
  const std::string dttPath = Join(dataDir, "data.dtt");
  std::vector<uint8_t> bytes;
  SceneTable table;
  // Both tables are read, and each failure is reported, before the function gives up, so both
  // problems appear in one run.
  if (!ReadFileBytes(dtmPath, bytes, error)) {
    diags.Error(dtmPath, 0, error);
  } else if (!ReadSceneTable(bytes, table, error)) {
    diags.Error(dtmPath, 0, error);
  }
  TextTable texts;
  if (!ReadFileBytes(dttPath, bytes, error)) {
    diags.Error(dttPath, 0, error);
  } else if (!ReadTextTable(bytes, texts, error)) {
    diags.Error(dttPath, 0, error);
  }
  if (diags.HasErrors()) return false;

  std::string main = "// Game data sources. \"scenes\" lists one file per scene record, in directory order.\n"
                     "{\n  \"scenes\": [";
  std::set<std::string> usedStems;
  // Scenes are emitted in table order and listed in main.json in that order, so loading the result
  // rebuilds the table in the same sequence. Each file stem comes from the converted UTF-8 name
  // through SceneFileStem; conversion errors go to diags and are checked before any file is
  // written.
  for (size_t i = 0; i < table.mScenes.size(); ++i) {
    std::string utf8Name, json;
    TextForSource(table.mScenes[i].mName, dtmPath, "scene name", diags, utf8Name);
    const std::string rel = "scenes/" + SceneFileStem(utf8Name, usedStems) + ".json";
    SceneToSource(table.mScenes[i], dtmPath, diags, json);
    AddFile(files, Join(outSrcDir, rel), json);
    main += (i ? ",\n    " : "\n    ") + Quoted(rel);
  }
  main += table.mScenes.empty() ? "]" : "\n  ]";
  // images.json and texts.json are always written under these fixed names.
  main += ",\n  \"images\": \"images.json\",\n  \"texts\": \"texts.json\",\n  \"effects\": [";

  std::string json;
  // ImagesToSource and TextsToSource assign json rather than append to it, so the same string can
  // be reused.
  ImagesToSource(table.mImageTableName, table.mImages, dtmPath, diags, json);
  AddFile(files, Join(outSrcDir, "images.json"), json);
  TextsToSource(texts, dttPath, diags, json);
  AddFile(files, Join(outSrcDir, "texts.json"), json);

  std::vector<std::string> effects;
  std::error_code ec;
  // Effect files are found by scanning DATA/effect for .eff files and sorting them by name;
  // because ec is used, a missing directory yields none.
  for (const auto& entry : fs::directory_iterator(Join(dataDir, "effect"), ec)) {
    if (entry.path().extension() == ".eff") effects.push_back(entry.path().filename().string());
  }
  std::sort(effects.begin(), effects.end());
  for (size_t i = 0; i < effects.size(); ++i) {
    const std::string path = Join(dataDir, "effect/" + effects[i]);
    EffectFile effect;
    // An effect that cannot be read is reported and skipped; the error then blocks all writing at
    // the HasErrors check below.
    if (!ReadFileBytes(path, bytes, error) || !ReadEffectFile(bytes, effect, error)) {
      diags.Error(path, 0, error);
      continue;
    }
    const std::string rel = "effects/" + fs::path(effects[i]).stem().string() + ".json";
    EffectToSource(effect, path, diags, json);
    AddFile(files, Join(outSrcDir, rel), json);
    main += (i ? ",\n    " : "\n    ") + Quoted(rel);
  }
  main += effects.empty() ? "]\n}\n" : "\n  ]\n}\n";
  AddFile(files, Join(outSrcDir, "main.json"), main);
  // Nothing is written if any step reported an error, including text conversions that still
  // produced output above.
  if (diags.HasErrors()) return false;
  if (!WriteFilesAtomically(files, error)) {
    diags.Error(outSrcDir, 0, error);
    return false;
  }
  return true;
}

}  // namespace Kivo
