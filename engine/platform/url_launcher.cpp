/*
 * Checks a URL against a list of allowed schemes and characters. If it passes, the opener program
 * is spawned directly with the URL as its only argument, and the child is reaped on a detached
 * thread.
 */
#include "engine/platform/url_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace Kivo {

bool IsOpenableUrl(const std::string& url, std::string* reason) {
  auto refuse = [&](const char* why) {
    if (reason != nullptr) *reason = std::string("refusing to open URL: ") + why;
    return false;
  };
  if (url.empty()) return refuse("empty");
  if (url.size() > 4096) return refuse("too long");
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    // Bytes at or below 0x20 and DEL are refused, which also rejects spaces, tabs and newlines;
    // bytes above 0x7F pass.
    if (b <= 0x20 || b == 0x7F) return refuse("blank or control character");
  }
  std::string lower;
  for (size_t i = 0; i < url.size() && i < 8; ++i) {
    char c = url[i];
    lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  bool mail = lower.rfind("mailto:", 0) == 0;
  if (!web && !mail) return refuse("only http, https and mailto are opened");
  if (web && url.size() == lower.find("//") + 2) return refuse("no host");
  return true;
}

bool LaunchUrl(const std::string& url, std::string* error, const std::string& opener) {
  if (!IsOpenableUrl(url, error)) return false;
  std::string program = opener;
  std::string argument = url;
  // argv points into local copies because posix_spawnp takes non-const char*.
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number instead of setting errno, so rc is what goes to
  // strerror.
  if (rc != 0) {
    if (error != nullptr) *error = "cannot start " + opener + ": " + std::strerror(rc);
    return false;
  }
  // Reap the opener so it does not linger as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace Kivo
