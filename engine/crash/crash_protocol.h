// The hand-over between a faulting process and its crash reporter: framed messages over
// one AF_UNIX stream socket. The faulting side writes a FaultRecord (raw, both ends are
// the same build), then text fields, then kDone; the reporter answers one byte,
// kReportWritten, once crash.txt is on disk.
//
// Frame: MessageHeader {magic, type, length} followed by `length` payload bytes. A field's
// payload is "<name>\0<value>". Lengths above kMaxPayload are refused by the reader.
//
// Threads and signals: EncodeField/AppendField allocate (main thread, before a fault);
// SendAll is async-signal-safe (send with MSG_NOSIGNAL: a gone reporter never raises
// SIGPIPE). MessageReader runs in the reporter only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kivo::CrashProtocol {

constexpr uint32_t kMagic = 0x4B435231;  // "KCR1"
constexpr uint32_t kMaxPayload = 1u << 20;
constexpr int kMaxFrames = 64;
constexpr int kMaxRegisters = 32;
constexpr size_t kNoteBytes = 512;
constexpr char kReportWritten = 'R';

enum MessageType : uint32_t { kFault = 1, kField = 2, kDone = 3 };

struct MessageHeader {
  uint32_t mMagic = kMagic;
  uint32_t mType = 0;
  uint32_t mLength = 0;
};

// Register sets the record may carry (the reporter names them by this tag).
enum class RegisterSet : uint32_t { kNone = 0, kX86_64 = 1 };

// What the signal handler knows about the fault. Plain data, filled without allocation.
struct FaultRecord {
  int32_t mSignal = 0;
  int32_t mSignalCode = 0;       // siginfo si_code
  uint64_t mDataAddress = 0;     // siginfo si_addr (the address touched, for SEGV/BUS)
  uint64_t mPc = 0;              // the faulting instruction
  uint64_t mFramePointer = 0;    // at the fault
  int32_t mPid = 0;
  int32_t mThreadId = 0;         // kernel thread id of the faulting thread
  RegisterSet mRegisterSet = RegisterSet::kNone;
  uint32_t mRegisterCount = 0;
  uint64_t mRegisters[kMaxRegisters] = {};  // the set's order (see crash_report.cpp)
  uint32_t mFrameCount = 0;
  uint64_t mFrames[kMaxFrames] = {};        // return addresses; [0] is the faulting pc
  char mNote[kNoteBytes] = {};              // an unhandled exception's text, or empty
};

// Field names the reporter understands.
inline constexpr const char* kFieldProduct = "product";
inline constexpr const char* kFieldVersion = "version";
inline constexpr const char* kFieldFolder = "folder";        // where crash.txt goes
inline constexpr const char* kFieldUploadHost = "host";      // empty: no "Send Report"
inline constexpr const char* kFieldRenderer = "renderer";    // OpenGL renderer line
inline constexpr const char* kFieldAudioDevice = "audio";    // OpenAL device line
inline constexpr const char* kFieldHeader = "header";        // the application's header
inline constexpr const char* kFieldAttachment = "attachment";  // file to send along
inline constexpr const char* kFieldHasApplication = "app";   // "1" when an application exists

// Appends one framed field to `out`.
void AppendField(std::string* out, const std::string& name, const std::string& value);
// Sends every byte; false when the peer is gone. Async-signal-safe.
bool SendAll(int fd, const void* data, size_t length);
// Sends one framed message. Async-signal-safe.
bool SendMessage(int fd, MessageType type, const void* payload, uint32_t length);

// Reads framed messages with a time-out per message.
class MessageReader {
 public:
  explicit MessageReader(int fd) : mFd(fd) {}
  enum class Status { kMessage, kEndOfStream, kTimeout, kBadData };
  // Waits up to timeoutMs (-1: for ever) for the next message.
  Status Next(int timeoutMs, MessageType* type, std::string* payload);

 private:
  bool ReadExactly(void* out, size_t length, int timeoutMs, Status* status);
  int mFd;
};

// Splits a field payload "<name>\0<value>"; false when there is no NUL.
bool SplitField(const std::string& payload, std::string* name, std::string* value);

}  // namespace Kivo::CrashProtocol
