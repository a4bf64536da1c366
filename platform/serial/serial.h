#pragma once
// The serial port as the device and counter lines use it: opened by COM number, with a device control block,
// read/write time-outs of the interval/multiplier/constant kind, purge, RTS and DTR control, the error state
// and the input queue size. Built on termios; pseudo-terminals, USB adapters and UARTs all work.
//
// COM numbers map to device paths through the port table: an environment variable STX_COM<N> wins, then a
// path set with SetPortPath (the settings), then /dev/ttyS<N-1> (none while the tests' guard is set).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stx::serial {

// ---- port table ----

// Sets the device path of COM number com (1..256); an empty path removes the entry.
void SetPortPath(int com, const std::string& path);
// The device path of COM number com, or "" for a number outside 1..256.
std::string PortPath(int com);
// Whether the device behind COM number com is present on this computer (a character device that is a real port:
// an unpopulated /dev/ttyS slot does not count).
bool PortPresent(int com);
// The numbers of the present ports among 1..256, ascending, as texts ("1", "3", ...).
std::vector<std::string> ComPortNames();
// Stands in for the look at the system's ports of ComPortNames, for a program that starts its settings over and
// over and must not look at the machine each time (it looks once and hands the list over); an empty function
// makes ComPortNames look at the system again.
void SetPortListSource(std::function<std::vector<std::string>()> source);
// For the tests, which must never reach a serial port of the machine (as a superuser they would send frames to
// whatever is wired there): while a guard is set, a COM number mapped by neither STX_COM<N> nor SetPortPath has no
// path, yet counts as present whatever the machine has, and an attempt to open it calls guard(com) before it fails
// as NotFound. An empty function brings the machine's ports back. Returns the guard it replaces.
std::function<void(int com)> SetUnmappedPortGuard(std::function<void(int com)> guard);

// For a port whose far end is a simulated device: while held() is true, a read from the port opened on that path does
// not count the time against its time-outs (ten seconds of holds at most in one read). The program's time-outs
// measure how long a device takes to answer; a loaded machine may leave the simulated device's thread without the
// processor for longer than that. An empty function removes the hold.
void SetReadHold(const std::string& path, std::function<bool()> held);
// For the same ports: from TapTraffic(path, true) on, the bytes the program writes to the port opened on that path
// and those it takes from it (reads, or throws away by a purge or a close) are counted, so that the simulated end
// can tell bytes still on their way through the terminal between the two (the system moves them a while after the
// write, later still on a loaded machine). TapTraffic(path, false) ends the count; taps of one path by several
// users share one count, which ends with the last one's end. Of the bytes taken, atClose are those that waited in the
// port's input when it was closed: another handle of the terminal (the far end's own) may keep them there.
struct Traffic {
  uint64_t written = 0;
  uint64_t taken = 0;
  uint64_t atClose = 0;
};
void TapTraffic(const std::string& path, bool on);
Traffic TrafficOf(const std::string& path);
// Counts bytes on a tapped path as a port opened on it would: for a simulated switch that opens a device's terminal by
// a handle of its own and passes the program's bytes on to it.
void CountTraffic(const std::string& path, uint64_t written, uint64_t taken);

// ---- device control block ----

// Bits of Dcb::Flags, in the layout of the system's DCB flags word.
enum : uint32_t {
  DcbBinary = 0x0001,
  DcbParityCheck = 0x0002,
  DcbOutxCtsFlow = 0x0004,
  DcbOutxDsrFlow = 0x0008,
  DcbDtrControlMask = 0x0030,  // 0 disable, 1 enable, 2 handshake (shifted by 4)
  DcbOutX = 0x0100,
  DcbInX = 0x0200,
  DcbRtsControlMask = 0x3000,  // 0 disable, 1 enable, 2 handshake, 3 toggle (shifted by 12)
  DcbAbortOnError = 0x4000,
};
enum : int { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2 };
enum : int { RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2, RTS_CONTROL_TOGGLE = 3 };
enum : uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum : uint8_t { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };

struct Dcb {
  uint32_t BaudRate = 9600;
  uint32_t Flags = DcbBinary;
  uint8_t ByteSize = 8;   // 5..8
  uint8_t Parity = NOPARITY;
  uint8_t StopBits = ONESTOPBIT;

  int RtsControl() const { return static_cast<int>((Flags & DcbRtsControlMask) >> 12); }
  int DtrControl() const { return static_cast<int>((Flags & DcbDtrControlMask) >> 4); }
  bool operator==(const Dcb&) const = default;
};

// ---- time-outs ----

constexpr uint32_t MAXDWORD = 0xFFFFFFFFu;

// A read of n bytes ends when n bytes arrived, when ReadTotalTimeoutConstant + n x ReadTotalTimeoutMultiplier ms
// passed (0 and 0: no total limit), or when more than ReadIntervalTimeout ms passed between two bytes (0: no
// interval limit; the gap is only measured once a byte arrived). ReadIntervalTimeout MAXDWORD with both totals 0
// returns at once with what is waiting. Writes end after WriteTotalTimeoutConstant + n x multiplier ms (0 and 0:
// no limit).
struct Timeouts {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;
  bool operator==(const Timeouts&) const = default;
};

// ---- error state ----

enum : uint32_t { CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004, CE_FRAME = 0x0008, CE_BREAK = 0x0010 };

struct CommStatus {
  uint32_t Errors = 0;   // CE_* flags since the previous query
  uint32_t InQueue = 0;  // bytes received and not yet read
  uint32_t OutQueue = 0; // bytes written and not yet sent
};

// Line-event counters of the driver (where it keeps them), for detecting errors between two queries.
struct LineCounters {
  uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;
};

// ---- the port ----

enum class OpenResult {
  Ok,
  NotFound,   // no device at the path (or no path for the number)
  InUse,      // held by another program (or another handle of this one)
  Failed,     // any other failure; errno of the failed call in LastErrno()
};

class Port {
 public:
  Port() = default;
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  Port(Port&& other) noexcept;
  Port& operator=(Port&& other) noexcept;

  // Opens COM number com exclusively. The control block is read from the device; time-outs start at 0.
  OpenResult Open(int com);
  // Opens a device path exclusively (as Open does for a number).
  OpenResult OpenPath(const std::string& path);
  // Closes without purging; a closed port stays closed.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  int LastErrno() const { return lastErrno_; }
  // True for the slave side of a pseudo-terminal.
  bool IsPseudoTerminal() const { return pty_; }
  // True when the driver itself raises RTS while sending (RS-485 mode of the driver).
  bool DriverTogglesRts() const { return rs485_; }

  // The control block in force: what was last set, or what the device held at open. Settings the device does not
  // support (parity on a pseudo-terminal, for one) are kept here all the same.
  bool GetState(Dcb& dcb) const;
  // Applies a control block: speed (any rate, standard or not), size, parity (mark and space too), stop bits
  // (1.5 is sent as 2 except with 5 data bits, where the UART makes 1.5), flow control, DTR and RTS control.
  // Returns False only when the device refuses the settings and is not a pseudo-terminal.
  bool SetState(const Dcb& dcb);

  bool GetTimeouts(Timeouts& t) const;
  bool SetTimeouts(const Timeouts& t);

  // Discards what waits in both directions (the system's purge with abort and clear of input and output).
  bool Purge();
  bool PurgeInput();
  bool PurgeOutput();

  // The modem lines (the system's escape functions). On a device without modem lines they do nothing and
  // succeed.
  bool SetRts();
  bool ClearRts();
  bool SetDtr();
  bool ClearDtr();

  // Writes n bytes within the write time-outs; written tells how many went out. With RTS toggle control and a
  // driver that cannot toggle itself, RTS is raised, the bytes written and drained, and RTS cleared.
  bool Write(const void* data, size_t n, size_t& written);
  // Reads up to n bytes within the read time-outs; got tells how many arrived. False on a line failure (the
  // device vanished, the peer hung up).
  bool Read(void* data, size_t n, size_t& got);

  // True when the line has hung up: the peer closed the far end of a pseudo-terminal, a USB adapter was pulled.
  // Such a line stays hung up; reads give nothing more and writes fail. False on a closed port.
  bool HungUp() const;

  // Errors since the previous call and the queue sizes (the system's ClearCommError).
  bool ClearError(CommStatus& status);
  // Bytes waiting to be read; 0 on a closed port.
  uint32_t InputQueue() const;
  // The driver's line-event counters; False when the driver keeps none.
  bool GetLineCounters(LineCounters& c) const;

 private:
  bool Apply(const Dcb& dcb, bool withParity);
  void ApplyModemLines(const Dcb& dcb);
  bool WaitWritable(int timeoutMs);

  int fd_ = -1;
  std::string path_;
  int lastErrno_ = 0;
  bool pty_ = false;
  bool rs485_ = false;
  bool modemLines_ = false;
  Dcb dcb_;
  Timeouts timeouts_;
  LineCounters counters_;
  bool haveCounters_ = false;
};

}  // namespace stx::serial
