// The list of the results window: the device's records in groups of one K and P, and the search of the record
// under a click.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/lists.h"
#include "base/splpubv.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "platform/basic/format.h"
#include "platform/ui/text_layout.h"
#include "runs/splistf.h"

namespace ui = stx::ui;

namespace {

// Kr and Pr of a group agree to 1e-6 relative (absolute for a group value of 0).
bool Differs(double value, double group) {
  const double d = std::fabs(value - group);
  return group == 0 ? d > 1e-6 : d > 1e-6 * std::fabs(group);
}

std::string Number(double v, const char* pattern) {
  // A run without a run time or a reference volume has no number to show.
  return std::isfinite(v) ? stx::FormatShown(v, pattern) : std::string("###");
}

}  // namespace

bool SplListF::PrintRight(const std::string& text, double right, double columnLeft) {
  for (const std::string& t : {text, std::string("###")}) {
    const double x = right - TextWidth(t);
    if (x < columnLeft) continue;
    CurrentX(x);
    Print(t, false);
    return true;
  }
  return false;
}

void SplListF::ProtocolShow() {
  Load();
  DrawFrame();
  hitLine_ = -1;
  const ui::Color fore = ForeColor();
  const ui::Color back = BackColor();
  const ui::Color text = back < 0x1000000 ? (back ^ 0xFFFFFF) : fore;
  Line(b_, hdrHeight_, rightEdge_, listBottom_, back, true, true);

  std::vector<const ProtValues*> values;
  const FitInput in = MakeFitInput(values);
  const std::vector<ProtRecord*> recs = RangeRecords();
  if (!CurDev() || recs.empty()) {
    lastShown_ = firstShown_ - 1;
    VScroll1.Visible(false);
    return;
  }
  if (col2_ > scrollX_) return;
  const double flowEdge = std::min(col3_, scrollX_);
  const double errEdge = std::min(col4_, scrollX_);
  const double recEdge = std::min(col4_ + w4_, scrollX_);
  const CfgGlobals& cfg = Cfg();
  const bool sound = SplPubV::Lists().CalcType == 9;
  const double line = 2 * b_;

  // The flows the calculated pair was determined at stand at the foot of the list, on lines of their own: the
  // whole sentence is what the operator reads before writing the pair, so a list narrower than it wraps it at its
  // blanks rather than hiding it.
  const std::string determined = DeterminedText();
  const std::vector<std::string> foot =
      determined.empty()
          ? std::vector<std::string>()
          : ui::WrapText(determined, scrollX_ - col1_, [this](std::string_view s) { return TextWidth(s); });
  const double limit = textLimit_ - line * static_cast<double>(foot.size());
  double y = hdrHeight_ + b_;
  double groupK = -1e13, groupP = -1e13;
  int32_t groupMode = -3;
  int32_t pos = std::max(firstShown_, indexBeg_);
  lastShown_ = pos - 1;
  while (y <= limit && pos <= indexEnd_) {
    ProtRecord& rec = *recs[static_cast<size_t>(pos - indexBeg_)];
    if (Differs(rec.KVal, groupK) || Differs(rec.PVal, groupP) || rec.RangeMode != groupMode) {
      groupK = rec.KVal;
      groupP = rec.PVal;
      groupMode = rec.RangeMode;
      const ui::Font font = GetFont();
      ui::Font head = font;
      head.bold = head.italic = true;
      SetFont(head);
      ForeColor(text);
      std::string h = std::string(sound ? "  ФС=" : "  K=") + SplPubV::FormatSignif(rec.KVal, 7) +
                      (sound ? ",  ДЗ=" : ",  P=") + SplPubV::FormatSignif(rec.PVal, 7);
      if (rec.RangeMode > 0) h += " МД!!!";
      if (col2_ + TextWidth(h) > scrollX_) h = "###";
      if (col2_ + TextWidth(h) <= scrollX_) {
        CurrentX(col2_);
        CurrentY(y);
        Print(h, false);
      }
      SetFont(font);
      y += line;
      continue;
    }
    rec.PlotY = static_cast<float>(y);
    const ui::Color flowColor = rec.RangeMode > 0 ? kMultiRangeColor : text;
    ForeColor(flowColor);
    CurrentX(col1_);
    CurrentY(y);
    Print(rec.InCalc != 0 ? " + " : " - ", false);
    const double flow = rec.TmlVolume / rec.WorkTime * cfg.FlowTimeMul / cfg.FlowVolDiv;
    if (!PrintRight("  " + Number(flow, "0.000"), flowEdge, col2_)) {
      // The flow does not fit even as "###": the rest of the run goes on the next line.
      y += line;
      CurrentY(y);
    }
    ForeColor(text);
    const double err = (rec.Volume / rec.TmlVolume - 1) * 100;
    if (PrintRight("  " + Number(err, "0.00 "), errEdge, col3_) && result_ >= 0) {
      if (const auto recalc = calc_.RecalcError(in, rec, k_, p_)) {
        ForeColor(kRecalcColor);
        PrintRight(stx::FormatShown(*recalc, "0.00 "), recEdge, col4_);
      }
    }
    lastShown_ = pos;
    ++pos;
    y += line;
  }
  ForeColor(text);
  for (size_t i = 0; i < foot.size(); ++i) {
    CurrentX(col1_);
    CurrentY(limit + line * static_cast<double>(i + 1));
    Print(foot[i], false);
  }
  ForeColor(fore);
  VScroll1.Visible(firstShown_ > indexBeg_ || lastShown_ < indexEnd_);
}

int32_t SplListF::HitRecord(double y) {
  const std::vector<ProtRecord*> recs = RangeRecords();
  const int32_t first = std::max(firstShown_, indexBeg_);
  const int32_t last = std::min(lastShown_, indexEnd_);
  if (recs.empty() || last < first) return -1;
  auto lineY = [&](int32_t pos) { return static_cast<double>(recs[static_cast<size_t>(pos - indexBeg_)]->PlotY); };
  int32_t pos = hitLine_ >= first && hitLine_ <= last ? hitLine_ : first;
  // The lines lie downward in position order: walk from the last hit to the line that starts at or above y.
  if (lineY(pos) <= y) {
    while (pos < last && lineY(pos + 1) <= y) ++pos;
  } else {
    while (pos > first && lineY(pos) > y) --pos;
    if (lineY(pos) > y) return -1;
  }
  if (y >= lineY(pos) + 2 * b_) return -1;
  return pos;
}
