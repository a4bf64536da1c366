#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <thread>

#include "platform/office/lo/lo_env.h"
#include "platform/office/lo/lo_internal.h"
#include "platform/office/lo/lo_sockets.h"

extern char** environ;

namespace stx::office::lo {

namespace {

constexpr const char* kProgram = "/usr/lib/libreoffice/program/soffice.bin";
// The first start of a new profile may end with this code asking to be started again (the office's own launcher
// does the same).
constexpr int kRestart = 81;

// The profile's settings: the version it last ran (skips the first-start graphics checks), no tips, no document
// recovery, no warning about saving in a foreign format, macros of the program's templates run, printing takes
// every sheet.
std::string SeededSettings() {
  const char* items[][3] = {
      {"/org.openoffice.Setup/Product", "ooSetupLastVersion", "7.4"},
      {"/org.openoffice.Setup/Office", "ooSetupInstCompleted", "true"},
      {"/org.openoffice.Office.Common/Misc", "FirstRun", "false"},
      {"/org.openoffice.Office.Common/Misc", "ShowTipOfTheDay", "false"},
      {"/org.openoffice.Office.Common/Misc", "UseSystemFileDialog", "false"},
      {"/org.openoffice.Office.Recovery/AutoSave", "Enabled", "false"},
      {"/org.openoffice.Office.Recovery/RecoveryInfo", "Enabled", "false"},
      {"/org.openoffice.Office.Common/Save/Document", "WarnAlienFormat", "false"},
      {"/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "0"},
      {"/org.openoffice.Office.Calc/Print/Other", "AllSheets", "true"},
      {"/org.openoffice.Office.Common/Misc", "ShowLinkWarningDialog", "false"},
      {"/org.openoffice.Office.UI/Infobar/Enabled", "WhatsNew", "false"},
  };
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  for (auto& i : items)
    xml += std::string("<item oor:path=\"") + i[0] + "\"><prop oor:name=\"" + i[1] + "\" oor:op=\"fuse\"><value>" +
           i[2] + "</value></prop></item>\n";
  return xml + "</oor:items>\n";
}

std::string Unique() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  return std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + std::to_string(rd() % 1000000);
}

// The folder the profiles are made in, and the name the backend gives them ("stx-office-" and mkdtemp's six
// letters and digits): a folder of another name there is not one of them.
std::string TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}
constexpr std::string_view kProfilePrefix = "stx-office-";
constexpr const char* kLockName = "/stx.lock";

bool ProfileName(std::string_view name) {
  if (name.size() != kProfilePrefix.size() + 6 || !name.starts_with(kProfilePrefix)) return false;
  return std::all_of(name.begin() + ptrdiff_t(kProfilePrefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Leaves a watch on the profile that takes it away once its lock is free: when neither this object nor the office
// (nor a process the office started) holds it any more, whichever ends last and however it ends (the program killed,
// an office that outlives the program closed by the operator). The watch is the system's lock tool waiting on the
// lock, in a session of its own so that it outlives the program; without the tool the next start's sweep does it.
void RemoveWhenFree(const std::string& profile) {
  static constexpr const char* kFlock = "/usr/bin/flock";
  if (access(kFlock, X_OK) != 0) return;
  // Everything the child needs is made before fork: between fork and exec only async-signal-safe calls.
  std::vector<std::string> args = {"flock", profile + kLockName, "/bin/rm", "-rf", "--", profile};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char path[] = "PATH=/usr/bin:/bin";
  char* envp[] = {path, nullptr};
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    // The watch is the child's child, which nobody waits for: the system's first process reaps it.
    if (fork() != 0) _exit(0);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0), dup2(null, 1), dup2(null, 2);
    // None of the program's descriptors stays open in it: neither its lines nor this profile's lock.
    close_range(3, ~0U, 0);
    execve(kFlock, argv.data(), envp);
    _exit(127);
  }
  if (child > 0) waitpid(child, nullptr, 0);
}

// Kills the office with its process group. A killed office leaves the socket files of its pipes in /tmp, two for
// every office ended so: they are read while it still holds them and removed once it is killed.
void KillOffice(pid_t pid) {
  const std::vector<std::string> pipes = NamedSockets(pid, "OSL_PIPE_");
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  for (const std::string& p : pipes) unlink(p.c_str());
}

}  // namespace

bool Installed() { return access(kProgram, X_OK) == 0; }

OfficeProcess::~OfficeProcess() {
  End(0);
  if (!profile_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
  }
  if (lockFd_ >= 0) close(lockFd_);
}

bool OfficeProcess::Spawn(const StartOptions& options, std::string& error) {
  program_ = options.program.empty() ? kProgram : options.program;
  if (access(program_.c_str(), X_OK) != 0) {
    error = "The office program is not installed: " + program_;
    return false;
  }
  const char* display = std::getenv("DISPLAY");
  headless_ = options.headless || !display || !*display;
  outlives_ = options.outlives;
  std::string dir = TempDir() + "/" + std::string(kProfilePrefix) + "XXXXXX";
  if (!mkdtemp(dir.data())) {
    error = std::string("No profile folder: ") + std::strerror(errno);
    return false;
  }
  profile_ = dir;
  // The lock says that the profile is in use, to the watch that takes it away after the office and to a later
  // run's sweep; the office inherits it.
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = open((profile_ + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ >= 0 && flock(lockFd_, LOCK_EX) != 0) {
    close(lockFd_);
    lockFd_ = -1;
  }
  if (lockFd_ >= 0) RemoveWhenFree(profile_);
  if (options.seededProfile) {
    std::filesystem::create_directories(profile_ + "/user");
    std::ofstream(profile_ + "/user/registrymodifications.xcu") << SeededSettings();
  }
  pipe_ = "stx_office_" + Unique();
  return Launch(error);
}

bool OfficeProcess::Launch(std::string& error) {
  // Everything the child needs is made before fork: between fork and exec only async-signal-safe calls.
  std::vector<std::string> args = {program_,
                                   "-env:UserInstallation=file://" + profile_,
                                   "--accept=pipe,name=" + pipe_ + ";urp;StarOffice.ComponentContext",
                                   "--norestore",
                                   "--nologo",
                                   "--nodefault",
                                   "--nolockcheck",
                                   "--nofirststartwizard"};
  if (headless_) args.push_back("--headless"), args.push_back("--invisible");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  bool plugin = false;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "SAL_USE_VCLPLUGIN=", 18) == 0) plugin = true;
    env.emplace_back(*e);
  }
  // The plain X11 window system: no desktop services needed, and the windows answer synthetic input.
  if (!plugin && !headless_) env.emplace_back("SAL_USE_VCLPLUGIN=gen");
  // Its temporary folders go inside the profile, which is removed with this object also after a killed office.
  std::error_code ec;
  std::filesystem::create_directories(profile_ + "/tmp", ec);
  std::erase_if(env, [](const std::string& e) { return e.starts_with("TMPDIR="); });
  env.push_back("TMPDIR=" + profile_ + "/tmp");
  env = WithUtf8Ctype(std::move(env));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();
  const int lock = lockFd_;
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // The office dies with the thread that started it, also when the program crashes; one that may outlive the
    // program is left to the operator.
    if (!outlives_) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
    }
    setpgid(0, 0);
    // An ignored SIGPIPE would pass to the office through exec; it gets the default, as if started on its own.
    signal(SIGPIPE, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 0), dup2(null, 1), dup2(null, 2);
    // The office holds the profile's lock for as long as it runs, also after the program ended.
    if (lock >= 0) fcntl(lock, F_SETFD, 0);
    execve(program_.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  exitCode_ = -1;
  return true;
}

bool OfficeProcess::Running() {
  const std::lock_guard lock(mutex_);
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  if (exitCode_ == kRestart) {
    std::string ignored;
    return Launch(ignored);
  }
  return false;
}

int OfficeProcess::Pid() {
  if (!Running()) return 0;
  const std::lock_guard lock(mutex_);
  return pid_ > 0 ? int(pid_) : 0;
}

void OfficeProcess::End(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::lock_guard lock(mutex_);
  if (pid_ > 0) {
    KillOffice(pid_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

void OfficeProcess::Release() {
  const std::lock_guard lock(mutex_);
  if (pid_ > 0) std::thread([pid = pid_] { waitpid(pid, nullptr, 0); }).detach();
  pid_ = -1;
  // The office holds the lock on: its profile goes once it has ended.
  profile_.clear();
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
}

void RemoveLeftProfiles() {
  const std::string dir = TempDir();
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string path = dir + "/" + e.path().filename().string();
    struct stat st {};
    // Not through a link, and never another user's.
    if (!ProfileName(e.path().filename().string()) || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    found.push_back(path);
  }
  if (found.empty()) return;
  const std::string commands = RunningCommands();
  const auto now = std::chrono::system_clock::now();
  for (const std::string& path : found) {
    const int lock = open((path + kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool free = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (lock < 0) {
      // No lock: a profile made before profiles had one, or one being made now, whose lock comes next.
      struct stat st {};
      free = lstat(path.c_str(), &st) == 0 &&
             now - std::chrono::system_clock::from_time_t(st.st_mtime) > std::chrono::minutes(1);
    }
    // An office that closed the lock it inherited still names its profile on its command line.
    const std::string named = "file://" + path + '\0';
    if (free && commands.find(named) == std::string::npos) std::filesystem::remove_all(path, ec);
    if (lock >= 0) close(lock);
  }
}

void OfficeProcess::Kill() {
  const std::lock_guard lock(mutex_);
  if (pid_ > 0) KillOffice(pid_);
}

// ---------------------------------------------------------------------------------------------------- call watch

CallWatch::CallWatch(OfficeProcess& process, int boundMs)
    : process_(process), bound_(std::max(boundMs, 1)), thread_([this] { Run(); }) {}

CallWatch::~CallWatch() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CallWatch::Enter() {
  {
    const std::lock_guard lock(mutex_);
    if (depth_++ > 0) return;
    since_ = std::chrono::steady_clock::now();
  }
  wake_.notify_all();
}

void CallWatch::Leave() {
  {
    const std::lock_guard lock(mutex_);
    --depth_;
  }
  wake_.notify_all();
}

void CallWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (depth_ == 0) {
      wake_.wait(lock);
      continue;
    }
    const auto start = since_;
    if (wake_.wait_until(lock, start + bound_) == std::cv_status::timeout && !stop_ && depth_ > 0 &&
        since_ == start) {
      fired_ = true;
      process_.Kill();
      // One kill per call: the watch waits for the call to end before it counts again.
      wake_.wait(lock, [&] { return stop_ || depth_ == 0 || since_ != start; });
    }
  }
}

}  // namespace stx::office::lo
