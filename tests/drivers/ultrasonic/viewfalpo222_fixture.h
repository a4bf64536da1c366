#pragma once
// The two-channel meter's service window on a device line to the simulated meter on a pseudo-terminal: the meter
// logs every request frame, its registers are set per test; the window's waits go through a recording sleeper.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/common/modbus.h"
#include "drivers/ultrasonic/alpo222/ovalpo222c.h"
#include "drivers/ultrasonic/alpo222/viewfalpo222.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/ui/system.h"
#include "platform/ui/testing/ui_testing.h"
#include "sim/meters/ultrasonic/us_sim.h"
#include "tests/drivers/common/frame_bytes.h"

namespace us222test {

namespace ui = stx::ui;
using drvtest::Bytes;

// The function code, first register and count of a request (for a write the register and count it writes).
struct Req {
  uint8_t fn;
  uint16_t reg;
  uint16_t count;
  bool operator==(const Req&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Req& r) {
  return os << "fn " << int{r.fn} << " @" << r.reg << " x" << r.count;
}

class View222Test : public stx::uitest::RealTimeUiTest {
 protected:
  static constexpr int kCom = 227;
  static constexpr const char* kName = "Ультразвук-2 37.10.02.00";

  void SetUp() override {
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
    SplMainM::SetBusy(false);
    SplPubV::Inputs().UseTempInput = 0;
    SplPubV::Water().WaterTempSet = 20;
    RefreshComPortNames();
    line->NumPort(kCom);
    ASSERT_TRUE(line->DevStart(stx::sim::kReplyBoundMs, 20)) << line->ErrMsg();
    d222.CommDev(line);
    d222.RepeatCount(1);
    snr->Link(1);
    snr->DevName(kName);
    CurDev() = snr;
    // In НАСТРОЙКА, so that every command is open.
    meter.SetInput(210, 2);
    drv::WaitSleeper([this](uint32_t ms) {
      slept.push_back(ms);
      captions.push_back(w ? w->lblInit.Caption() : std::string());
      if (onSleep) onSleep(ms);
    });
  }
  void TearDown() override {
    drv::WaitSleeper(nullptr);
    if (w) w->Unload();
    w.reset();
    CurDev().reset();
    d222.CommDev(nullptr);
    line->DevStop();
  }

  ViewFALPO222& Open(int link = 1) {
    snr->Link(link);
    w = std::make_unique<ViewFALPO222>(d222);
    w->CreateView(*snr);
    meter.ClearRequests();
    slept.clear();
    captions.clear();
    shown.clear();
    w->lblInit.OnChange = [this] { shown.push_back(w->lblInit.Caption()); };
    return *w;
  }

  // The requests since the last clear.
  std::vector<Req> Reqs() const {
    std::vector<Req> r;
    for (const Bytes& f : meter.Requests())
      if (f.size() >= 8)
        r.push_back({f[1], static_cast<uint16_t>(f[2] << 8 | f[3]), static_cast<uint16_t>(f[4] << 8 | f[5])});
    return r;
  }
  bool Wrote(uint16_t reg) const {
    for (const Req& q : Reqs())
      if (q.fn == 16 && q.reg <= reg && reg < q.reg + q.count) return true;
    return false;
  }
  size_t Reads(uint16_t reg) const {
    size_t n = 0;
    for (const Req& q : Reqs())
      if (q.fn == 3 && q.reg == reg) ++n;
    return n;
  }
  // A row's value typed by the operator: the change event, then the value.
  static void Type(QRNEdit& t, int16_t row, const stx::Variant& v) {
    stx::Variant x = v;
    std::string s = stx::CStr(v);
    bool ok = true;
    if (t.OnChange) t.OnChange(row, x, s, ok);
    // A refused entry never reaches the row, as in the editor.
    if (ok) t.Value(row, x);
  }
  static double Num(const QRNEdit& t, int16_t row) { return stx::CDbl(t.Value(row)).value_or(-12345); }

  stx::sim::Alpo222Sim meter{kCom, 1};
  std::shared_ptr<RS232QRN> line = std::make_shared<RS232QRN>();
  OvALPO222C d222;
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
  std::unique_ptr<ViewFALPO222> w;
  std::vector<uint32_t> slept;
  std::vector<std::string> captions;
  // Every caption lblInit took, in order.
  std::vector<std::string> shown;
  std::function<void(uint32_t)> onSleep;
};

}  // namespace us222test
