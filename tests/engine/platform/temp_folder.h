// A fresh folder for one test, removed with its contents afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Kivo::test {

class TempFolder {
 public:
  // mkdtemp replaces the XXXXXX in place and creates the folder; on failure mPath stays empty, so
  // Path() is empty and the destructor removes nothing.
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kivo-platform-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (made != nullptr) mPath = made;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
  }
  // Copying is deleted so two objects never remove the same folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return mPath; }
  std::string File(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace Kivo::test
