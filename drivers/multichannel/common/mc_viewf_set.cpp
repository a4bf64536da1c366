// "Установить" of the service windows: the shown channel's standard settings put into the rows, written, read back.
#include <cmath>
#include <string>

#include "base/splpubv.h"
#include "base/unittables.h"
#include "config/settings.h"
#include "drivers/multichannel/common/mc_driver.h"
#include "drivers/multichannel/common/mc_viewf.h"
#include "link/device/pulseguard.h"
#include "platform/basic/variant.h"

namespace mc {

using stx::Variant;

namespace {
// The flow in m3/h at 10.6 m/s through a circle of 1 mm diameter.
constexpr double kQmaxPerMm2 = 0.029970793915247;
// 4000 / pi: K = F 4000 / (pi D^2 6.4) gives F pulses per second at 6.4 m/s.
constexpr double kPulsePerMm2 = 1273.23954473516;
}  // namespace

double ViewFrame::NominalDiameter(double d) {
  const auto& list = SplPubV::DnList();
  if (list.empty()) return d;
  const int32_t last = static_cast<int32_t>(list.size()) - 1;
  int32_t i = SplPubV::NearestIndex(d, list, 1);
  if (i < 0) i = 0;
  double D = list[static_cast<size_t>(i)];
  // The smallest nominal diameter above the pipe's, or the largest one.
  if (i < last && D <= d) D = list[static_cast<size_t>(i + 1)];
  return D;
}

float ViewFrame::PulseConstant(double F, double D, float cap) {
  float K = static_cast<float>((F * kPulsePerMm2) / (D * D * 6.4));
  if (!(K <= cap)) K = cap;
  return static_cast<float>(stx::CDbl(Variant(SplPubV::FormatSignif(K, 2))).value_or(K));
}

void ViewFrame::SetDefaults() {
  // What the operator changed goes first, judged as a write of theirs.
  WriteDevice(false);
  const int32_t c = mCurCh;
  const double d = drv_.MRegWSng(DiameterElem(c));
  // A pipe without a diameter has no flow range nor pulse constant: only what was changed is written.
  if (!(UsesNominalDiameter() || d > 0)) {
    ReadDevice(0);
    return;
  }
  const double D = UsesNominalDiameter() ? NominalDiameter(d) : d;
  auto put = [](QRNEdit& t, int16_t row, const Variant& v) {
    if (row >= 0) t.Value(row, v);
  };
  put(ParamDev, mRowAnsDelay, Variant(Cfg().RtsDelay));
  put(ParamDev, mRowByteDelay, I16(5));
  put(ParamDev, mRowConfig, I16(0));
  put(ParamDev, mRowMeasOn, I16(1));
  put(ParamDev, mRowAgc, I16(1));
  put(ParamDev, mRowVmax, Sng(10.6f));
  put(ParamDev, mRowQlo, Sng(0));
  put(ParamDev, mRowQhi, Variant(D * D * kQmaxPerMm2));
  put(ParamDev, mRowCut, Sng(0));
  const StdOutputs o = StdOutputRows();
  double F = 3000;
  if (o.t) {
    put(*o.t, o.type, I16(3));
    put(*o.t, o.level, I16(1));
    put(*o.t, o.link, I16(3 * (c + 1)));
    put(*o.t, o.pulse, I16(1));
    put(*o.t, o.fmax, Sng(3000));
    if (o.fmax >= 0) F = stx::CDbl(o.t->Value(o.fmax)).value_or(3000);
  }
  LimitFilters();
  if (o.t) put(*o.t, o.kp, Sng(PulseConstant(F, D, PulseCap())));
  put(ParamDev, mRowProbeV, I16(1));
  put(ParamDev, mRowFlo, I16(39));
  put(ParamDev, mRowFhi, I16(44));
  put(ParamGmc, GeoIndexOf("Шероховатость, мм"), Sng(0.01f));
  {
    const PulseGuard::StandardSetUp setUp;
    WriteDevice(true);
  }
  ReadDevice(0);
}

}  // namespace mc
