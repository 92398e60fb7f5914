// A one-request HTTP server on 127.0.0.1 (ephemeral port) for crash-report upload tests:
// it accepts one connection, reads the request whole (headers, then Content-Length bytes
// of body), answers "200 OK" and keeps the bytes for the test. Gives up after `limit`.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace Kivo::test {

class UploadServer {
 public:
  // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads back
  // for HostText. The serving thread starts at once, so `limit` counts from construction.
  explicit UploadServer(std::chrono::milliseconds limit) : mLimit(limit) {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(mListen, 4);
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { Serve(); });
  }
  // Setting mStop lets Serve leave the wait for a connection within one 50 ms poll. The reading
  // loop checks only the deadline, not mStop.
  ~UploadServer() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    ::close(mListen);
  }
  UploadServer(const UploadServer&) = delete;
  UploadServer& operator=(const UploadServer&) = delete;

  std::string HostText() const { return "127.0.0.1:" + std::to_string(mPort); }
  // Waits for the request (or the limit) and returns it; empty when none came.
  std::string WaitForRequest() {
    // Joining blocks until Serve has finished, either after answering or at the deadline. After
    // that, mRequest can be read without racing the thread.
    if (mThread.joinable()) mThread.join();
    return mRequest;
  }

 private:
  void Serve() {
    const auto end = std::chrono::steady_clock::now() + mLimit;
    pollfd p{mListen, POLLIN, 0};
    // Polls 50 ms at a time until a connection is pending, a stop is requested or the deadline
    // passes.
    while (!mStop && std::chrono::steady_clock::now() < end && ::poll(&p, 1, 50) == 0) {
    }
    if (mStop || std::chrono::steady_clock::now() >= end) return;
    const int fd = ::accept(mListen, nullptr, nullptr);
    if (fd < 0) return;
    std::string request;
    char buffer[4096];
    size_t wanted = std::string::npos;
    while (std::chrono::steady_clock::now() < end) {
      pollfd c{fd, POLLIN, 0};
      if (::poll(&c, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // A closed connection or a receive error ends reading, and whatever arrived so far is kept.
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
      const size_t headersEnd = request.find("\r\n\r\n");
      // The expected total size is computed once, when the blank line ending the headers first
      // appears. For example, headers ending at offset 120 with "Content-Length: 30" give wanted =
      // 120 + 4 + 30 = 154. Only that exact spelling inside the headers counts, and otherwise the
      // body length is taken as 0.
      if (wanted == std::string::npos && headersEnd != std::string::npos) {
        const size_t at = request.find("Content-Length: ");
        const size_t length = at == std::string::npos || at > headersEnd
                                  ? 0
                                  : std::strtoul(request.c_str() + at + 16, nullptr, 10);
        wanted = headersEnd + 4 + length;
      }
      if (wanted != std::string::npos && request.size() >= wanted) break;
    }
    // The answer is sent even when reading stopped at the deadline with the request incomplete.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK";
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(fd);
    mRequest = request;
  }

  std::chrono::milliseconds mLimit;
  int mListen = -1;
  int mPort = 0;
  // This is atomic because the destructor writes it while the serving thread reads it.
  std::atomic<bool> mStop{false};
  std::string mRequest;
  std::thread mThread;
};

}  // namespace Kivo::test
