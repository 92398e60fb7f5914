/*
 * Tests the URL launcher. IsOpenableUrl accepts only plain http, https and mailto links and gives
 * a reason for each refusal. LaunchUrl starts a given opener program with the URL as its single
 * argument, or returns an error text. A small shell script passed as the opener writes the
 * argument count and the arguments to a file, so the test sees exactly what the opener received.
 */
#include "engine/platform/url_launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/platform/temp_folder.h"

namespace Kivo {
namespace {

TEST(UrlLauncherTest, OnlyWebAndMailLinksAreOpenable) {
  const struct {
    const char* mUrl;
    bool mOk;
  } cases[] = {
      {"https://example.org/", true},
      {"HTTP://EXAMPLE.ORG/path?q=1&r=2", true},
      {"mailto:support@example.org", true},
      {"http://", false},
      {"", false},
      {"-h", false},                                  // would be an option of the opener
      {"--help", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},            // blanks split nothing, but are refused
      {"https://example.org/\nrm", false},
      {"example.org", false},
  };
  for (const auto& c : cases) {
    std::string reason;
    // The reason is filled exactly when the URL is refused, so every accepted URL leaves it empty.
    EXPECT_EQ(IsOpenableUrl(c.mUrl, &reason), c.mOk) << c.mUrl;
    EXPECT_EQ(reason.empty(), c.mOk) << c.mUrl;
  }
  // A URL of over 5000 characters is refused, and a null reason pointer is accepted.
  EXPECT_FALSE(IsOpenableUrl("https://" + std::string(5000, 'a'), nullptr));
}

// The opener receives the URL as one argument, with no shell in between.
TEST(UrlLauncherTest, StartsTheOpenerWithTheUrlAsItsOnlyArgument) {
  test::TempFolder dir;
  const std::string script = dir.File("opener.sh");
  const std::string out = dir.File("args.txt");
  // The script prints "$#" and then each argument, each followed by '|', so a single argument U
  // gives "1|U|".
  test::WriteWholeFile(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + out + "'\n");
  // owner_all gives the owner read, write and execute, which makes the script runnable.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  // The URL carries shell syntax ($(...), ';', '&'); it arrives unchanged only if no shell
  // interprets it.
  const std::string url = "https://example.org/x?a=1&b=$(id);touch%20z";
  std::string error;
  ASSERT_TRUE(LaunchUrl(url, &error, script)) << error;
  // The opener runs apart from the test, so this waits up to 2 s for the output file, then 20 ms
  // more for the write to finish.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) ::usleep(10000);
  ::usleep(20000);
  EXPECT_EQ(test::ReadWholeFile(out), "1|" + url + "|");
}

TEST(UrlLauncherTest, FailuresComeBackWithAReason) {
  std::string error;
  // The error text names the opener that could not be started.
  EXPECT_FALSE(LaunchUrl("https://example.org/", &error, "/nonexistent/opener"));
  EXPECT_NE(error.find("/nonexistent/opener"), std::string::npos) << error;
  error.clear();
  // A URL beginning with '-' fails the IsOpenableUrl rules, and the error says "refusing".
  EXPECT_FALSE(LaunchUrl("-x", &error, "true"));
  EXPECT_NE(error.find("refusing"), std::string::npos) << error;
}

}  // namespace
}  // namespace Kivo
