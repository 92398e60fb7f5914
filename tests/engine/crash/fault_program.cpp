// A program that installs the crash handler and then faults on purpose, for the
// end-to-end crash tests. Usage:
//   crash-fault-program REPORTER FOLDER HOST ATTACHMENT KIND
// REPORTER: the kivo-crash-reporter to start; FOLDER: where crash.txt goes; HOST: the
// upload host ("-" for none); ATTACHMENT: a file handed over as the attachment ("-" for
// none); KIND: segv | fpe | exception | nohost-app (no application: no CrashHost).
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/crash/crash_handler.h"
#include "engine/crash/crash_protocol.h"

namespace {

class ProgramHost : public Kivo::CrashHost {
 public:
  explicit ProgramHost(std::string attachment) : mAttachment(std::move(attachment)) {}
  void OnCrashHideWindow() override { fprintf(stderr, "fault program: window hidden\n"); }
  std::string GetCrashReportHeader() override {
    return "Product: Fault Program\r\nVersion: 9.8.7\r\n";
  }
  std::string PrepareCrashAttachment() override { return mAttachment; }

 private:
  std::string mAttachment;
};

// Kept out of line so that each keeps its own frame and name in the trace; sanitizer
// builds leave them alone, so that the faults reach the handler.
// The targets go through volatile variables so that the compiler cannot see (and fold)
// the null pointer or the zero.
int* volatile gNull = nullptr;
volatile int gZero = 0;

__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull() {
  *gNull = 42;  // the faulting line of the "segv" case
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int DivideByZero() {
  return 1000 / gZero;  // the faulting line of the "fpe" case
}

__attribute__((noinline)) void ThrowUnhandled() {
  throw std::runtime_error("the level table is empty");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s REPORTER FOLDER HOST ATTACHMENT KIND\n", argv[0]);
    return 2;
  }
  const std::string host = strcmp(argv[3], "-") == 0 ? "" : argv[3];
  const std::string attachment = strcmp(argv[4], "-") == 0 ? "" : argv[4];
  const std::string kind = argv[5];
  std::string error;
  if (!Kivo::CrashHandler::Install(argv[1], &error)) {
    fprintf(stderr, "fault program: %s\n", error.c_str());
    return 3;
  }
  Kivo::CrashHandler::SetField(Kivo::CrashProtocol::kFieldProduct, "Fault Program");
  Kivo::CrashHandler::SetField(Kivo::CrashProtocol::kFieldVersion, "9.8.7");
  Kivo::CrashHandler::SetField(Kivo::CrashProtocol::kFieldFolder, argv[2]);
  Kivo::CrashHandler::SetField(Kivo::CrashProtocol::kFieldUploadHost, host);
  Kivo::CrashHandler::SetField(Kivo::CrashProtocol::kFieldRenderer, "Test Renderer 1.0");
  Kivo::CrashHandler::SetField(Kivo::CrashProtocol::kFieldAudioDevice, "Test Audio Device");
  ProgramHost programHost(attachment);
  if (kind != "nohost-app") Kivo::CrashHandler::SetHost(&programHost);

  if (kind == "segv" || kind == "nohost-app") WriteThroughNull();
  if (kind == "fpe") printf("%d\n", DivideByZero());
  if (kind == "exception") ThrowUnhandled();
  fprintf(stderr, "fault program: no fault for kind %s\n", kind.c_str());
  return 4;
}
