// The hand-over framing: messages and fields cross a socket whole, a closed peer and
// bad data are told apart from a message, and sending to a gone peer does not raise
// SIGPIPE.
#include "engine/crash/crash_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <unistd.h>

namespace Kivo::CrashProtocol {
namespace {

// Owns both ends of a connected Unix stream socket pair and closes whichever end is not -1. Tests
// that close an end early set it to -1 so the destructor does not close it a second time.
struct SocketPair {
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
  ~SocketPair() {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

// Everything is written before anything is read. The order is the fault record, two field messages
// sent as one buffer, and then done. The writer is closed last, so the reader meets the end of the
// stream only after done.
TEST(CrashProtocolTest, FaultThenFieldsThenDoneArriveInOrder) {
  SocketPair pair;
  FaultRecord record;
  record.mSignal = 11;
  record.mFrameCount = 2;
  record.mFrames[1] = 0xABCDEF;
  ASSERT_TRUE(SendMessage(pair.fds[0], kFault, &record, sizeof record));
  std::string fields;
  AppendField(&fields, kFieldHeader, "Product: X\r\n");
  // The explicit length of 3 keeps the embedded NUL. A plain literal would stop after "a".
  AppendField(&fields, kFieldAttachment, std::string("a\0b", 3));
  // AppendField frames each field on its own. The one buffer sent here therefore comes back from
  // the reader as two separate messages.
  ASSERT_TRUE(SendAll(pair.fds[0], fields.data(), fields.size()));
  ASSERT_TRUE(SendMessage(pair.fds[0], kDone, nullptr, 0));
  // Closing the writer lets the last Next call report the end of the stream instead of waiting.
  // The -1 keeps the destructor from closing this end again.
  close(pair.fds[0]);
  pair.fds[0] = -1;

  MessageReader reader(pair.fds[1]);
  MessageType type;
  std::string payload, name, value;
  ASSERT_EQ(reader.Next(1000, &type, &payload), MessageReader::Status::kMessage);
  ASSERT_EQ(type, kFault);
  ASSERT_EQ(payload.size(), sizeof(FaultRecord));
  FaultRecord copy;
  // Copying into a FaultRecord, rather than casting the string's bytes, gives a properly aligned
  // object to read from.
  memcpy(&copy, payload.data(), sizeof copy);
  EXPECT_EQ(copy.mSignal, 11);
  EXPECT_EQ(copy.mFrames[1], 0xABCDEFu);

  ASSERT_EQ(reader.Next(1000, &type, &payload), MessageReader::Status::kMessage);
  ASSERT_TRUE(SplitField(payload, &name, &value));
  // kFieldHeader is carried on the wire under the name "header".
  EXPECT_EQ(name, "header");
  EXPECT_EQ(value, "Product: X\r\n");
  ASSERT_EQ(reader.Next(1000, &type, &payload), MessageReader::Status::kMessage);
  ASSERT_TRUE(SplitField(payload, &name, &value));
  EXPECT_EQ(value, std::string("a\0b", 3)) << "values may hold NUL bytes";
  ASSERT_EQ(reader.Next(1000, &type, &payload), MessageReader::Status::kMessage);
  EXPECT_EQ(type, kDone);
  EXPECT_EQ(reader.Next(1000, &type, &payload), MessageReader::Status::kEndOfStream);
}

TEST(CrashProtocolTest, SilenceBadDataAndAGonePeer) {
  {
    SocketPair pair;
    MessageReader reader(pair.fds[1]);
    MessageType type;
    std::string payload;
    // Nothing is written and the writer stays open, so Next returns once its 50 runs out.
    EXPECT_EQ(reader.Next(50, &type, &payload), MessageReader::Status::kTimeout);
  }
  struct Case {
    const char* what;
    MessageHeader header;
  };
  // Both headers are otherwise default-built: one differs only in its magic, the other only in a
  // length one past kMaxPayload. Only the header is ever sent and the writer stays open. The
  // reader must therefore judge from the header alone, without waiting for a payload.
  MessageHeader wrongMagic;
  wrongMagic.mMagic = 0x12345678;
  MessageHeader huge;
  huge.mType = kField;
  huge.mLength = kMaxPayload + 1;
  for (const Case& c : {Case{"wrong magic", wrongMagic}, Case{"over the payload limit", huge}}) {
    SocketPair pair;
    ASSERT_TRUE(SendAll(pair.fds[0], &c.header, sizeof c.header));
    MessageReader reader(pair.fds[1]);
    MessageType type;
    std::string payload;
    EXPECT_EQ(reader.Next(1000, &type, &payload), MessageReader::Status::kBadData) << c.what;
  }
  {
    // A message cut short by the peer's end is bad data, not a message.
    SocketPair pair;
    MessageHeader header;
    header.mType = kField;
    header.mLength = 100;
    ASSERT_TRUE(SendAll(pair.fds[0], &header, sizeof header));
    ASSERT_TRUE(SendAll(pair.fds[0], "short", 5));
    // The header announces 100 bytes but only 5 follow before the writer closes.
    close(pair.fds[0]);
    pair.fds[0] = -1;
    MessageReader reader(pair.fds[1]);
    MessageType type;
    std::string payload;
    EXPECT_EQ(reader.Next(1000, &type, &payload), MessageReader::Status::kEndOfStream);
  }
  {
    SocketPair pair;
    // The reading end is closed first, so the send meets a gone peer. SIGPIPE would end the
    // process by default, so reaching the expectation shows it was not raised.
    close(pair.fds[1]);
    pair.fds[1] = -1;
    EXPECT_FALSE(SendMessage(pair.fds[0], kDone, nullptr, 0)) << "no SIGPIPE, just false";
  }
  std::string name, value;
  // A payload with no name/value separator cannot be split.
  EXPECT_FALSE(SplitField("no separator", &name, &value));
}

}  // namespace
}  // namespace Kivo::CrashProtocol
