#include "config/dialog/splprmf.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/core/appwindows.h"
#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/splmainf.h"
#include "base/lists.h"
#include "base/splmainm.h"
#include "base/water.h"
#include "config/cfgsavem.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/rs232qrn.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/system.h"
#include "rig/impcntc.h"
#include "rig/rig_settings.h"

namespace ui = stx::ui;
using OrvantGf::MakeFont;
using stx::Variant;

namespace {

constexpr const char* kTabCaptions = "Общие,RS счетчика,RS приборов,Закрыть";
constexpr const char* kDiverterNames = "Простой КЕЗП,Перекидное устройство отсутствует";
constexpr const char* kDefaultPathsCmd = "Установить пути к файлам по умолчанию";

// Type codes of the rows (those of the row item).
constexpr int32_t kInt16 = 2, kInt32 = 3, kDouble = 5, kText = 8;

struct GeneralRowDef {
  const char* title;
  int32_t type;  // 0: the diverter list
};

constexpr GeneralRowDef kGeneral[SplPrmF::kGeneralRows] = {
    {"Кодовое имя ПУ", kText},
    {"Кол. датчиков", kInt32},
    {"Мин. № канала", kInt16},
    {"Макс. № канала", kInt16},
    {"Общ. кан. связи 1", kInt32},
    {"Общ. кан. связи 2", kInt32},
    {"Общ. кан. связи 3", kInt32},
    {"Уст. погр. НОК1 (%)", kDouble},
    {"Уст. погр. НОК2 (%)", kDouble},
    {"Изб. давление (МПа)", kDouble},
    {"Температура (С°)", kDouble},
    {"Стандартная плотность (кг/м3)", kDouble},
    {"Пауза перед взвешиванием (с)", kInt32},
    {"Наличие перекидного устройства", 0},
    {"Задержка RTS по умолчанию", kInt16},
    {"Время реакции", kInt32},
    {"Кан. св. рел. модуля", kInt32},
    {"Управляемых насосов", kInt32},
    {"Фильтр индикатора", kInt32},
    {"Коррекция времени", kDouble},
    {"Заголовок", kText},
    {"Рабочий каталог", kText},
    {"Шаблоны", kText},
    {"Протоколы", kText},
    {"Мониторы", kText},
};

Variant Int16(int32_t v) { return Variant(static_cast<int16_t>(v)); }
Variant Long(int32_t v) { return Variant::FromLong(v); }

Variant TextList(const std::vector<std::string>& items) {
  Variant::Array a;
  a.reserve(items.size());
  for (const std::string& s : items) a.emplace_back(s);
  return Variant(std::move(a));
}

// The present value of a general setting, in the type of its row.
Variant PresentValue(int which) {
  const CfgGlobals& g = Cfg();
  const SplPubV::WaterState& w = SplPubV::Water();
  switch (which) {
    case SplPrmF::kRigCodeName: return Variant(g.RigCodeName);
    case SplPrmF::kDevRowCount: return Long(DevRowCount());
    case SplPrmF::kMinNumCh: return Int16(CounterUnit().MinNumCh());
    case SplPrmF::kMaxNumCh: return Int16(CounterUnit().MaxNumCh());
    case SplPrmF::kCommonLink1:
    case SplPrmF::kCommonLink2:
    case SplPrmF::kCommonLink3: return Long(CommonLinkCh()[static_cast<size_t>(which - SplPrmF::kCommonLink1)]);
    case SplPrmF::kErrLimitNok1: return Variant(g.ErrLimitNok1);
    case SplPrmF::kErrLimitNok2: return Variant(g.ErrLimitNok2);
    case SplPrmF::kWaterPressure: return Variant(w.WaterPressureSet);
    case SplPrmF::kWaterTemp: return Variant(w.WaterTempSet);
    case SplPrmF::kStdDensity: return Variant(w.StdDensity);
    case SplPrmF::kWaitWeight: return Long(g.WaitWeight);
    case SplPrmF::kDiverter: return Long(-1);
    case SplPrmF::kRtsDelay: return Int16(g.RtsDelay);
    case SplPrmF::kTmWaitStop: return Long(TmWaitStop());
    case SplPrmF::kRelModChannel: return Long(g.RelModChannel);
    case SplPrmF::kDriveCount: return Long(SplPubV::Drives().DriveCount);
    case SplPrmF::kIndicatorFilter: return Long(SplPubV::Lists().IndicatorFilter);
    case SplPrmF::kTimeCorr: return Variant(g.TimeCorr);
    case SplPrmF::kMainCaption: return Variant(g.MainCaption);
    case SplPrmF::kWorkDir: return Variant(g.WorkDir);
    case SplPrmF::kTemplateDir: return Variant(g.TemplateDir);
    case SplPrmF::kProtocolDir: return Variant(g.ProtocolDir);
    case SplPrmF::kMonitorDir: return Variant(g.MonitorDir);
    default: return Variant();
  }
}

// The tabs' pointer: a hand with its finger up, hot spot at the finger tip.
ui::Picture HandPointer() {
  static const char* const kRows[16] = {
      "     XX         ", "    X..X        ", "    X..X        ", "    X..X        ", "    X..XXX      ",
      "    X..X..XXX   ", "    X..X..X..XX ", " XX X..X..X..X.X", "X..XX........X.X", "X...X..........X",
      " X.............X", " X.............X", "  X...........X ", "  X...........X ", "   X.........X  ",
      "   XXXXXXXXXXX  ",
  };
  ui::Picture p;
  p.width = 16;
  p.height = 16;
  p.pixels.reserve(256);
  for (const char* row : kRows)
    for (int x = 0; x < 16; ++x)
      p.pixels.push_back(row[x] == 'X' ? 0xFF000000u : row[x] == '.' ? 0xFFFFFFFFu : 0x00000000u);
  return p;
}

// A number typed into a row, by the program's number rule; nothing for a text that is not one.
std::optional<double> NumberOf(const std::string& text) {
  if (!stx::IsNumeric(text)) return std::nullopt;
  auto n = stx::ParseNumber(text);
  if (!n) return std::nullopt;
  return n->value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- port pages

struct SplPrmF::PortAccess {
  std::function<int16_t()> NumPort;
  std::function<void(int16_t)> SetNumPort;
  std::function<int32_t()> BaudRate;
  std::function<void(int32_t)> SetBaudRate;
  std::function<std::string()> Parity;
  std::function<void(const std::string&)> SetParity;
  std::function<int16_t()> DataBits;
  std::function<void(int16_t)> SetDataBits;
  std::function<double()> StopBits;
  std::function<void(double)> SetStopBits;
  std::function<int32_t()> TimeOut;
  std::function<void(int32_t)> SetTimeOut;

  // The line's present setting of port row `row` as the row shows it.
  std::string RowText(int row) const {
    switch (row) {
      case 0: return std::to_string(NumPort());
      case 1: return std::to_string(BaudRate());
      case 2: return Parity();
      case 3: return std::to_string(DataBits());
      case 4: return stx::CStr(StopBits());
      default: return {};
    }
  }

  // Reaches the line through its accessor at each use, so that a line replaced meanwhile is the one served.
  template <class Line>
  static std::unique_ptr<PortAccess> Of(Line& (*line)()) {
    auto p = std::make_unique<PortAccess>();
    p->NumPort = [line] { return line().NumPort(); };
    p->SetNumPort = [line](int16_t v) { line().NumPort(v); };
    p->BaudRate = [line] { return line().BaudRate(); };
    p->SetBaudRate = [line](int32_t v) { line().BaudRate(v); };
    p->Parity = [line] { return std::string(line().Parity()); };
    p->SetParity = [line](const std::string& v) { line().Parity(v); };
    p->DataBits = [line] { return line().DataBits(); };
    p->SetDataBits = [line](int16_t v) { line().DataBits(v); };
    p->StopBits = [line] { return line().StopBits(); };
    p->SetStopBits = [line](double v) { line().StopBits(v); };
    p->TimeOut = [line] { return line().TimeOut(); };
    p->SetTimeOut = [line](int32_t v) { line().TimeOut(v); };
    return p;
  }
};

// ---------------------------------------------------------------------------------------------------- the window

SplPrmF::SplPrmF() : Form("SplPrmF") {
  rows_.fill(-1);
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnUnload = [this](int&) { FormUnload(); };
  OnMouseDown = [this](int button, int, float x, float y) { DragDown(button, x, y); };
  OnMouseMove = [this](int, int, float x, float y) { DragMove(x, y); };
  OnMouseUp = [this](int button, int, float, float) { DragUp(button); };
  lblCmd.On(&ui::Widget::OnClick, [this](int i) { TabClick(i); });
  PrgParam.OnCmdPress = [this](int16_t i) { CmdPress(i); };
  PrgParam.OnEditFinished = [this](int16_t i) { EditFinished(i); };
}

SplPrmF::~SplPrmF() = default;

void SplPrmF::Register() {
  AppWindows::SetSettingsFactory([] { return std::make_shared<SplPrmF>(); });
}

void SplPrmF::Design() {
  MDIChild(true);
  // A sizable border: the operator widens the dialog by its edge to read a long path whole (its height follows the
  // rows).
  BorderStyle(ui::vbSizable);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  Caption("");
  BackColor(0x404000);
  SetFont(MakeFont("Arial", 9.75, true));
  Move(0, 0, 6000, 1500);

  ui::Label& tab = lblCmd[0];
  tab.Alignment(ui::vbCenter);
  tab.ForeColor(0xE0FFFF);
  tab.BackColor(0x808000);
  tab.BackStyle(ui::vbTransparent);
  tab.SetFont(MakeFont("Arial", 9.75, false));
  tab.MouseIcon(HandPointer());
  tab.MousePointer(ui::vbCustom);
  tab.Move(120, 120, 945, 285);

  // The editor as the window stores it: only what differs from the control's defaults.
  ui::PropertyBag bag;
  bag.PutFont("FontCommand", MakeFont("Courier New", 12, true));
  bag.PutFont("FontTitle", MakeFont("Arial", 9.75, true, true));
  bag.PutFont("FontValue", MakeFont("Arial", 12, true));
  bag.Put("ColorBack", Long(0xC0E0FF));
  bag.Put("ColorCmdBk", Long(0x404000));
  bag.Put("ColorTitle", Long(0xC00000));
  bag.Put("ColorValue", Long(0x800000));
  bag.Put("ColorValueLock", Long(0x406060));
  PrgParam.Move(120, 660, 5640, 600);
  PrgParam.ReadProperties(bag);
}

int32_t SplPrmF::GeneralRow(int which) const {
  if (which < 0 || which >= kGeneralRows || curPage_ != 0) return -1;
  return rows_[static_cast<size_t>(which)];
}

void SplPrmF::FormLoad() {
  const std::vector<std::string> captions = stx::Split(kTabCaptions, ",");
  const int n = static_cast<int>(captions.size());
  for (int i = 1; i < n; ++i) {
    ui::Label& t = lblCmd.Load(i);
    t.Move(lblCmd[0].Left(), lblCmd[0].Top());
    t.Visible(true);
  }
  for (int i = 0; i < n; ++i) lblCmd[i].Caption(captions[static_cast<size_t>(i)]);

  frameWidth_ = static_cast<float>(Width() - ScaleWidth() + 2 * lblCmd[0].Left());
  frameHeight_ = static_cast<float>(PrgParam.Top() + lblCmd[0].Top() + Height() - ScaleHeight());

  const double designWidth = Width();
  const WinPosRec* saved = SavedPlace(kSlot, *this, PlaceKept::LeftTopWidth);
  if (saved) Move(saved->Left, saved->Top, saved->Width);

  const int32_t page = curPage_ >= 0 ? curPage_ : 0;
  curPage_ = -1;
  ShowPage(page);
  if (!saved) PlaceInWorkArea();
  // A saved place is fitted to the screen, which is wider and taller than the work area by the main window's frame and
  // bars: kept on a larger screen, the dialog reached beyond the area's right edge (a horizontal bar, its right border
  // cut). On a small screen no place beside the view is left, and clear of it the dialog lay below the area, only its
  // tab strip showing: it rather covers part of the view.
  // A place the operator gave it below the area's edge stays his: the area scrolls to it.
  KeepInWorkArea(std::min(designWidth, Width()), !saved);
}

// The dialog opens wide enough for every value of its page read whole (a path cut inside a folder's name names another
// folder), and beside the table view that the settings page opens with it rather than over it. Deep folders make it
// wider than the room beside the view: it then takes the room there, no less than its designed width, and the operator
// widens it by its edge to read a path to its end (a width it keeps); only where not even that width stands clear of
// the view does it keep its width and stand where it covers the least of the view. Placed at the area's corner, it
// covered the whole view whenever the program's folders were deep. Its place is taken inside what the area shows,
// clear of the area's vertical bar where a window reaches below the area (the dialog itself, on a low area), so that
// no later narrowing for the bar cuts the ends of its paths; placed below the view instead, on a small screen it lay
// below the area with only its tab strip showing.
void SplPrmF::PlaceInWorkArea() {
  const double wanted = PrgParam.ContentWidth() + frameWidth_;
  const ui::MDIForm* main = MDIParent();
  if (!main || main->ScaleWidth() <= 0 || main->ScaleHeight() <= 0) {
    if (wanted > Width()) Width(wanted);
    return;
  }
  const double areaW = main->ScaleWidth(), areaH = main->ScaleHeight();
  struct Box {
    double left, top, right, bottom;
  };
  std::vector<Box> open;
  bool below = false;
  for (const ui::Form* f : main->MDIChildren()) {
    if (f == this || !f->Visible()) continue;
    open.push_back(Box{f->Left(), f->Top(), f->Left() + f->Width(), f->Top() + f->Height()});
    below = below || f->Top() + f->Height() > areaH;
  }
  // The height follows the rows, whatever the width: known before the width is taken.
  const double h = Height();
  const double room = areaW - (below || h > areaH ? ui::VScrollWidth() : 0);
  const double designed = Width(), full = std::max(designed, std::min(wanted, room));
  const double maxTop = std::max(0.0, areaH - h);
  std::vector<double> lefts{0}, tops{0, maxTop};
  for (const Box& b : open) {
    lefts.push_back(b.right);
    tops.insert(tops.end(), {b.top, b.bottom, b.top - h});
  }
  for (double& top : tops) top = std::clamp(top, 0.0, maxTop);
  // The widest a place from `left` and `top` rightwards leaves the dialog clear of the open windows where the area
  // shows them (0: none).
  const auto clearWidth = [&](double left, double top) {
    double most = room - left;
    for (const Box& b : open) {
      if (std::min({top + h, b.bottom, areaH}) <= std::max({top, b.top, 0.0}) || b.right <= left) continue;
      if (b.left <= left) return 0.0;
      most = std::min(most, b.left - left);
    }
    return most;
  };
  double bestLeft = 0, bestTop = 0, widest = 0;
  for (double top : tops)
    for (double left : lefts) {
      if (left > room) continue;
      const double w = std::min(full, clearWidth(left, top));
      // Equal widths: the higher place, then the one more to the left, where the eye finds it first.
      if (w > widest || (w == widest && w > 0 && (top < bestTop || (top == bestTop && left < bestLeft))))
        widest = w, bestLeft = left, bestTop = top;
    }
  if (widest >= designed) {
    if (widest > Width()) Width(widest);
    Move(bestLeft, bestTop);
    return;
  }
  // No room clear of the view: the place in the area that covers the least of it, the dialog as wide as it wants.
  if (full > Width()) Width(full);
  const double w = Width(), maxLeft = std::max(0.0, room - w);
  lefts.push_back(maxLeft);
  for (const Box& b : open) lefts.push_back(b.left - w);
  const auto covered = [&](double left, double top) {
    double area = 0;
    for (const Box& b : open) {
      const double dx = std::min({left + w, b.right, areaW}) - std::max({left, b.left, 0.0});
      const double dy = std::min({top + h, b.bottom, areaH}) - std::max({top, b.top, 0.0});
      if (dx > 0 && dy > 0) area += dx * dy;
    }
    return area;
  };
  double least = -1;
  for (double top : tops)
    for (double left : lefts) {
      left = std::clamp(left, 0.0, maxLeft);
      const double c = covered(left, top);
      if (least < 0 || c < least || (c == least && (top < bestTop || (top == bestTop && left < bestLeft))))
        least = c, bestLeft = left, bestTop = top;
    }
  Move(bestLeft, bestTop);
}

void SplPrmF::KeepInWorkArea(double minWidth, bool upIntoArea) {
  const ui::MDIForm* main = MDIParent();
  if (!main || main->ScaleWidth() <= 0 || main->ScaleHeight() <= 0) return;
  const double areaW = main->ScaleWidth(), areaH = main->ScaleHeight();
  if (Width() > areaW) Width(std::max(minWidth, areaW));
  const double left = std::clamp(Left(), 0.0, std::max(0.0, areaW - Width()));
  const double top = upIntoArea ? std::clamp(Top(), 0.0, std::max(0.0, areaH - Height())) : Top();
  if (left != Left() || top != Top()) Move(left, top);
  // Where a window reaches below the work area, the area shows its vertical bar over its right edge: the dialog is
  // kept clear of the bar too, or the ends of its paths and of its command would lie under the bar, after a scroll to
  // the page's end as well, and the area would need a horizontal bar for them.
  bool barShown = false;
  for (const ui::Form* f : main->MDIChildren())
    if (f->Visible() || f == this) barShown = barShown || f->Top() + f->Height() > areaH;
  const double shown = areaW - ui::VScrollWidth();
  if (!barShown || Left() + Width() <= shown) return;
  Width(std::max(minWidth, shown - Left()));
  if (Left() + Width() > shown) Left(std::max(0.0, shown - Width()));
}

void SplPrmF::FormResize() {
  if (inResize_ || WindowState() != ui::vbNormal) return;
  inResize_ = true;
  PrgParam.Width(Width() - frameWidth_);
  Height(PrgParam.Height() + frameHeight_);
  const int n = lblCmd.Count();
  const double w = n > 0 ? PrgParam.Width() / n : 0;
  double x = lblCmd[0].Left();
  for (int i : lblCmd.Indexes()) {
    lblCmd[i].Move(x, lblCmd[i].Top(), w);
    x += w;
  }
  inResize_ = false;
}

void SplPrmF::FormUnload() {
  pagePort_.reset();
  dragging_ = false;
  StoreWinPos(*this, kSlot);
  if (auto& main = MainWin()) main->CloseAllForm();
}

void SplPrmF::ShowPage(int32_t page) {
  if (page == curPage_) return;
  if (curPage_ >= 0 && lblCmd.Exists(curPage_)) SplPubV::MarkLabel(&lblCmd[curPage_], 0);
  pagePort_.reset();
  rows_.fill(-1);
  if (page < 0 || page >= lblCmd.Count()) {
    curPage_ = -1;
    return;
  }
  curPage_ = page;
  SplPubV::MarkLabel(&lblCmd[page], 1);
  PrgParam.Clear();
  if (page == 0) {
    AddGeneralRows();
  } else if (page == 1 || page == 2) {
    pagePort_ = page == 1 ? PortAccess::Of<RS232C>(&CounterLine) : PortAccess::Of<RS232QRN>(&DevLine);
    AddPortRows();
  }
  PrgParam.RePaint();
  const double tabTop = lblCmd.Exists(2) ? lblCmd[2].Top() : lblCmd[0].Top();
  Height(PrgParam.Height() + PrgParam.Top() + tabTop + Height() - ScaleHeight());
}

void SplPrmF::AddGeneralRows() {
  const Variant diverters = TextList(stx::Split(kDiverterNames, ","));
  for (int i = 0; i < kGeneralRows; ++i) {
    const GeneralRowDef& r = kGeneral[i];
    // The diverter row starts without an entry; ShowDiverter shows the setting's entry.
    rows_[static_cast<size_t>(i)] = r.type == 0 ? PrgParam.AddItem(r.title, Long(-1), diverters)
                                                : PrgParam.AddItem(r.title, PresentValue(i), Long(r.type));
  }
  ShowDiverter();
  PrgParam.AddCmd(kDefaultPathsCmd);
}

// An intelligent diverter (DiverterKind above 0) has no entry of its own in the list: the row shows it as the
// diverter it also is, and the setting stays as it is until the operator picks an entry.
void SplPrmF::ShowDiverter() {
  const int32_t row = rows_[kDiverter];
  if (row < 0) return;
  const std::vector<std::string> names = stx::Split(kDiverterNames, ",");
  const int32_t kind = Cfg().DiverterKind;
  PrgParam.Text(static_cast<int16_t>(row), names[kind == 0 ? 1 : 0]);
}

void SplPrmF::AddPortRows() {
  ComPortNames() = EnumComM::ComPortList().empty() ? std::vector<std::string>{}
                                                   : stx::Split(EnumComM::ComPortList(), ",");
  const SplPubV::SharedLists& l = SplPubV::Lists();
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"Номер порта", &ComPortNames()},        {"Скорость передачи", &l.BaudNames},
      {"Контроль четности", &l.ParityNames},   {"Длина слова", &l.DataBitsNames},
      {"Число стор-бит", &l.StopBitsNames},
  };
  for (int i = 0; i < 5; ++i) {
    const int32_t row = PrgParam.AddItem(lists[i].first, Long(-1), TextList(*lists[i].second));
    if (row >= 0) PrgParam.Text(static_cast<int16_t>(row), pagePort_->RowText(i));
  }
  PrgParam.AddItem("Тайм-аут", Long(pagePort_->TimeOut()), Long(kInt32));
}

// ---------------------------------------------------------------------------------------------------- events

void SplPrmF::TabClick(int Index) {
  if (Index == kTabCount - 1) {
    Unload();
    return;
  }
  ShowPage(Index);
}

void SplPrmF::CmdPress(int16_t) {
  if (curPage_ != 0) return;
  CfgSaveM::SetAppPaths();
  for (int which : {kWorkDir, kTemplateDir, kProtocolDir, kMonitorDir})
    if (rows_[static_cast<size_t>(which)] >= 0)
      PrgParam.Value(static_cast<int16_t>(rows_[static_cast<size_t>(which)]), PresentValue(which));
  PrgParam.RePaint();
}

void SplPrmF::EditFinished(int16_t Index) {
  if (curPage_ == 0) {
    ApplyGeneral(Index);
  } else if (pagePort_) {
    ApplyPort(Index);
  }
  PrgParam.MarkClear();
}

void SplPrmF::ApplyPort(int16_t Index) {
  PortAccess& port = *pagePort_;
  const std::string text = PrgParam.Text(Index);
  const std::optional<double> number = NumberOf(text);
  // A text that is no number leaves the line as it is, and the row shows the line's setting again.
  auto restoreText = [&] { PrgParam.Text(Index, port.RowText(Index)); };
  switch (Index) {
    case 0:
      if (auto v = number ? stx::CInt(*number) : std::nullopt) {
        port.SetNumPort(*v);
      } else {
        restoreText();
      }
      break;
    case 1:
      if (auto v = number ? stx::CLng(*number) : std::nullopt) {
        port.SetBaudRate(*v);
      } else {
        restoreText();
      }
      break;
    case 2:
      port.SetParity(text);
      break;
    case 3:
      if (auto v = number ? stx::CInt(*number) : std::nullopt) {
        port.SetDataBits(*v);
      } else {
        restoreText();
      }
      break;
    case 4:
      if (number) {
        port.SetStopBits(*number);
      } else {
        restoreText();
      }
      break;
    case 5: {
      const std::optional<double> v = stx::CDbl(PrgParam.Value(Index));
      const std::optional<int32_t> t = v ? stx::CLng(*v) : std::nullopt;
      if (t && *t >= 1) {
        port.SetTimeOut(*t);
      } else {
        PrgParam.Value(Index, Long(port.TimeOut()));
      }
      break;
    }
    default:
      break;
  }
}

void SplPrmF::ApplyGeneral(int16_t Index) {
  int which = -1;
  for (int i = 0; i < kGeneralRows && which < 0; ++i)
    if (rows_[static_cast<size_t>(i)] == Index) which = i;
  if (which < 0) return;

  CfgGlobals& g = Cfg();
  const Variant value = PrgParam.Value(Index);
  const std::optional<double> number = stx::CDbl(value);
  auto show = [&](int w) { PrgParam.Value(Index, PresentValue(w)); };
  auto restore = [&] { show(which); };
  // A whole number within the 32 bits of a row of type 3.
  auto whole = [&]() -> std::optional<int32_t> { return number ? stx::CLng(*number) : std::nullopt; };
  // The settings file splits its values at ",": a text setting typed with one would come back cut at it after the
  // next start (a work folder so cut would put the journal elsewhere). Such a text is refused.
  const bool textSetting = which == kRigCodeName || which == kMainCaption || which == kWorkDir ||
                           which == kTemplateDir || which == kProtocolDir || which == kMonitorDir;
  if (textSetting && PrgParam.Text(Index).find(',') != std::string::npos) {
    restore();
    return;
  }

  switch (which) {
    case kRigCodeName:
      g.RigCodeName = PrgParam.Text(Index);
      break;
    case kDevRowCount: {
      const auto n = whole();
      if (n && *n >= 1 && *n != DevRowCount()) {
        SplMainM::SetRowsCount(*n);
        CfgSaveM::ShowTabView(0);
      }
      // Also a count the rows cannot take shows the count they have.
      restore();
      break;
    }
    case kMinNumCh:
    case kMaxNumCh:
      if (auto n = number ? stx::CInt(*number) : std::nullopt) {
        if (which == kMinNumCh) {
          CounterUnit().MinNumCh(*n);
        } else {
          CounterUnit().MaxNumCh(*n);
        }
      }
      restore();
      break;
    case kCommonLink1:
    case kCommonLink2:
    case kCommonLink3:
      if (const auto n = whole(); n && *n >= 0 && *n <= 127) {
        CommonLinkCh()[static_cast<size_t>(which - kCommonLink1)] = *n;
      } else {
        restore();
      }
      break;
    case kErrLimitNok1:
    case kErrLimitNok2:
      if (number) (which == kErrLimitNok1 ? g.ErrLimitNok1 : g.ErrLimitNok2) = *number;
      break;
    case kWaterPressure:
      if (number) SplPubV::SetWaterPressure(*number);
      break;
    case kWaterTemp:
      if (number) SplPubV::SetWaterTemp(*number);
      break;
    case kStdDensity:
      if (number) SplPubV::SetStdDensity(*number);
      restore();
      break;
    case kWaitWeight:
      if (const auto n = whole()) {
        g.WaitWeight = *n < 0 ? 0 : *n;
        if (*n < 0) restore();
      }
      break;
    case kDiverter: {
      const auto entry = whole();
      if (entry && (*entry == 0 || *entry == 1)) {
        g.DiverterKind = *entry == 0 ? -1 : 0;
      } else {
        ShowDiverter();
      }
      break;
    }
    case kRtsDelay:
      if (const auto n = whole(); n && *n >= 10 && *n <= 100) {
        g.RtsDelay = static_cast<int16_t>(*n);
      } else {
        restore();
      }
      break;
    case kTmWaitStop:
      if (const auto n = whole(); n && *n >= 4200) {
        TmWaitStop() = *n;
      } else {
        restore();
      }
      break;
    case kRelModChannel: {
      const auto n = whole();
      if (g.RelModChannel < 0) {
        PrgParam.Value(Index, Long(-1));
      } else if (n && *n <= 127) {
        g.RelModChannel = *n < 0 ? -1 : *n;
        if (*n < -1) restore();
      } else {
        restore();
      }
      break;
    }
    case kDriveCount:
      if (const auto n = whole(); n && *n <= SplPubV::kMaxDriveCount) SplPubV::CreateDrives(*n);
      restore();
      break;
    case kIndicatorFilter:
      if (const auto n = whole(); n && *n > 0 && *n <= kMaxIndicatorFilter) {
        SplPubV::Lists().IndicatorFilter = *n;
      } else {
        restore();
      }
      break;
    case kTimeCorr:
      if (number) CounterUnit().TimeCvt(*number);
      g.TimeCorr = CounterUnit().TimeCvt();
      restore();
      break;
    case kMainCaption:
      g.MainCaption = PrgParam.Text(Index);
      if (auto& main = MainWin()) main->Caption(g.MainCaption + " (версия " + kProgramVersion + ")");
      break;
    case kWorkDir: {
      g.WorkDir = stx::Trim(PrgParam.Text(Index));
      using stx::files::JoinPath;
      g.TestFile = JoinPath(g.WorkDir, "Watch.txt");
      g.MonitorFile = JoinPath(g.WorkDir, "Monitor.txt");
      g.ProtocolFile = JoinPath(g.WorkDir, "Protocol.txt");
      g.MassPrmFile = JoinPath(g.WorkDir, "MMISavePrm.xls");
      g.MassTestFile = JoinPath(g.WorkDir, "MMITestTD.xls");
      break;
    }
    case kTemplateDir:
      g.TemplateDir = stx::Trim(PrgParam.Text(Index));
      break;
    case kProtocolDir:
      g.ProtocolDir = stx::Trim(PrgParam.Text(Index));
      break;
    case kMonitorDir:
      g.MonitorDir = stx::Trim(PrgParam.Text(Index));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------- dragging

void SplPrmF::DragDown(int button, float x, float y) {
  if (button != ui::vbLeftButton) return;
  MousePointer(ui::vbSizeAll);
  dragX_ = x;
  dragY_ = y;
  dragging_ = true;
}

void SplPrmF::DragMove(float x, float y) {
  if (!dragging_ || inDrag_) return;
  inDrag_ = true;
  Move(Left() + x - dragX_, Top() + y - dragY_);
  inDrag_ = false;
}

void SplPrmF::DragUp(int button) {
  if (button != ui::vbLeftButton) return;
  dragging_ = false;
  MousePointer(ui::vbDefault);
}
