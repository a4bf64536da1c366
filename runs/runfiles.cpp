/*
 * Turns each monitor cycle's flow into running statistics, a pipe velocity and a comma-separated
 * record, builds the header block of the pulse test, and appends lines to a log file. The
 * statistics live in the device row: MonStatStep reads the previous mean there and returns the new
 * one, which has to be in SpendAve before the next cycle. Text is converted to code page 1251 only
 * as it is written.
 */
#include "runs/runfiles.h"

#include <cmath>

#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/basic/variant.h"
#include "platform/text/codepage.h"
#include "platform/ui/services.h"

namespace RunFiles {

std::string Num(double v) { return stx::CStr(stx::Variant(v)); }

double MonStatStep(OvSensor& s, double f, int32_t n) {
  s.Spend(f);
  if (n <= 1) {
    s.SpendMax(f);
    s.SpendMin(f);
    s.SpendS2(0);
    s.SpendVar(0);
    return f;
  }
  if (f < s.SpendMin()) s.SpendMin(f);
  if (f > s.SpendMax()) s.SpendMax(f);
  const double dn = n;
  const double delta = f - s.SpendAve();
  // Updates the sum of squared deviations without keeping earlier flows, so it needs the mean from
  // before this cycle. Flows 10 and then 14: delta 4, sum 16 * 1 / 2 = 8, mean 12, SpendSgm sqrt(8
  // / 1) = 2.83.
  s.SpendS2(s.SpendS2() + delta * delta * (dn - 1) / dn);
  const double mean = s.SpendAve() + delta / dn;
  s.SpendSgm(std::sqrt(s.SpendS2() / (dn - 1)));
  // Half the spread in percent of the mean: minimum 10, maximum 14 and mean 12 give 16.7. A mean
  // of zero or less gives 0 instead of a division by zero or a negative variation.
  s.SpendVar(mean > 0 ? (s.SpendMax() - s.SpendMin()) / mean * 50 : 0);
  return mean;
}

double FlowVelocity(double q, double d, double flowVolDiv, double flowTimeMul) {
  if (d <= 0 || flowTimeMul == 0) return 0;
  return q / (d * d * 0.000785398163397448) * flowVolDiv / flowTimeMul;
}

std::string MonitorRecord(stx::Date when, const OvSensor& s, double mean) {
  // Stays empty for a row without a diameter; the record still has its thirteen fields.
  std::string diameter;
  if (s.Diameter()) diameter = stx::CStr(s.Diameter()->Value());
  const std::vector<std::string> fields = {stx::Format(when, "dd.mm.yyyy"),
                                           stx::Format(when, "Hh:Nn:Ss"),
                                           s.DevName(),
                                           s.DevNumTxt(),
                                           std::to_string(s.Link()),
                                           Num(s.Spend()),
                                           Num(mean),
                                           Num(s.SpendVar()),
                                           Num(s.SpendMax()),
                                           Num(s.SpendMin()),
                                           Num(s.SpendS2()),
                                           Num(s.ErrCur()),
                                           diameter};
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += fields[i];
  }
  return line;
}

void TestHeads::Add(const OvSensor& s) {
  impulse.append(",").append(s.ImpulseWOutTxt());
  // The pair the meter counts with, not one only typed into the row.
  k.append(",").append(s.PairIsMeters() ? s.KTxt() : s.MeterK().Txt);
  p.append(",").append(s.PairIsMeters() ? s.PTxt() : s.MeterP().Txt);
  serial.append(",№").append(s.DevNumTxt());
}

std::vector<std::string> TestHeads::Block(stx::Date when) const {
  return {"", stx::Format(when, "dd.mm.yyyy Hh:Nn:Ss"), impulse, k, p, "", serial};
}

bool LogFile::Open() {
  if (file_.IsOpen()) return true;
  const std::string path = path_ ? path_() : std::string();
  // An empty path is treated like a file that cannot be opened, and reported.
  if (!path.empty() && file_.Open(path, stx::files::OpenMode::Append, stx::files::kShareRead)) return true;
  Report(std::string("Не удалось открыть файл <").append(path).append(">."));
  return false;
}

bool LogFile::Write(const std::vector<std::string>& lines) {
  if (!Open()) return false;
  std::string bytes;
  for (const std::string& l : lines) bytes.append(stx::Utf8ToCp1251(l)).append("\r\n");
  if (file_.Write(bytes)) return true;
  // Closes only the file, not through Close(), which would clear reported_ and bring the message
  // box up again on every failing cycle. The next Write tries to open the file anew.
  file_.Close();
  Report(std::string("Ошибка записи в файл <").append(path_ ? path_() : std::string()).append(">."));
  return false;
}

void LogFile::Close() {
  file_.Close();
  reported_ = false;
}

void LogFile::Report(const std::string& text) {
  if (reported_) return;
  reported_ = true;
  stx::ui::MsgBox(text, stx::ui::vbExclamation, stx::ui::AppTitle());
}

}  // namespace RunFiles
