#pragma once
// A driver of the tests' own and the fixtures of the device tests: a fresh program state (device globals, binding
// table, device line, counter unit) per test, with the headless UI answering the boxes the test scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/splmainm.h"
#include "base/unittables.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/native_calls.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/ui/testing/ui_testing.h"
#include "rig/channel_switch.h"
#include "rig/impcntc.h"

namespace devtest {

namespace ui = stx::ui;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A model driver as the tests need one: its answers are fields the test sets, every call is logged by name, and
// the members a model may lack can be switched off. ReadRInt and GetDevNum can go over the device line for real.
class TestDriver : public DeviceDriver {
 public:
  TestDriver(int32_t total, int32_t inter, int16_t repeats = 3, uint8_t node = 1)
      : DeviceDriver(repeats, node), total_(total), inter_(inter) {}

  // ---- answers ----
  bool hasInterDelay = true;
  bool interDelayFails = false;
  bool hasWriteRSV = true;
  bool hasReadRInt = true;
  int32_t devVer = 0;
  int16_t checkConnect = 0;
  int32_t wrtSts = 0;
  bool readRSV = true;
  int16_t drtReal = 1;  // what ReadRSV reads as the real direction
  std::optional<std::pair<float, float>> meterKP;  // what ReadRSV reads as K and P, none when unset
  std::optional<float> meterD;  // what ReadRSV reads as the diameter when asked for it (FlagDmr), none when unset
  bool writeRSV = true;
  bool standartSet = true;
  bool writeStd = true;
  bool testVer = true;
  int32_t lv = 1, ur = -1;
  bool rv = true, rw = false;
  std::string cmOut = "МОД-1";
  // GetDevNum: a fixed serial, or (readSerialReg >= 0) the holding register read over the line.
  std::string serial = "123456";
  int32_t getDevNum = 1;
  int32_t readSerialReg = -1;
  // GetDevNum fails with this reason left on the line, as a port that fails under the read leaves its own.
  std::string getDevNumLineError;
  // ReadRInt: a fixed value, or over the line (function 4) when overLine is set.
  bool readRIntOverLine = false;
  int16_t readRIntValue = 0;
  int32_t readRIntResult = 1;

  // ---- what happened ----
  std::vector<std::string> calls;
  std::vector<uint8_t> nodes;  // the address at each CheckConnect, ReadRSV and GetDevNum
  std::string lastDis;
  std::string cmIn;
  int32_t lastRegStart = -1;
  std::function<void(OvSensor&)> onViewDev;

  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }

  int32_t DevVer(std::string&) override {
    calls.push_back("DevVer");
    return devVer;
  }
  int16_t CheckConnect(OvSensor&, const std::string& dis) override {
    calls.push_back("CheckConnect");
    nodes.push_back(Node());
    lastDis = dis;
    return checkConnect;
  }
  int32_t GetDevNum(OvLbMod::PrmValue& dnum) override {
    calls.push_back("GetDevNum");
    nodes.push_back(Node());
    if (!getDevNumLineError.empty()) {
      CommDev()->ErrMsg(getDevNumLineError);
      return -1;
    }
    if (readSerialReg >= 0) {
      std::string s;
      const int16_t r = CommDev()->MBReadStr(s, Node(), readSerialReg, 4, 1);
      if (r <= 0) return 0;
      dnum.val = stx::Variant(s);
      dnum.Txt = s;
      return r;
    }
    if (getDevNum > 0) {
      dnum.val = stx::Variant(serial);
      dnum.Txt = serial;
    }
    return getDevNum;
  }
  bool TestVer(int32_t& l, bool& r, bool& w, int32_t& u, std::string& cm) override {
    calls.push_back("TestVer");
    cmIn = cm;
    l = lv;
    r = rv;
    w = rw;
    u = ur;
    cm = cmOut;
    return testVer;
  }
  bool ReadRSV(OvSensor& snr, bool FlagAll, bool FlagDmr) override {
    calls.push_back(std::string("ReadRSV ") + (FlagAll ? "T" : "F") + (FlagDmr ? "T" : "F"));
    nodes.push_back(Node());
    if (readRSV) {
      OvLbMod::PrmValue v{stx::Variant(drtReal), std::to_string(drtReal)};
      snr.DrtReal()->SetValueDev(v);
    }
    // The pair the meter holds, read as the drivers read it.
    if (meterKP) {
      snr.Kprm()->SetValueDev({stx::Variant(meterKP->first), std::to_string(meterKP->first)});
      snr.Pprm()->SetValueDev({stx::Variant(meterKP->second), std::to_string(meterKP->second)});
    }
    if (meterD && FlagAll && FlagDmr) snr.Diameter()->SetValueDev({stx::Variant(*meterD), std::to_string(*meterD)});
    return readRSV;
  }
  bool StandartSet(OvSensor&, bool) override {
    calls.push_back("StandartSet");
    return standartSet;
  }
  bool WriteStd(OvSensor&) override {
    calls.push_back("WriteStd");
    return writeStd;
  }
  void ViewDev(OvSensor& snr) override {
    calls.push_back("ViewDev");
    if (onViewDev) onViewDev(snr);
  }
  int32_t WrtSts() override {
    calls.push_back("WrtSts");
    return wrtSts;
  }
  std::optional<bool> InterDelay(OvSensor& snr) override {
    calls.push_back("InterDelay");
    if (!hasInterDelay) return std::nullopt;
    if (interDelayFails) return false;
    return ApplyTimeouts(snr, total_, inter_);
  }
  // The pulse weight's register as the model keeps it: pulses per litre (1), per m3 (1000), none (0).
  double pulseScale = 1;
  double PulseWeightScale() const override { return pulseScale; }
  std::optional<bool> WriteRSV(OvSensor&, bool, bool) override {
    calls.push_back("WriteRSV");
    if (!hasWriteRSV) return std::nullopt;
    return writeRSV;
  }
  std::optional<int32_t> ReadRInt(int32_t regStart, int32_t regCount, std::vector<int16_t>& ArrReg) override {
    calls.push_back("ReadRInt");
    lastRegStart = regStart;
    if (!hasReadRInt) return std::nullopt;
    if (readRIntOverLine) {
      std::vector<uint8_t> qs(8, 0);
      qs[0] = Node();
      qs[1] = 4;
      link_native::PQGetReg2(qs.data(), regStart, regCount);
      std::vector<uint8_t> ans;
      const int16_t r = CommDev()->AskModBus(qs, ans, 1, true, 5 + 2 * regCount);
      if (r <= 5) return -1;
      ArrReg.assign(static_cast<size_t>(regCount), 0);
      for (int32_t i = 0; i < regCount; ++i)
        ArrReg[static_cast<size_t>(i)] = static_cast<int16_t>(ans[3 + 2 * i] << 8 | ans[4 + 2 * i]);
      return regCount;
    }
    if (readRIntResult > 0 && !ArrReg.empty()) ArrReg[0] = readRIntValue;
    return readRIntResult;
  }

 private:
  int32_t total_, inter_;
};

// A program state of its own for each test.
class DeviceState {
 public:
  DeviceState() {
    ResetDeviceGlobals();
    DevBinding::ResetBinding();
    ResetDevLine();
    OpenChannel() = -1;
    SplMainM::SetBusy(false);
    SplPubV::SensorModelText() = SplPubV::kDefaultSensorModels;
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
  }
  ~DeviceState() {
    CurDev().reset();
    ResetDeviceGlobals();
    DevBinding::ResetBinding();
    DevLine().DevStop();
    ResetDevLine();
    SplMainM::SetBusy(false);
  }
};

// Registers a test driver for a code (any code of its model) and returns it.
inline std::shared_ptr<TestDriver> PutDriver(int32_t code, int32_t total = 300, int32_t inter = 20) {
  auto d = std::make_shared<TestDriver>(total, inter);
  DevBinding::SetDriver(code, d);
  return d;
}

class DeviceTest : public stx::uitest::UiTest {
 protected:
  DeviceState state;
};

class RealTimeDeviceTest : public stx::uitest::RealTimeUiTest {
 protected:
  DeviceState state;
};

}  // namespace devtest
