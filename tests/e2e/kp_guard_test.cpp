// Every door through which a K reaches a meter, on the whole simulated rig through the program's windows: the device
// table's cell and "Записать", a pair pasted into a row and written, the results window, the range window, the range
// tables of the electromagnetic and both ultrasonic meters' service windows, and the mass transmitter's Кр written
// and set. Each is
// tried with a K of 0, -1, one beyond the meter's range, one that is no number and one 1.6 times the meter's: the
// meter gets nothing but the K the operator was asked about and said "Да" to, every box says why in the title of
// the command that asked, and Enter on the question keeps the meter's K. Once a K went in, the device table shows
// the K read back from the meter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ovtabf.h"
#include "base/devcolumns.h"
#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "drivers/common/modbus.h"
#include "drivers/electromagnetic/common/viewf_frame.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "drivers/ultrasonic/alpo311/viewfalpo311.h"
#include "link/device/kpchange.h"
#include "link/device/kpguard.h"
#include "link/windows/rangef.h"
#include "platform/basic/format.h"
#include "sim/meters/bitbus_mass/mass_sim.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "sim/meters/multichannel/mc_sim.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "tests/e2e/editor_steps.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

constexpr int kCounterCom = 245;
constexpr int kDevCom = 246;
constexpr int kGT10 = 1;
constexpr int k5xx = 2;
constexpr int kGT77 = 3;
constexpr int kPEL = 4;
constexpr int kSpareRow = 8;  // the reference's row: no meter, a row to copy from
constexpr int k311 = 13;
constexpr int k222 = 15;
constexpr int kW020 = 17;
constexpr int k7xx = 22;
constexpr int kMass = 23;
constexpr uint16_t kGT10K = 0xC002;
constexpr uint16_t kGT77K[3] = {0xC002, 0xC00A, 0xC012};  // K+ of ranges I, II, III
constexpr uint16_t kPELK[3] = {0xC0D2, 0xC0DA, 0xC0E2};
constexpr uint16_t k311K1 = 0xC0F0;
constexpr uint16_t k222K1 = 557;  // K1 of the first channel

// The answer Enter gives a box: its default button.
int EnterAnswer(int buttons) {
  const std::vector<int> shown = ui::MsgBoxButtons(buttons);
  const auto d = static_cast<size_t>((buttons >> 8) & 3);
  return d < shown.size() ? shown[d] : shown.front();
}

// What a door shows for each K that must not go: the box's text, "" when the entry itself refuses the K without a
// word (a device-table cell takes no text but a number) and so nothing is asked or written.
struct Refusals {
  std::string zero, minus, beyond, nan;
  // The title of the beyond and nan boxes where the entry itself refuses such a text, before any command ("": the
  // door's command); with allAtEntry, of the zero and minus boxes too (a row whose editor takes no K of 0 or below).
  std::string entryTitle;
  bool allAtEntry = false;
};

struct Door {
  const char* name;
  const char* title;  // the command's title on the boxes
  const char* coeff;  // the coefficient's name in the question
  Refusals refused;
  std::function<float()> held;                  // the K the meter holds
  std::function<std::vector<float>()> watched;  // every K of the meter the door may write
  std::function<void(const std::function<void()>&)> open;
  std::function<void(const std::string&)> attempt;  // enters the K as the operator does and gives the command
};

class KPGuardE2e : public RigProgram {
 protected:
  KPGuardE2e() : RigProgram(kCounterCom, kDevCom) {}

  // The 311 stands in "НАСТРОЙКА", where its range table is written.
  stx::sim::RigDescription Description() const override {
    stx::sim::RigDescription rig = stx::sim::DefaultRig();
    for (stx::sim::MeterEntry& e : rig.meters)
      if (e.channel == k311) e.mode = 2;
    return rig;
  }
  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    drv::WaitSleeper([](uint32_t) {});
    if (Resumed()) {
      // The rows were connected by the case that started the program; a pair that case typed and was refused stays
      // typed in its row's cells, and each case starts from the pair the meter holds.
      for (int row : {kGT10, kGT77, kPEL}) {
        TypeIntoCell(row, ColKprm, Row(row).MeterK().Txt, true);
        TypeIntoCell(row, ColPprm, Row(row).MeterP().Txt, true);
      }
      TypeIntoCell(kGT10, ColDiameter, gt10Diameter_, true);
      return;
    }
    for (int row : {k311, k222}) {
      Row(row).NetAddr(row);
      Row(row).Link(1);
      DevTablePtr()->UpdateRow(row);
    }
    for (int row : {kGT10, kGT77, kPEL, k311, k222, kMass}) {
      SelectDevice(row);
      Tool(DevCmdM::kConnect);
      ASSERT_NE(Row(row).Connected(), 0) << "row " << row;
    }
    gt10Diameter_ = Row(kGT10).DiameterTxt();
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    RigProgram::TearDown();
  }
  // The pump converter may run as slow as 15 Hz, as the starter settings let it: the rig's slow run needs 16 Hz.
  void WriteStartSettings() override {
    std::vector<std::string> lines = RigKeyLines();
    for (std::string& line : lines)
      if (line.rfind("DRIVEM=", 0) == 0) line.replace(line.find("|20|18|50|"), 10, "|20|15|50|");
    WriteSettings(lines);
  }
  // The rig's slow run of its 50 mm meters, a little under 50 l/min (15.95 Hz on the pump's curve, 10 (sqrt(f) - 3.7)
  // m3/h), of every meter connected, into the journal; the slowest flow of a 50 mm meter there, as the windows show
  // flows.
  void SlowRun(std::string& slowest) {
    Cfg().MainInterval = 60;
    Cfg().RunCount = 1;
    ReferenceRow(kSpareRow);
    DriveC* drive = nullptr;
    ConnectPump(drive);
    if (HasFatalFailure()) return;
    OpenPumpPanel();
    if (HasFatalFailure()) return;
    TypeFrequency(15.95);
    if (HasFatalFailure()) return;
    RunIntoJournal();
    if (HasFatalFailure()) return;
    // The pump window closed as it was found (the doors' runs open it again), which lets the converter's link, on
    // the device line's port, go: the service windows open that port.
    Command(SplMngF::kPump);
    ASSERT_LE(SplPubV::Drives().DriveShow, 0);
    Menu(1);
    AppWindows::Drop(AppWindows::SpillMng());
    double lo = 0;
    for (const std::vector<std::string>& rec : Journal()) {
      ASSERT_GT(rec.size(), 11u);
      if (stx::CDbl(stx::Variant(rec[6])).value_or(0) != 50) continue;
      const double q = 60 * stx::CDbl(stx::Variant(rec[11])).value_or(0) / stx::CDbl(stx::Variant(rec[10])).value_or(1);
      if (lo == 0 || q < lo) lo = q;
    }
    ASSERT_GT(lo, 45);
    ASSERT_LT(lo, 49.5) << "the slow run is to lie under 50 l/min";
    slowest = stx::Format(lo, "0.000");
  }

  // Shows a meter's service window from its row while body runs in it.
  template <class W>
  void InWindow(int row, const char* form, W*& window, const std::function<void()>& body) {
    SelectDevice(row);
    bool shown = false;
    ui->ExpectModal(form, [&](ui::Form& f) {
      shown = true;
      window = dynamic_cast<W*>(&f);
      ASSERT_NE(window, nullptr);
      body();
      input::Close(f);
    });
    Tool(DevCmdM::kService);
    window = nullptr;
    EXPECT_TRUE(shown) << form;
  }
  static std::string Text(double v) { return SplPubV::FormatSignif(v, 7); }

  std::vector<Door> Doors() {
    const auto gt10 = [this] { return rig->EmMeter(kGT10)->HoldingFloat(kGT10K); };
    const auto gt77 = [this] { return rig->EmMeter(kGT77)->HoldingFloat(kGT77K[0]); };
    const auto gt77All = [this] {
      std::vector<float> v;
      for (uint16_t r : kGT77K) v.push_back(rig->EmMeter(kGT77)->HoldingFloat(r));
      return v;
    };
    const auto pel = [this] { return rig->EmMeter(kPEL)->HoldingFloat(kPELK[0]); };
    const auto pelAll = [this] {
      std::vector<float> v;
      for (uint16_t r : kPELK) v.push_back(rig->EmMeter(kPEL)->HoldingFloat(r));
      return v;
    };
    const auto mass = [this] { return rig->MassMeter(kMass)->K(); };
    const auto now = [](const std::function<void()>& body) { body(); };
    const std::string beyond = "Коэффициент K (1E+40) вне пределов, которые может хранить прибор.";
    const Refusals tableCell{"Коэффициент K должен быть больше 0.", "Коэффициент K должен быть больше 0.", beyond, ""};
    // The table's cell, then "Записать": the row's K is set to the meter's first, so each case starts from it.
    const auto cellThenWrite = [this](int row) {
      return [this, row](const std::string& k) {
        TypeIntoCell(row, ColKprm, Row(row).MeterK().Txt, true);
        TypeIntoCell(row, ColKprm, k, true);
        Tool(DevCmdM::kWrite);
      };
    };
    return {
        {"device table, GT10", "Записать", "K", tableCell, gt10, [gt10] { return std::vector<float>{gt10()}; }, now,
         cellThenWrite(kGT10)},
        {"device table, GT77 in one range", "Записать", "K", tableCell, gt77, gt77All, now, cellThenWrite(kGT77)},
        {"a pasted pair", "Записать", "K", tableCell, gt77, gt77All, now,
         [this](const std::string& k) {
           // The spare row takes the GT77's own row, then the K, and is copied back onto the GT77's row.
           SelectDevice(kGT77);
           TypeIntoCell(kGT77, ColKprm, Row(kGT77).MeterK().Txt, true);
           Tool(DevCmdM::kCopy);
           SelectDevice(kSpareRow);
           Tool(DevCmdM::kPaste);
           TypeIntoCell(kSpareRow, ColKprm, k, true);
           Tool(DevCmdM::kCopy);
           SelectDevice(kGT77);
           Tool(DevCmdM::kPaste);
           Tool(DevCmdM::kWrite);
         }},
        {"results window, hand pair",
         "Запись в прибор",
         "K",
         {"Коэффициент K должен быть больше 0.", "Коэффициент K должен быть больше 0.",
          "\"1e40\" не может быть коэффициентом K: нужно число,\r\nне больше 3.4E+38 по модулю.",
          "\"abc\" не может быть коэффициентом K: нужно число,\r\nне больше 3.4E+38 по модулю.", "Ручные"},
         gt10,
         [gt10] { return std::vector<float>{gt10()}; },
         [this](const std::function<void()>& body) {
           // The processing page wants a run in the journal: one timed run against the spare row as reference.
           DriveC* drive = nullptr;
           PrepareTimedRun(kSpareRow, {}, drive);
           if (HasFatalFailure()) return;
           RunIntoJournal();
           if (HasFatalFailure()) return;
           Menu(3);
           ASSERT_NE(Results(), nullptr);
           body();
           // The pump window closed as the run found it, as the slow run does: the next run's command opens it again.
           Menu(2);
           Command(SplMngF::kPump);
           ASSERT_LE(SplPubV::Drives().DriveShow, 0);
           Menu(1);
           AppWindows::Drop(AppWindows::SpillMng());
         },
         [this](const std::string& k) {
           SelectDevice(kGT10);
           SplListF& w = *Results();
           TypeIntoEditor(w.EditKP, 0, Row(kGT10).MeterK().Txt);
           TypeIntoEditor(w.EditKP, 1, Row(kGT10).MeterP().Txt);
           TypeIntoEditor(w.EditKP, 0, k);
           ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kHand]));
           ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
         }},
        {"GT77 service window, range table",
         "Записать",
         "К+",
         {"Коэффициент К+ должен быть больше 0.", "Коэффициент К+ должен быть больше 0.",
          "Коэффициент К+ (1E+40) вне пределов, которые может хранить прибор.", "Коэффициент К+ должен быть числом.",
          KPGuard::kDefaultTitle},
         gt77,
         gt77All,
         [this](const std::function<void()>& body) { InWindow(kGT77, "ViewFGT77", gt77View_, body); },
         [this](const std::string& k) {
           em::ViewFrame& w = *gt77View_;
           w.RangePrm.OnCmdPress(w.RangeReadCmd());
           TypeIntoEditor(w.RangePrm, RowOf(w.RangePrm, "Коэффициент К+"), k);
           w.RangePrm.OnCmdPress(w.RangeWriteCmd());
         }},
        // The range window of the results page, opened over the PEL's row.
        {"range window, PEL",
         "Записать",
         "К+",
         {"Коэффициент К+ должен быть больше 0.", "Коэффициент К+ должен быть больше 0.",
          "Коэффициент К+ (1E+40) вне пределов, которые может хранить прибор.", "Коэффициент К+ должен быть числом.",
          KPGuard::kDefaultTitle},
         pel,
         pelAll,
         [this](const std::function<void()>& body) {
           SelectDevice(kPEL);
           auto range = std::make_shared<RangeF>();
           AppWindows::Range() = range;
           range->Show();
           range_ = range.get();
           body();
           range_ = nullptr;
           AppWindows::UnloadIf(range.get());
           AppWindows::Drop(AppWindows::Range());
         },
         [this](const std::string& k) {
           RangeF& w = *range_;
           w.RangePrm.OnCmdPress(w.ReadCmd());
           TypeIntoEditor(w.RangePrm, RowOf(w.RangePrm, "Коэффициент К+"), k);
           w.RangePrm.OnCmdPress(w.WriteCmd());
         }},
        {"311 service window, range table",
         "Записать",
         "К1",
         {"Коэффициент К1 должен быть больше 0.", "Коэффициент К1 должен быть больше 0.",
          "Коэффициент К1 (1E+40) вне пределов, которые может хранить прибор.", "Коэффициент К1 должен быть числом.",
          KPGuard::kDefaultTitle},
         [this] { return rig->Us311(k311)->HoldingFloat(k311K1); },
         [this] { return std::vector<float>{rig->Us311(k311)->HoldingFloat(k311K1)}; },
         [this](const std::function<void()>& body) { InWindow(k311, "ViewFALPO311", us311View_, body); },
         [this](const std::string& k) {
           ViewFALPO311& w = *us311View_;
           w.RangePrm.OnCmdPress(w.mRangeRead);
           TypeIntoEditor(w.RangePrm, RowOf(w.RangePrm, "Коэффициент К1"), k);
           ASSERT_TRUE(w.RangePrm.CmdEnabled(w.mRangeWrite));
           w.RangePrm.OnCmdPress(w.mRangeWrite);
         }},
        {"222 service window, range table",
         "Записать",
         "К1",
         {"Коэффициент К1 должен быть больше 0.", "Коэффициент К1 должен быть больше 0.",
          "Коэффициент К1 (1E+40) вне пределов, которые может хранить прибор.", "Коэффициент К1 должен быть числом.",
          KPGuard::kDefaultTitle},
         [this] { return rig->Us222(k222)->HoldingFloat(k222K1); },
         [this] { return std::vector<float>{rig->Us222(k222)->HoldingFloat(k222K1)}; },
         [this](const std::function<void()>& body) { InWindow(k222, "ViewFALPO222", us222View_, body); },
         [this](const std::string& k) {
           ViewFALPO222& w = *us222View_;
           w.RangePrm.OnCmdPress(w.mRangeRead);
           TypeIntoEditor(w.RangePrm, RowOf(w.RangePrm, "Коэффициент К1"), k);
           ASSERT_TRUE(w.RangePrm.CmdEnabled(w.mRangeWrite));
           w.RangePrm.OnCmdPress(w.mRangeWrite);
         }},
        // The window's own row takes no K of 0 or below, nor one beyond a single, and says why as it refuses it.
        {"mass transmitter, Кр written",
         "Записать",
         "Кр",
         {"Коэффициент Кр должен быть больше 0.", "Коэффициент Кр должен быть больше 0.",
          "Коэффициент Кр (1E+40) вне пределов, которые может хранить прибор.", "Коэффициент Кр должен быть числом.",
          KPGuard::kDefaultTitle, true},
         mass,
         [mass] { return std::vector<float>{mass()}; },
         [this](const std::function<void()>& body) { InWindow(kMass, "ViewFMass", massView_, body); },
         [this](const std::string& k) {
           ViewFMass& w = *massView_;
           TypeIntoEditor(w.ParamDev, w.mRowK, k);
           w.ParamTest.lblCommand_Click(w.mCmdWrite);
         }},
        // Кр from the maximum flow: 1.008e7 / Qmax, rounded down; the flows below give the Ks of the cases.
        {"mass transmitter, \"Установить Кр\"",
         "Установить Кр",
         "Кр",
         {"Коэффициент Кр должен быть больше 0.", "", "Коэффициент Кр вне пределов, которые может хранить прибор.", ""},
         mass,
         [mass] { return std::vector<float>{mass()}; },
         [this](const std::function<void()>& body) { InWindow(kMass, "ViewFMass", massView_, body); },
         [this](const std::string& k) {
           ViewFMass& w = *massView_;
           std::string q;
           if (k == "0") q = "2e7";
           if (k == "1e40") q = "1e-33";
           if (const auto v = stx::CDbl(stx::Variant(k)); q.empty() && v && *v > 1) q = Text(1.008e7 / (*v + 0.5));
           if (q.empty()) return;  // no flow gives it
           TypeIntoEditor(w.ParamDev, w.mRowMaxQ, q);
           w.ParamExt.lblCommand_Click(w.mCmdSetK);
         }},
    };
  }
  // The P of a door: how the operator enters it with the K left as the meter holds it, and every coefficient of the
  // meter the door may write (K and P), as its registers hold them.
  struct PEntry {
    const char* door;   // the door of Doors() whose window it opens; "" the device table's own
    const char* name;   // the case's name
    const char* pName;  // P's name in the question
    std::function<std::vector<float>()> registers;
    std::function<void(const std::string&)> attempt;
  };
  std::vector<PEntry> PEntries() {
    const auto em = [this](int row, std::vector<uint16_t> regs) {
      return [this, row, regs] {
        std::vector<float> v;
        for (uint16_t r : regs) v.push_back(rig->EmMeter(row)->HoldingFloat(r));
        return v;
      };
    };
    const auto cellThenWrite = [this](int row) {
      return [this, row](const std::string& p) {
        TypeIntoCell(row, ColKprm, Row(row).MeterK().Txt, true);
        TypeIntoCell(row, ColPprm, Row(row).MeterP().Txt, true);
        TypeIntoCell(row, ColPprm, p, true);
        Tool(DevCmdM::kWrite);
      };
    };
    const auto rangeTable = [](QRNEdit& t, int16_t read, int16_t write, const std::string& caption,
                               const std::string& p) {
      t.OnCmdPress(read);
      TypeIntoEditor(t, RowOf(t, caption), p);
      t.OnCmdPress(write);
    };
    return {
        {"device table, GT10", "device table, GT10", "P", em(kGT10, {kGT10K, kGT10K + 2}), cellThenWrite(kGT10)},
        {"device table, GT10", "device table, PEL", "P", em(kPEL, {kPELK[0], kPELK[0] + 2, kPELK[1], kPELK[1] + 2}),
         cellThenWrite(kPEL)},
        {"device table, GT77 in one range", "device table, GT77", "P",
         em(kGT77, {kGT77K[0], kGT77K[0] + 2, kGT77K[1], kGT77K[1] + 2}), cellThenWrite(kGT77)},
        {"a pasted pair", "a pasted pair", "P", em(kGT77, {kGT77K[0], kGT77K[0] + 2}),
         [this](const std::string& p) {
           SelectDevice(kGT77);
           TypeIntoCell(kGT77, ColKprm, Row(kGT77).MeterK().Txt, true);
           TypeIntoCell(kGT77, ColPprm, Row(kGT77).MeterP().Txt, true);
           Tool(DevCmdM::kCopy);
           SelectDevice(kSpareRow);
           Tool(DevCmdM::kPaste);
           TypeIntoCell(kSpareRow, ColPprm, p, true);
           Tool(DevCmdM::kCopy);
           SelectDevice(kGT77);
           Tool(DevCmdM::kPaste);
           Tool(DevCmdM::kWrite);
         }},
        {"results window, hand pair", "results window, hand pair", "P", em(kGT10, {kGT10K, kGT10K + 2}),
         [this](const std::string& p) {
           SelectDevice(kGT10);
           SplListF& w = *Results();
           TypeIntoEditor(w.EditKP, 0, Row(kGT10).MeterK().Txt);
           TypeIntoEditor(w.EditKP, 1, p);
           ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kHand]));
           ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
         }},
        {"GT77 service window, range table", "GT77 service window, range table", "Р+",
         em(kGT77, {kGT77K[0], kGT77K[0] + 2, kGT77K[0] + 4, kGT77K[0] + 6}),
         [this, rangeTable](const std::string& p) {
           em::ViewFrame& w = *gt77View_;
           rangeTable(w.RangePrm, w.RangeReadCmd(), w.RangeWriteCmd(), "Коэффициент Р+", p);
         }},
        {"range window, PEL", "range window, PEL", "Р+", em(kPEL, {kPELK[0], kPELK[0] + 2, kPELK[0] + 4, kPELK[0] + 6}),
         [this, rangeTable](const std::string& p) {
           RangeF& w = *range_;
           rangeTable(w.RangePrm, w.ReadCmd(), w.WriteCmd(), "Коэффициент Р+", p);
         }},
        {"311 service window, range table", "311 service window, range table", "Р1",
         [this] {
           std::vector<float> v;
           for (uint16_t r = k311K1; r < k311K1 + 8; r += 2) v.push_back(rig->Us311(k311)->HoldingFloat(r));
           return v;
         },
         [this, rangeTable](const std::string& p) {
           ViewFALPO311& w = *us311View_;
           rangeTable(w.RangePrm, w.mRangeRead, w.mRangeWrite, "Коэффициент Р1", p);
         }},
        {"222 service window, range table", "222 service window, range table", "Р1",
         [this] {
           std::vector<float> v;
           for (uint16_t r = k222K1; r < k222K1 + 16; r += 2) v.push_back(rig->Us222(k222)->HoldingFloat(r));
           return v;
         },
         [this, rangeTable](const std::string& p) {
           ViewFALPO222& w = *us222View_;
           rangeTable(w.RangePrm, w.mRangeRead, w.mRangeWrite, "Коэффициент Р1", p);
         }},
    };
  }
  SplListF* Results() { return dynamic_cast<SplListF*>(AppWindows::Results().get()); }

  RangeF* range_ = nullptr;
  em::ViewFrame* gt77View_ = nullptr;
  ViewFALPO311* us311View_ = nullptr;
  ViewFALPO222* us222View_ = nullptr;
  ViewFMass* massView_ = nullptr;
  // The GT10's "Ду" as its row showed it once connected.
  inline static std::string gt10Diameter_;
};

// The cases that leave the rig and the program as they found them (every question answered "Нет", every refused value
// back as the meter holds it; what they typed and was refused is typed back) share one started rig and program, its
// rows connected once: they run in one process.
class KPGuardShared : public KPGuardE2e {
 public:
  static void SetUpTestSuite() { KeepForSuite(); }
  static void TearDownTestSuite() { EndSuite(); }
};

TEST_F(KPGuardE2e, NoDoorLetsAKGoThatTheOperatorWasNotAskedAbout) {
  // The GT77 uses one range: the row's write goes into all three.
  ASSERT_LT(Row(kGT77).UseRangePrj(), 1);
  for (const Door& door : Doors()) {
    SCOPED_TRACE(door.name);
    door.open([&] {
      const float held = door.held();
      ASSERT_GT(held, 0);
      const std::vector<float> before = door.watched();
      // 1.6 times the meter's K, as the operator would type it.
      const std::string far = door.coeff == std::string("Кр") ? Text(std::round(1.6 * held)) : Text(1.6 * held);
      struct Case {
        std::string k;
        std::string box;
      };
      const Case cases[] = {{"0", door.refused.zero},
                            {"-1", door.refused.minus},
                            {"1e40", door.refused.beyond},
                            {"abc", door.refused.nan},
                            {far, ""}};
      for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        const bool asked = c.k == far;
        int boxes = static_cast<int>(ui->Boxes().size());
        if (asked) {
          ui->ExpectMsgBox(ui::Containing(std::string("Новый коэффициент ") + door.coeff + " (" + far + ")"), ui::vbNo)
              .WithTitle(ui::Exactly(door.title));
        } else if (!c.box.empty()) {
          const bool atEntry =
              !door.refused.entryTitle.empty() && (door.refused.allAtEntry || c.k == "1e40" || c.k == "abc");
          ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK)
              .WithTitle(ui::Exactly(atEntry ? door.refused.entryTitle : std::string(door.title)));
        }
        door.attempt(c.k);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ui->VerifyScript());
        if (asked || !c.box.empty()) {
          ASSERT_EQ(static_cast<int>(ui->Boxes().size()), boxes + 1);
          if (asked) {
            EXPECT_EQ(EnterAnswer(ui->Boxes().back().buttons), ui::vbNo) << "Enter must keep the meter's K";
          }
        }
        EXPECT_EQ(door.watched(), before) << "the meter's K changed";
      }
      // Asked and answered "Да", the K goes in.
      ui->ExpectMsgBox(ui::Containing(std::string("Новый коэффициент ") + door.coeff + " (" + far + ")"), ui::vbYes)
          .WithTitle(ui::Exactly(door.title));
      door.attempt(far);
      ASSERT_TRUE(ui->VerifyScript());
      EXPECT_NEAR(door.held(), std::stod(far), 1e-6 * std::stod(far)) << "the agreed K did not go in";
    });
    if (HasFatalFailure()) return;
  }
}

// Once a door wrote a K and its driver read it back, the device table shows the meter's new K at once, in the view
// shown (the results page shows "Таблица настройки приборов", the others "Таблица устройств") and in the table's text
// every view is built from, while the window that wrote is still open.
TEST_F(KPGuardE2e, EveryDoorsWriteShowsTheKReadBackInTheDeviceTable) {
  for (const Door& door : Doors()) {
    // The mass transmitter's Кр is no K of its row.
    if (door.coeff == std::string("Кр")) continue;
    SCOPED_TRACE(door.name);
    door.open([&] {
      const std::string far = Text(1.6 * door.held());
      ui->ExpectMsgBox(ui::Containing(std::string("Новый коэффициент ") + door.coeff + " (" + far + ")"), ui::vbYes)
          .WithTitle(ui::Exactly(door.title));
      door.attempt(far);
      ASSERT_TRUE(ui->VerifyScript());
      const float held = door.held();
      ASSERT_NEAR(held, std::stod(far), 1e-6 * std::stod(far)) << "the agreed K did not go in";
      int row = -1;
      for (size_t i = 1; i < DevRows().size(); ++i)
        if (DevRows()[i] == CurDev()) row = static_cast<int>(i);
      ASSERT_GT(row, 0);
      const auto shown = [&](const std::string& text) { return stx::CDbl(stx::Variant(text)).value_or(-1); };
      EXPECT_NEAR(shown(DevTablePtr()->Item(row, ColKprm)), held, 1e-6 * held) << "the table's text";
      const OvTabF& t = Tab();
      int cells = 0;
      for (int g = 1; g < t.Grid.Rows(); ++g)
        for (int b = 1; b < t.Grid.Cols(); ++b) {
          if (t.Grid.RowData(g) != row || t.Grid.ColData(b) != ColKprm) continue;
          ++cells;
          EXPECT_NEAR(shown(t.Grid.TextMatrix(g, b)), held, 1e-6 * held) << "the view " << Cfg().CurTabView;
        }
      EXPECT_EQ(cells, 1) << "the view " << Cfg().CurTabView << " shows the row's K once";
    });
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// P is half of the pair: typed 25 for 0.25, or with the sign a meter reading low does not need (-6 where the meter
// holds 0 and a meter reading 6 l/min low would need +6), it changes what the meter reads at the slow end of its
// range by tens of per cent. Every door asks, naming the flow and the change against the meter's pair, with "Нет"
// the default; "Нет" and Enter leave every coefficient register of the meter as it was.
TEST_F(KPGuardShared, EveryDoorAsksBeforeAPThatChangesTheSlowReadingMuch) {
  const std::vector<Door> doors = Doors();
  for (const PEntry& entry : PEntries()) {
    SCOPED_TRACE(entry.name);
    const Door* door = nullptr;
    for (const Door& d : doors)
      if (std::string(d.name) == entry.door) door = &d;
    ASSERT_NE(door, nullptr);
    door->open([&] {
      const std::vector<float> before = entry.registers();
      for (const char* p : {"25", "-6"}) {
        for (bool enter : {true, false}) {
          SCOPED_TRACE(std::string(p) + (enter ? ", Enter" : ", Нет"));
          ui->ExpectMsgBox(
                ui::Containing(std::string(", ") + entry.pName + " " + p + ".) изменят показания прибора на "),
                ui::vbNo)
              .WithTitle(ui::Exactly(door->title));
          entry.attempt(p);
          if (HasFatalFailure()) return;
          ASSERT_TRUE(ui->VerifyScript());
          const ui::BoxRecord& box = ui->Boxes().back();
          EXPECT_NE(box.prompt.find("против коэффициентов прибора"), std::string::npos) << box.prompt;
          if (enter) {
            EXPECT_EQ(EnterAnswer(box.buttons), ui::vbNo) << "Enter must keep the meter's pair";
          }
          EXPECT_EQ(entry.registers(), before) << "the meter's coefficients changed";
        }
      }
    });
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Every door judges a pair over the same range, down to the slowest flow the rig has run meters of the size at: after
// the rig's slow run, a little under 50 l/min, P 2.5 typed for 0.25 changes what an electromagnetic meter holding P 0
// reads there by over 5 %, and a 5xx's P 0.001 what it reads there by -5.4 % (under 0.5 m/s, 58.905 l/min, both stay
// within the bound). Each door asks, naming that flow (a range table's pair of range I a flow of that range, which the
// meter reads by it), "Нет" writes nothing.
TEST_F(KPGuardE2e, EveryDoorJudgesAPairDownToTheRigsSlowRun) {
  SelectDevice(k5xx);
  Tool(DevCmdM::kConnect);
  ASSERT_NE(Row(k5xx).Connected(), 0);
  std::string slow;
  SlowRun(slow);
  if (HasFatalFailure()) return;
  const std::string atSlow = "При расходе " + slow + " л/мин новые коэффициенты";
  const std::vector<Door> doors = Doors();
  const auto doorNamed = [&](const std::string& name) -> const Door* {
    for (const Door& d : doors)
      if (name == d.name) return &d;
    ADD_FAILURE() << "no door " << name;
    return nullptr;
  };
  for (const PEntry& entry : PEntries()) {
    SCOPED_TRACE(entry.name);
    const Door* door = doorNamed(entry.door);
    ASSERT_NE(door, nullptr);
    // The electromagnetic meters' P is in l/min; the ultrasonic ones' in m3/h, where 2.5 is far more.
    const bool litres = entry.pName == std::string("P") || entry.pName == std::string("Р+");
    door->open([&] {
      const std::vector<float> before = entry.registers();
      ui->ExpectMsgBox(ui::Containing(std::string(", ") + entry.pName + " 2.5) изменят показания прибора на "),
                       ui::vbNo)
          .WithTitle(ui::Exactly(door->title));
      entry.attempt("2.5");
      if (HasFatalFailure()) return;
      ASSERT_TRUE(ui->VerifyScript());
      const std::string& asked = ui->Boxes().back().prompt;
      if (litres && entry.pName == std::string("Р+")) {
        // A range's pair (range I's) is judged over the flows the meter reads by that range: the rig's meters end
        // their range I below the slow run, so the question names a flow of range I's, below it.
        double named = 0;
        ASSERT_EQ(std::sscanf(asked.c_str(), "При расходе %lf л/мин", &named), 1) << asked;
        EXPECT_LT(named, std::stod(slow)) << asked;
      } else if (litres) {
        EXPECT_EQ(asked.rfind(atSlow, 0), 0u) << asked;
      }
      EXPECT_EQ(entry.registers(), before) << "the meter's coefficients changed";
    });
    if (HasFatalFailure()) return;
  }
  // The 5xx, at the device table and in the results window's hand pair.
  stx::sim::McMeterSim& mc = *rig->McMeter(k5xx);
  const auto mcPair = [&] { return std::vector<float>{mc.HoldingFloat(mc.KReg(0)), mc.HoldingFloat(mc.PReg(0))}; };
  ASSERT_EQ(mc.HoldingFloat(mc.PReg(0)), 0.0f);
  const std::vector<float> before = mcPair();
  ui->ExpectMsgBox(ui::Containing(atSlow + " (K 1., P 0.001) изменят показания прибора на -5."), ui::vbNo)
      .WithTitle(ui::Exactly("Записать"));
  TypeIntoCell(k5xx, ColKprm, Row(k5xx).MeterK().Txt, true);
  TypeIntoCell(k5xx, ColPprm, "0.001", true);
  Tool(DevCmdM::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(mcPair(), before);
  doorNamed("results window, hand pair")->open([&] {
    SelectDevice(k5xx);
    ASSERT_EQ(SplPubV::Lists().CalcType, 1) << "the 5xx's row method";
    SplListF& w = *Results();
    TypeIntoEditor(w.EditKP, 0, Row(k5xx).MeterK().Txt);
    TypeIntoEditor(w.EditKP, 1, "0.001");
    ui->ExpectMsgBox(ui::Containing(atSlow + " (K 1., P 0.001) изменят показания прибора на -5."), ui::vbNo)
        .WithTitle(ui::Exactly("Запись в прибор"));
    ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kHand]));
    ASSERT_TRUE(input::Click(w.lblTtl[SplListF::kWrite]));
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(mcPair(), before);
  });
}

// A K changed alone over a meter holding P 0 changes its reading by the same share at every flow: the question names
// no flow, it says "при любом расходе".
TEST_F(KPGuardShared, AKChangedAloneNamesNoFlow) {
  for (const Door& door : Doors()) {
    const std::string coeff = door.coeff;
    if (coeff != "K" && coeff != "К+") continue;
    SCOPED_TRACE(door.name);
    door.open([&] {
      ASSERT_EQ(door.held(), 1.0f);
      const std::vector<float> before = door.watched();
      ui->ExpectMsgBox(ui::Containing("Новые коэффициенты (" + coeff + " 0.7, "), ui::vbNo)
          .WithTitle(ui::Exactly(door.title));
      door.attempt("0.7");
      if (HasFatalFailure()) return;
      ASSERT_TRUE(ui->VerifyScript());
      const std::string& asked = ui->Boxes().back().prompt;
      EXPECT_NE(asked.find(") изменят показания прибора на -30.00 % при любом расходе против коэффициентов прибора ("),
                std::string::npos)
          << asked;
      EXPECT_EQ(asked.find("При расходе"), std::string::npos) << asked;
      EXPECT_EQ(door.watched(), before);
    });
    if (HasFatalFailure()) return;
  }
}

// "Ду" typed 500 for 50 in the same row as P 25: judged together over the meter's range as the meter stands, its
// 50 mm, down to 0.5 m/s (58.905 l/min), where the bore reads a hundred times over and P 25 0.42 more; asked, and
// "Нет" sends nothing, the diameter neither.
TEST_F(KPGuardShared, APairIsJudgedOverTheDiameterTheMeterHoldsNotTheOneTypedWithIt) {
  stx::sim::EmMeterSim& meter = *rig->EmMeter(kGT10);
  ASSERT_EQ(meter.Holding(0x4000), 50);
  const std::vector<float> before = {meter.HoldingFloat(kGT10K), meter.HoldingFloat(kGT10K + 2)};
  TypeIntoCell(kGT10, ColKprm, Row(kGT10).MeterK().Txt, true);
  TypeIntoCell(kGT10, ColPprm, "25", true);
  TypeIntoCell(kGT10, ColDiameter, "500", true);
  ASSERT_EQ(Row(kGT10).DiameterVal(), 500.0f);
  ui->ExpectMsgBox(
        ui::Containing("При расходе 58.905 л/мин новые значения (Ду 500, K 1., P 25.) изменят показания прибора на "
                       "9942.44 % против значений прибора (Ду 50, K 1., P 0.)."),
        ui::vbNo)
      .WithTitle(ui::Exactly("Записать"));
  Tool(DevCmdM::kWrite);
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_EQ(meter.Holding(0x4000), 50);
  EXPECT_EQ((std::vector<float>{meter.HoldingFloat(kGT10K), meter.HoldingFloat(kGT10K + 2)}), before);
}

// Every door that writes a diameter judges it as it judges a pair, against the diameter the meter told: "Ду" typed ten
// times the meter's, alone, at the device table of a GT10 (the reading a hundred times over, at every flow) and of a
// 5xx holding an offset (its bore a hundred times over, and its G ten times: what P takes off, by hand from the row
// rule), in the 7xx's and the
// 222's service windows. Each asks, "Нет" the default; "Нет" writes nothing, and the meter, read again, holds its
// diameter.
TEST_F(KPGuardE2e, EveryDoorJudgesADiameterAgainstTheOneTheMeterHolds) {
  for (int row : {k5xx, k7xx}) {
    SelectDevice(row);
    Tool(DevCmdM::kConnect);
    ASSERT_NE(Row(row).Connected(), 0) << "row " << row;
    // The row methods take an offset to be moved by a diameter: P 0.005 over the meter's 0, agreed to.
    ui->ExpectMsgBox(ui::Containing(", P 0.005) изменят показания прибора на "), ui::vbYes);
    TypeIntoCell(row, ColKprm, Row(row).MeterK().Txt, true);
    TypeIntoCell(row, ColPprm, "0.005", true);
    Tool(DevCmdM::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    ASSERT_EQ(Row(row).MeterP().Txt, "0.005") << "row " << row;
  }
  const auto now = [](const std::function<void()>& body) { body(); };
  const auto tableWrite = [this](int row) {
    return [this, row](const std::string& d) {
      TypeIntoCell(row, ColKprm, Row(row).MeterK().Txt, true);
      TypeIntoCell(row, ColPprm, Row(row).MeterP().Txt, true);
      TypeIntoCell(row, ColDiameter, d, true);
      Tool(DevCmdM::kWrite);
    };
  };
  struct DiameterDoor {
    const char* name;
    int row;
    const char* title;  // "" the window's own
    std::function<void(const std::function<void()>&)> open;
    std::function<void(const std::string&)> attempt;
  };
  mc::ViewFrame* mc7 = nullptr;
  const DiameterDoor doors[] = {
      {"device table, GT10", kGT10, "Записать", now, tableWrite(kGT10)},
      {"device table, 5xx", k5xx, "Записать", now, tableWrite(k5xx)},
      {"7xx service window", k7xx, "",
       [&](const std::function<void()>& body) { InWindow(k7xx, "ViewFDK7xx", mc7, body); },
       [&](const std::string& d) {
         TypeIntoEditor(mc7->ParamGmc, RowOf(mc7->ParamGmc, "Диаметр внутренний, мм"), d);
         mc7->ParamDev.OnCmdPress(mc7->mCmdWrite);
       }},
      {"222 service window", k222, "",
       [&](const std::function<void()>& body) { InWindow(k222, "ViewFALPO222", us222View_, body); },
       [&](const std::string& d) {
         TypeIntoEditor(us222View_->ParamDev, RowOf(us222View_->ParamDev, "Диаметр внутренний, мм"), d);
         us222View_->ParamDev.OnCmdPress(us222View_->mCmdWrite);
       }},
  };
  for (const DiameterDoor& door : doors) {
    SCOPED_TRACE(door.name);
    OvSensor& row = Row(door.row);
    const double held = KPChange::HeldDiameter(row);
    ASSERT_GT(held, 0);
    // A diameter as the boxes show it: 50, not the coefficients' "50.".
    const auto dn = [](double d) {
      std::string t = SplPubV::FormatSignif(d, 7);
      if (t.back() == '.') t.pop_back();
      return t;
    };
    const std::string shown = dn(held * 10);
    door.open([&] {
      auto& expected = ui->ExpectMsgBox(ui::Containing("(Ду " + shown + ", "), ui::vbNo);
      if (*door.title) expected.WithTitle(ui::Exactly(door.title));
      door.attempt(shown);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(ui->VerifyScript());
      const std::string& asked = ui->Boxes().back().prompt;
      EXPECT_NE(asked.find("против значений прибора (Ду " + dn(held) + ", "), std::string::npos) << asked;
      EXPECT_EQ(EnterAnswer(ui->Boxes().back().buttons), ui::vbNo);
      if (door.row == kGT10) {
        EXPECT_NE(asked.find("изменят показания прибора на 9900.00 % при любом расходе"), std::string::npos) << asked;
      }
      if (door.row == k5xx) {
        // By hand from the row rule: the raw flow over a bore a hundred times as large, of which P 0.005 takes off
        // ten times G P, at the flow the box names.
        const size_t at = asked.find("При расходе ");
        ASSERT_NE(at, std::string::npos) << asked;
        const double lpm = stx::Val(asked.substr(at + 22));
        const double q = lpm * 0.06, G = KPChange::RowFactor(1, held);
        const double change = ((q + 0.005 * G) * 100 - 0.005 * 10 * G) / q - 1;
        EXPECT_NE(asked.find("на " + stx::Format(change * 100, "0.00") + " %"), std::string::npos) << asked;
      }
    });
    if (HasFatalFailure()) return;
    // Read again: the meter holds its diameter.
    SelectDevice(door.row);
    Tool(DevCmdM::kRead);
    EXPECT_EQ(KPChange::HeldDiameter(row), held);
    EXPECT_EQ(row.DiameterVal(), static_cast<float>(held));
  }
}

// A value the device table's write refuses never stands in the row: GT10's "имп/л" 0 is refused with words, nothing
// reaches the meter, and the cell shows the meter's weight again (a run would count with 0 and show the meter at
// -100 %); so does a K of 0, a "Ду" of 0 and a P beyond what the meter holds. Each cell takes the text, so that the
// write is what refuses it.
TEST_F(KPGuardShared, ARefusedValueLeavesTheDeviceRowAsTheMeterHoldsIt) {
  stx::sim::EmMeterSim& meter = *rig->EmMeter(kGT10);
  OvSensor& row = Row(kGT10);
  struct Case {
    const char* name;
    int col;
    const char* typed;
    const char* refusal;
    std::function<std::string()> cell;  // the row's text of the cell
  };
  const Case cases[] = {
      {"имп/л 0", ColImpulseWOut, "0", "Значение \"имп/л\" должно быть больше 0.",
       [&] { return row.ImpulseWOutTxt(); }},
      {"K 0", ColKprm, "0", "Коэффициент K должен быть больше 0.", [&] { return row.KTxt(); }},
      {"Ду 0", ColDiameter, "0", "Значение \"Ду\" должно быть больше 0.", [&] { return row.DiameterTxt(); }},
      {"P 1e40", ColPprm, "1e40", "Коэффициент P (1E+40) вне пределов, которые может хранить прибор.",
       [&] { return row.PTxt(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = c.cell();
    const auto registers = [&] {
      std::vector<uint16_t> v = {meter.Holding(0x4000)};
      for (uint16_t r = kGT10K; r < kGT10K + 4; ++r) v.push_back(meter.Holding(r));
      return v;
    };
    const std::vector<uint16_t> held = registers();
    TypeIntoCell(kGT10, c.col, c.typed, true);
    ASSERT_NE(c.cell(), before) << "the cell refused the text: the write's refusal is not tried";
    ui->ExpectMsgBox(ui::Exactly(c.refusal), ui::vbOK).WithTitle(ui::Exactly("Записать"));
    Tool(DevCmdM::kWrite);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(c.cell(), before) << "the refused value stands in the row";
    EXPECT_EQ(registers(), held);
  }
}

}  // namespace
}  // namespace e2e
