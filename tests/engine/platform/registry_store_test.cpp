/*
 * Exercises a settings store that keeps registry-style keys and typed values in memory and
 * persists them as registry export text in one file. A store is built from a file path and a root
 * key, and relative names such as "A\\B" resolve under that root. Load or Parse fills it, and
 * Write, WriteInteger and the other writers save the whole file unless a batch is open or the
 * store is kept in memory. The tests also cover case-insensitive lookup, rejection of malformed
 * text with a line-numbered error, protection of a damaged file until SaveNow, atomic replacement
 * with 0600 permissions, and where the default file lives.
 */
#include "engine/platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/platform/temp_folder.h"

namespace Kivo {
namespace {

using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

// Root key for most tests; relative names passed to WriteInteger, ReadString and the like resolve
// beneath it.
constexpr const char* kRoot = "SOFTWARE\\Kivo Test";

// Copies the characters without a terminator, so Bytes("") would be empty and embedded bytes
// survive unchanged.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// One value to store: key relative to kRoot, value name, registry type number and raw bytes.
struct StoredValue {
  const char* mKey;  // relative to the root
  std::string mName;
  uint32_t mType;
  std::vector<uint8_t> mData;
};

// Every representable kind of value, including the awkward ones, survives a
// save and a fresh load byte for byte.
TEST(RegistryStoreTest, EveryValueKindRoundTripsThroughTheFile) {
  TempFolder dir;
  // i * 7 wraps modulo 256 (i = 40 gives 280, stored as 24), so the 300 bytes take many values,
  // including 0 at i = 0.
  std::vector<uint8_t> longBlob(300);
  for (size_t i = 0; i < longBlob.size(); ++i) longBlob[i] = static_cast<uint8_t>(i * 7);
  // The awkward rows are empty text and blobs, quotes and backslashes inside text and names, CRLF
  // inside text, a three-byte DWORD, a type number with no name, the empty (default) value name,
  // and a three-level nested key.
  const std::vector<StoredValue> cases = {
      {"", "Plain", REG_SZ, Bytes("hello world")},
      {"", "Quotes", REG_SZ, Bytes("say \"hi\" C:\\path\\")},
      {"", "EmptyText", REG_SZ, {}},
      {"", "CodePageText", REG_SZ, Bytes("\xCF\xF0\xE8\xE2\xE5\xF2")},  // Cyrillic bytes
      {"", "Newline", REG_SZ, Bytes("a\r\nb")},
      {"", "MusicVolume", REG_DWORD, {0x55, 0, 0, 0}},
      {"", "AllOnes", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"", "ShortDword", REG_DWORD, {1, 2, 3}},
      {"", "Blob", REG_BINARY, longBlob},
      {"", "EmptyBlob", REG_BINARY, {}},
      {"", "Multi", REG_MULTI_SZ, {'a', 0, 'b', 0, 0}},
      {"", "Odd type", 0x1234, {9}},
      {"", "", REG_SZ, Bytes("default value")},
      {"Test3D", "RuntimeError", REG_SZ, Bytes("texture lost")},
      {"Test3D\\Deep\\Deeper", "Level", REG_DWORD, {3, 0, 0, 0}},
      {"Names", "with\\back\\slashes", REG_SZ, Bytes("x")},
      {"Names", "quote\"in name", REG_DWORD, {7, 0, 0, 0}},
  };
  // The cfg folder does not exist yet, so the first save must create it.
  const std::string path = dir.File("cfg/user.reg");
  {
    // This scope ends before reloading, so everything read afterwards must have come from the
    // file. Load succeeds here because a missing file counts as an empty store.
    RegistryStore store(path, kRoot);
    ASSERT_TRUE(store.Load()) << store.GetLastError();
    for (const auto& c : cases) {
      // An empty relative key addresses the root itself; "Test3D" becomes "SOFTWARE\\Kivo
      // Test\\Test3D".
      std::string key = std::string(kRoot) + (c.mKey[0] ? std::string("\\") + c.mKey : "");
      ASSERT_TRUE(store.Write(key, c.mName, c.mType, c.mData.data(), c.mData.size()))
          << c.mName << ": " << store.GetLastError();
    }
  }
  RegistryStore reloaded(path, kRoot);
  // On failure the whole file is printed to show what the writer produced.
  ASSERT_TRUE(reloaded.Load()) << reloaded.GetLastError() << "\n" << ReadWholeFile(path);
  for (const auto& c : cases) {
    std::string key = std::string(kRoot) + (c.mKey[0] ? std::string("\\") + c.mKey : "");
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(reloaded.Read(key, c.mName, &type, &data)) << c.mName;
    EXPECT_EQ(type, c.mType) << c.mName;
    EXPECT_EQ(data, c.mData) << c.mName;
  }
  // Parent keys of nested keys exist as keys of their own.
  EXPECT_TRUE(reloaded.KeyExists(std::string(kRoot) + "\\Test3D\\Deep"));
  // The file is the export text format, readable by people.
  std::string text = ReadWholeFile(path);
  // rfind with position 0 is a starts-with test: the header must be the very first line.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  // The DWORD bytes {0x55, 0, 0, 0} are little-endian and print as eight hex digits.
  EXPECT_NE(text.find("\"MusicVolume\"=dword:00000055"), std::string::npos);
  // In the file a quote becomes \" and a backslash becomes \\; the C++ literal doubles each escape
  // once more.
  EXPECT_NE(text.find("\"Quotes\"=\"say \\\"hi\\\" C:\\\\path\\\\\""), std::string::npos);
  EXPECT_NE(text.find("[SOFTWARE\\Kivo Test\\Test3D\\Deep\\Deeper]"), std::string::npos);
}

// A value name with backslashes splits into subkeys at its last backslash,
// the way the application's settings primitives address "Test3D\\RuntimeError".
TEST(RegistryStoreTest, RelativeNamesSplitAtTheLastBackslash) {
  TempFolder dir;
  RegistryStore store(dir.File("user.reg"), kRoot);
  // WriteInteger splits at the last backslash: key root\\One\\Two, value name "Value".
  ASSERT_TRUE(store.WriteInteger("One\\Two\\Value", 42));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(store.Read(std::string(kRoot) + "\\One\\Two", "Value", &type, &data));
  EXPECT_EQ(type, REG_DWORD);
  uint32_t v = 0;
  // Both key components and the value name must match regardless of letter case.
  ASSERT_TRUE(store.ReadInteger("one\\TWO\\value", &v)) << "keys and names ignore case";
  EXPECT_EQ(v, 42u);

  ASSERT_TRUE(store.WriteString("Test3D\\RuntimeError", "lost device"));
  std::string s;
  ASSERT_TRUE(store.ReadString("Test3D\\RuntimeError", &s));
  EXPECT_EQ(s, "lost device");

  ASSERT_TRUE(store.EraseValue("One\\Two\\Value"));
  EXPECT_FALSE(store.ReadInteger("One\\Two\\Value", &v));
  // The second erase finds nothing and reports false instead of succeeding silently.
  EXPECT_FALSE(store.EraseValue("One\\Two\\Value")) << "erasing twice reports the absence";
}

TEST(RegistryStoreTest, TypedReadsRejectOtherTypes) {
  TempFolder dir;
  RegistryStore store(dir.File("user.reg"), kRoot);
  ASSERT_TRUE(store.WriteString("ScreenMode", "1"));
  uint32_t short3[1] = {0};
  // Only 3 of short3's 4 bytes are stored, so the value has DWORD type but the wrong length.
  ASSERT_TRUE(store.WriteValue("Short", REG_DWORD, short3, 3));
  ASSERT_TRUE(store.WriteInteger("Number", 5));
  uint32_t v = 99;
  EXPECT_FALSE(store.ReadInteger("ScreenMode", &v)) << "a string is not an integer";
  EXPECT_FALSE(store.ReadInteger("Short", &v)) << "a DWORD must have exactly 4 bytes";
  EXPECT_FALSE(store.ReadInteger("Missing", &v));
  // v stays 99 after all three failed reads, so callers can preload a default.
  EXPECT_EQ(v, 99u) << "failed reads leave the output alone";
  std::string s = "unchanged";
  EXPECT_FALSE(store.ReadString("Number", &s));
  EXPECT_EQ(s, "unchanged");
}

TEST(RegistryStoreTest, EmptyRootKeyReadsAndWritesNothing) {
  TempFolder dir;
  // With an empty root no relative name can be resolved, so every relative call fails.
  RegistryStore store(dir.File("user.reg"), "");
  EXPECT_FALSE(store.WriteInteger("MusicVolume", 50));
  uint32_t v = 0;
  EXPECT_FALSE(store.ReadInteger("MusicVolume", &v));
  EXPECT_FALSE(store.EraseValue("MusicVolume"));
  // Nothing was saved, so not even an empty file appears.
  EXPECT_FALSE(std::filesystem::exists(dir.File("user.reg")));
}

TEST(RegistryStoreTest, EraseKeyRemovesSubkeysButNotSimilarNames) {
  TempFolder dir;
  RegistryStore store(dir.File("user.reg"), kRoot);
  ASSERT_TRUE(store.WriteInteger("Test3D\\A", 1));
  ASSERT_TRUE(store.WriteInteger("Test3D\\Sub\\B", 2));
  // Test3DX starts with the text "Test3D", so erasing must match whole key components rather than
  // string prefixes.
  ASSERT_TRUE(store.WriteInteger("Test3DX\\C", 3));
  ASSERT_TRUE(store.EraseKey(std::string(kRoot) + "\\Test3D"));
  uint32_t v = 0;
  EXPECT_FALSE(store.ReadInteger("Test3D\\A", &v));
  EXPECT_FALSE(store.ReadInteger("Test3D\\Sub\\B", &v));
  EXPECT_TRUE(store.ReadInteger("Test3DX\\C", &v));
  // The reload shows the erase was saved to the file as well as applied in memory.
  RegistryStore reloaded(dir.File("user.reg"), kRoot);
  ASSERT_TRUE(reloaded.Load());
  EXPECT_FALSE(reloaded.KeyExists(std::string(kRoot) + "\\Test3D\\Sub"));
}

TEST(RegistryStoreTest, BadKeyAndValueNamesAreRefused) {
  TempFolder dir;
  RegistryStore store(dir.File("user.reg"), kRoot);
  uint8_t one = 1;
  EXPECT_FALSE(store.Write("", "x", REG_BINARY, &one, 1));
  // The doubled backslash leaves an empty key component between A and B.
  EXPECT_FALSE(store.Write("A\\\\B", "x", REG_BINARY, &one, 1)) << "empty key component";
  // A line break would end a line of the line-based text format early, so it is refused in key and
  // value names.
  EXPECT_FALSE(store.Write("A\nB", "x", REG_BINARY, &one, 1));
  EXPECT_FALSE(store.Write("A", "line\nbreak", REG_BINARY, &one, 1));
  // A null data pointer with a non-zero size is refused.
  EXPECT_FALSE(store.Write("A", "x", REG_BINARY, nullptr, 4));
  // Every failed write leaves a reason behind.
  EXPECT_FALSE(store.GetLastError().empty());
}

// Text as a person or another tool might have written it: CRLF, a byte-order
// mark, the older header, comments and wrapped hex lines.
TEST(RegistryStoreTest, ParsesHandEditedExports) {
  // The text starts with the UTF-8 byte-order mark and the older REGEDIT4 header. It uses CRLF
  // line ends and a ; comment, continues the hex list onto an indented line after a trailing
  // backslash, writes a DWORD without leading zeros (2a = 42), and names the default value with @.
  const std::string text =
      "\xEF\xBB\xBFREGEDIT4\r\n"
      "\r\n"
      "; a comment\r\n"
      "[SOFTWARE\\Game]\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "\"N\"=dword:2a\r\n"
      "@=\"def\"\r\n";
  // Parse works on the given text directly, so this path is never opened.
  RegistryStore store("/nonexistent/unused.reg", "SOFTWARE\\Game");
  ASSERT_TRUE(store.Parse(text)) << store.GetLastError();
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(store.Read("SOFTWARE\\Game", "Blob", &type, &data));
  // The two hex lines join into one four-byte value.
  EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3, 4}));
  uint32_t n = 0;
  ASSERT_TRUE(store.ReadInteger("N", &n));
  EXPECT_EQ(n, 42u);
  std::string def;
  // An empty relative name reads the @ value.
  ASSERT_TRUE(store.ReadString("", &def));
  EXPECT_EQ(def, "def");
}

// Each bad text is parsed by a store that already holds "keep". The parse must fail, mention a
// line, and leave the store empty rather than half-filled.
TEST(RegistryStoreTest, MalformedTextIsRejectedWithTheLine) {
  const std::string header = "Windows Registry Editor Version 5.00\n";
  const struct {
    const char* mWhy;
    std::string mText;
  } cases[] = {
      {"no header", "[SOFTWARE\\A]\n\"x\"=dword:1\n"},
      {"value before any key", header + "\"x\"=dword:1\n"},
      {"key line not closed", header + "[SOFTWARE\\A\n"},
      {"empty key component", header + "[SOFTWARE\\\\A]\n"},
      {"key deletion syntax", header + "[-SOFTWARE\\A]\n"},
      {"dword with letters", header + "[A]\n\"x\"=dword:zz\n"},
      {"dword too long", header + "[A]\n\"x\"=dword:123456789\n"},
      {"unterminated text", header + "[A]\n\"x\"=\"abc\n"},
      {"text followed by junk", header + "[A]\n\"x\"=\"abc\"junk\n"},
      {"unknown escape", header + "[A]\n\"x\"=\"a\\qb\"\n"},
      {"bad hex byte", header + "[A]\n\"x\"=hex:0g\n"},
      {"hex without colon", header + "[A]\n\"x\"=hex 01\n"},
      {"hex continuation at end of file", header + "[A]\n\"x\"=hex:01,\\\n"},
      {"bad hex type", header + "[A]\n\"x\"=hex(zz):01\n"},
      {"value deletion syntax", header + "[A]\n\"x\"=-\n"},
      {"unterminated name", header + "[A]\n\"x=1\n"},
      {"missing equals", header + "[A]\n\"x\" dword:1\n"},
      {"zero byte", header + std::string("[A]\n\"x\"=\"a\0b\"\n", 14)},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    RegistryStore store("/nonexistent/unused.reg", "SOFTWARE\\A");
    // Seeds the store so the final check can tell whether a failed parse discards earlier content.
    ASSERT_TRUE(store.Parse(header + "[SOFTWARE\\A]\n\"keep\"=dword:1\n"));
    EXPECT_FALSE(store.Parse(c.mText)) << c.mWhy;
    EXPECT_NE(store.GetLastError().find("line"), std::string::npos) << c.mWhy;
    uint32_t v = 0;
    EXPECT_FALSE(store.ReadInteger("keep", &v)) << c.mWhy << ": a failed parse leaves nothing";
  }
}

// A damaged file is never overwritten behind the user's back: the store runs
// empty, keeps writes in memory, and only an explicit save replaces the file,
// keeping the damaged one as "<file>.bad".
TEST(RegistryStoreTest, CorruptFileIsProtectedUntilAnExplicitSave) {
  TempFolder dir;
  const std::string path = dir.File("user.reg");
  const std::string garbage = "\x01\x02 this is not a settings file \xFF\n[[[";
  WriteWholeFile(path, garbage);

  RegistryStore store(path, kRoot);
  EXPECT_FALSE(store.Load());
  // The error must say "damaged", so the user knows the file itself is at fault rather than a
  // missing file.
  EXPECT_NE(store.GetLastError().find("damaged"), std::string::npos) << store.GetLastError();
  EXPECT_TRUE(store.IsProtectingDamagedFile());
  uint32_t v = 0;
  EXPECT_FALSE(store.ReadInteger("InProgress", &v)) << "treated as empty";

  ASSERT_TRUE(store.WriteInteger("InProgress", 1)) << "writes still work in memory";
  ASSERT_TRUE(store.ReadInteger("InProgress", &v));
  EXPECT_EQ(v, 1u);
  // Writes made while protecting a damaged file stay in memory, and no .bad copy exists before an
  // explicit save.
  EXPECT_EQ(ReadWholeFile(path), garbage) << "the damaged file must stay untouched";
  EXPECT_FALSE(std::filesystem::exists(path + ".bad"));

  ASSERT_TRUE(store.SaveNow()) << store.GetLastError();
  EXPECT_FALSE(store.IsProtectingDamagedFile());
  EXPECT_EQ(ReadWholeFile(path + ".bad"), garbage) << "the original is kept aside";
  RegistryStore reloaded(path, kRoot);
  ASSERT_TRUE(reloaded.Load()) << reloaded.GetLastError();
  ASSERT_TRUE(reloaded.ReadInteger("InProgress", &v));
  EXPECT_EQ(v, 1u);
}

TEST(RegistryStoreTest, UnreadableFileIsTreatedAsEmptyAndProtected) {
  TempFolder dir;
  const std::string path = dir.File("user.reg");
  // A folder at the file's path makes reading fail. That counts as damage rather than a missing
  // file.
  std::filesystem::create_directory(path);  // reading a folder fails
  RegistryStore store(path, kRoot);
  EXPECT_FALSE(store.Load());
  EXPECT_TRUE(store.IsProtectingDamagedFile());
  EXPECT_TRUE(store.WriteInteger("X", 1));
  // The write succeeded only in memory, so the folder is not replaced.
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(RegistryStoreTest, MissingFileIsAnEmptyStore) {
  TempFolder dir;
  RegistryStore store(dir.File("absent/user.reg"), kRoot);
  EXPECT_TRUE(store.Load()) << store.GetLastError();
  EXPECT_FALSE(store.IsProtectingDamagedFile());
  // Loading reads only; neither the file nor its folder is created.
  EXPECT_FALSE(std::filesystem::exists(dir.File("absent"))) << "loading creates nothing";
}

// Kept in memory: every kind of save leaves the file as it was (a missing one is not
// created), while the store reads back what was written.
TEST(RegistryStoreTest, KeptInMemoryStoresNeverWriteTheFile) {
  TempFolder dir;
  const std::string existing = dir.File("user.reg");
  {
    RegistryStore first(existing, kRoot);
    // Writing through a normal store first puts a real file on disk to compare against.
    ASSERT_TRUE(first.WriteInteger("A", 1));
  }
  const std::string before = ReadWholeFile(existing);
  struct Case {
    const char* what;
    std::string path;
  };
  for (const Case& c : {Case{"existing file", existing}, Case{"no file", dir.File("absent/user.reg")}}) {
    SCOPED_TRACE(c.what);
    RegistryStore store(c.path, kRoot);
    ASSERT_TRUE(store.Load()) << store.GetLastError();
    // Keep-in-memory is switched on after Load. From then on plain writes, batch ends and SaveNow
    // all report success without touching the disk.
    store.SetKeepInMemory(true);
    EXPECT_TRUE(store.WriteInteger("A", 7));
    store.BeginBatch();
    EXPECT_TRUE(store.WriteString("Sub\\Text", "kept"));
    EXPECT_TRUE(store.EndBatch());
    EXPECT_TRUE(store.SaveNow());
    uint32_t value = 0;
    std::string text;
    EXPECT_TRUE(store.ReadInteger("A", &value));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(store.ReadString("Sub\\Text", &text));
    EXPECT_EQ(text, "kept");
  }
  EXPECT_EQ(ReadWholeFile(existing), before) << "the file was written";
  EXPECT_FALSE(std::filesystem::exists(dir.File("absent"))) << "a file (or its folder) was created";
}

// Saving writes a new file and renames it into place: the old inode is never
// rewritten (a crash mid-save leaves the old file whole) and no temporary
// files remain.
TEST(RegistryStoreTest, SavesReplaceTheFileAtomically) {
  TempFolder dir;
  const std::string path = dir.File("user.reg");
  RegistryStore store(path, kRoot);
  ASSERT_TRUE(store.WriteInteger("A", 1));
  const std::string before = ReadWholeFile(path);
  // A hard link pins the old inode. If the next save rewrote the file in place, the link would
  // show the new bytes too.
  ASSERT_EQ(::link(path.c_str(), dir.File("old-link").c_str()), 0);
  ASSERT_TRUE(store.WriteInteger("A", 2));
  EXPECT_EQ(ReadWholeFile(dir.File("old-link")), before) << "the old file was rewritten in place";
  EXPECT_NE(ReadWholeFile(path), before);
  // Any leftover temporary file from the save would raise this count above 2.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    (void)e;
    entries++;
  }
  EXPECT_EQ(entries, 2) << "user.reg and our link only; no temporary files left";
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The saved file's permission bits must be 0600, readable and writable by the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "settings are private to the user";
}

TEST(RegistryStoreTest, BatchedWritesSaveOnceAtTheEnd) {
  TempFolder dir;
  const std::string path = dir.File("user.reg");
  RegistryStore store(path, kRoot);
  ASSERT_TRUE(store.WriteInteger("Before", 1));
  const std::string before = ReadWholeFile(path);
  store.BeginBatch();
  // Batches nest: after two BeginBatch calls only the second EndBatch saves.
  store.BeginBatch();
  ASSERT_TRUE(store.WriteInteger("MusicVolume", 85));
  ASSERT_TRUE(store.WriteInteger("SfxVolume", 60));
  EXPECT_TRUE(store.EndBatch());
  EXPECT_EQ(ReadWholeFile(path), before) << "the inner end of a nested batch saves nothing";
  EXPECT_TRUE(store.EndBatch());
  RegistryStore reloaded(path, kRoot);
  ASSERT_TRUE(reloaded.Load());
  uint32_t v = 0;
  ASSERT_TRUE(reloaded.ReadInteger("MusicVolume", &v));
  EXPECT_EQ(v, 85u);
  ASSERT_TRUE(reloaded.ReadInteger("SfxVolume", &v));
  EXPECT_EQ(v, 60u);

  // A batch over a damaged file still leaves the file alone.
  WriteWholeFile(path, "garbage");
  // A damaged file keeps its protection during a batch, so EndBatch succeeds without writing.
  RegistryStore damaged(path, kRoot);
  EXPECT_FALSE(damaged.Load());
  damaged.BeginBatch();
  ASSERT_TRUE(damaged.WriteInteger("X", 1));
  EXPECT_TRUE(damaged.EndBatch());
  EXPECT_EQ(ReadWholeFile(path), "garbage");
}

TEST(RegistryStoreTest, SaveFailureIsReportedNotHidden) {
  TempFolder dir;
  WriteWholeFile(dir.File("blocker"), "a file where a folder should be");
  // The parent path runs through a regular file, so creating the folder and saving fail.
  RegistryStore store(dir.File("blocker/sub/user.reg"), kRoot);
  // The write reports false because its save failed, even though memory was updated. The error
  // must name the path.
  EXPECT_FALSE(store.WriteInteger("A", 1));
  EXPECT_NE(store.GetLastError().find("blocker"), std::string::npos) << store.GetLastError();
}

TEST(RegistryStoreTest, DefaultPathFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The values are copied into strings because setenv may invalidate the pointers getenv returned.
  std::string saved = old ? old : "";
  const char* oldHome = std::getenv("HOME");
  std::string savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  // The layout is <config home>/kivo/<root key>/user.reg.
  EXPECT_EQ(RegistryStore::DefaultPath("Hidden Game"), "/cfg/kivo/Hidden Game/user.reg");
  // Slashes in the key become underscores, so "a/../b" stays one folder name.
  EXPECT_EQ(RegistryStore::DefaultPath("a/../b"), "/cfg/kivo/a_.._b/user.reg")
      << "a key cannot climb out of the folder";
  // A leading underscore keeps ".." from meaning the parent folder.
  EXPECT_EQ(RegistryStore::DefaultPath(".."), "/cfg/kivo/_../user.reg");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/someone", 1);
  // The relative value is ignored, so the path falls back to $HOME/.config.
  EXPECT_EQ(RegistryStore::DefaultPath("G"), "/home/someone/.config/kivo/G/user.reg")
      << "a relative XDG_CONFIG_HOME is ignored";
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
}  // namespace Kivo
