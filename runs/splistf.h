#pragma once
// SplListF: the results window. For the device row selected in the device table it lists the device's flow runs
// from the protocol journal (newest first, in groups of runs made with one K and P), lets the operator choose which
// runs enter the fit, shows the hand-entered and the fitted K and P side by side, and writes the chosen pair into
// the device. The shell opens it in its "Обработка" page through ResultsWin; the fitting itself is CalcKPC's
// (runs/calckp.h), which this window feeds with its records and the selected row.
//
// The window draws its list on its own surface (kept drawn), so each record's drawn line position lives in the
// record's PlotY, where a click on the include column finds it again. The journal positions are 32-bit and are
// checked against the journal before any use: after a clear or a reload the positions handed in may outlive the
// records, and such a range draws, fits and writes nothing.
//
// Files: splistf.cpp (window, layout, choice of the pair, commands), splistf_draw.cpp (the list and the record
// search), splistf_write.cpp (the write into the device), splistf_range.cpp (the flows a fitted pair holds at, and
// the question before a write that changes the readings elsewhere).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/runwins.h"
#include "controls/rowedit/editctl.h"
#include "link/device/kpguard.h"
#include "platform/basic/variant.h"
#include "platform/ui/formdrag.h"
#include "platform/ui/ui.h"
#include "runs/calckp.h"

class OvSensor;
class RangeF;

class SplListF : public ResultsWin {
 public:
  static constexpr int kSlot = 6;
  static constexpr stx::ui::Color kBackColor = 0xFFFFFF;
  static constexpr stx::ui::Color kForeColor = 0x806000;
  // The flows of runs made in multi-range mode, and the recomputed errors.
  static constexpr stx::ui::Color kMultiRangeColor = 0x0000C0;
  static constexpr stx::ui::Color kRecalcColor = 0x004000;
  static constexpr double kMinWidth = 720;
  // The calculated K's place when the chosen records do not determine K (CalcKPC::kNoK), when no chosen record can
  // enter the fit (-2), and for a calculation type without a method (-1).
  static constexpr const char* kNoKShown = "не определен";
  static constexpr const char* kNoPointsShown = "нет точек";
  static constexpr const char* kNoMethodShown = "не рассчитываются";
  // The largest factor by which a write changes the meter's K without asking, either way.
  static constexpr double kKChangeAsked = 1.5;

  // Labels of lblTtl.
  enum Title : int { kHand = 0, kCalc = 1, kWrite = 2, kAll = 3, kNone = 4 };

  // What the window needs of the windows above it; the program registers it (app/main.cpp). A hook not registered
  // answers as noted.
  struct Shell {
    // The range window while it is loaded; nullptr (the default) when it is closed.
    std::function<RangeF*()> RangeWin;
    // The value-input dialog (InpMdl.InputValues): True with the values edited; False (the default) leaves them.
    std::function<bool(const std::string& captions, std::vector<stx::Variant>& values)> InputValues;
    // The error set for the selected row, % (CurErrSet); the row's own ErrSet when not registered.
    std::function<double()> ErrSet;
    // Gives the device-table window the focus; nothing when not registered.
    std::function<void()> FocusTable;
    // Offers to print the window's picture (OrvantGf.PrintFormImage); nothing when not registered.
    std::function<void(stx::ui::Form&)> Print;
  };
  static void SetShell(Shell shell);

  SplListF();
  ~SplListF() override;

  stx::ui::Label lblCap{this, "lblCap"};
  stx::ui::ControlArray<stx::ui::Label> lblTtl{this, "lblTtl", 5};
  RowPad::EditCtl EditKP{this, "EditKP"};
  RowPad::EditCtl LblKP{this, "LblKP"};
  stx::ui::VScrollBar VScroll1{this, "VScroll1"};

  // ---- ResultsWin
  // Kh, Ph from the current device's K and P; nothing without a current device.
  void SetKPhand() override;
  void FormTitle(const std::string& title) override;
  // Takes the device's range, shows it from its first record and chooses the fitted pair.
  void DspProtocol(int32_t IndexBeg, int32_t IndexEnd) override;
  void CoeffShow() override;
  // True recomputes with the present choice (nothing before the first DspProtocol); False chooses the hand pair.
  void CalcFlag(bool on) override;

  // 0 the hand-entered pair, 1 the fitted one; any other value recomputes with the present choice.
  void CalcFlag(int16_t value);
  int16_t CalcFlag() const { return calcFlag_; }
  const std::string& FormTitle() const { return lblCap.Caption(); }

  void CoeffShowHand();
  void CoeffShowCalc();
  void ProtocolShow();

  // ---- what the window holds (read by the shell's tests and by the drawing)
  int32_t IndexBeg() const { return indexBeg_; }
  int32_t IndexEnd() const { return indexEnd_; }
  int32_t FirstShown() const { return firstShown_; }
  int32_t LastShown() const { return lastShown_; }
  double Kh() const { return kh_; }
  double Ph() const { return ph_; }
  double Kc() const { return calc_.Kc; }
  double Pc() const { return calc_.Pc; }
  // The pair on display.
  double K() const { return k_; }
  double P() const { return p_; }
  // The last calculation's result; 0 while the hand pair is chosen. Writing and the recomputed errors need >= 0.
  double Result() const { return result_; }
  const CalcKPC& Calc() const { return calc_; }

  // ---- geometry (twips), measured at load
  double B() const { return b_; }
  double Col1() const { return col1_; }
  double Col2() const { return col2_; }
  double Col3() const { return col3_; }
  double Col4() const { return col4_; }
  double HeaderHeight() const { return hdrHeight_; }
  double ListBottom() const { return listBottom_; }
  double ScrollX() const { return scrollX_; }
  stx::ui::Color NormalColor() const { return normalColor_; }
  stx::ui::Color HighlightColor() const { return highlightColor_; }

  // ---- commands (the labels' clicks)
  void lblTtl_Click(int Index);
  // Writes the pair on display into the current device (lblTtl(2)). A K of 0 or below, or not a number, is never
  // written: the box says why. A pair that changes the meter's reading against the meter's pair by more than the
  // coefficient rule's bound at a flow of its range, or a K more than kKChangeAsked times away, is written only after
  // the operator's Yes.
  void WriteToDevice();

 protected:
  void Design() override;

 private:
  static Shell& Hooks();
  void FormLoad();
  void FormResize();
  void FormUnload();
  // The window's face: the frame colour and the column titles (the list is ProtocolShow's).
  void DrawFrame();
  void MouseDown(int button, int shift, float x, float y);
  void MouseMove(int button, int shift, float x, float y);
  void MouseUp(int button, int shift, float x, float y);
  void ScrollTo();
  void EditKP_EditFinished(int16_t Index);
  // Whether the text typed into a hand row is a coefficient the meter can take; the box says why not.
  bool EditKP_Change(int16_t Index, const std::string& text);
  // Includes or excludes every record of the range ("+" includes only runs made in one range).
  void MarkAll(bool include);
  // The click of the include column at y: inverts the mark of the record drawn there.
  void ToggleAt(double y);
  // The position of the record whose line lies under y, -1 when none.
  int32_t HitRecord(double y);

  // The records of the range in journal order, empty when the range is empty or lies beyond the journal.
  std::vector<ProtRecord*> RangeRecords() const;
  FitInput MakeFitInput(std::vector<const ProtValues*>& records) const;
  double CurErrSet() const;

  // How a write ended for the row's pair: taken by the device (and read back), never sent (the device holds the pair
  // it had), failed and the device's pair read back into the row, or failed with the device's pair unknown.
  enum class WriteEnd { Written, NotSent, ReadBack, Unknown };
  // The steps of the write when the row's range use is undefined: the device line through the row's channel. let
  // judges the pair (its question) once the meter is found to take a write, before anything is sent; false: NotSent.
  WriteEnd WriteOverLine(OvSensor& dev, const std::function<bool()>& let);
  // Through the range window; NotSent also when the window is closed.
  WriteEnd WriteThroughRange(OvSensor& dev);
  // ---- splistf_range.cpp
  // Where the calculated pair was determined, for the foot of the list; empty while there is no calculated pair.
  std::string DeterminedText() const;
  // The flows (l/s) of the device's own records, which widen its range besides the rig's runs of meters of its
  // diameter that every door's range holds (KPChange::MeterRange). False when there are none.
  bool WorkingRange(const OvSensor& dev, double& lo, double& hi) const;
  // What the window knows of a pair it writes, for the coefficient rule's question (KPGuard::LetPair): the
  // calculation type, the working range besides the meter's own and, for the calculated pair, the flows it was
  // determined at (proved there by the runs, so judged outside them only) with the question's first line saying so.
  KPGuard::PairContext PairContextOf(const OvSensor& dev) const;
  // With no calculated pair chosen for writing (no record to fit, no method for the type), says why nothing is
  // written.
  void SayNoPair() const;

  // The box of a write refused for its K (the fitted one or the hand-entered one), and the question before a write
  // that changes the meter's K by more than kKChangeAsked.
  static std::string NoKText(bool calculated, bool soundSpeed);
  static std::string FarKQuestion(double held, double written, bool soundSpeed);

  // Prints text ending at right when it starts at or after columnLeft, else "###" when that does; False when
  // neither fits (nothing printed).
  bool PrintRight(const std::string& text, double right, double columnLeft);

  int32_t indexBeg_ = 0, indexEnd_ = -1;
  int32_t firstShown_ = 0, lastShown_ = -1;
  int32_t hitLine_ = -1;
  double kh_ = 0, ph_ = 0;
  double k_ = 0, p_ = 0;
  double result_ = -1;
  CalcKPC calc_;
  int16_t calcFlag_ = -1;
  int16_t rowK_ = 0, rowP_ = 1;
  bool updating_ = false;
  // geometry and layout
  double b_ = 0, col1_ = 0, col2_ = 0, col3_ = 0, col4_ = 0, w4_ = 0;
  double hdrHeight_ = 0, bottomHeight_ = 0, minHeight_ = 0;
  double rightEdge_ = 0, scrollX_ = 0, listBottom_ = 0, textLimit_ = 0;
  stx::ui::Color normalColor_ = 0, highlightColor_ = 0, labelTextColor_ = 0;
  // mouse
  int buttons_ = 0;
  bool loaded_ = false;
  bool inResize_ = false, inMove_ = false, inUp_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};
