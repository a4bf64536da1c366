#pragma once
// What the electromagnetic meter drivers share: the register image, the ModBus register primitives on the device
// line, the base class with the members every model answers alike, the registration points through which the
// service windows and the range window are reached from below, and the limit of the command polls.
//
// A primitive is handed an image run (the element the values start at and everything after it), never a bare
// pointer: a reply, however long its byte count claims it is, can only fill what the run holds, and a run that
// cannot take the count asked for is refused before anything is sent. The frames are packed and unpacked by the
// binder's OrvantCF routines only; em_protocol.h holds those steps as pure functions on bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/device/devicedriver.h"

class OvSensor;
class RS232QRN;

// ---------------------------------------------------------------------------------------------------- image
// One bank of a register image, elements 0..last. A get outside the bank reads 0 and a let outside it changes
// nothing, as the meters' service windows rely on when they walk a table past a model's registers.
template <typename T>
class RegImage {
 public:
  explicit RegImage(int32_t last) : v_(static_cast<size_t>(last + 1), T{}) {}
  T operator()(int32_t i) const { return In(i) ? v_[static_cast<size_t>(i)] : T{}; }
  void Set(int32_t i, T value) {
    if (In(i)) v_[static_cast<size_t>(i)] = value;
  }
  // Element first and every one after it; empty when first lies outside.
  std::span<T> From(int32_t first) {
    return In(first) ? std::span<T>(v_).subspan(static_cast<size_t>(first)) : std::span<T>();
  }
  std::span<const T> From(int32_t first) const {
    return In(first) ? std::span<const T>(v_).subspan(static_cast<size_t>(first)) : std::span<const T>();
  }
  std::span<T> All() { return v_; }
  int32_t Last() const { return static_cast<int32_t>(v_.size()) - 1; }
  bool In(int32_t i) const { return i >= 0 && static_cast<size_t>(i) < v_.size(); }

 private:
  std::vector<T> v_;
};

namespace em {

// ---------------------------------------------------------------------------------------------------- register image
// The last index of each bank of a model's register image, from its register map; a bank the model lacks stays at -1
// (empty: every get reads 0, every let changes nothing).
struct ImageSizes {
  int32_t WByte = -1, WChr = -1, WInt = -1, WLng = -1, WSng = -1;
  int32_t RByte = -1, RChr = -1, RInt = -1, RLng = -1, RSng = -1;
};

// The banks of a model's register image: holding bytes (coils), Chr, Int, Lng and Sng registers that the driver writes
// (W) and those it only reads (R), with the MReg... get/let pairs the driver's members and windows use. A get outside
// a bank reads 0, a let outside it changes nothing.
class RegisterImage {
 public:
  explicit RegisterImage(const ImageSizes& s)
      : WByte(s.WByte), WChr(s.WChr), WInt(s.WInt), WLng(s.WLng), WSng(s.WSng), RByte(s.RByte), RChr(s.RChr),
        RInt(s.RInt), RLng(s.RLng), RSng(s.RSng) {}

  RegImage<uint8_t> WByte;
  RegImage<int16_t> WChr;
  RegImage<int16_t> WInt;
  RegImage<int32_t> WLng;
  RegImage<float> WSng;
  RegImage<uint8_t> RByte;
  RegImage<int16_t> RChr;
  RegImage<int16_t> RInt;
  RegImage<int32_t> RLng;
  RegImage<float> RSng;
  uint8_t MRegWByte(int32_t i) const { return WByte(i); }
  void MRegWByte(int32_t i, uint8_t v) { WByte.Set(i, v); }
  int16_t MRegWChr(int32_t i) const { return WChr(i); }
  void MRegWChr(int32_t i, int16_t v) { WChr.Set(i, v); }
  int16_t MRegWInt(int32_t i) const { return WInt(i); }
  void MRegWInt(int32_t i, int16_t v) { WInt.Set(i, v); }
  int32_t MRegWLng(int32_t i) const { return WLng(i); }
  void MRegWLng(int32_t i, int32_t v) { WLng.Set(i, v); }
  float MRegWSng(int32_t i) const { return WSng(i); }
  void MRegWSng(int32_t i, float v) { WSng.Set(i, v); }
  uint8_t MRegRByte(int32_t i) const { return RByte(i); }
  int16_t MRegRChr(int32_t i) const { return RChr(i); }
  int16_t MRegRInt(int32_t i) const { return RInt(i); }
  int32_t MRegRLng(int32_t i) const { return RLng(i); }
  float MRegRSng(int32_t i) const { return RSng(i); }
};

// ---------------------------------------------------------------------------------------------------- primitives
// Where the requests go: the line, the slave address put in byte 0, the attempts of every exchange.
struct Link {
  RS232QRN* line = nullptr;
  uint8_t node = 1;
  int16_t repeats = 3;
};

// Register banks of the meters by their base address; a 32-bit element takes two registers.
inline constexpr int32_t kChrBase = 0x0000;
inline constexpr int32_t kIntBase = 0x4000;
inline constexpr int32_t kLngBase = 0x8000;
inline constexpr int32_t kSngBase = 0xC000;

// ModBus function codes the meters answer.
inline constexpr uint8_t kFnReadCoils = 1;
inline constexpr uint8_t kFnReadDiscrete = 2;
inline constexpr uint8_t kFnReadHolding = 3;
inline constexpr uint8_t kFnReadInput = 4;
inline constexpr uint8_t kFnWriteCoil = 5;
inline constexpr uint8_t kFnStatus = 7;
inline constexpr uint8_t kFnWriteMany = 16;

// Reads count values from the low 16 bits of address on with function fn (3 holding, 4 input) into run[0..]. The
// number of values stored, or -1 for every failure (no answer, transfer error, exception, a reply shorter than 6
// bytes or carrying more values than asked) with run untouched; a run shorter than count sends nothing. lenans is
// the answer length the line waits for; below 0 one byte more than the regular reply, 0 none (the line's default).
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int16_t> run,
                 int32_t lenans = -1);
// The same for count 32-bit values (2 x count registers), high register first.
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int32_t> run,
                 int32_t lenans = -1);
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<float> run,
                 int32_t lenans = -1);

// Writes the first count values of run with function 16 from address on. The exchange's result: above 0 the
// reply's length, 0 no answer, -1 transfer error (also for a run shorter than count: nothing is sent), -2 exception.
// lenans as for the reads (the regular reply is 8 bytes).
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int16_t> run, int32_t lenans = 9);
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int32_t> run, int32_t lenans = 9);
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const float> run, int32_t lenans = 9);

// Reads count coils (fn 1) or discrete inputs (fn 2) from start (both sent as one byte) into bits[start + k] as 1
// or 0; bits is the whole bank. Only the bits the reply carries are stored, and only within bits. The reply's byte
// count field, or -1 (bits untouched).
int32_t ReadBits(const Link& link, uint8_t fn, int32_t start, int32_t count, std::span<uint8_t> bits);
// Switches coil cell on (val non-zero: 0xFF00) or off; the exchange's result.
int32_t WriteCoil(const Link& link, int32_t cell, int32_t val);
// Function 7: the status byte into stat and the reply's length, or -1 with stat unchanged.
int32_t ReadStatus(const Link& link, int32_t& stat);

// ---------------------------------------------------------------------------------------------------- waits
// The longest a command poll (references, standard settings, detector calibration) waits for the meter to clear
// its command before the command counts as failed: a meter that never clears it must not hold the rig for good.
// 60 s unless set (tests shorten it); 0 or less restores the default.
int32_t PollLimitMs();
void PollLimitMs(int32_t ms);
// Milliseconds since an arbitrary start, for the poll limit.
uint64_t NowMs();
// Waits ms; with doEvents the window system runs once afterwards.
void Wait(int32_t ms, bool doEvents);

// ---------------------------------------------------------------------------------------------------- values
// A value read from a meter becomes the device value of a parameter and its current value.
void SetDevValue(OvLbMod::ParamC& prm, const stx::Variant& value, std::string text);
// Texts of the coefficients (7 significant digits) and of a pulse weight (the Single's own decimal text).
std::string KPFormat(double v);
std::string SingleText(float v);
// Elements joined by "|", as the coefficient text stored with a device row.
std::string JoinKP(const std::vector<std::string>& parts);
// The nominal-diameter table entry of table n for the diameter nearest to dmr; 0 when the tables are empty.
double DnTabNearest(int n, double dmr);
// A Double rounded half to even into a 16-bit integer (out of range clamps).
int16_t RoundInt16(double v);

// ---------------------------------------------------------------------------------------------------- windows
// A model's service window as the driver sees it: filled for the row, then shown modally until the operator closes
// it. The window code registers a factory per device type code; a model without one shows nothing.
class ViewWindow {
 public:
  virtual ~ViewWindow();
  virtual void CreateView(OvSensor& snr) = 0;
  virtual void ShowModal() = 0;
};
using ViewFactory = std::function<std::unique_ptr<ViewWindow>(DeviceDriver& driver)>;
// code: the stored device type code of the model (3, 10, 12); an empty factory removes it.
void RegisterView(int32_t code, ViewFactory make);
ViewFactory FindView(int32_t code);

// The range window as WriteRSV reaches it. Until the window registers, it is "not loaded" and nothing is called.
struct RangeHooks {
  std::function<bool()> Loaded;
  std::function<void(float)> CoeffK;
  std::function<void(float)> CoeffP;
  std::function<void(int32_t rdm)> RangeDModeUpdate;
};
RangeHooks& Range();
namespace RangeCall {
bool Loaded();
void CoeffK(float v);
void CoeffP(float v);
void RangeDModeUpdate(int32_t rdm);
}  // namespace RangeCall

// ---------------------------------------------------------------------------------------------------- base
// The members the three models answer alike. A model passes its own numbers to the constructor.
class EmDriver : public DeviceDriver {
 public:
  struct Model {
    int32_t code;     // stored device type code, for the service window
    int32_t totalTM;  // line time-outs of the model, ms
    int32_t interTM;
    int32_t serialReg;  // address of the 32-bit serial number
    int32_t rangeFlag;  // what TestVer reports as range use (models whose answer varies override TestVer)
  };
  explicit EmDriver(const Model& m);
  ~EmDriver() override;

  // The next exchange goes to this line, address and number of attempts.
  Link LinkNow() const;

  std::optional<bool> InterDelay(OvSensor& snr) override;
  // -1 when the serial number cannot be read; 0 when its text ends dis; 1 another device.
  int16_t CheckConnect(OvSensor& snr, const std::string& dis) override;
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // Stores sn as the serial number in the image and writes it; the write's result.
  virtual int32_t PutDevNum(int32_t sn);
  bool TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) override;
  void ViewDev(OvSensor& snr) override;
  int32_t WrtSts() override;
  // Function 7: the status byte; -1 without answer.
  int32_t gtEStat(int32_t& stat);

  // The serial number's text of a read value (plain decimal; GT77 pads by variant).
  virtual std::string SerialText(int32_t sn) const;

 protected:
  // The holding Lng bank of the image, which mirrors the serial number at (serialReg - 0x8000) / 2.
  virtual RegImage<int32_t>& LngImage() = 0;
  // ---- primitives in the absolute address style, on an image run ----
  int32_t ReadHold(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int32_t ReadHold(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int32_t ReadHold(int32_t regStart, int32_t regCount, std::span<float> run);
  int32_t ReadIn(int32_t regStart, int32_t regCount, std::span<int16_t> run);
  int32_t ReadIn(int32_t regStart, int32_t regCount, std::span<int32_t> run);
  int32_t ReadIn(int32_t regStart, int32_t regCount, std::span<float> run);
  int32_t WriteHold(int32_t regStart, int32_t regCount, std::span<const int16_t> run);
  int32_t WriteHold(int32_t regStart, int32_t regCount, std::span<const int32_t> run);
  int32_t WriteHold(int32_t regStart, int32_t regCount, std::span<const float> run);

  const Model model_;
  std::unique_ptr<ViewWindow> view_;
};

}  // namespace em
