#include "drivers/electromagnetic/common/em_common.h"

#include <cmath>
#include <map>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "drivers/electromagnetic/common/em_protocol.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/numeric.h"
#include "platform/timing/timing.h"
#include "platform/ui/ui.h"

namespace em {

// ---------------------------------------------------------------------------------------------------- primitives
namespace {

template <typename T>
int32_t ReadRun(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<T> run, int32_t lenans) {
  if (!link.line || count <= 0 || static_cast<size_t>(count) > run.size()) return -1;
  constexpr int32_t regsPer = sizeof(T) / 2;
  const auto q = proto::ReadRequest(link.node, fn, address, regsPer * count);
  std::vector<uint8_t> ans;
  // One byte more than the regular reply: the read then ends on the interval after its last byte.
  if (lenans < 0) lenans = 2 * regsPer * count + 6;
  const int16_t r = link.line->AskModBus(q, ans, link.repeats, true, lenans);
  if (r < 6) return -1;
  return proto::UnpackRegs(ans, r, run.first(static_cast<size_t>(count)));
}

template <typename T>
int32_t WriteRun(const Link& link, int32_t address, int32_t count, std::span<const T> run, int32_t lenans) {
  if (!link.line || count <= 0 || static_cast<size_t>(count) > run.size()) return -1;
  const auto q = proto::WriteRequest(link.node, address, run.first(static_cast<size_t>(count)));
  std::vector<uint8_t> ans;
  return link.line->AskModBus(q, ans, link.repeats, true, lenans);
}

}  // namespace

int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int16_t> run, int32_t lenans) {
  return ReadRun(link, fn, address, count, run, lenans);
}
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<int32_t> run, int32_t lenans) {
  return ReadRun(link, fn, address, count, run, lenans);
}
int32_t ReadRegs(const Link& link, uint8_t fn, int32_t address, int32_t count, std::span<float> run, int32_t lenans) {
  return ReadRun(link, fn, address, count, run, lenans);
}
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int16_t> run, int32_t lenans) {
  return WriteRun(link, address, count, run, lenans);
}
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const int32_t> run, int32_t lenans) {
  return WriteRun(link, address, count, run, lenans);
}
int32_t WriteRegs(const Link& link, int32_t address, int32_t count, std::span<const float> run, int32_t lenans) {
  return WriteRun(link, address, count, run, lenans);
}

int32_t ReadBits(const Link& link, uint8_t fn, int32_t start, int32_t count, std::span<uint8_t> bits) {
  if (!link.line) return -1;
  const auto q = proto::BitsRequest(link.node, fn, start, count);
  std::vector<uint8_t> ans;
  const int16_t r = link.line->AskModBus(q, ans, link.repeats, true, 0);
  if (r < 6) return -1;
  return proto::UnpackBits(ans, r, start, count, bits);
}

int32_t WriteCoil(const Link& link, int32_t cell, int32_t val) {
  if (!link.line) return -1;
  std::vector<uint8_t> ans;
  return link.line->AskModBus(proto::CoilRequest(link.node, cell, val), ans, link.repeats, true, 0);
}

int32_t ReadStatus(const Link& link, int32_t& stat) {
  if (!link.line) return -1;
  std::vector<uint8_t> ans;
  const int16_t r = link.line->AskModBus(proto::StatusRequest(link.node), ans, link.repeats, true, 0);
  if (r < 3 || ans.size() < 3) return -1;
  stat = ans[2];
  return r;
}

// ---------------------------------------------------------------------------------------------------- waits
namespace {
constexpr int32_t kPollLimitDefault = 60000;
int32_t gPollLimit = kPollLimitDefault;
}  // namespace

int32_t PollLimitMs() { return gPollLimit; }
void PollLimitMs(int32_t ms) { gPollLimit = ms > 0 ? ms : kPollLimitDefault; }
uint64_t NowMs() { return stx::MonotonicMs(); }

void Wait(int32_t ms, bool doEvents) {
  if (ms > 0) stx::Sleep(static_cast<uint32_t>(ms));
  if (doEvents) stx::ui::DoEvents();
}

// ---------------------------------------------------------------------------------------------------- values
void SetDevValue(OvLbMod::ParamC& prm, const stx::Variant& value, std::string text) {
  prm.SetValueDev(OvLbMod::PrmValue{value, std::move(text)});
  prm.SetNotUpdated(false);
}

std::string KPFormat(double v) { return SplPubV::FormatSignif(v, 7); }
std::string SingleText(float v) { return stx::CStr(v); }

std::string JoinKP(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s += '|';
    s += parts[i];
  }
  return s;
}

double DnTabNearest(int n, double dmr) {
  const auto& list = SplPubV::DnList();
  const int32_t i = SplPubV::NearestIndex(dmr, list, 1);
  const auto& tab = SplPubV::DnTab(n);
  if (i < 0 || static_cast<size_t>(i) >= tab.size()) return 0;
  return tab[static_cast<size_t>(i)];
}

int16_t RoundInt16(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);  // the default rounding mode: halves to even
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}

// ---------------------------------------------------------------------------------------------------- windows
ViewWindow::~ViewWindow() = default;

namespace {
std::map<int32_t, ViewFactory>& Views() {
  static std::map<int32_t, ViewFactory> views;
  return views;
}
}  // namespace

void RegisterView(int32_t code, ViewFactory make) {
  if (make) {
    Views()[code] = std::move(make);
  } else {
    Views().erase(code);
  }
}

ViewFactory FindView(int32_t code) {
  auto it = Views().find(code);
  return it == Views().end() ? ViewFactory{} : it->second;
}

RangeHooks& Range() {
  static RangeHooks hooks;
  return hooks;
}

namespace RangeCall {
bool Loaded() { return Range().Loaded && Range().Loaded(); }
void CoeffK(float v) {
  if (Range().CoeffK) Range().CoeffK(v);
}
void CoeffP(float v) {
  if (Range().CoeffP) Range().CoeffP(v);
}
void RangeDModeUpdate(int32_t rdm) {
  if (Range().RangeDModeUpdate) Range().RangeDModeUpdate(rdm);
}
}  // namespace RangeCall

// ---------------------------------------------------------------------------------------------------- base
EmDriver::EmDriver(const Model& m) : DeviceDriver(3, 1), model_(m) {}

EmDriver::~EmDriver() {
  view_.reset();
  // The line is shared: the driver lets it go, stopping it when it is open, as the program's end expects.
  if (const auto& line = CommDev(); line && line->IsOpen()) line->DevStop();
  CommDev(nullptr);
}

Link EmDriver::LinkNow() const { return Link{CommDev().get(), Node(), RepeatCount()}; }

std::optional<bool> EmDriver::InterDelay(OvSensor& snr) { return ApplyTimeouts(snr, model_.totalTM, model_.interTM); }

int16_t EmDriver::CheckConnect(OvSensor&, const std::string& dis) {
  OvLbMod::PrmValue dnum;
  if (GetDevNum(dnum) <= 0) return -1;
  const std::string& t = dnum.Txt;
  if (dis.size() >= t.size() && dis.compare(dis.size() - t.size(), t.size(), t) == 0) return 0;
  return 1;
}

int32_t EmDriver::GetDevNum(OvLbMod::PrmValue& dnum) {
  const int32_t idx = (model_.serialReg - kLngBase) / 2;
  const int32_t r = ReadHold(model_.serialReg, 1, LngImage().From(idx));
  if (r > 0) {
    const int32_t sn = LngImage()(idx);
    dnum.val = stx::Variant::FromLong(sn);
    dnum.Txt = SerialText(sn);
  }
  return r;
}

int32_t EmDriver::PutDevNum(int32_t sn) {
  const int32_t idx = (model_.serialReg - kLngBase) / 2;
  LngImage().Set(idx, sn);
  return WriteHold(model_.serialReg, 1, std::span<const int32_t>(LngImage().From(idx)));
}

std::string EmDriver::SerialText(int32_t sn) const { return std::to_string(sn); }

bool EmDriver::TestVer(int32_t& lv, bool& rv, bool& rw, int32_t& ur, std::string& cm) {
  lv = 1;
  rv = true;
  rw = true;
  ur = model_.rangeFlag;
  cm.clear();
  return true;
}

void EmDriver::ViewDev(OvSensor& snr) {
  if (!view_) {
    auto make = FindView(model_.code);
    if (!make) return;
    view_ = make(*this);
    if (!view_) return;
  }
  view_->CreateView(snr);
  view_->ShowModal();
  view_.reset();
}

int32_t EmDriver::gtEStat(int32_t& stat) { return ReadStatus(LinkNow(), stat); }

int32_t EmDriver::WrtSts() {
  int32_t stat = 0;
  if (gtEStat(stat) < 0) return -1;
  return (stat & 0x10) ? 1 : 0;
}

int32_t EmDriver::ReadHold(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, run);
}
int32_t EmDriver::ReadHold(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, run);
}
int32_t EmDriver::ReadHold(int32_t regStart, int32_t regCount, std::span<float> run) {
  return ReadRegs(LinkNow(), kFnReadHolding, regStart, regCount, run);
}
int32_t EmDriver::ReadIn(int32_t regStart, int32_t regCount, std::span<int16_t> run) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, run);
}
int32_t EmDriver::ReadIn(int32_t regStart, int32_t regCount, std::span<int32_t> run) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, run);
}
int32_t EmDriver::ReadIn(int32_t regStart, int32_t regCount, std::span<float> run) {
  return ReadRegs(LinkNow(), kFnReadInput, regStart, regCount, run);
}
int32_t EmDriver::WriteHold(int32_t regStart, int32_t regCount, std::span<const int16_t> run) {
  return WriteRegs(LinkNow(), regStart, regCount, run);
}
int32_t EmDriver::WriteHold(int32_t regStart, int32_t regCount, std::span<const int32_t> run) {
  return WriteRegs(LinkNow(), regStart, regCount, run);
}
int32_t EmDriver::WriteHold(int32_t regStart, int32_t regCount, std::span<const float> run) {
  return WriteRegs(LinkNow(), regStart, regCount, run);
}

}  // namespace em
