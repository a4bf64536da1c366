#pragma once
// The range window's rig: a device row bound to a driver of the tests' own that has range members and reaches a
// scripted ModBus meter behind a channel of the simulated counter unit for real. The meter keeps a serial number
// and a table of ranges (K and P times 1000, one register each); the driver's rows are "K<n>" and "P<n>".
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/native_calls.h"
#include "link/windows/rangef.h"
#include "sim/modbus_slave.h"
#include "sim/peer.h"
#include "tests/link/device/rig_fixture.h"

namespace rangetest {

using namespace devtest;

constexpr uint16_t kSerialReg = 10;
constexpr uint16_t kRangeReg = 20;
constexpr uint16_t kSerial = 4242;

// What the window looked like at one call of the driver.
struct Seen {
  std::string call;
  bool lineOpen = false;
  bool busy = false;
  bool enabled = true;
  ui::Color editorBack = 0;
  std::string message;  // the message window's text
};

class RangeDriver : public TestDriver {
 public:
  // The meter answers through the simulated unit's channel: on a loaded machine it gets the bound every device test
  // gives a simulated meter.
  RangeDriver() : TestDriver(stx::sim::kReplyBoundMs, 30) {}

  int ranges = 2;
  uint16_t serial = kSerial;  // the serial of the row's device
  bool acceptChange = true;
  // Set by the fixture: what the window looks like now.
  std::function<Seen(const std::string&)> look;
  std::vector<Seen> seen;
  std::vector<std::string> changes;  // "<index> <text>" of each Change
  // Called when ReadRange has filled the editor.
  std::function<void()> afterRead;
  // Adds rows after the K and P rows of each filling.
  std::function<void(QRNEdit&)> moreRows;

  int16_t CheckConnect(OvSensor&, const std::string&) override {
    calls.push_back("CheckConnect");
    std::vector<uint16_t> r;
    if (!ReadRegs(kSerialReg, 1, r)) return -1;
    return r[0] == serial ? 0 : 1;
  }
  bool MakeRangePrm(QRNEdit& ed, bool) override {
    calls.push_back("MakeRangePrm");
    ed.Clear();
    for (int i = 0; i < ranges; ++i) {
      const std::string n = std::to_string(i);
      for (const char* letter : {"K", "P"}) {
        std::string title(letter);
        title.append(n);
        ed.AddItem(title, 0.0, stx::Variant::FromLong(QRNItemC::kDouble));
      }
    }
    if (moreRows) moreRows(ed);
    return true;
  }
  bool RangePrmChange(QRNEdit&, int16_t& Index, stx::Variant&, std::string& s, bool& Ok) override {
    changes.push_back(std::to_string(Index) + " " + s);
    Ok = acceptChange;
    return true;
  }
  std::optional<float> CoefficientK(QRNEdit& ed, int32_t& Index) override { return Cell(ed, 2 * Index); }
  std::optional<float> CoefficientP(QRNEdit& ed, int32_t& Index) override { return Cell(ed, 2 * Index + 1); }
  bool ChgCoeffK(QRNEdit&, float& v) override {
    calls.push_back("ChgCoeffK " + std::to_string(v));
    return true;
  }
  bool ChgCoeffP(QRNEdit&, float& v) override {
    calls.push_back("ChgCoeffP " + std::to_string(v));
    return true;
  }
  bool RangeDModeUpdate(QRNEdit&, int32_t& rdm) override {
    calls.push_back("RangeDModeUpdate " + std::to_string(rdm));
    return true;
  }
  std::optional<bool> ReadRange(QRNEdit& ed, bool) override {
    Note("ReadRange");
    std::vector<uint16_t> r;
    if (!ReadRegs(kRangeReg, 2 * ranges, r)) return false;
    for (int i = 0; i < 2 * ranges; ++i) ed.Value(static_cast<int16_t>(i), r[static_cast<size_t>(i)] / 1000.0);
    if (afterRead) afterRead();
    return true;
  }
  std::optional<bool> WriteRange(QRNEdit& ed, bool) override {
    Note("WriteRange");
    std::vector<uint16_t> v;
    for (int i = 0; i < 2 * ranges; ++i)
      v.push_back(static_cast<uint16_t>(std::lround(stx::CDbl(ed.Value(static_cast<int16_t>(i))).value_or(0) * 1000)));
    return WriteRegs(kRangeReg, v);
  }
  std::optional<bool> WriteAllKP(double& cK, double& cP, double& cDiv) override {
    Note("WriteAllKP");
    std::vector<uint16_t> v;
    for (int i = 0; i < ranges; ++i) {
      v.push_back(static_cast<uint16_t>(std::lround(cK / cDiv * 1000)));
      v.push_back(static_cast<uint16_t>(std::lround(cP * 1000)));
    }
    return WriteRegs(kRangeReg, v);
  }

 private:
  static std::optional<float> Cell(QRNEdit& ed, int32_t row) {
    if (row < 0 || row >= ed.ItemCount()) return std::nullopt;
    return static_cast<float>(stx::CDbl(ed.Value(static_cast<int16_t>(row))).value_or(0));
  }
  void Note(const std::string& call) {
    calls.push_back(call);
    if (look) seen.push_back(look(call));
  }
  bool ReadRegs(uint16_t reg, int count, std::vector<uint16_t>& out) {
    std::vector<uint8_t> qs(8, 0);
    qs[0] = Node();
    qs[1] = 3;
    link_native::PQGetReg2(qs.data(), reg, count);
    std::vector<uint8_t> ans;
    const int16_t r = CommDev()->AskModBus(qs, ans, 1, true, 5 + 2 * count);
    if (r < 5 + 2 * count) return false;
    out.clear();
    for (int i = 0; i < count; ++i)
      out.push_back(
          static_cast<uint16_t>(ans[static_cast<size_t>(3 + 2 * i)] << 8 | ans[static_cast<size_t>(4 + 2 * i)]));
    return true;
  }
  bool WriteRegs(uint16_t reg, const std::vector<uint16_t>& values) {
    const size_t n = values.size();
    std::vector<uint8_t> qs{Node(),
                            16,
                            static_cast<uint8_t>(reg >> 8),
                            static_cast<uint8_t>(reg & 0xFF),
                            0,
                            static_cast<uint8_t>(n),
                            static_cast<uint8_t>(2 * n)};
    for (uint16_t v : values) {
      qs.push_back(static_cast<uint8_t>(v >> 8));
      qs.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    const int32_t len = static_cast<int32_t>(qs.size());
    qs.resize(qs.size() + 2);
    link_native::CRC16(qs.data(), len);
    std::vector<uint8_t> ans;
    return CommDev()->AskModBus(qs, ans, 1, true, 8) >= 8;
  }
};

// The row on channel kOwnChannel (RS-232) with the meter behind it, the driver bound and the row current.
class RangeTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    drv = std::make_shared<RangeDriver>();
    DevBinding::SetDriver(10, drv);
    snr->Connected(10);
    snr->RSmode(11);
    snr->BdRate(9600);
    snr->DevName("ЭМ-77");
    snr->DevNumTxt("42");
    CurDev() = snr;
    meter.SetHolding(kSerialReg, kSerial);
    meter.SetHoldings(kRangeReg, {1250, 500, 990, 0});
    Attach(kOwnChannel, meter);
    DevCore().ShowMsg = [this](const std::string& text) {
      messages.push_back(text);
      shown = text;
    };
    drv->look = [this](const std::string& call) {
      return Seen{call, DevLine().IsOpen(), SplMainM::GetBusy(), w.Enabled(), w.RangePrm.ColorBack(), shown};
    };
    WinPos()[RangeF::kSlot] = {};
  }
  void TearDown() override {
    if (w.IsLoaded()) w.UnloadSilently();
    WinPos()[RangeF::kSlot] = {};
    CurDev().reset();
    RigTest::TearDown();
  }
  // Shows the window and forgets what its filling did.
  void ShowAndForget() {
    w.Show();
    drv->calls.clear();
    messages.clear();
    sim.ClearReceived();
  }
  std::vector<double> Values() {
    std::vector<double> v;
    for (int i = 0; i < w.RangePrm.ItemCount(); ++i)
      v.push_back(stx::CDbl(w.RangePrm.Value(static_cast<int16_t>(i))).value_or(-1));
    return v;
  }
  // The meter's function-3 and function-16 requests of the range table.
  int MeterRequests(uint8_t fn, uint16_t reg) const {
    int n = 0;
    for (const Bytes& r : meter.Requests()) n += r.size() > 3 && r[1] == fn && (r[2] << 8 | r[3]) == reg;
    return n;
  }

  stx::sim::ModbusSlave meter{0, kAddr};
  std::shared_ptr<RangeDriver> drv;
  std::vector<std::string> messages;
  std::string shown;
  RangeF w;
};

}  // namespace rangetest
