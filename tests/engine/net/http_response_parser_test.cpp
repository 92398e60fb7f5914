/*
 * Tests an incremental HTTP response parser. Parse feeds each response to a fresh parser twice,
 * first as one buffer and then one byte per call, optionally signals the peer's close, and
 * requires both runs to agree before returning the first run's outcome. The table test checks the
 * final state, status text and body for Content-Length framing, bodies that run until the close,
 * chunked coding and malformed input. The limits test relies on Parse's default 64-byte line and
 * body limits, and checks that oversized input ends in kMalformed while exactly 64 body bytes
 * still completes.
 */
#include "engine/net/http_response_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace Kivo {
namespace {

using State = HttpResponseParser::State;

// Feeds the response whole and then byte by byte: both must give the same outcome.
struct Outcome {
  // The parser's final state, as read after feeding and the optional close.
  State state;
  std::string status;
  std::string body;
};
// The default limits of 64 bytes for a line and for the body are what LimitsBoundLinesAndBodies
// measures against.
Outcome Parse(const std::string& response, bool closeAtEnd, size_t maxLine = 64,
              size_t maxBody = 64) {
  Outcome whole, pieces;
  // Feeding one byte per call cuts every token at every possible point. The outcome must therefore
  // not depend on where the input is split.
  for (int split = 0; split < 2; ++split) {
    HttpResponseParser parser(maxLine, maxBody);
    if (split == 0) {
      parser.Feed(response.data(), response.size());
    } else {
      for (char c : response) parser.Feed(&c, 1);
    }
    // After the close, a body read until the close becomes kDone, and a body cut short of its
    // length or chunk becomes kMalformed (see the table).
    if (closeAtEnd) parser.FinishAtClose();
    (split == 0 ? whole : pieces) = {parser.GetState(), parser.GetStatus(), parser.GetBody()};
  }
  // Only state and body are compared between the two runs.
  EXPECT_EQ(whole.state, pieces.state) << "fed whole vs byte by byte: " << response;
  EXPECT_EQ(whole.body, pieces.body) << response;
  return whole;
}

// The table shows that the status text stays set once the status line was read, even when the
// response later turns kMalformed. The body keeps the bytes that arrived before the failure
// ("abc", "ab"). Bytes past Content-Length are not taken into the body ("hello and more" yields
// "hello").
TEST(HttpResponseParser, StatusHeadersAndBodies) {
  struct Case {
    const char* why;
    std::string response;
    bool close;
    State state;
    std::string status;
    std::string body;
  } cases[] = {
      {"Content-Length ends the body without a close",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", false, State::kDone, "200", "hello"},
      {"identity body runs until the close", "HTTP/1.0 200 OK\r\n\r\nall of it", true,
       State::kDone, "200", "all of it"},
      {"identity body is open until the close", "HTTP/1.0 200 OK\r\n\r\nall of it", false,
       State::kBody, "200", "all of it"},
      {"Transfer-Encoding: identity keeps plain reading",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nplain", true, State::kDone, "200", "plain"},
      {"chunks are concatenated, extensions and trailers skipped",
       "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n0\r\nX-T: 1\r\n\r\n",
       false, State::kDone, "200", "Wikipedia"},
      {"status 404 with a body", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope", false,
       State::kDone, "404", "nope"},
      {"bare LF line ends", "HTTP/1.1 500 Oops\nContent-Length: 2\n\nab", false, State::kDone, "500", "ab"},
      {"zero length is complete at once", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false,
       State::kDone, "200", ""},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n", false, State::kMalformed, "", ""},
      {"status line too short", "HTTP/1.1 20\r\n", false, State::kMalformed, "", ""},
      {"closed before the status line", "HTTP/1.1 2", true, State::kMalformed, "", ""},
      {"closed before Content-Length was reached", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
       true, State::kMalformed, "200", "abc"},
      {"closed inside a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nabc", true,
       State::kMalformed, "200", "abc"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       State::kMalformed, "200", ""},
      {"chunk data without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n",
       false, State::kMalformed, "200", "ab"},
      {"bad Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\n", false,
       State::kMalformed, "200", ""},
      {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false,
       State::kMalformed, "200", ""},
  };
  // SCOPED_TRACE adds the case's reason to every failure in this iteration, including the
  // expectations inside Parse.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome got = Parse(c.response, c.close);
    EXPECT_EQ(got.state, c.state);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.body);
  }
}

TEST(HttpResponseParser, LimitsBoundLinesAndBodies) {
  const std::string longHeader = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(100, 'a') + "\r\n\r\n";
  // The 100-byte value makes the header line longer than the 64-byte limit.
  EXPECT_EQ(Parse(longHeader, false).state, State::kMalformed) << "header line over 64 bytes";
  // No line end and no close ever arrive, so the limit has to be applied while bytes are still
  // coming in.
  EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\n" + std::string(100, 'a'), false).state, State::kMalformed)
      << "an endless line is refused before it ends";
  // 65 is one over the 64-byte body limit. The headers alone are enough to refuse it.
  EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", false).state, State::kMalformed)
      << "an announced body over the limit is refused before it arrives";
  EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\n\r\n" + std::string(65, 'b'), true).state, State::kMalformed)
      << "an identity body over the limit";
  // The hex chunk sizes give 0x20 = 32 bytes, then 0x21 = 33, for 65 bytes in all. That is one
  // over the limit before the second chunk's data arrives.
  EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + std::string(32, 'c') +
                      "\r\n21\r\n",
                  false)
                .state,
            State::kMalformed)
      << "chunks adding up past the limit";
  EXPECT_EQ(Parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n", false).state,
            State::kMalformed)
      << "a chunk size beyond 64 bits";
  // 64 bytes equal the limit and complete, so the limit is inclusive.
  const Outcome exact = Parse("HTTP/1.1 200 OK\r\n\r\n" + std::string(64, 'd'), true);
  EXPECT_EQ(exact.state, State::kDone) << "a body of exactly the limit is fine";
}

}  // namespace
}  // namespace Kivo
