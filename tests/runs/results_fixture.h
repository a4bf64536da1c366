#pragma once
// The results window over a journal of the test's own: each run added becomes the next record and the next
// position of the sorted index, the window opens for a device row the way the main window's processing page opens
// it, and what the window drew is read back from its drawing surface.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/lists.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/testing/ui_testing.h"
#include "runs/splistf.h"

namespace resultstest {

namespace ui = stx::ui;

// One run as the journal keeps it.
struct RunRec {
  double t, Vr, Vd;
  float Kr = 1.02f, Pr = 0.3f;
  int32_t mode = 0;
  bool included = true;
};

// The worked runs of a 50 mm meter: fitted by type 0 to K 1.0123564, P 0.2419075.
inline const std::vector<RunRec> kWorked = {{60, 100, 100.62}, {60, 50, 50.41}, {120, 20, 20.33}, {300, 10, 10.31}};

// One drawn text with what it was drawn in.
struct Drawn {
  std::string text;
  ui::Color color;
  double x, y;
  bool bold, italic;
};

// The program state the window reads: a device row selected, an empty journal, the flow in л/мин.
class ResultsState {
 public:
  ResultsState() { Reset(); }
  ~ResultsState() { Reset(); }
  static void Reset() {
    SplListF::SetShell({});
    CurDev().reset();
    ResetDeviceGlobals();
    PrtclFun::ProtRecords().clear();
    PrtclFun::ProtIndex().clear();
    Cfg().FlowTimeMul = 60;
    Cfg().FlowVolDiv = 1;
    SplPubV::Lists().CalcType = 0;
    WinPos()[SplListF::kSlot] = {};
    // The rig's runs of a size, as the program registers them.
    PrtclFun::RegisterRigFlows();
  }
};

// Adds runs to the journal; returns the position of the first.
inline int32_t AddRuns(const std::vector<RunRec>& runs) {
  auto& records = PrtclFun::ProtRecords();
  auto& index = PrtclFun::ProtIndex();
  const auto first = static_cast<int32_t>(index.size());
  for (const RunRec& r : runs) {
    ProtRecord rec;
    rec.WorkTime = r.t;
    rec.TmlVolume = r.Vr;
    rec.Volume = r.Vd;
    rec.KVal = r.Kr;
    rec.PVal = r.Pr;
    rec.Diameter = 50;
    rec.WaterTemp = 20;
    rec.RangeMode = r.mode;
    rec.InCalc = r.included ? -1 : 0;
    index.push_back(static_cast<int32_t>(records.size()));
    records.push_back(std::move(rec));
  }
  return first;
}

inline ProtRecord& At(int32_t pos) {
  return PrtclFun::ProtRecords()[static_cast<size_t>(PrtclFun::ProtIndex()[static_cast<size_t>(pos)])];
}

// The window's state and the journal around it, with a device row (row 1) selected.
template <class Base>
class ResultsFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    dev = std::make_shared<OvSensor>();
    dev->KVal(1.02f);
    dev->PVal(0.3f);
    DevRows() = {nullptr, dev};
    CurDev() = dev;
    SplListF::SetShell(Shell());
  }
  void TearDown() override {
    if (w->IsLoaded()) w->UnloadSilently();
    Base::TearDown();
  }
  // The hooks the program registers, played by the test.
  virtual SplListF::Shell Shell() {
    return {.InputValues =
                [this](const std::string& captions, std::vector<stx::Variant>& values) {
                  asked.push_back(captions);
                  askedWith = values;
                  if (!inputAnswer) return false;
                  values = *inputAnswer;
                  return true;
                },
            .ErrSet = [this] { return errSet; },
            .FocusTable = [this] { ++focused; },
            .Print = [this](ui::Form&) { ++printed; }};
  }
  // What the main window does for the selected row in its processing page.
  void Open(int32_t beg, int32_t end) {
    w->Show();
    w->SetKPhand();
    w->FormTitle("1: ЭМ-10 №4711(1)+");
    w->DspProtocol(beg, end);
    w->CoeffShow();
  }
  std::vector<Drawn> Texts() const {
    std::vector<Drawn> out;
    for (const ui::DrawOp& op : w->DrawOps())
      if (op.kind == ui::DrawOp::kText) out.push_back({op.text, op.color, op.x1, op.y1, op.font.bold, op.font.italic});
    return out;
  }
  std::vector<std::string> TextsIn(ui::Color color) const {
    std::vector<std::string> out;
    for (const Drawn& d : Texts())
      if (d.color == color) out.push_back(d.text);
    return out;
  }
  // The foot under the list as last drawn: the texts at the list's left edge after the last run's line, top down.
  std::vector<Drawn> FootLines() const {
    const std::vector<Drawn> t = Texts();
    size_t from = t.size();
    while (from > 0 && t[from - 1].x == w->Col1() && t[from - 1].text != " + " && t[from - 1].text != " - ") --from;
    return std::vector<Drawn>(t.begin() + static_cast<long>(from), t.end());
  }
  // Gives the list room for width twips of text between its left edge and the scroll bar.
  void ListRoom(double width) {
    w->Move(w->Left(), w->Top(), w->Width() - (w->ScrollX() - w->Col1()) + width, w->Height());
  }
  // Reads the foot whole: its lines, each within the list, joined at the blanks where it was broken, are text (a
  // foot hidden as "###" is not). A line is within the list across and down: above the list's bottom, where the
  // labels and tables below it would cover it.
  void ExpectFootWhole(const std::string& text) {
    std::string joined;
    for (const Drawn& d : FootLines()) {
      SCOPED_TRACE(d.text);
      EXPECT_LE(w->Col1() + w->TextWidth(d.text), w->ScrollX()) << "a line of the foot runs under the scroll bar";
      EXPECT_LE(d.y + 2 * w->B(), w->ListBottom()) << "a line of the foot is drawn below the list";
      joined += (joined.empty() ? "" : " ") + d.text;
    }
    EXPECT_EQ(joined, text);
  }
  // The y of the line of a record as last drawn.
  static double LineOf(int32_t pos) { return At(pos).PlotY; }
  void Click(double x, double y) {
    w->InputMouseDown(ui::vbLeftButton, 0, x, y);
    w->InputMouseUp(ui::vbLeftButton, 0, x, y);
  }
  // A click in the include column on the line of a record.
  void ClickRecord(int32_t pos) { Click((w->Col1() + w->Col2()) / 2, LineOf(pos) + w->B()); }

  ResultsState resultsState_;
  std::shared_ptr<OvSensor> dev;
  std::shared_ptr<SplListF> w = std::make_shared<SplListF>();
  double errSet = 0;
  int focused = 0, printed = 0;
  std::vector<std::string> asked;
  std::vector<stx::Variant> askedWith;
  std::optional<std::vector<stx::Variant>> inputAnswer;
};

}  // namespace resultstest
