// The game's two folders: the game folder it reads (data tables, manifest, images, sound;
// read-only once installed) and the player's folder it writes (save files, log, demos,
// crash reports, screenshots).
//
// Finding the game folder: an explicit "-changedir" wins; otherwise the folder installed
// beside the executable (<prefix>/bin/kivo reads <prefix>/share/kivo/lantern-trail), then
// the build tree's game (<build>/bin/kivo reads <build>/game); the first that holds
// "data/data.dtm" is used.
//
// Older builds kept the save files in the game folder. The first run that finds none of
// them in the player's folder copies those it finds there, byte for byte; the originals
// are never deleted, and nothing already in the player's folder is replaced. Once the
// player's folder holds any save file (the game makes "game.log" on every start), no copy
// happens again.
//
// Main thread, at start-up. Nothing throws; failures come back as message lines.
#pragma once

#include <string>
#include <vector>

// The save files an older build wrote into the game folder, in copy order.
inline constexpr const char* kMigratedSaveFiles[] = {"profile.dat", "data.dat",
                                                     "highscore.dat", "game.log"};

// Candidate game folders for an executable at exePath (absolute), most specific first:
// the installed layout, then the build tree's. installedRelative is the installed game
// folder relative to the executable's folder ("../share/kivo/lantern-trail").
std::vector<std::string> GameFolderCandidates(const std::string& exePath,
                                              const std::string& installedRelative);

// The first candidate holding "data/data.dtm"; "" when none does.
std::string FindGameFolder(const std::vector<std::string>& candidates);

// Absolute path of the running executable (from /proc/self/exe); "" when unknown.
std::string RunningExecutablePath();

// Copies the save files of oldFolder into newFolder (created when missing) when newFolder
// holds none of kMigratedSaveFiles yet. Returns one line per copied file and per failure,
// for the game's log; empty when there was nothing to do. A folder compared with itself
// copies nothing.
std::vector<std::string> MigrateOldSaves(const std::string& oldFolder,
                                         const std::string& newFolder);
