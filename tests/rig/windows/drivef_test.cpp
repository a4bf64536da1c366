// The pump window with pDrive converters simulated behind channels of the simulated counter unit, put together
// with the converter routines as the program does it: the window made on first use in its slot, hidden while a
// converter rebuilds the table, its height from the table, the selector row and the switch of converters,
// closing in monitor mode, printing on a double click, its place and dragging.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/appwindows.h"
#include "base/lists.h"
#include "base/splmainm.h"
#include "app/windows/drivepanel.h"
#include "config/drives.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/rs232qrn.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"
#include "rig/channel_switch.h"
#include "rig/drive/drivec.h"
#include "rig/impcntc.h"
#include "rig/windows/proprwtf.h"
#include "rig/windows/relmodf.h"
#include "rig/windows/rulf.h"
#include "rig/windows/weightf.h"
#include "sim/counter/counter_unit.h"
#include "sim/drives/drives.h"
#include "tests/rig/held_unit_clock.h"

namespace {

namespace ui = stx::ui;
namespace input = stx::ui::input;
using stx::sim::CounterUnitSim;
using stx::sim::PDriveSim;

constexpr int kCounterCom = 231;
constexpr int kDevCom = 232;
const char* const kSelector = "Част. преобразователь";

// A pDrive converter behind counter channel ch at address addr, 9600 baud, reply time-out 300 ms.
std::string BehindChannel(const std::string& name, int ch, int addr) {
  return name + "|1|1|1|" + std::to_string(ch) + "|" + std::to_string(addr) +
         "|9600|7|1|20|18|50|0.01|3.7|0.027|0|300|1";
}

// The frames a simulated converter received, without their check characters.
std::vector<std::string> Bodies(const PDriveSim& s) {
  std::vector<std::string> out;
  for (const auto& f : s.Frames()) out.push_back(f.size() >= 2 ? f.substr(0, f.size() - 2) : f);
  return out;
}

template <class T = ui::Label>
T& Part(ui::Container& editor, std::string_view name, int index = -1) {
  for (ui::Control* c : editor.AllControls())
    if (c->Name() == name && c->Index() == index) return static_cast<T&>(*c);
  throw std::runtime_error("no part " + std::string(name));
}

class DriveWindowTest : public stx::uitest::RealTimeUiTest {
 protected:
  void SetUp() override {
    SplPubV::InitLists();
    WinPos()[DriveF::kSlot] = {};
    OpenChannel() = -1;
    unit.SetDriven();
    held.Behind(6, &first);
    held.Behind(7, &second);
    ASSERT_TRUE(unit.AttachDevice(6, first.SlavePath()));
    ASSERT_TRUE(unit.AttachDevice(7, second.SlavePath()));
    RefreshComPortNames();
    ResetDevLine();
    ResetCounterLine();
    CounterLine().NumPort(kCounterCom);
    ResetCounterUnit();
    DevLine().NumPort(kDevCom);
    SplPubV::InitDriveState();
    RegisterDrives();
    RegisterDrivePanel();
    first.Motor().SetFrequency(30);
    second.Motor().SetFrequency(45);
  }
  void TearDown() override {
    SplPubV::ShowDrive(0);
    for (auto& d : SplPubV::Drives().Drives)
      if (auto c = std::dynamic_pointer_cast<DriveC>(d)) c->TabCtrl(nullptr);
    AppWindows::ResetAppWindows();
    AppWindows::ReleaseRetired();
    SplPubV::SetDrivePanel({});
    DriveF::SetLinks({});
    SplPubV::SetDriveFactory(nullptr);
    SplPubV::InitDriveState();
    WinPos()[DriveF::kSlot] = {};
    DevLine().DevStop();
    ResetCounterUnit();
    ResetCounterLine();
  }
  // n converters, the first two behind channels 6 and 7.
  void MakeDrives(int n) {
    SplPubV::CreateDrives(n);
    Drive(0).ObjStr("|", BehindChannel("Первый", 6, 4));
    if (n > 1) Drive(1).ObjStr("|", BehindChannel("Второй", 7, 5));
    for (int i = 0; i < n; ++i) Drive(i).FlowSts(0);
  }
  static DriveC& Drive(int i) { return dynamic_cast<DriveC&>(*SplPubV::Drives().Drives[size_t(i)]); }
  static DriveF* Window() { return dynamic_cast<DriveF*>(AppWindows::Drive().get()); }
  RowPad::EditCtl& Table() { return *Window()->pDrvCtrl; }
  std::vector<std::string> Titles() {
    std::vector<std::string> out;
    for (int16_t i = 0; i < Table().ItemCount(); ++i) out.push_back(Table().ItemCaption(i));
    return out;
  }
  void Press(const std::string& caption) {
    for (int16_t i = 0; i < Table().CmdCount(); ++i)
      if (Table().CmdCaption(i) == caption) {
        ASSERT_TRUE(input::Click(Part(Table(), "lblCommand", i))) << caption;
        return;
      }
    ADD_FAILURE() << "no command " << caption;
  }
  // The operator picks a converter in the selector row by its name.
  void Choose(const std::string& name) {
    ASSERT_EQ(Table().ItemCaption(0), kSelector);
    ASSERT_TRUE(input::Click(Part(Table(), "lblValue", 0)));
    auto& box = Part<ui::TextBox>(Table(), "EditVal");
    ASSERT_TRUE(box.Visible());
    box.Text(name);
    input::Key(*Window(), ui::vbKeyReturn);
  }
  // The selector's commit with the current converter in it.
  void Again() {
    ASSERT_EQ(Table().ItemCaption(0), kSelector);
    ASSERT_EQ(stx::CLng(Table().Value(0)).value_or(-1), SplPubV::Drives().DriveSel);
    Table().OnEditFinished(0);
  }
  // The window's own events as the display heard them.
  std::vector<ui::FormEvent> WindowEvents() {
    std::vector<ui::FormEvent> out;
    for (const auto& [name, e] : ui->Notifications())
      if (name == "DriveF" && (e == ui::FormEvent::Shown || e == ui::FormEvent::Hidden)) out.push_back(e);
    return out;
  }

  CounterUnitSim unit{kCounterCom, kDevCom};
  PDriveSim first{0, 4};
  PDriveSim second{0, 5};
  // The acknowledgement windows and the device line's time-outs are not what these tests check.
  rigtest::HeldRig held{unit};
};

TEST_F(DriveWindowTest, OneConverterHasNoSelectorAndTheWindowFollowsTheTable) {
  MakeDrives(1);
  SplPubV::ShowDrive(1);
  DriveF* w = Window();
  ASSERT_NE(w, nullptr) << "made on first use";
  EXPECT_EQ(w->FrmObjNum(), DriveF::kSlot);
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(Drive(0).TabCtrl(), w->pDrvCtrl);
  EXPECT_EQ(Drive(0).TabType(), 0);
  EXPECT_EQ(Drive(0).COMportSts(), 1);
  EXPECT_EQ(Bodies(first).front(), "0406A001");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Частота вращения ", "Заданный расход", "Реальный расход"}));
  EXPECT_EQ(w->pDrvCtrl->Caption(), "Управление насосом");
  EXPECT_EQ(w->BackColor(), DriveF::kBackColor);

  // The height follows the table on both pages; the width is the operator's.
  const double margin = w->Height() - Table().Height();
  EXPECT_DOUBLE_EQ(margin, 2 * Table().Top() + (w->Height() - w->ScaleHeight()));
  const double controlHeight = Table().Height();
  // Out of sight while the converter puts its rows in, then shown again.
  const std::size_t seen = WindowEvents().size();
  Press("Параметры");
  EXPECT_EQ(Drive(0).TabType(), 1);
  const auto events = WindowEvents();
  EXPECT_EQ(std::vector<ui::FormEvent>(events.begin() + long(seen), events.end()),
            (std::vector<ui::FormEvent>{ui::FormEvent::Hidden, ui::FormEvent::Shown}));
  EXPECT_GT(Table().Height(), controlHeight);
  EXPECT_DOUBLE_EQ(w->Height(), Table().Height() + margin);
  w->Move(w->Left(), w->Top(), 7000, 500);
  EXPECT_DOUBLE_EQ(Table().Width(), 7000 - (w->Width() - w->ScaleWidth()) - 2 * Table().Left());
  EXPECT_DOUBLE_EQ(w->Height(), Table().Height() + margin);

  // A commit of row 0 switches nothing with one converter.
  first.ClearFrames();
  w->pDrvCtrl->OnEditFinished(0);
  EXPECT_EQ(SplPubV::Drives().DriveSel, 0);
  EXPECT_EQ(Drive(0).TabType(), 1);
  EXPECT_TRUE(first.Frames().empty());
}

TEST_F(DriveWindowTest, TheSelectorSwitchesConvertersAndTheCurrentOneAgainReconnectsOrDoesNothing) {
  MakeDrives(2);
  SplPubV::ShowDrive(1);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Titles().front(), kSelector);
  // The current converter again on the control page: connected once more. (The row editor raises nothing for an
  // entry left as it was, so the commit is raised here as the editor would for a changed one.)
  first.ClearFrames();
  Again();
  EXPECT_EQ(SplPubV::Drives().DriveSel, 0);
  ASSERT_FALSE(first.Frames().empty());
  EXPECT_EQ(Bodies(first).front(), "0406A001");
  EXPECT_EQ(Drive(0).TabType(), 0);
  // On the settings page: nothing happens.
  Press("Параметры");
  ASSERT_EQ(Drive(0).TabType(), 1);
  first.ClearFrames();
  const auto before = Titles();
  Again();
  EXPECT_TRUE(first.Frames().empty());
  EXPECT_EQ(Drive(0).TabType(), 1);
  EXPECT_EQ(Titles(), before);
  // Another converter from the settings page: it opens its settings page; the first lets the table go.
  Choose("Второй");
  EXPECT_EQ(SplPubV::Drives().DriveSel, 1);
  EXPECT_EQ(Drive(1).TabCtrl(), Window()->pDrvCtrl);
  EXPECT_EQ(Drive(1).TabType(), 1);
  EXPECT_EQ(Drive(0).TabCtrl(), nullptr);
  EXPECT_EQ(Drive(0).TabType(), -1);
  EXPECT_EQ(Drive(0).COMportSts(), 0);
  EXPECT_TRUE(second.Frames().empty()) << "the settings page connects nothing";
  // "Закрыть" of the settings page closes the window from inside its table's own handler.
  Press("Закрыть");
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(SplPubV::Drives().DriveShow, 0);
  // Shown again: the second, still current, connects; from its control page the first is chosen and connects.
  SplPubV::ShowDrive(1);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Drive(1).TabType(), 0);
  EXPECT_EQ(Bodies(second).front(), "0506A001");
  first.ClearFrames();
  Choose("Первый");
  EXPECT_EQ(SplPubV::Drives().DriveSel, 0);
  EXPECT_EQ(Drive(0).TabType(), 0);
  EXPECT_EQ(Drive(0).COMportSts(), 1);
  ASSERT_FALSE(first.Frames().empty());
  EXPECT_EQ(Bodies(first).front(), "0406A001");
  EXPECT_EQ(Drive(1).TabCtrl(), nullptr);
  EXPECT_EQ(Drive(1).COMportSts(), 0);
}

TEST_F(DriveWindowTest, ClosingInMonitorModeClosesTheLinkAndEndsTheRegulation) {
  MakeDrives(1);
  SplPubV::ShowDrive(1);
  ASSERT_NE(Window(), nullptr);
  ASSERT_EQ(Drive(0).COMportSts(), 1);
  Drive(0).FlowSts(1);
  Drive(0).NeedOutlay(20);
  Drive(0).SetOutlayFlag(1);
  ASSERT_EQ(Drive(0).OutlayFlag(), 1);
  Window()->Move(900, 800);
  ASSERT_TRUE(input::Close(*Window()));
  EXPECT_EQ(Window(), nullptr) << "DriveWin = nothing";
  EXPECT_EQ(Drive(0).TabCtrl(), nullptr);
  EXPECT_EQ(Drive(0).COMportSts(), 0);
  EXPECT_EQ(Drive(0).OutlayFlag(), 0);
  EXPECT_EQ(Drive(0).FlowSts(), 0);
  EXPECT_EQ(OpenChannel(), 0) << "the counter channel closed with the link";
  EXPECT_EQ(WinPos()[DriveF::kSlot].Left, 900);
  EXPECT_EQ(WinPos()[DriveF::kSlot].Top, 800);
  AppWindows::ReleaseRetired();

  // The next show makes a new window at the stored place and width.
  WinPos()[DriveF::kSlot] = {1200, 700, 6000, 2000};
  SplPubV::ShowDrive(0);
  SplPubV::ShowDrive(1);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->Left(), 1200);
  EXPECT_EQ(Window()->Top(), 700);
  EXPECT_EQ(Window()->Width(), 6000);
  EXPECT_GT(Window()->Height(), Table().Height()) << "not the stored height";
  // Hiding the panel unloads it.
  SplPubV::ShowDrive(0);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(Drive(0).COMportSts(), 0);
}

// While the run manager's mode holds the table (after a run it stays so until " Настройка"), the frequency cell takes
// no click, and the caption says why and what frees it; the table's own caption comes back with the set-up and the
// monitor, and the regulation's, stopped by the run, gives way to it.
TEST_F(DriveWindowTest, ATableARunHoldsSaysWhyItTakesNoClick) {
  MakeDrives(1);
  SplPubV::ShowDrive(1);
  ASSERT_NE(Window(), nullptr);
  ASSERT_EQ(Drive(0).TabType(), 0);
  auto& editor = Part<ui::TextBox>(Table(), "EditVal");
  struct Case {
    int32_t flowSts, regulation;
    const char* caption;
  };
  const Case cases[] = {
      {2, 0, DriveC::kRunCaption}, {0, 0, "Управление насосом"}, {1, 1, "Ожидаем стабилизации расхода"},
      {2, 0, DriveC::kRunCaption}, {2, 0, DriveC::kRunCaption},  {1, 0, "Управление насосом"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flowSts) + "," + std::to_string(c.regulation));
    Drive(0).FlowSts(c.flowSts);
    if (c.regulation) {
      Drive(0).NeedOutlay(20);
      Drive(0).SetOutlayFlag(c.regulation);
    }
    EXPECT_EQ(Table().Caption(), c.caption);
    EXPECT_EQ(Table().Enabled(), c.flowSts < 2);
    input::Click(Part(Table(), "lblValue", 0));
    EXPECT_EQ(editor.Visible(), c.flowSts < 2) << "the frequency cell's editor";
    if (editor.Visible()) input::Key(*Window(), ui::vbKeyEscape);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(ui->Boxes().empty());
}

TEST_F(DriveWindowTest, ADoubleClickOffersPrintingOnlyInSetUpMode) {
  MakeDrives(1);
  SplPubV::ShowDrive(1);
  ASSERT_NE(Window(), nullptr);
  struct Case {
    int32_t flowSts;
    bool asked;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{0, true}}) {
    SCOPED_TRACE(c.flowSts);
    Drive(0).FlowSts(c.flowSts);
    ui->ClearBoxes();
    if (c.asked) ui->ExpectMsgBox(ui::Containing("Распечатать форму"), ui::vbNo);
    input::DblClick(*Window(), 30, 30);
    EXPECT_EQ(ui->Boxes().size(), c.asked ? 1u : 0u);
  }
  // A disabled table prints nothing either.
  Drive(0).FlowSts(0);
  Table().Enabled(false);
  ui->ClearBoxes();
  input::DblClick(*Window(), 30, 30);
  EXPECT_TRUE(ui->Boxes().empty());
}

// The table fills the window but for a margin of a few pixels: its caption "Управление насосом" is a face the
// operator drags as well as the margin.
TEST_F(DriveWindowTest, DraggedByItsBackgroundAndTheTablesCaption) {
  MakeDrives(1);
  SplPubV::ShowDrive(1);
  DriveF* w = Window();
  ASSERT_NE(w, nullptr);
  for (ui::Widget* face : std::initializer_list<ui::Widget*>{w, &Table().CaptionLabel()}) {
    SCOPED_TRACE(face == w ? "background" : "table caption");
    w->Move(1000, 1000);
    ASSERT_TRUE(input::MouseDown(*face, ui::vbLeftButton, 0, 20, 20));
    EXPECT_TRUE(w->Dragging());
    input::MouseMove(*face, ui::vbLeftButton, 0, 220, 320);
    EXPECT_EQ(w->Left(), 1200);
    EXPECT_EQ(w->Top(), 1300);
    input::MouseUp(*face, ui::vbLeftButton, 0, 220, 320);
    EXPECT_FALSE(w->Dragging());
  }
}

// On a fresh start (no saved places) the rig's child windows open each at its own design place, none in the corner
// that the run manager and the device table take, none over another's corner.
TEST_F(DriveWindowTest, OnAFreshStartTheRigWindowsOpenEachAtItsOwnPlace) {
  for (int slot : {DriveF::kSlot, WeightF::kSlot, RelModF::kSlot, RulF::kSlot, ProprWtF::kSlot}) WinPos()[slot] = {};
  MakeDrives(1);
  SplPubV::ShowDrive(1);
  ASSERT_NE(Window(), nullptr);
  std::set<std::pair<double, double>> corners{{0, 0}};
  auto place = [&](ui::Form& f) {
    SCOPED_TRACE(f.Name());
    EXPECT_TRUE(corners.insert({f.Left(), f.Top()}).second) << f.Left() << ", " << f.Top();
  };
  place(*Window());
  WeightF scales;
  RelModF relays;
  RulF k3;
  ProprWtF water;
  for (ui::Form* f : std::initializer_list<ui::Form*>{&scales, &relays, &k3, &water}) {
    f->Load();
    place(*f);
    f->Unload();
  }
  for (int slot : {DriveF::kSlot, WeightF::kSlot, RelModF::kSlot, RulF::kSlot, ProprWtF::kSlot}) WinPos()[slot] = {};
}

}  // namespace
