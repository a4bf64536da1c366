#pragma once
// ChannelF: the link-channel window. A small round window that stays above all others and lets the operator put
// one channel of the counter unit onto the device line by hand: it shows the channel number (ExtChannel) and the
// link kind of that channel (ExtLinkKind, "RS232" or "RS485"); a double click opens the channel when none is open
// and closes it otherwise. Its colour shows whether a channel is open: dark red while one is, green while none is.
//
// The number is edited in place (a click on it); the link kind toggles with a click. While a channel is open both
// labels are disabled, so that neither changes under an open channel. The counter unit turns the window green
// again when it closes the channel elsewhere (ChannelSwitch::SetChannelWindow).
#include <memory>

#include "platform/ui/ui.h"

class ChannelF : public stx::ui::Form {
 public:
  // The slot of the saved window positions (WinPos) that the window takes and stores.
  static constexpr int kSlot = 12;
  static constexpr double kDesignWidth = 1710;
  static constexpr double kDesignHeight = 1695;
  static constexpr stx::ui::Color kOpenColor = 0xC0;        // a channel is open
  static constexpr stx::ui::Color kClosedColor = 0x40D040;  // none is
  static constexpr stx::ui::Color kRingColor = 0xC000;

  ChannelF();
  ~ChannelF() override;

  stx::ui::Label txtChannel{this, "txtChannel"};
  stx::ui::Label txtRS{this, "txtRS"};
  stx::ui::TextBox txtEdit{this, "txtEdit"};
  stx::ui::Shape Shape1{this, "Shape1"};

  bool ChIsOpen() const { return chIsOpen_; }
  // Shows the state: the back colour, and the labels enabled only while no channel is open.
  void ChIsOpen(bool NewValue);

  // The channel range taken from the counter unit when the window loaded.
  int32_t LowestChannel() const { return minCh_; }
  int32_t HighestChannel() const { return maxCh_; }
  bool Dragging() const { return dragging_; }

  // The main window's factory of the channel window (AppWindows::SetChannelFactory).
  static void Register();

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload();
  void FormUnload();
  void FormDblClick();
  void FormMouseDown(int button, float x, float y);
  void FormMouseMove(float x, float y);
  void FormMouseUp(int button);
  void StartEdit();
  // Ends a number edit: with Enter a numeric text becomes the channel, kept within the unit's range.
  void EndEdit(bool enter);
  void ShowChannel();

  bool chIsOpen_ = false;
  int32_t minCh_ = 1, maxCh_ = 56;
  bool dragging_ = false;
  double grabX_ = 0, grabY_ = 0;
  bool inMove_ = false;
};
