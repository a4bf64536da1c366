#pragma once
// StartWaitF: the countdown window of the flow runs. The run manager waits in it before a run starts (text, the
// remaining seconds and the commands "ПУСК" and "ОТКАЗ"), before the end weighing and for the thermometer ("ОТКАЗ"
// alone). The caller's code stays inside ShowMe while the seconds run down on the window model's clock and the event
// loop keeps serving the counter unit, the timers and the operator; ShowMe tells how the wait ended.
//
// One window serves every call (StartWaitF::Instance); it is loaded by ShowMe and unloaded at its end. It stays on
// top of the others, keeps its place in window slot 43 and is dragged by its background.
#include <cstdint>
#include <string>

#include "platform/ui/control_array.h"
#include "platform/ui/formdrag.h"
#include "platform/ui/ui.h"

namespace StartWaitF {

class Window : public stx::ui::Form {
 public:
  static constexpr int kSlot = 43;
  // One step of the countdown: the window lets the event loop run this long between two looks at the clock.
  static constexpr int kStepMs = 50;
  enum Cmd : int32_t { kCmdGo = 1, kCmdCancel = 2, kCmdBoth = 3 };
  static constexpr stx::ui::Color kBackColor = 0xC0FFFF;
  static constexpr stx::ui::Color kCmdBackColor = 0xE0E0E0;
  static constexpr stx::ui::Color kCmdTextColor = 0x0080C0;

  Window();
  ~Window() override;

  stx::ui::Label lblMsg{this, "lblMsg"};
  // 0 "ПУСК", 1 "ОТКАЗ".
  stx::ui::ControlArray<stx::ui::Label> cmdStop{this, "cmdStop", 2};

  // Counts ws seconds down under the text ttl; vcmd chooses the commands: 1 "ПУСК", 2 "ОТКАЗ", 3 both (other
  // values are taken as the nearest of these). True when the time ran out or "ПУСК" was chosen (click or Enter),
  // False when "ОТКАЗ" was chosen (click or Escape) or the window was closed from outside meanwhile. False at once,
  // with nothing shown, for ws below 1 and for a call made while another one counts (from an event it lets run);
  // True at once, with nothing shown, while the session ends (SplMainM::SessionEnding).
  bool ShowMe(int32_t ws, const std::string& ttl, int32_t vcmd);

  // The seconds still shown; above 0 only while a call counts.
  int32_t Remaining() const { return remaining_; }
  bool Counting() const { return busy_; }
  bool Dragging() const { return drag_.Dragging(); }

 protected:
  void Design() override;

 private:
  void FormLoad();
  void CmdClick(int index);
  void FormKeyUp(int key);
  std::string MsgText(const std::string& ttl) const;

  int32_t remaining_ = 0;
  bool busy_ = false;
  stx::ui::FormDrag drag_{*this, stx::ui::vbSizeAll};
};

// The one countdown window, created on first use.
Window& Instance();
// Window::ShowMe on that window; the run manager's entry.
bool ShowMe(int32_t ws, const std::string& ttl, int32_t vcmd);

}  // namespace StartWaitF
