#include "app/core/orvantgf.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <vector>

#include "link/rs232qrn.h"
#include "native/bind/nativebind.h"
#include "platform/ui/ui.h"

namespace ui = stx::ui;

namespace OrvantGf {

namespace {

std::function<std::string()>& SeparatorSource() {
  static std::function<std::string()> source;
  return source;
}

// The decimal point of the user's numeric locale, as the environment names it. A locale that is not installed
// falls back to the C locale's "." (the system could not format with it either).
std::string LocaleSeparator() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  std::string sep = radix ? radix : ".";
  freelocale(loc);
  return sep.empty() ? std::string(".") : sep;
}

}  // namespace

float HScrollHeight() { return static_cast<float>(ui::HScrollHeight()); }
float VScrollWidth() { return static_cast<float>(ui::VScrollWidth()); }

std::string SystemDecimalSeparator() { return SeparatorSource() ? SeparatorSource()() : LocaleSeparator(); }

void SetDecimalSeparatorSource(std::function<std::string()> source) { SeparatorSource() = std::move(source); }

bool BadDecimalSep() {
  // "0." formatted by the system is "0" followed by its separator; its last character is compared.
  std::string text = "0";
  text += SystemDecimalSeparator();
  return text.back() != '.';
}

void PrintFormImage(ui::Form& frm, double maxScale) {
  const double m = maxScale <= 0 ? 1 : maxScale;
  const double widthPx = frm.Width() / ui::TwipsPerPixelX();
  const double heightPx = frm.Height() / ui::TwipsPerPixelY();
  if (widthPx < 1 || heightPx < 1) return;
  const std::string prompt = std::string("Распечатать форму") + ui::vbCrLf + "<" + frm.Caption() + ">?";
  if (ui::MsgBox(prompt, ui::vbYesNo | ui::vbSystemModal, ui::AppTitle()) != ui::vbYes) return;
  const double W = widthPx / ui::ScreenPixelsPerMmX();
  const double H = heightPx / ui::ScreenPixelsPerMmY();
  const ui::Picture picture = ui::CaptureForm(frm);
  const auto printer = ui::DefaultPrinter();
  // The operator asked for the print: one that cannot be made is told, not dropped in silence.
  const auto failed = [&frm](const char* why) {
    ui::MsgBox(std::string("Форма <") + frm.Caption() + "> не распечатана." + ui::vbCrLf + why,
               ui::vbExclamation | ui::vbSystemModal, ui::AppTitle());
  };
  if (!printer) return failed("Принтер не установлен.");
  const double Pw = printer->pageWidthMm, Ph = printer->pageHeightMm;
  double s = std::min((Pw - 45) / W, (Ph - 30) / H);
  bool turned = false;
  if (s < m) {
    const double s2 = std::min((Ph - 45) / W, (Pw - 30) / H);
    if (s2 > s) {
      s = s2;
      turned = true;
    }
  }
  if (maxScale > 0 && s > maxScale) s = maxScale;
  ui::PrintPlacement at;
  at.leftMm = 35;
  at.topMm = 15;
  at.widthMm = W * s;
  at.heightMm = H * s;
  at.landscape = turned;
  if (!ui::PrintPicture(picture, frm.Caption(), at)) failed("Принтер не принял задание.");
}


}  // namespace OrvantGf

namespace SplPubV {

void MarkLabel(ui::Label* label, int backStyle) {
  if (!label) return;
  label->BackStyle(backStyle);
  label->Refresh();
}

void WriteRtsDelay(int16_t& delay) {
  std::vector<uint8_t> frame(11, 0);
  const int16_t value = delay;
  stx::native::orvantcf::PQPutInt(frame.data(), 2, 1, &value);
  frame[0] = 0;  // the broadcast address
  std::vector<uint8_t> answer;
  DevLine().AskModBus(frame, answer, 2, false, 8);
}

}  // namespace SplPubV
