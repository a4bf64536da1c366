// COM number -> device path, and which of them are present.
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial/serial.h"

namespace stx::serial {

namespace {

constexpr int kMaxCom = 256;

// A simulated device may take its line away on its own thread (an adapter pulled mid-exchange) while the program
// looks a path up on another.
std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

std::array<std::string, kMaxCom + 1>& Table() {
  static std::array<std::string, kMaxCom + 1> table;
  return table;
}

std::function<std::vector<std::string>()>& ListSource() {
  static std::function<std::vector<std::string>()> source;
  return source;
}

std::function<void(int)>& UnmappedGuard() {
  static std::function<void(int)> guard;
  return guard;
}

// /dev/ttyS slots exist whether or not a UART sits behind them; the kernel's port type tells (0 = none).
bool UnpopulatedUartSlot(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string resolved = real ? real : path;
  std::free(real);
  const auto slash = resolved.rfind('/');
  const std::string base = resolved.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.size() < 5 || base.compare(0, 4, "ttyS") != 0) return false;
  for (size_t i = 4; i < base.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(base[i]))) return false;
  std::ifstream type("/sys/class/tty/" + base + "/type");
  int value = -1;
  if (!(type >> value)) return false;  // no sysfs: take the device at its word
  return value == 0;
}

}  // namespace

void SetPortPath(int com, const std::string& path) {
  if (com < 1 || com > kMaxCom) return;
  const std::lock_guard lock(TableMutex());
  Table()[com] = path;
}

std::string PortPath(int com) {
  if (com < 1 || com > kMaxCom) return {};
  const std::string var = "STX_COM" + std::to_string(com);
  if (const char* env = std::getenv(var.c_str()); env && *env) return env;
  {
    const std::lock_guard lock(TableMutex());
    if (!Table()[com].empty()) return Table()[com];
  }
  if (UnmappedGuard()) return {};
  return "/dev/ttyS" + std::to_string(com - 1);
}

std::function<void(int)> SetUnmappedPortGuard(std::function<void(int)> guard) {
  return std::exchange(UnmappedGuard(), std::move(guard));
}

// Port::Open's word that it found no path for a number.
void TellUnmappedOpen(int com) {
  if (com >= 1 && com <= kMaxCom && UnmappedGuard()) UnmappedGuard()(com);
}

bool PortPresent(int com) {
  const std::string path = PortPath(com);
  // Under the tests' guard an unmapped number passes for a port, so that a test that uses it gets as far as the open,
  // which the guard sees, whatever ports the machine has.
  if (path.empty()) return com >= 1 && com <= kMaxCom && UnmappedGuard();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  return !UnpopulatedUartSlot(path);
}

std::vector<std::string> ComPortNames() {
  if (ListSource()) return ListSource()();
  std::vector<std::string> names;
  for (int com = 1; com <= kMaxCom; ++com)
    if (PortPresent(com)) names.push_back(std::to_string(com));
  return names;
}

void SetPortListSource(std::function<std::vector<std::string>()> source) { ListSource() = std::move(source); }

}  // namespace stx::serial
