// Shared by the editor's tests: a private copy of the shipped game's data, the JSON
// sources decompiled from it, and a line diff of a source file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_test_app.h"
#include "game/scene/formats/data_sources.h"
#include "support/temp_dir.h"

namespace Kivo::test {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "line N: old -> new" for every line that differs (files of equal length); the whole
// texts when the line counts differ.
inline std::vector<std::string> ChangedLines(const std::string& before, const std::string& after) {
  const std::vector<std::string> a = Lines(before), b = Lines(after);
  std::vector<std::string> changes;
  if (a.size() != b.size()) return {"line count " + std::to_string(a.size()) + " -> " + std::to_string(b.size())};
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) changes.push_back("line " + std::to_string(i + 1) + ": " + a[i] + " -> " + b[i]);
  return changes;
}

// "[x, y, w, h]" of an upright quad (x1, y1, x2, y1, x2, y2, x1, y2) moved by (dx, dy) and
// grown by (dw, dh), as a source's "rect" line writes it.
template <typename Quad>
std::string RectText(const Quad& q, int dx, int dy, int dw, int dh) {
  const int x = static_cast<int>(q[0]), y = static_cast<int>(q[1]);
  const int w = static_cast<int>(q[4] - q[0]), h = static_cast<int>(q[5] - q[1]);
  return "[" + std::to_string(x + dx) + ", " + std::to_string(y + dy) + ", " + std::to_string(w + dw) + ", " +
         std::to_string(h + dh) + "]";
}

// The 1-based line of `needle` in `text`, 0 when absent.
inline int LineOf(const std::string& text, const std::string& needle) {
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(needle) != std::string::npos) return static_cast<int>(i + 1);
  return 0;
}

// mGame: a game folder whose data/ holds its own data.dtm, data.dtt and effect/ (what a
// compile writes) and links to everything else of the built content; mSource: the
// sources decompiled from it. Skips when the content is not built.
class EditorSources {
 public:
  void Make() {
    namespace fs = std::filesystem;
    const fs::path content = kGameContent / "data";
    if (!fs::exists(content / "data.dtm")) GTEST_SKIP() << "no game data in " << kGameContent << ": " << kBuildContentHint;
    const fs::path data = fs::path(mGame.path()) / "data";
    fs::create_directory(data);
    for (const fs::directory_entry& entry : fs::directory_iterator(content)) {
      const std::string name = entry.path().filename().string();
      if (name == "data.dtm" || name == "data.dtt" || name == "effect")
        fs::copy(entry.path(), data / name, fs::copy_options::recursive);
      else
        fs::create_symlink(entry.path(), data / name);
    }
    Diagnostics diags;
    ASSERT_TRUE(DecompileData(data.string(), mSource.path(), diags)) << diags.Items().front().Format();
  }
  std::string DataDir() const { return mGame.File("data"); }
  std::string SceneFile(const std::string& scene) const { return mSource.File("scenes/" + scene + ".json"); }

  TempDir mGame;
  TempDir mSource;
};

}  // namespace Kivo::test
