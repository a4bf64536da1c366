#include "documents/prtdocf.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "config/cfgsavem.h"
#include "config/settings.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/ui/system.h"
#include "platform/ui/text_layout.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kTitles[] = {"Поверитель", "Директорий", "Файл", "Журнал", "Эталон", "Ед. измер."};
constexpr const char* kUnits[] = {"л/мин", "м3/час", "м3/с", "л/с"};
constexpr const char* kShown = " Показывать";
constexpr const char* kNotShown = " Не показывать";
constexpr const char* kDataFilter =
    "Текстовые файлы|*.txt|Архивные протоколы(*.0*)|*.0*|Специальные(*.m*,*.w*,*.g*)|*.m*;*.w*;*.g*|Все файлы|*.*";
constexpr const char* kJournalFilter = "Книга Excel|*.xls;*.xlt";

// Design places of the command buttons: caption, left, top, width.
struct CmdDesign {
  const char* caption;
  double left, top, width;
};
constexpr CmdDesign kCmds[] = {
    {"Печать", 120, 3000, 2640},   {"Печать 2-x экз.", 120, 3480, 2640}, {"Просмотр", 120, 3960, 1320},
    {"Паспорта", 1380, 3960, 1380}, {"Стендикс", 2760, 3000, 2640},       {"Монитор", 2760, 3480, 2640},
    {"Коды АЦП", 2820, 3960, 2580}, {"Наклейки", 120, 4440, 1320},        {"Журнал", 1320, 4440, 1440},
    {"Контр. точки", 2760, 4440, 1320}, {"Ген. протокола", 4080, 4440, 1320}};
constexpr int kCmdCount = 11;
constexpr double kCmdHeight = 480;
// Front to back.
constexpr int kStacking[] = {4, 0, 1, 2, 7, 8, 5, 9, 6, 3, 10};

constexpr double kRowTop = 120, kRowStep = 480, kTitleLeft = 120, kTitleWidth = 1440;
constexpr double kValueLeft = 1560, kValueWidth = 3960, kValueHeight = 480;

std::string Separator() { return "/"; }

// The caption of a row that shows a path: " " and the path whole where it fits the label's width on one line. A
// label wraps a text wider than itself between characters, and its second line lies below the row: a path that does
// not fit is cut before one of its folders instead, "..." standing for the leading ones, keeping as many trailing
// folders as fit (a path cut inside a folder's name would name another folder). A last name too wide even alone keeps
// its end.
std::string PathCaption(const ui::Label& label, const std::string& path) {
  const ui::Font& font = label.GetFont();
  // A blank's slack for the rounding of the label's width to whole pixels.
  const double room = label.Width() - ui::MeasureTextWidth(font, " ");
  const auto fits = [&](const std::string& text) { return ui::MeasureTextWidth(font, text) <= room; };
  const std::string whole = " " + path;
  if (fits(whole)) return whole;
  constexpr const char* kCut = " ...";
  const size_t lastName = path.size() > 1 ? path.find_last_of('/', path.size() - 2) : std::string::npos;
  for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= lastName;
       slash = path.find('/', slash + 1)) {
    const std::string cut = kCut + path.substr(slash);
    if (fits(cut)) return cut;
  }
  std::u32string tail = ui::ToU32(lastName == std::string::npos ? path : path.substr(lastName));
  while (tail.size() > 1 && !fits(kCut + ui::ToUtf8(tail))) tail.erase(0, 1);
  return kCut + ui::ToUtf8(tail);
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

std::string& VerifierName() {
  static std::string name;
  return name;
}

std::string& DocDate() {
  static std::string date;
  return date;
}

namespace {

// Whether the operator has been told this start that the designated PDF printer is not installed.
bool& PdfMissingTold() {
  static bool told = false;
  return told;
}

}  // namespace

PrtDocF::Shell& PrtDocF::GetShell() {
  static Shell shell;
  return shell;
}

void PrtDocF::SetShell(Shell shell) {
  GetShell() = std::move(shell);
  PdfMissingTold() = false;
}

std::string PrtDocF::DesignatedPdfPrinter() {
  const Shell& shell = GetShell();
  return shell.PdfPrinterName ? shell.PdfPrinterName() : std::string();
}

std::string PrtDocF::InstalledPdfPrinter() {
  const std::string name = DesignatedPdfPrinter();
  if (name.empty()) return {};
  const std::vector<std::string> printers = ui::Printers();
  return std::find(printers.begin(), printers.end(), name) != printers.end() ? name : std::string();
}

PrtDocF::PrtDocF() : Form("PrtDocF") {
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  drag_.Attach();
  lblValue.On(&ui::Widget::OnClick, [this](int i) { ValueClick(i); });
  opUnitM.On(&ui::Widget::OnClick, [this](int i) { UnitClick(i); });
  pbCmd.On(&ui::Widget::OnClick, [this](int i) { CommandClick(i); });
  txtChecker.OnGotFocus = [this] { editHasFocus_ = true; };
  txtChecker.OnLostFocus = [this] { editHasFocus_ = false; };
  txtChecker.OnChange = [this] { CheckerChange(); };
  txtChecker.OnKeyDown = [this](int& KeyCode, int) { CheckerKeyDown(KeyCode); };
  lstChecker.OnClick = [this] { txtChecker.Text(lstChecker.Text()); };
  lstChecker.OnDblClick = [this] {
    matchIndex_ = lstChecker.ListIndex();
    EditNameFinished(true);
  };
  lstChecker.OnKeyDown = [this](int& KeyCode, int) { ListKeyDown(KeyCode); };
}

PrtDocF::~PrtDocF() { Drop(); }

void PrtDocF::Design() {
  MDIChild(true);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  BorderStyle(ui::vbSizable);
  Caption("Документы");
  BackColor(kBackColor);
  Move(0, 0, 7035, 5040);

  ui::Font title = ui::MakeFont("Times New Roman", 12, true);
  title.underline = true;
  for (int i = 0; i < 6; ++i) {
    ui::Label& t = lblTitle[i];
    t.SetFont(title);
    t.ForeColor(0xE0FFC0);
    t.BackStyle(ui::vbTransparent);
    t.Caption(kTitles[i]);
    t.Move(kTitleLeft, kRowTop + i * kRowStep, kTitleWidth, kValueHeight);
  }
  for (int i = 0; i < 5; ++i) {
    ui::Label& v = lblValue[i];
    v.SetFont(ui::MakeFont("Arial", 12, true));
    v.ForeColor(ui::vbWindowText);
    v.BackColor(0xC0E0FF);
    v.BackStyle(ui::vbOpaque);
    v.Move(kValueLeft, kRowTop + i * kRowStep, kValueWidth, kValueHeight);
  }
  for (int i = 0; i < 4; ++i) {
    ui::OptionButton& o = opUnitM[i];
    o.SetFont(ui::MakeFont("Times New Roman", 11.25));
    o.BackColor(0xC0E0FF);
    o.Caption(kUnits[i]);
    o.Move(kValueLeft + i * (kValueWidth / 4), kRowTop + 5 * kRowStep, kValueWidth / 4, 360);
  }
  for (ui::Control* c : std::initializer_list<ui::Control*>{&txtChecker, &lstChecker}) {
    c->SetFont(ui::MakeFont("Arial", 12, true));
    c->Visible(false);
  }
  txtChecker.Move(kValueLeft, kRowTop, kValueWidth, kValueHeight);
  lstChecker.Move(kValueLeft, kRowTop + kRowStep, kValueWidth, 2400);
  lstChecker.Sorted(true);

  for (int i = 0; i < kCmdCount; ++i) {
    OvValBox::PButton& b = pbCmd[i];
    b.Move(kCmds[i].left, kCmds[i].top, kCmds[i].width, kCmdHeight);
    b.Caption(kCmds[i].caption);
    b.ColorBack(0x202000);
    b.ColorText(0xE0E0E0);
    b.ColorBackM(0xFFFF00);
    b.ColorTextM(i == 7 ? 0x008000 : 0x0000C0);
    b.ColorBorder(0x808000);
    b.BorderWidth(3);
    b.DskVisible(false);
    b.SetFont(ui::MakeFont("Times New Roman", 12));
  }
  for (int k = kCmdCount - 1; k >= 0; --k) pbCmd[kStacking[k]].ZOrder(ui::vbBringToFront);
  // "Паспорта" and "Ген. протокола" run nothing and lie under the widened buttons, whose rounded corners and narrower
  // widths would still show slivers of them between and beside the buttons: they are not shown at all.
  pbCmd[3].Visible(false);
  pbCmd[10].Visible(false);
}

// ---------------------------------------------------------------------------------------------------- window

void PrtDocF::FormLoad() {
  if (ui::MDIForm* m = ui::TheMDIForm()) Icon(m->Icon());
  closingByProgram_ = false;
  bool placed = false;
  if (WindowState() != ui::vbMinimized) {
    if (const WinPosRec* p = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth)) {
      Move(p->Left, p->Top, p->Width, Height());
      placed = true;
    } else {
      ui::PlaceAsMdiDefault(*this);
    }
  }
  fixedWidth_ = 2 * lblTitle[0].Left() + lblTitle[0].Width() + (Width() - ScaleWidth());
  contentHeight_ = lblTitle[0].Top() + pbCmd[kCmdCount - 1].Top() + pbCmd[kCmdCount - 1].Height();

  CfgGlobals& cfg = Cfg();
  lstChecker.Clear();
  const int32_t n = static_cast<int32_t>(cfg.CheckerList.size()) - 1;
  for (int32_t i = 0; i <= n; ++i) lstChecker.AddItem(cfg.CheckerList[static_cast<size_t>(i)]);
  if (cfg.CheckerIndex > n) cfg.CheckerIndex = -1;
  lstChecker.SetCurSel(cfg.CheckerIndex);
  lstChecker.Left(lblValue[0].Left());
  txtChecker.Left(lblValue[0].Left());
  VerifierName() = lstChecker.ListIndex() >= 0 ? lstChecker.Text() : std::string();

  dataFolder_ = cfg.WorkDir;
  if (dataFolder_.empty() || dataFolder_.back() != '/') dataFolder_ += Separator();
  dataFileName_ = "Protocol.txt";
  SetDataFile(dataFolder_ + "Protocol.txt");

  ShowValues();
  if (WindowState() == ui::vbNormal) FitValues(placed);
  if (cfg.FlowUnit >= 0 && cfg.FlowUnit < 4) opUnitM[cfg.FlowUnit].Value(true);
  pdfRoute_ = !InstalledPdfPrinter().empty();
  if (pdfRoute_) {
    pbCmd[0].Caption("Печать на обычный принтер");
    pbCmd[1].Caption("Печать на PDF-принтер");
  }
  FormResize();
  // A designated printer the platform does not list leaves the design captions: without a word the operator would
  // not know why the PDF output is not offered. Once a start is enough; every later load keeps quiet.
  const std::string named = DesignatedPdfPrinter();
  if (!pdfRoute_ && !named.empty() && !PdfMissingTold()) {
    PdfMissingTold() = true;
    ui::MsgBox(kPdfMissingHead + named + kPdfMissingTail, ui::vbOKOnly | ui::vbExclamation);
  }
}

void PrtDocF::ShowValues() {
  lblValue[0].Caption(" " + VerifierName());
  lblValue[2].Caption(" " + dataFileName_);
  lblValue[4].Caption(Cfg().TmplShow == 1 ? kShown : kNotShown);
  ShowPaths();
}

void PrtDocF::ShowPaths() {
  lblValue[1].Caption(PathCaption(lblValue[1], dataFolder_));
  lblValue[3].Caption(PathCaption(lblValue[3], Cfg().JournalFile));
}

double PrtDocF::LaidOutHeight() const {
  // The frame's own height: a window sized below its frame has no client area to subtract.
  return (2.0 * BorderPixels() + CaptionPixels()) * ui::TwipsPerPixelY() + contentHeight_;
}

void PrtDocF::FitValues(bool placed) {
  const ui::MDIForm* main = MDIParent();
  if (!main || main->ScaleWidth() <= 0 || main->ScaleHeight() <= 0) return;
  const double least = fixedWidth_ + 3000;
  // The window reaches below the work area (it is taller than a small one), or another does: the area shows its
  // vertical bar over its right edge, and a window under the bar would need a horizontal one for its right edge.
  double areaW = main->ScaleWidth();
  bool barShown = Top() + LaidOutHeight() > main->ScaleHeight();
  for (const ui::Form* f : main->MDIChildren())
    if (f != this && f->Visible()) barShown = barShown || f->Top() + f->Height() > main->ScaleHeight();
  if (barShown) areaW -= ui::VScrollWidth();
  double width = std::max(Width(), least);
  if (!placed) {
    // Without a place of its own the window opens wide enough for its values read whole (the program's folder deep
    // in the operator's home), as far as the work area allows; a width the operator gave it stays his, the paths then
    // cut as they fit.
    const std::string shown[] = {" " + VerifierName(), " " + dataFolder_, " " + dataFileName_, " " + Cfg().JournalFile,
                                 lblValue[4].Caption()};
    double value = 0;
    for (int i = 0; i < 5; ++i) value = std::max(value, ui::MeasureTextWidth(lblValue[i].GetFont(), shown[i] + "  "));
    width = std::max(width, std::min(fixedWidth_ + value, areaW));
  }
  // A place kept from a larger screen, or the widening, would reach beyond the area's right edge.
  width = std::max(least, std::min(width, areaW));
  const double left = std::clamp(Left(), 0.0, std::max(0.0, areaW - width));
  if (width != Width() || left != Left()) Move(left, Top(), width, Height());
}

void PrtDocF::FormResize() {
  if (WindowState() != ui::vbNormal || !Visible() || layingOut_) return;
  layingOut_ = true;
  double width = Width();
  if (width < fixedWidth_ + 3000) width = fixedWidth_ + 3000;
  const double height = LaidOutHeight();
  if (width != Width() || height != Height()) Move(Left(), Top(), width, height);

  const double w = Width() - fixedWidth_;
  for (int i = 0; i < 5; ++i) lblValue[i].Width(w);
  ShowPaths();
  txtChecker.Move(txtChecker.Left(), lblValue[0].Top(), w, txtChecker.Height());
  lstChecker.Move(lstChecker.Left(), lblValue[1].Top(), w, std::max(0.0, ScaleHeight() - lblValue[1].Top()));

  const int tpp = ui::TwipsPerPixelX();
  const double bw = std::floor(w / (4.0 * tpp)) * tpp;
  const double left0 = lblValue[0].Left();
  for (int i = 0; i < 4; ++i) {
    ui::OptionButton& o = opUnitM[i];
    o.Move(left0 + i * bw, o.Top(), i == 3 ? lblValue[0].Width() - 3 * bw : bw, o.Height());
  }

  const double L = pbCmd[0].Left();
  const double C = (ScaleWidth() - 2 * L) / 2;
  const double M = L + C;
  for (int i = 0; i < kCmdCount; ++i) pbCmd[i].Width(C);
  for (int i : {4, 5, 6, 9}) pbCmd[i].Left(M);
  pbCmd[7].Width(C / 2);
  pbCmd[8].Move(M - C / 2, pbCmd[8].Top(), C / 2, pbCmd[8].Height());
  layingOut_ = false;
}

void PrtDocF::FormQueryUnload() {
  if (WindowState() != ui::vbMinimized) StorePlace(kSlot, *this);
  dialogMade_ = false;
  drag_.Stop();
  if (excWB_) {
    // Closed as the operator would close it: its handler lets the office go. An office already gone has nothing
    // more to close.
    (void)excWB_->Close();
    Drop();
  }
  SaveCheckerList();
  Cfg().CheckerIndex = lstChecker.ListIndex();
}

// ---------------------------------------------------------------------------------------------------- rows

void PrtDocF::ValueClick(int index) {
  switch (index) {
    case 0: StartCheckerEdit(); break;
    case 1:
    case 2: ChooseDataFile(); break;
    case 3: ChooseJournal(); break;
    case 4:
      Cfg().TmplShow = 1 - Cfg().TmplShow;
      lblValue[4].Caption(Cfg().TmplShow == 1 ? kShown : kNotShown);
      break;
    default: break;
  }
}

void PrtDocF::UnitClick(int index) { CfgSaveM::SetFlowUnit(static_cast<int16_t>(index)); }

void PrtDocF::MakeOpenDialog() {
  if (dialogMade_) return;
  dlgOpen.Filter(kDataFilter);
  dlgOpen.DialogTitle(" Выбор файла");
  dlgOpen.FilterIndex(1);
  dlgOpen.FileName("");
  dialogMade_ = true;
}

void PrtDocF::ChooseDataFile() {
  MakeOpenDialog();
  dlgOpen.InitDir(dataFolder_);
  if (!dlgOpen.ShowOpen() || dlgOpen.FileName().empty()) return;
  const std::string path = dlgOpen.FileName();
  dataFileName_ = dlgOpen.FileTitle();
  SetDataFile(path);
  const size_t slash = dataFile_.find_last_of('/');
  dataFolder_ = slash == std::string::npos ? std::string() : dataFile_.substr(0, slash + 1);
  lblValue[2].Caption(" " + dataFileName_);
  ShowPaths();
}

void PrtDocF::ChooseJournal() {
  dialogMade_ = true;
  dlgOpen.Filter(kJournalFilter);
  dlgOpen.DialogTitle(" Выбор файла журнала");
  dlgOpen.FilterIndex(1);
  dlgOpen.InitDir(Cfg().JournalFile);
  dlgOpen.FileName(Cfg().JournalFile);
  if (dlgOpen.ShowOpen() && !dlgOpen.FileTitle().empty()) {
    Cfg().JournalFile = dlgOpen.FileName();
    ShowPaths();
  }
  dialogMade_ = false;  // the next data-file choice sets the dialog up anew
}

// ---------------------------------------------------------------------------------------------------- checker

void PrtDocF::StartCheckerEdit() {
  nameMatched_ = true;
  matchIndex_ = lstChecker.ListIndex();
  txtChecker.ForeColor(kNameMatched);
  txtChecker.Visible(true);
  txtChecker.ZOrder(ui::vbBringToFront);
  txtChecker.SetFocus();
  txtChecker.Text(VerifierName());
  txtChecker.SelStart(0);
  txtChecker.SelLength(static_cast<int>(ui::CharCount(VerifierName())));
  lstChecker.Visible(true);
  lstChecker.ZOrder(ui::vbBringToFront);
}

void PrtDocF::CheckerChange() {
  if (!editHasFocus_) return;
  matchIndex_ = lstChecker.SelectPrefix(txtChecker.Text());
  if (matchIndex_ >= 0) {
    if (!nameMatched_) {
      txtChecker.ForeColor(kNameMatched);
      nameMatched_ = true;
    }
  } else if (nameMatched_) {
    txtChecker.ForeColor(kNameNew);
    nameMatched_ = false;
    lstChecker.SetCurSel(-1);
  }
}

void PrtDocF::CheckerKeyDown(int& KeyCode) {
  const int sel = lstChecker.ListIndex();
  switch (KeyCode) {
    case ui::vbKeyReturn: KeyCode = 0; EditNameFinished(true); break;
    case ui::vbKeyEscape: KeyCode = 0; EditNameFinished(false); break;
    case ui::vbKeyUp:
      KeyCode = 0;
      if (sel > 0) lstChecker.ListIndex(sel - 1);
      lstChecker.SetFocus();
      break;
    case ui::vbKeyDown:
      KeyCode = 0;
      if (sel < lstChecker.ListCount() - 1) lstChecker.ListIndex(sel + 1);
      lstChecker.SetFocus();
      break;
    default: break;
  }
}

void PrtDocF::ListKeyDown(int& KeyCode) {
  switch (KeyCode) {
    case ui::vbKeyReturn:
      KeyCode = 0;
      matchIndex_ = lstChecker.ListIndex();
      EditNameFinished(true);
      break;
    case ui::vbKeyEscape: KeyCode = 0; EditNameFinished(false); break;
    case ui::vbKeyDelete: {
      KeyCode = 0;
      const int sel = lstChecker.ListIndex();
      if (sel < 0) break;
      lstChecker.RemoveItem(sel);
      const int n = lstChecker.ListCount();
      const int next = n == 0 ? -1 : std::min(sel, n - 1);
      lstChecker.ListIndex(next);
      matchIndex_ = next;
      break;
    }
    default: break;
  }
}

void PrtDocF::EditNameFinished(bool FlagUpdate) {
  txtChecker.Visible(false);
  lstChecker.Visible(false);
  CfgGlobals& cfg = Cfg();
  if (FlagUpdate) {
    if (matchIndex_ < 0) {
      VerifierName() = Trim(txtChecker.Text());
      if (!VerifierName().empty()) {
        lstChecker.AddItem(VerifierName());
        cfg.CheckerIndex = lstChecker.NewIndex();
      } else {
        cfg.CheckerIndex = -1;
      }
    } else {
      cfg.CheckerIndex = matchIndex_;
      VerifierName() = lstChecker.List(matchIndex_);
    }
    lblValue[0].Caption(" " + VerifierName());
  } else {
    // Names deleted during the cancelled edit shift the ones after them: the kept index would then name the next
    // checker, or none beyond the list. The checker stays the one chosen, found by name; when that name itself was
    // deleted none is selected (the deletions stand), and the name is kept only until the window loads again.
    cfg.CheckerIndex = -1;
    if (!VerifierName().empty())
      for (int i = 0; i < lstChecker.ListCount(); ++i)
        if (lstChecker.List(i) == VerifierName()) {
          cfg.CheckerIndex = i;
          break;
        }
  }
  lstChecker.SetCurSel(cfg.CheckerIndex);
}

void PrtDocF::SaveCheckerList() {
  std::vector<std::string>& list = Cfg().CheckerList;
  list.clear();
  for (int i = 0; i < lstChecker.ListCount(); ++i) list.push_back(lstChecker.List(i));
}

// ---------------------------------------------------------------------------------------------------- dispatch

void PrtDocF::CommandClick(int index) {
  Shell& shell = GetShell();
  Enabled(false);
  if (shell.MainBarEnabled) shell.MainBarEnabled(false);
  DocDate() = stx::Format(stx::Today(), "dd.mm.yyyy");
  pbCmd[index].Mark(true);
  ui::DoEvents();
  switch (index) {
    case 0: PrintReport(0); break;
    case 1: PrintReport(1); break;
    case 2: PrintReport(2); break;
    case 4: RunProtocolMacro(0); break;
    case 5: ShowRunMonitors(); break;
    case 6: ShowAdcCodes(); break;
    case 7: RunProtocolMacro(2); break;
    case 8: RunProtocolMacro(3); break;
    case 9: EditControlPoints(); break;
    default: break;  // "Паспорта" and "Ген. протокола" run nothing
  }
  pbCmd[index].Mark(false);
  if (shell.MainBarEnabled) shell.MainBarEnabled(true);
  Enabled(true);
}
