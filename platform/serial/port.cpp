// The port on Linux. termios2 (asm/termbits.h) is used for every setting so that any baud rate can be set; that
// header cannot live beside <termios.h>, so this file speaks to the terminal with ioctl alone.
#include <asm/termbits.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/serial/serial.h"
#include "platform/timing/test_clock.h"

namespace stx::serial {

// Opens a terminal exclusively, caches a control block and time-outs for it, and turns them into
// termios2 settings, modem line changes and wait deadlines. Open resolves a number to a path and
// hands it to OpenPath, which fills the cache from the device; SetState and SetTimeouts replace
// it, and Write and Read work from it. The descriptor is non-blocking, so Write and Read do their
// waiting in poll or on the test clock. Two process-wide tables keyed by path, each with its own
// mutex, let a simulated far end count traffic and suspend read time-outs. They find a port by
// exact path text, and a Port itself has no lock.
void TellUnmappedOpen(int com);  // port_table.cpp

namespace {

using Clock = std::chrono::steady_clock;

struct StdRate {
  uint32_t rate;
  unsigned code;
};
// Rates with a B code of their own; Apply searches this table and sends any rate not found here as
// BOTHER.
constexpr StdRate kStdRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// Unix98 pseudo-terminal slaves have majors 136..143.
bool IsPtySlave(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned maj = major(st.st_rdev);
  return maj >= 136 && maj <= 143;
}

struct ReadHolds {
  std::mutex mutex;
  std::map<std::string, std::function<bool()>> byPath;
};
ReadHolds& Holds() {
  static ReadHolds holds;
  return holds;
}
// Returns a copy, so the caller runs the function without holding the mutex. A copy can still be
// called after SetReadHold has replaced or removed the entry, so whatever the function captures
// must outlive a read in progress.
std::function<bool()> ReadHoldFor(const std::string& path) {
  ReadHolds& h = Holds();
  std::lock_guard lock(h.mutex);
  const auto it = h.byPath.find(path);
  return it != h.byPath.end() ? it->second : std::function<bool()>{};
}

struct Tap {
  Traffic counts;
  int users = 0;
};
struct TrafficTaps {
  std::mutex mutex;
  std::map<std::string, Tap> byPath;
  // Tells whether byPath has entries, so that ports nobody taps skip the mutex on every read and
  // write. TapTraffic sets it while holding the mutex.
  std::atomic<bool> any{false};
};
TrafficTaps& Taps() {
  static TrafficTaps taps;
  return taps;
}
enum class Way { kWritten, kTaken };
void Count(const std::string& path, Way way, uint64_t n) {
  TrafficTaps& t = Taps();
  // A relaxed load is enough because the flag is only a shortcut: the map itself is looked at
  // under the mutex below, and a path without a tap is ignored there.
  if (n == 0 || !t.any.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(t.mutex);
  const auto it = t.byPath.find(path);
  if (it == t.byPath.end()) return;
  (way == Way::kWritten ? it->second.counts.written : it->second.counts.taken) += n;
}
// What waits in the terminal's input, counted as taken by a purge or a close that throws it away.
void CountDropped(int fd, const std::string& path) {
  int n = 0;
  if (Taps().any.load(std::memory_order_relaxed) && ::ioctl(fd, FIONREAD, &n) == 0 && n > 0)
    Count(path, Way::kTaken, static_cast<uint64_t>(n));
}

// Milliseconds (rounded up) from now to t, at least 0.
timespec Until(Clock::time_point t) {
  auto d = t - Clock::now();
  // A time already past becomes zero, which makes ppoll look once and return; a negative timespec
  // would be refused with EINVAL. With 1.5 s left the result is tv_sec 1 and tv_nsec 500000000.
  if (d < Clock::duration::zero()) d = Clock::duration::zero();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  return ts;
}

bool ModemBits(int fd, unsigned long request, int bits) {
  if (::ioctl(fd, request, &bits) == 0) return true;
  // Pseudo-terminals and some adapters have no modem lines: nothing to do there.
  return errno == ENOTTY || errno == EINVAL || errno == EOPNOTSUPP;
}

}  // namespace

Port::~Port() { Close(); }

// The default member initialisers run first, so fd_ is -1 and the Close inside the assignment does
// nothing.
Port::Port(Port&& other) noexcept { *this = std::move(other); }

Port& Port::operator=(Port&& other) noexcept {
  if (this != &other) {
    // Must come before the members are overwritten: Close counts the bytes left waiting under the
    // old path_ and releases the old descriptor.
    Close();
    // Leaves the source at -1, so that its destructor does not close the descriptor that now
    // belongs here.
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    lastErrno_ = other.lastErrno_;
    pty_ = other.pty_;
    rs485_ = other.rs485_;
    modemLines_ = other.modemLines_;
    dcb_ = other.dcb_;
    timeouts_ = other.timeouts_;
    counters_ = other.counters_;
    haveCounters_ = other.haveCounters_;
  }
  return *this;
}

OpenResult Port::Open(int com) {
  const std::string path = PortPath(com);
  if (path.empty()) {
    TellUnmappedOpen(com);
    lastErrno_ = ENOENT;
    return OpenResult::NotFound;
  }
  return OpenPath(path);
}

OpenResult Port::OpenPath(const std::string& path) {
  // Releases the descriptor this object holds first; reopening the same path would otherwise run
  // into its own lock and come back as InUse.
  Close();
  // O_NONBLOCK keeps the open from waiting for a carrier and makes idle reads and full writes
  // return EAGAIN, which Read and Write rely on. O_CLOEXEC matters for the lock too: a program
  // started from here would inherit the descriptor and keep the flock alive after Close.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    lastErrno_ = errno;
    if (errno == EBUSY) return OpenResult::InUse;
    if (errno == ENOENT || errno == ENODEV || errno == ENXIO) return OpenResult::NotFound;
    return OpenResult::Failed;
  }
  // TIOCEXCL keeps other programs out (except the superuser); the lock also covers the superuser and other
  // handles of this program.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before the close below, which may change errno.
    lastErrno_ = errno;
    ::close(fd);
    return (lastErrno_ == EWOULDBLOCK) ? OpenResult::InUse : OpenResult::Failed;
  }
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) {  // not a terminal at all
    lastErrno_ = errno;
    ::close(fd);
    return OpenResult::Failed;
  }
  ::ioctl(fd, TIOCEXCL);

  // Members are set only from here on, when the lock is held and the device has proved to be a
  // terminal. The failure returns above therefore leave the port closed, with just lastErrno_
  // changed.
  fd_ = fd;
  path_ = path;
  lastErrno_ = 0;
  pty_ = IsPtySlave(fd);
  int bits = 0;
  modemLines_ = ::ioctl(fd, TIOCMGET, &bits) == 0;
  serial_rs485 rs{};
  rs485_ = ::ioctl(fd, TIOCGRS485, &rs) == 0 && (rs.flags & SER_RS485_ENABLED) != 0;

  // The block the device holds now.
  Dcb d;
  d.BaudRate = t.c_ospeed;
  switch (t.c_cflag & CSIZE) {
    case CS5: d.ByteSize = 5; break;
    case CS6: d.ByteSize = 6; break;
    case CS7: d.ByteSize = 7; break;
    default: d.ByteSize = 8; break;
  }
  if (t.c_cflag & PARENB) {
    // CMSPAR fixes the parity bit instead of computing it, and PARODD then selects its value: set
    // for mark, clear for space.
    if (t.c_cflag & CMSPAR)
      d.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
      d.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  d.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  d.Flags = DcbBinary;
  if (t.c_iflag & INPCK) d.Flags |= DcbParityCheck;
  if (t.c_iflag & IXON) d.Flags |= DcbOutX;
  if (t.c_iflag & IXOFF) d.Flags |= DcbInX;
  // The first match decides the RTS field: hardware flow control, then the driver's RS-485 mode,
  // then the present level of the line. With CRTSCTS and nothing else set, Flags becomes 0x0001 +
  // 0x0004 + (2 << 12) = 0x2005.
  if (t.c_cflag & CRTSCTS) {
    d.Flags |= DcbOutxCtsFlow | (uint32_t{RTS_CONTROL_HANDSHAKE} << 12);
  } else if (rs485_) {
    d.Flags |= uint32_t{RTS_CONTROL_TOGGLE} << 12;
  } else if (modemLines_ && (bits & TIOCM_RTS)) {
    d.Flags |= uint32_t{RTS_CONTROL_ENABLE} << 12;
  }
  if (modemLines_ && (bits & TIOCM_DTR)) d.Flags |= uint32_t{DTR_CONTROL_ENABLE} << 4;
  dcb_ = d;
  timeouts_ = Timeouts{};
  LineCounters c;
  // Takes the starting point for ClearError, so line errors from before the open are not reported.
  // The result also settles for this opening whether ClearError asks for counters at all.
  haveCounters_ = GetLineCounters(c);
  counters_ = c;
  return OpenResult::Ok;
}

void Port::Close() {
  if (fd_ < 0) return;
  // The exclusive flag belongs to the terminal, not to this handle: a pseudo-terminal whose other side keeps it
  // open would stay locked for everyone else.
  ::ioctl(fd_, TIOCNXCL);
  {
    TrafficTaps& t = Taps();
    int n = 0;
    // The waiting bytes have to be counted while the descriptor is still open. taken and atClose
    // are raised under one lock, so TrafficOf cannot return one without the other.
    if (t.any.load(std::memory_order_relaxed) && ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0) {
      std::lock_guard lock(t.mutex);
      if (const auto it = t.byPath.find(path_); it != t.byPath.end()) {
        it->second.counts.taken += static_cast<uint64_t>(n);
        it->second.counts.atClose += static_cast<uint64_t>(n);
      }
    }
  }
  ::close(fd_);
  // Only the descriptor and the RS-485 state are reset. path_, the control block and the time-outs
  // keep their last values until the next successful OpenPath; GetState and GetTimeouts refuse to
  // hand them out while fd_ is -1.
  fd_ = -1;
  rs485_ = false;
}

bool Port::GetState(Dcb& dcb) const {
  if (fd_ < 0) return false;
  dcb = dcb_;
  return true;
}

bool Port::Apply(const Dcb& d, bool withParity) {
  termios2 t{};
  if (::ioctl(fd_, TCGETS2, &t) != 0) return false;
  // Input, output and local flags start from zero, which gives a raw line: no newline translation,
  // echo, line editing or signal characters, so binary data passes unchanged.
  t.c_iflag = 0;
  if (withParity && (d.Flags & DcbParityCheck) && d.Parity != NOPARITY) t.c_iflag |= INPCK;
  if (d.Flags & DcbOutX) t.c_iflag |= IXON;
  if (d.Flags & DcbInX) t.c_iflag |= IXOFF;
  t.c_oflag = 0;
  t.c_lflag = 0;
  std::fill(std::begin(t.c_cc), std::end(t.c_cc), cc_t{0});
  // VMIN 1 on a non-blocking handle: an empty queue reads EAGAIN, and a read of 0 means the line hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;

  // CREAD enables the receiver. CLOCAL ignores the carrier line, so a device that does not drive
  // it is not taken for a hang-up.
  tcflag_t c = CREAD | CLOCAL;
  switch (d.ByteSize) {
    case 5: c |= CS5; break;
    case 6: c |= CS6; break;
    case 7: c |= CS7; break;
    default: c |= CS8; break;
  }
  if (d.StopBits != ONESTOPBIT) c |= CSTOPB;
  if (withParity) {
    switch (d.Parity) {
      case ODDPARITY: c |= PARENB | PARODD; break;
      case EVENPARITY: c |= PARENB; break;
      case MARKPARITY: c |= PARENB | CMSPAR | PARODD; break;
      case SPACEPARITY: c |= PARENB | CMSPAR; break;
      default: break;
    }
  }
  // CRTSCTS covers both directions at once, so asking for either CTS output control or RTS
  // handshake switches on both.
  if ((d.Flags & DcbOutxCtsFlow) || d.RtsControl() == RTS_CONTROL_HANDSHAKE) c |= CRTSCTS;
  // BOTHER makes the kernel take the number from c_ospeed instead of a code. 115200 is in the
  // table and goes out as B115200; 250000 is not, so BOTHER stays and the 250000 stored below
  // counts.
  unsigned speedCode = BOTHER;
  for (const auto& s : kStdRates)
    if (s.rate == d.BaudRate) speedCode = s.code;
  c |= speedCode;
  t.c_cflag = c;
  t.c_ispeed = d.BaudRate;
  t.c_ospeed = d.BaudRate;
  return ::ioctl(fd_, TCSETS2, &t) == 0;
}

void Port::ApplyModemLines(const Dcb& d) {
  if (!modemLines_) return;
  const int rts = d.RtsControl();
  serial_rs485 rs{};
  if (rts == RTS_CONTROL_TOGGLE) {
    rs.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    // The flag is tested again after the call because the driver may write back the settings it
    // accepted. If RS-485 mode is not in force, rs485_ stays false and Write raises RTS itself.
    rs485_ = ::ioctl(fd_, TIOCSRS485, &rs) == 0 && (rs.flags & SER_RS485_ENABLED);
    if (!rs485_) ClearRts();  // raised by hand around each write
  } else {
    // Driver toggling is switched off before RTS is set by hand, since the driver would otherwise
    // go on moving the line with each transmission.
    if (rs485_) {
      rs.flags = 0;
      ::ioctl(fd_, TIOCSRS485, &rs);
      rs485_ = false;
    }
    // RTS handshake matches neither branch: Apply has set CRTSCTS for it, and the driver moves the
    // line.
    if (rts == RTS_CONTROL_ENABLE)
      SetRts();
    else if (rts == RTS_CONTROL_DISABLE)
      ClearRts();
  }
  if (d.DtrControl() == DTR_CONTROL_ENABLE)
    SetDtr();
  else if (d.DtrControl() == DTR_CONTROL_DISABLE)
    ClearDtr();
}

bool Port::SetState(const Dcb& dcb) {
  if (fd_ < 0) {
    lastErrno_ = EBADF;
    return false;
  }
  // Rejected before anything reaches the device, so the settings in force and dcb_ stay as they
  // were.
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS ||
      dcb.BaudRate == 0) {
    lastErrno_ = EINVAL;
    return false;
  }
  bool ok = Apply(dcb, true);
  if (!ok) {
    // This stays set even when the second attempt succeeds, so lastErrno_ tells something about
    // SetState only after it returned false.
    lastErrno_ = errno;
    // Some terminals take everything but parity (mark and space in particular): keep the rest.
    ok = Apply(dcb, false);
  }
  if (!ok && !pty_) {
    lastErrno_ = errno;
    return false;
  }
  ApplyModemLines(dcb);
  dcb_ = dcb;
  return true;
}

bool Port::GetTimeouts(Timeouts& t) const {
  if (fd_ < 0) return false;
  t = timeouts_;
  return true;
}

bool Port::SetTimeouts(const Timeouts& t) {
  if (fd_ < 0) {
    lastErrno_ = EBADF;
    return false;
  }
  timeouts_ = t;
  return true;
}

bool Port::Purge() {
  if (fd_ < 0) return false;
  // Counted before the flush; afterwards FIONREAD would no longer see the discarded bytes.
  CountDropped(fd_, path_);
  if (::ioctl(fd_, TCFLSH, TCIOFLUSH) != 0) {
    lastErrno_ = errno;
    return false;
  }
  return true;
}

bool Port::PurgeInput() {
  if (fd_ < 0) return false;
  CountDropped(fd_, path_);
  return ::ioctl(fd_, TCFLSH, TCIFLUSH) == 0;
}

bool Port::PurgeOutput() {
  if (fd_ < 0) return false;
  return ::ioctl(fd_, TCFLSH, TCOFLUSH) == 0;
}

bool Port::SetRts() { return fd_ >= 0 && ModemBits(fd_, TIOCMBIS, TIOCM_RTS); }
bool Port::ClearRts() { return fd_ >= 0 && ModemBits(fd_, TIOCMBIC, TIOCM_RTS); }
bool Port::SetDtr() { return fd_ >= 0 && ModemBits(fd_, TIOCMBIS, TIOCM_DTR); }
bool Port::ClearDtr() { return fd_ >= 0 && ModemBits(fd_, TIOCMBIC, TIOCM_DTR); }

bool Port::WaitWritable(int timeoutMs) {
  pollfd p{fd_, POLLOUT, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeoutMs);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & POLLOUT);
}

bool Port::Write(const void* data, size_t n, size_t& written) {
  written = 0;
  if (fd_ < 0) {
    lastErrno_ = EBADF;
    return false;
  }
  if (n == 0) return true;
  const Timeouts& t = timeouts_;
  const bool limited = t.WriteTotalTimeoutConstant != 0 || t.WriteTotalTimeoutMultiplier != 0;
  // The sum is formed in 64 bits so that large settings do not wrap at 32. A constant of 50 and a
  // multiplier of 2 for 100 bytes give 50 + 2 x 100 = 250 ms. With both at 0 the deadline is
  // already due, but limited is false and it is not consulted.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(uint64_t{t.WriteTotalTimeoutConstant} +
                                               uint64_t{t.WriteTotalTimeoutMultiplier} * n);
  const bool toggle = dcb_.RtsControl() == RTS_CONTROL_TOGGLE && !rs485_ && modemLines_;
  if (toggle) SetRts();
  const auto* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (written < n) {
    const ssize_t r = ::write(fd_, p + written, n - written);
    if (r > 0) {
      written += static_cast<size_t>(r);
      stx::NoteLineBytes();
      Count(path_, Way::kWritten, static_cast<uint64_t>(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) {
      lastErrno_ = errno;
      ok = false;
      // Leaves the loop instead of returning, so that a toggled RTS is still cleared below;
      // written keeps the bytes accepted before the error.
      break;
    }
    int waitMs = -1;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;  // time-out: a short count, as the system reports it
      // Capped at 2^30 ms, about 12 days, to fit poll's int. A longer limit still holds, because
      // the loop works out the remainder again after each wait.
      waitMs = static_cast<int>(std::min<int64_t>(left, 1 << 30));
    }
    // A failed wait alone does not end the write. After a hang-up, for example, the loop goes
    // round and ::write reports the actual error; a short count is returned only once the deadline
    // has passed.
    if (!WaitWritable(waitMs) && limited && Clock::now() >= deadline) break;
  }
  if (toggle) {
    ::ioctl(fd_, TCSBRK, 1);  // drain: RTS must stay up until the last stop bit is out
    ClearRts();
  }
  return ok;
}

void TapTraffic(const std::string& path, bool on) {
  TrafficTaps& t = Taps();
  std::lock_guard lock(t.mutex);
  // The first user creates the entry with zero counts and later ones join it. With two users, one
  // ending takes users from 2 to 1 and the counts go on; the second ending erases the entry, after
  // which TrafficOf returns zeros.
  if (on) {
    ++t.byPath[path].users;
  } else if (const auto it = t.byPath.find(path); it != t.byPath.end() && --it->second.users <= 0) {
    t.byPath.erase(it);
  }
  t.any = !t.byPath.empty();
}

void CountTraffic(const std::string& path, uint64_t written, uint64_t taken) {
  Count(path, Way::kWritten, written);
  Count(path, Way::kTaken, taken);
}

Traffic TrafficOf(const std::string& path) {
  TrafficTaps& t = Taps();
  std::lock_guard lock(t.mutex);
  const auto it = t.byPath.find(path);
  if (it == t.byPath.end()) return Traffic{};
  return it->second.counts;
}

void SetReadHold(const std::string& path, std::function<bool()> held) {
  ReadHolds& h = Holds();
  std::lock_guard lock(h.mutex);
  if (held)
    h.byPath[path] = std::move(held);
  else
    h.byPath.erase(path);
}

// Each pass tries a read first and looks at the limits only when nothing is waiting, so bytes
// already queued are delivered even if the deadline has passed. A time-out returns true with a
// short got, possibly 0. False means a failure, and got may then still count bytes that arrived
// before it.
bool Port::Read(void* data, size_t n, size_t& got) {
  got = 0;
  if (fd_ < 0) {
    lastErrno_ = EBADF;
    return false;
  }
  if (n == 0) return true;
  const Timeouts& t = timeouts_;
  const bool returnAtOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                            t.ReadTotalTimeoutConstant == 0;
  // MAXDWORD, MAXDWORD, constant: return as soon as anything is there, waiting at most the constant.
  const bool firstByteEnds = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                             t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
  const bool limited = t.ReadTotalTimeoutConstant != 0 || t.ReadTotalTimeoutMultiplier != 0;
  // In the first-byte mode the multiplier is a marker and must stay out of the product. Otherwise
  // a constant of 100 and a multiplier of 10 for 20 bytes give 300 ms.
  const uint64_t totalMs = firstByteEnds ? t.ReadTotalTimeoutConstant
                                         : uint64_t{t.ReadTotalTimeoutConstant} +
                                               uint64_t{t.ReadTotalTimeoutMultiplier} * n;
  // Under a test clock the time-outs run on its time: a wait moves it on instead of passing real time.
  const bool clocked = stx::TestClockOn();
  const auto now = [clocked] { return clocked ? stx::SteadyNow() : Clock::now(); };
  const auto start = now();
  auto deadline = start + std::chrono::milliseconds(totalMs);
  const bool useGap = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
  const auto gap = std::chrono::milliseconds(t.ReadIntervalTimeout);
  Clock::time_point lastByte{};
  auto* p = static_cast<uint8_t*>(data);
  // Fetched once per read, so a hold set or removed meanwhile applies from the next read. It stays
  // empty under a test clock, and also when no limit is set, as there is then no time to suspend.
  const std::function<bool()> held = (limited || useGap) && !clocked ? ReadHoldFor(path_) : std::function<bool()>{};
  // Bounds the extension, so that a hold that is never released cannot keep a read with a time-out
  // waiting forever.
  constexpr auto kHoldBound = std::chrono::seconds(10);
  constexpr auto kHoldLook = std::chrono::milliseconds(5);
  Clock::duration heldFor{};
  auto looked = start;
  bool wasHeld = false;

  for (;;) {
    const ssize_t r = ::read(fd_, p + got, n - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
      Count(path_, Way::kTaken, static_cast<uint64_t>(r));
      lastByte = now();
      if (got == n || firstByteEnds) return true;
      // Reads again at once to empty the queue before any limit is considered. The gap therefore
      // runs from the last successful read, not from each byte's arrival on the line.
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 || (r < 0 && errno != EAGAIN)) {  // hung up or gone
      lastErrno_ = (r == 0) ? EIO : errno;
      return false;
    }
    if (returnAtOnce) return true;
    if (clocked && (limited || (useGap && got > 0))) {
      // Without a total limit the far end of the clock's range stands in, so that the gap wins the
      // min below. A read with no limit that applies yet skips this branch and sleeps in ppoll.
      auto until = limited ? deadline : Clock::time_point::max();
      if (useGap && got > 0) until = std::min(until, lastByte + gap);
      if (stx::StepTestClock(until, fd_)) {
        // What landed at the very time the wait ends is read with it.
        const ssize_t last = ::read(fd_, p + got, n - got);
        if (last > 0) {
          got += static_cast<size_t>(last);
          Count(path_, Way::kTaken, static_cast<uint64_t>(last));
        }
        return true;
      }
      pollfd pf{fd_, POLLIN, 0};
      // A hang-up with POLLIN also set is not treated as a failure, here or after the ppoll below:
      // bytes are still queued, and the next read must fetch them first.
      if (::poll(&pf, 1, 0) > 0 && !(pf.revents & POLLIN) && (pf.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        lastErrno_ = EIO;
        return false;
      }
      continue;
    }
    if (held) {
      // The time the far end was held does not count: the deadline and the gap move on by it. A step that began
      // held counts as held, since the far end may have answered only a moment before its end.
      const auto now = Clock::now();
      const bool holding = heldFor < kHoldBound && held();
      if (holding || wasHeld) {
        // With a 100 ms limit and a hold seen at every look up to 30 ms, the steps add up to 30:
        // the deadline stands at 130 ms and heldFor at 30 ms.
        const auto step = now - looked;
        deadline += step;
        if (got > 0) lastByte += step;
        heldFor += step;
      }
      wasHeld = holding;
      looked = now;
    }
    // Nothing waiting: sleep until data, the total deadline or the end of the allowed gap.
    bool haveLimit = false;
    Clock::time_point until{};
    if (limited) {
      until = deadline;
      haveLimit = true;
    }
    if (useGap && got > 0) {
      const auto gapEnd = lastByte + gap;
      // The earlier limit wins. With a total of 1000 ms, a gap of 20 ms and the last byte at 300
      // ms, the read ends at 320 ms.
      if (!haveLimit || gapEnd < until) until = gapEnd;
      haveLimit = true;
    }
    if (haveLimit && Clock::now() >= until) return true;
    // A hold is looked at again every few milliseconds.
    if (held && haveLimit && until > Clock::now() + kHoldLook) until = Clock::now() + kHoldLook;
    pollfd pf{fd_, POLLIN, 0};
    timespec ts{};
    if (haveLimit) ts = Until(until);
    // An expired wait is not acted on here. The loop reads once more before the check above
    // returns, which picks up bytes that landed as the wait ended.
    const int pr = ::ppoll(&pf, 1, haveLimit ? &ts : nullptr, nullptr);
    if (pr < 0 && errno != EINTR) {
      lastErrno_ = errno;
      return false;
    }
    if (pr > 0 && !(pf.revents & POLLIN) && (pf.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      lastErrno_ = EIO;
      return false;
    }
  }
}

bool Port::HungUp() const {
  if (fd_ < 0) return false;
  // A hang-up is reported whatever was asked for; nothing is read or waited for.
  pollfd p{fd_, 0, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool Port::GetLineCounters(LineCounters& c) const {
  if (fd_ < 0) return false;
  serial_icounter_struct ic{};
  if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) return false;
  c.frame = static_cast<uint32_t>(ic.frame);
  c.overrun = static_cast<uint32_t>(ic.overrun);
  c.parity = static_cast<uint32_t>(ic.parity);
  c.brk = static_cast<uint32_t>(ic.brk);
  c.bufOverrun = static_cast<uint32_t>(ic.buf_overrun);
  return true;
}

uint32_t Port::InputQueue() const {
  if (fd_ < 0) return 0;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<uint32_t>(n);
}

bool Port::ClearError(CommStatus& status) {
  status = CommStatus{};
  if (fd_ < 0) {
    lastErrno_ = EBADF;
    return false;
  }
  LineCounters c;
  // Errors are differences from the previous query: frame going from 3 to 5 sets CE_FRAME once,
  // and the next call, still seeing 5, reports nothing. Testing for inequality also copes with a
  // counter that wraps. The stored values move on only when the counters could be read.
  if (haveCounters_ && GetLineCounters(c)) {
    if (c.frame != counters_.frame) status.Errors |= CE_FRAME;
    if (c.overrun != counters_.overrun) status.Errors |= CE_OVERRUN;
    if (c.parity != counters_.parity) status.Errors |= CE_RXPARITY;
    if (c.brk != counters_.brk) status.Errors |= CE_BREAK;
    if (c.bufOverrun != counters_.bufOverrun) status.Errors |= CE_RXOVER;
    counters_ = c;
  }
  status.InQueue = InputQueue();
  int out = 0;
  // If the driver cannot tell, OutQueue keeps the 0 set above and the call still succeeds.
  if (::ioctl(fd_, TIOCOUTQ, &out) == 0 && out > 0) status.OutQueue = static_cast<uint32_t>(out);
  return true;
}

}  // namespace stx::serial
