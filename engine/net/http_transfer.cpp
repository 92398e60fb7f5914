#include "engine/net/http_transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/net/http_response_parser.h"

namespace Kivo {
namespace {

constexpr int kPollStepMs = 100;   // how often waits look at the abort flag
constexpr size_t kReceiveBlock = 4096;

std::atomic<int> gNextTransferId{1};
std::atomic<HttpDemoHook*> gDemoHook{nullptr};

// Closes the descriptor when the transfer ends, whatever path it takes.
class Socket {
 public:
  explicit Socket(int fd) : mFd(fd) {}
  ~Socket() {
    if (mFd >= 0) ::close(mFd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Get() const { return mFd; }

 private:
  int mFd;
};

enum class Wait { kReady, kAborted, kTimedOut, kError };

// Waits until `fd` is ready for `events`, checking the abort flag every step; gives up
// after `idleMs` without readiness.
Wait WaitFor(int fd, short events, int idleMs, const std::atomic<bool>& abort) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(idleMs);
  while (true) {
    if (abort.load()) return Wait::kAborted;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, kPollStepMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Wait::kError;
    }
    if (n > 0) return (p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & events) == 0
                          ? Wait::kError
                          : Wait::kReady;
    if (std::chrono::steady_clock::now() >= deadline) return Wait::kTimedOut;
  }
}

}  // namespace

HTTPTransfer::Target HTTPTransfer::ParseHost(const std::string& host) {
  Target target;
  std::string rest = host;
  const size_t slashes = rest.find("//");
  if (slashes != std::string::npos) {
    target.mProtocol = rest.substr(0, slashes);
    rest = rest.substr(slashes + 2);
  }
  const size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    target.mPath = rest.substr(slash);
    rest = rest.substr(0, slash);
  }
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    const std::string port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
    target.mPort = 0;
    if (!port.empty() && port.size() <= 5 &&
        port.find_first_not_of("0123456789") == std::string::npos) {
      const int value = std::stoi(port);
      if (value >= 1 && value <= 65535) target.mPort = value;
    }
  }
  target.mHost = rest;
  return target;
}

HTTPTransfer::~HTTPTransfer() {
  Abort();
  WaitFinished();
}

void HTTPTransfer::Abort() { mAbort.store(true); }

void HTTPTransfer::WaitFinished() {
  if (mThread.joinable()) mThread.join();
}

std::string HTTPTransfer::GetContent() const {
  std::lock_guard<std::mutex> lock(mContentLock);
  return mContent;
}

void HTTPTransfer::SendRequest(const std::string& requestText) {
  Abort();
  WaitFinished();
  mAbort.store(false);
  {
    std::lock_guard<std::mutex> lock(mContentLock);
    mContent.clear();
  }
  mResult.store(kIdle);
  mTransferId = gNextTransferId.fetch_add(1);
  mTarget = ParseHost(mHostText);
  mRecordedResult = -1;
  mResult.store(kInProgress);
  HttpDemoHook* hook = gDemoHook.load();
  mFromDemo = hook != nullptr && hook->IsPlayingHttp();
  // A played run repeats what the recorded run got: nothing is sent.
  if (mFromDemo) return;
  mThread = std::thread(&HTTPTransfer::Run, this, mTarget, requestText, mLimits);
}

int HTTPTransfer::GetResultCode() const {
  HttpDemoHook* hook = gDemoHook.load();
  if (hook == nullptr || mTransferId == 0) return mResult.load();
  if (mFromDemo) {
    int result = 0;
    std::string content;
    if (hook->FeedHttpResult(mTransferId, &result, &content)) {
      {
        std::lock_guard<std::mutex> lock(mContentLock);
        mContent = std::move(content);
      }
      // Demo bytes are outside input: a code outside the table reads as a socket error.
      mResult.store(result >= kAborted && result <= kSendFailed ? result : static_cast<int>(kSocketError));
    }
    return mResult.load();
  }
  const int result = mResult.load();
  if (result != mRecordedResult) {
    mRecordedResult = result;
    hook->RecordHttpResult(mTransferId, result, result == kInProgress ? std::string() : GetContent());
  }
  return result;
}

void HTTPTransfer::SetDemoHook(HttpDemoHook* hook) {
  gDemoHook.store(hook);
  if (hook != nullptr) gNextTransferId.store(1);
}

void HTTPTransfer::Finish(int result) {
  // An abort wins over whatever the thread was about to report.
  mResult.store(mAbort.load() ? static_cast<int>(kAborted) : result);
}

void HTTPTransfer::Run(Target target, std::string request, Limits limits) {
  if (target.mPort == 0) return Finish(kConnectFailed);

  // Resolve: a dotted address directly, otherwise a name lookup (IPv4, as the address
  // family of the original transfer).
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(target.mPort));
  if (::inet_pton(AF_INET, target.mHost.c_str(), &address.sin_addr) != 1) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (target.mHost.empty() ||
        ::getaddrinfo(target.mHost.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
      return Finish(kHostNotFound);
    }
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
  }
  if (mAbort.load()) return Finish(kAborted);

  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.Get() < 0) return Finish(kSocketError);

  // Connect, waiting for completion in steps.
  if (::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return Finish(kConnectFailed);
    const Wait wait = WaitFor(socket.Get(), POLLOUT, limits.mIdleTimeoutMs, mAbort);
    if (wait == Wait::kAborted) return Finish(kAborted);
    if (wait == Wait::kError) return Finish(kSocketError);
    int error = 0;
    socklen_t length = sizeof error;
    if (wait == Wait::kTimedOut ||
        ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      return Finish(kConnectFailed);
    }
  }

  // Send the whole request.
  size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t n = ::send(socket.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Wait wait = WaitFor(socket.Get(), POLLOUT, limits.mIdleTimeoutMs, mAbort);
      if (wait == Wait::kAborted) return Finish(kAborted);
      if (wait != Wait::kReady) return Finish(kSendFailed);
      continue;
    }
    return Finish(kSendFailed);
  }

  // Receive until the body is complete or the peer closes.
  HttpResponseParser parser(limits.mMaxLineBytes, limits.mMaxBodyBytes);
  char block[kReceiveBlock];
  size_t published = 0;
  auto publish = [&] {
    const std::string& body = parser.GetBody();
    if (body.size() == published) return;
    std::lock_guard<std::mutex> lock(mContentLock);
    mContent.append(body, published, std::string::npos);
    published = body.size();
  };
  while (!parser.IsComplete() && !parser.IsMalformed()) {
    const ssize_t n = ::recv(socket.Get(), block, sizeof block, 0);
    if (n > 0) {
      parser.Feed(block, static_cast<size_t>(n));
      publish();
      continue;
    }
    if (n == 0) {
      parser.FinishAtClose();
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Finish(kSocketError);
    const Wait wait = WaitFor(socket.Get(), POLLIN, limits.mIdleTimeoutMs, mAbort);
    if (wait == Wait::kAborted) return Finish(kAborted);
    if (wait != Wait::kReady) return Finish(kSocketError);
  }
  publish();

  // The status decides first (a 404 or 500 is reported as such, body or not); then a
  // response cut short is a broken connection, and one that is garbled or over the
  // limits is the server's fault.
  const std::string& status = parser.GetStatus();
  if (!status.empty() && status != "200") return Finish(status == "404" ? kNotFound : kOtherStatus);
  if (parser.IsMalformed()) return Finish(parser.EndedEarly() ? kSocketError : kOtherStatus);
  Finish(kCompleted);
}

}  // namespace Kivo
