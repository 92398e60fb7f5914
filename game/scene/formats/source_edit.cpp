#include "game/scene/formats/source_edit.h"

#include "game/scene/formats/source_value.h"

namespace Kivo {
namespace {

bool IsRect(const std::array<float, 8>& q) {
  return q[1] == q[3] && q[2] == q[4] && q[5] == q[7] && q[0] == q[6];
}

std::string Numbers(const float* values, size_t count) {
  std::string s = "[";
  for (size_t i = 0; i < count; ++i) s += (i ? ", " : "") + FloatSourceText(values[i]);
  return s + "]";
}

}  // namespace

bool ReplaceQuadInSource(std::string& text, int quadLine, const std::array<float, 8>& quad, std::string& error) {
  // Start and end of the line.
  size_t lineStart = 0;
  for (int line = 1; line < quadLine; ++line) {
    lineStart = text.find('\n', lineStart);
    if (lineStart == std::string::npos) {
      error = "the file has no line " + std::to_string(quadLine);
      return false;
    }
    ++lineStart;
  }
  size_t lineEnd = text.find('\n', lineStart);
  if (lineEnd == std::string::npos) lineEnd = text.size();
  const std::string line = text.substr(lineStart, lineEnd - lineStart);
  // The key on this line when it is there (several arrays may share a line), else the
  // key ends the line before and the array opens here.
  size_t key = line.find("\"rect\"");
  bool wasRect = key != std::string::npos;
  if (!wasRect) key = line.find("\"quad\"");
  size_t open = line.find('[', key == std::string::npos ? 0 : key);
  if (open == std::string::npos) {
    error = "line " + std::to_string(quadLine) + " holds no \"rect\" or \"quad\" array";
    return false;
  }
  if (key == std::string::npos) {
    // Find the key before the array, across the line break.
    const size_t before = text.rfind('"', lineStart == 0 ? 0 : lineStart - 1);
    wasRect = before != std::string::npos && before >= 5 && text.compare(before - 5, 6, "\"rect\"") == 0;
  }
  const size_t openAt = lineStart + open;
  const size_t closeAt = text.find(']', openAt);
  if (closeAt == std::string::npos) {
    error = "the array on line " + std::to_string(quadLine) + " is not closed";
    return false;
  }
  // A "rect" stays a rect while the corners form one; a "quad" keeps its eight numbers.
  std::string replacement;
  if (wasRect && IsRect(quad)) {
    const float r[4] = {quad[0], quad[1], quad[2] - quad[0], quad[5] - quad[1]};
    replacement = Numbers(r, 4);
  } else {
    replacement = Numbers(quad.data(), 8);
  }
  if (wasRect && !IsRect(quad)) {
    if (key == std::string::npos) {
      error = "the object's \"rect\" would become a \"quad\"; put the key on the array's line first";
      return false;
    }
  }
  text.replace(openAt, closeAt - openAt + 1, replacement);
  if (wasRect && !IsRect(quad)) text.replace(lineStart + key, 6, "\"quad\"");  // before openAt: offsets hold
  return true;
}

}  // namespace Kivo
