// The passive scene objects: sObjSprite (one image mapped onto the quad), sObjGameSprite
// (a sprite that is also a findable item of a hidden-object level) and sObjText
// (word-wrapped text from the text table inside the rectangle of the quad).
//
// Images are borrowed from the process-wide image table (GetDataTables) while the
// properties are read and given back in ReleaseImages; fonts come from the game's font
// source and are never owned. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "game/scene/s_obj.h"

namespace Kivo {
class DDImage;
class Font;
}  // namespace Kivo

// One borrow of an image of the image table, remembered with the key it was borrowed
// under so that exactly that borrow is given back.
class TableImageBorrow {
 public:
  TableImageBorrow() = default;
  TableImageBorrow(const TableImageBorrow&) = delete;
  TableImageBorrow& operator=(const TableImageBorrow&) = delete;
  ~TableImageBorrow() = default;  // objects give images back in ReleaseImages, not here

  // Gives back the current borrow, then borrows `key`; the image or null.
  Kivo::DDImage* Acquire(const std::string& key);
  // Gives back the current borrow, if any.
  void Release();

 private:
  std::string mKey;
  bool mHeld = false;
  uint32_t mGeneration = 0;  // of the tables the borrow was taken from
};

class sObjSprite : public sObj {
 public:
  // "_keyImg" (image), "_colObj", "_iAlph", "_sModeDraw" (additive unless exactly
  // "NORMAL"); then UpdateCenter. A key given twice takes its last value.
  void ParseProperties() override;
  // The quad becomes the axis-aligned box of one image cell, top-left corner kept.
  void FitToImage() override;
  void ReleaseImages() override;
  // The first cell of the image on the quad, modulated by the colour and alpha.
  void Draw(Kivo::Graphics* g) override;
  // Adds the image and the draw mode.
  void AddDrawState(DrawStamp& stamp) const override;

  Kivo::DDImage* mImage = nullptr;  // not owned (image table); null draws nothing
  bool mAdditive = false;           // DRAW_MODE_ADDITIVE instead of DRAW_MODE_NORMAL

 protected:
  // Reads the sprite keys of one property; true when it was one of them.
  bool ParseSpriteProperty(const ScenePropertyPair& property, std::string* imageKey,
                           bool* hasImageKey);
  TableImageBorrow mImageBorrow;
};

class sObjGameSprite : public sObjSprite {
 public:
  // The sprite keys plus "_keyText" (display name from the text table), "_iGroup",
  // "_iVertex" (quad hit test unless exactly "0"). Clears group, mirrored and quadHit
  // first.
  void ParseProperties() override;

  // The item hit test at pointer (px, py): false when hidden. With quadHit, PointInQuad;
  // otherwise a pixel with a non-zero alpha byte must lie within kItemHitSlop px
  // (Euclidean) of the pixel under the pointer (image unscaled, its top-left at the quad's
  // first corner): a click inside a thin curve or beside a stem still finds the item.
  // No image: not hit.
  bool HitTest(int px, int py) const;
  static constexpr int kItemHitSlop = 3;  // px forgiven around the drawn pixels

  std::string mText;      // the item's display name
  int mGroup = 0;         // item group number
  bool mMirrored = false;  // set by the hidden-object level
  bool mQuadHit = false;
};

class sObjText : public sObj {
 public:
  // "_colObj", "_iAlph", "_keyText", "_sFont", "_iAlign", "_iLineSpacing"; then the font
  // of fontName when the game has one of that name (else the font stays as it was).
  void ParseProperties() override;
  // Word-wrapped text in (trunc x1, trunc y1, trunc (x2 - x1), trunc (y4 - y1)).
  void Draw(Kivo::Graphics* g) override;
  // Adds the text, font, alignment and line spacing.
  void AddDrawState(DrawStamp& stamp) const override;
  ~sObjText() override;

  std::string mText;            // screens may replace it at any time
  Kivo::Font* mFont = nullptr;  // not owned; null draws nothing
  std::string mFontName;        // "_sFont" value
  int mAlign = -1;              // 0 centre, 1 right, other values left
  int mLineSpacing = -1;        // px between lines; -1 = the font's own
};
