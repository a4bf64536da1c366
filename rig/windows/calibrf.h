#pragma once
// CalibrF: the current-input calibration window ("Калибровка токовых входов"). The counter unit turns the current
// of each current input into pulses that it counts in its second bank (channel + 128); two coefficients per
// counter channel, CurInOffset (the frequency at 0 mA) and CurInScale (the frequency change for 20 mA), turn the
// counted frequency back into current. Here the operator feeds known currents into the selected inputs, runs
// timed measurements of the counter unit, enters for each the reference voltage and resistance, and lets the
// program fit a line per channel, which it then writes into the settings file.
//
// One button per device row whose input lies in the counter unit's channel range selects that input; the
// commands are "Старт" ("Стоп" while measuring), "Вычислить", "Очистить" and "Восстановить". A measurement ends
// with the unit's end of cycle: a good end long enough against the auxiliary interval asks the reference and
// gives a point; a failed end or a counter error ends it without one. The window keeps its place in slot 17 and
// refuses to close while it holds points (or measures).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/curinwins.h"
#include "controls/panel/pbutton.h"
#include "platform/ui/ui.h"
#include "rig/impcntc.h"

class CalibrF : public CalibrationWin, private ImpCntEvents {
 public:
  static constexpr int kSlot = 17;
  enum Command : int { kStart = 0, kCompute = 1, kClear = 2, kRestore = 3, kCommands = 4 };
  struct Point {
    double current = 0;    // mA
    double frequency = 0;  // Hz
  };

  // Holds the counter unit present now for its events, until the window is destroyed.
  CalibrF();
  ~CalibrF() override;

  // Seconds of one measurement (30); a value not above 0 is not taken.
  double CalibrLng() const { return calibrLng_; }
  void CalibrLng(double NewVvalue);

  // Builds the channel buttons and commands and shows the window; False (with "Нет токовых входов!") when no
  // device row has its input in the counter unit's channel range.
  bool CreateTab() override;

  // The settings writer (CfgSaveM.SaveConfig), which lies above the windows; nothing while none is registered.
  static void SetSaveConfig(std::function<void()> save);

  // Declared first: the border lies under the buttons.
  stx::ui::Shape shBrd{this, "shBrd"};
  stx::ui::Shape shpScroll{this, "shpScroll"};
  // Element 0 of each exists from design time; the others are loaded by CreateTab.
  stx::ui::ControlArray<OvValBox::PButton> pbChName{this, "pbChName", 1};
  stx::ui::ControlArray<OvValBox::PButton> cmdButton{this, "cmdButton", 1};

  // ---- state, for tests
  bool Measuring() const { return measuring_; }
  int32_t PointCount() const { return count_; }
  int32_t ChannelLo() const { return lo_; }
  int32_t ChannelHi() const { return hi_; }
  bool Selected(int32_t ch) const;
  // Point i of channel ch (lo..hi, 0..PointCount() - 1).
  Point PointOf(int32_t ch, int32_t i) const;
  // The progress bar's full width and step (twips).
  double BarFull() const { return barFull_; }
  double BarStep() const { return barStep_; }

 protected:
  void Design() override;

 private:
  // ImpCntEvents
  void ICError(int16_t ErrLevel, std::string& ErrDsc) override;
  void ICStopped(bool FStatus) override;

  void FormLoad();
  void FormQueryUnload(int& Cancel);
  void FormUnload();
  void ChannelClick(int index);
  void CommandClick(int index);
  void StartMeasure();
  void AddPoint(double bu, double br);
  void ComputeCoeff();
  void ErasePoints();
  void EnableCommands();

  std::shared_ptr<ImpCntC> mImpCounter;
  double calibrLng_ = 30;
  int32_t lo_ = 0, hi_ = -1;
  std::vector<bool> sel_;                   // lo..hi
  std::vector<int32_t> cnt_;                // indexes lo + 128 .. hi + 128
  std::vector<std::vector<Point>> points_;  // channel lo..hi by point
  int32_t count_ = 0;
  bool measuring_ = false;
  bool counterError_ = false;
  bool commandRuns_ = false;
  double marginX_ = 0, marginY_ = 0;
  double barFull_ = 0, barStep_ = 0;
};
