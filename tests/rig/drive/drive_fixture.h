#pragma once
// A pump converter object with a fresh program state around it: the shared lists, the device line, the converter
// arrays and their panel, and a window hosting the table the pump window would lend. Each test group puts its own
// simulated converter on a pseudo-terminal under a COM number of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/lists.h"
#include "base/splmainm.h"
#include "config/drives.h"
#include "controls/rowedit/editctl.h"
#include "controls/rowedit/rowpad.h"
#include "link/rs232qrn.h"
#include "platform/com/factory.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/testing/ui_testing.h"
#include "rig/channel_switch.h"
#include "rig/drive/drivec.h"
#include "sim/peer.h"
#include "tests/sim/held_peer.h"

namespace drivetest {

namespace ui = stx::ui;
using Bytes = std::vector<uint8_t>;
using stx::Variant;

constexpr int kDriveCom = 241;
constexpr int kCounterCom = 242;
constexpr int kDevCom = 243;

// A saved line of a converter directly on COM kDriveCom with protocol kind: 9600 baud, reply time-out replyMs.
inline std::string DirectLine(int kind, const std::string& name = "Насос", int replyMs = 300) {
  return name + "|" + std::to_string(kind) + "|0|0|" + std::to_string(kDriveCom) +
         "|1|9600|8|1|20|18|50|0.01|3.7|0.027|0|" + std::to_string(replyMs) + "|1";
}

// The window the pump window would be: it hosts the table the converter gets.
class TableHost : public ui::Form {
 public:
  TableHost() : Form("DriveF") {}

 protected:
  void Design() override { Move(0, 0, 6000, 6000); }
};

// A part of the row editor, found by name and index among its controls, as the display finds it.
template <class T = ui::Label>
T& Part(ui::Container& editor, std::string_view name, int index = -1) {
  for (ui::Control* c : editor.AllControls())
    if (c->Name() == name && c->Index() == index) return static_cast<T&>(*c);
  throw std::runtime_error("no part " + std::string(name) + "(" + std::to_string(index) + ")");
}

template <class Base>
class DriveFixture : public Base {
 protected:
  void SetUp() override {
    SplPubV::InitLists();
    ResetDevLine();
    OpenChannel() = -1;
    SplMainM::SetBusy(false);
    SplPubV::InitDriveState();
    SplPubV::SetDrivePanel({.ShowWindow = [this](bool show) { windowSteps.push_back(show); }});
    RowPad::RegisterClasses();
  }
  void TearDown() override {
    drive.reset();
    table.reset();
    SplPubV::SetDriveFactory(nullptr);
    SplPubV::SetDrivePanel({});
    SplPubV::InitDriveState();
    SplMainM::SetBusy(false);
    DriveC::SetClock(nullptr);
    DevLine().DevStop();
  }

  // A converter with a saved line, in set-up mode (FlowSts 0).
  std::shared_ptr<DriveC> Make(const std::string& line) {
    drive = std::make_shared<DriveC>();
    drive->ObjStr("|", line);
    drive->FlowSts(0);
    return drive;
  }
  // The table the pump window lends, on its window.
  std::shared_ptr<RowPad::EditCtl> Lend(DriveC& d) {
    std::string error;
    table = stx::com::CreateObjectAs<RowPad::EditCtl>(RowPad::kProgIdEditCtl, &error);
    EXPECT_NE(table, nullptr) << error;
    host.Show();
    table->SetContainer(host);
    table->Move(60, 60, 4935, 1965);
    table->InitProperties();
    table->Caption("Управление насосом");  // as the pump window gives it
    table->CanEditValue(true);
    d.TabCtrl(table);
    return table;
  }

  // The texts of the table's rows and commands, as the operator reads them.
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (int16_t i = 0; i < table->ItemCount(); ++i) out.push_back(table->ItemCaption(i));
    return out;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (int16_t i = 0; i < table->CmdCount(); ++i) out.push_back(table->CmdCaption(i));
    return out;
  }
  int16_t Row(const std::string& title) const {
    for (int16_t i = 0; i < table->ItemCount(); ++i)
      if (table->ItemCaption(i) == title) return i;
    ADD_FAILURE() << "no row " << title;
    return -1;
  }
  int16_t Cmd(const std::string& caption) const {
    for (int16_t i = 0; i < table->CmdCount(); ++i)
      if (table->CmdCaption(i) == caption) return i;
    ADD_FAILURE() << "no command " << caption;
    return -1;
  }
  // The operator clicks a row's value, types the text and presses Enter.
  void Type(int16_t row, const std::string& text) {
    ASSERT_GE(row, 0);
    ASSERT_TRUE(ui::input::Click(Part(*table, "lblValue", row))) << "row " << row;
    auto& box = Part<ui::TextBox>(*table, "EditVal");
    ASSERT_TRUE(box.Visible()) << "row " << row;
    box.Text(text);
    ui::input::Key(host, ui::vbKeyReturn);
  }
  // The operator presses a command label.
  void Press(const std::string& caption) {
    const int16_t i = Cmd(caption);
    ASSERT_GE(i, 0);
    ASSERT_TRUE(table->CmdEnabled(i)) << caption << " is disabled";
    ui::input::Click(Part(*table, "lblCommand", i));
  }

  TableHost host;
  std::shared_ptr<RowPad::EditCtl> table;
  std::shared_ptr<DriveC> drive;
  std::vector<bool> windowSteps;
};

// Driven clock: no line, no real waits.
using DriveTest = DriveFixture<stx::uitest::UiTest>;
// Real time: a simulated converter on a pseudo-terminal.
using DriveLineTest = DriveFixture<stx::uitest::RealTimeUiTest>;

}  // namespace drivetest
