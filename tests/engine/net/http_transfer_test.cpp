/*
 * Tests the HTTP client transfer against a scripted loopback server. TestServer accepts one
 * connection on its own thread, reads the request up to the blank line, plays back timed byte
 * pieces and closes. Each test points an HTTPTransfer at it, sends a fixed POST through Transfer,
 * which blocks in WaitFinished, and checks the result code, the content and the request that
 * arrived. Further tests cover host-string parsing, limits and the idle time-out, an Abort
 * followed by a new request on the same object, and failures to connect or resolve.
 */
#include "engine/net/http_transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Kivo {
namespace {

using namespace std::chrono_literals;

// A one-connection server on 127.0.0.1 (ephemeral port): it reads the request up to the
// blank line, then sends each piece of its script after the piece's delay, then closes
// (or keeps the connection open for `holdOpen` first).
class TestServer {
 public:
  // The delay counts from when the previous piece was sent, or, for the first piece, from when the
  // request headers were read.
  struct Piece {
    std::string bytes;
    std::chrono::milliseconds delay{0};
  };
  // The zeroed sockaddr asks bind for port 0, so the system picks a free port, which getsockname
  // reads back. The serving thread starts last, after mPort is set.
  TestServer(std::vector<Piece> script, std::chrono::milliseconds holdOpen = 0ms)
      : mScript(std::move(script)), mHoldOpen(holdOpen) {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 1 is enough because Serve accepts only one connection.
    EXPECT_EQ(::listen(mListen, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { Serve(); });
  }
  // Setting mStop ends Serve's 50 ms poll loop and its 10 ms sleep loops. Joining before closing
  // the listener keeps the thread from polling a closed descriptor.
  ~TestServer() {
    mStop = true;
    mThread.join();
    ::close(mListen);
  }
  int Port() const { return mPort; }
  std::string Host(const std::string& path = "/report") const {
    return "http://127.0.0.1:" + std::to_string(mPort) + path;
  }
  // The request as received (after the transfer ended).
  std::string Request() {
    // Joining waits for the whole script and hold time, so mRequest is complete and no longer
    // written. The empty replacement thread keeps the destructor's join valid, since join on a
    // thread that is not joinable throws.
    mThread.join();
    mThread = std::thread([] {});
    return mRequest;
  }

 private:
  // Polls in 50 ms steps so a destructor that runs before any client connects can stop the thread.
  void Serve() {
    pollfd p{mListen, POLLIN, 0};
    while (!mStop && ::poll(&p, 1, 50) == 0) {
    }
    if (mStop) return;
    const int fd = ::accept(mListen, nullptr, nullptr);
    if (fd < 0) return;
    char buffer[1024];
    // Reading stops at the first blank line or when recv returns 0 or an error. Only bytes
    // received by then are recorded.
    while (mRequest.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      mRequest.append(buffer, static_cast<size_t>(n));
    }
    for (const Piece& piece : mScript) {
      const auto sendAt = std::chrono::steady_clock::now() + piece.delay;
      while (!mStop && std::chrono::steady_clock::now() < sendAt) std::this_thread::sleep_for(10ms);
      // Checking mStop after each 10 ms sleep lets the destructor cut a long delay short within
      // about 10 ms.
      if (mStop) break;
      ::send(fd, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
    }
    // The hold time keeps the connection open with no close, so the client sees silence rather
    // than the end of the response.
    const auto until = std::chrono::steady_clock::now() + mHoldOpen;
    while (!mStop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ::close(fd);
  }

  std::vector<Piece> mScript;
  std::chrono::milliseconds mHoldOpen;
  int mListen = -1;
  int mPort = 0;
  // Atomic because the test thread writes it in the destructor while Serve reads it.
  std::atomic<bool> mStop{false};
  std::string mRequest;
  std::thread mThread;
};

// Transfer sends this exact text, including its 4-byte body, to every server.
const std::string kRequest = "POST /report HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nping";

int Transfer(HTTPTransfer& http, const std::string& host) {
  http.SetHost(host);
  http.SendRequest(kRequest);
  http.WaitFinished();
  return http.GetResultCode();
}

// Without a scheme the protocol is empty, the port is 80 and the path is "/". The protocol keeps
// its colon. A port that is out of range (99999) or followed by other characters (80a) becomes 0.
TEST(HTTPTransfer, HostStringsSplitIntoProtocolHostPortAndPath) {
  struct Case {
    const char* text;
    const char* protocol;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://example.org:8080/upload/crash", "http:", "example.org", 8080, "/upload/crash"},
      {"example.org", "", "example.org", 80, "/"},
      {"example.org/a?b=c", "", "example.org", 80, "/a?b=c"},
      {"http://10.0.0.1", "http:", "10.0.0.1", 80, "/"},
      {"host:0/x", "", "host", 0, "/x"},
      {"host:99999", "", "host", 0, "/"},
      {"host:80a", "", "host", 0, "/"},
  };
  for (const Case& c : cases) {
    const HTTPTransfer::Target t = HTTPTransfer::ParseHost(c.text);
    EXPECT_EQ(t.mProtocol, c.protocol) << c.text;
    EXPECT_EQ(t.mHost, c.host) << c.text;
    EXPECT_EQ(t.mPort, c.port) << c.text;
    EXPECT_EQ(t.mPath, c.path) << c.text;
  }
}

// Each case gets a new server and transfer. A 500 response and an answer that is not HTTP both end
// as kOtherStatus. An early close ends as kSocketError and keeps the partial content.
TEST(HTTPTransfer, ResponsesEndWithTheirResultAndContent) {
  struct Case {
    const char* why;
    std::vector<TestServer::Piece> script;
    int result;
    std::string content;
  } cases[] = {
      {"200 with Content-Length completes without waiting for the close",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, HTTPTransfer::kCompleted, "ok"},
      {"404", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing"}}, HTTPTransfer::kNotFound,
       "missing"},
      {"500 ends with 4 after the body was read",
       {{"HTTP/1.1 500 Internal Server Error\r\n\r\nserver broke"}}, HTTPTransfer::kOtherStatus,
       "server broke"},
      {"chunked in pieces arriving apart",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"},
        {"4\r\ndefg\r\n0\r\n\r\n", 50ms}},
       HTTPTransfer::kCompleted, "abcdefg"},
      {"identity body ends at the close", {{"HTTP/1.0 200 OK\r\n\r\nuntil"}, {" close", 30ms}},
       HTTPTransfer::kCompleted, "until close"},
      {"closing before Content-Length is reached is a broken connection, not success",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}}, HTTPTransfer::kSocketError, "short"},
      {"closing without any answer", {}, HTTPTransfer::kSocketError, ""},
      {"an answer that is not HTTP", {{"220 smtp ready\r\n"}}, HTTPTransfer::kOtherStatus, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestServer server(c.script);
    HTTPTransfer http;
    EXPECT_EQ(Transfer(http, server.Host()), c.result);
    EXPECT_EQ(http.GetContent(), c.content);
    // Request waits for the server thread, so this also waits out the script's delays.
    EXPECT_EQ(server.Request(), kRequest) << "the request text is sent as it is";
  }
}

TEST(HTTPTransfer, LimitsAndTimeOutsEndTheTransfer) {
  // The limits allow a 16-byte body and a 64-byte line, and the idle time-out ends the transfer
  // after 300 ms without data.
  HTTPTransfer::Limits small;
  small.mMaxBodyBytes = 16;
  small.mMaxLineBytes = 64;
  small.mIdleTimeoutMs = 300;
  {
    // 1000 body bytes with no Content-Length exceed the 16-byte limit. Content must not grow past
    // the limit.
    TestServer server({{"HTTP/1.1 200 OK\r\n\r\n" + std::string(1000, 'x')}});
    HTTPTransfer http;
    http.SetLimits(small);
    EXPECT_EQ(Transfer(http, server.Host()), HTTPTransfer::kOtherStatus) << "body over the limit";
    EXPECT_LE(http.GetContent().size(), 16u);
  }
  {
    // The header line never ends, and the server keeps the connection open for 2 s after sending
    // it.
    TestServer server({{"HTTP/1.1 200 OK\r\nX: " + std::string(1000, 'y')}}, 2000ms);
    HTTPTransfer http;
    http.SetLimits(small);
    EXPECT_EQ(Transfer(http, server.Host()), HTTPTransfer::kOtherStatus) << "endless header line";
  }
  {
    // After the status line the server is silent for 5 s. The 300 ms idle time-out must end the
    // transfer with kSocketError well before the 4 s bound.
    TestServer server({{"HTTP/1.1 200 OK\r\n"}}, 5000ms);  // then silence
    HTTPTransfer http;
    http.SetLimits(small);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Transfer(http, server.Host()), HTTPTransfer::kSocketError) << "a silent server";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms) << "the idle time-out ends it";
  }
}

TEST(HTTPTransfer, AbortEndsASlowTransferAtOnceAndANewRequestReplacesIt) {
  // The only piece waits 10 s, and the server then holds the connection another 10 s, so only
  // Abort can end this transfer quickly.
  TestServer slow({{"HTTP/1.1 200 OK\r\n\r\nfirst", 10000ms}}, 10000ms);
  HTTPTransfer http;
  http.SetHost(slow.Host());
  // SendRequest returns before the transfer ends, so the id is read while the result is still
  // kInProgress.
  const int firstId = [&] {
    http.SendRequest(kRequest);
    return http.GetTransferId();
  }();
  EXPECT_EQ(http.GetResultCode(), HTTPTransfer::kInProgress);
  std::this_thread::sleep_for(100ms);
  const auto start = std::chrono::steady_clock::now();
  http.Abort();
  http.WaitFinished();
  // Abort must end the transfer within 1 s, although the server would not answer for 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(http.GetResultCode(), HTTPTransfer::kAborted);

  // The same HTTPTransfer object is reused; Transfer's SetHost points it at the new server.
  TestServer quick({{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"}});
  EXPECT_EQ(Transfer(http, quick.Host()), HTTPTransfer::kCompleted);
  EXPECT_EQ(http.GetContent(), "second") << "a new request starts from empty content";
  // Each request gets a larger transfer id than the one before.
  EXPECT_GT(http.GetTransferId(), firstId);
}

TEST(HTTPTransfer, UnreachableTargetsFailWithTheirCodes) {
  // A port nobody listens on: take one and close it again.
  int port = 0;
  {
    // The server's port is released when gone is destroyed, so connecting to it afterwards is
    // refused.
    TestServer gone({});
    port = gone.Port();
  }
  HTTPTransfer http;
  EXPECT_EQ(Transfer(http, "127.0.0.1:" + std::to_string(port)), HTTPTransfer::kConnectFailed);
  EXPECT_EQ(Transfer(http, "127.0.0.1:0"), HTTPTransfer::kConnectFailed) << "port 0";
  // The .invalid top-level domain is reserved and never resolves.
  EXPECT_EQ(Transfer(http, "http://no-such-host.invalid/x"), HTTPTransfer::kHostNotFound);
}

}  // namespace
}  // namespace Kivo
