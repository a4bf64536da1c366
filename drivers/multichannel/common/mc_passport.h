#pragma once
// Passport: the installation passport of one measuring channel of a series-5xx or -1xx meter, shown in the
// extra-parameter window after the service window was closed by its "Паспорт". The driver keeps it: the window
// stays open after the driver's view returns, and the data of the last successful read stay for the next passport.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EditPrmF;
namespace RowPad {
class EditCtl;
}

namespace mc {

class McDriver;

class Passport {
 public:
  // full: the series-5xx passport (28 rows), else the series-1xx one (23 rows).
  Passport(McDriver& d, bool full);
  ~Passport();
  Passport(const Passport&) = delete;
  Passport& operator=(const Passport&) = delete;

  // Opens the passport window (kept when it is open) in window slot `slot` and fills it.
  void Open(int32_t slot);
  // Takes ed as the passport editor, reads the passport of the current device's channel and builds the rows; no
  // editor only releases the one held.
  void MakeEditPrm(RowPad::EditCtl* ed);
  // The editor's commands: 0 "Читать", 1 "Печать", 2 "Закрыть".
  void CmdPress(int16_t index);

  EditPrmF* Window() const { return window_.get(); }
  RowPad::EditCtl* Editor() const { return ed_; }
  int32_t Channel() const { return channel_; }

  // The rows by their place.
  enum Row : int16_t {
    kChannel,
    kSection,
    kScheme,
    kSnrType,
    kSectType,
    kFirst,
    kSecond,
    kPressure,
    kDevices,
    kInner,
    kCirc,
    kOuter,
    kPlane,
    kWall,
    kBase,
    kAxial,
    kRough,
    kDelay,
    kDt0,
    kCalib,
    kK1,
    kK2,
    kK3,
    kPhase,
    kAmp,
    kSens,
    kInv,
    kComparator
  };

 private:
  bool ReadPassport(int32_t k);
  void ShowPassport();
  std::string Title() const;

  McDriver& d_;
  const bool full_;
  std::unique_ptr<EditPrmF> window_;
  RowPad::EditCtl* ed_ = nullptr;
  int32_t channel_ = 1;
  std::string section_;
  // The data of the last successful read.
  std::string ident_;
  int32_t serial_ = 0;
  int16_t scheme_ = 0, snrType_ = 0, sens_ = 0, inv_ = 0, amp_ = 0;
  float inner_ = 0, circ_ = 0, outer_ = 0, plane_ = 0, wall_ = 0, base_ = 0, axial_ = 0, rough_ = 0, delay_ = 0,
        dt0_ = 0, calib_ = 0, k1_ = 0, k2_ = 0, k3_ = 0, phase_ = 0, comparator_ = 0;
};

}  // namespace mc
