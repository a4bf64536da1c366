/*
 * Lets the operator choose, entry by entry, which passports, inserts and stickers to output and on
 * which printers. The data lives outside the window, behind DocList, DocSelPsp, DocSelOther and
 * DocOutput: the lists must be filled before loading, clicks change the entries and the grid's
 * marks together, and the result is there to read after the window has gone. Print and View both
 * go through Finish, which checks the date, copies choices into the two companion lists and
 * gathers the chosen kinds as bits in DocOutput. Closing a loaded window any other way drops the
 * lists and leaves DocOutput 0.
 */
#include "documents/selectpsp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "config/settings.h"
#include "documents/prtdocf.h"
#include "platform/text/vbstring.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kNbsp = "\u00A0";
constexpr const char* kHeads[] = {"П", "В", "Н", " Тип прибора", " Зав.№"};
constexpr const char* kHeadTips[] = {"Паспорта", "Вкладыши", "Наклейки", "", ""};
// Design places of the heads: left, top, width.
constexpr double kHeadPlaces[][3] = {
    {120, 120, 330}, {480, 120, 330}, {780, 120, 330}, {1320, 120, 1710}, {3240, 180, 1800}};
constexpr double kHeadHeight = 330;
// Indexed by PrinterKind, so the order must match its values; upper case, since the tag is put
// through UCase before comparing.
constexpr const char* kPrinterTags[] = {"PSP", "STICKER", "INSERT"};

std::function<SelectPsp::PrinterSet()>& PrinterSource() {
  static std::function<SelectPsp::PrinterSet()> source;
  return source;
}

SelectPsp::PrinterSet DisplayPrinters() {
  SelectPsp::PrinterSet set;
  set.names = ui::Printers();
  if (auto d = ui::DefaultPrinter()) set.defaultName = d->name;
  return set;
}

// A choice as a whole number; nullopt for a value that is none (the caller's contract allows -1, 0 and 1 only).
std::optional<int32_t> Whole(const stx::Variant& v) {
  // A position never set counts as 0, a free choice that can be ticked.
  if (v.IsEmpty()) return 0;
  return stx::CLng(v);
}

// The entry behind grid row r, or nullptr where the list has none.
DocEntry* EntryAt(const DocListRef& list, size_t r) {
  if (!list || r >= list->size()) return nullptr;
  return (*list)[r].get();
}

int32_t Twips(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

stx::Variant DocEntry::At(int32_t pos) const {
  const auto it = values_.find(pos);
  return it == values_.end() ? stx::Variant() : it->second;
}

DocListRef& DocList() {
  static DocListRef list;
  return list;
}

DocListRef& DocSelPsp() {
  static DocListRef list;
  return list;
}

DocListRef& DocSelOther() {
  static DocListRef list;
  return list;
}

// A set of bits, one for each kind of document plus kPreview; 0 means there is nothing to output.
int32_t& DocOutput() {
  static int32_t output = 0;
  return output;
}

void SelectPsp::SetPrinterSource(std::function<PrinterSet()> source) { PrinterSource() = std::move(source); }

const char* SelectPsp::Mark(const stx::Variant& value) {
  const std::optional<int32_t> v = Whole(value);
  if (!v) return "";
  switch (*v) {
    case 1:
      return kMarkChosen;
    case 0:
      return kMarkFree;
    case -1:
      return kMarkUnavailable;
    default:
      return "";
  }
}

SelectPsp::SelectPsp() : Form("SelectPsp") {
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnQueryUnload = [this](int&, int mode) { FormQueryUnload(mode); };
  lblToggle.On(&ui::Widget::OnClick, [this](int i) { HeadClick(i); });
  ListPsp.OnClick = [this] {
    // A click beside the cells (below the last row) chooses nothing.
    if (ListPsp.MouseRow() >= 0 && ListPsp.MouseCol() >= 0) ToggleDocCell();
  };
  ListPsp.OnKeyPress = [this](int& KeyAscii) {
    if (KeyAscii != 0) ToggleDocCell();
  };
  ListPsp.OnRowColChange = [this] { GridColChange(); };
  ListPrn.OnClick = [this] { OpenChooser(); };
  ListWork.OnClick = [this] { TakePrinter(); };
  // TakePrinter stores a choice as soon as it is clicked, so Return just hides the list, while
  // Escape first puts back the printer held at opening. Zeroing KeyAscii uses up the key.
  ListWork.OnKeyPress = [this](int& KeyAscii) {
    if (KeyAscii == ui::vbKeyReturn) {
      KeyAscii = 0;
      ListWork.Visible(false);
    } else if (KeyAscii == ui::vbKeyEscape) {
      KeyAscii = 0;
      RestorePrinter();
      ListWork.Visible(false);
    }
  };
  ListWork.OnDblClick = [this] { ListWork.Visible(false); };
  ListWork.OnLostFocus = [this] { ListWork.Visible(false); };
  cmdAuto.OnClick = [this] {
    Cfg().DuplexCtrl = 1 - Cfg().DuplexCtrl;
    ShowCaptions();
  };
  cmdStickerMode.OnClick = [this] {
    Cfg().StickerMode = 1 - Cfg().StickerMode;
    ShowCaptions();
    ui::MsgBox(std::string("Для того чтобы изменения типа наклеек вступили в силу") + stx::vbCrLf +
                   "нужно закрыть окно \"Паспорта\" и открыть его снова.",
               ui::vbOKOnly);
  };
  cmdPrint.OnClick = [this] { Finish(false); };
  cmdView.OnClick = [this] { Finish(true); };
  // The lists are emptied here because CloseByCommand sets ownClose_, and with it FormQueryUnload
  // skips its own clearing.
  cmdClose.OnClick = [this] {
    DocList().reset();
    DocSelPsp().reset();
    DocSelOther().reset();
    DocOutput() = 0;
    CloseByCommand();
  };
}

void SelectPsp::Design() {
  Caption("Выберите нужные");
  BackColor(kBackColor);
  BorderStyle(ui::vbSizable);
  MinButton(false);
  MaxButton(false);
  Move(16275, 5235, 5565, 8490);

  for (int i = 0; i < 5; ++i) {
    ui::Label& l = lblToggle[i];
    l.SetFont(ui::MakeFont("Arial", 14.25));
    l.BackColor(kHeadColor);
    l.BackStyle(ui::vbOpaque);
    l.Caption(kHeads[i]);
    l.ToolTipText(kHeadTips[i]);
    l.Move(kHeadPlaces[i][0], kHeadPlaces[i][1], kHeadPlaces[i][2], kHeadHeight);
    if (i < 3) l.Alignment(ui::vbCenter);
  }
  lblToggle[3].AutoSize(true);

  ListPsp.Move(120, 660, 4500, 1935);
  ListPsp.FixedRows(0);
  ListPsp.FixedCols(0);
  ListPsp.Cols(5);
  // The columns fill the grid's width, so a horizontal bar would only take a row's room.
  ListPsp.ScrollBars(ui::vbVertical);

  struct ButtonDesign {
    ui::CommandButton* b;
    const char* caption;
    double left, top, width;
  };
  for (const ButtonDesign& d :
       {ButtonDesign{&cmdPrint, "Печать", 0, 5040, 1020}, ButtonDesign{&cmdView, "Просмотр", 1020, 5040, 1320},
        ButtonDesign{&cmdClose, "Закрыть", 3360, 5040, 1260}, ButtonDesign{&cmdAuto, "", 60, 6060, 4320},
        ButtonDesign{&cmdStickerMode, "", 60, 7800, 4320}}) {
    d.b->SetFont(ui::MakeFont("Arial", 12));
    d.b->Style(1);  // graphical, so that the back colour shows
    d.b->BackColor(kHeadColor);
    d.b->Caption(d.caption);
    d.b->Move(d.left, d.top, d.width, 480);
  }

  txtDate.SetFont(ui::MakeFont("Arial", 14.25));
  txtDate.Alignment(ui::vbCenter);
  txtDate.Move(60, 5580, 4335, 405);

  ListPrn.SetFont(ui::MakeFont("Arial Narrow", 14.25));
  ListPrn.Move(60, 6660, 4335, 1065);

  ListWork.SetFont(ui::MakeFont("Arial Narrow", 14.25));
  ListWork.BackColor(0xC0FFFF);
  ListWork.ForeColor(0x400040);
  ListWork.Move(120, 2580, 4320, 1410);
  ListWork.Visible(false);
}

// ---------------------------------------------------------------------------------------------------- loading

void SelectPsp::FormLoad() {
  if (ui::MDIForm* m = ui::TheMDIForm()) Icon(m->Icon());
  ownClose_ = false;
  // Stays -1 until the end of loading, so a window that unloads early on an empty list stores no
  // place.
  winSlot_ = -1;
  const DocListRef list = DocList();
  if (!list || list->empty()) {
    // Nothing to choose from: the window goes before it is shown, and its caller must not act on a result left
    // over from an earlier opening.
    DocList().reset();
    DocOutput() = 0;
    ownClose_ = true;
    Unload();
    return;
  }

  // FormResize adds the frame to inner sizes and stretches the buttons from these base widths, so
  // they must be taken before it has widened anything.
  frameWidth_ = Twips(Width() - ScaleWidth());
  frameHeight_ = Twips(Height() - ScaleHeight());
  basePrintWidth_ = Twips(cmdPrint.Width());
  baseViewWidth_ = Twips(cmdView.Width());
  baseCloseWidth_ = Twips(cmdClose.Width());

  const double x0 = lblToggle[0].Left(), y0 = lblToggle[0].Top();
  ListPsp.Move(x0, y0 + lblToggle[0].Height());
  for (ui::Control* c :
       std::initializer_list<ui::Control*>{&cmdPrint, &txtDate, &cmdAuto, &cmdStickerMode, &ListPrn, &ListWork})
    c->Left(x0);
  for (int i = 1; i < 5; ++i) lblToggle[i].Move(lblToggle[i - 1].Left() + lblToggle[i - 1].Width(), y0);

  const int n = static_cast<int>(list->size());
  ListPsp.Rows(n);
  for (int c : {0, 1, 2, 4}) ListPsp.ColWidth(c, lblToggle[c].Width());
  for (int c = 0; c < 3; ++c) ListPsp.ColAlignment(c, ui::flexAlignCenterCenter);
  ListPsp.ColAlignment(4, ui::flexAlignLeftCenter);

  for (int r = 0; r < n; ++r) {
    const DocEntry* e = EntryAt(list, static_cast<size_t>(r));
    for (int c = 0; c < 3; ++c) {
      // Grid columns 0, 1 and 2 show positions -5, -4 and -3 of the entry.
      const stx::Variant v = e ? e->At(c - 5) : stx::Variant();
      SetMark(r, c, Mark(v));
      if (Whole(v) == -1) {
        ui::GridCell cell = ListPsp.Cell(r, c);
        cell.foreColor = kUnavailableColor;
        ListPsp.SetCell(r, c, cell);
      }
    }
    const std::string label = e ? stx::CStr(e->At(kPosLabel)) : std::string();
    // The last blank parts the type from the serial number: "AB 10 123" gives " AB 10" and "123";
    // a label without a blank goes whole into the type column.
    const size_t blank = label.rfind(' ');
    if (blank == std::string::npos) {
      ListPsp.TextMatrix(r, 3, " " + label);
      ListPsp.TextMatrix(r, 4, "");
    } else {
      ListPsp.TextMatrix(r, 3, " " + label.substr(0, blank));
      ListPsp.TextMatrix(r, 4, label.substr(blank + 1));
    }
  }

  ListPsp.Row(0);
  ListPsp.Col(0);
  txtDate.Text(DocDate());
  ShowCaptions();
  LoadPrinters();

  winSlot_ = kSlot;
  // Without a saved place the slot stays empty until the shown window closes (StorePlace keeps no place of a window
  // not shown since its load).
  if (const WinPosRec* p = SavedPlace(kSlot, *this)) Move(p->Left, p->Top, p->Width, p->Height);
  DocOutput() = 0;
}

void SelectPsp::SetMark(int row, int col, const char* mark) {
  // Starts from the cell as it is and changes just its text and font, so the colour set for an
  // unavailable document is kept; the font differs from the grid's in name only.
  ui::GridCell cell = ListPsp.Cell(row, col);
  cell.text = mark;
  ui::Font f = ListPsp.GetFont();
  f.name = kMarkFont;
  cell.font = f;
  ListPsp.SetCell(row, col, cell);
}

void SelectPsp::ShowCaptions() {
  cmdAuto.Caption(std::string("Упр. печатью ") + (Cfg().DuplexCtrl == 0 ? "ручное" : "автоматическое"));
  cmdStickerMode.Caption(std::string("Наклейка ") + (Cfg().StickerMode == 0 ? "большая" : "малая"));
}

// ---------------------------------------------------------------------------------------------------- printers

void SelectPsp::LoadPrinters() {
  const PrinterSet set = PrinterSource() ? PrinterSource()() : DisplayPrinters();
  printerNames_ = set.names;
  if (printerNames_.empty()) cmdPrint.Enabled(false);
  int32_t d = -1;
  for (size_t i = 0; i < printerNames_.size(); ++i)
    if (set.defaultName && printerNames_[i] == *set.defaultName) d = static_cast<int32_t>(i);
  // PrinterOf refers into the settings, so a kind with no printer takes the default there too and
  // not merely in this window.
  for (PrinterKind k : {kPspKind, kStickerKind, kInsertKind})
    if (PrinterOf(k) < 0) PrinterOf(k) = d;

  ListPrn.Clear();
  const auto count = static_cast<int32_t>(printerNames_.size());
  for (PrinterKind k : {kPspKind, kStickerKind, kInsertKind}) {
    // A row only for a printer that is installed; each row keeps its kind, so a missing row shifts no other.
    if (PrinterOf(k) < 0 || PrinterOf(k) >= count) continue;
    ListPrn.AddItem(PrinterRow(k, false));
    ListPrn.ItemData(ListPrn.NewIndex(), k);
  }
  ListPrn.SetCurSel(-1);
  ListWork.Visible(false);
}

int32_t& SelectPsp::PrinterOf(PrinterKind kind) {
  CfgGlobals& cfg = Cfg();
  switch (kind) {
    case kPspKind:
      return cfg.PspPrinter;
    case kStickerKind:
      return cfg.StickerPrinter;
    case kInsertKind:
      break;
  }
  return cfg.InsertPrinter;
}

std::string SelectPsp::PrinterRow(PrinterKind kind, bool rewritten) const {
  const int32_t i = PrinterOf(kind);
  const std::string name =
      i >= 0 && i < static_cast<int32_t>(printerNames_.size()) ? printerNames_[static_cast<size_t>(i)] : "";
  switch (kind) {
    case kPspKind:
      return std::string(kNbsp) + "ПАСПОРТА:" + kNbsp + (rewritten ? "" : kNbsp) + name;
    case kStickerKind:
      return std::string(kNbsp) + "НАКЛЕЙКИ:" + kNbsp + kNbsp + kNbsp + name;
    case kInsertKind:
      break;
  }
  return std::string(kNbsp) + "ВКЛАДЫШИ:" + kNbsp + name;
}

void SelectPsp::RewriteRow(PrinterKind kind) {
  // Looked up by kind, since a kind without an installed printer has no row and positions cannot
  // be counted on.
  for (int r = 0; r < ListPrn.ListCount(); ++r)
    if (ListPrn.ItemData(r) == kind) ListPrn.List(r, PrinterRow(kind, true));
}

void SelectPsp::OpenChooser() {
  const int row = ListPrn.ListIndex();
  if (row < 0) return;
  const auto kind = static_cast<PrinterKind>(ListPrn.ItemData(row));
  if (kind != kPspKind && kind != kStickerKind && kind != kInsertKind) return;
  ListWork.Clear();
  for (const std::string& name : printerNames_) ListWork.AddItem(name);
  // The list opens upwards, its lower edge on the top of ListPrn; FormResize does not set its top,
  // so it is worked out at each opening.
  ListWork.Top(ListPrn.Top() - ListWork.Height());
  // The old index and the tag must be set before ListIndex, which may raise a click: TakePrinter
  // finds the kind by the tag, and RestorePrinter needs the index as it was.
  savedPrinter_ = PrinterOf(kind);
  ListWork.Tag(kPrinterTags[kind]);
  if (savedPrinter_ >= 0 && savedPrinter_ < ListWork.ListCount()) {
    ListWork.ListIndex(savedPrinter_);
    ListWork.Visible(true);
    ListWork.SetFocus();
  }
}

void SelectPsp::TakePrinter() {
  const int i = ListWork.ListIndex();
  if (i < 0) return;
  const std::string tag = stx::UCase(ListWork.Tag());
  for (PrinterKind k : {kPspKind, kStickerKind, kInsertKind}) {
    if (tag != kPrinterTags[k]) continue;
    // ListWork is filled from printerNames_ in order, so its row is the printer's index.
    PrinterOf(k) = i;
    RewriteRow(k);
  }
}

void SelectPsp::RestorePrinter() {
  const std::string tag = stx::UCase(ListWork.Tag());
  for (PrinterKind k : {kPspKind, kStickerKind, kInsertKind}) {
    if (tag != kPrinterTags[k]) continue;
    PrinterOf(k) = savedPrinter_;
    RewriteRow(k);
  }
}

// ---------------------------------------------------------------------------------------------------- choices

void SelectPsp::ToggleDocCell() {
  const int r = ListPsp.Row(), c = ListPsp.Col();
  if (c < 0 || c > 2 || r < 0) return;
  DocEntry* e = EntryAt(DocList(), static_cast<size_t>(r));
  if (!e) return;
  const std::optional<int32_t> v = Whole(e->At(c - 5));
  if (!v || *v < 0) return;
  const int32_t now = 1 - *v;
  (*e)[c - 5] = stx::Variant(now);
  ui::GridCell cell = ListPsp.Cell(r, c);
  cell.text = now == 0 ? kMarkFree : kMarkChosen;
  ListPsp.SetCell(r, c, cell);
  // A passport and an insert exclude each other: ticking column 0 clears position -4 - 0 = -4,
  // ticking column 1 clears -4 - 1 = -5. Stickers, in column 2, are independent.
  if (now == 1 && c < 2) {
    const int32_t otherPos = -4 - c;
    const std::optional<int32_t> o = Whole(e->At(otherPos));
    if (o && *o >= 0) {
      (*e)[otherPos] = stx::Variant(0);
      SetMark(r, 1 - c, kMarkCleared);
    }
  }
}

void SelectPsp::HeadClick(int index) {
  ListWork.Visible(false);
  if (index < 0 || index > 2) return;
  const DocListRef list = DocList();
  if (!list) return;
  const int32_t pos = index - 5;
  // One ticked entry is enough to make the click clear the column; with none it ticks every
  // available one. Values 0, 1, -1 become 0, 0, -1, and the next click makes them 1, 1, -1.
  int32_t f = 1;
  for (const DocEntryRef& e : *list)
    if (e && Whole(e->At(pos)) == 1) f = 0;
  const int rows = std::min(static_cast<int>(list->size()), ListPsp.Rows());
  for (int j = 0; j < rows; ++j) {
    DocEntry* e = (*list)[static_cast<size_t>(j)].get();
    if (!e) continue;
    const std::optional<int32_t> v = Whole(e->At(pos));
    if (!v || *v < 0) continue;
    (*e)[pos] = stx::Variant(f);
    SetMark(j, index, f == 0 ? kMarkFree : kMarkChosen);
    // Ticking a whole column clears the other of the passport and insert pair, as a single tick
    // does, but with the plain free mark.
    if (f == 1 && index < 2) {
      const int32_t otherPos = -4 - index;
      const std::optional<int32_t> o = Whole(e->At(otherPos));
      if (o && *o >= 0) {
        (*e)[otherPos] = stx::Variant(0);
        SetMark(j, 1 - index, kMarkFree);
      }
    }
  }
}

void SelectPsp::GridColChange() {
  // The type and the serial number stand for the row's sticker.
  if (ListPsp.Col() >= 3) ListPsp.Col(2);
}

// Entry i of each companion list belongs to entry i of the document list: DocSelPsp receives the
// sticker choice, DocSelOther the insert choice.
void SelectPsp::ApplySelection() {
  DocOutput() = 0;
  const DocListRef list = DocList();
  const DocListRef stickers = DocSelPsp(), inserts = DocSelOther();
  const size_t n = list ? list->size() : 0;
  for (size_t i = 0; i < n; ++i) {
    const DocEntry* e = (*list)[i].get();
    if (!e) continue;
    // A companion list shorter than the document list gets no entry past its end.
    if (DocEntry* s = EntryAt(stickers, i)) (*s)[kPosStickerCopy] = e->At(kPosSticker);
    if (DocEntry* o = EntryAt(inserts, i)) (*o)[kPosInsertCopy] = e->At(kPosInsert);
    // The bits gather over the whole list: a passport in one entry and a sticker in another set
    // both, so they tell which kinds occur and not where.
    if (Whole(e->At(kPosPassport)) == 1) DocOutput() |= kPassports;
    if (Whole(e->At(kPosInsert)) == 1) DocOutput() |= kInserts;
    if (Whole(e->At(kPosSticker)) == 1) DocOutput() |= kStickers;
  }
  // The message does not hold the window: Finish still closes it, with DocOutput 0 as the result.
  if (DocOutput() == 0) ui::MsgBox("Нет документов для вывода", ui::vbOKOnly | ui::vbSystemModal);
  ListPsp.Clear();
}

// ---------------------------------------------------------------------------------------------------- closing

void SelectPsp::Finish(bool preview) {
  // The date comes first, so a wrong one leaves the window open with the ticks and lists
  // untouched.
  if (std::optional<std::string> date = ReadDocDate(txtDate.Text())) {
    DocDate() = std::move(*date);
  } else {
    ui::MsgBox(std::string("Неверно введена дата.") + stx::vbCrLf + "Исправьте, пожалуйста.",
               ui::vbExclamation | ui::vbSystemModal);
    return;
  }
  ApplySelection();
  // Added only to a non-empty choice, or the preview bit alone would make DocOutput look as if
  // there were something to show.
  if (preview && DocOutput() != 0) DocOutput() |= kPreview;
  CloseByCommand();
}

void SelectPsp::CloseByCommand() {
  ownClose_ = true;
  Unload();
}

void SelectPsp::FormQueryUnload(int) {
  // Only a normal window's place is kept, and dropping the slot afterwards keeps a second query
  // from storing it again.
  if (WindowState() == ui::vbNormal && winSlot_ > 0) {
    StorePlace(winSlot_, *this);
    winSlot_ = -1;
  }
  if (!ownClose_) {
    DocList().reset();
    DocSelPsp().reset();
    DocSelOther().reset();
    DocOutput() = 0;
  }
}

// ---------------------------------------------------------------------------------------------------- layout

void SelectPsp::FormResize() {
  // Setting Height and Width below can raise another resize, which the flag turns away.
  if (inResize_ || WindowState() == ui::vbMinimized) return;
  inResize_ = true;
  const double m = lblToggle[0].Top() / 2;
  // The grid gets the height left by the other controls and eight gaps of m: two above the heads,
  // one each below the buttons, the date, cmdAuto and ListPrn, and two at the bottom. With the
  // heads at 120, m is 60.
  double h = ScaleHeight() - 8 * m - lblToggle[0].Height() - cmdPrint.Height() - txtDate.Height() - cmdAuto.Height() -
             ListPrn.Height() - cmdStickerMode.Height();
  const double least = 3 * ListPsp.RowHeight(0);
  if (h < least) h = least;
  ListPsp.Height(h);

  const double y = ListPsp.Top() + ListPsp.Height();
  for (ui::CommandButton* b : {&cmdPrint, &cmdView, &cmdClose}) b->Top(y);
  txtDate.Top(y + cmdPrint.Height() + m);
  cmdAuto.Top(txtDate.Top() + txtDate.Height() + m);
  ListPrn.Top(cmdAuto.Top() + cmdAuto.Height() + m);
  cmdStickerMode.Top(ListPrn.Top() + ListPrn.Height() + m);
  // When the grid was held at three rows, the window itself grows here to fit the stack.
  Height(frameHeight_ + cmdStickerMode.Top() + cmdStickerMode.Height() + 2 * m);

  double w = ScaleWidth() - 2 * ListPsp.Left();
  if (w < MinGridWidth()) {
    // The missing inner width is made good by widening the window, with the frame added because
    // Width is the outer size.
    Width(2 * ListPsp.Left() + frameWidth_ + MinGridWidth());
    w = MinGridWidth();
  }
  for (ui::Control* c :
       std::initializer_list<ui::Control*>{&ListPsp, &txtDate, &cmdAuto, &cmdStickerMode, &ListPrn, &ListWork})
    c->Width(w);

  // The type column takes what the fixed columns leave, and its head and the next one follow it.
  const double col3 = w - ListPsp.ColWidth(0) - ListPsp.ColWidth(1) - ListPsp.ColWidth(2) - ListPsp.ColWidth(4);
  ListPsp.ColWidth(3, col3);
  lblToggle[3].Width(col3);
  lblToggle[4].Left(lblToggle[3].Left() + lblToggle[3].Width());

  // The width over the minimum goes to the three buttons in equal parts: 300 extra gives each 100,
  // while 100 extra gives each 33 and leaves one unused.
  const double s = std::nearbyint((w - MinGridWidth()) / 3);
  cmdPrint.Width(basePrintWidth_ + s);
  cmdView.Move(cmdPrint.Left() + cmdPrint.Width(), cmdView.Top(), baseViewWidth_ + s, cmdView.Height());
  cmdClose.Move(cmdView.Left() + cmdView.Width(), cmdClose.Top(), baseCloseWidth_ + s, cmdClose.Height());
  inResize_ = false;
}
