#pragma once
// The small windows of the core: the operator login ExecutorF, the value-input dialog InpPrmF with its entry
// InpMdl::InputValues, the message window MsgF with its entry SplPubV::ShowMsg, and the about box AboutF.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/rowedit/qrnedit.h"
#include "platform/basic/variant.h"
#include "platform/ui/ui.h"

// The program's version as its windows show it.
inline constexpr const char* kProgramVersion = "1.3.0";

// Moves a window without a caption bar while its background is dragged with the left button.
class BackgroundDrag {
 public:
  explicit BackgroundDrag(stx::ui::Form& form, bool sizePointer = false);

 private:
  stx::ui::Form& form_;
  bool sizePointer_;
  bool down_ = false, moving_ = false;
  double x0_ = 0, y0_ = 0;
};

// ---------------------------------------------------------------------------------------------------- login
class ExecutorF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 23;
  ExecutorF();
  stx::ui::PictureBox OvIco{this, "OvIco"};
  stx::ui::ControlArray<stx::ui::Label> LblCaption{this, "LblCaption", 3};
  stx::ui::ComboBox InpExecutor{this, "InpExecutor"};

 protected:
  void Design() override;

 private:
  void KeyUp(int key);
  BackgroundDrag drag_{*this};
};

// ---------------------------------------------------------------------------------------------------- value input
class InpPrmF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 30;
  InpPrmF();
  QRNEdit EdBox{this, "EdBox"};
  // The values to edit (an array from index 0), read back after acceptance.
  stx::Variant VarA;
  bool EdRezult = false;
  // True (-1) when accepted, else 0.
  int16_t InpValF(const std::string& ttlPrm);

 protected:
  void Design() override;

 private:
  // Its width to the edit box, its height to the box's rows.
  void FitRows();

  double marginH_ = 0, marginV_ = 0;
  bool inResize_ = false;
  BackgroundDrag drag_{*this, true};
};

namespace InpMdl {
// Asks the values, one titled row each (titles split at "|"); True when accepted, values then hold the edits.
bool InputValues(const std::string& captions, std::vector<stx::Variant>& values);
}  // namespace InpMdl

// ---------------------------------------------------------------------------------------------------- messages
class MsgF : public stx::ui::Form {
 public:
  MsgF();
  // Shows a text (or an array of lines) at posl, post (twips; negative centres); nothing / "" removes the window.
  // The window is placed as asked, except over the main window's menu and tool bar, which it would hide while a
  // device operation runs: it then goes just below them.
  void MsgShow(const stx::Variant& ttl, float posl, float post);

 protected:
  void Design() override;

 private:
  // Moves a place (twips, of the window with width and height) so that the window's frame starts on the screen and
  // lies off the shown main window's bars; a place clear of both stays.
  void OnTheScreenOffTheBars(double& left, double& top, double width, double height) const;
};

// The message window (MsgWin), nullptr before the first message.
std::shared_ptr<MsgF>& MsgWin();

namespace SplPubV {
// Shows text in the message window at left, top (a negative value centres); "" removes it.
void ShowMsg(const std::string& text, float left = 0, float top = 0);
}  // namespace SplPubV

// ---------------------------------------------------------------------------------------------------- about
class AboutF : public stx::ui::Form {
 public:
  static constexpr int kSlot = 42;
  AboutF();
  stx::ui::Label Label1{this, "Label1"}, Label2{this, "Label2"}, Label3{this, "Label3"}, Label4{this, "Label4"},
      Label5{this, "Label5"}, Label6{this, "Label6"}, Label7{this, "Label7"};

 protected:
  void Design() override;
};

// Stores a window's rectangle in its slot (StorePlace) unless it is minimised or maximised.
void StoreWinPos(stx::ui::Form& f, int slot);
