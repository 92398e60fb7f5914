// Draw modes shared by images, fonts, resources and scene objects (same numbers
// everywhere, "NORMAL" in scene properties).
#pragma once

namespace Kivo {

inline constexpr int DRAW_MODE_NORMAL = 0;    // source-over alpha blending
inline constexpr int DRAW_MODE_ADDITIVE = 1;  // saturating per-channel addition

}  // namespace Kivo
