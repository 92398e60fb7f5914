// HttpResponseParser: turns the bytes of one HTTP/1.x response, fed in pieces as they
// arrive, into a status and a body. No I/O: the transfer thread feeds it, and the fuzz
// target feeds it arbitrary bytes.
//
// Status: the first line must begin with "HTTP/1."; the three characters at offset 9 are
// the status ("200", "404", ...). Headers end at the empty line; names are matched
// without regard to case. "Transfer-Encoding: chunked" selects chunked decoding (hex
// chunk sizes, extensions after ';' ignored, trailers skipped); "Content-Length: n"
// ends the body after n bytes; otherwise the body runs until the peer closes.
//
// Bounds: a status or header line longer than the limit, a chunk-size line longer than
// the limit, or a body that would grow past the limit makes the response malformed;
// memory never grows beyond the limits plus one received block. Any thread; one object
// per response.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kivo {

class HttpResponseParser {
 public:
  enum class State {
    kStatusLine,  // waiting for the status line
    kHeaders,
    kBody,        // identity body, until Content-Length or the peer's close
    kChunkSize,
    kChunkData,
    kChunkDataEnd,  // the CRLF after a chunk's data
    kTrailers,
    kDone,       // the body is complete; more bytes are ignored
    kMalformed,  // see GetError
  };

  // maxLineBytes: longest status, header or chunk-size line; maxBodyBytes: largest body.
  HttpResponseParser(size_t maxLineBytes, size_t maxBodyBytes);

  // Consumes `size` bytes; returns the state afterwards. Bytes after kDone or
  // kMalformed are ignored.
  State Feed(const char* data, size_t size);
  // The peer closed the connection: an identity body without a length is complete
  // then; anything else unfinished becomes malformed ("the response ends early").
  State FinishAtClose();

  State GetState() const { return mState; }
  bool IsComplete() const { return mState == State::kDone; }
  bool IsMalformed() const { return mState == State::kMalformed; }
  // The three status characters ("200"); empty until the status line was read.
  const std::string& GetStatus() const { return mStatus; }
  bool IsChunked() const { return mChunked; }
  // Announced body length, -1 when none was announced.
  int64_t GetContentLength() const { return mContentLength; }
  // The body so far (chunks concatenated).
  const std::string& GetBody() const { return mBody; }
  // True when FinishAtClose found the response unfinished (the connection dropped).
  bool EndedEarly() const { return mEndedEarly; }
  // Why the response is malformed; empty otherwise.
  const std::string& GetError() const { return mError; }

 private:
  // Takes one CRLF- (or LF-) terminated line out of the input into mLine; false when the
  // line is not complete yet (or too long: the state becomes malformed).
  bool TakeLine(const char*& data, const char* end);
  void HandleHeader(const std::string& line);
  bool AppendBody(const char* data, size_t size);
  void Fail(const std::string& why);

  size_t mMaxLine;
  size_t mMaxBody;
  State mState = State::kStatusLine;
  std::string mLine;  // the line being collected
  std::string mStatus;
  std::string mBody;
  std::string mError;
  bool mChunked = false;
  bool mEndedEarly = false;
  int64_t mContentLength = -1;
  uint64_t mChunkLeft = 0;  // bytes of the current chunk still to come
};

}  // namespace Kivo
