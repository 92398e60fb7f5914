// A fresh, empty folder per call, removed with everything in it when the object dies.
#pragma once

#include <string>

namespace Kivo::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return mPath; }
  // path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string mPath;
};

}  // namespace Kivo::test
