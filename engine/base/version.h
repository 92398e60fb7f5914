// The product version compiled into the binaries ("0.1.0"), from the project's version
// in the top CMakeLists.txt. Only version.cpp (generated) sees the number, so a new
// version recompiles one file.
#pragma once

namespace Kivo {

// Never null; lives for the process.
const char* KivoVersion();

}  // namespace Kivo
