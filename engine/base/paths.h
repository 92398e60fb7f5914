// Path helpers shared by every layer.
//
// Game paths may use "\" or "/" ("data\data.dtm"); everything that touches the disk
// converts to "/" with ToDiskPath. File times are 64-bit counts of 100 ns since
// 1601-01-01 UTC (the unit pak archives store). Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Kivo {

// Every "\" replaced by "/"; nothing else changes (no case folding, no resolving).
std::string ToDiskPath(std::string path);

// relative resolved against dir: "." and ".." applied, dir's drive prefix kept,
// "\" used when either string holds one, else "/". A relative path with a drive
// letter, or starting with "/", is already absolute and returned unchanged.
std::string ResolvePath(const std::string& relative, const std::string& dir);

// File name without directory and extension ("a/b/c.png" -> "c").
std::string GetFileName(const std::string& path);
// Part before the last separator, "" when there is none.
std::string DirectoryOf(const std::string& path);
// The folder of the running executable with a trailing "/" (from /proc/self/exe); ""
// when the system does not tell.
std::string RunningExecutableFolder();
// One trailing "\" or "/" removed.
std::string RemoveTrailingSlash(const std::string& path);
// "\" appended unless path already ends in "\" or "/"; "" stays "".
std::string AddTrailingSlash(const std::string& path);

// Creates every directory along path (mode 0777 before the umask). True when the
// whole path exists as a directory afterwards.
bool MakeDirectories(const std::string& path);
// Deletes everything below path, then path. False if any deletion failed. Symbolic
// links are removed, never followed.
bool RemoveTree(const std::string& path);
// Last write time of the file, 0 when it does not exist.
uint64_t FileModificationTime(const std::string& path);

}  // namespace Kivo
