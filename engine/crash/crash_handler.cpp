#include "engine/crash/crash_handler.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "engine/crash/crash_protocol.h"

extern char** environ;

namespace Kivo {
namespace {

using CrashProtocol::FaultRecord;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr unsigned kWholeHandlerSeconds = 20;  // alarm: the process never outlives it
constexpr int kWaitForReportMs = 10000;
constexpr size_t kAltStackBytes = 256 * 1024;   // backtrace and the host need room

// Everything the handlers read. Written on the main thread before a fault; the handler
// reads the atomics only.
struct State {
  bool mInstalled = false;
  int mSocket = -1;             // our end of the reporter's socket
  pid_t mReporterPid = -1;
  struct sigaction mPrevious[kSignalCount];
  std::terminate_handler mPreviousTerminate = nullptr;
  void* mAltStack = nullptr;
  std::mutex mFieldsLock;                    // SetField callers
  std::map<std::string, std::string> mFields;
  std::atomic<const std::string*> mFieldBlock{nullptr};  // framed fields, immutable
  // Every block made, the current one last: a handler on another thread may still be
  // sending an older one, so none is freed (fields change a handful of times per run).
  std::vector<std::unique_ptr<std::string>> mFieldBlocks;
  std::atomic<CrashHost*> mHost{nullptr};
  std::atomic<int> mHandlingThread{0};      // kernel id of the thread reporting; 0 = none
  FaultRecord mRecord;                       // filled by the one handler that runs
  // "<folder>/crash.txt" for the handler's own short report when the reporter is gone;
  // set with the folder field, empty = none. NUL-terminated.
  char mFallbackPath[4096] = {};
  char mNote[CrashProtocol::kNoteBytes] = {};  // set by the terminate handler
};

State& GetState() {
  static State* state = new State();  // never destroyed: handlers may run at exit
  return *state;
}

void CopyNote(const char* text) {
  State& s = GetState();
  size_t n = strnlen(text, sizeof(s.mNote) - 1);
  memcpy(s.mNote, text, n);
  s.mNote[n] = '\0';
}

// std::terminate: the unhandled exception's type and text become the report's note;
// abort() then raises SIGABRT, which the signal handler reports.
[[noreturn]] void OnTerminate() {
  std::string note = "unhandled C++ exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      int status = 0;
      char* type = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
      note += std::string(" (") + (status == 0 && type != nullptr ? type : typeid(e).name()) +
              "): " + e.what();
      free(type);
    } catch (...) {
      note += " of a type not derived from std::exception";
    }
  } else {
    note = "std::terminate called without an active exception";
  }
  CopyNote(note.c_str());
  abort();
}

void FillRegisters(FaultRecord* record, const void* context) {
#if defined(__x86_64__)
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
  record->mRegisterSet = CrashProtocol::RegisterSet::kX86_64;
  record->mRegisterCount = NGREG < CrashProtocol::kMaxRegisters ? NGREG : CrashProtocol::kMaxRegisters;
  for (uint32_t i = 0; i < record->mRegisterCount; ++i)
    record->mRegisters[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
  record->mPc = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
  record->mFramePointer = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RBP]);
#else
  (void)context;
  record->mRegisterSet = CrashProtocol::RegisterSet::kNone;
#endif
}

// Return addresses from the faulting instruction outwards: backtrace() starts in this
// handler, so the frames up to the signal trampoline are dropped.
void FillFrames(FaultRecord* record) {
  void* raw[CrashProtocol::kMaxFrames + 8];
  int count = backtrace(raw, CrashProtocol::kMaxFrames + 8);
  int first = -1;
  for (int i = 0; i < count; ++i) {
    if (reinterpret_cast<uint64_t>(raw[i]) == record->mPc) {
      first = i;
      break;
    }
  }
  uint32_t n = 0;
  if (first < 0) {
    // The faulting frame was not found (no unwind information there): start with the
    // pc and keep what the unwinder gave past the handler's own two frames.
    record->mFrames[n++] = record->mPc;
    first = count > 3 ? 3 : count;
  } else {
    record->mFrames[n++] = record->mPc;
    ++first;
  }
  for (int i = first; i < count && n < static_cast<uint32_t>(CrashProtocol::kMaxFrames); ++i)
    record->mFrames[n++] = reinterpret_cast<uint64_t>(raw[i]);
  record->mFrameCount = n;
}

// Ends the process with the signal's default action (a core dump where enabled).
[[noreturn]] void DieWith(int signal) {
  struct sigaction dfl;
  memset(&dfl, 0, sizeof(dfl));
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);
}

// Async-signal-safe text building for the fallback report.
class SafeText {
 public:
  void Add(const char* text) {
    while (*text != '\0' && mLength < sizeof(mBuffer)) mBuffer[mLength++] = *text++;
  }
  void AddHex(uint64_t value, int minDigits) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789ABCDEF"[value & 0xF];
      value >>= 4;
    } while (value != 0 && n < 16);
    while (n < minDigits && n < 16) digits[n++] = '0';
    while (n > 0 && mLength < sizeof(mBuffer)) mBuffer[mLength++] = digits[--n];
  }
  void Reset() { mLength = 0; }
  const char* Data() const { return mBuffer; }
  size_t Length() const { return mLength; }

 private:
  char mBuffer[8192];
  size_t mLength = 0;
};

// Without a reporter: the fault and the raw return addresses, so that something is left.
void WriteFallbackReport(const State& s, const FaultRecord& record) {
  if (s.mFallbackPath[0] == '\0') return;
  int fd = open(s.mFallbackPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static SafeText text;  // 8 KiB, kept off the alternate stack
  text.Reset();
  text.Add("Exception: signal (code 0x");
  text.AddHex(static_cast<uint32_t>(record.mSignal), 1);
  text.Add(") at address ");
  text.AddHex(record.mPc, 8);
  text.Add(" in thread ");
  text.AddHex(static_cast<uint32_t>(record.mThreadId), 1);
  text.Add("\r\nThe crash reporter was not running: addresses only.\r\n\r\n");
  for (uint32_t i = 0; i < record.mFrameCount; ++i) {
    text.AddHex(record.mFrames[i], 8);
    text.Add("\r\n");
  }
  const char* p = text.Data();
  size_t left = text.Length();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

void SendField(int fd, const char* name, const std::string& value) {
  std::string framed;
  CrashProtocol::AppendField(&framed, name, value);
  CrashProtocol::SendAll(fd, framed.data(), framed.size());
}

void OnFault(int signal, siginfo_t* info, void* context) {
  State& s = GetState();
  const int thread = static_cast<int>(syscall(SYS_gettid));
  int reporting = 0;
  if (!s.mHandlingThread.compare_exchange_strong(reporting, thread)) {
    // A fault inside the handler (stage 2) ends the process now; another thread's fault
    // waits: the report under way ends the process (within its alarm).
    if (reporting == thread) DieWith(signal);
    for (;;) pause();
  }
  alarm(kWholeHandlerSeconds);
  const int fd = s.mSocket;

  // Stage 1: async-signal-safe.
  FaultRecord& record = s.mRecord;
  record.mSignal = signal;
  record.mSignalCode = info != nullptr ? info->si_code : 0;
  record.mDataAddress = info != nullptr ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
  record.mPid = static_cast<int32_t>(getpid());
  record.mThreadId = thread;
  FillRegisters(&record, context);
  FillFrames(&record);
  memcpy(record.mNote, s.mNote, sizeof(record.mNote));
  bool reporterAlive = CrashProtocol::SendMessage(fd, CrashProtocol::kFault, &record,
                                                  sizeof(record));
  if (const std::string* block = s.mFieldBlock.load())
    reporterAlive = reporterAlive && CrashProtocol::SendAll(fd, block->data(), block->size());

  if (!reporterAlive) WriteFallbackReport(s, record);

  // Stage 2: the application's part, best effort.
  if (reporterAlive) {
    if (CrashHost* host = s.mHost.load()) {
      SendField(fd, CrashProtocol::kFieldHasApplication, "1");
      host->OnCrashHideWindow();
      SendField(fd, CrashProtocol::kFieldHeader, host->GetCrashReportHeader());
      SendField(fd, CrashProtocol::kFieldAttachment, host->PrepareCrashAttachment());
    }
    CrashProtocol::SendMessage(fd, CrashProtocol::kDone, nullptr, 0);

    // Stage 3: wait until crash.txt is written; a reporter that ended without saying
    // so leaves the short report.
    char reply = 0;
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kWaitForReportMs) > 0 && read(fd, &reply, 1) != 1) reply = 0;
    if (reply != CrashProtocol::kReportWritten) WriteFallbackReport(s, record);
  }
  DieWith(signal);
}

void RebuildFieldBlock(State& s) {
  std::string block;
  for (const auto& [name, value] : s.mFields) CrashProtocol::AppendField(&block, name, value);
  s.mFieldBlocks.push_back(std::make_unique<std::string>(std::move(block)));
  s.mFieldBlock.store(s.mFieldBlocks.back().get());
}

// Keeps the compiler from folding the test fault away: the write goes through a pointer
// it cannot see the value of.
int* volatile gTestFaultTarget = nullptr;

}  // namespace

bool CrashHandler::Install(const std::string& reporterPath, std::string* error) {
  State& s = GetState();
  if (s.mInstalled) {
    *error = "the crash handler is already installed";
    return false;
  }
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    *error = std::string("socketpair: ") + strerror(errno);
    return false;
  }
  // The reporter gets its end as fd 3; ours stays close-on-exec so that programs we start
  // later (a URL opener) do not keep the reporter waiting.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
  char* argv[] = {const_cast<char*>(reporterPath.c_str()), const_cast<char*>("--socket=3"),
                  nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, reporterPath.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(sockets[1]);
  if (rc != 0) {
    close(sockets[0]);
    *error = "cannot start the crash reporter " + reporterPath + ": " + strerror(rc);
    return false;
  }
  s.mSocket = sockets[0];
  s.mReporterPid = pid;

  // Warm backtrace up: its first call loads the unwinder, which a handler must not do.
  void* warm[4];
  backtrace(warm, 4);

  stack_t stack;
  memset(&stack, 0, sizeof(stack));
  s.mAltStack = malloc(kAltStackBytes);
  stack.ss_sp = s.mAltStack;
  stack.ss_size = kAltStackBytes;
  sigaltstack(&stack, nullptr);

  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &s.mPrevious[i]);
  s.mPreviousTerminate = std::set_terminate(OnTerminate);
  s.mInstalled = true;
  return true;
}

void CrashHandler::Uninstall() {
  State& s = GetState();
  if (!s.mInstalled) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &s.mPrevious[i], nullptr);
  std::set_terminate(s.mPreviousTerminate);
  close(s.mSocket);
  s.mSocket = -1;
  // The reporter sees the end of its socket and exits; it is our child.
  int status = 0;
  while (waitpid(s.mReporterPid, &status, 0) < 0 && errno == EINTR) {
  }
  s.mReporterPid = -1;
  s.mInstalled = false;
}

bool CrashHandler::IsInstalled() { return GetState().mInstalled; }

void CrashHandler::SetHost(CrashHost* host) { GetState().mHost.store(host); }

void CrashHandler::SetField(const std::string& name, const std::string& value) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mFieldsLock);
  s.mFields[name] = value;
  RebuildFieldBlock(s);
  if (name == CrashProtocol::kFieldFolder) {
    // The folder is made now: the handler's short report cannot make folders safely.
    for (size_t slash = value.find('/', 1); !value.empty(); slash = value.find('/', slash + 1)) {
      mkdir(value.substr(0, slash).c_str(), 0755);
      if (slash == std::string::npos) break;
    }
    const std::string path =
        value.empty() ? std::string() : value + (value.back() == '/' ? "" : "/") + "crash.txt";
    const size_t n = path.size() < sizeof(s.mFallbackPath) ? path.size() : 0;
    memcpy(s.mFallbackPath, path.data(), n);
    s.mFallbackPath[n] = '\0';
  }
}

// Sanitizer builds must not catch the test fault first: it has to reach the handler.
__attribute__((noinline, no_sanitize("address", "undefined"))) void CrashHandler::RaiseTestFault() {
  if (!IsInstalled()) return;
  *gTestFaultTarget = 0x4B;
}

std::string CrashHandler::DefaultReporterPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string();
  return exe.substr(0, slash + 1) + "kivo-crash-reporter";
}

}  // namespace Kivo
