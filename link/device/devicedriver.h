#pragma once
// The contract between the device link and the driver of each model of device under test, and the binding table
// from the device type code to the one shared driver object of each model.
//
// Every model answers the members of the set (Node ... WrtSts). Some models lack InterDelay, WriteRSV, ReadRInt
// or the range members: those are virtual with a default that answers "not answered" (std::nullopt, or false for
// the members without a result), so a caller always gets a defined result from any driver and decides what a
// missing member means to it. Drivers report failure only through their results.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/paramc.h"
#include "platform/basic/variant.h"

class OvSensor;
class QRNEdit;
class RS232QRN;

class DeviceDriver {
 public:
  // repeatCount and node are the model's values after construction; the line is the device line.
  explicit DeviceDriver(int16_t repeatCount = 3, uint8_t node = 1);
  virtual ~DeviceDriver();
  DeviceDriver(const DeviceDriver&) = delete;
  DeviceDriver& operator=(const DeviceDriver&) = delete;

  // ---- common members, reached directly ----
  const std::shared_ptr<RS232QRN>& CommDev() const { return mCommDev; }
  void CommDev(std::shared_ptr<RS232QRN> NewValue) { mCommDev = std::move(NewValue); }
  int16_t RepeatCount() const { return mRepeatCount; }
  // Stored from 1 on, at most 30; 0 or less is ignored.
  void RepeatCount(int16_t NewValue);
  uint8_t Node() const { return mNode; }
  // The network address the driver's requests carry.
  void Node(uint8_t NewValue) { mNode = NewValue; }
  // A meter answers at the address written into it from that write on: its row (none: nullptr) and the driver's
  // requests follow it there, or every later exchange goes unanswered.
  void FollowAddress(OvSensor* row, int32_t address);

  // ---- the set every model answers ----
  // Firmware variant code derived from the model name; 0 none.
  virtual int32_t DevVer(std::string& dname) = 0;
  // -1 no answer, 0 the expected device (dis = snr.DevIdCode), above 0 another device.
  virtual int16_t CheckConnect(OvSensor& snr, const std::string& dis) = 0;
  // Reads the serial number into dnum; above 0 = read.
  virtual int32_t GetDevNum(OvLbMod::PrmValue& dnum) = 0;
  // Whether dnum, as a GetDevNum above 0 left it, holds no serial number but what the device answered in its place
  // (a model whose driver tells the operator so itself): nothing of it may go into a row.
  virtual bool DevNumBad(const OvLbMod::PrmValue& dnum) const;
  // Whether the connected variant is supported; cm goes in as the identification text and comes back as the
  // modification text; lv the channel mask, rv reverse flow, rw pulse weight readable, ur range use (-1 none).
  virtual bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) = 0;
  virtual bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) = 0;
  // Whether the standard-settings step applies to the device (vStdSet is always True).
  virtual bool StandartSet(OvSensor& snr, bool vStdSet) = 0;
  virtual bool WriteStd(OvSensor& snr) = 0;
  // The model's service window, modal for the whole operation.
  virtual void ViewDev(OvSensor& snr) = 0;
  // -1 no answer, 0 writable, 1 write-protected, kWrittenInView: the model takes its parameters from its service
  // window alone, so the tables' writes tell the operator so (kWrittenInViewText) and send nothing.
  virtual int32_t WrtSts() = 0;
  static constexpr int32_t kWrittenInView = 2;
  static constexpr const char* kWrittenInViewText = "Параметры этого прибора записываются в окне \"Дополнительно\"";
  // Whether the model cannot tell its serial number: the operator types it into the row ("№Приб."), and the
  // model's CheckConnect answers -1 without it, as if the line were down. Such a row is told kSerialFromRowText.
  virtual bool SerialFromRow() const { return false; }
  static constexpr const char* kSerialFromRowText =
      "Прибор не сообщает свой заводской номер.\r\nВведите его в графу \"№Приб.\" строки прибора.";
  // How the row's write (WriteRSV with FlagAll) sends the row's pulse weight ("имп/л") into the meter: the factor
  // of the single-precision register that takes it (1 pulses per litre, 1000 pulses per m3); 0 for a model whose
  // row write sends none, so that the pulse rule judges only a weight that goes out.
  virtual double PulseWeightScale() const { return 1; }
  // Whether the row's write (WriteRSV with FlagAll and FlagDmr) sends the row's nominal diameter into the meter, so
  // that the coefficient rule judges the diameter with the pair only where it goes out.
  virtual bool WritesDiameter() const { return true; }

  // ---- members some models lack (default: not answered) ----
  // Applies the model's time-outs to the device line and to the record (see ApplyTimeouts).
  virtual std::optional<bool> InterDelay(OvSensor& snr);
  virtual std::optional<bool> WriteRSV(OvSensor& snr, bool FlagAll, bool FlagDmr);
  // Reads regCount input registers from regStart into ArrReg; above 0 = read.
  virtual std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg);

  // Range members, called by the range window with its row editor. The members without a result answer false
  // when the model lacks them. RangePrmChange may replace v and s (a bound is rounded and clamped before the row
  // takes it).
  virtual bool MakeRangePrm(QRNEdit& ed, bool flg);
  virtual bool RangePrmChange(QRNEdit& ed, int16_t& Index, stx::Variant& v, std::string& s, bool& Ok);
  virtual std::optional<float> CoefficientK(QRNEdit& ed, int32_t& Index);
  virtual std::optional<float> CoefficientP(QRNEdit& ed, int32_t& Index);
  virtual bool ChgCoeffK(QRNEdit& ed, float& NewValue);
  virtual bool ChgCoeffP(QRNEdit& ed, float& NewValue);
  virtual std::optional<bool> ReadRange(QRNEdit& ed, bool flg);
  virtual std::optional<bool> WriteRange(QRNEdit& ed, bool flg);
  virtual bool RangeDModeUpdate(QRNEdit& ed, int32_t& rdm);
  // The range window's read that failed before it reached ReadRange (the meter not answering the check of its
  // identity, the line not opening): the values of ed, which the last good read left, are drawn as a failed
  // ReadRange draws them, until a read gets through. Nothing for a model without range members.
  virtual void RangeUnread(QRNEdit& ed);
  virtual std::optional<bool> WriteAllKP(double& cK, double& cP, double& cDiv);

 protected:
  // The InterDelay every model that has one shares: with the line closed (CommId -1) only the record takes the
  // times and the answer is True; otherwise the answer is the line's CommTM(total, inter), and on True the
  // record takes the times too.
  bool ApplyTimeouts(OvSensor& snr, int32_t total, int32_t inter);

 private:
  std::shared_ptr<RS232QRN> mCommDev;
  int16_t mRepeatCount;
  uint8_t mNode;
};

// The binding table: device type code -> model driver.
//   1 OvFBC, 2 OvNOKC, 3 and 8 OvGT10C (3), 4 OvZDC, 5 OvW010C, 6 OvW020C, 7 and 9 OvDK5xxC (9), 10 and 11
//   OvGT77C (10), 12 OvPELC, 13 OvALPO311C, 14 OvDK1xxC, 15 OvALPO222C, 16 OvLIMC, 17 MassC, 18 and 19 OvDK7xxC
//   (19); in brackets the code a record stores when it differs from the one given. Codes of 0 or less or of 20
//   and more bind nothing.
namespace DevBinding {

// The code a record stores for a given code; 0 for a code that binds nothing.
int32_t StoredCode(int32_t code);
// The driver class and the global name of its object for a code ("OvGT10C", "DrvGt10"); "" for none.
std::string_view DriverClassName(int32_t code);
std::string_view DriverGlobalName(int32_t code);

using DriverFactory = std::function<std::shared_ptr<DeviceDriver>()>;
// A model's driver class makes itself known: its factory creates the model's one object. Any code of the model's
// row of the table names it; false for a code that binds nothing.
bool RegisterDriverClass(int32_t code, DriverFactory make);
// Creates the object of every registered class that has none yet, with the device line as its line (start-up).
void CreateDrivers();
// The one driver object of a code's model; nullptr when none is there.
std::shared_ptr<DeviceDriver> Driver(int32_t code);
// Puts an object in the model's place directly (nullptr removes it); false for a code that binds nothing.
bool SetDriver(int32_t code, std::shared_ptr<DeviceDriver> driver);
// Releases every driver object (program exit); the registered classes stay.
void ReleaseDrivers();
// Forgets the objects and the registered classes (tests).
void ResetBinding();

}  // namespace DevBinding
