/*
 * Supplies the built-in 512-entry saturation table, computed at compile time, as the default
 * answer of ImageHost::GetSaturationTable.
 */
#include "engine/graphics/image_host.h"

#include <array>

namespace Kivo {

namespace {
constexpr std::array<uint8_t, 512> MakeSaturationTable() {
  std::array<uint8_t, 512> t{};
  for (int i = 0; i < 512; ++i) t[i] = static_cast<uint8_t>(i < 255 ? i : 255);
  return t;
}
constexpr std::array<uint8_t, 512> kSaturationTable = MakeSaturationTable();
}  // namespace

const uint8_t* DefaultSaturationTable() { return kSaturationTable.data(); }

const uint8_t* ImageHost::GetSaturationTable() const { return DefaultSaturationTable(); }

}  // namespace Kivo
