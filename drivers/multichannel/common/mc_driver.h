#pragma once
// The core of the multi-channel ultrasonic meter drivers: one class for the three series, each series being data
// (its image banks, its register addresses, its time-outs, its channel count), so that what the series share is
// written once and a series differs only where its meter does. The series classes (dk5xx/, dk1xx/, dk7xx/) add
// what is theirs alone: the configuration decoding, the transfer of K and P, the service window's read and write.
//
// One object per series serves every device row of that series in turn: its image and its decoded configuration
// describe the meter served last, and an operation that needs fresh values reads them first.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drivers/common/hooks.h"
#include "drivers/common/image_driver.h"
#include "link/device/devicedriver.h"

class OvSensor;
namespace RowPad {
class EditCtl;
}

namespace mc {

class Passport;

// What sets a series apart in the core.
struct Series {
  int32_t code;           // the stored device type code (9, 14, 19)
  drv::ImageSizes image;  // the banks of its register image
  int32_t totalTM;        // line time-outs, ms
  int32_t interTM;
  int32_t serialReg;  // holding register of the 32-bit serial number, and its WLng element
  int32_t serialElem;
  int32_t modeReg;  // input register of the operating mode, and its RChr element
  int32_t modeElem;
  int32_t channels;  // measuring channels a device row may name (Link 1..channels)
  int32_t calcMode;  // the calculation mode ReadRSV hands to the row
};

using drv::Bank;
using drv::Group;

class McDriver : public drv::ImageDriver {
 public:
  explicit McDriver(const Series& s);
  ~McDriver() override;

  const Series& Model() const { return series_; }


  // ---- the contract's small members ----
  std::optional<bool> InterDelay(OvSensor& snr) override;
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override;
  // -1 no answer; 0 a mode above 0 (writable); 1 the working mode or a negative one (write-protected).
  int32_t WrtSts() override;
  // The row write sends the pulse weight as pulses per m3.
  double PulseWeightScale() const override { return 1000; }
  // The series' service window when one is registered for its code; nothing otherwise.
  void ViewDev(OvSensor& snr) override;

  // Function 17: the identification text into text (code page 1251 on the wire, up to the first zero byte), the
  // number of characters, or -1 with text empty. cntRepeats -1 takes RepeatCount.
  int32_t ReadIdent(std::string& text, int32_t cntRepeats);

  // The passport of series 5xx and 1xx (none for 7xx): made on its first opening, kept while the driver lives.
  Passport* PassportNow() const { return passport_.get(); }
  // Takes ed as the passport's editor and fills it (see Passport::MakeEditPrm).
  void MakeEditPrm(RowPad::EditCtl* ed);
  // The passport window opened as after "Паспорт", in the series' slot.
  void OpenPassportForTest() { OpenPassport(series_.code == 14 ? 41 : 28); }

  // Set by the service window when it closes asking for the passport.
  int32_t FlagClose() const { return flagClose_; }
  void FlagClose(int32_t NewValue) { flagClose_ = NewValue; }


 protected:
  // The row's 0-based channel when it lies in the series (Link 1..channels), else nullopt: a row naming a channel
  // the meter cannot have is refused before anything is sent.
  std::optional<int32_t> RowChannel(const OvSensor& snr) const;
  // Opens the registered window of the series' code for the row; false when none is registered.
  bool ShowView(OvSensor& snr);
  // The passport window in window slot `slot`, after a service window closed by its "Паспорт".
  void OpenPassport(int32_t slot);
  // K and P read from the meter become the row's: device snapshots with 7 significant digits made current at once,
  // the calculation mode (with K3 for mode 2), the direction forward, the main texts from the row's own.
  void TakeKP(OvSensor& snr, float k, float p, int32_t mode, std::optional<float> k3);
  // A value read from the meter becomes a parameter's device snapshot in the general number format.
  static void TakeSnapshot(const std::shared_ptr<OvLbMod::ParamC>& prm, float v);
  // The box of a universal output that is not defined for channel k (1-based); `fix` is the series' third line.
  static void ShowNoUnOut(int32_t k, const char* fix);

  const Series series_;

 private:
  int32_t flagClose_ = 0;
  std::unique_ptr<drv::ViewWindow> view_;
  std::unique_ptr<Passport> passport_;
};

// The six block groups of channel c (16-bit block from holding 96 + 32c, float block from 49264 + 96c) as the
// service window reads them, into the elements 77 + 20c and 52 + 32c on.
std::array<Group, 6> BlockGroups(int32_t c);

// ---------------------------------------------------------------------------------------------------- texts
// The version read from an identification text: the characters from the first `mark` on (skipping `skip` of
// them), `take` of them, the dots removed, as a whole number; 0 when the mark is missing or the rest is not made
// of digits.
int64_t VersionNumber(const std::string& text, const std::string& mark, size_t skip, size_t take);
// The channel mask of n channels: 2^n - 1, 1 for n 0 or 1; nullopt for n below 0 or above 31.
std::optional<int32_t> ChannelMask(int32_t n);
// Day number of a date as the meters keep it: whole days since 30 December 1899.
int32_t DayNumber(double date);

}  // namespace mc
