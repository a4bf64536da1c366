#pragma once
// Tests on an X display of their own with a window manager: whether the manager frames the windows mapped from now
// on. The manager's name on the root window is not enough: openbox writes it while it starts, before its event loop
// runs, and a window mapped in that moment can have its map request read and left in the manager's queue, the
// manager then idle until some other event of the display wakes it. Nothing else comes in a test that shows one
// window and waits, so that window was never framed (and the event that came at last was its own withdrawal, which
// made the manager drop the request). A probe window that the manager frames proves it past that moment.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/testing/xclient.h"

namespace stx::uitest {

// Whether display number is served by the X server of process pid: a server started on a number another server
// holds gives up, but a client may reach the other one before it has, and would lose its display when that one
// ends. Each server writes its process number into the display's lock file.
inline bool ServedBy(int number, pid_t pid) {
  std::FILE* lock = std::fopen(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), "r");
  if (!lock) return false;
  long owner = -1;
  const bool read = std::fscanf(lock, "%ld", &owner) == 1;
  std::fclose(lock);
  return read && owner == pid;
}

// The standard output of a command run on the display.
inline std::string OnDisplay(const std::string& display, const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(("DISPLAY=" + display + " " + cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Maps a probe window and waits until the window manager lists it as managed, then destroys it and waits until the
// manager has let it go, so that the tests find the display as they left it. A probe not framed soon is destroyed,
// which is an event that wakes a manager left idle with its map request, and a new probe is mapped, each given twice
// as long as the one before. False when none was framed within a few seconds: the caller tries again while its time
// for the manager's start lasts. The probe is a window of the test's own connection: to the manager it is a client's
// window as any other.
inline bool ManagerFramesWindows(const std::string& display) {
  using namespace std::chrono_literals;
  XClient x(display);
  const auto bound = std::chrono::steady_clock::now() + 5s;
  for (auto within = std::chrono::milliseconds(250);; within *= 2) {
    const std::string probe = x.MapWindow("stx-wm-probe-" + std::to_string(::getpid()));
    if (probe.empty()) return false;
    const auto end = std::min(bound, std::chrono::steady_clock::now() + within);
    bool framed = false;
    while (!(framed = Managed(x, probe)) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    x.DestroyWindow(probe);
    const auto gone = std::chrono::steady_clock::now() + 30s;
    while (Managed(x, probe) && std::chrono::steady_clock::now() < gone) std::this_thread::sleep_for(10ms);
    if (framed) return true;
    if (std::chrono::steady_clock::now() >= bound) return false;
  }
}

// The managed windows from bottom to top, as decimal window numbers, from what
// "xprop -root _NET_CLIENT_LIST_STACKING" printed ("... window id # 0x400007, 0x600003"); empty when unset.
inline std::vector<std::string> StackingFromXprop(const std::string& line) {
  std::vector<std::string> out;
  const size_t hash = line.find('#');
  if (hash == std::string::npos) return out;
  std::istringstream in(line.substr(hash + 1));
  for (std::string id; std::getline(in, id, ',');) {
    id.erase(0, id.find_first_not_of(' '));
    id.erase(id.find_last_not_of(" \n") + 1);
    if (!id.empty()) out.push_back(std::to_string(std::stoul(id, nullptr, 16)));
  }
  return out;
}

}  // namespace stx::uitest
