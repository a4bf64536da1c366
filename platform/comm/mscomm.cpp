/*
 * Drives a serial port through stored properties and one event callback. Setters check and keep
 * their values; SetPortOpen hands the line settings to the port on opening, and a change made
 * while it is open goes there at once. Received bytes pass from the port through Pull into in_,
 * and Input takes them from its front. Pull runs from the descriptor watch and also when the
 * program asks for a count or for data. Raise calls the handler directly, so the port may be
 * closed by the time it returns.
 */
#include "platform/comm/mscomm.h"

#include <cctype>
#include <charconv>

#include "platform/ui/services.h"

namespace stx::comm {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

MSComm::MSComm() = default;

// Closing also ends the watch, whose callback holds this object's address.
MSComm::~MSComm() { SetPortOpen(false); }

int MSComm::SetCommPort(int port) {
  if (port_.IsOpen()) return comPortOpen;
  if (port < 1 || port > 256) return comPortInvalid;
  commPort_ = port;
  return 0;
}

// Splits at commas and trims each part, so "19200, n, 8, 1" passes, while a trailing comma makes a
// fifth part and is refused.
int MSComm::SetSettings(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() != 4) return comInvalidPropertyValue;
  uint32_t baud = 0;
  const auto [p, ec] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), baud);
  // from_chars stops at the first character that is not a digit; the check on p refuses a text
  // such as "96x0", which would otherwise give 96.
  if (ec != std::errc() || p != parts[0].data() + parts[0].size() || baud == 0) return comInvalidPropertyValue;
  if (parts[1].size() != 1) return comInvalidPropertyValue;
  uint8_t parity;
  switch (std::tolower(static_cast<unsigned char>(parts[1][0]))) {
    case 'n': parity = serial::NOPARITY; break;
    case 'o': parity = serial::ODDPARITY; break;
    case 'e': parity = serial::EVENPARITY; break;
    case 'm': parity = serial::MARKPARITY; break;
    case 's': parity = serial::SPACEPARITY; break;
    default: return comInvalidPropertyValue;
  }
  if (parts[2].size() != 1 || parts[2][0] < '5' || parts[2][0] > '8') return comInvalidPropertyValue;
  const uint8_t data = static_cast<uint8_t>(parts[2][0] - '0');
  uint8_t stop;
  if (parts[3] == "1") stop = serial::ONESTOPBIT;
  else if (parts[3] == "1.5") stop = serial::ONE5STOPBITS;
  else if (parts[3] == "2") stop = serial::TWOSTOPBITS;
  else return comInvalidPropertyValue;
  // Stored only after all four parts have passed, so a malformed text leaves the earlier settings
  // whole.
  baud_ = baud;
  parity_ = parity;
  dataBits_ = data;
  stopCode_ = stop;
  settings_ = std::string(text);
  if (port_.IsOpen() && !ApplySettings()) return comSetCommStateFailed;
  return 0;
}

// Builds the whole control block from the stored fields each time, so the order in which the
// properties were set does not matter.
bool MSComm::ApplySettings() {
  serial::Dcb d;
  d.BaudRate = baud_;
  d.ByteSize = dataBits_;
  d.Parity = parity_;
  d.StopBits = stopCode_;
  d.Flags = serial::DcbBinary;
  // With RTS handshaking the flow control drives the RTS line and rtsEnable_ has no say;
  // SetRTSEnable keeps to the same split.
  if (handshaking_ == comRTS || handshaking_ == comRTSXOnXOff)
    d.Flags |= serial::DcbOutxCtsFlow | (uint32_t{serial::RTS_CONTROL_HANDSHAKE} << 12);
  else if (rtsEnable_)
    d.Flags |= uint32_t{serial::RTS_CONTROL_ENABLE} << 12;
  if (handshaking_ == comXOnXoff || handshaking_ == comRTSXOnXOff) d.Flags |= serial::DcbOutX | serial::DcbInX;
  if (dtrEnable_) d.Flags |= uint32_t{serial::DTR_CONTROL_ENABLE} << 4;
  return port_.SetState(d);
}

int MSComm::SetPortOpen(bool open) {
  if (!open) {
    if (!port_.IsOpen()) return 0;
    // The watch goes before the descriptor is closed, so the event loop is not left watching a
    // closed number.
    if (watch_ >= 0) {
      ui::UnwatchFd(watch_);
      watch_ = -1;
    }
    port_.Close();
    in_.clear();
    return 0;
  }
  if (port_.IsOpen()) return comPortAlreadyOpen;
  switch (port_.Open(commPort_)) {
    case serial::OpenResult::Ok: break;
    case serial::OpenResult::InUse: return comPortAlreadyOpen;
    default: return comPortInvalid;
  }
  // A port that refuses the settings is closed again, so a failed open leaves neither an open port
  // nor a watch.
  if (!ApplySettings()) {
    port_.Close();
    return comSetCommStateFailed;
  }
  serial::Timeouts t;
  t.ReadIntervalTimeout = serial::MAXDWORD;  // reads take what is there
  port_.SetTimeouts(t);
  in_.clear();
  watch_ = ui::WatchFd(port_.Fd(), [this] { OnReadable(); });
  return 0;
}

int MSComm::SetInBufferSize(int n) {
  if (port_.IsOpen()) return comPortOpen;
  if (n < 1) return comInvalidPropertyValue;
  inBufferSize_ = n;
  return 0;
}

int MSComm::SetOutBufferSize(int n) {
  if (port_.IsOpen()) return comPortOpen;
  if (n < 1) return comInvalidPropertyValue;
  outBufferSize_ = n;
  return 0;
}

int MSComm::SetHandshaking(int h) {
  if (h < comNone || h > comRTSXOnXOff) return comInvalidPropertyValue;
  handshaking_ = h;
  if (port_.IsOpen() && !ApplySettings()) return comSetCommStateFailed;
  return 0;
}

void MSComm::SetDTREnable(bool on) {
  dtrEnable_ = on;
  if (port_.IsOpen()) on ? port_.SetDtr() : port_.ClearDtr();
}

void MSComm::SetRTSEnable(bool on) {
  rtsEnable_ = on;
  // Under RTS handshaking the value is only remembered; it takes effect once ApplySettings runs in
  // another mode.
  if (port_.IsOpen() && handshaking_ != comRTS && handshaking_ != comRTSXOnXOff) on ? port_.SetRts() : port_.ClearRts();
}

// Moves what the driver holds into the receive buffer; bytes beyond its size are lost (an overflow). False when
// the line failed (the device vanished, the peer hung up).
bool MSComm::Pull(bool* overflow) {
  // A closed port counts as no data, not as a failed line.
  if (!port_.IsOpen()) return true;
  uint8_t buf[1024];
  for (;;) {
    size_t got = 0;
    if (!port_.Read(buf, sizeof buf, got)) return false;
    for (size_t i = 0; i < got; ++i) {
      // Discarded nulls are skipped before the size check, so they neither take room nor cause an
      // overflow.
      if (nullDiscard_ && buf[i] == 0) continue;
      // Reading goes on when the buffer is full, to empty the driver. With 1020 bytes held and a
      // size of 1024, ten new bytes leave four stored and six dropped.
      if (static_cast<int>(in_.size()) >= inBufferSize_) {
        if (overflow) *overflow = true;
        continue;
      }
      in_.push_back(buf[i]);
    }
    // A read that does not fill buf has emptied the driver; a full one may have left more, so the
    // loop reads again.
    if (got < sizeof buf) return true;
  }
}

// The code is set before the call because the handler reads it through CommEvent; it stays until
// the next event, even with no handler.
void MSComm::Raise(int event) {
  commEvent_ = event;
  if (OnComm) OnComm();
}

void MSComm::OnReadable() {
  if (!port_.IsOpen()) return;
  bool overflow = false;
  const bool lineUp = Pull(&overflow);
  if (!lineUp) {
    // A hung-up line stays readable for ever: stop watching instead of spinning.
    if (watch_ >= 0) ui::UnwatchFd(watch_);
    watch_ = -1;
  } else {
    serial::CommStatus st;
    port_.ClearError(st);
    // Errors is a mask: several bits may be set at once, and each one tested here raises its own
    // event.
    if (st.Errors & serial::CE_FRAME) Raise(comEventFrame);
    if (st.Errors & serial::CE_OVERRUN) Raise(comEventOverrun);
    if (st.Errors & serial::CE_RXPARITY) Raise(comEventRxParity);
    if (st.Errors & serial::CE_BREAK) Raise(comEventBreak);
    // An overflow in the driver and one in in_ are merged, so one pass reports a single
    // comEventRxOver.
    if (st.Errors & serial::CE_RXOVER) overflow = true;
  }
  if (overflow) Raise(comEventRxOver);
  if (!port_.IsOpen()) return;  // a handler closed the port
  // What arrived before a hang-up is still taken, then the hang-up is told once.
  if (rThreshold_ > 0 && static_cast<int>(in_.size()) >= rThreshold_) Raise(comEvReceive);
  if (!lineUp && port_.IsOpen()) Raise(comEventDCB);
}

int MSComm::InBufferCount() {
  // Fetches first, so the count includes bytes the watch has not yet brought in.
  Pull(nullptr);
  return static_cast<int>(in_.size());
}

int MSComm::SetInBufferCount(int n) {
  if (!port_.IsOpen()) return comNoOpen;
  if (n != 0) return comInvalidPropertyValue;
  // Both places are emptied; otherwise the next Pull would bring back old bytes from the driver.
  in_.clear();
  port_.PurgeInput();
  return 0;
}

int MSComm::OutBufferCount() const {
  if (!port_.IsOpen()) return 0;
  serial::CommStatus st;
  const_cast<serial::Port&>(port_).ClearError(st);
  return static_cast<int>(st.OutQueue);
}

int MSComm::SetOutBufferCount(int n) {
  if (!port_.IsOpen()) return comNoOpen;
  if (n != 0) return comInvalidPropertyValue;
  port_.PurgeOutput();
  return 0;
}

std::vector<uint8_t> MSComm::Input() {
  Pull(nullptr);
  size_t n = in_.size();
  // With InputLen 8 and 20 bytes waiting, 8 are returned and 12 stay for the next call; with fewer
  // than 8 waiting, those are returned without delay.
  if (inputLen_ > 0 && static_cast<size_t>(inputLen_) < n) n = static_cast<size_t>(inputLen_);
  std::vector<uint8_t> out(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
  in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

int MSComm::Output(const std::vector<uint8_t>& bytes) {
  if (!port_.IsOpen()) return comNoOpen;
  size_t written = 0;
  // A partial write counts as a failure too. The result is still 0, so the caller learns of it
  // through the event.
  if (!port_.Write(bytes.data(), bytes.size(), written) || written != bytes.size()) {
    // The event is raised here and now: the caller must not take the bytes for sent.
    Raise(port_.HungUp() ? comEventDCB : comEventTxFull);
    return 0;
  }
  return 0;
}

bool MSComm::PurgeComm() {
  if (!port_.IsOpen()) return false;
  in_.clear();
  return port_.Purge();
}

bool MSComm::ClearRts() { return port_.IsOpen() && port_.ClearRts(); }

}  // namespace stx::comm
