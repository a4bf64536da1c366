// The office's profile folders in the temporary folder: a run of the program takes away every folder it made there,
// however the program or its office ends (the program's own end, a signal, a kill; the office killed or crashed,
// closed by the operator after the program ended, or failing to start), and a start takes away what an earlier run
// that was killed left, but only this user's own folders that no process uses. Each case has a temporary folder
// of its own (TMPDIR).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/office/lo/lo.h"
#include "platform/office/lo/lo_sockets.h"
#include "tests/platform/office/office_fixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of the test's own, removed with everything in it at the end.
class Folder {
 public:
  Folder() {
    static std::atomic<int> n{0};
    path_ = (fs::temp_directory_path() / ("profiles-" + std::to_string(getpid()) + "-" + std::to_string(++n))).string();
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The entries of dir whose names start as the office's profiles do.
std::vector<std::string> Profiles(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().starts_with("stx-office-")) out.push_back(e.path().filename().string());
  return out;
}

// The running processes (not yet ended) whose command line holds text.
std::vector<pid_t> Naming(const std::string& text) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string cmdline = officetest::ProcFile(e.path() / "cmdline");
    if (cmdline.find(text) == std::string::npos) continue;
    const std::string stat = officetest::ProcFile(e.path() / "stat");
    if (stat.empty() || stat.find(") Z") != std::string::npos) continue;
    try {
      out.push_back(static_cast<pid_t>(std::stoi(e.path().filename().string())));
    } catch (const std::exception&) {}
  }
  return out;
}

// Whether the process runs (a zombie has ended).
bool Runs(pid_t pid) {
  const std::string stat = officetest::ProcFile("/proc/" + std::to_string(pid) + "/stat");
  return !stat.empty() && stat.find(") Z") == std::string::npos;
}

// Waits for pred, up to a bound only a stuck end meets (an office starts and ends slowly on a loaded machine).
bool Eventually(const std::function<bool()>& pred) {
  for (auto until = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < until;) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

// The program: a process that starts an office with the given temporary folder, its standard input held by the test
// (closing it ends the program normally).
struct Program {
  pid_t pid = -1;
  int input = -1;
  std::string said;
};

Program StartProgram(const std::string& tmpdir, bool outlives) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  std::vector<std::string> env = {"TMPDIR=" + tmpdir};
  for (char** e = environ; *e; ++e)
    if (!std::string(*e).starts_with("TMPDIR=")) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = STX_OFFICE_USER, mode = outlives ? "outlives" : "plain";
  char* argv[] = {program.data(), mode.data(), nullptr};
  Program p;
  p.pid = fork();
  if (p.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  p.input = in[1];
  // Its first line: "started", or why the office did not start.
  for (char c; read(out[0], &c, 1) == 1 && c != '\n';) p.said.push_back(c);
  close(out[0]);
  return p;
}

void EndNormally(Program& p) {
  if (p.input >= 0) close(p.input);
  p.input = -1;
}

int Reap(Program& p) {
  EndNormally(p);
  int status = 0;
  if (p.pid > 0) waitpid(p.pid, &status, 0);
  p.pid = -1;
  return status;
}

// Runs fn with TMPDIR set to dir, as a program started with it has.
void WithTmpdir(const std::string& dir, const std::function<void()>& fn) {
  const char* was = std::getenv("TMPDIR");
  const std::string kept = was ? was : "";
  setenv("TMPDIR", dir.c_str(), 1);
  fn();
  if (was) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

struct EndCase {
  const char* name;
  bool outlives;
  // Ends the program and its office, given their processes and the temporary folder.
  std::function<void(Program&, pid_t office, const std::string& folder)> end;
  // The office is ended by a signal of the test's (a termination signal too), or killed by the system as its program
  // dies, and no one follows that up: the socket files of its pipes stay in /tmp, and the test takes them away.
  // Otherwise the program ends it, and they are gone once the office is.
  bool pipesLeft;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProfileAtTheEnd : public ::testing::TestWithParam<EndCase> {
 protected:
  void TearDown() override {
    for (pid_t pid : Naming(folder_.Path())) kill(pid, SIGKILL);
  }
  Folder folder_;
};

TEST_P(ProfileAtTheEnd, NoProfileFolderIsLeft) {
  if (!stx::office::lo::Installed()) GTEST_SKIP() << "no office installed (scripts/deps.sh installs it)";
  Program program = StartProgram(folder_.Path(), GetParam().outlives);
  ASSERT_GT(program.pid, 0);
  ASSERT_EQ(program.said, "started");
  const std::string mark = "file://" + folder_.Path() + "/stx-office-";
  std::vector<pid_t> offices;
  ASSERT_TRUE(Eventually([&] { return !(offices = Naming(mark)).empty(); }));
  ASSERT_EQ(Profiles(folder_.Path()).size(), 1u) << "the office's profile while it runs";
  // Its pipes (the one the program reached it through, and the one a second office of the profile would find it by)
  // are socket files in /tmp whatever the temporary folder, read while it holds them.
  std::vector<std::string> pipes;
  Eventually([&] { return (pipes = stx::office::lo::NamedSockets(offices.front(), "OSL_PIPE_")).size() >= 2; });
  GetParam().end(program, offices.front(), folder_.Path());
  Reap(program);
  EXPECT_TRUE(Eventually([&] { return Naming(mark).empty(); })) << "the office runs on";
  EXPECT_TRUE(Eventually([&] { return Profiles(folder_.Path()).empty(); }))
      << "left in the temporary folder: " << ::testing::PrintToString(Profiles(folder_.Path()));
  if (GetParam().pipesLeft)
    for (const std::string& p : pipes) ::unlink(p.c_str());
  std::vector<std::string> left;
  for (const std::string& p : pipes)
    if (fs::exists(fs::symlink_status(p))) left.push_back(p);
  EXPECT_TRUE(left.empty()) << "left in /tmp: " << ::testing::PrintToString(left);
}

// An office that outlives the program keeps its profile for as long as it runs (the operator's workbook is open in
// it), also through a later start's sweep.
void ProgramEndsAndTheOfficeRunsOn(Program& p, pid_t office, const std::string& folder) {
  Reap(p);
  EXPECT_TRUE(Runs(office)) << "the office did not outlive the program";
  // A profile taken away under the office goes right after the program's end: watched for two seconds (a pass does
  // not depend on it; a loaded machine may only let a fault through).
  for (int i = 0; i < 40 && !Profiles(folder).empty(); ++i) std::this_thread::sleep_for(50ms);
  WithTmpdir(folder, [] { stx::office::lo::RemoveLeftProfiles(); });
  EXPECT_EQ(Profiles(folder).size(), 1u) << "the profile of the office that runs on went";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProfileAtTheEnd,
    ::testing::Values(
        EndCase{"TheProgramEnds", false, [](Program& p, pid_t, const std::string&) { EndNormally(p); }, false},
        EndCase{"TheProgramIsSignalledToEnd", false,
                [](Program& p, pid_t, const std::string&) { kill(p.pid, SIGTERM); }, true},
        EndCase{"TheProgramIsKilled", false, [](Program& p, pid_t, const std::string&) { kill(p.pid, SIGKILL); }, true},
        EndCase{"TheOfficeIsKilledThenTheProgramEnds", false,
                [](Program& p, pid_t office, const std::string&) {
                  kill(office, SIGKILL);
                  Eventually([&] { return !Runs(office); });
                  EndNormally(p);
                },
                true},
        EndCase{"TheOfficeCrashesThenTheProgramEnds", false,
                [](Program& p, pid_t office, const std::string&) {
                  kill(office, SIGSEGV);
                  EndNormally(p);
                },
                true},
        EndCase{"AnOfficeThatOutlivesTheProgramIsClosed", true,
                [](Program& p, pid_t office, const std::string& folder) {
                  ProgramEndsAndTheOfficeRunsOn(p, office, folder);
                  kill(office, SIGTERM);
                },
                true},
        EndCase{"AnOfficeThatOutlivesTheProgramIsKilled", true,
                [](Program& p, pid_t office, const std::string& folder) {
                  ProgramEndsAndTheOfficeRunsOn(p, office, folder);
                  kill(office, SIGKILL);
                },
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// An office that does not start leaves no profile either, whatever stopped it.
TEST(ProfileOfAFailedStart, NoProfileFolderIsLeft) {
  const struct {
    const char* name;
    const char* program;
  } cases[] = {{"missing", "/nonexistent/soffice.bin"},
               {"ends at once", "/bin/false"},
               {"takes its pipe and never answers", STX_FAKE_OFFICE_SILENT},
               {"never opens its pipe", STX_FAKE_OFFICE_NO_PIPE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    WithTmpdir(folder.Path(), [&] {
      stx::office::lo::StartOptions options;
      options.headless = true;
      options.program = c.program;
      options.startTimeoutMs = 2000;
      EXPECT_FALSE(stx::office::lo::Start(options));
    });
    EXPECT_TRUE(Eventually([&] { return Profiles(folder.Path()).empty(); }))
        << "left in the temporary folder: " << ::testing::PrintToString(Profiles(folder.Path()));
  }
}

// A child process that runs until the test ends it.
struct Child {
  pid_t pid = -1;
  explicit Child(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      // A group of its own, which ends whole with it, writing into no pipe of the test's runner.
      setpgid(0, 0);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) dup2(null, 0), dup2(null, 1), dup2(null, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid > 0) kill(-pid, SIGKILL), kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
};

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// A folder made an hour ago: not one being made now.
void MadeLongAgo(const std::string& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

bool LockHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

// A start after a run that was killed: what it takes away from the temporary folder and what it leaves.
TEST(ProfilesLeftByAnEarlierRun, OnlyOurOwnUnusedProfilesAreTakenAway) {
  struct Case {
    const char* name;
    const char* folder;
    bool removed;
    // Makes what the earlier run left at path; may start a process that uses it.
    std::function<void(const std::string& path, std::unique_ptr<Child>& user)> make;
  };
  auto withLock = [](const std::string& p, std::unique_ptr<Child>&) {
    fs::create_directories(p + "/user");
    Touch(p + "/user/registrymodifications.xcu");
    Touch(p + "/stx.lock");
  };
  const std::vector<Case> cases = {
      {"a profile whose lock is free", "stx-office-aB3dE9", true, withLock},
      {"a profile older than the lock", "stx-office-Q1w2E3", true,
       [](const std::string& p, std::unique_ptr<Child>&) {
         fs::create_directories(p + "/user");
         MadeLongAgo(p);
       }},
      {"a profile whose lock is held", "stx-office-Zz9Yy8", false,
       [&](const std::string& p, std::unique_ptr<Child>& user) {
         withLock(p, user);
         user =
             std::make_unique<Child>(std::vector<std::string>{"/usr/bin/flock", p + "/stx.lock", "/bin/sleep", "600"});
         ASSERT_TRUE(Eventually([&] { return LockHeld(p + "/stx.lock"); }));
       }},
      {"a profile a running office names", "stx-office-r7T6y5", false,
       [](const std::string& p, std::unique_ptr<Child>& user) {
         fs::create_directories(p);
         MadeLongAgo(p);
         user = std::make_unique<Child>(
             std::vector<std::string>{"/bin/sh", "-c", "sleep 600; true", "-env:UserInstallation=file://" + p});
         ASSERT_TRUE(Eventually([&] { return !Naming("file://" + p).empty(); }));
       }},
      {"a profile being made", "stx-office-n3W4m5", false,
       [](const std::string& p, std::unique_ptr<Child>&) { fs::create_directories(p); }},
      {"a folder of another name", "stx-office-test-12345", false,
       [](const std::string& p, std::unique_ptr<Child>&) {
         fs::create_directories(p);
         MadeLongAgo(p);
       }},
      {"a folder of a shorter name", "stx-office-abc", false,
       [](const std::string& p, std::unique_ptr<Child>&) {
         fs::create_directories(p);
         MadeLongAgo(p);
       }},
      {"a link named as a profile", "stx-office-L1n2k3", false,
       [](const std::string& p, std::unique_ptr<Child>&) {
         const std::string target = p + "-target";
         fs::create_directories(target);
         Touch(target + "/kept");
         Touch(target + "/stx.lock");
         fs::create_directory_symlink(target, p);
       }},
  };
  std::vector<Case> all = cases;
  // Another user's folder can be made only by the administrator.
  if (geteuid() == 0)
    all.push_back(
        {"another user's profile", "stx-office-0th3r1", false, [&](const std::string& p, std::unique_ptr<Child>& user) {
           withLock(p, user);
           for (const char* f : {"", "/user", "/user/registrymodifications.xcu", "/stx.lock"})
             ASSERT_EQ(lchown((p + f).c_str(), 65534, 65534), 0);
           MadeLongAgo(p);
         }});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const std::string path = folder.Path() + "/" + c.folder;
    std::unique_ptr<Child> user;
    c.make(path, user);
    if (HasFatalFailure()) return;
    WithTmpdir(folder.Path(), [] { stx::office::lo::RemoveLeftProfiles(); });
    EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.removed);
    if (fs::exists(path + "-target")) {
      EXPECT_TRUE(fs::exists(path + "-target/kept")) << "the link's target was emptied";
    }
  }
}

}  // namespace
