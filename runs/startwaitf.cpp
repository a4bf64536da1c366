#include "runs/startwaitf.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/appstate.h"
#include "config/settings.h"

namespace ui = stx::ui;

namespace StartWaitF {

namespace {

constexpr double kMsgLeft = 180, kMsgTop = 180, kMsgWidth = 5100, kMsgHeight = 480;
constexpr double kCmdWidth = 1320, kCmdHeight = 360, kCmdTop = 660;
// Between the text and the commands below it (twips).
constexpr double kCmdGap = 120;

}  // namespace

Window::Window() : Form("StartWaitF") {
  OnLoad = [this] { FormLoad(); };
  OnUnload = [this](int&) {
    drag_.Stop();
    // Closed from outside while it counts: nobody saw the time run out, so the wait counts as refused rather than
    // letting a run start unseen.
    if (remaining_ > 0) remaining_ = -1;
    if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
  };
  OnKeyUp = [this](int& key, int) { FormKeyUp(key); };
  cmdStop.On(&ui::Label::OnClick, [this](int index) { CmdClick(index); });
  drag_.Attach();
}

Window::~Window() = default;

void Window::Design() {
  BorderStyle(ui::vbFixedSingle);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  Caption("");
  KeyPreview(true);
  AutoRedraw(true);
  BackColor(kBackColor);
  StartUpPosition(2);
  ClientSize(2 * kMsgLeft + kMsgWidth, kMsgTop + kCmdHeight + kCmdTop);

  lblMsg.Move(kMsgLeft, kMsgTop, kMsgWidth, kMsgHeight);
  lblMsg.SetFont(ui::MakeFont("Arial", 14.25));
  lblMsg.Alignment(ui::vbCenter);
  lblMsg.BackStyle(ui::vbTransparent);
  lblMsg.Caption("До запуска проливки осталось 111 с");

  const char* const captions[] = {"ПУСК", "ОТКАЗ"};
  const double lefts[] = {1740, 3600};
  for (int i = 0; i < 2; ++i) {
    ui::Label& c = cmdStop[i];
    c.Move(lefts[i], kCmdTop, kCmdWidth, kCmdHeight);
    c.SetFont(ui::MakeFont("Arial", 14.25, true));
    c.Alignment(ui::vbCenter);
    c.BackStyle(ui::vbOpaque);
    c.BackColor(kCmdBackColor);
    c.ForeColor(kCmdTextColor);
    c.Caption(captions[i]);
  }
}

void Window::FormLoad() {
  const WinPosRec given = WinPos()[kSlot];
  if (SavedPlace(kSlot, *this)) {
    // Pulled onto the screen far enough that a good part of the window can be grabbed, whatever screen the place
    // was kept on, by the countdown's own measure of its size (from the place as saved); the corrected place is
    // kept for the next time.
    WinPosRec& p = WinPos()[kSlot];
    const double e = (Width() + Height()) / 2;
    double left = std::max<double>(given.Left, 0), top = std::max<double>(given.Top, 0);
    left = std::max(0.0, std::min(left, ui::ScreenWidth() - e));
    top = std::max(0.0, std::min(top, ui::ScreenHeight() - e));
    p.Left = static_cast<float>(left);
    p.Top = static_cast<float>(top);
    StartUpPosition(0);
    Move(left, top);
  }
  Topmost(true);
}

std::string Window::MsgText(const std::string& ttl) const {
  // The seconds are followed by the Latin letter c, not by the Cyrillic one of the design text.
  return ttl + " " + std::to_string(remaining_) + " c";
}

bool Window::ShowMe(int32_t ws, const std::string& ttl, int32_t vcmd) {
  if (ws < 1 || busy_) return false;
  // The session ends: nobody watches a countdown, and the close it holds up must go on.
  if (SplMainM::SessionEnding()) return true;
  busy_ = true;
  vcmd = std::clamp<int32_t>(vcmd, kCmdGo, kCmdBoth);
  const int64_t start = ui::NowMs();
  remaining_ = ws;

  const double left0 = std::nearbyint(lblMsg.Left()), top0 = std::nearbyint(lblMsg.Top());
  lblMsg.AutoSize(true);
  lblMsg.Caption(MsgText(ttl));
  lblMsg.AutoSize(false);
  const double cmdW = cmdStop[0].Width();
  const double needed = (vcmd == kCmdBoth) ? 2 * cmdW : cmdW;
  if (lblMsg.Width() < needed) lblMsg.Width(needed);
  const double cmdTop = lblMsg.Height() + lblMsg.Top() + kCmdGap;
  lblMsg.Move(left0, top0);

  double x = std::nearbyint(lblMsg.Left() + (lblMsg.Width() - needed) / 2);
  if (vcmd & kCmdGo) {
    cmdStop[0].Move(x, cmdTop);
    x += cmdStop[0].Width();
  } else {
    cmdStop[0].Visible(false);
  }
  if (vcmd & kCmdCancel) {
    cmdStop[1].Move(x, cmdTop);
  } else {
    cmdStop[1].Visible(false);
  }
  const double frameW = Width() - ScaleWidth(), frameH = Height() - ScaleHeight();
  Move(Left(), Top(), 2 * lblMsg.Left() + lblMsg.Width() + frameW,
       lblMsg.Top() + cmdStop[0].Height() + cmdTop + frameH);
  Show();

  // The end in 64 bits: a wait of more than 24 days in milliseconds is beyond 32 bits, and a wrapped end would
  // let the run start at once.
  const int64_t end = start + int64_t{ws} * 1000;
  while (remaining_ > 0) {
    ui::Wait(kStepMs);
    if (remaining_ <= 0) break;
    const int64_t left = end - ui::NowMs();
    if (left > 0) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(left / 1000 + 1, ws));
      if (n != remaining_) {
        remaining_ = n;
        lblMsg.Caption(MsgText(ttl));
      }
    } else {
      remaining_ = 0;
    }
  }
  const int32_t taken = remaining_;
  remaining_ = 0;
  Unload();
  busy_ = false;
  return taken >= 0;
}

void Window::CmdClick(int index) {
  if (remaining_ > 0) remaining_ = -index;
}

void Window::FormKeyUp(int key) {
  if (remaining_ <= 0) return;
  if (key == ui::vbKeyReturn && cmdStop[0].Visible()) remaining_ = 0;
  if (key == ui::vbKeyEscape && cmdStop[1].Visible()) remaining_ = -1;
}

Window& Instance() {
  static std::shared_ptr<Window> win;
  if (!win) win = std::make_shared<Window>();
  return *win;
}

bool ShowMe(int32_t ws, const std::string& ttl, int32_t vcmd) {
  Window& w = Instance();
  return w.ShowMe(ws, ttl, vcmd);
}

}  // namespace StartWaitF
