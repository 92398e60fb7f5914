// Opening a URL in the user's browser without a shell.
//
// Runs on POSIX: the opener program (xdg-open by default, found on PATH) is
// started with posix_spawnp and the URL as its only argument; a detached
// thread reaps it. Only http, https and mailto URLs without blanks or control
// characters are handed over, so a URL can never become an option of the
// opener or a local program to run.
#pragma once

#include <string>

namespace Kivo {

// True when the URL may be opened; otherwise false with the reason.
bool IsOpenableUrl(const std::string& url, std::string* reason);

// Starts `opener url`. False with the reason when the URL is refused or the
// program cannot be started; true says nothing about a browser appearing.
bool LaunchUrl(const std::string& url, std::string* error,
               const std::string& opener = "xdg-open");

}  // namespace Kivo
