#pragma once
// The BitBus meters' service windows on the headless window model and the simulated rig: the meter sits behind the
// simulated counter unit's channel switch, the main window's "Дополнительно" opens the window modally while the
// channel bracket holds the line, and the scripted modal run plays the operator.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/devcmdm.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/common/bb_view.h"
#include "drivers/bitbus_mass/register.h"
#include "drivers/common/modbus.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"
#include "sim/meters/bitbus_mass/bb_sim.h"
#include "tests/link/device/rig_fixture.h"

namespace bbview {

using devtest::kOwnChannel;
using Bytes = std::vector<uint8_t>;
using Model = stx::sim::BitBusMassSim::Model;
namespace ui = stx::ui;
namespace input = stx::ui::input;

inline const std::string kQuestion =
    std::string("Вы изменили электронный номер!") + "\r\n" + "Записать новое значение в прибор?";

class BbViewTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    BbmDrivers::RegisterNok();
    BbmDrivers::RegisterFb();
    BbmDrivers::RegisterZd();
    DevBinding::CreateDrivers();
    snr->BdRate(19200);
    for (int s : {9, 10, 15}) WinPos()[static_cast<size_t>(s)] = {};
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    drv::PollLimitMs(0);
    CurDev().reset();
    for (int s : {9, 10, 15}) WinPos()[static_cast<size_t>(s)] = {};
    RigTest::TearDown();
    meter.reset();
  }
  // The meter of the model behind the row's channel, identified and bound.
  void Connect(Model model, const std::string& serial = "100001") {
    mark = 0;
    meter = std::make_unique<stx::sim::BitBusMassSim>(model, 0);
    meter->SetSerial(serial);
    Attach(kOwnChannel, *meter);
    snr->Link(1);
    IdentTries() = 1;
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    CloseAfterSuccess();
    // The window's exchanges go through the simulated unit's channel: on a loaded machine the meter gets the bound
    // every simulated meter gets, instead of the model's own, which a late answer would turn into a second request.
    snr->TotalTM(stx::sim::kReplyBoundMs);
  }
  // The main window's "Дополнительно" on the row; act plays the operator while the window is up and closes it.
  template <typename W>
  void Service(const std::string& form, std::function<void(W&)> act) {
    bool shown = false;
    ui->ExpectModal(form, [&](ui::Form& f) {
      shown = true;
      auto* w = dynamic_cast<W*>(&f);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(DevLine().IsOpen());
      act(*w);
      if (f.IsLoaded()) input::Close(f);
    });
    CurDev() = snr;
    int32_t tool = DevCmdM::kService;
    DevCmdM::ToolCommand(tool);
    CurDev().reset();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(DevLine().IsOpen());
  }

  static void Press(bb::BbView& w, int16_t cmd) { ASSERT_TRUE(input::Click(w.Param.lblCommand[cmd])); }
  // The operator clicks a value, replaces its text and presses Enter.
  static void Enter(OvEditPr::EditPrm& p, int16_t row, const std::string& text) {
    ASSERT_TRUE(input::Click(p.lblValue[row]));
    ASSERT_EQ(p.EditRow(), row);
    p.EditVal.SelStart(0);
    p.EditVal.SelLength(int(ui::CharCount(p.EditVal.Text())));
    input::TypeOn(p.EditVal, text);
    input::KeyOn(p.EditVal, ui::vbKeyReturn);
  }
  // From here on the requests below count.
  void ClearLog() { mark = meter->RequestCount(); }
  std::vector<Bytes> Log() const {
    const auto all = meter->Requests();
    return std::vector<Bytes>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }
  // The requests the meter got since the log was cleared with the command code.
  std::vector<Bytes> Sent(uint8_t command) const {
    std::vector<Bytes> out;
    for (const Bytes& q : Log())
      if (q.size() > 1 && q[1] == command) out.push_back(q);
    return out;
  }
  // The command codes in order.
  std::vector<uint8_t> Commands() const {
    std::vector<uint8_t> out;
    for (const Bytes& q : Log())
      if (q.size() > 1) out.push_back(q[1]);
    return out;
  }
  static double Num(const OvEditPr::EditPrm& p, int16_t row) { return stx::CDbl(p.Value(row)).value_or(-12345); }

  std::unique_ptr<stx::sim::BitBusMassSim> meter;
  size_t mark = 0;
};

}  // namespace bbview
