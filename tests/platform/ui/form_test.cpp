// Forms through the headless backend: life cycle, closing, modal shows, MDI, activation, geometry, the exported
// window-region function.
#include <dlfcn.h>
#include <gtest/gtest-spi.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/testing/ui_testing.h"
#include "platform/ui/ui.h"

namespace stx::ui {
namespace {

using FormTest = uitest::UiTest;

// A window that writes down what happens to it.
class LogForm : public Form {
 public:
  explicit LogForm(std::string name, std::vector<std::string>* log) : Form(std::move(name)), log_(log) {
    OnInitialize = [this] { Note("Initialize"); };
    OnLoad = [this] { Note("Load"); };
    OnResize = [this] { Note("Resize"); };
    OnActivate = [this] { Note("Activate"); };
    OnDeactivate = [this] { Note("Deactivate"); };
    OnPaint = [this] { Note("Paint"); };
    OnQueryUnload = [this](int& cancel, int mode) {
      std::string what = "QueryUnload ";
      what += std::to_string(mode);
      Note(what);
      cancel = refuseClose;
    };
    OnUnload = [this](int& cancel) {
      Note("Unload");
      cancel = refuseUnload;
    };
  }
  Label lbl{this, "lbl"};
  TextBox txt{this, "txt"};
  int refuseClose = 0, refuseUnload = 0;
  int designs = 0;

 protected:
  void Design() override {
    ++designs;
    Caption("Журнал");
    Move(0, 0, 4800, 3600);
    lbl.Caption("design");
    txt.Move(100, 100, 1000, 300);
  }

 private:
  void Note(const std::string& what) {
    if (!log_) return;
    std::string entry = Name();
    entry += '.';
    entry += what;
    log_->push_back(entry);
  }
  std::vector<std::string>* log_;
};

TEST_F(FormTest, ShowRunsTheLifeCycleInOrderAndInitializeOnce) {
  std::vector<std::string> log;
  LogForm f("F", &log);
  EXPECT_FALSE(f.IsLoaded());
  f.Show();
  EXPECT_EQ(log, (std::vector<std::string>{"F.Initialize", "F.Load", "F.Resize", "F.Activate", "F.Paint"}));
  EXPECT_EQ(ActiveForm(), &f);
  EXPECT_EQ(f.ActiveControl(), &f.txt);  // the first tab stop takes the focus

  log.clear();
  EXPECT_TRUE(Unload(f));
  EXPECT_EQ(log, (std::vector<std::string>{"F.QueryUnload 1", "F.Unload"}));
  EXPECT_FALSE(f.IsLoaded());
  log.clear();
  f.Show();
  EXPECT_EQ(log.front(), "F.Load");  // no second Initialize
}

TEST_F(FormTest, UnloadAndReloadAppliesTheDesignAgain) {
  LogForm f("F", nullptr);
  f.Show();
  f.lbl.Caption("run time");
  f.Caption("другая");
  Unload(f);
  f.Show();
  EXPECT_EQ(f.designs, 2);
  EXPECT_EQ(f.lbl.Caption(), "design");
  EXPECT_EQ(f.Caption(), "Журнал");
}

TEST_F(FormTest, TouchingAControlLoadsTheFormFirst) {
  std::vector<std::string> log;
  LogForm f("F", &log);
  f.lbl.Caption("set before show");  // loads the form, then sets: the design does not undo it
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_FALSE(f.Visible());
  f.Show();
  EXPECT_EQ(f.lbl.Caption(), "set before show");
  EXPECT_EQ(std::count(log.begin(), log.end(), "F.Load"), 1);
}

TEST_F(FormTest, QueryUnloadCancelsTheOperatorsClose) {
  std::vector<std::string> log;
  LogForm f("F", &log);
  f.Show();
  f.refuseClose = 1;
  log.clear();
  EXPECT_FALSE(input::Close(f));
  EXPECT_EQ(log, (std::vector<std::string>{"F.QueryUnload 0"}));
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_TRUE(f.Visible());

  // Unload's Cancel refuses as well, after QueryUnload let it through.
  f.refuseClose = 0;
  f.refuseUnload = 1;
  EXPECT_FALSE(f.Unload(vbAppTaskManager));
  EXPECT_TRUE(f.IsLoaded());
  f.refuseUnload = 0;
  EXPECT_TRUE(f.Unload(vbAppWindows));
  EXPECT_EQ(log.back(), "F.Unload");
  EXPECT_EQ(log[log.size() - 2], "F.QueryUnload 2");
}

TEST_F(FormTest, UnloadInsideItsOwnQueryUnloadIsRefused) {
  Form f("F");
  int inner = -1;
  f.OnQueryUnload = [&](int&, int) { inner = f.Unload() ? 1 : 0; };
  f.Show();
  EXPECT_TRUE(f.Unload());
  EXPECT_EQ(inner, 0);
  EXPECT_FALSE(f.IsLoaded());
}

TEST_F(FormTest, ModalFormIsAnsweredByTheScript) {
  LogForm dlg("DlgF", nullptr);
  std::string seen;
  ui->ExpectModal("DlgF", [&](Form& f) {
    auto& d = static_cast<LogForm&>(f);
    EXPECT_TRUE(d.IsModal());
    d.txt.Text("42");
    seen = d.Caption();
    d.Hide();
  });
  dlg.Show(vbModal);
  EXPECT_EQ(seen, "Журнал");
  EXPECT_FALSE(dlg.Visible());
  EXPECT_TRUE(dlg.IsLoaded());  // hidden, not unloaded: the caller reads its fields
  EXPECT_EQ(dlg.txt.Text(), "42");
  EXPECT_FALSE(dlg.IsModal());
}

TEST_F(FormTest, ModalFormWithoutAScriptOrLeftOpenFails) {
  LogForm dlg("DlgF", nullptr);
  EXPECT_NONFATAL_FAILURE(dlg.Show(vbModal), "unexpected modal form DlgF \"Журнал\"");
  EXPECT_FALSE(dlg.Visible());
  ui->ExpectModal("DlgF", [](Form&) {});
  EXPECT_NONFATAL_FAILURE(dlg.Show(vbModal), "still open after its scripted action");
  EXPECT_FALSE(dlg.Visible());
}

TEST_F(FormTest, MessageBoxFromInsideAModalFormFollowsTheScriptInOrder) {
  Form dlg("Ask");
  ui->ExpectModal("Ask", [](Form& f) {
    EXPECT_EQ(MsgBox("Сохранить?", vbYesNo), vbYes);
    Unload(f);
  });
  ui->ExpectMsgBox(Exactly("Сохранить?"), vbYes);
  dlg.Show(vbModal);
  EXPECT_FALSE(dlg.IsLoaded());
}

class MainF : public MDIForm {
 public:
  MainF() : MDIForm("MainF") {}
  PictureBox MainBar{this, "MainBar"};

 protected:
  void Design() override {
    Move(0, 0, 15165, 5955);
    MainBar.Align(vbAlignTop);
    MainBar.Height(300);
  }
};

class ChildF : public LogForm {
 public:
  using LogForm::LogForm;

 protected:
  void Design() override {
    LogForm::Design();
    MDIChild(true);
  }
};

TEST_F(FormTest, ClosingTheMdiFormAsksEveryChildWithItsMode) {
  std::vector<std::string> log;
  MainF main;
  ChildF a("A", &log), b("B", &log);
  a.Show();
  EXPECT_TRUE(main.IsLoaded());  // a child loads and shows its parent
  EXPECT_TRUE(main.Visible());
  b.Show();
  EXPECT_EQ(main.ActiveChild(), &b);
  EXPECT_EQ(ActiveForm(), &b);
  log.clear();

  b.refuseClose = 1;
  EXPECT_FALSE(main.Unload(vbFormControlMenu));
  EXPECT_TRUE(a.IsLoaded());
  EXPECT_TRUE(b.IsLoaded());
  EXPECT_EQ(log, (std::vector<std::string>{"A.QueryUnload 4", "B.QueryUnload 4"}));

  b.refuseClose = 0;
  log.clear();
  EXPECT_TRUE(main.Unload(vbFormControlMenu));
  EXPECT_EQ(log, (std::vector<std::string>{"A.QueryUnload 4", "B.QueryUnload 4", "A.Unload", "B.Unload"}));
  EXPECT_FALSE(a.IsLoaded());
  EXPECT_FALSE(b.IsLoaded());
}

TEST_F(FormTest, MdiClientAreaLeavesOutAlignedBoxesAndChildrenMaximiseIntoIt) {
  MainF main;
  ChildF c("C", nullptr);
  c.Show();
  const double clientH = main.Form::ScaleHeight();
  EXPECT_EQ(main.MainBar.Top(), 0);
  EXPECT_EQ(main.MainBar.Width(), main.Form::ScaleWidth());
  EXPECT_EQ(main.ScaleHeight(), clientH - 300);
  EXPECT_EQ(main.ClientTop(), 300);
  c.WindowState(vbMaximized);
  EXPECT_EQ(c.Width(), main.ScaleWidth());
  EXPECT_EQ(c.Height(), main.ScaleHeight());
  c.WindowState(vbNormal);
  EXPECT_EQ(c.Width(), 4800);
  // The bar hidden, the client area grows.
  main.MainBar.Visible(false);
  EXPECT_EQ(main.ScaleHeight(), clientH);
}

TEST_F(FormTest, ActivationMovesBetweenFormsAndBackWhenOneCloses) {
  std::vector<std::string> log;
  LogForm a("A", &log), b("B", &log);
  a.Show();
  b.Show();
  EXPECT_EQ(ActiveForm(), &b);
  log.clear();
  a.InputActivate();
  EXPECT_EQ(log, (std::vector<std::string>{"B.Deactivate", "A.Activate"}));
  log.clear();
  Unload(a);
  EXPECT_EQ(ActiveForm(), &b);
  EXPECT_EQ(log.back(), "B.Activate");
}

// The model keeps the order in which windows were last activated, as the window system stacks them: of three windows
// at one place, the ones activated before the active one lie under it, and when the active one closes the one
// activated just before it takes over, not the one shown last. For windows of their own and for MDI children alike.
TEST_F(FormTest, TheWindowActivatedBeforeTakesOverAndLiesBelow) {
  for (const bool child : {false, true}) {
    SCOPED_TRACE(child ? "MDI children" : "windows of their own");
    std::vector<std::string> log;
    std::unique_ptr<MainF> main;
    if (child) main = std::make_unique<MainF>();
    const auto make = [&](const char* name) -> std::unique_ptr<LogForm> {
      if (child) return std::make_unique<ChildF>(name, &log);
      return std::make_unique<LogForm>(name, &log);
    };
    std::unique_ptr<LogForm> a = make("A"), b = make("B"), c = make("C");
    a->Show();
    b->Show();
    c->Show();
    a->InputActivate();
    b->InputActivate();  // activated last to first: B, A, C
    ASSERT_EQ(ActiveForm(), b.get());
    EXPECT_FALSE(Covered(*b));
    EXPECT_TRUE(Covered(*a)) << "B was activated after A";
    EXPECT_TRUE(Covered(*c)) << "A and B were activated after C";
    EXPECT_FALSE(Covered(*a, b.get())) << "besides B, nothing activated after A lies over it";
    log.clear();
    Unload(*b);
    EXPECT_EQ(ActiveForm(), a.get()) << "not the window activated before the one that closed";
    EXPECT_EQ(log.back(), "A.Activate");
    EXPECT_FALSE(Covered(*a));
    Unload(*a);
    EXPECT_EQ(ActiveForm(), c.get());
    Unload(*c);
    if (main) Unload(*main);
  }
}

TEST_F(FormTest, FrameAndClientSizeByBorderStyle) {
  struct Row {
    int border;
    bool controlBox;
    std::string caption;
    int framePxX, framePxY;
  };
  const Row rows[] = {
      {vbSizable, true, "x", 8, 27},       {vbFixedSingle, true, "x", 6, 25}, {vbFixedDialog, true, "x", 6, 25},
      {vbFixedToolWindow, true, "x", 6, 22}, {vbBSNone, true, "x", 0, 0},     {vbFixedSingle, false, "", 6, 6},
  };
  for (const Row& r : rows) {
    Form f("F");
    f.BorderStyle(r.border);
    f.ControlBox(r.controlBox);
    f.Caption(r.caption);
    f.Move(0, 0, 3000, 2000);
    EXPECT_EQ(f.Width() - f.ScaleWidth(), r.framePxX * 15) << r.border;
    EXPECT_EQ(f.Height() - f.ScaleHeight(), r.framePxY * 15) << r.border;
    f.ClientSize(1500, 1500);
    EXPECT_EQ(f.ScaleWidth(), 1500);
    EXPECT_EQ(f.ScaleHeight(), 1500);
    Unload(f);
  }
}

TEST_F(FormTest, TwipsAndPixelsFollowTheScreen) {
  EXPECT_EQ(TwipsPerPixelX(), 15);
  EXPECT_EQ(ScreenWidth(), 1920 * 15);
  EXPECT_DOUBLE_EQ(PixelsX(1710), 114);
  ui->SetScreen(1024, 768, 12);  // 120 dpi
  EXPECT_EQ(TwipsPerPixelY(), 12);
  EXPECT_EQ(ScreenHeight(), 768 * 12);
  EXPECT_DOUBLE_EQ(TwipsX(10), 120);
  EXPECT_NEAR(ScreenPixelsPerMmX(), 120 / 25.4, 1e-9);
  EXPECT_EQ(HScrollHeight(), 17 * 12);
  Form f("F");
  f.Move(0, 0, 1200, 1200);
  EXPECT_EQ(f.Width() - f.ScaleWidth(), 8 * 12);
}

TEST_F(FormTest, MaximiseAndRestore) {
  std::vector<std::string> log;
  LogForm f("F", &log);
  f.Show();
  f.Move(500, 400, 3000, 2000);
  log.clear();
  f.WindowState(vbMaximized);
  EXPECT_EQ(f.Width(), ScreenWidth());
  EXPECT_EQ(log, (std::vector<std::string>{"F.Resize"}));
  f.WindowState(vbNormal);
  EXPECT_EQ(f.Left(), 500);
  EXPECT_EQ(f.Height(), 2000);
  f.WindowState(vbMinimized);
  EXPECT_EQ(f.WindowState(), vbMinimized);
}

TEST_F(FormTest, CentredOnTheScreenWhenFirstShown) {
  Form f("F");
  f.StartUpPosition(2);
  f.Move(0, 0, 3000, 1500);
  f.Show();
  EXPECT_EQ(f.Left(), (1920 * 15 - 3000) / 2);
  EXPECT_EQ(f.Top(), (1080 * 15 - 1500) / 2);
}

TEST_F(FormTest, TopmostAndHandles) {
  Form f("F");
  f.Show();
  EXPECT_NE(f.hWnd(), 0);
  EXPECT_EQ(FormFromHwnd(f.hWnd()), &f);
  f.Topmost(true);
  EXPECT_TRUE(f.Topmost());
  EXPECT_EQ(ActiveForm(), &f);
}

TEST_F(FormTest, WindowRegionThroughTheExportedFunction) {
  using SetRgn = int32_t (*)(int64_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  using ClientRect = int32_t (*)(int64_t, int32_t*);
  auto setRgn = reinterpret_cast<SetRgn>(dlsym(RTLD_DEFAULT, "stx_ui_SetWindowRgnEllipse"));
  auto clientRect = reinterpret_cast<ClientRect>(dlsym(RTLD_DEFAULT, "stx_ui_GetClientRect"));
  ASSERT_NE(setRgn, nullptr);
  ASSERT_NE(clientRect, nullptr);

  Form f("ChannelF");
  f.BorderStyle(vbBSNone);
  f.Move(0, 0, 1710, 1695);
  f.Show();
  int32_t rect[4] = {-1, -1, -1, -1};
  ASSERT_EQ(clientRect(f.hWnd(), rect), 1);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], 114);
  EXPECT_EQ(rect[3], 113);
  EXPECT_NE(setRgn(f.hWnd(), rect[0], rect[1], rect[2], rect[3], 0), 0);
  ASSERT_TRUE(f.Region());
  EXPECT_EQ(*f.Region(), (Rect{0, 0, 114, 113}));
  // The capture leaves the corners outside the ellipse transparent.
  Picture p = CaptureForm(f);
  ASSERT_EQ(p.width, 114);
  EXPECT_EQ(p.At(0, 0) >> 24, 0u);
  EXPECT_EQ(p.At(57, 56) >> 24, 0xFFu);

  EXPECT_EQ(setRgn(0x7FFFFFFF, 0, 0, 1, 1, 0), 0);  // no such window
  Unload(f);
  EXPECT_EQ(setRgn(f.hWnd(), 0, 0, 1, 1, 0), 0);  // no longer loaded
  EXPECT_EQ(clientRect(f.hWnd(), rect), 0);
}

TEST_F(FormTest, KeysGoThroughThePreviewAndTheDefaultAndCancelButtons) {
  Form f("F");
  TextBox t1{&f, "t1"}, t2{&f, "t2"};
  CommandButton ok{&f, "ok"}, cancel{&f, "cancel"};
  std::string log;
  ok.OnClick = [&] { log += "[ok]"; };
  cancel.OnClick = [&] { log += "[cancel]"; };
  f.OnKeyDown = [&](int& key, int) {
    log += '<';
    log += KeyName(key);
    log += '>';
    if (key == vbKeyF2) key = 0;  // the form keeps F2 for itself
  };
  t1.OnKeyDown = [&](int& key, int) {
    log += "t1:";
    log += KeyName(key);
  };
  f.Show();
  f.KeyPreview(true);
  t1.SetFocus();
  input::Key(f, vbKeyF2);
  input::Key(f, vbKeyF3);
  EXPECT_EQ(log, "<F2><F3>t1:F3");
  log.clear();
  ok.Default(true);
  cancel.Cancel(true);
  input::Key(f, vbKeyReturn);
  input::Key(f, vbKeyEscape);
  EXPECT_EQ(log, "[ok][cancel]");
  // Tab moves the focus in tab order and never reaches the handlers.
  t1.SetFocus();
  log.clear();
  input::Key(f, vbKeyTab);
  EXPECT_EQ(f.ActiveControl(), &t2);
  input::Key(f, vbKeyTab, vbShiftMask);
  EXPECT_EQ(f.ActiveControl(), &t1);
  EXPECT_EQ(log, "");
}

TEST_F(FormTest, ResetUiUnloadsEveryFormWithoutEvents) {
  std::vector<std::string> log;
  LogForm f("F", &log);
  f.Show();
  log.clear();
  ResetUi();
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(ActiveForm(), nullptr);
}

// A command whose handler closes and releases its own window, then goes on with its own controls, as a list of
// commands does after its command: the window stays until the operator's click is done, is not loaded again by the
// handler's touches, and goes then.
TEST_F(FormTest, AWindowReleasedByItsOwnCommandGoesAfterTheClick) {
  std::vector<std::string> log;
  auto owned = std::make_unique<LogForm>("Passport", &log);
  LogForm* f = owned.get();
  bool seenAfter = false, aliveAfter = false;
  f->lbl.OnClick = [&] {
    f->Unload();
    Release(std::move(owned));
    f->lbl.Caption("Закрыть");
    f->lbl.Enabled(true);
    seenAfter = !f->IsLoaded();
    const auto all = AllForms();
    aliveAfter = std::find(all.begin(), all.end(), static_cast<Form*>(f)) != all.end();
  };
  f->Show();
  log.clear();
  ASSERT_TRUE(input::Click(f->lbl));
  EXPECT_TRUE(seenAfter) << "the handler's touches loaded the released window again";
  EXPECT_TRUE(aliveAfter) << "the window went while its own click was being handled";
  EXPECT_EQ(owned, nullptr);
  const auto all = AllForms();
  EXPECT_EQ(std::find(all.begin(), all.end(), static_cast<Form*>(f)), all.end()) << "the window did not go";
  EXPECT_EQ(log, (std::vector<std::string>{"Passport.QueryUnload 1", "Passport.Unload"}));
}

// A handler that releases its own window and then handles another event inside its own (a box's event loop, a
// timer, a line's data, a posted call, each in an event scope of its own): the inner scope's end leaves the window
// alone, as the handler is still running in it, and the window goes once the click is done.
TEST_F(FormTest, AWindowReleasedByItsOwnHandlerOutlivesAnInnerEvent) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(fds), 0);
  struct Case {
    const char* what;
    std::function<void(bool& ran)> nested;  // handles one event inside the handler; ran: its code ran
  };
  const Case cases[] = {
      {"a box",
       [this](bool& ran) {
         // The display runs its event loop while a box is up: here the box's answer comes with a posted call run.
         ui->ExpectMsgBox(Exactly("Нет связи с прибором"), vbOK).Then([&ran] {
           Post([&ran] { ran = true; });
           DoEvents();
         });
         MsgBox("Нет связи с прибором", vbOKOnly);
       }},
      {"a timer",
       [](bool& ran) {
         const TimerId id = StartTimer(10, [&ran] { ran = true; });
         Wait(50);
         StopTimer(id);
       }},
      {"line data",
       [&fds](bool& ran) {
         ASSERT_EQ(::write(fds[1], "x", 1), 1);
         const WatchId id = WatchFd(fds[0], [&ran, &fds] {
           char c = 0;
           ran = ::read(fds[0], &c, 1) == 1;
         });
         DoEvents();
         UnwatchFd(id);
       }},
      {"a posted call",
       [](bool& ran) {
         Post([&ran] { ran = true; });
         DoEvents();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto owned = std::make_unique<LogForm>("Passport", nullptr);
    LogForm* f = owned.get();
    bool ran = false, aliveAfterInner = false, done = false;
    f->lbl.OnClick = [&, f] {
      // What the handler needs afterwards is held here, outside the window that holds the handler.
      LogForm* const self = f;
      const Case* const cur = &c;
      bool* const alive = &aliveAfterInner;
      bool* const finished = &done;
      bool* const innerRan = &ran;
      self->Unload();
      Release(std::move(owned));
      cur->nested(*innerRan);
      const auto all = AllForms();
      *alive = std::find(all.begin(), all.end(), static_cast<Form*>(self)) != all.end();
      if (!*alive) return;
      self->lbl.Caption("Закрыть");
      *finished = true;
    };
    f->Show();
    ASSERT_TRUE(input::Click(f->lbl));
    EXPECT_TRUE(ran) << "the inner event was not handled";
    EXPECT_TRUE(aliveAfterInner) << "the window went when the inner event was done, under its own handler";
    EXPECT_TRUE(done);
    const auto all = AllForms();
    EXPECT_EQ(std::find(all.begin(), all.end(), static_cast<Form*>(f)), all.end()) << "the window did not go";
    ASSERT_TRUE(ui->VerifyScript());
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

// A release whose press another window took (the Enter that closed a box over this one) does not reach the window.
TEST_F(FormTest, AKeyReleaseReachesAWindowOnlyAfterItsPress) {
  LogForm f("F", nullptr);
  std::vector<int> ups;
  f.txt.OnKeyUp = [&](int& key, int) { ups.push_back(key); };
  f.Show();
  ASSERT_TRUE(f.txt.SetFocus());
  f.SendKeyUp(vbKeyReturn, 0);
  EXPECT_TRUE(ups.empty());
  // A press before a box belongs to the box: its release comes after the box is gone.
  f.SendKeyDown(vbKeyReturn, 0);
  ui->ExpectMsgBox(Exactly("Нет расхода."), vbOK);
  MsgBox("Нет расхода.", vbOKOnly);
  f.SendKeyUp(vbKeyReturn, 0);
  EXPECT_TRUE(ups.empty());
  input::Key(f, vbKeyReturn);
  input::Key(f, vbKeyA);
  EXPECT_EQ(ups, (std::vector<int>{vbKeyReturn, vbKeyA}));
}

}  // namespace
}  // namespace stx::ui
