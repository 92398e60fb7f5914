// JPEG reading and writing through libjpeg(-turbo), on memory buffers.
//
// libjpeg's default error handler exits the process; ours formats the message and
// longjmps back. As with PNG, each setjmp sits in a function whose frame holds only
// trivially destructible values, and C++ objects are owned by the callers.
#include <bit>
#include <cassert>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>

#include "engine/resources/imagelib/image_lib.h"
#include "engine/resources/imagelib/image_lib_internal.h"

namespace Kivo::ImageLib {
namespace {

static_assert(std::endian::native == std::endian::little,
              "JPEG rows are produced as B, G, R, A bytes, which is ARGB only on little-endian "
              "hosts; use JCS_EXT_ARGB for big-endian builds");

// A progressive file with more scans than this is refused (each scan re-reads the
// whole coefficient buffer, so a small file could otherwise keep the decoder busy).
constexpr int kMaxScans = 1000;
// Memory libjpeg may take for its own buffers (progressive coefficients), bytes.
constexpr long kMaxDecoderMemory = 512L << 20;

struct JpegContext {
  jpeg_error_mgr errorManager;   // first member: libjpeg hands back this pointer
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "";
  jpeg_source_mgr source;
  jpeg_destination_mgr destination;
  jpeg_progress_mgr progress;
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t>* out = nullptr;
};

JpegContext* ContextOf(j_common_ptr cinfo) { return reinterpret_cast<JpegContext*>(cinfo->err); }

void OnJpegError(j_common_ptr cinfo) {
  JpegContext* context = ContextOf(cinfo);
  (*cinfo->err->format_message)(cinfo, context->message);
  longjmp(context->jump, 1);
}

void OnJpegMessage(j_common_ptr) {}  // warnings (corrupt data, extra bytes) stay silent

void OnJpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxScans) {
    JpegContext* context = ContextOf(cinfo);
    snprintf(context->message, sizeof context->message, "more than %d scans", kMaxScans);
    longjmp(context->jump, 1);
  }
}

// [Memory source]
void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  JpegContext* context = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  if (cinfo->output_scanline < cinfo->output_height) {
    // Pixel data are missing: stop now rather than decode the rest as grey.
    snprintf(context->message, sizeof context->message, "JPEG data truncated");
    longjmp(context->jump, 1);
  }
  // Still in the header or past the last row: an end-of-image marker lets libjpeg stop
  // cleanly (a missing header part then fails as such; a missing final marker is harmless).
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = cinfo->src;
  if (static_cast<size_t>(count) > source->bytes_in_buffer) {
    FillInputBuffer(cinfo);
    return;
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

// [Memory destination]
constexpr size_t kOutputChunk = 64 * 1024;

void InitDestination(j_compress_ptr cinfo) {
  JpegContext* context = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  context->out->resize(kOutputChunk);
  cinfo->dest->next_output_byte = context->out->data();
  cinfo->dest->free_in_buffer = context->out->size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  // libjpeg calls this with the whole buffer full.
  JpegContext* context = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  size_t used = context->out->size();
  bool ok = true;
  try {
    context->out->resize(used * 2);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    snprintf(context->message, sizeof context->message, "out of memory writing JPEG");
    longjmp(context->jump, 1);
  }
  cinfo->dest->next_output_byte = context->out->data() + used;
  cinfo->dest->free_in_buffer = context->out->size() - used;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  JpegContext* context = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
  context->out->resize(context->out->size() - cinfo->dest->free_in_buffer);
}

// [Stages] Each returns false after a libjpeg error, with context->message set.
bool CreateDecompressor(jpeg_decompress_struct* cinfo, JpegContext* context) {
  if (setjmp(context->jump)) return false;  // only when out of memory
  jpeg_create_decompress(cinfo);
  return true;
}

bool CreateCompressor(jpeg_compress_struct* cinfo, JpegContext* context) {
  if (setjmp(context->jump)) return false;
  jpeg_create_compress(cinfo);
  return true;
}

// Reads the header and chooses B, G, R, A output. False on a libjpeg error or an
// unsupported colour layout (message set).
bool ReadJpegHeader(jpeg_decompress_struct* cinfo, JpegContext* context) {
  if (setjmp(context->jump)) return false;
  jpeg_read_header(cinfo, TRUE);
  if (cinfo->num_components != 1 && cinfo->num_components != 3) {
    snprintf(context->message, sizeof context->message,
             "%d colour components (only grey and RGB are read)", cinfo->num_components);
    return false;
  }
  cinfo->out_color_space = JCS_EXT_BGRA;  // alpha byte comes out as 255
  return true;
}

bool ReadJpegPixels(jpeg_decompress_struct* cinfo, JpegContext* context, uint8_t* pixels) {
  if (setjmp(context->jump)) return false;
  jpeg_start_decompress(cinfo);
  const size_t stride = size_t{cinfo->output_width} * 4;
  JSAMPROW rows[16];
  while (cinfo->output_scanline < cinfo->output_height) {
    JDIMENSION left = cinfo->output_height - cinfo->output_scanline;
    JDIMENSION count = left < 16 ? left : 16;
    for (JDIMENSION i = 0; i < count; ++i) {
      rows[i] = pixels + stride * (cinfo->output_scanline + i);
    }
    jpeg_read_scanlines(cinfo, rows, count);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool WriteJpegRows(jpeg_compress_struct* cinfo, JpegContext* context, const Image* image,
                   int quality) {
  if (setjmp(context->jump)) return false;
  cinfo->image_width = static_cast<JDIMENSION>(image->mWidth);
  cinfo->image_height = static_cast<JDIMENSION>(image->mHeight);
  cinfo->input_components = 4;
  cinfo->in_color_space = JCS_EXT_BGRX;  // ARGB words as bytes; alpha is dropped
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(image->mBits.get() +
                                              static_cast<size_t>(image->mWidth) * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

std::unique_ptr<Image> ReadJPEGImage(std::span<const uint8_t> data) {
  if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
    detail::SetError("not a JPEG file (signature)");
    return nullptr;
  }
  JpegContext context;
  jpeg_decompress_struct cinfo;
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&context.errorManager);
  context.errorManager.error_exit = OnJpegError;
  context.errorManager.output_message = OnJpegMessage;
  context.data = data.data();
  context.size = data.size();
  if (!CreateDecompressor(&cinfo, &context)) {
    jpeg_destroy_decompress(&cinfo);
    detail::SetError("JPEG decoder start failed: %s", context.message);
    return nullptr;
  }
  cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  context.source.init_source = InitSource;
  context.source.fill_input_buffer = FillInputBuffer;
  context.source.skip_input_data = SkipInputData;
  context.source.resync_to_restart = jpeg_resync_to_restart;
  context.source.term_source = TermSource;
  context.source.next_input_byte = data.data();
  context.source.bytes_in_buffer = data.size();
  cinfo.src = &context.source;
  context.progress.progress_monitor = OnJpegProgress;
  cinfo.progress = &context.progress;

  std::unique_ptr<Image> image;
  if (!ReadJpegHeader(&cinfo, &context)) {
    detail::SetError("JPEG decode failed: %s", context.message);
  } else if (CheckImageSize(cinfo.image_width, cinfo.image_height)) {
    image = Image::Create(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height));
    if (image && !ReadJpegPixels(&cinfo, &context, reinterpret_cast<uint8_t*>(image->mBits.get()))) {
      image.reset();
      detail::SetError("JPEG decode failed: %s", context.message);
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return image;
}

bool EncodeJPEGImage(const Image& image, int quality, std::string* out) {
  assert(image.mBits && image.mWidth > 0 && image.mHeight > 0 &&
         "encode only images made by Image::Create or a reader");
  std::vector<uint8_t> buffer;
  JpegContext context;
  context.out = &buffer;
  jpeg_compress_struct cinfo;
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&context.errorManager);
  context.errorManager.error_exit = OnJpegError;
  context.errorManager.output_message = OnJpegMessage;
  if (!CreateCompressor(&cinfo, &context)) {
    jpeg_destroy_compress(&cinfo);
    detail::SetError("JPEG encoder start failed: %s", context.message);
    return false;
  }
  context.destination.init_destination = InitDestination;
  context.destination.empty_output_buffer = EmptyOutputBuffer;
  context.destination.term_destination = TermDestination;
  cinfo.dest = &context.destination;
  bool ok = WriteJpegRows(&cinfo, &context, &image, quality);
  jpeg_destroy_compress(&cinfo);
  if (!ok) {
    detail::SetError("JPEG encode failed: %s", context.message);
    return false;
  }
  out->assign(buffer.begin(), buffer.end());
  return true;
}

}  // namespace Kivo::ImageLib
