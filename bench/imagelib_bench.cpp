// Image decoding, side by side on the same in-memory files:
//   ImageDecode/Gif/kivo  vs ImageDecode/Gif/giflib   (our LZW reader vs giflib)
//   ImageDecode/Png/kivo  vs ImageDecode/Png/libpng   (our wrapper vs plain libpng)
//   ImageDecode/Jpeg/kivo vs ImageDecode/Jpeg/libjpeg (our wrapper vs plain libjpeg-turbo)
// Every case produces the same result: a fresh width x height ARGB pixel array.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "engine/resources/imagelib/image_lib.h"

#ifdef KIVO_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

using Kivo::ImageLib::Image;

// Builds one 640 x 480 picture of 64 palette colours and times decoding it from memory: each
// format's file is encoded once, on first use, into a function-local static string, and every
// timed iteration decodes those same bytes again into a fresh ARGB buffer. PNG and JPEG files come
// from the engine's own encoders; the GIF file comes from giflib. Each plain-library path installs
// memory read callbacks and an error jump, and asks for the same B, G, R, A byte order as the
// engine's reader. Throughput counts decoded output bytes, so every format reports against the
// same 1,228,800 bytes per decode.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A picture with smooth areas, edges and a noisy band: 64 colours, typical of game art.
std::vector<uint8_t> MakeIndices() {
  std::vector<uint8_t> indices(static_cast<size_t>(kWidth) * kHeight);
  uint32_t state = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The base pattern is diagonal bands: the index steps every 5 columns and every 7 rows and
      // wraps at 64, so x=12, y=15 gives 2+2=4.
      uint8_t v = static_cast<uint8_t>(((x / 5) + (y / 7)) & 0x3F);
      // Rows 161 to 239 get noise. The linear congruential state carries across pixels and rows,
      // and its fixed seed makes every run encode the same file.
      if (y > kHeight / 3 && y < kHeight / 2) {
        state = state * 1103515245u + 12345u;
        v = static_cast<uint8_t>((state >> 16) & 0x3F);
      }
      indices[static_cast<size_t>(y) * kWidth + x] = v;
    }
  }
  return indices;
}

// Each channel wraps to 8 bits. For example, i=10 gives red 40, green 225 and blue 400&0xFF=144,
// always with alpha 0xFF.
uint32_t PaletteColor(int i) {
  return 0xFF000000u | static_cast<uint32_t>((i * 4) & 0xFF) << 16 |
         static_cast<uint32_t>((255 - i * 3) & 0xFF) << 8 | static_cast<uint32_t>((i * 40) & 0xFF);
}

std::unique_ptr<Image> MakePicture() {
  std::vector<uint8_t> indices = MakeIndices();
  auto image = std::make_unique<Image>(kWidth, kHeight);
  // mBits is filled row-major in the same order that MakeIndices uses.
  for (size_t i = 0; i < indices.size(); ++i) image->mBits[i] = PaletteColor(indices[i]);
  return image;
}

const std::string& PngFile() {
  // The lambda runs once, on the first call. Each benchmark calls this before its timed loop, so
  // encoding time never lands inside the measurement.
  static const std::string file = [] {
    std::string out;
    Kivo::ImageLib::EncodePNGImage(*MakePicture(), &out);
    return out;
  }();
  return file;
}

const std::string& JpegFile() {
  static const std::string file = [] {
    std::string out;
    Kivo::ImageLib::EncodeJPEGImage(*MakePicture(), 90, &out);
    return out;
  }();
  return file;
}

// Views the string's bytes without copying. The view stays valid only while the string lives,
// which holds for the static files.
std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// [GIF]
#ifdef KIVO_HAVE_GIFLIB
struct MemoryStream {
  // Only one side is used per stream: GifFile sets out for writing, and DecodeWithGiflib sets data
  // for reading.
  const std::string* data;
  std::string* out;
  size_t pos = 0;
};

int GifWrite(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<MemoryStream*>(gif->UserData)->out->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

int GifRead(GifFileType* gif, GifByteType* bytes, int length) {
  auto* stream = static_cast<MemoryStream*>(gif->UserData);
  // Near the end of the file this returns fewer bytes than asked. pos never passes size, so the
  // subtraction does not wrap.
  size_t n = std::min<size_t>(length, stream->data->size() - stream->pos);
  memcpy(bytes, stream->data->data() + stream->pos, n);
  stream->pos += n;
  return static_cast<int>(n);
}

// Encoded once by giflib, so both readers see a file neither of them wrote.
const std::string& GifFile() {
  static const std::string file = [] {
    std::string out;
    MemoryStream stream{nullptr, &out};
    int error = 0;
    GifFileType* gif = EGifOpen(&stream, GifWrite, &error);
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) {
      uint32_t c = PaletteColor(i);
      colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                   static_cast<GifByteType>(c)};
    }
    ColorMapObject* map = GifMakeMapObject(256, colors);
    // The global map has 8 bits of colour resolution and background index 0. The image descriptor
    // is not interlaced and has no local map, so a decoder falls back to the global map.
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<uint8_t> indices = MakeIndices();
    // Rows are written one EGifPutLine per row, top to bottom, as the raw 0..63 indices.
    for (int y = 0; y < kHeight; ++y) EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * kWidth, kWidth);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
  }();
  return file;
}

std::unique_ptr<Image> DecodeWithGiflib(const std::string& file) {
  MemoryStream stream{&file, nullptr};
  int error = 0;
  GifFileType* gif = DGifOpen(&stream, GifRead, &error);
  if (gif == nullptr) return nullptr;
  std::unique_ptr<Image> image;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& saved = gif->SavedImages[0];
    // A local colour map takes precedence over the global one.
    const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : gif->SColorMap;
    uint32_t palette[256];
    // Entries past the map's ColorCount stay opaque black, so any byte index from 0 to 255 still
    // reads a defined colour.
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u;
    for (int i = 0; map && i < map->ColorCount; ++i) {
      const GifColorType& c = map->Colors[i];
      palette[i] = 0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue;
    }
    GraphicsControlBlock gcb;
    // A transparent index from image 0's graphics control block becomes fully transparent. GifFile
    // writes no such block, so this branch is not taken for the benchmark file.
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK && gcb.TransparentColor >= 0) {
      palette[gcb.TransparentColor] = 0;
    }
    const int width = saved.ImageDesc.Width, height = saved.ImageDesc.Height;
    image = std::make_unique<Image>(width, height);
    const size_t count = static_cast<size_t>(width) * height;
    // RasterBits holds one index byte per pixel, row-major.
    for (size_t i = 0; i < count; ++i) image->mBits[i] = palette[saved.RasterBits[i]];
  }
  // The gif handle is closed on both paths. A failed slurp or an empty file returns null.
  DGifCloseFile(gif, &error);
  return image;
}

void GifKivo(benchmark::State& state) {
  const std::string& file = GifFile();
  for (auto _ : state) {
    std::unique_ptr<Image> image = Kivo::ImageLib::ReadGIFImage(Span(file));
    if (!image) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->mBits.get());
  }
  // Throughput counts decoded output bytes, 640*480*4 per decode, not the file size, so rates
  // compare across formats.
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void GifGiflib(benchmark::State& state) {
  const std::string& file = GifFile();
  for (auto _ : state) {
    std::unique_ptr<Image> image = DecodeWithGiflib(file);
    if (!image) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->mBits.get());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

BENCHMARK(GifKivo)->Name("ImageDecode/Gif/kivo");
BENCHMARK(GifGiflib)->Name("ImageDecode/Gif/giflib");
#endif  // KIVO_HAVE_GIFLIB

// [PNG] Plain libpng with the same transformations, reading from memory.
struct PngSource {
  const std::string* data;
  size_t pos;
};

void PngReadMemory(png_structp png, png_bytep out, size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return: it longjmps to the setjmp in DecodeWithLibpng.
  if (source->data->size() - source->pos < length) png_error(png, "truncated");
  memcpy(out, source->data->data() + source->pos, length);
  source->pos += length;
}

bool DecodeWithLibpng(const std::string& file, std::unique_ptr<uint32_t[]>* pixels) {
  PngSource source{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  // On a jump, both structs are freed and decoding reports failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, PngReadMemory);
  png_read_info(png, info);
  // The transforms expand palette, low-depth and tRNS data to 8 bits, scale 16-bit samples to 8,
  // widen grey to RGB, append 0xFF alpha and swap to BGR. Each pixel is then B, G, R, A, which
  // reads as 0xAARRGGBB on a little-endian host.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  // This must follow every png_set_ call so that the info reflects the transformed layout.
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  *pixels = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(width) * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    // Each row points into the uint32_t buffer, at 4 bytes per pixel as the filler output
    // requires.
    rows[y] = reinterpret_cast<png_bytep>(pixels->get() + static_cast<size_t>(width) * y);
  }
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void PngKivo(benchmark::State& state) {
  const std::string& file = PngFile();
  for (auto _ : state) {
    std::unique_ptr<Image> image = Kivo::ImageLib::ReadPNGImage(Span(file));
    if (!image) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->mBits.get());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void PngLibpng(benchmark::State& state) {
  const std::string& file = PngFile();
  for (auto _ : state) {
    std::unique_ptr<uint32_t[]> pixels;
    if (!DecodeWithLibpng(file, &pixels)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.get());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

BENCHMARK(PngKivo)->Name("ImageDecode/Png/kivo");
BENCHMARK(PngLibpng)->Name("ImageDecode/Png/libpng");

// [JPEG] Plain libjpeg-turbo: its memory source, B, G, R, A output.
struct JpegErrorJump {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// error_exit must not return. The cast works because manager is the first member, so cinfo->err
// points at the whole JpegErrorJump.
void JpegJump(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1); }

bool DecodeWithLibjpeg(const std::string& file, std::unique_ptr<uint32_t[]>* pixels) {
  jpeg_decompress_struct cinfo;
  JpegErrorJump error;
  // The error manager is installed before jpeg_create_decompress, which can itself raise an error.
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegJump;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()),
               static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // The colour space has to be chosen after the header is read and before decompression starts.
  // JCS_EXT_BGRA is a libjpeg-turbo extension that gives the same 4-byte layout as the libpng
  // path.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  *pixels = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(cinfo.output_width) *
                                                      cinfo.output_height);
  // Each call reads one scanline into the row that output_scanline points at, then advances
  // output_scanline.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels->get() +
                                              static_cast<size_t>(cinfo.output_width) * cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

void JpegKivo(benchmark::State& state) {
  const std::string& file = JpegFile();
  for (auto _ : state) {
    std::unique_ptr<Image> image = Kivo::ImageLib::ReadJPEGImage(Span(file));
    if (!image) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(image->mBits.get());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void JpegLibjpeg(benchmark::State& state) {
  const std::string& file = JpegFile();
  for (auto _ : state) {
    std::unique_ptr<uint32_t[]> pixels;
    if (!DecodeWithLibjpeg(file, &pixels)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(pixels.get());
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

BENCHMARK(JpegKivo)->Name("ImageDecode/Jpeg/kivo");
BENCHMARK(JpegLibjpeg)->Name("ImageDecode/Jpeg/libjpeg");

}  // namespace
