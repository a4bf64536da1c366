// The main window: its menu and tool bars, the pages and actions, the test-mode toggle, the clear command, the
// processing page over the journal, and its answers to the device table's events.
#include "app/core/appwindows.h"
#include "app/core/ovtabf.h"
#include "app/core/tabprmc.h"
#include "base/appstate.h"
#include "base/water.h"
#include "app_fixture.h"
#include "config/prtclfun.h"
#include "link/device/dev_globals.h"
#include "base/devcolumns.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"
#include "platform/ui/system.h"

namespace apptest {
namespace {

// A run manager whose run table holds as many rows as the test says.
class FakeRunManager : public RunManagerWin {
 public:
  FakeRunManager() : RunManagerWin("SplMngF") {}
  int32_t rows = 0;
  std::vector<std::string> calls;
  int32_t SetTmlList() override { calls.push_back("SetTmlList"); return 1; }
  void SetCoeffV() override { calls.push_back("SetCoeffV"); }
  int32_t SetSplTab() override { calls.push_back("SetSplTab"); return rows; }
  void SplParam_EditFinished(int32_t i) override { calls.push_back("EditFinished " + std::to_string(i)); }
  void CurCmdType(int32_t m) override { calls.push_back("CurCmdType " + std::to_string(m)); }
  void TimerOn(bool on) override { calls.push_back(on ? "TimerOn" : "TimerOff"); }

 protected:
  void Design() override { MDIChild(true); }
};

class CurrentInput : public CurrentInputWin {
 public:
  CurrentInput() : CurrentInputWin("IinpF") {}
  int updates = 0;
  void UpDatePrm() override { ++updates; }
};

class WaterProps : public WaterWin {
 public:
  WaterProps() : WaterWin("ProprWtF") {}
  int updates = 0;
  void UpdateTab() override { ++updates; }
};

// A calibration window that announces its closing from its own close handler, as the real one does.
class Calibration : public CalibrationWin {
 public:
  Calibration() : CalibrationWin("CalibrF") {
    OnQueryUnload = [this](int& cancel, int) {
      if (holdsPoints) {
        ui::MsgBox("Перед закрытием диалога собранные данные\r\nнужно обработать или очистить!", ui::vbSystemModal);
        cancel = 1;
        return;
      }
      if (FrmUnload) FrmUnload();
    };
  }
  bool builds = true;
  bool holdsPoints = false;
  bool CreateTab() override {
    if (builds) Show();
    return builds;
  }

 protected:
  void Design() override { MDIChild(true); }
};

class MainWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    WriteSettings({"WINSTATE=0"});
  }
  void StartOnDevices() {
    ASSERT_TRUE(Start());
    ASSERT_EQ(WorkType(), 1);
  }
  OvTabF& Tab() { return *Main().FrmDevTab(); }
  // A journal line: date, time, model, serial, link, size and direction, K and P (parts 8, 9, 24 and 25), the run's
  // time and both volumes, range mode (part 21).
  static std::string Record(const char* date, const char* dev, const char* num, int link, const char* k,
                            int rangeMode = 0) {
    std::vector<std::string> p(31);
    p[0] = date;
    p[1] = "12:00:00";
    p[2] = dev;
    p[3] = num;
    p[5] = std::to_string(link);
    p[6] = "50";
    p[7] = "1";
    p[8] = p[24] = k;
    p[9] = p[25] = "0";
    p[10] = "60";
    p[11] = "10";
    p[12] = "10.05";
    p[21] = std::to_string(rangeMode);
    std::string line;
    for (size_t i = 0; i < 30; ++i) line += p[i] + ",";
    return line;
  }
};

TEST_F(MainWindowTest, TheBarsWrapAndTheWindowKeepsItsMinimum) {
  StartOnDevices();
  SplMainF& w = Main();
  EXPECT_GT(w.MinWidth(), 0);
  w.Move(0, 0, 500, 500);
  EXPECT_EQ(w.Width(), w.MinWidth());
  // The eleven device tools do not fit in one row at the minimum width: two rows, and the window grows to hold both
  // bars within twice its frame.
  const double rowH = w.lblTools[0].Height();
  EXPECT_GT(w.lblTools[12].Top(), 0);
  EXPECT_DOUBLE_EQ(w.WorkBar.Height(), w.lblTools[12].Top() + rowH + 2 * ui::TwipsPerPixelY());
  EXPECT_GE(w.Height(), 2 * (w.Height() - w.Form::ScaleHeight()) + w.MainBar.Height() + w.WorkBar.Height());
  // Hidden labels take no room; the tool bar goes with the page.
  w.DspCmdLabel({3, 2});
  EXPECT_EQ(w.lblTools[2].Left(), 0);
  EXPECT_FALSE(w.lblTools.Exists(12));
  EXPECT_EQ(w.lblTools[2].Caption(), "Записать");
  w.ClrCmdLabel();
  EXPECT_FALSE(w.lblTools.Exists(2));
  EXPECT_FALSE(w.lblTools[0].Visible());
}

// Neighbouring menu captions stand apart by at least a space, "Сохранить" and "Восстановить" too, which bring none of
// their own.
TEST_F(MainWindowTest, NeighbouringMenuCaptionsStandApart) {
  StartOnDevices();
  SplMainF& w = Main();
  const double space = ui::MeasureTextWidth(w.lblMenu[0].GetFont(), " ");
  ASSERT_GT(space, 0);
  for (int i = 0; i + 1 < SplMainF::kMenuCount; ++i) {
    ui::Label &a = w.lblMenu[i], &b = w.lblMenu[i + 1];
    if (!a.Visible() || !b.Visible() || a.Top() != b.Top()) continue;
    SCOPED_TRACE(a.Caption() + "|" + b.Caption());
    const std::string& next = b.Caption();
    const double textEnd = a.Left() + ui::MeasureTextWidth(a.GetFont(), stx::RTrim(a.Caption()));
    const double nextText = b.Left() + (next.rfind(' ', 0) == 0 ? space : 0);
    EXPECT_GE(nextText - textEnd, space * 0.99);
  }
}

TEST_F(MainWindowTest, ShiftRightClickTogglesTestMode) {
  StartOnDevices();
  struct Case {
    int button, shift;
    bool asks;
  };
  const Case cases[] = {{ui::vbRightButton, ui::vbShiftMask, true},
                        {ui::vbLeftButton, ui::vbShiftMask, false},
                        {ui::vbRightButton, ui::vbShiftMask | ui::vbCtrlMask, false},
                        {ui::vbRightButton, 0, false}};
  for (const Case& c : cases) {
    if (c.asks) ui->ExpectMsgBox(ui::Exactly("Включить тестовый режим?"), ui::vbYes).WithTitle(ui::Exactly("Тестовый режим"));
    ui::input::MouseUp(Main(), c.button, c.shift, 100, 100);
  }
  EXPECT_TRUE(SplMainM::TestMode());
  ui->ExpectMsgBox(ui::Exactly("Выключить тестовый режим?"), ui::vbNo);
  ui::input::MouseUp(Main(), ui::vbRightButton, ui::vbShiftMask, 100, 100);
  EXPECT_TRUE(SplMainM::TestMode());
}

TEST_F(MainWindowTest, ActionsReturnToThePageThatWasOpen) {
  StartOnDevices();
  std::filesystem::remove(Path("DevTab.cfg"));
  ui::input::Click(Main().lblMenu[6]);  // "Сохранить"
  EXPECT_TRUE(SettingsExist());
  EXPECT_EQ(WorkType(), 1);
  EXPECT_EQ(Main().lblMenu[6].BackStyle(), ui::vbTransparent);
  EXPECT_EQ(Main().lblMenu[1].BackStyle(), ui::vbOpaque);
  // "Восстановить" reads the file and rebuilds the devices page.
  Cfg().RtsDelay = 77;
  ui::input::Click(Main().lblMenu[7]);
  EXPECT_EQ(Cfg().RtsDelay, 20);
  EXPECT_EQ(WorkType(), 1);
  EXPECT_EQ(Cfg().CurTabView, 1);
  // "О программе" shows the about box modally.
  ui->ExpectModal("AboutF", [](ui::Form& f) {
    auto& about = static_cast<AboutF&>(f);
    EXPECT_EQ(about.Label5.Caption(), "Версия: 1.3.0");
    EXPECT_EQ(about.Label2.Caption(), "Название:   StendixR");
    EXPECT_GE(about.ScaleHeight(), about.Label7.Top() + about.Label7.Height()) << "the last line is cut";
    ui::Unload(f);
  });
  ui::input::Click(Main().lblMenu[11]);
  EXPECT_EQ(WorkType(), 1);
  // "Выход" closes the program.
  ui::input::Click(Main().lblMenu[0]);
  EXPECT_EQ(MainWin(), nullptr);
  EXPECT_TRUE(ui::Forms().empty());
}

TEST_F(MainWindowTest, TheFlowRunPageNeedsDevicesToRun) {
  auto manager = std::make_shared<FakeRunManager>();
  AppWindows::SetRunManagerFactory([&] { return manager; });
  StartOnDevices();
  ui->ExpectMsgBox(ui::Exactly("Нет подключенных приборов"), ui::vbOK);
  ui::input::Click(Main().lblMenu[2]);
  EXPECT_EQ(WorkType(), 1);  // the devices page again
  EXPECT_EQ(Cfg().CurTabView, 1);
  EXPECT_EQ(AppWindows::SpillMng(), nullptr);

  manager->rows = 3;
  ui::input::Click(Main().lblMenu[2]);
  EXPECT_EQ(WorkType(), 2);
  EXPECT_TRUE(manager->Visible());
  EXPECT_EQ(manager->calls, (std::vector<std::string>{"SetTmlList", "SetCoeffV", "SetSplTab", "SetTmlList",
                                                      "SetCoeffV", "SetSplTab", "EditFinished 1", "CurCmdType 0"}));
  EXPECT_FALSE(Main().WorkBar.Visible());
  for (int i : {6, 7, 8}) EXPECT_FALSE(Main().lblMenu[i].Enabled()) << i;

  // The devices went away: clicking the page again fails, and the page that failed is not reopened for ever.
  manager->rows = 0;
  ui->ExpectMsgBox(ui::Exactly("Нет подключенных приборов"), ui::vbOK);
  ui::input::Click(Main().lblMenu[2]);
  EXPECT_EQ(WorkType(), -1);
}

TEST_F(MainWindowTest, TheProcessingPageMarksTheRecordsInTheCalculation) {
  const std::vector<std::string> journal{
      Record("04.03.2024", "ЭМ-1", "100", 1, "1"),
      Record("03.03.2024", "ЭМ-1", "100", 1, "1.1"),
      Record("05.03.2024", "ЭМ-1", "100", 1, "1"),  // the newest
      Record("01.03.2024", "ЭМ-1", "100", 1, "1"),
      Record("02.03.2024", "ВЗ-2", "7", 1, "1", 1),
      Record("02.03.2024", "ВЗ-2", "8", 1, "1"),  // a device no row holds
  };
  ASSERT_TRUE(stx::files::WriteFileAtomic(Path("Protocol.txt"), stx::files::JoinLinesCrLf1251(journal)));
  StartOnDevices();
  ASSERT_EQ(PrtclFun::ProtLast(), 5);
  auto& r1 = *DevRows()[1];
  r1.DevName("ЭМ-1");
  r1.DevNumTxt("100");
  r1.Link(1);
  r1.GrNum(1);
  auto& r2 = *DevRows()[2];
  r2.DevName("ВЗ-2");
  r2.DevNumTxt("7");
  r2.Link(1);
  r2.GrNum(2);
  DevRows()[3]->GrNum(0);

  ui::input::Click(Main().lblMenu[3]);
  ASSERT_EQ(WorkType(), 3);
  EXPECT_EQ(Cfg().CurTabView, 4);
  EXPECT_EQ(TabViews()[4].Rows, (std::vector<int16_t>{0, 1, 2}));
  EXPECT_TRUE(Main().lblMenu[6].Enabled());
  EXPECT_TRUE(Main().lblMenu[7].Enabled());
  EXPECT_FALSE(Main().lblMenu[8].Enabled());
  EXPECT_FALSE(Main().lblTools.Exists(7));
  const auto& idx = PrtclFun::ProtIndex();
  const auto& recs = PrtclFun::ProtRecords();
  std::vector<int16_t> inCalc;
  for (int32_t p = r1.PtrBeg(); p <= r1.PtrEnd(); ++p) inCalc.push_back(recs[idx[p]].InCalc);
  EXPECT_EQ(inCalc, (std::vector<int16_t>{-1, -1, 0, 0}));
  EXPECT_EQ(r1.PtrEnd() - r1.PtrBeg(), 3);
  EXPECT_EQ(recs[idx[r2.PtrBeg()]].InCalc, 0);  // range mode 1

  // Without grouped rows that have records, and with an empty journal, the page does not open.
  r1.GrNum(0);
  r2.GrNum(0);
  ui->ExpectMsgBox(ui::Exactly("Нет данных о проливках для подключенных приборов"), ui::vbOK);
  ui::input::Click(Main().lblMenu[1]);
  ui::input::Click(Main().lblMenu[3]);
  EXPECT_EQ(WorkType(), 1);
  PrtclFun::ClearProtocol();
  ui->ExpectMsgBox(ui::Exactly("Нет данных о проливках!"), ui::vbOK);
  ui::input::Click(Main().lblMenu[3]);
  EXPECT_EQ(WorkType(), 1);
}

// "Очистить" asks first: "Нет" leaves every row and the journal as they were, byte for byte; "Да" then wipes the rows
// that are no reference and moves the journal to the archive.
TEST_F(MainWindowTest, ClearAsksAndForgetsAllButTheReferenceRowsOnlyOnYes) {
  ASSERT_TRUE(stx::files::WriteFileAtomic(
      Path("Protocol.txt"), stx::files::JoinLinesCrLf1251({Record("04.03.2024", "ЭМ-1", "100", 2, "1.01")})));
  StartOnDevices();
  ASSERT_EQ(PrtclFun::ProtLast(), 0);
  auto& a = *DevRows()[1];
  auto& ref = *DevRows()[2];
  a.DevName("ЭМ-1");
  a.DevNumTxt("100");
  a.Link(2);
  a.ImpulseWOutVal(0.01f);
  a.GrNum(1);
  ref.DevName("Эталон");
  ref.TmlNum(1);
  DevTable()->UpdateRow(a, 1);
  std::vector<std::string> rowsBefore;
  for (const auto& r : DevRows()) rowsBefore.push_back(r ? r->SaveStr() : "");
  const std::string journalBefore = stx::files::ReadFileBytes(Path("Protocol.txt")).value_or("");
  ASSERT_FALSE(journalBefore.empty());
  const auto archived = [&] {
    return std::filesystem::exists(Path("Arch")) && !std::filesystem::is_empty(Path("Arch"));
  };

  for (const int answer : {ui::vbNo, ui::vbYes}) {
    SCOPED_TRACE(answer == ui::vbNo ? "Нет" : "Да");
    ui->ClearBoxes();
    ui->ExpectMsgBox(ui::Exactly(SplMainF::kClearQuestion), answer).WithTitle(ui::Exactly("Очистить"));
    ui::input::Click(Main().lblMenu[8]);
    EXPECT_TRUE(ui->VerifyScript());
    ASSERT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(ui->Boxes()[0].buttons & 0x7, ui::vbYesNo);
    EXPECT_EQ(ui->Boxes()[0].buttons & 0x70, ui::vbQuestion);
    EXPECT_EQ(ui->Boxes()[0].buttons & 0x300, ui::vbDefaultButton2) << "an Enter by habit keeps the table";
    EXPECT_NE(ui->Boxes()[0].buttons & ui::vbSystemModal, 0);
    EXPECT_EQ(WorkType(), 1);
    if (answer == ui::vbNo) {
      for (size_t i = 0; i < DevRows().size(); ++i) {
        EXPECT_EQ(DevRows()[i] ? DevRows()[i]->SaveStr() : "", rowsBefore[i]) << "row " << i;
      }
      EXPECT_EQ(DevTable()->Item(1, ColDevName), "ЭМ-1");
      EXPECT_EQ(stx::files::ReadFileBytes(Path("Protocol.txt")).value_or(""), journalBefore);
      EXPECT_EQ(PrtclFun::ProtLast(), 0);
      EXPECT_FALSE(archived());
    } else {
      EXPECT_EQ(a.DevName(), "");
      EXPECT_EQ(a.DevNumTxt(), "");
      EXPECT_EQ(a.Link(), 0);
      EXPECT_EQ(a.GrNum(), 0);
      EXPECT_EQ(ref.DevName(), "Эталон");
      EXPECT_EQ(DevTable()->Item(1, ColDevName), "");
      EXPECT_FALSE(std::filesystem::exists(Path("Protocol.txt")));
      EXPECT_TRUE(archived());
      EXPECT_LT(PrtclFun::ProtLast(), 0);
    }
  }
}

TEST_F(MainWindowTest, TheTableAsksTheMainWindowBeforeAndAfterEdits) {
  auto current = std::make_shared<CurrentInput>();
  AppWindows::SetCurrentInputFactory([&] { return current; });
  StartOnDevices();
  OvTabF& tab = Tab();
  auto at = [&](int16_t col) {
    for (int b = 0; b < tab.Grid.Cols(); ++b)
      if (tab.Grid.ColData(b) == col) return b;
    return -1;
  };
  // The model name of a connected row is not edited; of an unconnected row it is.
  tab.Grid.Col(at(ColDevName));
  DevRows()[1]->Connected(3);
  ui::input::KeyOn(tab.Grid, ui::vbKeyReturn);
  EXPECT_FALSE(tab.Editing());
  DevRows()[1]->Clear(false);  // no driver bound any more
  ui::input::KeyOn(tab.Grid, ui::vbKeyReturn);
  ASSERT_TRUE(tab.Editing());
  tab.CellEdit.Text("ЭМ-5");
  ui::input::KeyOn(tab.CellEdit, ui::vbKeyReturn);
  EXPECT_EQ(DevRows()[1]->DevName(), "ЭМ-5");
  EXPECT_EQ(DevTable()->Item(1, ColDevName), "ЭМ-5");

  // The signal mode offers its six names with the row's selected; "Ток" opens the current-input window.
  SplPubV::Inputs().CurImin = 4.5;
  tab.Grid.Col(at(ColSignalMode));
  ui::input::KeyOn(tab.Grid, ui::vbKeyReturn);
  ASSERT_TRUE(tab.CellList.Visible());
  EXPECT_EQ(tab.CellList.ListCount(), 6);
  EXPECT_EQ(tab.IndexVal(), 0);
  tab.IndexVal(1);
  ui::input::KeyOn(tab.CellList, ui::vbKeyReturn);
  EXPECT_EQ(DevRows()[1]->SignalMode(), 1);
  EXPECT_DOUBLE_EQ(DevRows()[1]->Imin(), 4.5);
  EXPECT_TRUE(current->Visible());
  // Another row with another mode hides it again.
  ui::input::KeyOn(tab.Grid, ui::vbKeyDown);
  EXPECT_EQ(CurRow(), 2);
  EXPECT_FALSE(current->Visible());
}

TEST_F(MainWindowTest, ToolsInViewOnlyModeAndCommandsOfLaterLayers) {
  std::vector<int32_t> commands;
  SetToolCommand([&](int32_t& index) {
    commands.push_back(index);
    if (index == 2) {  // a write goes on to the read-back, moving the highlight as the device command does
      DevCoreCall::MarkLabel(2, 0);
      DevCoreCall::MarkLabel(3, 1);
      index = 3;
    }
  });
  StartOnDevices();
  DevRows()[1]->Connected(3);  // the device tools follow the current row once a command has run
  ui::input::Click(Main().lblTools[0]);
  ASSERT_TRUE(Main().lblTools[2].Enabled());
  ui::input::Click(Main().lblTools[2]);
  ui::input::Click(Main().lblTools[5]);
  EXPECT_EQ(commands, (std::vector<int32_t>{0, 2, 5}));
  EXPECT_EQ(Main().lblTools[2].BackStyle(), ui::vbTransparent);
  EXPECT_EQ(Main().lblTools[3].BackStyle(), ui::vbTransparent);
  ui->ExpectMsgBox(ui::Exactly("Не знаю, чего это вы хотите"), ui::vbOK);
  Main().ToolClick(10);
  ui::input::Click(Main().lblTools[8]);
  EXPECT_EQ(Cfg().PrpWShowFlag, 1);
  EXPECT_EQ(Main().lblTools[8].BackStyle(), ui::vbOpaque);
  ui::input::Click(Main().lblTools[8]);
  EXPECT_EQ(Cfg().PrpWShowFlag, 0);
  SplMainM::ViewOnlyMode() = true;
  commands.clear();
  ui::input::Click(Main().lblTools[3]);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(Main().lblTools[3].BackStyle(), ui::vbTransparent);
  ui::input::Click(Main().lblTools[9]);
  EXPECT_EQ(Cfg().ConChShowFlag, 1);
}

TEST_F(MainWindowTest, TheWaterWindowFollowsItsToolAndComesBackWithThePage) {
  int made = 0;
  std::shared_ptr<WaterProps> last;
  AppWindows::SetWaterFactory([&] {
    ++made;
    last = std::make_shared<WaterProps>();
    return last;
  });
  StartOnDevices();
  EXPECT_EQ(made, 0);
  ui::input::Click(Main().lblTools[8]);  // on
  ASSERT_NE(AppWindows::Water(), nullptr);
  EXPECT_TRUE(AppWindows::Water()->Visible());
  SplMainM::PrpWShow(-1);  // shown already: refreshed
  EXPECT_EQ(last->updates, 1);
  // A page change closes every child window; the devices page opens the window again from its flag.
  ui::input::Click(Main().lblMenu[1]);
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(AppWindows::Water()->Visible());
  EXPECT_EQ(Main().lblTools[8].BackStyle(), ui::vbOpaque);
  ui::input::Click(Main().lblTools[8]);  // off: unloaded and dropped
  EXPECT_EQ(AppWindows::Water(), nullptr);
  EXPECT_FALSE(last->IsLoaded());
  EXPECT_EQ(Cfg().PrpWShowFlag, 0);
}

TEST_F(MainWindowTest, TheCalibrationPageEndsWithItsWindow) {
  std::weak_ptr<Calibration> made;
  bool builds = true;
  AppWindows::SetCalibrationFactory([&] {
    auto w = std::make_shared<Calibration>();
    w->builds = builds;
    made = w;
    return w;
  });
  StartOnDevices();
  ui::input::Click(Main().lblMenu[9]);
  ASSERT_EQ(WorkType(), 9);
  ASSERT_NE(AppWindows::Calibr(), nullptr);
  for (int i : {6, 7, 8}) EXPECT_FALSE(Main().lblMenu[i].Enabled()) << i;
  // Closed by hand: its announcement drops it while its own handler runs; the page ends.
  EXPECT_TRUE(ui::input::Close(*made.lock()));
  EXPECT_EQ(AppWindows::Calibr(), nullptr);
  EXPECT_EQ(WorkType(), -1);
  ui::DoEvents();
  EXPECT_TRUE(made.expired());
  // A table that cannot be built: no page.
  builds = false;
  ui::input::Click(Main().lblMenu[9]);
  EXPECT_EQ(WorkType(), -1);
  ASSERT_NE(AppWindows::Calibr(), nullptr);
  EXPECT_FALSE(AppWindows::Calibr()->IsLoaded());
}

// A calibration holding points refuses to close: another page chosen then is not opened, the calibration's page
// stays with its window, and its box comes once.
TEST_F(MainWindowTest, ARefusedCalibrationCloseKeepsItsPage) {
  std::weak_ptr<Calibration> made;
  AppWindows::SetCalibrationFactory([&] {
    auto w = std::make_shared<Calibration>();
    made = w;
    return w;
  });
  StartOnDevices();
  ui::input::Click(Main().lblMenu[9]);
  ASSERT_EQ(WorkType(), 9);
  made.lock()->holdsPoints = true;
  ui->ExpectMsgBox(ui::Exactly("Перед закрытием диалога собранные данные\r\nнужно обработать или очистить!"), ui::vbOK);
  ui::input::Click(Main().lblMenu[2]);
  EXPECT_EQ(WorkType(), 9);
  ASSERT_NE(AppWindows::Calibr(), nullptr);
  EXPECT_TRUE(AppWindows::Calibr()->IsLoaded());
  EXPECT_TRUE(AppWindows::Calibr()->Visible());
  const auto& spill = AppWindows::SpillMng();
  EXPECT_TRUE(!spill || !spill->IsLoaded()) << "the run manager opened over the calibration";
  ui::DoEvents();
  made.lock()->holdsPoints = false;
}

TEST_F(MainWindowTest, ClosingTheTableWindowByHandEndsThePage) {
  StartOnDevices();
  EXPECT_TRUE(ui::input::Close(Tab()));
  EXPECT_EQ(WorkType(), -1);
  EXPECT_EQ(Cfg().CurTabView, -1);
  EXPECT_FALSE(Main().WorkBar.Visible());
  EXPECT_GT(WinPos()[2].Width, 0);  // the view's slot took the window's rectangle
}

}  // namespace
}  // namespace apptest
