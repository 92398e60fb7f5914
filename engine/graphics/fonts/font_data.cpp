/*
 * Builds a FontData from either a font descriptor or the simple widths format. Load and
 * LoadFromText set the error prefix and pass the text to the DescParser base, which calls
 * ExecuteCommand once per statement. ExecuteCommand handles the general commands: defines, the
 * character map and layer creation. Per-layer commands fall through to DoLayerCommand. Layers live
 * in mLayers in creation order and are found by upper-cased name through mLayerMap, so each layer
 * command needs an earlier CREATELAYER or CREATELAYERFROM. Errors from any step go through Error,
 * which forwards only the first one to the host.
 */
#include "engine/graphics/fonts/font_data.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/graphics/memory_image.h"

namespace Kivo {

namespace {

// Gives the file-local helpers below access to the parser's typed reads.
struct DescParserAccess : DescParser {
  static bool Double(const DataElement* e, double* v) { return GetDouble(e, v); }
  static bool Int(const DataElement* e, int* v) { return GetInt(e, v); }
};

// Gives null for both a missing element and a single element, so callers treat "not a list" and
// "missing" the same way.
const ListDataElement* AsList(const DataElement* e) {
  return e && e->IsList() ? static_cast<const ListDataElement*>(e) : nullptr;
}

// Accepts either four numbers scaled from 0..1 to 0..255, or one integer passed to Color::FromInt.
// Example: (1 0.5 0 2) gives 255, 127, 0, 255, because each value is clamped before the truncating
// multiply.
bool ReadColor(const DataElement* e, Color* out) {
  if (const ListDataElement* list = AsList(e)) {
    if (list->mElements.size() != 4) return false;
    int c[4];
    for (int i = 0; i < 4; ++i) {
      double v;
      if (!DescParserAccess::Double(list->mElements[static_cast<size_t>(i)].get(), &v))
        return false;
      c[i] = static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0);
    }
    *out = Color(c[0], c[1], c[2], c[3]);
    return true;
  }
  // Only a single element reaches the packed form; a list of the wrong length or with a non-number
  // fails and does not fall back to it.
  int packed;
  if (!DescParserAccess::Int(e, &packed)) return false;
  *out = Color::FromInt(static_cast<uint32_t>(packed));
  return true;
}

// Directory part of path including its trailing separator ("" when none).
std::string DirectoryPrefix(const std::string& path) {
  // Both separators count, so a path such as fonts/big.txt gives fonts/ with either kind of slash.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

FontData::FontData(FontHost* host) : mHost(host) {
  // Starts as the identity so characters without a SETCHARMAP entry draw as themselves.
  for (int i = 0; i < 256; ++i) mCharacterMap[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
}

FontData::~FontData() = default;

bool FontData::Error(const std::string& message) {
  // Taken before the base call because that call sets mHadError; only the first error reaches the
  // host's pop-up.
  bool first = !mHadError;
  DescParser::Error(message);
  if (first && mHost) mHost->ReportFontError(mErrorText);
  return false;
}

bool FontData::Load(const std::string& path) {
  mSourceFile = path;
  // Set before reading so that "Unable to open file" also names the path. A null host fails here
  // as if the file were unreadable.
  mErrorPrefix = "Font Descriptor Error in " + path + "\r\n";
  std::string bytes;
  if (!mHost || !mHost->ReadFontFile(path, &bytes)) return Error("Unable to open file");
  return LoadFromText(path, bytes);
}

bool FontData::LoadFromText(const std::string& path, const std::string& text) {
  mSourceFile = path;
  mErrorPrefix = "Font Descriptor Error in " + path + "\r\n";
  // Checks both LoadDescriptorText's result and mHadError, so an Error raised by any command
  // leaves the font uninitialized.
  mInitialized = LoadDescriptorText(text) && !mHadError;
  return mInitialized;
}

bool FontData::LoadWidthsFile(std::shared_ptr<MemoryImage> image, const std::string& widthsPath) {
  // Reads straight from disk, not through the host's file layer.
  std::ifstream in(widthsPath, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  mSourceFile = widthsPath;
  return LoadWidthsText(std::move(image), text.str());
}

bool FontData::LoadWidthsText(std::shared_ptr<MemoryImage> image, const std::string& text) {
  // No layer is added without an image. With an image, the unnamed layer is added before parsing,
  // so even malformed text leaves a layer that holds the image.
  if (!image) return false;
  FontLayer* layer = AddLayer("");
  layer->mImage = std::move(image);
  const int imageWidth = layer->mImage->GetWidth();
  const int imageHeight = layer->mImage->GetHeight();
  size_t pos = 0;
  auto skipBlanks = [&]() {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  };
  // Reads an optional sign and then digits, saturating the magnitude at 1000000, so "99999999"
  // reads as 1000000. With no digits the position is put back and the read fails, which ends
  // parsing.
  auto readInt = [&](int* out) -> bool {
    skipBlanks();
    size_t start = pos;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
    size_t digits = pos;
    long long v = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      v = std::min(v * 10 + (text[pos] - '0'), 1000000LL);
      ++pos;
    }
    if (pos == digits) {
      pos = start;
      return false;
    }
    *out = static_cast<int>(text[start] == '-' ? -v : v);
    return true;
  };
  int spaceWidth = 0, ascent = 0;
  // The header is the space advance and then the ascent; character-width pairs follow. Glyphs are
  // taken to sit side by side from x = 0 in the order listed.
  if (readInt(&spaceWidth) && readInt(&ascent)) {
    layer->mCharData[' '].mWidth = spaceWidth;
    layer->mAscent = ascent;
    int x = 0;
    for (;;) {
      skipBlanks();
      if (pos >= text.size()) break;
      // The character is any non-blank byte, so a blank cannot get a width here; its width comes
      // only from the header.
      unsigned char c = static_cast<unsigned char>(text[pos++]);
      int width;
      if (!readInt(&width)) break;
      width = std::max(width, 0);
      CharData& cd = layer->mCharData[c];
      cd.mWidth = width;
      // Glyphs past the image's right edge keep their advance but draw only what the
      // image holds.
      int left = std::min(x, imageWidth);
      // Example with a 100 px wide image: widths 60 and 60 give rects at x 0 width 60 and at x 60
      // width 40; a third glyph gets width 0 at x 100.
      cd.mImageRect = Rect(left, 0, std::min(width, imageWidth - left), imageHeight);
      x = std::min(x + width, imageWidth);
    }
  }
  // Serves as the layer's height, since the widths form has no explicit height.
  layer->mDefaultHeight = imageHeight;
  // Letters with no glyph borrow the other case when that case has one. With only 'A' drawn,
  // mCharacterMap['a'] becomes 'A'. Letters that have their own glyph keep the map as it is.
  for (int c = 0; c < 256; ++c) {
    if (!std::isalpha(c) || layer->mCharData[static_cast<size_t>(c)].mImageRect.mWidth > 0)
      continue;
    int other = std::isupper(c) ? std::tolower(c) : std::toupper(c);
    if (layer->mCharData[static_cast<size_t>(other)].mImageRect.mWidth > 0)
      mCharacterMap[static_cast<size_t>(c)] = static_cast<uint8_t>(other);
  }
  // Reached whenever an image was given, even if the header failed to read.
  mInitialized = true;
  return true;
}

FontLayer* FontData::GetLayer(const std::string& name) {
  auto it = mLayerMap.find(UpperCase(name));
  return it == mLayerMap.end() ? nullptr : it->second;
}

// The unique_ptr in mLayers owns the layer and mLayerMap keeps only a pointer. That pointer stays
// valid as the vector grows because the layer itself does not move. A repeated name overwrites the
// map entry while the older layer stays in mLayers.
FontLayer* FontData::AddLayer(const std::string& name) {
  auto layer = std::make_unique<FontLayer>();
  layer->mOwner = this;
  FontLayer* raw = layer.get();
  mLayers.push_back(std::move(layer));
  mLayerMap[UpperCase(name)] = raw;
  return raw;
}

// The name is read as it stands, without dereferencing, so a bare word names a layer and not a
// define.
bool FontData::RequireLayer(const DataElement* element, FontLayer** layer) {
  std::string name;
  if (!GetString(element, &name)) return Error("Invalid Paramater Type");
  *layer = GetLayer(name);
  if (!*layer) return Error("Undefined Layer");
  return true;
}

bool FontData::ExecuteCommand(ListDataElement* params) {
  auto& el = params->mElements;
  std::string cmd;
  // The command word is compared upper-cased, so "define" and "DEFINE" match.
  GetString(el[0].get(), &cmd);
  cmd = UpperCase(cmd);
  // argc leaves out the command word. count and bad return false after calling Error, so callers
  // can return their result directly.
  const size_t argc = el.size() - 1;
  auto count = [&](size_t n) { return argc == n ? true : Error("Invalid Number of Parameters"); };
  auto resolve = [&](size_t from) {
    for (size_t i = from; i < el.size(); ++i)
      if (!Dereference(&el[i])) return false;
    return true;
  };
  auto bad = [&]() { return Error("Invalid Paramater Type"); };

  if (cmd == "DEFINE") {
    if (!count(2)) return false;
    std::string name;
    if (el[1]->IsList() || !GetString(el[1].get(), &name)) return bad();
    // The value is moved out of the statement. A list is fully dereferenced and fails on any
    // unknown word. A single word that names a define is replaced by a copy of that define's
    // current value, so redefining the name later does not change this one. An unknown word is
    // stored as it stands, and literals are stored unchanged.
    std::unique_ptr<DataElement> value = std::move(el[2]);
    if (value->IsList()) {
      if (!Dereference(&value)) return false;
    } else {
      auto* single = static_cast<SingleDataElement*>(value.get());
      if (!single->IsLiteral())
        if (DataElement* def = FindDefine(single->mString)) value = def->Clone();
    }
    SetDefine(name, std::move(value));
    return true;
  }
  // Makes a list of side-by-side rectangles. From (x y w h) and widths (a b ...) it defines ((x y
  // a h) (x+a y b h) ...), ignoring w. Example: (10 20 0 16) with (5 7) gives (10 20 5 16) and (15
  // 20 7 16).
  if (cmd == "CREATEHORZSPANRECTLIST") {
    if (!count(3)) return false;
    std::string name;
    if (el[1]->IsList() || !GetString(el[1].get(), &name)) return bad();
    if (!resolve(2)) return false;
    int r[4];
    const ListDataElement* widths = AsList(el[3].get());
    if (!GetIntList(el[2].get(), 4, r) || !widths) return bad();
    auto rects = std::make_unique<ListDataElement>();
    long long x = r[0];
    for (const auto& w : widths->mElements) {
      int width;
      if (!GetInt(w.get(), &width)) return bad();
      auto rect = std::make_unique<ListDataElement>();
      for (long long v : {x, static_cast<long long>(r[1]), static_cast<long long>(width),
                          static_cast<long long>(r[3])})
        rect->mElements.push_back(std::make_unique<SingleDataElement>(std::to_string(v)));
      rects->mElements.push_back(std::move(rect));
      x += width;
      // The running x is 64-bit and checked after each step. A width list that would push x
      // outside the int range fails before a rectangle at that x is built, and the define is left
      // unset.
      if (x > 0x7FFFFFFF || x < -0x7FFFFFFF) return bad();
    }
    SetDefine(name, std::move(rects));
    return true;
  }
  if (cmd == "SETDEFAULTPOINTSIZE") {
    // Has no effect until an ImageFont is made from the data, which takes it as its starting point
    // size.
    if (!count(1) || !resolve(1)) return false;
    if (!GetInt(el[1].get(), &mDefaultPointSize)) return bad();
    return true;
  }
  if (cmd == "SETCHARMAP") {
    // Both lists must hold one-character strings at matching positions, and a later pair for the
    // same source character overrides an earlier one. The map is applied once per lookup, so
    // entries do not chain.
    if (!count(2) || !resolve(1)) return false;
    const ListDataElement* from = AsList(el[1].get());
    const ListDataElement* to = AsList(el[2].get());
    if (!from || !to) return bad();
    if (from->mElements.size() != to->mElements.size()) return Error("List Size Mismatch");
    for (size_t i = 0; i < from->mElements.size(); ++i) {
      unsigned char a, b;
      if (!GetChar(from->mElements[i].get(), &a) || !GetChar(to->mElements[i].get(), &b))
        return bad();
      mCharacterMap[a] = b;
    }
    return true;
  }
  if (cmd == "CREATELAYER") {
    if (!count(1)) return false;
    std::string name;
    if (el[1]->IsList() || !GetString(el[1].get(), &name)) return bad();
    // Names are compared upper-cased, so "Main" after "MAIN" is rejected.
    if (GetLayer(name)) return Error("Layer Already Exists");
    AddLayer(name);
    return true;
  }
  if (cmd == "CREATELAYERFROM") {
    if (!count(2)) return false;
    std::string name;
    if (el[1]->IsList() || !GetString(el[1].get(), &name)) return bad();
    FontLayer* source;
    // The source is looked up before the new name is checked, so an unknown source reports
    // "Undefined Layer" first.
    if (!RequireLayer(el[2].get(), &source)) return false;
    if (GetLayer(name)) return Error("Layer Already Exists");
    // The new layer gets every setting of the source: tags, per-character data and the shared
    // image reference, so both layers draw from the same sheet.
    FontLayer copy = *source;
    *AddLayer(name) = copy;
    return true;
  }
  bool handled = false;
  // handled tells an unknown command apart from a layer command that failed, since both return
  // false.
  bool ok = DoLayerCommand(cmd, params, &handled);
  if (!handled) return Error("Unknown Command");
  return ok;
}

bool FontData::DoLayerCommand(const std::string& cmd, ListDataElement* params, bool* handled) {
  // The names that DoLayerCommand handles; ExecuteCommand reports anything else as unknown.
  static const char* const kLayerCommands[] = {
      "LAYERREQUIRETAGS", "LAYEREXCLUDETAGS", "LAYERPOINTRANGE", "LAYERSETPOINTSIZE",
      "LAYERSETHEIGHT", "LAYERSETIMAGE", "LAYERSETDRAWMODE", "LAYERSETCOLORMULT",
      "LAYERSETCOLORADD", "LAYERSETASCENT", "LAYERSETASCENTPADDING",
      "LAYERSETLINESPACINGOFFSET", "LAYERSETOFFSET", "LAYERSETCHARWIDTHS", "LAYERSETSPACING",
      "LAYERSETIMAGEMAP", "LAYERSETCHAROFFSETS", "LAYERSETKERNINGPAIRS", "LAYERSETBASEORDER",
      "LAYERSETCHARORDERS"};
  *handled = std::find(std::begin(kLayerCommands), std::end(kLayerCommands), cmd) !=
             std::end(kLayerCommands);
  if (!*handled) return false;

  auto& el = params->mElements;
  const size_t argc = el.size() - 1;
  auto bad = [&]() { return Error("Invalid Paramater Type"); };
  // Every layer command has the layer first and one or two further arguments.
  const size_t want = (cmd == "LAYERPOINTRANGE" || cmd == "LAYERSETCHARWIDTHS" ||
                       cmd == "LAYERSETIMAGEMAP" || cmd == "LAYERSETCHAROFFSETS" ||
                       cmd == "LAYERSETKERNINGPAIRS" || cmd == "LAYERSETCHARORDERS")
                          ? 3
                          : 2;
  // Counts include the layer name, so LAYERSETHEIGHT takes (layer value) and LAYERSETCHARWIDTHS
  // takes (layer chars widths).
  if (argc != want) return Error("Invalid Number of Parameters");
  FontLayer* layer;
  if (!RequireLayer(el[1].get(), &layer)) return false;
  // Runs after the layer is checked, so only the arguments after the layer name may be words that
  // name defines.
  for (size_t i = 2; i < el.size(); ++i)
    if (!Dereference(&el[i])) return false;
  const DataElement* a = el[2].get();
  const DataElement* b = want == 3 ? el[3].get() : nullptr;

  // Simple integer setters.
  struct IntField {
    const char* name;
    int FontLayer::*field;
  };
  // Each entry maps a command to the int member it writes, reached through a pointer to member.
  // Values are stored as given, with no range check.
  static const IntField kIntFields[] = {
      {"LAYERSETPOINTSIZE", &FontLayer::mPointSize},
      {"LAYERSETHEIGHT", &FontLayer::mHeight},
      {"LAYERSETASCENT", &FontLayer::mAscent},
      {"LAYERSETASCENTPADDING", &FontLayer::mAscentPadding},
      {"LAYERSETLINESPACINGOFFSET", &FontLayer::mLineSpacingOffset},
      {"LAYERSETSPACING", &FontLayer::mSpacing},
      {"LAYERSETBASEORDER", &FontLayer::mBaseOrder},
  };
  for (const IntField& f : kIntFields) {
    if (cmd != f.name) continue;
    if (!GetInt(a, &(layer->*f.field))) return bad();
    return true;
  }

  // Appends, so a second REQUIRETAGS or EXCLUDETAGS adds to the first. Tags are upper-cased to
  // match ImageFont, which stores its tags upper-cased.
  auto stringList = [&](std::vector<std::string>* out) {
    const ListDataElement* list = AsList(a);
    if (!list) return bad();
    for (const auto& e : list->mElements) {
      std::string s;
      if (!GetString(e.get(), &s)) return bad();
      out->push_back(UpperCase(s));
    }
    return true;
  };
  if (cmd == "LAYERREQUIRETAGS") return stringList(&layer->mRequiredTags);
  if (cmd == "LAYEREXCLUDETAGS") return stringList(&layer->mExcludedTags);
  // Both bounds are inclusive when a font selects layers; -1 as the maximum means no maximum.
  if (cmd == "LAYERPOINTRANGE") {
    if (!GetInt(a, &layer->mMinPointSize) || !GetInt(b, &layer->mMaxPointSize)) return bad();
    return true;
  }
  if (cmd == "LAYERSETIMAGE") {
    std::string file;
    if (!GetString(a, &file)) return bad();
    std::string path = file;
    // A leading slash or backslash marks an absolute path. Anything else is resolved against the
    // descriptor's own directory, e.g. big.png named in fonts/big.txt becomes fonts/big.png.
    bool absolute = !file.empty() && (file[0] == '/' || file[0] == '\\');
    if (!absolute) path = DirectoryPrefix(mSourceFile) + file;
    bool isNew = false;
    SharedImageRef image = mHost ? mHost->GetSharedImage(path, &isNew) : nullptr;
    if (!image) return Error("Failed to Load Image");
    // Only the call that loaded the image palettizes it, so a sheet shared by several layers or
    // fonts is palettized once.
    if (isNew) image->Palettize();
    layer->mImage = std::move(image);
    return true;
  }
  if (cmd == "LAYERSETDRAWMODE") {
    int mode;
    // The layer's default of -1 (keep the graphics' mode) cannot be set again from a descriptor.
    if (!GetInt(a, &mode) || (mode != 0 && mode != 1)) return bad();
    layer->mDrawMode = mode;
    return true;
  }
  if (cmd == "LAYERSETCOLORMULT") return ReadColor(a, &layer->mColorMult) ? true : bad();
  if (cmd == "LAYERSETCOLORADD") return ReadColor(a, &layer->mColorAdd) ? true : bad();
  if (cmd == "LAYERSETOFFSET") {
    int xy[2];
    if (!GetIntList(a, 2, xy)) return bad();
    layer->mOffset = Point(xy[0], xy[1]);
    return true;
  }

  // Per-character commands: a list of characters (or pairs) and a matching list.
  const ListDataElement* keys = AsList(a);
  const ListDataElement* values = AsList(b);
  if (!keys || !values) return bad();
  if (keys->mElements.size() != values->mElements.size()) return Error("List Size Mismatch");
  // The image must be set first because each rectangle is checked against its size.
  if (cmd == "LAYERSETIMAGEMAP" && !layer->mImage) return Error("Layer image not set");
  for (size_t i = 0; i < keys->mElements.size(); ++i) {
    const DataElement* key = keys->mElements[i].get();
    const DataElement* value = values->mElements[i].get();
    if (cmd == "LAYERSETKERNINGPAIRS") {
      std::string pair;
      int amount;
      // The key is a two-character string and the amount is clamped to the int8 range (300 becomes
      // 127). It is stored on the first character, indexed by the second.
      if (!GetString(key, &pair) || pair.size() != 2 || !GetInt(value, &amount)) return bad();
      layer->mCharData[static_cast<unsigned char>(pair[0])]
          .mKerningOffsets[static_cast<unsigned char>(pair[1])] =
          static_cast<int8_t>(std::clamp(amount, -128, 127));
      continue;
    }
    unsigned char c;
    if (!GetChar(key, &c)) return bad();
    CharData& cd = layer->mCharData[c];
    if (cmd == "LAYERSETCHARWIDTHS") {
      if (!GetInt(value, &cd.mWidth)) return bad();
    } else if (cmd == "LAYERSETCHARORDERS") {
      if (!GetInt(value, &cd.mOrder)) return bad();
    } else if (cmd == "LAYERSETCHAROFFSETS") {
      int xy[2];
      if (!GetIntList(value, 2, xy)) return bad();
      cd.mOffset = Point(xy[0], xy[1]);
    } else {  // LAYERSETIMAGEMAP
      int r[4];
      if (!GetIntList(value, 4, r)) return bad();
      // Summed in 64-bit so large values cannot wrap past the check. With a 128 px wide sheet,
      // (120 0 16 8) ends at 136 and fails.
      long long right = static_cast<long long>(r[0]) + r[2];
      long long bottom = static_cast<long long>(r[1]) + r[3];
      if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0 || right > layer->mImage->GetWidth() ||
          bottom > layer->mImage->GetHeight())
        return Error("Image rectangle out of bounds");
      cd.mImageRect = Rect(r[0], r[1], r[2], r[3]);
    }
  }
  // Recomputed over all 256 characters after each image map, using the offsets set so far; a
  // LAYERSETCHAROFFSETS given later does not update it. Each character counts its height plus its
  // y offset, and the result is bounded to 0..2^30.
  if (cmd == "LAYERSETIMAGEMAP") {
    int tallest = 0;
    for (const CharData& cd : layer->mCharData)
      tallest = static_cast<int>(std::clamp<long long>(std::max<long long>(tallest, static_cast<long long>(cd.mImageRect.mHeight) + cd.mOffset.mY), 0, 1 << 30));
    layer->mDefaultHeight = tallest;
  }
  return true;
}

}  // namespace Kivo
