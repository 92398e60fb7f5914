/*
 * Carries the reporter process through one crash. It reads a fault record from the program's
 * socket and resolves each stack frame with a Symbolizer while the faulting process still waits.
 * It then gathers name/value fields until the program says it is done, dies or stalls. WriteReport
 * turns the record, frames, system lines and fields into the report text, writes it and sends one
 * byte telling the program it may end. RunWindows reuses that report and those fields for the
 * clipboard, the dialogs and the upload request. The calls must come in that order, since each
 * reads state (mRecord, mFrames, mFields, mReport) that the one before fills.
 */
#include "engine/crash/reporter/crash_reporter.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/base/atomic_file.h"
#include "engine/base/paths.h"
#include "engine/crash/reporter/report_dialogs.h"
#include "engine/crash/reporter/report_upload.h"
#include "engine/crash/reporter/symbolizer.h"
#include "engine/net/http_transfer.h"
#include "engine/platform/platform.h"

namespace Kivo {
namespace {

// Each wait for a further field message gives up after this many milliseconds, so a stalled
// program cannot hold back the report.
constexpr int kFieldsTimeoutMs = 15000;
// 64 MiB (64 << 20 bytes); a larger attachment is not read, and the upload goes without it.
constexpr size_t kMaxAttachmentBytes = 64u << 20;

// Reads the file whole into `out`. It gets the size by seeking to the end and then rewinds. It
// returns false when the file cannot be opened, when its size is unknown or above `limit`, or when
// the read comes up short.
bool ReadWholeFile(const std::string& path, size_t limit, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // tellg gives -1 on failure, which the negative check catches before the size is cast.
  if (size < 0 || static_cast<size_t>(size) > limit) return false;
  in.seekg(0);
  out->assign(static_cast<size_t>(size), '\0');
  return static_cast<bool>(in.read(out->data(), size));
}

}  // namespace

CrashReporter::CrashReporter(int socketFd) : mSocket(socketFd) {}

// A negative descriptor means there is nothing to close.
CrashReporter::~CrashReporter() {
  if (mSocket >= 0) close(mSocket);
}

// A missing field reads as empty, and callers treat that as unset (no data folder, no upload host,
// no application).
std::string CrashReporter::GetField(const std::string& name) const {
  auto it = mFields.find(name);
  return it == mFields.end() ? std::string() : it->second;
}

bool CrashReporter::WaitForFault() {
  CrashProtocol::MessageReader reader(mSocket);
  for (;;) {
    CrashProtocol::MessageType type;
    std::string payload;
    // A timeout of -1 waits without limit. Any status other than a message means no fault will
    // come, as when the program ends normally.
    if (reader.Next(-1, &type, &payload) != CrashProtocol::MessageReader::Status::kMessage)
      return false;
    // Messages of other types that arrive before the fault are skipped.
    if (type != CrashProtocol::kFault) continue;
    // A payload of the wrong size cannot be a FaultRecord, so it is dropped and the wait goes on
    // instead of copying partial bytes.
    if (payload.size() != sizeof(mRecord)) {
      fprintf(stderr, "crash reporter: a fault record of %zu bytes (expected %zu) is ignored\n",
              payload.size(), sizeof(mRecord));
      continue;
    }
    memcpy(&mRecord, payload.data(), sizeof(mRecord));
    break;
  }
  // The note is forced to end in a terminator, so later string use stops inside the buffer
  // whatever the sender wrote.
  mRecord.mNote[sizeof(mRecord.mNote) - 1] = '\0';
  // Both counts are clamped to their array sizes before any loop indexes the frames or registers
  // with them.
  if (mRecord.mFrameCount > CrashProtocol::kMaxFrames) mRecord.mFrameCount = CrashProtocol::kMaxFrames;
  if (mRecord.mRegisterCount > CrashProtocol::kMaxRegisters)
    mRecord.mRegisterCount = CrashProtocol::kMaxRegisters;

  // The modules are listed now, while the faulting process waits for us.
  Symbolizer symbolizer(mRecord.mPid);
  if (!symbolizer.IsValid()) fprintf(stderr, "crash reporter: %s\n", symbolizer.GetError().c_str());
  for (uint32_t i = 0; i < mRecord.mFrameCount; ++i) {
    // The second argument is false only for frame 0, the faulting frame.
    ResolvedFrame frame = symbolizer.Resolve(mRecord.mFrames[i], i > 0);
    // Only the faulting frame gets a frame pointer; the record carries just one.
    if (i == 0) frame.mFramePointer = mRecord.mFramePointer;
    mFrames.push_back(frame);
  }
  CollectFields();
  return true;
}

void CrashReporter::CollectFields() {
  CrashProtocol::MessageReader reader(mSocket);
  for (;;) {
    CrashProtocol::MessageType type;
    std::string payload;
    if (reader.Next(kFieldsTimeoutMs, &type, &payload) != CrashProtocol::MessageReader::Status::kMessage)
      return;  // the program died or stalled: report what there is
    if (type == CrashProtocol::kDone) return;
    std::string name, value;
    // Messages that are not fields, and fields that fail to split, are ignored. A repeated name
    // keeps its last value.
    if (type == CrashProtocol::kField && CrashProtocol::SplitField(payload, &name, &value))
      mFields[name] = value;
  }
}

bool CrashReporter::WriteReport() {
  SystemInfo system = ReadSystemInfo();
  // Renderer and audio device come from the program's fields and replace what ReadSystemInfo put
  // there; an absent field gives an empty string.
  system.mRenderer = GetField(CrashProtocol::kFieldRenderer);
  system.mAudioDevice = GetField(CrashProtocol::kFieldAudioDevice);
  // The header is used only when the program sent the application flag as exactly "1".
  const std::string header =
      GetField(CrashProtocol::kFieldHasApplication) == "1" ? GetField(CrashProtocol::kFieldHeader)
                                                            : std::string();
  mReport = BuildCrashReport(mRecord, mFrames, system, header);

  bool written = false;
  const std::string folder = GetField(CrashProtocol::kFieldFolder);
  if (folder.empty()) {
    fprintf(stderr, "crash reporter: no data folder: crash.txt is not written\n");
  } else {
    // A slash is added only when the folder lacks one, so "data" and "data/" both give
    // "data/crash.txt".
    mReportPath = folder + (folder.back() == '/' ? "" : "/") + "crash.txt";
    std::string error;
    AtomicWriteOptions options;
    options.mCreateFolders = true;
    // The file gets one more "\r\n" than the report text, so its last line is ended too.
    written = WriteFileAtomic(mReportPath, mReport + "\r\n", options, &error);
    if (written)
      fprintf(stderr, "crash reporter: wrote %s\n", mReportPath.c_str());
    else
      fprintf(stderr, "crash reporter: cannot write %s %s\n", mReportPath.c_str(), error.c_str());
  }
  // The program may end now.
  char done = CrashProtocol::kReportWritten;
  // This byte is sent in both branches, so the program is released whether or not the file was
  // written.
  CrashProtocol::SendAll(mSocket, &done, 1);
  return written;
}

int CrashReporter::RunWindows(Platform& platform, ReporterScript* script) {
  // The report is copied to the clipboard before any window opens, so it is there even if the
  // player closes at once.
  platform.SetClipboardText(mReport);
  const std::string host = GetField(CrashProtocol::kFieldUploadHost);
  const bool hasApplication = GetField(CrashProtocol::kFieldHasApplication) == "1";
  ReportDialogs dialogs(platform, script);
  // Any answer other than Send Report ends here with -1, and nothing is sent.
  if (!dialogs.RunErrorWindow(mReport, !host.empty(), hasApplication)) return -1;
  CrashUpload upload;
  if (!dialogs.RunDetailsWindow(hasApplication, &upload.mUserText)) return -1;
  upload.mHost = host;
  upload.mProduct = GetField(CrashProtocol::kFieldProduct);
  upload.mVersion = GetField(CrashProtocol::kFieldVersion);
  // With an empty stack a default frame is used, whose section and offset are zero.
  upload.mErrorTitle = FormatErrorTitle(mFrames.empty() ? ResolvedFrame() : mFrames.front());
  upload.mErrorText = mReport;
  const std::string attachment = GetField(CrashProtocol::kFieldAttachment);
  if (!attachment.empty()) {
    // A missing, unreadable or oversized attachment leaves mHasAttachment false, and the report is
    // still sent.
    upload.mHasAttachment = ReadWholeFile(attachment, kMaxAttachmentBytes, &upload.mAttachment);
    if (!upload.mHasAttachment)
      fprintf(stderr, "crash reporter: attachment %s not readable; sent without it\n",
              attachment.c_str());
  }
  HTTPTransfer transfer;
  transfer.SetHost(host);
  // The progress window sends the request itself and returns the transfer's last result code.
  return dialogs.RunProgressWindow(transfer, BuildUploadRequest(upload));
}

}  // namespace Kivo
