// The crash handler end to end: a program that installs it faults for real (null write,
// division by zero, an unhandled exception); the reporter it started writes crash.txt
// with a symbolised trace naming the faulting function and line, and, scripted like a
// player, sends the report to a local server. The faulting program must end within the
// handler's time bound.
#include "engine/crash/crash_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/upload_server.h"

namespace Kivo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The reporter and fault program are separate executables in the build tree; the tests skip when
// either one is missing.
const std::string kReporter = std::string(KIVO_BINARY_DIR) + "/bin/kivo-crash-reporter";
const std::string kProgram = std::string(KIVO_BINARY_DIR) + "/tests/crash-fault-program";
const std::string kProgramSource = std::string(KIVO_SOURCE_DIR) + "/tests/engine/crash/fault_program.cpp";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line of fault_program.cpp that carries `marker`.
int SourceLine(const std::string& marker) {
  // Looks up line numbers by marker text, so the expected line in a trace follows edits to the
  // fault program.
  std::ifstream in(kProgramSource);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find(marker) != std::string::npos) return number;
  return -1;
}

struct Outcome {
  // Set to -1 when the program had to be killed, and to 0 when it exited instead of being ended by
  // a signal.
  int signal = 0;         // the signal that ended the program; -1 when it had to be killed
  double seconds = 0;
  std::string report;     // crash.txt
  std::string log;        // the program's and the reporter's stderr
};

// Runs the fault program; waits (bounded) for it to end and for the reporter's last
// word `reporterDone` in the log.
Outcome RunFault(const test::TempDir& dir, const std::string& kind, const std::string& host,
                 const std::string& attachment, const std::string& script,
                 const std::string& reporterDone) {
  // One log collects the program's stdout and stderr, and the started reporter's output as well,
  // since the log is the only place checked for the reporter's last word.
  const std::string log = dir.File("fault.log");
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    // The script drives the reporter's window like a player. The runtime folder and offscreen
    // video driver keep the run inside the temporary folder and off any display.
    setenv("KIVO_CRASH_REPORTER_SCRIPT", script.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Arguments in order: reporter, data folder, upload host, demo attachment and fault kind, with
    // "-" standing for none.
    execl(kProgram.c_str(), kProgram.c_str(), kReporter.c_str(), dir.File("data").c_str(),
          host.empty() ? "-" : host.c_str(), attachment.empty() ? "-" : attachment.c_str(),
          kind.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  // Polls every 20 ms, giving up after 30 s with SIGKILL so a hung handler cannot stall the suite.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - start > 30s) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      outcome.signal = -1;
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (outcome.signal == 0) outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // crash.txt is read as soon as the program ends, so it must already be complete at that point.
  outcome.report = ReadFile(dir.File("data/crash.txt"));
  // The reporter outlives the faulting program, so the log is polled for up to 60 s until its
  // final message appears.
  const auto logEnd = Clock::now() + 60s;
  while (Clock::now() < logEnd && ReadFile(log).find(reporterDone) == std::string::npos)
    std::this_thread::sleep_for(50ms);
  outcome.log = ReadFile(log);
  return outcome;
}

// True when both the reporter and the fault program exist and can be executed.
bool Built() { return access(kReporter.c_str(), X_OK) == 0 && access(kProgram.c_str(), X_OK) == 0; }

// The parts of a multipart body, in order: {disposition line, part headers, value}.
struct Part {
  std::string mDisposition;
  std::string mHeaders;
  std::string mValue;
};
// Walks a multipart body from delimiter to delimiter. For example,
// "--B\r\nH\r\n\r\nv\r\n--B--\r\n" yields one part with header "H" and value "v". closed is set
// only when "--B--\r\n" ends the body exactly.
std::vector<Part> SplitParts(const std::string& body, const std::string& boundary, bool* closed) {
  std::vector<Part> parts;
  const std::string delimiter = "--" + boundary;
  size_t at = 0;
  *closed = false;
  while (body.compare(at, delimiter.size(), delimiter) == 0) {
    at += delimiter.size();
    if (body.compare(at, 4, "--\r\n") == 0) {
      *closed = at + 4 == body.size();
      break;
    }
    const size_t headersEnd = body.find("\r\n\r\n", at);
    const size_t next = body.find("\r\n" + delimiter, headersEnd);
    if (headersEnd == std::string::npos || next == std::string::npos) break;
    Part part;
    // at + 2 skips the CRLF that follows the delimiter.
    const std::string headers = body.substr(at + 2, headersEnd - at - 2);
    const size_t lineEnd = headers.find("\r\n");
    part.mDisposition = headers.substr(0, lineEnd);
    part.mHeaders = lineEnd == std::string::npos ? "" : headers.substr(lineEnd + 2);
    // The value runs up to the CRLF before the next delimiter, so bytes inside it, including NUL,
    // are kept as they are.
    part.mValue = body.substr(headersEnd + 4, next - headersEnd - 4);
    parts.push_back(part);
    // + 2 moves past that CRLF onto the next delimiter for the loop test.
    at = next + 2;
  }
  return parts;
}

TEST(CrashHandlerTest, NullWriteIsReportedSymbolisedAndSentAsTheForm) {
  if (!Built()) GTEST_SKIP() << "build kivo-crash-reporter and crash-fault-program first";
  test::TempDir dir;
  // The explicit length of 22 keeps the NUL and the bytes after it in the demo.
  const std::string demo("DMO\0\x01\x02\xff recorded input", 22);
  { std::ofstream(dir.File("run.dmo"), std::ios::binary) << demo; }
  test::UploadServer server(60s);

  // The script presses Send Report, enters the comment text and then presses Continue.
  Outcome run = RunFault(dir, "segv", server.HostText(), dir.File("run.dmo"),
                         "Send Report;text:It crashed on the map.;Continue", "upload ended");
  EXPECT_EQ(run.signal, SIGSEGV) << "the program ends with its fault\n" << run.log;
  EXPECT_LT(run.seconds, 25.0) << "the faulting process is held at most the handler's bound";

  const std::string& r = run.report;
  ASSERT_FALSE(r.empty()) << "no crash.txt\n" << run.log;
  EXPECT_TRUE(std::regex_search(r, std::regex("^Exception: ACCESS_VIOLATION \\(code 0xb\\) at "
                                              "address [0-9A-F]{8,} in thread [0-9A-F]+\r\n")))
      << r;
  EXPECT_NE(r.find("Data Address: 00000000\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("Module: " + kProgram + "\r\n"), std::string::npos) << r;
  EXPECT_TRUE(std::regex_search(r, std::regex("Logical Address: [0-9A-F]{4}:[0-9A-F]{8,}\r\n\r\n"))) << r;
  // The first frame is the faulting function, its caller follows.
  std::smatch first;
  // The first trace line after the blank line is the innermost frame; group 1 is its symbol before
  // the "+offset".
  ASSERT_TRUE(std::regex_search(r, first, std::regex("\r\n\r\n[0-9A-F]{8,} [0-9A-F]{8,} (.*)\\+[0-9A-F]+\r\n")))
      << r;
  EXPECT_NE(first[1].str().find("WriteThroughNull"), std::string::npos) << r;
  EXPECT_NE(r.find(" main+"), std::string::npos) << "the trace reaches main\n" << r;
  const int line = SourceLine("the faulting line of the \"segv\" case");
  EXPECT_NE(r.find("fault_program.cpp line " + std::to_string(line) + " +0x"), std::string::npos)
      << "line " << line << "\n" << r;

  // The sections in their order.
  const char* const sections[] = {"Exception: ", "Module: ", "Logical Address: ", "RAX:", "R8:",
                                  "RIP:", "CS:", "Flags:", "Kernel: Linux", "Distribution: ",
                                  "OpenGL Renderer: Test Renderer 1.0\r\n",
                                  "OpenAL Device: Test Audio Device\r\n",
                                  "\r\nProduct: Fault Program\r\nVersion: 9.8.7\r\n",
                                  "\r\nLine numbers\r\n    "};
  size_t at = 0;
  // at only moves forward on a hit, so each section must follow the previous one, and a missing
  // one does not hide the checks after it.
  for (const char* section : sections) {
    size_t found = r.find(section, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << section << "\n" << r;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(r.substr(r.size() - 2), "\r\n");
  EXPECT_NE(run.log.find("fault program: window hidden"), std::string::npos)
      << "the application hides its window\n" << run.log;

  // The upload: exactly the specified form.
  const std::string request = server.WaitForRequest();
  ASSERT_FALSE(request.empty()) << "nothing was sent\n" << run.log;
  const size_t headersEnd = request.find("\r\n\r\n");
  ASSERT_NE(headersEnd, std::string::npos);
  // The header block keeps its closing blank line, so the compared text ends with two CRLFs.
  const std::string headers = request.substr(0, headersEnd + 4);
  const std::string body = request.substr(headersEnd + 4);
  const std::string boundary = "---------------------------7d3e1f30eec";
  EXPECT_EQ(headers, "POST /vantor_error.php HTTP/1.1\r\n"
                     "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n"
                     "User-Agent: Mozilla/4.0 (compatible; dravel)\r\n"
                     "Host: " + server.HostText() + "\r\n"
                     "Content-Length: " + std::to_string(body.size()) + "\r\n"
                     "Connection: close\r\n\r\n");
  bool closed = false;
  std::vector<Part> parts = SplitParts(body, boundary, &closed);
  EXPECT_TRUE(closed) << "the body ends with the closing boundary";
  // Six parts: five text fields followed by the demo file.
  ASSERT_EQ(parts.size(), 6u) << body.substr(0, 2000);
  const char* const names[] = {"prod", "version", "usertext", "errortitle", "errortext"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(parts[i].mDisposition, std::string("Content-Disposition: form-data; name=\"") + names[i] + "\"");
    EXPECT_EQ(parts[i].mHeaders, "") << names[i];
  }
  EXPECT_EQ(parts[0].mValue, "Fault Program");
  EXPECT_EQ(parts[1].mValue, "9.8.7");
  EXPECT_EQ(parts[2].mValue, "It crashed on the map.");
  EXPECT_TRUE(std::regex_match(parts[3].mValue, std::regex("Exception at [0-9A-F]{4}:[0-9A-F]{8,}")))
      << parts[3].mValue;
  // substr(13) drops "Exception at ", leaving the logical address, which must also appear in the
  // report.
  EXPECT_NE(r.find(parts[3].mValue.substr(13)), std::string::npos)
      << "the title's logical address is the report's";
  // The uploaded text is the file without its final CRLF.
  EXPECT_EQ(parts[4].mValue + "\r\n", r) << "the report as written to crash.txt";
  EXPECT_EQ(parts[5].mDisposition,
            "Content-Disposition: form-data; name=\"demofile\"; filename=\"dravel.dmo\"");
  EXPECT_EQ(parts[5].mHeaders, "Content-Type: application/octet-stream");
  EXPECT_EQ(parts[5].mValue, demo);
}

TEST(CrashHandlerTest, OtherFaultsNameTheirKindFunctionAndLine) {
  if (!Built()) GTEST_SKIP() << "build kivo-crash-reporter and crash-fault-program first";
  struct Case {
    std::string kind;
    int signal;
    std::vector<std::string> expected;  // texts the report must hold
  };
  // Each case lists the fault kind, the signal that must end the program, and texts the report
  // must contain.
  const std::vector<Case> cases = {
      {"fpe", SIGFPE,
       {"Exception: INT_DIVIDE_BY_ZERO (code 0x8)", "DivideByZero",
        "fault_program.cpp line " + std::to_string(SourceLine("the faulting line of the \"fpe\" case"))}},
      {"exception", SIGABRT,
       {"Exception: UNHANDLED_CPP_EXCEPTION (code 0x6)",
        "Message: unhandled C++ exception (std::runtime_error): the level table is empty\r\n",
        "ThrowUnhandled"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    test::TempDir dir;
    // No upload host: the error window offers only "Close Now".
    Outcome run = RunFault(dir, c.kind, "", "", "Close Now", "error window: Close Now");
    EXPECT_EQ(run.signal, c.signal) << run.log;
    EXPECT_LT(run.seconds, 25.0);
    for (const std::string& text : c.expected)
      EXPECT_NE(run.report.find(text), std::string::npos) << text << "\n" << run.report;
    EXPECT_NE(run.log.find("error window: Close Now"), std::string::npos) << run.log;
  }
}

TEST(CrashHandlerTest, WithoutAnApplicationTheReportHasNoHeader) {
  if (!Built()) GTEST_SKIP() << "build kivo-crash-reporter and crash-fault-program first";
  test::TempDir dir;
  Outcome run = RunFault(dir, "nohost-app", "", "", "Close Now", "error window: Close Now");
  EXPECT_EQ(run.signal, SIGSEGV) << run.log;
  ASSERT_FALSE(run.report.empty()) << run.log;
  EXPECT_EQ(run.report.find("Product: "), std::string::npos) << run.report;
  // Without an application, nothing logs the window being hidden.
  EXPECT_EQ(run.log.find("window hidden"), std::string::npos);
}

TEST(CrashHandlerTest, WithoutAReporterTheHandlerLeavesAShortReport) {
  if (!Built()) GTEST_SKIP() << "build crash-fault-program first";
  test::TempDir dir;
  const std::string log = dir.File("fault.log");
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Only stderr is captured here; nothing in this case reads stdout.
    dup2(fd, 2);
    // A "reporter" that ends at once: the hand-over finds nobody.
    execl(kProgram.c_str(), kProgram.c_str(), "/bin/true", dir.File("data").c_str(), "-", "-",
          "segv", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() - start < 30s)
    std::this_thread::sleep_for(20ms);
  // As in RunFault: after 30 s the program is killed and reaped so the checks below always run.
  if (Clock::now() - start >= 30s) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << ReadFile(log);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 25.0);
  const std::string report = ReadFile(dir.File("data/crash.txt"));
  EXPECT_TRUE(std::regex_search(report, std::regex("^Exception: signal \\(code 0xB\\) at address "
                                                   "[0-9A-F]{8,} in thread [0-9A-F]+\r\n")))
      << report;
  EXPECT_NE(report.find("The crash reporter was not running: addresses only.\r\n\r\n"),
            std::string::npos)
      << report;
  // At least three return addresses, one per line, follow the blank line.
  EXPECT_TRUE(std::regex_search(report, std::regex("\r\n\r\n([0-9A-F]{8,}\r\n){3,}")))
      << "the return addresses, one per line\n" << report;
}

TEST(CrashHandlerTest, RaiseTestFaultDoesNothingWithoutAHandler) {
  // No handler is installed in this test process, so the call must return instead of faulting.
  ASSERT_FALSE(CrashHandler::IsInstalled());
  CrashHandler::RaiseTestFault();  // would end this test program if it faulted
  SUCCEED();
}

}  // namespace
}  // namespace Kivo
