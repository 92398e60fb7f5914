/*
 * Creates a unique folder under the system temporary directory through mkdtemp, which fills in the
 * XXXXXX of a writable copy, and throws if that fails. On destruction it removes the folder
 * recursively and ignores errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace Kivo::test {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/kivo-test-XXXXXX";
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  mPath = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(mPath, ec);
}

std::string TempDir::File(const std::string& name) const { return mPath + "/" + name; }

}  // namespace Kivo::test
