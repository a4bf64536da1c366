// The recomputed error of CalcKPC and the records of a journal range.
#include <cmath>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/basic/format.h"
#include "rig/rulm.h"
#include "runs/calckp.h"

std::optional<double> CalcKPC::RecalcError(const FitInput& in, const ProtValues& rec, double K, double P) const {
  const double g = rec.Volume / rec.WorkTime;
  const double q = rec.TmlVolume / rec.WorkTime;
  // The record's own pair is its group's: a group shares one pair to within 1e-6.
  const double Kg = rec.KVal;
  const double Pg = rec.PVal;
  double value;
  switch (in.Row.CalcType) {
    case 0:
    case 7:
      if (Kg == 0) return std::nullopt;
      value = ((K * (60 * g - Pg) / Kg + P) / (60 * q) - 1) * 100;
      break;
    case 1:
    case 6:
      if (Kg == 0) return std::nullopt;
      value = ((K * ((Pg - P) * RowPFactor + 3.6 * g / Kg)) / (3.6 * q) - 1) * 100;
      break;
    case 2: {
      const double D = in.Row.DiameterVal;
      if (D <= 0) return std::nullopt;
      const CfgGlobals& cfg = Cfg();
      const double TM = cfg.FlowTimeMul, VD = cfg.FlowVolDiv;
      double term = 0;
      // A run without a run time has no flow to put into the rule. Otherwise a rule without a value (no K, no
      // flow) leaves the device no flow: the run shows -100 %.
      if (rec.WorkTime == 0) return std::nullopt;
      const double v = RulM::K3Rule(D, g * TM / VD, Kg, Pg, term);
      value = ((term * P + K) * v / (q * TM / VD) - 1) * 100;
      break;
    }
    case 3:
      if (Kg == 0) return std::nullopt;
      value = (((K * (3.6 * g - Pg) / Kg + P) * 16.666667) / (60 * q) - 1) * 100;
      break;
    case 9: {
      // K is the sound speed the meter takes for the water: the fit has the meter read in proportion to
      // sqrt(K² - c²), so the column predicts the reading by the same law, or it would contradict the fit it shows.
      const double c = RulM::WaterSoundSpeed(rec.WaterTemp);
      const double ratio = (K * K - c * c) / (Kg * Kg - c * c);
      if (Kg * Kg == c * c || ratio < 0) return std::nullopt;
      value = ((std::sqrt(ratio) * g) / q - 1) * 100;
      break;
    }
    default:
      return std::nullopt;
  }
  // A run without a run time or a reference volume has no error to show.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string> CalcKPC::ErrTexts(const FitInput& in, double K, double P) const {
  std::vector<std::string> texts(in.Records.size());
  if (Result < 0) return texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (const auto err = RecalcError(in, *in.Records[i], K, P)) texts[i] = stx::FormatShown(*err, "0.00 ");
  }
  return texts;
}

std::vector<const ProtValues*> JournalRange(int32_t first, int32_t last) {
  const std::vector<ProtRecord>& records = PrtclFun::ProtRecords();
  const std::vector<int32_t>& index = PrtclFun::ProtIndex();
  std::vector<const ProtValues*> out;
  if (first < 0 || last < first || static_cast<std::size_t>(last) >= index.size()) return out;
  out.reserve(static_cast<std::size_t>(last - first) + 1);
  for (int32_t pos = first; pos <= last; ++pos) {
    const int32_t n = index[static_cast<std::size_t>(pos)];
    if (n < 0 || static_cast<std::size_t>(n) >= records.size()) return {};
    out.push_back(&records[static_cast<std::size_t>(n)]);
  }
  return out;
}
