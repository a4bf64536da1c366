#pragma once
// The communications control of the counter line: a port chosen by COM number, its settings as a text such as
// "19200,n,8,1", input and output buffers, thresholds, byte-array input and output, and the OnComm event with its
// event and error codes. Receive events are raised from the UI event loop (a watch on the port's descriptor), on
// the one UI thread. Where the control would raise a run-time error, the member returns its error number (0 for
// success).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/serial.h"

namespace stx::comm {

// CommEvent: communication events and error events. A line that hangs up (the peer closed the far end of a
// pseudo-terminal, a USB adapter was pulled) is reported as comEventDCB, by the receive watch (which then ends)
// and by each write that fails on it: such a terminal no longer gives even its settings, and nothing more comes
// from it.
enum : int {
  comEvSend = 1, comEvReceive = 2, comEvCTS = 3, comEvDSR = 4, comEvCD = 5, comEvRing = 6, comEvEOF = 7,
  comEventBreak = 1001, comEventCTSTO = 1002, comEventDSRTO = 1003, comEventFrame = 1004, comEventOverrun = 1006,
  comEventCDTO = 1007, comEventRxOver = 1008, comEventRxParity = 1009, comEventTxFull = 1010, comEventDCB = 1011,
};
enum : int { comNone = 0, comXOnXoff = 1, comRTS = 2, comRTSXOnXOff = 3 };
enum : int { comInputModeText = 0, comInputModeBinary = 1 };
// Error numbers.
enum : int {
  comInvalidPropertyValue = 380,
  comPortOpen = 8000,          // not valid while the port is open
  comPortInvalid = 8002,       // no such port
  comPortAlreadyOpen = 8005,   // open already, here or in another program
  comNoOpen = 8012,            // the port is not open
  comSetCommStateFailed = 8015,
};

class MSComm {
 public:
  MSComm();
  ~MSComm();
  MSComm(const MSComm&) = delete;
  MSComm& operator=(const MSComm&) = delete;

  int CommPort() const { return commPort_; }
  int SetCommPort(int port);  // comPortOpen while open, comPortInvalid outside 1..256

  const std::string& Settings() const { return settings_; }
  // "baud,parity,data,stop": parity one of n e o m s (either case), data 5..8, stop 1, 1.5 or 2. Applied at once
  // when the port is open.
  int SetSettings(std::string_view text);

  bool PortOpen() const { return port_.IsOpen(); }
  int SetPortOpen(bool open);

  int InBufferSize() const { return inBufferSize_; }
  int SetInBufferSize(int n);
  int OutBufferSize() const { return outBufferSize_; }
  int SetOutBufferSize(int n);
  int RThreshold() const { return rThreshold_; }
  void SetRThreshold(int n) { rThreshold_ = n < 0 ? 0 : n; }
  int SThreshold() const { return sThreshold_; }
  void SetSThreshold(int n) { sThreshold_ = n < 0 ? 0 : n; }
  int InputLen() const { return inputLen_; }
  void SetInputLen(int n) { inputLen_ = n < 0 ? 0 : n; }
  int InputMode() const { return inputMode_; }
  void SetInputMode(int mode) { inputMode_ = mode; }
  int Handshaking() const { return handshaking_; }
  int SetHandshaking(int h);
  bool DTREnable() const { return dtrEnable_; }
  void SetDTREnable(bool on);
  bool RTSEnable() const { return rtsEnable_; }
  void SetRTSEnable(bool on);
  bool NullDiscard() const { return nullDiscard_; }
  void SetNullDiscard(bool on) { nullDiscard_ = on; }
  bool EOFEnable() const { return eofEnable_; }
  void SetEOFEnable(bool on) { eofEnable_ = on; }

  // Bytes received and not yet taken; setting 0 empties the receive buffer.
  int InBufferCount();
  int SetInBufferCount(int n);
  // Bytes waiting to be sent; setting 0 empties the transmit buffer.
  int OutBufferCount() const;
  int SetOutBufferCount(int n);

  // Takes InputLen bytes (0: every byte waiting).
  std::vector<uint8_t> Input();
  // Sends the bytes. A write that fails raises the error event before Output returns: comEventDCB when the line
  // has hung up, comEventTxFull when the bytes did not all go out; OnComm may close the port meanwhile.
  int Output(const std::vector<uint8_t>& bytes);

  // The code of the last event or error.
  int CommEvent() const { return commEvent_; }
  // The port's descriptor, -1 while closed.
  int CommID() const { return port_.Fd(); }

  // The two calls the counter line makes on the handle: purge both directions, clear RTS.
  bool PurgeComm();
  bool ClearRts();

  // Raised with CommEvent set: data received (RThreshold bytes or more waiting), line errors, a hang-up, a failed
  // write.
  std::function<void()> OnComm;

 private:
  bool ApplySettings();
  bool Pull(bool* overflow);
  void OnReadable();
  void Raise(int event);

  serial::Port port_;
  int commPort_ = 1;
  std::string settings_ = "9600,n,8,1";
  uint32_t baud_ = 9600;
  uint8_t parity_ = serial::NOPARITY, dataBits_ = 8, stopCode_ = serial::ONESTOPBIT;
  int inBufferSize_ = 1024, outBufferSize_ = 512;
  int rThreshold_ = 0, sThreshold_ = 0, inputLen_ = 0, inputMode_ = comInputModeText, handshaking_ = comNone;
  bool dtrEnable_ = false, rtsEnable_ = false, nullDiscard_ = false, eofEnable_ = false;
  int commEvent_ = 0;
  int watch_ = -1;
  std::deque<uint8_t> in_;
};

}  // namespace stx::comm
