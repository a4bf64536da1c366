// ViewFMass: the test of the transmitter's own temperature and density against the rig, and its protocol sheet in
// MMITestTD.xls.
#include <cmath>
#include <string>

#include "base/handlewb.h"
#include "base/water.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/mass/mass_protocol.h"
#include "drivers/bitbus_mass/mass/massc.h"
#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "link/device/ovsensor.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;
using stx::office::Block;

namespace {}  // namespace

// Builds one line of fixed-width fields so that the columns stay aligned in the list. A number
// below 10 gets one more space, so 9 gives "  9" and 10 gives " 10". A positive difference gets a
// space where a negative one carries its minus sign.
std::string ViewFMass::TestLine(int32_t k, double t1, double t0, double dt, double et, double r1, double r0, double dr,
                                double er) {
  std::string s = stx::Format(static_cast<double>(k), k < 10 ? "  0" : " 0");
  s += stx::Format(t1, "   00.00");
  s += stx::Format(t0, "  00.00  ");
  if (dt > 0) s += " ";
  s += stx::Format(dt, "0.00  ");
  s += stx::Format(et, "0.00   ");
  s += stx::Format(r1, "  0.00000");
  s += stx::Format(r0, "  0.00000  ");
  if (dr > 0) s += " ";
  s += stx::Format(dr, "0.00000  ");
  s += stx::Format(er, "0.0000");
  return s;
}

// Takes n readings, compares each with the rig and gathers the protocol in memory; the workbook is
// opened only after the series has ended. Returns at once when the interval or the count is below
// 1. mTestCounter marks a running test and is also the way to stop it during the waits.
void ViewFMass::RunTest() {
  const CfgGlobals& c = Cfg();
  if (c.MassTestInterval < 1 || c.MassTestCount < 1) return;
  const int32_t n = c.MassTestCount;
  const int32_t interval = c.MassTestInterval;
  // Busy look; the view-only editors stay enabled.
  const ui::Color kept = BackColor();
  BackColor(kGrey);
  for (QRNEdit* t : {&ParamDev, &ParamUnit, &ParamTest, &ParamCUM, &ParamSUM, &ParamExt}) t->ColorBack(kGrey);
  for (QRNEdit* t : {&ParamDev, &ParamUnit, &ParamTest, &ParamExt}) t->Enabled(false);

  // Rows and columns count from 1. Rows 1 to 13 hold the head, 14 to n + 13 the readings, n + 15
  // to n + 20 the conclusion, signature and date. With n = 10 the readings fill rows 14 to 23 and
  // the verdict stands in row 26. FormatTestSheet uses the same numbers, so a moved row must be
  // changed in both.
  Block table(n + 20, 9);
  std::string ident = "ПР: тип MICRO MOTION, ПП №" + (mSnr ? mSnr->DevNumTxt() : std::string()) + ", ВП №" +
                      (mSnr ? mSnr->SnrNum() : std::string());
  if (mSnr && !mSnr->DiameterTxt().empty()) ident += ", Ду " + mSnr->DiameterTxt();
  const auto& air = SplPubV::Ambient();
  table(1, 1) = Variant("П Р О Т О К О Л   П О В Е Р К И");
  table(3, 1) = Variant(ident);
  table(5, 1) = Variant("Условия проведения поверки");
  table(6, 1) = Variant("Температура воздуха, °C");
  table(6, 5) = Variant(air.AirTemp);
  table(7, 1) = Variant("Отн. влажн. воздуха, %");
  table(7, 5) = Variant(air.AirHumidity);
  table(8, 1) = Variant("Атм. давление, кПа");
  table(8, 5) = Variant(air.AirPressure);
  table(10, 1) = Variant("Тестирование измерения температуры и плотности");
  table(11, 1) = Variant("  №");
  table(11, 2) = Variant("Температура, °C");
  table(11, 6) = Variant("Плотность, кг/л");
  const char* row12[] = {"Измерено", "Измерено", "Абс.", "Допуст.", "Измерено", "Измерено", "Абс.", "Допуст."};
  const char* row13[] = {"прибором", "установкой", "погр-сть", "погр-сть",
                         "прибором", "установкой", "погр-сть", "погр-сть"};
  for (int col = 0; col < 8; ++col) {
    table(12, col + 2) = Variant(row12[col]);
    table(13, col + 2) = Variant(row13[col]);
  }
  table(n + 15, 1) = Variant("Заключение:");
  table(n + 18, 1) = Variant("Подпись лица, проводившего поверку");
  table(n + 18, 7) = Variant(c.Operator);
  const std::string today = stx::DateToString(stx::Today()).substr(0, 10);
  table(n + 20, 1) = Variant("Дата поверки   " + today + " г.");

  TestLB.Move(ParamUnit.Left() + 120, ParamUnit.Top() - 120, ParamUnit.Width() + ParamSUM.Width(),
              ParamUnit.Height() + ParamTest.Height());
  TestLB.Clear();
  TestLB.AddItem("  №      Т1     Т0  Погр.  Доп.          Р1       Р0     Погр.    Доп.");
  TestLB.AddItem(std::string(73, '-'));
  TestLB.Visible(true);

  ++mTestCounter;
  bool failed = false;
  int32_t done = 0;
  bool abandoned = false;
  for (int32_t k = 1; k <= n && !abandoned; ++k) {
    // The first reading is taken at once and the pause comes before each later one, so ten
    // readings have nine pauses.
    if (k > 1) {
      // The interval is split into short waits so that a stop is noticed soon: an interval of 5
      // gives 50 checks of the counter.
      for (int32_t step = 0; step < interval * 10; ++step) {
        ui::Wait(100);
        // The counter was raised before the loop, so a value below 1 here means it was set back
        // during the wait.
        if (mTestCounter < 1) {
          abandoned = true;
          break;
        }
      }
      if (abandoned) break;
    }
    const int row = k + 13;
    table(row, 1) = Variant(k);
    // The rig's side of the row is filled before the transmitter is asked, so a reading that fails
    // leaves a row with the rig's values and tolerances but empty cells for the transmitter and
    // the differences.
    const double t0 = RigTemperature();
    table(row, 3) = Variant(t0);
    const auto& w = SplPubV::Water();
    // The air pressure in kPa is divided by 1000 before the set water pressure is added, so 101.3
    // becomes 0.1013. The outer division brings the density to kg/l, the unit of the column: 998.2
    // becomes 0.9982.
    const double r0 = RulM::WaterDensity(t0, air.AirPressure / 1000 + w.WaterPressureSet) / 1000;
    table(row, 7) = Variant(r0);
    // The temperature tolerance grows with the temperature: a setting of 0.5 allows 0.5 at 0 °C,
    // 0.75 at 10 °C and 1.0 at 20 °C. The density tolerance is constant.
    const double et = c.MassTestErrT * (1 + t0 / 20);
    const double er = c.MassTestErrDens;
    table(row, 5) = Variant(et);
    table(row, 9) = Variant(er);
    float v[2] = {0, 0};
    // Both values come from one exchange, density first and temperature second. A failed read ends
    // the series but not the test: if the fourth of ten fails, done stays 3 and the protocol is
    // still written with a negative verdict.
    if (drv_.ReadWSng(mass::kRegDensTemp, 2, std::span<float>(v, 2)) <= 0) break;
    // The transmitter answers in its own units, so both values are converted to kg/l and °C before
    // they are compared with the rig's.
    const double r1 = mass::DensityKgL(mDensUnitIndex, v[0]);
    const double t1 = mass::TemperatureC(mTempUnitIndex, v[1]);
    table(row, 6) = Variant(r1);
    table(row, 2) = Variant(t1);
    const double dt = t1 - t0, dr = r1 - r0;
    table(row, 4) = Variant(dt);
    table(row, 8) = Variant(dr);
    // A difference equal to the tolerance still passes. One reading outside it decides the verdict
    // for the whole series, as the flag is never cleared.
    if (std::fabs(dt) > et || std::fabs(dr) > er) failed = true;
    TestLB.AddItem(TestLine(k, t1, t0, dt, et, r1, r0, dr, er));
    TestLB.ListIndex(TestLB.ListCount() - 1);
    ++done;
  }
  // An abandoned series leaves no protocol: neither the verdict nor the workbook is touched.
  if (!abandoned) {
    // A series that ended early has not shown the transmitter fit.
    if (done < n) failed = true;
    table(n + 16, 1) =
        Variant(std::string("Преобразователь расхода к дальнейшей эксплуатации") + (failed ? " не " : " ") + "годен.");
    const std::string path = c.MassTestFile;
    std::string refused;
    const auto sheet = SplPubV::OpenWorkbook(path, std::to_string(drv_.MRegRLng(MassC::kSerial)), true,
                                             std::string("Для этого прибора уже есть данные тестирования.") +
                                                 stx::vbCrLf + stx::vbCrLf + "Заменить их новыми данными?",
                                             &refused);
    // A missing sheet is reported only when a reason was given; with an empty text the test ends
    // without a message.
    if (!sheet && !refused.empty())
      ui::MsgBox(std::string("Протокол тестирования не сохранен.") + stx::vbCrLf + stx::vbCrLf + refused,
                 ui::vbExclamation | ui::vbOKOnly, "Тест");
    if (sheet) {
      stx::office::Status st;
      if (auto range = sheet->Span(1, 1, n + 20, 9); range)
        st = range.value()->Value(table);
      else
        st = range.status();
      // Formatting must follow the writing of the values, because FormatTestSheet reads the
      // differences and tolerances back from the cells.
      if (st) FormatTestSheet(sheet, n);
      const auto& keeper = WorkbookWrapper();
      const auto wb = keeper ? keeper->WB() : nullptr;
      if (st && wb) {
        if (stx::files::FileExists(path) && wb->FullName() == path) {
          st = wb->Save();
        } else {
          std::optional<int> format;
          // Excel after version 11 saves to a newer format by default, so the 97-2003 format is
          // named for the .xls file. Older versions get no format.
          if (wb->App() && wb->App()->Version() > 11) format = stx::office::xlExcel8;
          st = wb->SaveAs(path, format);
        }
      }
      // After a successful save the workbook stays open and is shown to the operator, unlike in
      // SaveParams, which closes it.
      if (st && wb) {
        if (wb->App()) (void)wb->App()->Visible(true);
        (void)sheet->Activate();
      } else if (!st) {
        ui::MsgBox(
            std::string("Протокол тестирования не сохранен.") + stx::vbCrLf + stx::vbCrLf + st.error().description,
            ui::vbExclamation | ui::vbOKOnly, "Тест");
      }
    }
  }
  // The look is restored only when the counter comes back to 0. If it was set to 0 during a wait,
  // it becomes -1 here and the window's controls are left alone.
  if (--mTestCounter == 0) {
    TestLB.Visible(false);
    for (QRNEdit* t : {&ParamDev, &ParamUnit, &ParamTest, &ParamCUM, &ParamSUM, &ParamExt}) t->ColorBack(kept);
    BackColor(kept);
    for (QRNEdit* t : {&ParamDev, &ParamUnit, &ParamTest, &ParamExt}) t->Enabled(true);
  }
}

// Works through the sheet from top to bottom with the row numbers of RunTest. The results of the
// single formatting calls are dropped, so a step that fails costs only its own look and the rest
// goes on.
void ViewFMass::FormatTestSheet(const std::shared_ptr<stx::office::Worksheet>& sheet, int32_t n) {
  if (!sheet || n < 1) return;
  namespace xo = stx::office;
  auto span = [&](int r1, int c1, int r2, int c2) -> std::shared_ptr<xo::Range> {
    auto r = sheet->Span(r1, c1, r2, c2);
    return r ? r.value() : nullptr;
  };
  // Applies fn to the range and skips the step when the office does not give one.
  auto each = [&](int r1, int c1, int r2, int c2, const auto& fn) {
    if (auto r = span(r1, c1, r2, c2)) fn(*r);
  };
  // Every source is one merged row: each target row takes its formats and is merged as the source is.
  auto copy = [&](int r1, int c1, int r2, int c2, int s1, int sc1, int s2, int sc2) {
    auto src = span(s1, sc1, s2, sc2);
    for (int r = r1; r <= r2; ++r) {
      if (auto dst = span(r, c1, r, c2); dst && src) {
        (void)dst->CopyFormatsFrom(*src);
        (void)dst->Merge();
      }
    }
  };
  const int last = n + 13;
  each(1, 1, 10, 9, [](xo::Range& r) { (void)r.FontSize(12); });
  each(n + 15, 1, n + 20, 9, [](xo::Range& r) { (void)r.FontSize(12); });
  each(1, 1, 1, 9, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlCenter);
    (void)r.Merge();
    (void)r.Bold(true);
  });
  // Row 1 must be complete by now, since these titles take their size, alignment and bold type
  // from it.
  copy(3, 1, 3, 9, 1, 1, 1, 9);
  copy(10, 1, 10, 9, 1, 1, 1, 9);
  each(5, 1, 5, 5, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlLeft);
    (void)r.IndentLevel(1);
    (void)r.Merge();
    (void)r.Bold(true);
  });
  each(6, 1, 6, 4, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlLeft);
    (void)r.IndentLevel(1);
    (void)r.Merge();
  });
  copy(7, 1, 8, 4, 6, 1, 6, 4);
  each(6, 5, 8, 5, [](xo::Range& r) { (void)r.HorizontalAlignment(xo::xlLeft); });
  each(11, 2, 11, 5, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlCenter);
    (void)r.Merge();
    (void)r.Bold(true);
  });
  copy(11, 6, 11, 9, 11, 2, 11, 5);
  each(12, 2, 13, 9, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlCenter);
    (void)r.FontSize(8);
    (void)r.Italic(true);
  });
  each(14, 1, last, 9, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlRight);
    (void)r.IndentLevel(1);
  });
  // Merges the number column over the three heading rows; only row 11 holds text there, so the
  // merge loses nothing.
  each(11, 1, 13, 1, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlRight);
    (void)r.IndentLevel(1);
    (void)r.Merge();
  });
  each(14, 2, last, 5, [](xo::Range& r) { (void)r.NumberFormat("0.00"); });
  each(14, 6, last, 9, [](xo::Range& r) { (void)r.NumberFormat("0.00000"); });
  // The medium frame goes round the whole table first; the thin lines after it part the headings,
  // the number column and the temperature half from the density half.
  each(11, 1, last, 9, [](xo::Range& r) {
    for (int e : {xo::xlEdgeLeft, xo::xlEdgeTop, xo::xlEdgeRight, xo::xlEdgeBottom}) (void)r.Border(e, xo::xlMedium);
  });
  each(11, 2, 11, 9, [](xo::Range& r) { (void)r.Border(xo::xlEdgeBottom, xo::xlThin); });
  each(11, 1, last, 1, [](xo::Range& r) { (void)r.Border(xo::xlEdgeRight, xo::xlThin); });
  each(11, 5, last, 5, [](xo::Range& r) { (void)r.Border(xo::xlEdgeRight, xo::xlThin); });
  each(14, 1, 14, 9, [](xo::Range& r) { (void)r.Border(xo::xlEdgeTop, xo::xlThin); });
  each(n + 15, 1, n + 15, 9, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlLeft);
    (void)r.IndentLevel(1);
    (void)r.Merge();
  });
  copy(n + 16, 1, n + 16, 9, n + 15, 1, n + 15, 9);
  copy(n + 20, 1, n + 20, 9, n + 15, 1, n + 15, 9);
  // Bold comes after the two copies. Set earlier, it would pass to the verdict and the date as
  // well.
  each(n + 15, 1, n + 15, 9, [](xo::Range& r) { (void)r.Bold(true); });
  each(n + 18, 1, n + 18, 6, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlLeft);
    (void)r.IndentLevel(1);
    (void)r.Merge();
  });
  each(n + 18, 7, n + 18, 9, [](xo::Range& r) {
    (void)r.HorizontalAlignment(xo::xlRight);
    (void)r.IndentLevel(1);
    (void)r.Merge();
  });
  // Widths are fitted once the fonts and number formats that decide them are set. Excel leaves
  // merged cells out of the fitting, so the long titles do not stretch the first column.
  each(1, 1, n + 20, 9, [](xo::Range& r) { (void)r.AutoFitColumns(); });
  xo::PageMargins m;
  m.leftCm = 3.5;
  m.rightCm = m.topCm = m.bottomCm = 1.5;
  (void)sheet->PageSetup(m);
  for (int k = 1; k <= n; ++k) {
    const int row = k + 13;
    auto cell = [&](int col) {
      auto r = sheet->Cells(row, col);
      return r ? r.value() : nullptr;
    };
    // Gives nothing for a cell that cannot be read or is empty, as in the rows after a series that
    // ended early.
    auto value = [&](int col) -> std::optional<double> {
      auto c = cell(col);
      if (!c) return std::nullopt;
      auto v = c->CellValue();
      if (!v || v.value().IsEmpty()) return std::nullopt;
      return stx::CDbl(v.value());
    };
    // Sets a difference in bold when its size exceeds the tolerance, by the same strict comparison
    // as in RunTest: -0.62 against 0.50 is marked, 0.50 against 0.50 is not.
    auto mark = [&](int d, int e) {
      const auto dv = value(d), ev = value(e);
      if (dv && ev && std::fabs(*dv) > *ev)
        if (auto c = cell(d)) (void)c->Bold(true);
    };
    mark(4, 5);
    mark(8, 9);
  }
}
