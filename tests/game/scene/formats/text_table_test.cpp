// data.dtt: header check, bounded entries, order and duplicates kept.
#include "game/scene/formats/text_table.h"

#include <gtest/gtest.h>

#include "game/scene/formats/dtm_builder_fixture.h"

namespace Kivo {
namespace {

// Layout: 8 leading bytes, a u32 header size, and a u32 entry count. Each entry is a u16 key
// length, a u16 value length, then the key bytes and the value bytes.
std::vector<uint8_t> BuildDtt(uint32_t headerSize, const std::vector<std::pair<std::string, std::string>>& entries,
                              int countOverride = -1) {
  // These 8 bytes are not checked by the reader, since a header of 16 loads with them. The writer
  // puts zeros there.
  std::vector<uint8_t> out = {'j', 'u', 'n', 'k', 0, 0, 0, 0};
  test::PutU32(out, headerSize);
  // A non-negative countOverride lets the stored count disagree with the entries actually written.
  test::PutU32(out, countOverride >= 0 ? static_cast<uint32_t>(countOverride) : static_cast<uint32_t>(entries.size()));
  for (const auto& [k, v] : entries) {
    test::PutU16(out, static_cast<uint16_t>(k.size()));
    test::PutU16(out, static_cast<uint16_t>(v.size()));
    out.insert(out.end(), k.begin(), k.end());
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

TEST(TextTableTest, OnlyHeaderSizeSixteenLoads) {
  // The sizes sit on and around 16. A refusal must name the rejected size in its message.
  for (uint32_t size : {0u, 15u, 16u, 17u, 32u}) {
    TextTable table;
    std::string error;
    bool ok = ReadTextTable(BuildDtt(size, {{"a", "b"}}), table, error);
    EXPECT_EQ(ok, size == 16) << "header size " << size << ": " << error;
    if (!ok) {
      EXPECT_NE(error.find(std::to_string(size)), std::string::npos) << error;
    }
  }
}

TEST(TextTableTest, EntriesKeepOrderAndDuplicatesAndTheFirstWins) {
  TextTable table;
  std::string error;
  // An empty key with an empty value is a valid entry. The third entry repeats the first key.
  ASSERT_TRUE(ReadTextTable(BuildDtt(16, {{"start", "\xcd\xe0\xf7\xe0\xf2\xfc"}, {"", ""}, {"start", "second"}}), table, error))
      << error;
  ASSERT_EQ(table.mEntries.size(), 3u);
  EXPECT_EQ(table.Find("start"), "\xcd\xe0\xf7\xe0\xf2\xfc") << "bytes are kept as stored";
  EXPECT_EQ(table.Find("START"), "") << "lookups are case-sensitive";
  // A missing key gives an empty string, the same result as an empty stored value.
  EXPECT_EQ(table.Find("missing"), "");
  EXPECT_EQ(table.mEntries[2].mValue, "second");
}

TEST(TextTableTest, ShortOversizedAndLyingFilesFail) {
  // The cuts below come from this file. 15 bytes ends inside the 16-byte header, and dropping the
  // last byte shortens the final value.
  std::vector<uint8_t> good = BuildDtt(16, {{"k", "value"}, {"k2", "v2"}});
  struct {
    const char* mWhat;
    std::vector<uint8_t> mFile;
  } cases[] = {
      {"empty file", {}},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 15)},
      {"last entry cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"count beyond the file", BuildDtt(16, {{"k", "v"}}, 0x7FFFFFFF)},
      {"value of 1024 bytes", BuildDtt(16, {{"k", std::string(1024, 'v')}})},
      {"key of 1024 bytes", BuildDtt(16, {{std::string(1024, 'k'), "v"}})},
  };
  for (const auto& c : cases) {
    TextTable table;
    std::string error;
    EXPECT_FALSE(ReadTextTable(c.mFile, table, error)) << c.mWhat;
    EXPECT_FALSE(error.empty()) << c.mWhat;
  }
  TextTable table;
  std::string error;
  // 1023 bytes is accepted for both key and value, while 1024 fails for either.
  EXPECT_TRUE(ReadTextTable(BuildDtt(16, {{std::string(1023, 'k'), std::string(1023, 'v')}}), table, error)) << error;
}

TEST(TextTableTest, WriterMatchesTheLayoutAndRefusesLongTexts) {
  TextTable table;
  table.mEntries = {{"a", "xyz"}, {"a", ""}};
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteTextTable(table, bytes, error)) << error;
  // This is eight zero bytes, header size 16, and count 2, little-endian. Then comes entry one
  // with lengths 1 and 3 and its bytes, then entry two with lengths 1 and 0 and its key only.
  std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0,
                                   1, 0, 3, 0, 'a', 'x', 'y', 'z', 1, 0, 0, 0, 'a'};
  EXPECT_EQ(bytes, expected);
  table.mEntries = {{"k", std::string(1024, 'v')}};
  EXPECT_FALSE(WriteTextTable(table, bytes, error));
  // The writer refuses the same 1024-byte length the reader does, and its message names 1023.
  EXPECT_NE(error.find("1023"), std::string::npos) << error;
}

}  // namespace
}  // namespace Kivo
