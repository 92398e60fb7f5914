/*
 * Tests the single-copy guard. A first SingleInstance acquires a lock and listens on a notify
 * socket in a given folder. A second one with the same name fails to acquire, sees that another
 * copy runs, and sends it a wake-up that the first picks up through PollNotify. Further cases
 * check that release removes the socket, that a leftover socket file is replaced, that other bytes
 * on the socket are not counted as a wake-up, and that problems come back as error text. Each test
 * works in its own TempFolder, so lock and socket files never meet across tests.
 */
#include "engine/platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "engine/platform/temp_folder.h"

namespace Kivo {
namespace {

using test::TempFolder;

// Polls for up to a second: the notification crosses a socket.
bool WaitForNotify(SingleInstance& first) {
  // 100 tries 10 ms apart allow about one second; PollNotify is checked before each sleep, so a
  // notification already waiting returns at once.
  for (int i = 0; i < 100; ++i) {
    if (first.PollNotify()) return true;
    ::usleep(10000);
  }
  return false;
}

TEST(SingleInstanceTest, SecondCopyFailsAndWakesTheFirst) {
  TempFolder dir;
  SingleInstance first("Hidden Game", dir.Path());
  ASSERT_TRUE(first.Acquire()) << first.GetLastError();
  // Checked before any sender exists, so a later true can only come from NotifyFirst.
  EXPECT_FALSE(first.PollNotify()) << "nothing sent yet";

  SingleInstance second("Hidden Game", dir.Path());
  // Acquire fails because the first copy holds the lock; IsOtherRunning tells this apart from an
  // error, which the last test covers.
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(second.IsOtherRunning());
  ASSERT_TRUE(second.NotifyFirst()) << second.GetLastError();
  EXPECT_TRUE(WaitForNotify(first));
  EXPECT_FALSE(first.PollNotify()) << "one notification is reported once";

  // Names are made file-safe; another product does not collide.
  EXPECT_EQ(first.GetLockPath(), dir.File("Hidden_GameMutex.lock"));
  // A different name gives different lock and socket file names in the same folder, so it acquires
  // while "Hidden Game" is still held.
  SingleInstance other("Other Game", dir.Path());
  EXPECT_TRUE(other.Acquire());
}

TEST(SingleInstanceTest, ReleasingLetsTheNextCopyStart) {
  TempFolder dir;
  {
    SingleInstance first("Game", dir.Path());
    ASSERT_TRUE(first.Acquire());
    // The socket file exists only while the guard is held; the check after the block uses the
    // expected file name, since first no longer exists there.
    EXPECT_TRUE(std::filesystem::exists(first.GetSocketPath()));
  }  // the destructor releases, as a process exit would
  EXPECT_FALSE(std::filesystem::exists(dir.File("GameNotify.sock"))) << "socket removed";
  SingleInstance next("Game", dir.Path());
  // Acquiring again in the same folder shows that the lock was released as well as the socket
  // removed.
  EXPECT_TRUE(next.Acquire()) << next.GetLastError();
}

TEST(SingleInstanceTest, StaleSocketFileFromACrashIsReplaced) {
  TempFolder dir;
  // A plain file sits where the socket goes; Acquire must still succeed and the notification still
  // arrive, so a listening socket has taken the file's place.
  test::WriteWholeFile(dir.File("GameNotify.sock"), "left behind by a crash");
  SingleInstance first("Game", dir.Path());
  ASSERT_TRUE(first.Acquire()) << first.GetLastError();
  SingleInstance second("Game", dir.Path());
  ASSERT_FALSE(second.Acquire());
  ASSERT_TRUE(second.NotifyFirst()) << second.GetLastError();
  EXPECT_TRUE(WaitForNotify(first));
}

TEST(SingleInstanceTest, OtherMessagesOnTheSocketAreIgnored) {
  TempFolder dir;
  SingleInstance first("Game", dir.Path());
  ASSERT_TRUE(first.Acquire());
  // Each connection sends its text, or nothing in the empty case, and closes; "NotifyNotify" shows
  // that a doubled message is not taken as a notification either.
  for (const char* junk : {"Hello", "NotifyNotify", ""}) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, first.GetSocketPath().c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // The send is skipped for the empty string, so that case is a connection closed with no bytes
    // sent.
    if (junk[0] != '\0') {
      ASSERT_GT(::send(s, junk, std::strlen(junk), 0), 0);
    }
    ::close(s);
  }
  // About 100 ms of polling (20 x 5 ms) gives the junk time to arrive; PollNotify must stay false
  // throughout.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(first.PollNotify());
    ::usleep(5000);
  }
}

TEST(SingleInstanceTest, ProblemsAreReportedNotFatal) {
  TempFolder dir;
  // A folder that does not exist makes Acquire fail with an error text, while IsOtherRunning stays
  // false.
  SingleInstance missingDir("Game", dir.File("does/not/exist"));
  EXPECT_FALSE(missingDir.Acquire());
  EXPECT_FALSE(missingDir.IsOtherRunning()) << "an error is not another copy";
  EXPECT_FALSE(missingDir.GetLastError().empty());

  // With a 200-character name the socket path is far longer than sun_path can hold; Acquire is
  // expected to refuse with a "too long" message.
  SingleInstance tooLong(std::string(200, 'x'), dir.Path());
  EXPECT_FALSE(tooLong.Acquire());
  EXPECT_NE(tooLong.GetLastError().find("too long"), std::string::npos);

  // With no first copy, NotifyFirst has nothing to connect to, and a guard that never acquired has
  // nothing to poll.
  SingleInstance nobodyListening("Lonely", dir.Path());
  EXPECT_FALSE(nobodyListening.NotifyFirst());
  EXPECT_FALSE(nobodyListening.PollNotify()) << "not the first copy: nothing to poll";
}

}  // namespace
}  // namespace Kivo
