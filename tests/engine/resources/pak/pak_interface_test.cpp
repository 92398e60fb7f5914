/*
 * Tests the pak layer, which serves reads from mounted archives and falls back to plain files on
 * disk. Archives are built with PakWriter, or byte by byte through the helpers below and then
 * scrambled, and then mounted with MountArchive. Lookups normalize each name with
 * PakNormalizeName, so separators, case and ".." do not matter, and a later archive replaces
 * entries of the same name. The cases cover the stdio-like calls on a PakFile,
 * FindFirstFile/FindNextFile listings, rejection of corrupt or truncated archives, and the pak_*
 * free functions, which use the first PakInterface constructed, or the disk when none exists.
 */
#include "engine/resources/pak/pak_interface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/resources/pak/pak_writer.h"
#include "support/temp_dir.h"

namespace Kivo {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Appends each chunk until PakRead returns 0; with a 7-byte buffer most entries need several
// calls.
std::string ReadAll(PakInterface& pak, PakFile* file) {
  std::string out;
  char buf[7];  // small on purpose: reads must continue across calls
  size_t n;
  while ((n = pak.PakRead(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
  return out;
}

// Little helpers to hand-build archives byte by byte (before scrambling).
void Le(std::string& out, uint64_t v, int bytes) {
  // Appends the lowest `bytes` bytes of v, least significant first: v = 0x0102 with 4 bytes gives
  // 02 01 00 00.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::string Scrambled(std::string plain) {
  // Every byte, header included, is XORed with kPakScrambleKey, so applying it twice restores the
  // input.
  for (char& c : plain) c = static_cast<char>(c ^ kPakScrambleKey);
  return plain;
}
// An 8-byte header made of the 4-byte magic and then the 4-byte version, both little-endian. The
// mount tests vary each field to reach its error path.
std::string Header(uint32_t magic = kPakMagic, uint32_t version = 0) {
  std::string h;
  Le(h, magic, 4);
  Le(h, version, 4);
  return h;
}
// One directory record holds a zero flag byte, a one-byte name length, the name, a 4-byte size and
// an 8-byte time. The tests end the directory with a 0x80 flag byte, and the entry data follows in
// record order.
std::string Record(const std::string& name, uint32_t size, uint64_t time) {
  std::string r;
  r += '\0';
  r += static_cast<char>(name.size());
  r += name;
  Le(r, size, 4);
  Le(r, time, 8);
  return r;
}

// Names are upper-cased, '/' and doubled separators become one backslash, and "dir/.." pairs are
// removed, while "." and a leading ".." stay. An absolute name becomes relative only when it
// starts with the given current directory, compared ignoring case, followed by a separator. So
// "/home/u/gamex" and the directory itself stay absolute, and a ".." right after the root is
// dropped.
TEST(PakNormalizeName, FoldsCaseSeparatorsDotsAndCurrentDir) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"data/images/a.png", "DATA\\IMAGES\\A.PNG"},
      {"Data\\\\Images//a.Png", "DATA\\IMAGES\\A.PNG"},
      {"data/sub/../images/a.png", "DATA\\IMAGES\\A.PNG"},
      {"data/a/b/../../x.txt", "DATA\\X.TXT"},
      {"sub/../x.txt", "X.TXT"},
      {"data/./x.txt", "DATA\\.\\X.TXT"},
      {"../x.txt", "..\\X.TXT"},
      {"/home/u/game/data/x.txt", "DATA\\X.TXT"},    // inside the current dir
      {"/HOME/U/Game//data/x.txt", "DATA\\X.TXT"},   // compared ignoring case
      {"/home/u/gamex/data/x.txt", "\\HOME\\U\\GAMEX\\DATA\\X.TXT"},
      {"/home/u/game", "\\HOME\\U\\GAME"},
      {"\\..\\x", "\\X"},
      {"a..b/c", "A..B\\C"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PakNormalizeName(c.name, "/home/u/game"), c.expected) << "name " << c.name;
  }
}

class PakArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PakWriter writer;
    // Four entries with mixed separators, one of them empty. The first time needs more than 32
    // bits, so reading it back checks the whole 8-byte time field.
    ASSERT_TRUE(writer.AddFile("data\\images\\a.png", "PNGDATA", 130000000000000000ull));
    ASSERT_TRUE(writer.AddFile("data\\images\\sub\\b.png", "B", 1));
    ASSERT_TRUE(writer.AddFile("data/text.txt", "line one\r\nline two is long\r\n", 2));
    ASSERT_TRUE(writer.AddFile("data\\empty.bin", "", 3));
    ASSERT_TRUE(writer.Write(mDir.File("main.pak")));
    ASSERT_TRUE(mPak.MountArchive(mDir.File("main.pak"))) << mPak.GetErrorText();
  }

  test::TempDir mDir;
  PakInterface mPak;
};

TEST_F(PakArchiveTest, EntriesRoundTripThroughWriterAndReader) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"data/images/a.png", "PNGDATA"},
      {"DATA\\IMAGES\\SUB\\B.PNG", "B"},
      {"data/Text.TXT", "line one\r\nline two is long\r\n"},
      {"data/empty.bin", ""},
      {"Data/Sub/../images//A.png", "PNGDATA"},  // slashes, case and ".." together
  };
  for (const Case& c : cases) {
    PakFile* f = mPak.PakOpen(c.name, "rb");
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_NE(f->record, nullptr) << c.name << " should come from the archive";
    EXPECT_EQ(ReadAll(mPak, f), c.bytes) << c.name;
    EXPECT_TRUE(mPak.PakAtEnd(f));
    mPak.PakClose(f);
  }
  const PakRecord* rec = mPak.FindRecord("data/images/a.png");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->fileTime, 130000000000000000ull);
  // The record keeps the name as stored, even though FindRecord reached it through the normalized
  // key.
  EXPECT_EQ(rec->name, "data\\images\\a.png");
}

TEST_F(PakArchiveTest, SeekTellAndElementReads) {
  // PakSeek returns 0 whether or not it had to clamp the target into 0..size, which is 0..7 here.
  PakFile* f = mPak.PakOpen("data/images/a.png", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(mPak.PakSeek(f, 0, SEEK_END), 0);
  EXPECT_EQ(mPak.PakTell(f), 7);
  EXPECT_EQ(mPak.PakSeek(f, -100, SEEK_CUR), 0);
  EXPECT_EQ(mPak.PakTell(f), 0) << "seeking before the start clamps to 0";
  mPak.PakSeek(f, 100, SEEK_SET);
  EXPECT_EQ(mPak.PakTell(f), 7) << "seeking past the end clamps to the size";
  mPak.PakSeek(f, LONG_MAX, SEEK_END);
  EXPECT_EQ(mPak.PakTell(f), 7) << "an offset that overflows still clamps";
  mPak.PakSeek(f, LONG_MIN, SEEK_CUR);
  EXPECT_EQ(mPak.PakTell(f), 0);
  mPak.PakSeek(f, 1, SEEK_SET);
  char buf[8] = {};
  // 6 bytes remain: two whole 4-byte elements cannot be read, one can.
  EXPECT_EQ(mPak.PakRead(buf, 4, 2, f), 1u);
  EXPECT_EQ(mPak.PakTell(f), 7) << "the partial element's bytes are consumed too";
  // The bytes of the partial element still land in buf after the whole one, giving all six.
  EXPECT_EQ(std::string(buf, 6), "NGDATA");
  // At position 7, the end, PakGetChar gives -1 instead of a byte.
  EXPECT_EQ(mPak.PakGetChar(f), -1);
  EXPECT_EQ(mPak.PakUngetChar('x', f), 'x');
  EXPECT_EQ(mPak.PakGetChar(f), 'A') << "unget steps back; the character itself is not stored";
  mPak.PakClose(f);
}

TEST_F(PakArchiveTest, CharAndLineReadsDropCarriageReturns) {
  // In "rt" mode each '\r' is dropped, so "\r\n" reads as "\n" both per character and per line.
  PakFile* f = mPak.PakOpen("data/text.txt", "rt");
  std::string chars;
  for (int c; (c = mPak.PakGetChar(f)) >= 0;) chars += static_cast<char>(c);
  EXPECT_EQ(chars, "line one\nline two is long\n");

  mPak.PakSeek(f, 0, SEEK_SET);
  char line[64];
  ASSERT_NE(mPak.PakGetLine(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "line one\n");
  char small[5];
  ASSERT_NE(mPak.PakGetLine(small, sizeof small, f), nullptr);
  EXPECT_STREQ(small, "line") << "a buffer of 5 stores 4 characters and the terminator";
  // A line cut short by a small buffer continues from where that read stopped.
  ASSERT_NE(mPak.PakGetLine(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, " two is long\n");
  EXPECT_EQ(mPak.PakGetLine(line, sizeof line, f), nullptr) << "nothing left";
  mPak.PakClose(f);
}

TEST_F(PakArchiveTest, DiskFallbackAndModes) {
  WriteFile(mDir.File("disk.txt"), "on disk\r\n");
  std::string backslashed = mDir.path() + "\\disk.txt";
  PakFile* f = mPak.PakOpen(backslashed.c_str(), "r");
  ASSERT_NE(f, nullptr) << "disk paths accept backslashes";
  // A null record marks a handle backed by a disk file rather than an archive entry.
  EXPECT_EQ(f->record, nullptr);
  char line[32];
  ASSERT_NE(mPak.PakGetLine(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "on disk\n") << "text mode drops the carriage return on disk too";
  mPak.PakClose(f);

  f = mPak.PakOpen(mDir.File("disk.txt").c_str(), "rb");
  EXPECT_EQ(ReadAll(mPak, f), "on disk\r\n") << "binary mode keeps every byte";
  mPak.PakClose(f);

  // With no disk file and no archive entry of that name the open gives nullptr.
  EXPECT_EQ(mPak.PakOpen(mDir.File("missing.txt").c_str(), "rb"), nullptr);
  // A write mode never looks in the archive.
  EXPECT_EQ(mPak.PakOpen("data/images/a.png", "wb"), nullptr);
}

TEST_F(PakArchiveTest, LaterArchiveReplacesEntriesOfTheSameName) {
  PakWriter second;
  // The replacement is 5 bytes, shorter than the 7-byte "PNGDATA" it shadows.
  second.AddFile("DATA/IMAGES/A.PNG", "NEWER", 9);
  ASSERT_TRUE(second.Write(mDir.File("patch.pak")));
  PakFile* before = mPak.PakOpen("data/images/a.png", "rb");
  mPak.PakSeek(before, 6, SEEK_SET);  // past the end of the shorter replacement
  ASSERT_TRUE(mPak.MountArchive(mDir.File("patch.pak")));
  PakFile* f = mPak.PakOpen("data/images/a.png", "rb");
  EXPECT_EQ(ReadAll(mPak, f), "NEWER");
  mPak.PakClose(f);
  // From position 6 of the old 7-byte entry only "A" is left.
  EXPECT_EQ(ReadAll(mPak, before), "A") << "a handle opened earlier keeps reading its own entry";
  mPak.PakClose(before);
  f = mPak.PakOpen("data/text.txt", "rb");
  EXPECT_NE(f, nullptr) << "other entries of the first archive stay";
  mPak.PakClose(f);
  // The archive itself is readable through the layer.
  f = mPak.PakOpen(mDir.File("patch.pak").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->record, nullptr);
  mPak.PakClose(f);
}

TEST_F(PakArchiveTest, FindListsArchiveEntriesInNameOrderThenDisk) {
  // Disk files under the same relative pattern, found after the archive's. Disk
  // folders match exactly; file names ignore case like archive names do.
  char oldDir[4096];
  // The working directory is saved here and restored at the end, because the pattern is relative
  // and disk matches are looked up from it.
  ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
  ASSERT_EQ(chdir(mDir.path().c_str()), 0);
  mkdir("data", 0755);
  mkdir("data/images", 0755);
  WriteFile("data/images/z_disk.png", "zz");
  WriteFile("data/images/c_disk.png", "c");
  WriteFile("data/images/skip.txt", "");

  PakFindData fd;
  std::vector<std::pair<std::string, uint32_t>> found;
  // Each call fills fd with one match, and FindNextFile returns false after the last. Archive
  // entries come first, and fileName holds only the last name component, so "sub\b.png" appears as
  // "b.png". The disk files follow, and skip.txt fails the extension.
  PakFindHandle h = mPak.FindFirstFile("data/images/*.PNG", &fd);
  ASSERT_NE(h, kPakInvalidFind);
  do {
    found.emplace_back(fd.fileName, fd.attributes);
  } while (mPak.FindNextFile(h, &fd));
  EXPECT_TRUE(mPak.FindClose(h));
  std::vector<std::pair<std::string, uint32_t>> expected = {
      {"a.png", 0},
      {"b.png", kPakFileAttributeDirectory},  // "*" spanned "sub\"
      {"c_disk.png", 0},
      {"z_disk.png", 0},
  };
  EXPECT_EQ(found, expected);

  h = mPak.FindFirstFile("data/images/a.png", &fd);
  EXPECT_EQ(h, kPakInvalidFind) << "a pattern without '*' matches no archive entry";
  h = mPak.FindFirstFile("data/*.*", &fd);
  ASSERT_NE(h, kPakInvalidFind);
  EXPECT_EQ(fd.fileName, "empty.bin") << "'.*' accepts every entry under the prefix";
  EXPECT_EQ(fd.writeTime, 3u);
  mPak.FindClose(h);
  EXPECT_EQ(mPak.FindFirstFile("nothing/*.xyz", &fd), kPakInvalidFind);
  ASSERT_EQ(chdir(oldDir), 0);
}

TEST(PakMount, HandBuiltScrambledLayout) {
  test::TempDir dir;
  // Records for "a\one.txt" (3 bytes), "two" (2) and "A\ONE.TXT" (1), then the 0x80 end flag, then
  // the data in record order: "abc", "de", "F".
  std::string plain = Header() + Record("a\\one.txt", 3, 0x0102030405060708ull) + Record("two", 2, 7) +
                      Record("A\\ONE.TXT", 1, 8) + std::string(1, '\x80') + "abc" + "de" + "F";
  WriteFile(dir.File("h.pak"), Scrambled(plain));
  PakInterface pak;
  ASSERT_TRUE(pak.MountArchive(dir.File("h.pak"))) << pak.GetErrorText();
  const PakRecord* two = pak.FindRecord("two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->fileTime, 7u);
  // The 6 data bytes close the file, so data starts 6 bytes before the end. "two" begins after the
  // 3 bytes of the first record, so start = dataStart + 3.
  size_t dataStart = plain.size() - 6;
  EXPECT_EQ(two->start, dataStart + 3);
  PakFile* f = pak.PakOpen("two", "rb");
  EXPECT_EQ(ReadAll(pak, f), "de");
  pak.PakClose(f);
  // The later record of the same name wins.
  f = pak.PakOpen("a/one.txt", "rb");
  // Both "a\one.txt" spellings normalize to one key, so the 1 byte of the later record, "F", is
  // what reads.
  EXPECT_EQ(ReadAll(pak, f), "F");
  pak.PakClose(f);
}

TEST(PakMount, StoredNamesAreKeyedInTheLookupForm) {
  // Names written by other tools may use '/' or doubled separators; lookups still reach them.
  test::TempDir dir;
  std::string plain = Header() + Record("data/one.txt", 1, 0) + Record("sub\\\\two.txt", 1, 0) +
                      std::string(1, '\x80') + "12";
  WriteFile(dir.File("n.pak"), Scrambled(plain));
  PakInterface pak;
  ASSERT_TRUE(pak.MountArchive(dir.File("n.pak"))) << pak.GetErrorText();
  const char* names[] = {"data\\one.txt", "DATA/ONE.TXT", "sub/two.txt"};
  for (const char* name : names) {
    PakFile* f = pak.PakOpen(name, "rb");
    EXPECT_NE(f, nullptr) << name;
    if (f) pak.PakClose(f);
  }
}

TEST(PakMount, CorruptArchivesFailWithAMessageAndAddNoEntries) {
  // A valid directory with one 4-byte entry, appended in the cases that break only the header.
  std::string dirAndData = Record("x.txt", 4, 0) + std::string(1, '\x80') + "DATA";
  struct Case {
    const char* what;
    std::string plain;
  } cases[] = {
      {"empty file", ""},
      {"short header", Header().substr(0, 6)},
      {"wrong magic", Header(0x12345678) + dirAndData},
      {"version 1", Header(kPakMagic, 1) + dirAndData},
      {"no end flag", Header() + Record("x.txt", 4, 0)},
      {"name runs past the end", Header() + std::string("\0\xff" "abc", 5)},
      {"data shorter than sizes", Header() + Record("x.txt", 5, 0) + std::string(1, '\x80') + "DATA"},
      {"zero byte inside a name", Header() + Record(std::string("x.txt\0z", 7), 4, 0) +
                                      std::string(1, '\x80') + "DATA"},
      {"size near 4 GiB", Header() + Record("x.txt", 0xFFFFFFFFu, 0) + Record("y", 0xFFFFFFFFu, 0) +
                              std::string(1, '\x80')},
  };
  // Each case is scrambled like a real archive, so only its plain layout is at fault. A failed
  // mount must still leave an error text and no "x.txt" entry.
  for (const Case& c : cases) {
    test::TempDir dir;
    WriteFile(dir.File("bad.pak"), Scrambled(c.plain));
    PakInterface pak;
    EXPECT_FALSE(pak.MountArchive(dir.File("bad.pak"))) << c.what;
    EXPECT_FALSE(pak.GetErrorText().empty()) << c.what;
    EXPECT_EQ(pak.FindRecord("x.txt"), nullptr) << c.what;
    EXPECT_EQ(pak.Records().size(), 1u) << c.what << ": only the archive's own entry stays";
  }
  PakInterface pak;
  // A file that cannot be opened also fails, and its message names the file.
  EXPECT_FALSE(pak.MountArchive("/nonexistent/dir/main.pak"));
  EXPECT_NE(pak.GetErrorText().find("main.pak"), std::string::npos);
}

TEST(PakMount, EveryTruncationOfAValidArchiveIsRejected) {
  PakWriter writer;
  writer.AddFile("a\\b.txt", "hello", 1);
  writer.AddFile("c", "world!", 2);
  // Serialize gives archive bytes that mount when complete. Every prefix, from 0 bytes to one byte
  // short of the full length, must fail.
  std::string full = writer.Serialize();
  test::TempDir dir;
  for (size_t len = 0; len < full.size(); ++len) {
    WriteFile(dir.File("t.pak"), full.substr(0, len));
    PakInterface pak;
    EXPECT_FALSE(pak.MountArchive(dir.File("t.pak"))) << "length " << len;
  }
  WriteFile(dir.File("t.pak"), full);
  PakInterface pak;
  EXPECT_TRUE(pak.MountArchive(dir.File("t.pak")));
}

TEST(PakFreeFunctions, ForwardToTheProcessInstanceOrTheDisk) {
  test::TempDir dir;
  WriteFile(dir.File("f.txt"), "disk\r\nx");
  PakWriter writer;
  writer.AddFile("inside.txt", "archived", 0);
  ASSERT_TRUE(writer.Write(dir.File("p.pak")));

  ASSERT_EQ(GetPakInterface(), nullptr) << "no instance outlives its test";
  // No PakInterface exists yet, so pak_open reads straight from disk, and the "r" mode still drops
  // the '\r'.
  PakFile* f = pak_open(dir.File("f.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[16];
  EXPECT_STREQ(pak_gets(line, sizeof line, f), "disk\n");
  EXPECT_EQ(pak_getc(f), 'x');
  EXPECT_EQ(pak_getc(f), -1);
  EXPECT_NE(pak_eof(f), 0);
  pak_close(f);

  {
    PakInterface first;
    PakInterface second;
    EXPECT_EQ(GetPakInterface(), &first) << "the first instance constructed takes the slot";
    ASSERT_TRUE(first.MountArchive(dir.File("p.pak")));
    // The uppercase name reaches the archive entry through the registered instance's mount.
    f = pak_open("INSIDE.TXT", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(pak_read(buf, 1, sizeof buf, f), 8u);
    EXPECT_STREQ(buf, "archived");
    EXPECT_EQ(pak_seek(f, 2, SEEK_SET), 0);
    EXPECT_EQ(pak_tell(f), 2);
    EXPECT_EQ(pak_getc(f), 'c');
    // ungetc steps back one byte, so tell returns to 2.
    EXPECT_EQ(pak_ungetc('c', f), 'c');
    EXPECT_EQ(pak_tell(f), 2);
    pak_close(f);
  }
  EXPECT_EQ(GetPakInterface(), nullptr) << "the slot empties when its instance goes";
}

}  // namespace
}  // namespace Kivo
