// The running processes' command lines, which the office's start looks through for the profiles an office still
// names: other processes come and go while they are read, and one that ends between the open of its command line and
// the read reads as empty; the start goes on.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/office/lo/lo_sockets.h"

namespace {

namespace lo = stx::office::lo;
using namespace std::chrono_literals;

// What a process started as "sleep 987654" names on its command line.
const std::string kSleeperLine = std::string("sleep") + '\0' + "987654" + '\0';

// The process's command line read afresh (empty while it cannot be opened).
std::string CommandLineOf(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string line = lo::CommandLineRead(fd);
  ::close(fd);
  return line;
}

TEST(OfficeProcesses, TheCommandLineOfAProcessThatHasEndedReadsEmpty) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "987654", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  // The child names the sleep once it has started it (a bound for a loaded machine).
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (CommandLineOf(child) != kSleeperLine && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(CommandLineOf(child), kSleeperLine);
  EXPECT_NE(lo::RunningCommands().find(kSleeperLine), std::string::npos) << "the running sleep is not among them";

  // Its command line opened, then the process ended (and reaped) before the read.
  const int fd = ::open(("/proc/" + std::to_string(child) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_GE(fd, 0);
  std::string read = "not read";
  EXPECT_NO_THROW(read = lo::CommandLineRead(fd));
  EXPECT_EQ(read, "");
  ::close(fd);
}

}  // namespace
