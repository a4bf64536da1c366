#pragma once
// A print server of the tests' own, so that no test reaches the machine's: the offices the tests start and the Qt
// display's printing see only the queues a test sets up here.
#include <signal.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace officetest {

// The offices of the tests never reach the machine's print server: whether one runs (a desktop's) or not, the
// office sees none and lists only its own generic printer (the Qt display lists none), unless a test starts a print
// server of its own (PrintServer below). Set before any test starts an office, which takes it over from the
// program's environment.
inline constexpr const char* kNoPrintServer = "/nonexistent/stx-no-print-server";
inline const bool kPrintServerChosen = [] { return setenv("CUPS_SERVER", kNoPrintServer, 1) == 0; }();

// A print server of the test's own (CUPS, in a folder of its own with its own socket) with two queues: "Files", that
// takes every job into a file, and "Refuses", that does not accept jobs (as cupsreject leaves a queue). While it
// runs, the offices started reach it (and no other server). Stopped and removed with the object.
class PrintServer {
 public:
  // The server and its administration tools live in the system's folder, which an ordinary user's PATH lacks.
  static constexpr const char* kCupsd = "/usr/sbin/cupsd";
  static constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
  static constexpr const char* kCupsreject = "/usr/sbin/cupsreject";

  PrintServer() {
    const std::string name = "stx-cups-" + std::to_string(getpid());
    dir_ = std::filesystem::temp_directory_path() / name;
    // The scheduler listens on a socket in the folder, whose path has a bound (sun_path): a deep temporary folder
    // gives way to the system's.
    if (Socket().size() >= sizeof(sockaddr_un{}.sun_path)) dir_ = "/tmp/" + name;
    std::filesystem::remove_all(dir_);
    for (const char* d : {"conf", "spool", "cache", "state", "log", "out"})
      std::filesystem::create_directories(dir_ + "/" + d);
    std::ofstream(dir_ + "/conf/cupsd.conf")
        << "Listen " << Socket() << "\nLogLevel info\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(dir_ + "/conf/cups-files.conf")
        << "FileDevice Yes\nServerRoot " << dir_ << "/conf\nRequestRoot " << dir_ << "/spool\nCacheDir " << dir_
        << "/cache\nStateDir " << dir_ << "/state\nTempDir " << dir_ << "/spool\nErrorLog " << dir_
        << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\nPageLog " << dir_ << "/log/page_log\n"
        << "User lp\nGroup lp\nSystemGroup root\nSandboxing Relaxed\n";
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
      std::filesystem::permissions(e.path(), std::filesystem::perms::all);
    pid_ = fork();
    if (pid_ == 0) {
      execl(kCupsd, "cupsd", "-f", "-c", (dir_ + "/conf/cupsd.conf").c_str(), "-s",
            (dir_ + "/conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setenv("CUPS_SERVER", Socket().c_str(), 1);
    for (int i = 0; i < 200 && !Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Admin(std::string(kLpadmin) + " -p Files -E -v file://" + dir_ + "/out/files.prn");
    Admin(std::string(kLpadmin) + " -p Refuses -E -v file://" + dir_ + "/out/refused.prn");
    Admin(std::string(kCupsreject) + " Refuses");
  }
  ~PrintServer() {
    setenv("CUPS_SERVER", kNoPrintServer, 1);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  std::string Socket() const { return dir_ + "/sock"; }
  // Makes the queue the server's default printer.
  void Default(const std::string& queue) const { Admin(std::string(kLpadmin) + " -d " + queue); }
  // The scheduler answers. lpstat says so in words: its exit status is 0 also while nothing listens on the socket
  // yet, and a queue set up before the scheduler listens is lost (a machine with the whole print system installed
  // takes the scheduler longer to start, loading every filter).
  bool Running() const {
    std::string out;
    if (FILE* p = popen(("CUPS_SERVER='" + Socket() + "' lpstat -r 2>&1").c_str(), "r")) {
      char buf[128];
      while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      pclose(p);
    }
    return out.find("scheduler is running") != std::string::npos;
  }
  bool Ready() const {
    return Running() &&
           std::system(("CUPS_SERVER='" + Socket() + "' lpstat -p Files -p Refuses >/dev/null 2>&1").c_str()) == 0;
  }
  // The file a queue's jobs are written to ("Files" takes them; "Refuses" never writes one).
  std::string QueueFile(const std::string& queue) const {
    return dir_ + "/out/" + (queue == "Files" ? "files.prn" : "refused.prn");
  }
  // The server's log (its refusals show there).
  std::string Log() const {
    std::ifstream in(dir_ + "/log/error_log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  void Admin(const std::string& command) const {
    (void)std::system(("CUPS_SERVER='" + Socket() + "' " + command + " >/dev/null 2>&1").c_str());
  }
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace officetest
