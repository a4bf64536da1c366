#include "platform/office/lo/lo_sockets.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace stx::office::lo {

std::vector<std::string> NamedSockets(pid_t pid, const std::string& prefix) {
  // The process's open sockets, by inode ("socket:[12345]" as the link of a descriptor).
  std::set<std::string> inodes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string target = std::filesystem::read_symlink(it->path(), ec).string();
    if (!ec && target.starts_with("socket:[") && target.ends_with("]"))
      inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<std::string> paths;
  if (inodes.empty()) return paths;
  // Every Unix socket of the system: "Num RefCount Protocol Flags Type St Inode Path", the path only when bound.
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, inode, path;
    if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
    if (!inodes.count(inode) || path.empty() || path[0] != '/') continue;
    if (std::filesystem::path(path).filename().string().starts_with(prefix)) paths.push_back(path);
  }
  return paths;
}

std::string RunningCommands() {
  std::string all;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const int fd = ::open((e.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      all += CommandLineRead(fd);
      ::close(fd);
    }
    all.push_back('\0');
  }
  return all;
}

std::string CommandLineRead(int fd) {
  // Read by the system's calls: a process that ends between the open and the read fails the read ("no such
  // process"), which a stream's buffer throws past an iterator, and the program ended at its start.
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace stx::office::lo
