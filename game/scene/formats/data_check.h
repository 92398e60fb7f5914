// CheckData / CheckDataSet: consistency and gameplay checks over a game's data, reported
// as errors (the game would show a broken screen, miss an image, refuse an effect, or
// build a level that cannot be won or opened) and warnings (legal but probably
// unintended). Each message says what is wrong and what would fix it. On sources (a
// DataSourceMap given) every message names the source file and line; on compiled files
// it names data.dtm / data.dtt with the scene, object and key.
#pragma once

#include <functional>
#include <string>

#include "engine/base/diagnostics.h"
#include "game/scene/formats/data_sources.h"

namespace Kivo {

struct DataCheckOptions {
  // The folder image paths are relative to (the game's working directory); empty skips
  // every check of image files.
  std::string mGameDir;
  // Also check that the scenes, objects (by name and class), images, texts and effects
  // that the game's screens and levels look up are present.
  bool mScreens = true;
  // Optional: decodes the image file at `path` with the game's loaders; false with a
  // reason when it does not decode. Called for every image file found on disk.
  std::function<bool(const std::string& path, std::string& error)> mDecodeImage;
  // Optional: true when main.pak of the game folder holds `name` (forward slashes,
  // relative to the game folder). Asked for image and effect files not found on disk.
  std::function<bool(const std::string& name)> mInPak;
};

// Checks a DataSet. `map` (may be null) supplies source lines; without it messages name
// `dataDir`/data.dtm, data.dtt and effect/<name>.eff. Returns false when any error was
// reported.
bool CheckDataSet(const DataSet& data, const DataSourceMap* map, const std::string& dataDir,
                  const DataCheckOptions& options, Diagnostics& diags);

// Reads dataDir/data.dtm, data.dtt and effect/*.eff and checks them. `gameDir` empty means
// the folder above `dataDir`. Returns false when any error was reported.
bool CheckData(const std::string& dataDir, const std::string& gameDir, bool screens, Diagnostics& diags);
bool CheckData(const std::string& dataDir, const DataCheckOptions& options, Diagnostics& diags);

}  // namespace Kivo
