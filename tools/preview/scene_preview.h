// Scene preview: draws one scene record of a game data folder the way the game shows it
// on its first frame, so that art and layout can be checked without running the game.
//
// The scene is built and drawn by the game's own scene layer: the data tables load
// "data.dtm" and "data.dtt", the scene builder makes the objects, they are attached as a
// screen attaches them (index, listener, activation) and each object draws itself in
// list order (root first, parents before children) onto a PreviewScreen, a memory
// screen that rasterizes the perspective operations in software. So buttons show their
// normal frame and caption, check boxes their unchecked frame, progress bars their value,
// edit boxes their caret, clouds and water their first frame; list boxes and slide bars
// start empty and particles are never drawn.
//
// Added by the preview, on top of the picture: records whose type code has no class of
// its own (the game builds them as plain objects that draw nothing) are outlined in
// magenta with their name, unless they are grouping nodes (code 2, or a record with
// children); `mOutlineAll` outlines every object (cyan).
//
// Images: rows of the image table, loaded from the game folder (the path's extension is
// cut and the loader tries the known types, as the game does). Fonts: an "_sFont" value
// that is one of the game's font keys ("FONT_GENERAL", "FONT_GENERAL_BLACK", "FONT_STAGE",
// "FONT_TUTORIAL", "FONT_TEXT") is looked up by that id in the manifest "data/data.xml"
// of the game folder; other names draw no text, as in the game. Files are read from disk,
// never from a pak archive (the data tables and effects through the pak layer when the
// process has one, which kivo-tool does not). Everything the game would miss (image key, file, text key,
// font) is reported as a warning naming the scene and object.
//
// Uses the process-wide scene tables (GetDataTables) for the time of the call and leaves
// them empty, without services: not for a process that runs the game. Main thread only;
// nothing here throws.
#pragma once

#include <string>
#include <vector>

#include "engine/graphics/memory_image.h"
#include "engine/base/diagnostics.h"

namespace Kivo {

inline constexpr int kPreviewWidth = 800;   // px, the game's window
inline constexpr int kPreviewHeight = 600;  // px

struct ScenePreviewOptions {
  // Folder that image paths and "data/data.xml" are relative to (the game's working
  // folder); empty = the folder above the data folder.
  std::string mGameDir;
  // Value shown by progress bars, 0..1 (the game starts them at 0, which hides the fill).
  float mProgressValue = 0.5f;
  // Outline and name every object, not only records without a class.
  bool mOutlineAll = false;
  // Levels ("Level..." and "LevelBonus..." scenes): also draw the panel the level shows
  // over the scene ("mnTopGame", or "mnTopGameBonus" for bonus levels) and outline the
  // play area (the screen minus the panel) in yellow.
  bool mPanel = false;
  // When >= 0: the particle effects the scene's screen starts when it opens (a level:
  // "magicrain2" at 100, 50; plus mEffects) are run for this many seconds of game time
  // (100 updates per second) and drawn on top. Effect files: GAME_DIR/data/effect/.
  float mTimeSeconds = -1;
  struct Effect {
    std::string mName;  // file stem in data/effect
    float mX = 0, mY = 0;  // px
  };
  std::vector<Effect> mEffects;
};

// Draws the scene named `sceneName` (UTF-8; compared with the directory's names after
// conversion to the game's code page, exactly) of `dataDir` ("data.dtm" and "data.dtt"
// inside it) into `canvas`, which is (re)created at 800 x 600 and cleared to opaque
// black. False with an error in `diags` when either table cannot be read (the game does
// not start then either) or the scene is not in the directory; missing images, texts and
// fonts are warnings and the rest of the scene is still drawn.
bool RenderScenePreview(const std::string& dataDir, const std::string& sceneName,
                        const ScenePreviewOptions& options, MemoryImage& canvas,
                        Diagnostics& diags);

}  // namespace Kivo
