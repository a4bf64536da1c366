/*
 * Shows a range of journal records with two coefficient pairs, one entered by hand and one fitted
 * to the records the operator has marked. DspProtocol sets the range; marking a record or clicking
 * a title then leads to CalcFlag, which refits if the calculated pair is active, copies the active
 * pair to k_ and p_ and redraws through ProtocolShow. Public entries call Load first, because the
 * table rows and column measures exist only after FormLoad. The flags loaded_, updating_ and
 * inResize_ keep events raised by the window's own changes from starting a layout or redraw too
 * early.
 */
#include "runs/splistf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/lists.h"
#include "base/splpubv.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/pause.h"
#include "link/windows/rangef.h"
#include "platform/basic/numeric.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;

namespace {

// The row types of the pair's tables: a single, or a text.
constexpr int32_t kSingleRow = 4;
constexpr int32_t kTextRow = 8;

constexpr const char* kQuestion =
    "Данная стендикс производилась, когда прибор был в многодиапазонном режиме.\r\n"
    "Включение таких точек в рассчет калибровочных коэффициентов может\r\n"
    "привести к некорректному результату.\r\n\r\n"
    "Все равно включить эту точку в рассчет?";

}  // namespace

// One set of callbacks serves every window of this class. A callback may be empty, so each use
// tests it first.
SplListF::Shell& SplListF::Hooks() {
  static Shell shell;
  return shell;
}

void SplListF::SetShell(Shell shell) { Hooks() = std::move(shell); }

SplListF::SplListF() : ResultsWin("SplListF") {
  OnInitialize = [this] { drag_.Stop(); };
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnUnload = [this](int&) { FormUnload(); };
  OnDblClick = [this] {
    if (Hooks().Print) Hooks().Print(*this);
  };
  OnMouseDown = [this](int button, int shift, float x, float y) { MouseDown(button, shift, x, y); };
  OnMouseMove = [this](int button, int shift, float x, float y) { MouseMove(button, shift, x, y); };
  OnMouseUp = [this](int button, int shift, float x, float y) { MouseUp(button, shift, x, y); };
  lblTtl.On(&ui::Widget::OnClick, [this](int i) { lblTtl_Click(i); });
  EditKP.OnEditFinished = [this](int16_t index) { EditKP_EditFinished(index); };
  EditKP.OnChange = [this](int16_t index, stx::Variant&, std::string& s, bool& ok) { ok = EditKP_Change(index, s); };
  // Change and scroll lead to the same redraw, so the list follows the thumb while it is dragged
  // as well as after its release.
  VScroll1.OnChange = [this] { ScrollTo(); };
  VScroll1.OnScroll = [this] { ScrollTo(); };
}

SplListF::~SplListF() = default;

// Places set here are provisional, but heights count: FormLoad derives the minimum window height
// from them, and FormResize passes the titles and both tables no new height.
void SplListF::Design() {
  ui::DesignCaptionlessChild(*this);
  BackColor(kBackColor);
  ForeColor(kForeColor);
  SetFont(ui::MakeFont("Courier New", 9.75));
  AutoRedraw(true);
  Move(0, 0, 7500, 6600);

  lblCap.Alignment(2);
  lblCap.SetFont(ui::MakeFont("Times New Roman", 12));
  lblCap.ForeColor(0xFFFFFF);
  lblCap.Caption("Шапка");
  lblCap.Move(120, 60, 7000, 330);

  static const char* const kTitles[] = {"    Ручные", "  Расчетные", "З а п и с а т ь   в   п р и б о р", "+", "-"};
  for (int i = 0; i < 5; ++i) {
    ui::Label& l = lblTtl[i];
    l.Caption(kTitles[i]);
    l.SetFont(ui::MakeFont("Courier New", 12, i >= kAll));
    l.Move(120, 4800 + 360.0 * i, 3000, 300);
  }
  lblTtl[kWrite].Alignment(2);
  lblTtl[kWrite].SetFont(ui::MakeFont("Garamond", 14.25, true));
  lblTtl[kWrite].Height(360);
  lblTtl[kAll].Width(300);
  lblTtl[kNone].Width(300);

  for (RowPad::EditCtl* t : {&EditKP, &LblKP}) {
    t->InitProperties();
    t->Caption("");
    t->FontTitle(ui::MakeFont("Courier New", 12, true));
    t->FontValue(ui::MakeFont("Courier New", 12, true));
    // White titles: the labels and the column titles take the same colour on the frame.
    t->ColorTitle(0xFFFFFF);
    t->ColorValue(0xFFFFFF);
    t->ColorValueLock(0xE0E0E0);
    t->SpaceFld(60);
    t->Move(120, 5200, 3000, 600);
  }
  // The hand-entered pair is typed in (a pair from a certificate, say): the row editor takes no typing by default.
  EditKP.CanEditValue(true);
  LblKP.Enabled(false);
  VScroll1.Move(7000, 600, 255, 3600);
}

// ---------------------------------------------------------------------------------------------------- window

void SplListF::FormLoad() {
  // While loaded_ is false FormResize returns at once, since the measures below are not ready.
  // updating_ stays true beyond this method, until DspProtocol has supplied a range; a resize
  // before that draws only the frame.
  loaded_ = false;
  updating_ = true;
  // No pair is chosen yet: a request to keep the current pair does nothing, and the first real
  // choice differs from -1, so it sets the title colours.
  calcFlag_ = -1;
  const ui::Color fore = ForeColor();
  // Both tints come from arithmetic on the whole colour number, with the mask dropping what
  // exceeds 24 bits. A text colour of 0 gives 0x402000 for normal and 0x404040 for highlighted
  // titles.
  normalColor_ = static_cast<ui::Color>(std::lround((fore + 0x804000) / 2.0)) & 0xFFFFFF;
  highlightColor_ = (fore + 0x404040) & 0xFFFFFF;

  EditKP.ColorBack(fore);
  EditKP.ColorBkSlt(fore);
  EditKP.Clear();
  // The hand rows take any text and this window judges it (EditKP_Change): a row of the editor's number type
  // would leave a text it cannot take open without a word.
  rowK_ = static_cast<int16_t>(EditKP.AddItem("K", stx::Variant(std::string("0")), stx::Variant::FromLong(kTextRow)));
  rowP_ = static_cast<int16_t>(EditKP.AddItem("P", stx::Variant(std::string("0")), stx::Variant::FromLong(kTextRow)));
  labelTextColor_ = EditKP.ColorTitle();
  LblKP.ColorBack(fore);
  // The rows must be added in the same order as in EditKP: CoeffShowCalc addresses this table with
  // rowK_ and rowP_ too.
  LblKP.Clear();
  LblKP.AddItem("", stx::Variant(0.0F), stx::Variant::FromLong(kSingleRow));
  LblKP.AddItem("", stx::Variant(0.0F), stx::Variant::FromLong(kSingleRow));
  EditKP.RePaint();
  LblKP.RePaint();
  for (int i = 0; i < 5; ++i) {
    lblTtl[i].BackColor(normalColor_);
    lblTtl[i].ForeColor(labelTextColor_);
    if (i > 0) lblTtl[i].MousePointer(lblTtl[0].MousePointer());
  }
  lblCap.BackColor(normalColor_);

  // Half a text line is the spacing unit of the layout. The column edges are measured from sample
  // texts in the list's font, so a change of font or number format has to be checked against these
  // samples.
  b_ = TextHeight("Hg") / 2;
  col1_ = 2 * b_;
  col2_ = col1_ + TextWidth(" + ");
  col3_ = col2_ + TextWidth("777777777.777 ");
  w4_ = TextWidth("777777.77 ");
  col4_ = col3_ + w4_;
  hdrHeight_ = lblCap.Height() + 3 * b_;
  bottomHeight_ = std::max(EditKP.Height(), LblKP.Height()) + lblTtl[kCalc].Height() + lblTtl[kWrite].Height();
  // The last term adds the window's border, because FormResize compares this minimum with the
  // outer height.
  minHeight_ = 3 * hdrHeight_ + bottomHeight_ + (Height() - ScaleHeight());

  // A saved place smaller than the window's minimum keeps its corner: the layout enlarges the window to fit.
  if (const WinPosRec* p = SavedPlace(kSlot, *this)) Move(p->Left, p->Top, p->Width, p->Height);
  CoeffShow();
  loaded_ = true;
}

void SplListF::FormUnload() {
  drag_.Stop();
  // FormResize does no layout while a button counts as held, so a press whose release never
  // arrived must not outlive the window.
  buttons_ = 0;
  loaded_ = false;
  // The size of a minimised or maximised window would spoil the saved place, so only the normal
  // state is stored.
  if (WindowState() == ui::vbNormal) StorePlace(kSlot, *this);
}

void SplListF::FormResize() {
  if (inResize_ || !loaded_ || !Visible() || buttons_ != 0) return;
  if (WindowState() == ui::vbMinimized) return;
  // The Move below can raise another resize event, which the guard turns away; this call goes on
  // with the enlarged size.
  inResize_ = true;
  if (Width() < kMinWidth || Height() < minHeight_)
    Move(Left(), Top(), std::max(Width(), kMinWidth), std::max(Height(), minHeight_));
  rightEdge_ = ScaleWidth() - b_;
  scrollX_ = rightEdge_ - ui::VScrollWidth();
  listBottom_ = ScaleHeight() - bottomHeight_ - b_;
  textLimit_ = listBottom_ - 3 * b_;
  // The hand side is 240 wider than the calculated side, and together they fill the width. With
  // rightEdge_ 7000 and b_ 100, X is 3330: the hand side runs from 100 to 3670, the calculated one
  // from there to 7000.
  const double X = (rightEdge_ - b_ - 240) / 2;
  const double ttlTop = listBottom_ + b_ / 2;
  lblTtl[kHand].Move(b_, ttlTop, X + 240);
  const double tabTop = ttlTop + lblTtl[kHand].Height();
  EditKP.Move(b_, tabTop, X + 240);
  lblTtl[kCalc].Move(b_ + 240 + X, ttlTop, X);
  LblKP.Move(b_ + 240 + X, tabTop, X);
  lblTtl[kWrite].Move(b_, tabTop + EditKP.Height(), rightEdge_ - b_);
  lblCap.Move(b_, b_ / 2, rightEdge_ - b_);
  const double lineY = lblCap.Height() + b_ / 2;
  lblTtl[kAll].Move(b_, lineY);
  lblTtl[kNone].Move(lblTtl[kAll].Width() + b_, lineY);
  VScroll1.Move(scrollX_, hdrHeight_, ui::VScrollWidth(), std::max(0.0, listBottom_ - hdrHeight_));
  if (updating_) {
    DrawFrame();
  } else {
    ProtocolShow();
  }
  inResize_ = false;
}

void SplListF::DrawFrame() {
  Cls();
  Line(0, 0, ScaleWidth(), ScaleHeight(), normalColor_, true, true);
  const double lineY = lblCap.Height() + b_ / 2;
  const ui::Font font = GetFont();
  // The larger bold font is for the column titles only. The old font and colour are put back at
  // the end, as the column edges were measured with that font.
  ui::Font titles = font;
  titles.bold = true;
  titles.size = font.size * 1.25;
  SetFont(titles);
  const ui::Color fore = ForeColor();
  ForeColor(labelTextColor_);
  struct Column {
    const char* text;
    double right, from;
  };
  const Column columns[] = {{"Расход ", std::min(col3_, rightEdge_), col2_},
                            {"Погр. ", std::min(col4_, rightEdge_), col3_},
                            {"Усл. ", std::min(col4_ + w4_, rightEdge_), col4_}};
  for (const Column& c : columns) {
    const double x = c.right - TextWidth(c.text);
    // Titles are right-aligned in their column, whose right edge is cut at the window's. One that
    // would begin left of its own column is left out: with the column from 2000, the edge at 2600
    // and a title 700 wide, x is 1900 and nothing is printed.
    if (x < c.from) continue;
    CurrentX(x);
    CurrentY(lineY);
    Print(c.text, false);
  }
  ForeColor(fore);
  SetFont(font);
}

// ---------------------------------------------------------------------------------------------------- the pair

void SplListF::SetKPhand() {
  Load();
  const std::shared_ptr<OvSensor> dev = CurDev();
  if (!dev) return;
  // Only the hand pair and its rows change here; k_ and p_ take the new values when CalcFlag next
  // runs with the hand pair active.
  kh_ = dev->KVal();
  ph_ = dev->PVal();
  CoeffShowHand();
}

void SplListF::FormTitle(const std::string& title) { lblCap.Caption(title); }

// IndexBeg and IndexEnd are positions in the journal's index, both included, not record numbers.
void SplListF::DspProtocol(int32_t IndexBeg, int32_t IndexEnd) {
  Load();
  indexBeg_ = IndexBeg;
  indexEnd_ = IndexEnd;
  firstShown_ = IndexBeg;
  CalcFlag(int16_t{1});
  // Setting the scroll bar's limits and value can raise its change event; ScrollTo ignores it
  // while updating_ is set. Clearing the flag afterwards also lets FormResize draw the records.
  updating_ = true;
  VScroll1.Min(IndexBeg);
  VScroll1.Max(IndexEnd);
  VScroll1.Value(IndexBeg);
  updating_ = false;
}

void SplListF::CoeffShow() {
  Load();
  // Method 9 shows its pair under other captions, in the same rows and the same stored values.
  const bool sound = SplPubV::Lists().CalcType == 9;
  EditKP.ItemCaption(rowK_, sound ? "ФС" : "K");
  EditKP.ItemCaption(rowP_, sound ? "ДЗ" : "P");
  CoeffShowHand();
  CoeffShowCalc();
  EditKP.RePaint();
}

void SplListF::CoeffShowHand() {
  EditKP.Text(rowK_, SplPubV::FormatSignif(kh_, 7));
  EditKP.Text(rowP_, SplPubV::FormatSignif(ph_, 7));
}

void SplListF::CoeffShowCalc() {
  // A K that no meter can take, or no pair at all (no record to fit, no method), is not shown as a pair that could
  // be written: the rows take a text in its place.
  const double r = calc_.Result;
  // The general test for a negative result comes last, since -2 would match it as well. Zero and
  // above show the pair.
  const char* shown = r == CalcKPC::kNoK ? kNoKShown : r == -2 ? kNoPointsShown : r < 0 ? kNoMethodShown : nullptr;
  for (const int16_t row : {rowK_, rowP_}) LblKP.VarDsc(row, stx::Variant::FromLong(shown ? kTextRow : kSingleRow));
  if (shown) {
    LblKP.Text(rowK_, shown);
    LblKP.Text(rowP_, "");
    return;
  }
  LblKP.Text(rowK_, SplPubV::FormatSignif(calc_.Kc, 7));
  LblKP.Text(rowP_, SplPubV::FormatSignif(calc_.Pc, 7));
}

// True passes -1, which keeps the active pair and works it out again; false chooses the hand pair.
// Callers write int16_t{1} because a plain 1 would be ambiguous between the two overloads.
void SplListF::CalcFlag(bool on) { CalcFlag(static_cast<int16_t>(on ? -1 : 0)); }

void SplListF::CalcFlag(int16_t value) {
  Load();
  // Any value other than 0 or 1 means "the pair now active", and does nothing while none has been
  // chosen.
  if (value < 0 || value > 1) {
    if (calcFlag_ < 0) return;
    value = calcFlag_;
  }
  // The value doubles as the index of its title, 0 for the hand pair and 1 for the calculated one,
  // so 1 - value is the title to dim.
  if (value != calcFlag_) {
    calcFlag_ = value;
    lblTtl[value].BackColor(highlightColor_);
    lblTtl[1 - value].BackColor(normalColor_);
  }
  if (value == 1) {
    // The vector is declared here so that the record list behind the input lives until Calculate
    // returns.
    std::vector<const ProtValues*> records;
    calc_.Calculate(MakeFitInput(records));
    result_ = calc_.Result;
    CoeffShowCalc();
    k_ = calc_.Kc;
    p_ = calc_.Pc;
  } else {
    result_ = 0;
    k_ = kh_;
    p_ = ph_;
  }
  ProtocolShow();
}

bool SplListF::EditKP_Change(int16_t Index, const std::string& text) {
  // Text that is no number becomes NaN, which fails the same finite test as an infinite value.
  // "abc" and "1E39" are both refused, "-2.5" is taken.
  const double v = stx::IsNumeric(text) ? stx::Val(text) : std::nan("");
  // The pair goes into the meter as singles: a value beyond them would be written as another one, or not at all.
  if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) return true;
  ui::MsgBox("\"" + text + "\" не может быть коэффициентом " + EditKP.ItemCaption(Index) + ": нужно число," +
                 stx::vbCrLf + "не больше 3.4E+38 по модулю.",
             ui::vbExclamation, "Ручные");
  return false;
}

void SplListF::EditKP_EditFinished(int16_t Index) {
  const double v = stx::CDbl(EditKP.Value(Index)).value_or(0);
  if (Index == rowK_) kh_ = v;
  if (Index == rowP_) ph_ = v;
  EditKP.MarkClear();
  // With the calculated pair active the typed value is only kept, and takes effect once the hand
  // pair is chosen.
  if (calcFlag_ == 0) CalcFlag(int16_t{0});
}

// Gives the records of the shown range in index order, so element i belongs to position indexBeg_
// + i. One invalid record number empties the whole result rather than shifting the later elements.
// The pointers lead into the journal's own vector and end with its next reload: ask again instead
// of keeping them.
std::vector<ProtRecord*> SplListF::RangeRecords() const {
  std::vector<ProtRecord>& records = PrtclFun::ProtRecords();
  const std::vector<int32_t>& index = PrtclFun::ProtIndex();
  std::vector<ProtRecord*> out;
  if (indexBeg_ < 0 || indexEnd_ < indexBeg_ || static_cast<size_t>(indexEnd_) >= index.size()) return out;
  out.reserve(static_cast<size_t>(indexEnd_ - indexBeg_) + 1);
  for (int32_t pos = indexBeg_; pos <= indexEnd_; ++pos) {
    const int32_t n = index[static_cast<size_t>(pos)];
    if (n < 0 || static_cast<size_t>(n) >= records.size()) return {};
    out.push_back(&records[static_cast<size_t>(n)]);
  }
  return out;
}

double SplListF::CurErrSet() const {
  // A registered callback takes precedence over the device's own setting, which serves otherwise;
  // without a device the result is 0.
  if (Hooks().ErrSet) return Hooks().ErrSet();
  const std::shared_ptr<OvSensor>& dev = CurDev();
  return dev ? dev->ErrSet() : 0;
}

FitInput SplListF::MakeFitInput(std::vector<const ProtValues*>& records) const {
  records.clear();
  for (ProtRecord* r : RangeRecords()) records.push_back(r);
  FitInput in;
  in.Records = records;
  FitRow& row = in.Row;
  row.CalcType = SplPubV::Lists().CalcType;
  row.ErrSet = CurErrSet();
  if (const std::shared_ptr<OvSensor>& dev = CurDev()) {
    row.HasDevice = true;
    row.DiameterVal = dev->DiameterVal();
    row.TrFlowQ = dev->TrFlowQ();
  }
  // Only methods 4 and 5 use the second pair of the range window; RangeWinOpen is set here only
  // when there is such a window.
  if (row.CalcType == 4 || row.CalcType == 5) {
    if (RangeF* rw = Hooks().RangeWin ? Hooks().RangeWin() : nullptr) {
      row.RangeWinOpen = true;
      row.RangeK2 = rw->CoefficientK(2);
      row.RangeP2 = rw->CoefficientP(2);
    }
  }
  return in;
}

// ---------------------------------------------------------------------------------------------------- commands

void SplListF::lblTtl_Click(int Index) {
  // Cases that end with break hand the focus back to the table; those that return leave it alone.
  switch (Index) {
    case kHand:
      CalcFlag(int16_t{0});
      break;
    case kCalc:
      CalcFlag(int16_t{1});
      break;
    case kWrite:
      // Without a device the write does nothing at all, and the focus stays where it was.
      if (!CurDev()) return;
      WriteToDevice();
      break;
    case kAll:
    case kNone:
      MarkAll(Index == kAll);
      break;
    default:
      return;
  }
  if (Hooks().FocusTable) Hooks().FocusTable();
}

void SplListF::MarkAll(bool include) {
  const int label = include ? kAll : kNone;
  lblTtl[label].BackColor(highlightColor_);
  // Runs made in multi-range mode enter the fit only one by one, after the operator's confirmation.
  for (ProtRecord* rec : RangeRecords()) rec->InCalc = include && rec->RangeMode <= 0 ? -1 : 0;
  // Fits the new selection and makes the calculated pair the active one, even if the hand pair was
  // chosen before.
  CalcFlag(int16_t{1});
  SrvTmOut::Pause(50);
  // The window may have been unloaded by the time the pause ends, so its title is touched only if
  // it is still loaded.
  if (IsLoaded()) lblTtl[label].BackColor(normalColor_);
}

void SplListF::ToggleAt(double y) {
  const int32_t pos = HitRecord(y);
  if (pos < 0) return;
  hitLine_ = pos;
  // Looks the record up afresh by its position on each call, and gives nullptr when the range no
  // longer holds that position.
  auto at = [this, pos]() -> ProtRecord* {
    const std::vector<ProtRecord*> recs = RangeRecords();
    const int32_t i = pos - indexBeg_;
    return i >= 0 && i < static_cast<int32_t>(recs.size()) ? recs[static_cast<size_t>(i)] : nullptr;
  };
  ProtRecord* rec = at();
  if (!rec) return;
  if (rec->InCalc != 0) {
    rec->InCalc = 0;
  } else {
    if (rec->RangeMode > 0) {
      // Any answer but Yes leaves the record out, with no new fit.
      if (ui::MsgBox(kQuestion, ui::vbYesNo | ui::vbSystemModal) != ui::vbYes) return;
      std::vector<stx::Variant> values{stx::Variant(rec->KVal), stx::Variant(rec->PVal)};
      const bool edited = Hooks().InputValues && Hooks().InputValues("Коэффициент K|Коэффициент P", values);
      // The boxes let the window system run: the journal may have been reloaded meanwhile.
      rec = at();
      if (!rec) return;
      // Cancelling the value entry keeps the record's stored pair, yet the record still enters the
      // fit. An entry that does not convert to a single also keeps the old value.
      if (edited && values.size() >= 2) {
        rec->KVal = stx::CSng(values[0]).value_or(rec->KVal);
        rec->PVal = stx::CSng(values[1]).value_or(rec->PVal);
      }
    }
    rec->InCalc = -1;
  }
  CalcFlag(int16_t{1});
}

// ---------------------------------------------------------------------------------------------------- mouse

void SplListF::MouseDown(int button, int, float x, float y) {
  // Every held button is collected, not just the left one, because FormResize puts off the layout
  // until all are released.
  buttons_ |= button;
  if (button != ui::vbLeftButton) return;
  // A press in the narrow mark column switches a record; a left press elsewhere goes to drag_.
  if (x >= col1_ && x < col2_ && y < listBottom_) {
    ToggleAt(y);
  } else {
    drag_.Down(button, x, y);
  }
}

void SplListF::MouseMove(int, int, float x, float y) {
  // A move event that arrives while drag_ is still handling the previous one is dropped.
  if (inMove_) return;
  inMove_ = true;
  drag_.Move(x, y);
  inMove_ = false;
}

void SplListF::MouseUp(int button, int, float, float) {
  if (inUp_) return;
  inUp_ = true;
  // The button is cleared before drag_.Up, so that a resize raised from there is not turned away
  // by FormResize.
  buttons_ &= ~button;
  drag_.Up(button);
  inUp_ = false;
}

void SplListF::ScrollTo() {
  if (updating_) return;
  firstShown_ = VScroll1.Value();
  ProtocolShow();
}
