#include "app/core/dialogs.h"

#include <algorithm>

#include "app/core/orvantgf.h"
#include "app/core/programicon.h"
#include "app/core/splmainf.h"
#include "config/settings.h"
#include "platform/text/vbstring.h"

namespace ui = stx::ui;
using OrvantGf::MakeFont;

namespace {

// A saved slot position pulled back onto the screen; the window keeps its designed size.
void PlaceFromSlot(ui::Form& f, int slot) {
  const WinPosRec* saved = SavedPlace(slot, f, PlaceKept::LeftTop);
  if (!saved) return;
  f.StartUpPosition(0);  // the saved place, not the screen's centre
  f.Move(saved->Left, saved->Top);
}

}  // namespace

void StoreWinPos(ui::Form& f, int slot) {
  if (f.WindowState() != ui::vbNormal) return;
  StorePlace(slot, f);
}

BackgroundDrag::BackgroundDrag(ui::Form& form, bool sizePointer) : form_(form), sizePointer_(sizePointer) {
  form_.OnMouseDown = [this](int button, int, float x, float y) {
    if (button != ui::vbLeftButton) return;
    down_ = true;
    x0_ = x;
    y0_ = y;
    if (sizePointer_) form_.MousePointer(ui::vbSizeAll);
  };
  form_.OnMouseMove = [this](int button, int, float x, float y) {
    if (!down_ || moving_ || !(button & ui::vbLeftButton)) return;
    moving_ = true;
    form_.Move(form_.Left() + (x - x0_), form_.Top() + (y - y0_));
    moving_ = false;
  };
  form_.OnMouseUp = [this](int, int, float, float) {
    if (!down_) return;
    down_ = false;
    if (sizePointer_) form_.MousePointer(ui::vbDefault);
  };
}

// ---------------------------------------------------------------------------------------------------- login

ExecutorF::ExecutorF() : Form("ExecutorF") {
  OnLoad = [this] {
    CfgGlobals& g = Cfg();
    g.Operator.clear();
    InpExecutor.Clear();
    for (const std::string& name : g.OperatorList) InpExecutor.AddItem(name);
    if (g.OperatorIndex < 0 || g.OperatorIndex >= InpExecutor.ListCount()) g.OperatorIndex = -1;
    InpExecutor.ListIndex(g.OperatorIndex);
    if (g.OperatorIndex < 0) InpExecutor.Text("");
    PlaceFromSlot(*this, kSlot);
    Topmost(true);
  };
  OnQueryUnload = [this](int&, int) { StoreWinPos(*this, kSlot); };
  InpExecutor.OnKeyUp = [this](int& key, int) { KeyUp(key); };
}

void ExecutorF::Design() {
  BorderStyle(ui::vbFixedSingle);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  Caption("");
  Move(0, 0, 5430, 2640);
  StartUpPosition(2);
  BackColor(ui::RGB(0, 0, 255));
  OvIco.Move(2467, 120, 480, 480);
  OvIco.Enabled(false);
  OvIco.BorderStyle(0);
  OvIco.BackColor(ui::RGB(0, 0, 255));
  // The program's own picture, the one its title bars show: drawn here, so the login carries no image file to lose.
  OvIco.SetPicture(ProgramIcon());
  auto caption = [](ui::Label& l, double x, double y, double w, double h, const char* text, ui::Font f,
                    ui::Color c) {
    l.Move(x, y, w, h);
    l.Alignment(ui::vbCenter);
    l.BackStyle(ui::vbTransparent);
    l.SetFont(f);
    l.ForeColor(c);
    l.Caption(text);
  };
  caption(LblCaption[0], 105, 600, 5205, 720, "Программа управления проливной установкой",
          MakeFont("Garamond", 14.25, true, true), ui::RGB(192, 192, 192));
  LblCaption[0].WordWrap(true);
  caption(LblCaption[2], 120, 1320, 5205, 300, "Верся", MakeFont("Garamond", 12, true), ui::RGB(160, 160, 160));
  caption(LblCaption[1], 120, 1740, 5205, 300, "П р е д с т а в ь т е с ь,   п о ж а л у й с т а ! ",
          MakeFont("Garamond", 12, true), ui::RGB(240, 240, 192));
  InpExecutor.Move(120, 2100, 5175, 390);
  InpExecutor.Style(ui::vbComboDropDown);
  InpExecutor.SetFont(MakeFont("Arial", 12, true, true));
  InpExecutor.ForeColor(ui::RGB(0, 0, 128));
  InpExecutor.BackColor(ui::RGB(192, 255, 255));
}

void ExecutorF::KeyUp(int key) {
  CfgGlobals& g = Cfg();
  switch (key) {
    case ui::vbKeyReturn: {
      // A control character is no part of a name: it would stand in the operator list and in every record.
      std::string name = InpExecutor.Text();
      std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
      if (name.empty()) return;
      g.Operator = name;
      Unload();
      break;
    }
    case ui::vbKeyEscape:
      Unload();
      break;
    case ui::vbKeyDelete: {
      const int i = InpExecutor.ListIndex();
      if (i < 0) return;
      InpExecutor.List(i, "");
      if (i < static_cast<int>(g.OperatorList.size())) g.OperatorList[i].clear();
      // The name shown is the entry's: it goes with it, and Enter does not bring it back.
      InpExecutor.Text("");
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------- value input

InpPrmF::InpPrmF() : Form("InpPrmF") {
  OnLoad = [this] {
    // Without a saved place the slot stays empty until the shown dialog closes: it opens at the screen's centre,
    // so its place at load is the designed corner, which a session ended while it is up (a signal, whose end
    // unloads it without its close) would keep, and every later start would open it there.
    if (const WinPosRec* saved = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth)) {
      StartUpPosition(0);
      Move(saved->Left, saved->Top, saved->Width);
    }
    marginH_ = 2 * EdBox.Left() + (Width() - ScaleWidth());
    marginV_ = 2 * EdBox.Top() + (Height() - ScaleHeight());
    Topmost(true);
  };
  OnResize = [this] { FitRows(); };
  OnQueryUnload = [this](int&, int) {
    EdBox.EndEdit(false);
    StoreWinPos(*this, kSlot);
  };
  EdBox.OnCmdPress = [this](int16_t index) {
    EdRezult = index == 0;
    if (EdBox.EndEdit(EdRezult)) Hide();
  };
}

void InpPrmF::FitRows() {
  if (inResize_) return;
  inResize_ = true;
  EdBox.Width(std::max(0.0, Width() - marginH_));
  Height(EdBox.Height() + marginV_);
  if (Top() + Height() > ui::ScreenHeight()) Top(ui::ScreenHeight() - Height());
  inResize_ = false;
}

void InpPrmF::Design() {
  BorderStyle(ui::vbSizable);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  Caption("");
  Move(0, 0, 5040, 525);
  StartUpPosition(2);
  BackColor(ui::RGB(192, 192, 192));
  EdBox.Move(60, 60, 4815, 240);
  EdBox.FontCaption(MakeFont("MS Sans Serif", 8.25));
  EdBox.FontCommand(MakeFont("Courier New", 9.75));
  EdBox.FontTitle(MakeFont("Arial Narrow", 12));
  EdBox.FontValue(MakeFont("Arial", 12, true));
  EdBox.ColorBack(ui::RGB(0, 128, 128));
  EdBox.ColorBkSlt(ui::RGB(0, 192, 192));
  EdBox.ColorCaption(ui::vbButtonText);
  EdBox.ColorCmdBk(ui::RGB(0, 64, 64));
  EdBox.ColorTitle(ui::RGB(255, 255, 128));
  EdBox.ColorValue(ui::RGB(255, 255, 255));
  EdBox.ColorValueLock(ui::RGB(192, 192, 192));
  EdBox.MaxTtlWidth(3000);
}

int16_t InpPrmF::InpValF(const std::string& ttlPrm) {
  if (!VarA.IsArray()) return 0;
  const auto& values = VarA.AsArray();
  const int32_t n = static_cast<int32_t>(values.size()) - 1;
  std::vector<std::string> titles;
  if (!ttlPrm.empty()) titles = stx::Split(ttlPrm, "|");
  titles.resize(static_cast<size_t>(n + 1));
  EdRezult = false;
  EdBox.Clear();
  for (int32_t i = 0; i <= n; ++i) EdBox.AddItem(titles[i], values[i], stx::Variant::FromLong(values[i].VarType()));
  EdBox.TitleCmd("Принять|Отмена");
  EdBox.CancelCmd(1);  // "Отмена" leaves the dialog whatever the edit box holds
  EdBox.RePaint();
  // The dialog has the height of its rows before its window is first mapped and centred: grown by the first resize
  // after, the window manager's word on the mapped height could come after the program's on the grown one, and the
  // dialog stood at the place centred for its designed height, below the middle.
  FitRows();
  Show(ui::vbModal);
  if (!EdRezult) return 0;
  auto& out = VarA.AsArray();
  for (int32_t i = 0; i <= n; ++i) out[i] = EdBox.Value(static_cast<int16_t>(i));
  return -1;
}

bool InpMdl::InputValues(const std::string& captions, std::vector<stx::Variant>& values) {
  if (values.empty()) return false;
  auto dlg = std::make_unique<InpPrmF>();
  dlg->Load();
  dlg->VarA = stx::Variant(stx::Variant::Array(values.begin(), values.end()));
  const bool r = dlg->InpValF(captions) != 0;
  if (r) {
    const auto& edited = dlg->VarA.AsArray();
    for (size_t i = 0; i < values.size() && i < edited.size(); ++i) values[i] = edited[i];
  }
  dlg->Unload();
  return r;
}

// ---------------------------------------------------------------------------------------------------- messages

MsgF::MsgF() : Form("MsgF") {
  OnLoad = [this] { Topmost(true); };
}

void MsgF::Design() {
  BorderStyle(ui::vbFixedSingle);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  Caption("");
  Move(0, 0, 5880, 3435);
  BackColor(ui::RGB(255, 255, 192));
  ForeColor(ui::RGB(128, 0, 0));
  SetFont(MakeFont("Courier New", 12));
  AutoRedraw(true);
}

void MsgF::MsgShow(const stx::Variant& ttl, float posl, float post) {
  auto close = [this] {
    Unload();
    ui::ScreenMousePointer(ui::vbDefault);
  };
  if (ttl.IsEmpty() || ttl.IsNull()) {
    close();
    return;
  }
  std::vector<std::string> lines;
  if (ttl.IsArray()) {
    for (const stx::Variant& v : ttl.AsArray()) lines.push_back(stx::CStr(v));
  } else {
    lines = ui::SplitLines(stx::CStr(ttl));
  }
  double w = 0, h = 0;
  for (const std::string& l : lines) {
    w = std::max(w, TextWidth(l));
    h += TextHeight(l);
  }
  if (w == 0) {
    close();
    return;
  }
  if (!Visible()) Show();
  const double height = h + (Height() - ScaleHeight());
  const double width = w + (Width() - ScaleWidth());
  double top = post >= 0 ? post : (ui::ScreenHeight() - height) / 2;
  double left = posl >= 0 ? posl : (ui::ScreenWidth() - width) / 2;
  OnTheScreenOffTheBars(left, top, width, height);
  Move(left, top, width, height);
  Cls();
  CurrentX(0);
  CurrentY(0);
  for (const std::string& l : lines) Print(l);
  Refresh();
  ui::ScreenMousePointer(ui::vbHourglass);
}

void MsgF::OnTheScreenOffTheBars(double& left, double& top, double width, double height) const {
  const double tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
  // The frame as the window system drew it: a window manager may put a title bar on the message window, which asks
  // for a border alone; at the screen's corner that bar would reach beyond the screen.
  const ui::Rect own = ui::FramePixels(*this);
  const int b = BorderPixels();
  left = std::max(left, (own.left - b) * tx);
  top = std::max(top, (own.top - b) * ty);
  const std::shared_ptr<SplMainF>& main = MainWin();
  if (!main || !main->Visible() || main->WindowState() == ui::vbMinimized) return;
  // The main window's client area is where its form says, whatever frame the window manager put round it.
  const double barsTop = main->Top() + (main->BorderPixels() + main->CaptionPixels()) * ty;
  const double barsBottom = barsTop + main->ClientTop();
  const double frameLeft = left + (b - own.left) * tx, frameRight = left + width + (own.right - b) * tx;
  const double frameTop = top + (b - own.top) * ty, frameBottom = top + height + (own.bottom - b) * ty;
  const bool across = frameLeft < main->Left() + main->Width() && frameRight > main->Left();
  if (across && frameBottom > barsTop && frameTop < barsBottom) top = barsBottom + (own.top - b) * ty;
}

std::shared_ptr<MsgF>& MsgWin() {
  static std::shared_ptr<MsgF> win;
  return win;
}

void SplPubV::ShowMsg(const std::string& text, float left, float top) {
  if (!MsgWin()) {
    if (text.empty()) return;
    MsgWin() = std::make_shared<MsgF>();
    MsgWin()->Load();
  }
  MsgWin()->MsgShow(stx::Variant(text), left, top);
}

// ---------------------------------------------------------------------------------------------------- about

AboutF::AboutF() : Form("AboutF") {
  OnLoad = [this] {
    if (ui::MDIForm* m = ui::TheMDIForm()) Icon(m->Icon());
    PlaceFromSlot(*this, kSlot);
    Topmost(true);
    // The design's height ends inside the last line (the maker and the year): the box grows to show it whole.
    const double bottom = Label7.Top() + Label7.Height();
    if (ScaleHeight() < bottom) Height(Height() + bottom - ScaleHeight());
  };
  OnDblClick = [this] { OrvantGf::PrintFormImage(*this, 1); };
  // The box has no button of its own: Esc closes it as its close button does, and it keeps its place then too.
  OnKeyDown = [this](int& key, int shift) {
    if (key == ui::vbKeyEscape && shift == 0) Unload(ui::vbFormControlMenu);
  };
  OnQueryUnload = [this](int&, int) { StoreWinPos(*this, kSlot); };
}

void AboutF::Design() {
  Caption("О программе");
  BackColor(ui::vbWhite);
  BorderStyle(ui::vbFixedSingle);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  Move(0, 0, 7095, 4200);
  StartUpPosition(2);
  SetFont(MakeFont("Arial", 12));
  static const char* const kMaker = "Стендикс";
  struct Row {
    ui::Label* l;
    double top, height;
    std::string text;
  };
  const Row rows[] = {
      {&Label1, 240, 330, "Программа управления проливной установкой"},
      {&Label2, 840, 450, "Название:   StendixR"},
      {&Label3, 1380, 690,
       std::string("Назначение:   Программа предназначена для управления проливными установками, производства ") +
           kMaker},
      {&Label4, 2160, 390, std::string("Производитель:  ") + kMaker},
      {&Label5, 2640, 390, std::string("Версия: ") + kProgramVersion},
      {&Label6, 3120, 390, "Контрольная сумма:  CRC32 = 5E1D7A4C"},
      {&Label7, 3780, 390, std::string(kMaker) + ", 2024"},
  };
  for (const Row& r : rows) {
    r.l->Move(180, r.top, 6780, r.height);
    r.l->BackStyle(ui::vbTransparent);
    r.l->SetFont(MakeFont("Arial", 12));
    r.l->WordWrap(true);
    r.l->Caption(r.text);
  }
  Label1.SetFont(MakeFont("Arial", 14.25, true));
  Label7.Alignment(ui::vbCenter);
}
