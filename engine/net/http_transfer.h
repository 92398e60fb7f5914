// HTTPTransfer: sends one HTTP request to a configured host on a background thread and
// collects the response; the caller polls GetResultCode from its own thread (a window
// timer, or the crash reporter's progress window).
//
// Runs on POSIX sockets (non-blocking connect, poll in 100 ms steps so that Abort is
// seen within about 100 ms). Every wait is bounded: no progress for Limits::mIdleTimeoutMs
// ends the transfer with a failure result, and a response larger than the limits is a
// failure, never unbounded memory.
//
// Result codes (what callers rely on):
//   0 aborted, 1 idle, 2 in progress, 3 the server answered "404", 4 the server answered
//   a status other than "200" (or a response that is not HTTP, or one over the limits),
//   5 completed, 6 socket error (also: the connection dropped before the response was
//   complete, or no data for the idle time-out while receiving), 7 host not found,
//   8 connection failed (refused or timed out), 9 sending failed.
// A status other than 200 still reads the body: GetContent then holds the server's text.
//
// Threads: SendRequest, Abort, WaitFinished and the destructor on the caller's thread;
// GetResultCode and GetContent from any thread (the content is complete once the result
// has left 2). The destructor aborts and waits for a running transfer.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace Kivo {

// What a demo (recorded or played run) needs of transfers; the application object
// implements it while a demo runs and installs it with HTTPTransfer::SetDemoHook. Called
// on the thread that calls SendRequest and polls GetResultCode (with a hook installed,
// that must be the main thread: a demo stream is not shared between threads).
class HttpDemoHook {
 public:
  virtual ~HttpDemoHook() = default;
  // True while a demo plays: a transfer then starts no thread, and its results come from
  // FeedHttpResult.
  virtual bool IsPlayingHttp() const = 0;
  // Recording: the result of transfer `transferId` changed; `content` is empty while the
  // transfer is in progress.
  virtual void RecordHttpResult(int transferId, int result, const std::string& content) = 0;
  // Playback: takes the result of `transferId` recorded for the current update, if one is
  // due (true), else false and nothing changes.
  virtual bool FeedHttpResult(int transferId, int* result, std::string* content) = 0;
};

class HTTPTransfer {
 public:
  enum Result {
    kAborted = 0,
    kIdle = 1,
    kInProgress = 2,
    kNotFound = 3,
    kOtherStatus = 4,
    kCompleted = 5,
    kSocketError = 6,
    kHostNotFound = 7,
    kConnectFailed = 8,
    kSendFailed = 9,
  };

  struct Limits {
    size_t mMaxBodyBytes = 16u << 20;   // larger bodies end with kOtherStatus
    size_t mMaxLineBytes = 8192;        // longest status, header or chunk-size line
    int mIdleTimeoutMs = 30000;         // connect, send or receive without progress
  };

  // The parts of a configured host string: "http://example.org:8080/upload" gives
  // protocol "http:", host "example.org", port 8080, path "/upload". Without "//" the
  // whole text is host[:port][/path]; the port defaults to 80 and the path to "/".
  // A port that is not a number from 1 to 65535 leaves port 0 (the transfer then fails
  // with kConnectFailed).
  struct Target {
    std::string mProtocol;
    std::string mHost;
    int mPort = 80;
    std::string mPath = "/";
  };
  static Target ParseHost(const std::string& host);

  HTTPTransfer() = default;
  ~HTTPTransfer();
  HTTPTransfer(const HTTPTransfer&) = delete;
  HTTPTransfer& operator=(const HTTPTransfer&) = delete;

  // The host every following request goes to (see Target).
  void SetHost(const std::string& host) { mHostText = host; }
  const std::string& GetHost() const { return mHostText; }
  void SetLimits(const Limits& limits) { mLimits = limits; }

  // Aborts and waits for a transfer still running, resets the state (result 1, empty
  // content), takes the next transfer id, parses the configured host and starts the
  // transfer thread with `requestText` sent as it is (result 2).
  void SendRequest(const std::string& requestText);
  // Polls: the current result. With a demo hook installed, a recorded run writes every
  // change of it to the demo, and a played run takes it from the demo.
  int GetResultCode() const;
  std::string GetContent() const;
  // The target of the current transfer, as parsed by SendRequest.
  const Target& GetTarget() const { return mTarget; }
  // Process-wide, increasing (from 1 again when a demo hook is installed); 0 before the
  // first SendRequest.
  int GetTransferId() const { return mTransferId; }
  // Asks a running transfer to stop; it ends with result 0 within about 100 ms.
  void Abort();
  // Returns once the transfer thread has ended (at once when none runs).
  void WaitFinished();

  // The process-wide demo hook (not owned; null: none). Set on the main thread while no
  // transfer is in use, and cleared before the hook is destroyed. Installing a hook
  // numbers the following transfers from 1 again, so a demo's transfer ids do not depend
  // on what ran before it.
  static void SetDemoHook(HttpDemoHook* hook);

 private:
  void Run(Target target, std::string request, Limits limits);
  void Finish(int result);

  std::string mHostText;
  Limits mLimits;
  Target mTarget;
  int mTransferId = 0;
  // Mutable: a poll during playback takes the result and content from the demo.
  mutable std::atomic<int> mResult{kIdle};
  std::atomic<bool> mAbort{false};
  mutable std::mutex mContentLock;
  mutable std::string mContent;  // under mContentLock
  std::thread mThread;
  bool mFromDemo = false;           // started during playback: no thread, fed from the demo
  mutable int mRecordedResult = -1; // the last result written to a recorded demo
};

}  // namespace Kivo
