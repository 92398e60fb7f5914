// GIF reader (GIF87a and GIF89a, first image only): palette, transparency from the
// graphic control extension, LZW decoding and interlaced row order.
//
// The LZW decoder writes palette indices for the whole image into one buffer. Every
// table entry is "the previous string plus one byte", and the previous string was
// itself just written to the output, so an entry is stored as (offset, length) into the
// output already decoded; expanding a code is then a copy from earlier output instead
// of a walk down a prefix chain.
#include <cstring>
#include <new>
#include <vector>

#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/image_lib_internal.h"

namespace Kivo::ImageLib {
namespace {

constexpr int kMaxCodes = 4096;  // 12-bit codes
constexpr int kMaxCodeBits = 12;
constexpr size_t kSlack = 16;    // bytes past the end of the index buffer for wide copies

// Reads data sub-blocks (length byte, data, ..., zero length). When `out` is given the
// data are appended to it. A file that ends inside the blocks stops the read there.
void ReadSubBlocks(detail::ByteReader& in, std::vector<uint8_t>* out) {
  uint8_t length;
  while (in.U8(&length) && length != 0) {
    size_t n = length <= in.Remaining() ? length : in.Remaining();
    if (out) out->insert(out->end(), in.Here(), in.Here() + n);
    in.Skip(n);
  }
}

bool ReadPalette(detail::ByteReader& in, uint8_t flags, uint32_t palette[256]) {
  int entries = 2 << (flags & 7);
  if (in.Remaining() < static_cast<size_t>(entries) * 3) return false;
  const uint8_t* p = in.Here();
  for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u;
  for (int i = 0; i < entries; ++i, p += 3) {
    palette[i] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  in.Skip(static_cast<size_t>(entries) * 3);
  return true;
}

// Decodes LZW codes from `codes` into out[0, total). Returns the number of indices
// produced (less than total when the data end early), or -1 for an invalid code.
// `out` has kSlack writable bytes past total.
//
// A full table (4096 entries) is kept as it is until the next clear code; codes keep
// their 12 bits meanwhile (encoders may delay the clear code this way).
int64_t DecodeLzw(const uint8_t* codes, size_t codeBytes, int minCodeSize, uint8_t* out,
                  size_t total) {
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  uint32_t offset[kMaxCodes];  // where the entry's string starts in `out`
  uint16_t length[kMaxCodes];  // its length in bytes

  int width = minCodeSize + 1;
  int next = clear + 2;
  bool havePrev = false;
  size_t prevStart = 0, prevLen = 0;  // the string of the previous code, in `out`
  uint64_t bits = 0;
  int bitCount = 0;
  size_t in = 0;
  size_t pos = 0;

  while (pos < total) {
    if (bitCount < width) {
      while (bitCount <= 56 && in < codeBytes) {
        bits |= uint64_t{codes[in++]} << bitCount;
        bitCount += 8;
      }
      if (bitCount < width) break;  // the data ended
    }
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    bitCount -= width;

    if (code == clear) {
      width = minCodeSize + 1;
      next = clear + 2;
      havePrev = false;
      continue;
    }
    if (code == end) break;

    size_t src, len;
    if (code < clear) {
      out[pos] = static_cast<uint8_t>(code);
      src = pos;
      len = 1;
    } else if (!havePrev || code > next) {
      return -1;  // neither a root nor a table entry
    } else {
      if (code < next) {
        src = offset[code];
        len = length[code];
      } else {
        // The entry being defined now: the previous string plus its own first byte.
        src = prevStart;
        len = prevLen + 1;
      }
      const size_t room = total - pos;
      const size_t copyLen = len < room ? len : room;  // the last string may overrun
      const size_t dist = pos - src;
      uint8_t* dst = out + pos;
      const uint8_t* from = out + src;
      if (copyLen <= dist) {
        if (copyLen <= kSlack) {
          // Two unaligned 8-byte moves; bytes past copyLen are rewritten later.
          uint64_t a, b;
          memcpy(&a, from, 8);
          memcpy(dst, &a, 8);
          memcpy(&b, from + 8, 8);
          memcpy(dst + 8, &b, 8);
        } else {
          memcpy(dst, from, copyLen);
        }
      } else {
        for (size_t i = 0; i < copyLen; ++i) dst[i] = from[i];  // overlapping copy
      }
      if (copyLen < len) return static_cast<int64_t>(total);
    }

    if (havePrev && next < kMaxCodes) {
      // The new entry lies in the output where the previous string starts.
      offset[next] = static_cast<uint32_t>(prevStart);
      length[next] = static_cast<uint16_t>(prevLen + 1);
      ++next;
      if (next == (1 << width) && width < kMaxCodeBits) ++width;
    }
    havePrev = true;
    prevStart = pos;
    prevLen = len;
    pos += len;
  }
  return static_cast<int64_t>(pos);
}

}  // namespace

std::unique_ptr<Image> ReadGIFImage(std::span<const uint8_t> data) {
  detail::ByteReader in(data);
  if (data.size() < 6 || (memcmp(data.data(), "GIF87", 5) != 0 && memcmp(data.data(), "GIF89", 5) != 0)) {
    detail::SetError("not a GIF file (signature)");
    return nullptr;
  }
  in.Skip(6);
  uint16_t screenWidth, screenHeight;
  uint8_t flags, background, aspect;
  if (!in.U16(&screenWidth) || !in.U16(&screenHeight) || !in.U8(&flags) || !in.U8(&background) ||
      !in.U8(&aspect)) {
    detail::SetError("GIF header truncated");
    return nullptr;
  }
  uint32_t palette[256];
  for (uint32_t& entry : palette) entry = 0xFF000000u;
  if ((flags & 0x80) && !ReadPalette(in, flags, palette)) {
    detail::SetError("GIF global colour table truncated");
    return nullptr;
  }

  int transparent = -1;
  for (;;) {
    uint8_t block;
    if (!in.U8(&block)) {
      detail::SetError("GIF ends before an image");
      return nullptr;
    }
    if (block == ',') break;
    if (block == ';') {
      detail::SetError("GIF holds no image");
      return nullptr;
    }
    if (block != '!') {
      detail::SetError("GIF block 0x%02X is not an image, extension or trailer", block);
      return nullptr;
    }
    uint8_t label;
    if (!in.U8(&label)) {
      detail::SetError("GIF ends before an image");
      return nullptr;
    }
    if (label == 0xF9) {
      std::vector<uint8_t> control;
      ReadSubBlocks(in, &control);
      if (control.size() >= 4 && (control[0] & 1)) transparent = control[3];
    } else {
      ReadSubBlocks(in, nullptr);  // comment, application and other extensions
    }
  }

  uint16_t left, top, width, height;
  uint8_t imageFlags, minCodeSize;
  if (!in.U16(&left) || !in.U16(&top) || !in.U16(&width) || !in.U16(&height) ||
      !in.U8(&imageFlags)) {
    detail::SetError("GIF image descriptor truncated");
    return nullptr;
  }
  if (!CheckImageSize(width, height)) return nullptr;
  if ((imageFlags & 0x80) && !ReadPalette(in, imageFlags, palette)) {
    detail::SetError("GIF local colour table truncated");
    return nullptr;
  }
  const bool interlaced = (imageFlags & 0x40) != 0;
  if (!in.U8(&minCodeSize)) {
    detail::SetError("GIF image data missing");
    return nullptr;
  }
  if (minCodeSize < 1 || minCodeSize > 11) {
    detail::SetError("GIF LZW code size %u out of range 1..11", minCodeSize);
    return nullptr;
  }
  std::vector<uint8_t> codes;
  codes.reserve(in.Remaining());
  ReadSubBlocks(in, &codes);

  // Refuse images the data cannot fill before allocating for them. The i-th code after a
  // clear expands to at most i indices (each entry is one longer than an earlier one),
  // and no code to more than kMaxCodes; codes are at least minCodeSize + 1 bits.
  const size_t total = size_t{width} * height;
  const uint64_t maxCodes = uint64_t{codes.size()} * 8 / (minCodeSize + 1u);
  const uint64_t maxIndices =
      maxCodes <= kMaxCodes ? maxCodes * (maxCodes + 1) / 2
                            : uint64_t{kMaxCodes} * (kMaxCodes + 1) / 2 + (maxCodes - kMaxCodes) * kMaxCodes;
  if (maxIndices < total) {
    detail::SetError("GIF image data too short for %u x %u px", width, height);
    return nullptr;
  }

  std::unique_ptr<uint8_t[]> indices;
  std::unique_ptr<Image> image = Image::Create(width, height);
  if (!image) return nullptr;
  try {
    indices = std::make_unique_for_overwrite<uint8_t[]>(total + kSlack);
  } catch (const std::bad_alloc&) {
    detail::SetError("out of memory for a %u x %u GIF", width, height);
    return nullptr;
  }
  int64_t produced = DecodeLzw(codes.data(), codes.size(), minCodeSize, indices.get(), total);
  if (produced < 0) {
    detail::SetError("GIF image data corrupt (invalid LZW code)");
    return nullptr;
  }
  if (static_cast<size_t>(produced) < total) {
    detail::SetError("GIF image data end after %lld of %zu px", static_cast<long long>(produced),
                     total);
    return nullptr;
  }

  if (transparent >= 0) palette[transparent] = 0;
  // Decode order to destination rows: straight, or the four interlace passes.
  static constexpr int kPassStart[4] = {0, 4, 2, 1};
  static constexpr int kPassStep[4] = {8, 8, 4, 2};
  const uint8_t* src = indices.get();
  auto emitRow = [&](int y) {
    uint32_t* dst = image->mBits.get() + size_t{width} * y;
    for (int x = 0; x < width; ++x) dst[x] = palette[src[x]];
    src += width;
  };
  if (interlaced) {
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kPassStart[pass]; y < height; y += kPassStep[pass]) emitRow(y);
    }
  } else {
    for (int y = 0; y < height; ++y) emitRow(y);
  }
  return image;
}

}  // namespace Kivo::ImageLib
