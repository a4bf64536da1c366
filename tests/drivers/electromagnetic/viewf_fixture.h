#pragma once
// What the tests of the later meters' service windows (ViewFGT77 for each firmware variant, ViewFPEL) share: the
// simulated rig with the meter behind the counter unit's channel switch, the window opened from the main window's
// "Дополнительно" as the operator opens it, and the rows each variant shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/windows/devcmdm.h"
#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/common/clock.h"
#include "drivers/electromagnetic/common/em_common.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/gt77/viewfgt77.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "drivers/electromagnetic/pel/viewfpel.h"
#include "drivers/electromagnetic/register.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/windows/rangef.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/link/device/rig_fixture.h"

namespace viewftest {

using devtest::kAddr;
using devtest::kCommonChannel;
using devtest::kOwnChannel;
using stx::sim::Gt77Sim;
using stx::sim::PelSim;
namespace ui = stx::ui;
namespace input = stx::ui::input;

constexpr ui::Color kRed = 255, kDarkRed = 128, kWhite = 0xFFFFFF;
constexpr uint16_t kCrcReg = 99, kCrc = 0xBEEF;
const std::string kReadFailed = "Ошибка при чтении из прибора.\r\n\r\n";

// The writes a meter was given, as (first register, function), in order.
struct Write {
  int fn;
  int reg;
  bool operator==(const Write&) const = default;
};
inline std::vector<Write> Writes(const stx::sim::EmMeterSim& m) {
  std::vector<Write> r;
  for (const auto& q : m.Requests())
    if (q.size() >= 4 && (q[1] == 5 || q[1] == 6 || q[1] == 16)) r.push_back({q[1], q[2] << 8 | q[3]});
  return r;
}
inline std::vector<int> Registers(const std::vector<Write>& w) {
  std::vector<int> r;
  for (const Write& x : w) r.push_back(x.reg);
  return r;
}

inline std::vector<std::string> Titles(const QRNEdit& t) {
  std::vector<std::string> r;
  for (int16_t i = 0; i < t.ItemCount(); ++i) r.push_back(t.ItemCaption(i));
  return r;
}

// The rows of the variants, table by table, with the checksum row listed.
struct VariantRows {
  int variant;
  std::vector<std::string> ro, dev;
  size_t dspl;
  const char* third;  // the third row of ParamUM
  size_t lamps;
  bool init, dep;
};
const std::vector<std::string> kDevCommon = {
    "Сетевой адрес прибора", "Задержка ответа (мс)", "Межбайтовая задержка (мс)",     "Отсечка по убыванию",
    "Отсечка по нарастанию", "Максимальная частота", "Kонст. преобразования (имп/л)", "Конст. фильтра расхода"};
inline std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ViewFTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    snr->RSmode(11);
    snr->BdRate(19200);
    snr->DevName("Расходомер 77");
    for (auto& d : std::initializer_list<std::shared_ptr<em::RangeDriver>>{gt77, pel}) {
      d->CommDev(DevLinePtr());
      d->Node(kAddr);
    }
    em::PollLimitMs(0);
    Crc16List().clear();
    Crc16List().push_back({"77", kCrc, kCrcReg, 0});
    WinPos()[ViewFGT77::kSlot] = {};
    WinPos()[ViewFPEL::kSlot] = {};
  }
  void TearDown() override {
    drv::SetClock(nullptr);
    DevCore().ShowMsg = nullptr;
    CurDev().reset();
    Crc16List().clear();
    WinPos()[ViewFGT77::kSlot] = {};
    WinPos()[ViewFPEL::kSlot] = {};
    em::Range() = {};
    gt.reset();
    pm.reset();
    RigTest::TearDown();
  }
  Gt77Sim& Gt(int variant) {
    DevBinding::SetDriver(OvGT77C::kTypeCode, gt77);
    snr->Connected(OvGT77C::kTypeCode);
    gt = std::make_unique<Gt77Sim>(variant, 0, kAddr);
    gt->SetChecksum(kCrcReg, kCrc);
    gt->SetMode(1);
    gt->SetHoldingFloat(0xC048, 5000.0f);
    gt->SetInputFloat(0xC002, 5000.0f);
    Attach(kOwnChannel, *gt);
    snr->DevVer(variant);
    snr->CRC16LSTnr(0);
    return *gt;
  }
  PelSim& Pel() {
    DevBinding::SetDriver(OvPELC::kTypeCode, pel);
    snr->Connected(OvPELC::kTypeCode);
    pm = std::make_unique<PelSim>(0, kAddr);
    pm->SetChecksum(kCrcReg, kCrc);
    Attach(kOwnChannel, *pm);
    snr->CRC16LSTnr(0);
    return *pm;
  }
  // Builds the window for the row with the line open, as the driver's ViewDev does, and hands it to check.
  template <typename W, typename D>
  void Open(D& drv, const std::function<void(W&)>& check) {
    W w(drv);
    ASSERT_EQ(DevConM::WithDevice(*snr,
                                  [&] {
                                    w.CreateView(*snr);
                                    check(w);
                                  }),
              DevConM::BracketResult::Done);
    if (w.IsLoaded()) w.Unload();
  }
  void Gt77(const std::function<void(ViewFGT77&)>& check) { Open<ViewFGT77>(*gt77, check); }
  void PelWin(const std::function<void(ViewFPEL&)>& check) { Open<ViewFPEL>(*pel, check); }
  // The device line's adapter unplugged (lineGone) or the meter gone silent, now or once `answered` more answers got
  // through. An adapter pulled part-way goes on the meter's own thread, in place of the answer the program waits for.
  void Strike(stx::sim::EmMeterSim& meter, bool lineGone, int answered) {
    if (answered == 0) {
      if (lineGone) {
        sim.HangUpDeviceLine();
      } else {
        meter.SetSilent(-1);
      }
      return;
    }
    if (lineGone) {
      meter.SetAnswerRewrite(answered, [this](const stx::sim::Bytes&) {
        sim.HangUpDeviceLine();
        return stx::sim::Bytes{};
      });
    } else {
      meter.SetDropAnswers(answered, 1 << 20);
    }
  }
  static void Heard(stx::sim::EmMeterSim& meter) {
    meter.SetSilent(0);
    meter.SetDropAnswers(0, 0);
  }
  // A working meter of the variant (-1: a PEL) that answers its identification, serial number 5150.
  static std::unique_ptr<stx::sim::EmMeterSim> IdentifiedMeter(int variant) {
    std::unique_ptr<stx::sim::EmMeterSim> meter;
    if (variant >= 0) {
      auto m = std::make_unique<Gt77Sim>(variant, 0, kAddr);
      m->SetIdentification(Gt77Sim::IdentificationText(variant));
      m->SetMode(1);
      meter = std::move(m);
    } else {
      auto m = std::make_unique<PelSim>(0, kAddr);
      m->SetIdentification(PelSim::IdentificationText());
      m->SetMode(1);
      meter = std::move(m);
    }
    meter->SetSerial(5150);
    return meter;
  }
  // The meter behind the common channel, connected to the row by its identification.
  void ConnectOnCommonChannel(stx::sim::EmMeterSim& meter) {
    Attach(kCommonChannel, meter);
    snr->CRC16LSTnr(-1);
    ASSERT_TRUE(DevConM::SetConnect(*snr));
    CloseAfterSuccess();
  }
  // The tool bar's "Дополнительно" on the row's meter.
  void ServiceTool() {
    CurDev() = snr;
    int32_t tool = DevCmdM::kService;
    DevCmdM::ToolCommand(tool);
    CurDev().reset();
  }
  // The window's reading again, with the line open.
  void Reread(em::ViewFrame& w) {
    ASSERT_EQ(DevConM::WithDevice(*snr, [&] { w.CommandTable().lblCommand_Click(w.CmdRead()); }),
              DevConM::BracketResult::Done);
  }

  std::shared_ptr<OvGT77C> gt77 = std::make_shared<OvGT77C>();
  std::shared_ptr<OvPELC> pel = std::make_shared<OvPELC>();
  std::unique_ptr<Gt77Sim> gt;
  std::unique_ptr<PelSim> pm;
};

}  // namespace viewftest
