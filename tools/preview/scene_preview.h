// Scene preview: draws one scene record of a game data folder the way the game shows it
// on its first frame, with the software rasterizer, so that art and layout can be
// checked without running the game.
//
// What is drawn, in the game's list order (root first, parents before children):
// sprites, game sprites, leaves and clouds (first cell / whole image on their quad),
// buttons in their normal state with their caption, check boxes unchecked, texts
// word-wrapped in their quad, progress bars (back, fill up to `mProgressValue`, knob),
// water (texture tiled through its mask) and the caret of edit boxes. List boxes and
// slide bars start empty and draw nothing; particles are never drawn. Quads are screen
// px (top-left, top-right, bottom-right, bottom-left); a parent does not move its
// children. Records whose type code has no class of its own (the game builds them as
// plain objects that draw nothing) are drawn as a thin magenta outline with their name,
// unless they are grouping nodes: code 2 or a record with children. `mOutlineAll` does
// that for every object (cyan). Outlines go on top of the picture.
//
// Images: rows of the image table, loaded from the game folder through the image
// library with alpha companions (the path's extension is cut and the loader tries the
// known types, as the game does). Fonts: an "_sFont" value that is one of the game's
// font keys ("FONT_GENERAL", "FONT_GENERAL_BLACK", "FONT_STAGE", "FONT_TUTORIAL",
// "FONT_TEXT") is looked up by that id in the manifest "data/data.xml" of the game
// folder; other names draw no text, as in the game. Files are read from disk, never
// from a pak archive.
//
// Differences from the game: additive drawing is composed in software; texture
// sampling and edge rounding may differ from the accelerated renderer by a pixel.
// Everything that the game would miss (image key, file, text key, font) is reported as
// a warning naming the scene and object. Main thread only; nothing here throws.
#pragma once

#include <string>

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
};

// Draws the scene named `sceneName` (UTF-8; compared with the directory's names after
// conversion to the game's code page, exactly) of `dataDir` ("data.dtm" and "data.dtt"
// inside it) into `canvas`, which is (re)created at 800 x 600 and cleared to opaque
// black. False with an error in `diags` when the tables cannot be read or the scene is
// not in the directory; missing images, texts and fonts are warnings and the rest of
// the scene is still drawn.
bool RenderScenePreview(const std::string& dataDir, const std::string& sceneName,
                        const ScenePreviewOptions& options, MemoryImage& canvas,
                        Diagnostics& diags);

}  // namespace Kivo
