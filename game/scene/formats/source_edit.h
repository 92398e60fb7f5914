// Source edits that keep a JSON source as it was except for the value changed: every
// other line, comment, blank and member order stays byte for byte. Used to write object
// positions back into a scene file (`kivo-tool data move`, a placement editor).
#pragma once

#include <array>
#include <string>

namespace Kivo {

// Replaces the position array of the object whose "rect" or "quad" array starts on
// 1-based line `quadLine` of `text` (RecordSource::mQuadLine). An axis-aligned `quad`
// (TL, TR, BR, BL) is written as "rect": [x, y, w, h] when the source had a "rect",
// otherwise as a "quad" of 8 numbers (a "rect" whose new corners are not a rectangle
// becomes a "quad"). Numbers are written in their shortest exact float form. False with
// `error` (text unchanged) when the line holds no such array.
bool ReplaceQuadInSource(std::string& text, int quadLine, const std::array<float, 8>& quad, std::string& error);

}  // namespace Kivo
