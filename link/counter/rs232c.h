#pragma once
// The counter line: the serial port on which the pulse-counter unit talks. It owns a communications control,
// keeps the port settings, opens and closes the port, and lends the control to the counter unit, which writes to
// it and handles its receive events itself.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/comm/mscomm.h"

class RS232C {
 public:
  RS232C();
  ~RS232C();  // closes an open port, then drops the control
  RS232C(const RS232C&) = delete;
  RS232C& operator=(const RS232C&) = delete;

  const std::string& name() const { return mName; }
  void name(std::string NewValue) { mName = std::move(NewValue); }
  int32_t CommId() const { return mCommId; }  // -1 while closed
  int16_t NumPort() const { return mNumPort; }
  void NumPort(int16_t NewValue);             // ignored unless above 0
  int32_t BaudRate() const { return mBaudRate; }
  void BaudRate(int32_t NewValue);            // the nearest standard rate
  const std::string& Parity() const { return mParity; }
  void Parity(std::string_view NewValue);     // by the first letter: N E O M S; another letter keeps it
  int16_t DataBits() const { return mDataBits; }
  void DataBits(int16_t NewValue);            // 5..8
  double StopBits() const { return mStopBits; }
  void StopBits(double NewValue);             // 1..2, to the nearest half
  int32_t TimeOut() const { return mTimeOut; }
  void TimeOut(int32_t NewValue);             // above 0; kept and saved, no operation uses it
  const std::string& ErrMsg() const { return mErrMsg; }
  std::string ErrCode() const;                // "0", "-3" opening failed, "-4" purging failed
  bool UseRTS() const { return mUseRTS; }
  void UseRTS(bool NewValue) { mUseRTS = NewValue; }

  // The control, for the counter unit's input, output and receive events.
  stx::comm::MSComm& CommP() { return *mDevCP; }
  bool HasControl() const { return mDevCP != nullptr; }

  // Opens the port; False with ErrMsg and ErrCode when it cannot. Shows no box.
  bool DevStart();
  // Purges and closes the port (clearing RTS first when UseRTS is set); a closed port only gets its buffers
  // emptied.
  void DevStop();
  bool IsOpen() const;
  void ErrClear();

  // The control's settings text for the line's settings, as DevStart applies it ("19200,n,8,1").
  std::string CommSettings() const;

  // The settings as one text: port, baud rate, parity, data bits, stop bits, time-out and RTS flag joined by dlm.
  std::string ObjStr(std::string_view dlm) const;
  void ObjStr(std::string_view dlm, std::string_view NewValue);

 private:
  std::string mName = "RS232C";
  int32_t mCommId = -1;
  int16_t mNumPort = 1;
  int32_t mBaudRate = 19200;
  std::string mParity = "None";
  int16_t mDataBits = 8;
  double mStopBits = 1;
  int32_t mTimeOut = 300;
  std::string mErrMsg;
  int16_t mErrCode = 0;
  bool mUseRTS = false;
  std::unique_ptr<stx::comm::MSComm> mDevCP;
};

// The counter line (CounterLine): created on first use with the start-up defaults (port 1, an input buffer of
// 16384 bytes).
std::shared_ptr<RS232C> CounterLinePtr();
RS232C& CounterLine();
// A fresh counter line with the defaults, replacing the old one (start-up; tests).
std::shared_ptr<RS232C> ResetCounterLine();
