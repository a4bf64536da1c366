/*
 * Runs the device end of a simulated serial cable and keeps the port table in step with it. The
 * constructor opens master and slave, makes the terminal raw and only then registers the slave
 * path, so the program cannot open it by COM number half prepared. HangUp and both destructors
 * change a table entry only while it still holds a path they recognise, since another object may
 * have taken the number over.
 */
#include "sim/pty_pair.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "platform/serial/serial.h"
#include "platform/timing/test_clock.h"

namespace stx::sim {

PtyPair::PtyPair(int com) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  char name[128] = {};
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
    ::close(master_);
    // Ok() tells success by master_ alone, so a half-opened pair must not keep its descriptor
    // number.
    master_ = -1;
    return;
  }
  slavePath_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Without a slave handle open the master reads EIO; and a fresh terminal echoes and edits lines: make it a
  // raw cable before the program opens it.
  slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (slaveKeep_ >= 0) {
    termios t{};
    if (::tcgetattr(slaveKeep_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(slaveKeep_, TCSANOW, &t);
    }
  }
  if (com >= 1 && com <= 256) {
    com_ = com;
    stx::serial::SetPortPath(com, slavePath_);
  }
}

namespace {
constexpr const char* kNoDevice = "/nonexistent/serial-port";
}

PtyPair::~PtyPair() {
  if (com_ > 0 && (stx::serial::PortPath(com_) == slavePath_ || (master_ < 0 && stx::serial::PortPath(com_) == kNoDevice)))
    stx::serial::SetPortPath(com_, "");
  if (slaveKeep_ >= 0) ::close(slaveKeep_);
  if (master_ >= 0) ::close(master_);
}

void PtyPair::HangUp() {
  // Once only: the node it had may since be another terminal's, registered under the same number.
  if (master_ < 0) return;
  // The number is moved to the missing path before the descriptors close, so it does not point at
  // the node once that is freed.
  if (com_ > 0 && stx::serial::PortPath(com_) == slavePath_) stx::serial::SetPortPath(com_, kNoDevice);
  if (slaveKeep_ >= 0) ::close(slaveKeep_);
  if (master_ >= 0) ::close(master_);
  slaveKeep_ = master_ = -1;
}

bool PtyPair::Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }

bool PtyPair::Write(const uint8_t* p, size_t n) {
  if (master_ < 0) return false;
  sent_ += n;
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::write(master_, p + done, n - done);
    if (r > 0) {
      stx::NoteLineBytes();
      done += static_cast<size_t>(r);
    } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd pf{master_, POLLOUT, 0};
      ::poll(&pf, 1, 100);
    } else {
      // Takes back what did not go out: 10 bytes failing after 4 add 10 and then subtract 6,
      // leaving 4 counted.
      sent_ -= n - done;
      return false;
    }
  }
  return true;
}

uint64_t PtyPair::SlaveQueue() const {
  int n = 0;
  if (slaveKeep_ < 0 || ::ioctl(slaveKeep_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<uint64_t>(n);
}

std::vector<uint8_t> PtyPair::Read(int ms, int quietMs) {
  std::vector<uint8_t> out;
  if (master_ < 0) return out;
  int wait = ms;
  for (;;) {
    pollfd pf{master_, POLLIN, 0};
    const int r = ::poll(&pf, 1, wait);
    if (r <= 0 || !(pf.revents & POLLIN)) break;
    uint8_t buf[512];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
    // ms limits only the wait for the first byte; each later chunk restarts the shorter wait, and
    // a timeout or error returns what has been gathered.
    wait = quietMs;
  }
  return out;
}

MissingPort::MissingPort(int com) : com_(com) { stx::serial::SetPortPath(com, kNoDevice); }

MissingPort::~MissingPort() {
  if (stx::serial::PortPath(com_) == kNoDevice) stx::serial::SetPortPath(com_, "");
}

}  // namespace stx::sim
