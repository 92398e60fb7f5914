/*
 * Decides whether the accelerated renderer may be used, and remembers the decision. TestD3D
 * compares a stored record (record version, both memory values and a 16-byte device identifier)
 * with the current values and reuses the stored failure reason and warning only when all of them
 * match. Otherwise RunTests checks the texture size limit and the card lists, then RunDrawingTests
 * draws with a real D3DInterface into a 64 x 64 off-screen target and reads the pixels back. Fail
 * and Warn each keep only their first text, so the earliest problem is the one reported. Once a
 * failure is recorded, the later drawing tests are skipped.
 */
#include "engine/app/display/d3d_tester.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "engine/app/display/d3d_interface.h"
#include "engine/graphics/draw_mode.h"
#include "engine/graphics/memory_image.h"
#include "engine/platform/gl/gl_device.h"
#include "engine/platform/registry_store.h"

namespace Kivo {

namespace {

// Any other stored version makes the record mismatch, so the device is tested again and the record
// is rewritten.
constexpr uint32_t kRecordVersion = 2;
// Side of the square off-screen target in px; the clip test scans all 64 x 64 of its pixels.
constexpr int kTargetSize = 64;

// The cast to unsigned char keeps bytes above 127 in the range std::tolower accepts.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Non-empty lines of a list file, lower-cased; false when the file does not exist.
bool ReadList(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  // Only trailing carriage returns and spaces are cut, so lists with CRLF line ends still match;
  // leading spaces stay part of the entry.
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines->push_back(Lower(line));
  }
  return true;
}

// Supplies only the lock D3DInterface requires; the minimized state and error recording keep the
// D3DHost defaults, so GL errors during the test are not stored.
class TesterHost : public D3DHost {
 public:
  std::recursive_mutex& GetDisplayLock() override { return mLock; }
  std::recursive_mutex mLock;
};

// A 16 x 16 image of one ARGB colour, the size every drawing test blits.
std::unique_ptr<MemoryImage> Solid(uint32_t argb) {
  auto image = std::make_unique<MemoryImage>();
  std::vector<uint32_t> px(16 * 16, argb);
  image->SetBits(px.data(), 16, 16);
  return image;
}

// Compares only the three low bytes (blue, green, red) and never the alpha byte; each may differ
// by up to tolerance, e.g. 0xFF7E007F is near 0xFF80007F at tolerance 8.
bool Near(uint32_t got, uint32_t want, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

}  // namespace

D3DTester::D3DTester(uint32_t minVidMemory, uint32_t recVidMemory)
    : mMinVidMemory(minVidMemory), mRecVidMemory(recVidMemory) {}

// Keeps the first reason and drops later ones; RunTests and the blend tests use a non-empty reason
// to skip further drawing.
void D3DTester::Fail(const std::string& reason) {
  if (mFailureReason.empty()) mFailureReason = reason;
}

// Likewise keeps only the first warning.
void D3DTester::Warn(const std::string& warning) {
  if (mWarning.empty()) mWarning = warning;
}

std::vector<uint8_t> D3DTester::DeviceIdentifier(const GlInfo& info) {
  // Two 64-bit FNV-1a hashes over the strings (different seeds) make 16 bytes.
  std::string text = info.mVendor + "\n" + info.mRenderer + "\n" + info.mVersion;
  std::vector<uint8_t> id;
  for (uint64_t seed : {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull}) {
    uint64_t h = seed;
    for (unsigned char c : text) {
      h ^= c;
      h *= 0x100000001b3ull;
    }
    // Each hash is appended low byte first, so two seeds give 8 + 8 = 16 bytes.
    for (int i = 0; i < 8; ++i) id.push_back(static_cast<uint8_t>(h >> (i * 8)));
  }
  return id;
}

bool D3DTester::IsCardAccepted(const std::string& description, const std::string& listDir) {
  const std::string desc = Lower(description);
  std::vector<std::string> banned, allowed;
  // The ban list is checked first, so a card that matches both lists is rejected.
  if (ReadList(listDir + "/vhwb.dat", &banned)) {
    for (const std::string& part : banned) {
      if (desc.find(part) != std::string::npos) return false;
    }
  }
  // An allow list that exists but has no non-empty lines matches nothing, so every card is then
  // rejected.
  if (ReadList(listDir + "/vhw.dat", &allowed)) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& part) {
      return desc.find(part) != std::string::npos;
    });
  }
  // Without an allow list every GL 3.3 driver counts as recent enough.
  return true;
}

bool D3DTester::TestD3D(GlDevice& device, RegistryStore* store, const std::string& listDir) {
  const std::vector<uint8_t> id = DeviceIdentifier(device.GetInfo());
  if (store) {
    uint32_t version = 0, minMem = 0, recMem = 0, type = 0;
    std::vector<uint8_t> storedId;
    // All four stored values must be present and equal; otherwise a fresh test runs and overwrites
    // the record. A false return tells the caller that the verdict came from the store.
    if (store->ReadInteger("Test3D\\Version", &version) && version == kRecordVersion &&
        store->ReadInteger("Test3D\\MinVidMemory", &minMem) && minMem == mMinVidMemory &&
        store->ReadInteger("Test3D\\RecVidMemory", &recMem) && recMem == mRecVidMemory &&
        store->ReadValue("Test3D\\DisplayGUID", &type, &storedId) && storedId == id) {
      mFailureReason.clear();
      mWarning.clear();
      store->ReadString("Test3D\\FailureReason", &mFailureReason);
      store->ReadString("Test3D\\Warning", &mWarning);
      return false;
    }
  }
  RunTests(device, listDir);
  if (store) {
    // Every key is written, empty texts included, so the next TestD3D on the same device can match
    // the record.
    store->BeginBatch();
    store->WriteInteger("Test3D\\Version", kRecordVersion);
    store->WriteInteger("Test3D\\MinVidMemory", mMinVidMemory);
    store->WriteInteger("Test3D\\RecVidMemory", mRecVidMemory);
    store->WriteValue("Test3D\\DisplayGUID", REG_BINARY, id.data(), id.size());
    store->WriteString("Test3D\\FailureReason", mFailureReason);
    store->WriteString("Test3D\\Warning", mWarning);
    store->EndBatch();
  }
  return true;
}

void D3DTester::RunTests(GlDevice& device, const std::string& listDir) {
  // Clearing first lets RunTests be called on its own, independent of an earlier verdict.
  mFailureReason.clear();
  mWarning.clear();
  // GL does not tell free video memory; the texture size limit stands in for it: a
  // device that cannot hold a 256 px texture is too small, below 1024 px it is weak.
  const int maxTexture = device.GetInfo().mMaxTextureSize;
  // A limit of 512 px warns and 128 px fails; a limit of 0 or below triggers neither.
  if (maxTexture > 0 && maxTexture < 256) Fail("Not enough video memory.");
  else if (maxTexture > 0 && maxTexture < 1024) Warn("Low video memory.");
  const std::string& description = device.GetInfo().mRenderer;
  // A rejected card only warns, so 3D stays supported but not recommended.
  if (!IsCardAccepted(description, listDir)) Warn("Unsupported video card: " + description);
  if (mFailureReason.empty()) RunDrawingTests(device);
}

void D3DTester::RunDrawingTests(GlDevice& device) {
  // A zero id means no target was created.
  uint32_t target = device.CreateRenderTarget(kTargetSize, kTargetSize);
  if (!target) {
    Fail("CreateSurface: " + device.GetLastError());
    return;
  }
  TesterHost host;
  {
    // The renderer lives in this inner scope, so it is destroyed before the target it draws into
    // is deleted.
    D3DInterface d3d(host);
    if (!d3d.Init(&device, target, kTargetSize, kTargetSize)) {
      Fail(d3d.GetErrorText());
      device.DeleteRenderTarget(target);
      return;
    }
    const int formats = d3d.GetLimits().mSupportedFormats;
    // Fails only when neither 32-bit nor 16-bit alpha textures exist; having only A4R4G4B4 is a
    // warning.
    if (!(formats & (kFormatA8R8G8B8 | kFormatA4R4G4B4))) {
      Fail("A4R4G4B4 and A8R8G8B8 texture formats not supported.");
    } else if (!(formats & kFormatA8R8G8B8)) {
      Warn("A8R8G8B8 texture format not supported.");
    }

    // Readback buffer shared by every blend test for its 16 x 16 square.
    std::vector<uint32_t> px(16 * 16);
    // Draws a 16 x 16 image at (8, 8) over the background and checks the square.
    auto blendTest = [&](uint32_t background, uint32_t texel, int colorAlpha, int mode,
                         uint32_t expected, const char* unsupported, const char* notUniform) {
      // Once any failure is recorded the remaining tests do nothing, so the first failing blend
      // names the result.
      if (!mFailureReason.empty()) return;
      auto image = Solid(texel);
      device.BindRenderTarget(target);
      device.ClearRenderTarget(background, true);
      d3d.Blt(image.get(), 8, 8, Rect(0, 0, 16, 16), Color(255, 255, 255, colorAlpha), mode);
      // Blt opens the scene itself; EndScene sends the pending drawing so the readback sees it.
      d3d.EndScene();
      bool read = device.ReadRenderTarget(Rect(8, 8, 16, 16), px.data());
      // Released before the image goes out of scope, as the renderer's image set requires.
      d3d.ReleaseImage(image.get());
      if (!read) {
        Fail(unsupported);
        return;
      }
      for (uint32_t p : px) {
        // Every pixel must be within 2 of the first; a wider spread fails with the uniformity text
        // before the colour is checked.
        if (!Near(p, px[0], 2)) {
          Fail(notUniform);
          return;
        }
      }
      if (!Near(px[0], expected, 8)) Fail(unsupported);
    };
    // Half-transparent red over blue: red 255 * 128/255 ≈ 0x80 and blue 255 * 127/255 ≈ 0x7F,
    // giving 0xFF80007F.
    blendTest(0xFF0000FF, 0x80FF0000, 255, DRAW_MODE_NORMAL, 0xFF80007F,
              "Alpha blend Not Supported", "Alpha blend test not uniform.");
    // Additive: red 255 scaled by texel alpha 128 is added to a background with blue 100, giving
    // red 0x80 with blue 0x64 unchanged.
    blendTest(0xFF000064, 0x80FF0000, 255, DRAW_MODE_ADDITIVE, 0xFF800064,
              "Additive blend not supported.", "Additive blend test not uniform.");
    // An opaque texel with colour alpha 128 must give the same sum as the previous test.
    blendTest(0xFF000064, 0xFFFF0000, 128, DRAW_MODE_ADDITIVE, 0xFF800064,
              "AlphaAdd blend not supported.", "AlphaAdd blend test not uniform.");
    // Texel alpha 128 times colour alpha 128 ≈ 64/255, giving red 0x40 and blue 255 - 64 = 0xBF.
    blendTest(0xFF0000FF, 0x80FF0000, 128, DRAW_MODE_NORMAL, 0xFF4000BF,
              "AlphaModulated blend not supported.", "AlphaModulated blend not supported.");

    if (mFailureReason.empty()) {
      // A blit that straddles the clip rectangle must only touch the inside.
      auto image = Solid(0xFFFF0000);
      // The image covers 12..27 and the clip 20..35, so only pixels 20..27 on both axes may turn
      // red.
      device.BindRenderTarget(target);
      device.ClearRenderTarget(0xFF000000, true);
      d3d.BltF(image.get(), 12, 12, Rect(0, 0, 16, 16), Rect(20, 20, 16, 16), Color::White,
               DRAW_MODE_NORMAL);
      d3d.EndScene();
      std::vector<uint32_t> all(kTargetSize * kTargetSize);
      bool ok = device.ReadRenderTarget(Rect(0, 0, kTargetSize, kTargetSize), all.data());
      d3d.ReleaseImage(image.get());
      // Each pixel is compared within 8 per channel; both loops stop at the first mismatch.
      for (int y = 0; ok && y < kTargetSize; ++y) {
        for (int x = 0; ok && x < kTargetSize; ++x) {
          bool inside = x >= 20 && x < 28 && y >= 20 && y < 28;
          uint32_t want = inside ? 0xFFFF0000 : 0xFF000000;
          if (!Near(all[static_cast<size_t>(y) * kTargetSize + x], want, 8)) ok = false;
        }
      }
      if (!ok) Fail("Clip problem detected.");
    }
  }
  // Reached on every path after the target was created, except the early Init failure, which
  // deletes the target itself.
  device.DeleteRenderTarget(target);
}

}  // namespace Kivo
