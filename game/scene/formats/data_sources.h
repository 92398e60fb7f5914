// Data sources: the human-readable form of "data.dtm", "data.dtt" and the effect files,
// and the compiler and decompiler between the two. The source layout is described in
// README.md: SRC/main.json lists the scene files; SRC/images.json, SRC/texts.json,
// SRC/scenes/*.json and SRC/effects/*.json hold the rest.
//
// Binary output goes to OUT/data.dtm, OUT/data.dtt and OUT/effect/<name>.eff, written
// all-or-nothing: when any error is reported no output file is touched.
// compile(decompile(x)) reproduces x byte for byte for files the compiler wrote.
#pragma once

#include <string>

#include "engine/base/diagnostics.h"
#include "game/scene/formats/effect_file.h"
#include "game/scene/formats/scene_table.h"
#include "game/scene/formats/source_context.h"
#include "game/scene/formats/text_table.h"

namespace Kivo {

// [SECTION] What a compile produces, and where each part came from.
struct CompiledEffect {
  std::string mName;  // file stem: OUT/effect/<mName>.eff
  EffectFile mEffect;
};
struct DataSet {
  SceneTable mTable;
  TextTable mTexts;
  std::vector<CompiledEffect> mEffects;  // main.json order
};

// Source lines (1-based; 0 = unknown) of one scene record.
struct RecordSource {
  int mLine = 0;                    // the object's opening brace
  int mQuadLine = 0;                // where its "rect" or "quad" array opens; 0: none given
  std::vector<int> mPropertyLines;  // one per property, file order
};
struct SceneSource {
  std::string mFile;
  int mLine = 0;                        // the "scene" member
  std::vector<RecordSource> mRecords;   // every record in pre-order (root first, parents
                                        // before children, siblings in file order)
};
// Where every scene, record, property, image row, text and effect of a DataSet was read;
// indices match the DataSet's vectors.
struct DataSourceMap {
  std::string mMainFile;
  std::vector<SceneSource> mScenes;
  std::string mImagesFile;
  std::vector<int> mImageRowLines;
  std::string mTextsFile;
  std::vector<int> mTextLines;
  std::vector<std::string> mEffectFiles;
};

// [SECTION] Whole-directory steps (used by `kivo-tool data compile` / `data decompile`).
// Parses SRC/main.json and every file it names into `out` and `map`; false (reported)
// on any source error. Writes nothing.
bool LoadDataSources(const std::string& srcDir, DataSet& out, DataSourceMap& map, Diagnostics& diags);
// Writes OUT/data.dtm, OUT/data.dtt and OUT/effect/*.eff all-or-nothing.
bool WriteCompiledData(const DataSet& data, const std::string& outDir, Diagnostics& diags);
// LoadDataSources + WriteCompiledData, without checks.
bool CompileDataSources(const std::string& srcDir, const std::string& outDir, Diagnostics& diags);
bool DecompileData(const std::string& dataDir, const std::string& outSrcDir, Diagnostics& diags);

// [SECTION] Single-document conversions (also used by tests).
// A scene file: {"scene": name, "root": object}.
// `lines`, when given, receives the source lines of the scene and its records.
bool SceneFromSource(const SourceValue& doc, SourceContext& ctx, Scene& out, SceneSource* lines = nullptr);
bool SceneToSource(const Scene& scene, const std::string& file, Diagnostics& diags, std::string& json);
// The image table: {"table": name (optional), "rows": [{key, path, preload, columns, rows}]};
// a field a row omits keeps the previous row's value.
bool ImagesFromSource(const SourceValue& doc, SourceContext& ctx, std::string& tableName,
                      std::vector<ImageRow>& rows);
bool ImagesToSource(const std::string& tableName, const std::vector<ImageRow>& rows,
                    const std::string& file, Diagnostics& diags, std::string& json);
// The text table: {key: text, ...} in order, duplicate keys kept.
bool TextsFromSource(const SourceValue& doc, SourceContext& ctx, TextTable& out);
bool TextsToSource(const TextTable& table, const std::string& file, Diagnostics& diags, std::string& json);

}  // namespace Kivo
