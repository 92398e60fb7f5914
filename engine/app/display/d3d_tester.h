// D3DTester: decides whether the accelerated renderer may be used. Runs on the GL
// device: the video-memory checks of the original test become GL limit checks, and the
// blend and clip tests really draw into an off-screen render target and read it back.
// The verdict is kept in the settings store under "Test3D" and reused while the record
// matches (version 2, the same memory values, the same device identifier).
//
// Failure texts: "Not enough video memory.", "A4R4G4B4 and A8R8G8B8 texture formats not
// supported.", "Alpha blend Not Supported", "Alpha blend test not uniform.", "Additive
// blend not supported.", "Additive blend test not uniform.", "AlphaAdd blend not
// supported.", "AlphaAdd blend test not uniform.", "AlphaModulated blend not
// supported.", "Clip problem detected.". Warnings: "Low video memory.", "A8R8G8B8 texture
// format not supported.", "Unsupported video card: <renderer>".
// Threads: the thread that owns the device. Errors: texts above; nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class GlDevice;
class RegistryStore;
struct GlInfo;

class D3DTester {
 public:
  // Memory values in MB as the application gives them (6 and 14 by default).
  D3DTester(uint32_t minVidMemory = 6, uint32_t recVidMemory = 14);

  // Takes the stored verdict when it is valid, else tests and stores the record.
  // store: may be null (then always tests, stores nothing). listDir: the folder holding
  // the optional card lists "vhw.dat" / "vhwb.dat". Returns true when a fresh test ran.
  bool TestD3D(GlDevice& device, RegistryStore* store, const std::string& listDir = ".");
  // Only the checks and drawing tests, no store.
  void RunTests(GlDevice& device, const std::string& listDir = ".");

  const std::string& GetFailureReason() const { return mFailureReason; }
  const std::string& GetWarning() const { return mWarning; }
  bool Is3DSupported() const { return mFailureReason.empty(); }
  bool Is3DRecommended() const { return mFailureReason.empty() && mWarning.empty(); }
  // Replaces the verdict (a demo being played hands back the recorded run's verdict).
  void SetVerdict(const std::string& failureReason, const std::string& warning) {
    mFailureReason = failureReason;
    mWarning = warning;
  }

  // 16 bytes naming the display device (from GL vendor, renderer and version).
  static std::vector<uint8_t> DeviceIdentifier(const GlInfo& info);
  // The card-list rule: false when "vhwb.dat" lists a part of the description, or when
  // "vhw.dat" exists and lists none (case-insensitive substrings, one per line).
  static bool IsCardAccepted(const std::string& description, const std::string& listDir);

 private:
  void Fail(const std::string& reason);
  void Warn(const std::string& warning);
  void RunDrawingTests(GlDevice& device);

  uint32_t mMinVidMemory;
  uint32_t mRecVidMemory;
  std::string mFailureReason;
  std::string mWarning;
};

}  // namespace Kivo
