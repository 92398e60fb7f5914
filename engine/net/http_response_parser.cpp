/*
 * Parses an HTTP/1.x response incrementally: Feed takes bytes split in any way and walks a state
 * machine from the status line through the headers to a body sized by Content-Length, sent in
 * chunks, or read until close. Partial lines gather in mLine across calls, and body bytes gather
 * in mBody up to mMaxBody. Any error moves to kMalformed with a message, after which Feed reads
 * nothing more. FinishAtClose settles a body with no length when the connection closes, or flags
 * an early end.
 */
#include "engine/net/http_response_parser.h"

#include <algorithm>
#include <cctype>

namespace Kivo {
namespace {

// Case-insensitive prefix match; on success valueStart points past the spaces and tabs that follow
// the prefix.
bool StartsWithNoCase(const std::string& text, const char* prefix, size_t* valueStart) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  *valueStart = i;
  return true;
}

// Clamping from keeps substr from throwing; header values are compared in lower case once trailing
// blanks are removed.
std::string TrimmedLower(const std::string& text, size_t from) {
  std::string value = text.substr(std::min(from, text.size()));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value;
}

}  // namespace

HttpResponseParser::HttpResponseParser(size_t maxLineBytes, size_t maxBodyBytes)
    : mMaxLine(maxLineBytes), mMaxBody(maxBodyBytes) {}

void HttpResponseParser::Fail(const std::string& why) {
  mState = State::kMalformed;
  mError = why;
}

bool HttpResponseParser::TakeLine(const char*& data, const char* end) {
  const char* newline = std::find(data, end, '\n');
  const size_t take = static_cast<size_t>(newline - data);
  // The limit counts the bytes already held from earlier calls, so a line split across calls is
  // limited as a whole.
  if (mLine.size() + take > mMaxLine) {
    Fail("a line of the response is longer than " + std::to_string(mMaxLine) + " bytes");
    data = end;
    return false;
  }
  mLine.append(data, take);
  // No newline yet: the partial line stays in mLine for the next call.
  if (newline == end) {
    data = end;
    return false;
  }
  data = newline + 1;
  // Accepts both CRLF and bare LF line ends.
  if (!mLine.empty() && mLine.back() == '\r') mLine.pop_back();
  return true;
}

void HttpResponseParser::HandleHeader(const std::string& line) {
  size_t value = 0;
  if (StartsWithNoCase(line, "Transfer-Encoding:", &value)) {
    const std::string coding = TrimmedLower(line, value);
    if (coding == "chunked") {
      mChunked = true;
    } else if (coding != "identity") {
      Fail("unsupported transfer coding \"" + coding + "\"");
    }
  } else if (StartsWithNoCase(line, "Content-Length:", &value)) {
    const std::string digits = TrimmedLower(line, value);
    // At most 18 digits keeps stoll below the int64 limit, so it cannot throw.
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      Fail("bad Content-Length \"" + digits + "\"");
      return;
    }
    mContentLength = std::stoll(digits);
    if (static_cast<uint64_t>(mContentLength) > mMaxBody) {
      Fail("the body of " + digits + " bytes is larger than the limit of " +
           std::to_string(mMaxBody));
    }
  }
}

bool HttpResponseParser::AppendBody(const char* data, size_t size) {
  // Keep what fits, so the body is the same however the bytes were split.
  const size_t room = mMaxBody - mBody.size();
  mBody.append(data, std::min(size, room));
  if (size > room) {
    Fail("the body is larger than the limit of " + std::to_string(mMaxBody) + " bytes");
    return false;
  }
  return true;
}

HttpResponseParser::State HttpResponseParser::Feed(const char* data, size_t size) {
  const char* end = data + size;
  while (data < end && mState != State::kDone && mState != State::kMalformed) {
    switch (mState) {
      case State::kStatusLine:
        if (!TakeLine(data, end)) break;
        // compare on a short line just differs, and a size of at least 12 guarantees the three
        // status digits at offsets 9 to 11, as in HTTP/1.1 200 OK.
        if (mLine.compare(0, 7, "HTTP/1.") != 0 || mLine.size() < 12) {
          Fail("the response does not begin with an HTTP/1.x status line");
          break;
        }
        mStatus = mLine.substr(9, 3);
        mLine.clear();
        mState = State::kHeaders;
        break;
      case State::kHeaders:
        if (!TakeLine(data, end)) break;
        if (!mLine.empty()) {
          HandleHeader(mLine);
          mLine.clear();
          break;
        }
        // Chunked takes precedence when a length is also given; a negative length, which no header
        // sets, sends the body to kBody to be read until FinishAtClose.
        if (mChunked) {
          mState = State::kChunkSize;
        } else if (mContentLength == 0) {
          mState = State::kDone;
        } else {
          mState = State::kBody;
        }
        break;
      case State::kBody: {
        size_t take = static_cast<size_t>(end - data);
        if (mContentLength >= 0) {
          // Takes no more than the bytes still owed, so bytes after the body are not appended.
          take = std::min<uint64_t>(take, static_cast<uint64_t>(mContentLength) - mBody.size());
        }
        if (!AppendBody(data, take)) break;
        data += take;
        if (mContentLength >= 0 && mBody.size() == static_cast<uint64_t>(mContentLength)) {
          mState = State::kDone;
        }
        break;
      }
      case State::kChunkSize: {
        if (!TakeLine(data, end)) break;
        std::string hex = mLine.substr(0, mLine.find(';'));
        while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t')) hex.pop_back();
        mLine.clear();
        // Fifteen hex digits fit in 60 bits, so stoull cannot overflow; chunk extensions after ';'
        // are dropped before the check.
        if (hex.empty() || hex.size() > 15 ||
            !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
          Fail("bad chunk size \"" + hex + "\"");
          break;
        }
        mChunkLeft = std::stoull(hex, nullptr, 16);
        // The whole chunk is checked against the limit at its size line, before any of its data is
        // read.
        if (mChunkLeft > mMaxBody - mBody.size()) {
          Fail("the body is larger than the limit of " + std::to_string(mMaxBody) + " bytes");
          break;
        }
        mState = mChunkLeft == 0 ? State::kTrailers : State::kChunkData;
        break;
      }
      case State::kChunkData: {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(mChunkLeft, end - data));
        if (!AppendBody(data, take)) break;
        data += take;
        mChunkLeft -= take;
        if (mChunkLeft == 0) mState = State::kChunkDataEnd;
        break;
      }
      case State::kChunkDataEnd:
        if (!TakeLine(data, end)) break;
        if (!mLine.empty()) {
          Fail("chunk data is not followed by a line end");
          break;
        }
        mState = State::kChunkSize;
        break;
      case State::kTrailers:
        if (!TakeLine(data, end)) break;
        // Trailer lines are read and discarded until the empty line that ends the message.
        if (mLine.empty()) mState = State::kDone;
        mLine.clear();
        break;
      case State::kDone:
      case State::kMalformed:
        break;
    }
  }
  return mState;
}

HttpResponseParser::State HttpResponseParser::FinishAtClose() {
  // Without a length, the close marks the end of the body; in any other unfinished state the
  // response was cut short.
  if (mState == State::kBody && mContentLength < 0) {
    mState = State::kDone;
  } else if (mState != State::kDone && mState != State::kMalformed) {
    mEndedEarly = true;
    Fail("the response ends early (the server closed the connection)");
  }
  return mState;
}

}  // namespace Kivo
