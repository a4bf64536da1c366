// A stand-in for the office program that never finishes its start. Built twice: one takes the pipe it is told to
// accept on and then never answers on it (FAKE_TAKES_PIPE=1), the other never opens it. Either waits until it is
// ended.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (FAKE_TAKES_PIPE) {
    // "--accept=pipe,name=<name>;urp;..." names the pipe; the office's runtime keeps it as a socket in /tmp.
    std::string name;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      const std::string mark = "--accept=pipe,name=";
      if (arg.rfind(mark, 0) == 0) name = arg.substr(mark.size(), arg.find(';') - mark.size());
    }
    if (name.empty()) return 2;
    const std::string path = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_" + name;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return 2;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) return 2;
    // The connections are held open and never read; the socket's name goes once someone came.
    std::vector<int> held;
    for (;;) {
      const int c = accept(fd, nullptr, nullptr);
      if (c >= 0) held.push_back(c), unlink(path.c_str());
    }
  }
  for (;;) pause();
}
