/*
 * Builds and runs a meter's service window, leaving the rows and requests that differ between
 * meters to virtual methods. CreateView fills the panel, lays the window out and reads, and the
 * panel's commands come back through CmdPress. The requests go through Ask, which leaves one reply
 * at a time in mRepl, so a reply must be used before the next request. The number text mDevNumTxt
 * ties writing to reading: WriteNumber refuses while it is empty.
 */
#include "drivers/bitbus_mass/common/bb_view.h"

#include <utility>

#include "config/settings.h"
#include "drivers/bitbus_mass/common/bb_view_protocol.h"
#include "drivers/common/view_limits.h"
#include "drivers/common/view_read.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/basic/numeric.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace bb {

namespace ui = stx::ui;

namespace {

// The step equals the labels' height, so the pairs stack without a gap: the third pair starts at
// 120 + 2 × 285 = 690.
constexpr double kPairTop = 120, kPairStep = 285;

ui::Font Arial(double size, bool bold) {
  ui::Font f;
  f.name = "Arial";
  f.size = size;
  f.bold = bold;
  return f;
}

}  // namespace

// The label arrays take their size from titles before it is moved into titles_. This holds because
// members are initialised in the order of their declaration, and both arrays are declared ahead of
// titles_; declaring titles_ first would size them from an emptied vector.
BbView::BbView(std::string formName, std::string panelName, int slot, std::vector<std::string> titles,
               std::string initCaption)
    : Form(std::move(formName)),
      lblTitle(this, "lblTitle", static_cast<int>(titles.size())),
      lblValue(this, "lblValue", static_cast<int>(titles.size())),
      Param(this, std::move(panelName)),
      lblInit(this, "lblInit"),
      slot_(slot),
      titles_(std::move(titles)),
      initCaption_(std::move(initCaption)) {
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  Param.OnCmdPress = [this](int16_t Index) { CmdPress(Index); };
  lblInit.OnClick = [this] { InitClick(); };
  Param.OnChange = [this](int16_t Index, bool& Ok) { ParamChange(Index, Ok); };
}

BbView::~BbView() = default;

void BbView::Design() {
  BackColor(ui::RGB(192, 192, 255));
  ForeColor(ui::RGB(0, 128, 0));
  MaxButton(false);
  MinButton(false);
  ShowInTaskbar(false);
  SetFont(Arial(12, true));
  Move(3120, 3765);
  for (size_t i = 0; i < titles_.size(); ++i) {
    const int k = static_cast<int>(i);
    const double top = kPairTop + kPairStep * static_cast<double>(i);
    ui::Label& t = lblTitle[k];
    t.Move(120, top, 2490, 285);
    t.Caption(titles_[i]);
    t.ForeColor(ui::RGB(0, 128, 128));
    t.BackStyle(ui::vbTransparent);
    t.SetFont(Arial(9.75, true));
    ui::Label& v = lblValue[k];
    v.Move(2640, top, 2130, 285);
    v.Caption(kNotRead);
    v.ForeColor(ui::RGB(0, 0, 192));
    v.BackStyle(ui::vbTransparent);
    v.SetFont(Arial(9.75, true));
  }
  Param.Caption("");
  Param.FontCommand(Arial(12, true));
  Param.FontTitle(Arial(9.75, true));
  Param.FontValue(Arial(9.75, true));
  Param.BackColor(ui::RGB(192, 192, 255));
  Param.ColorCommand(ui::RGB(255, 192, 128));
  Param.ColorCommandBack(ui::RGB(0, 0, 64));
  Param.ColorTitle(ui::RGB(0, 128, 0));
  Param.ColorValue(ui::RGB(0, 0, 192));
  Param.BorderStyle(OvEditPr::BStyleVal::FixedSingle);
  lblInit.Caption(initCaption_);
  lblInit.BackStyle(ui::vbOpaque);
  lblInit.BackColor(ui::RGB(0, 0, 0));
  lblInit.ForeColor(ui::RGB(255, 192, 128));
  lblInit.Alignment(ui::vbCenter);
  lblInit.SetFont(Arial(9.75, true));
  Arrange();
}

void BbView::Arrange() {
  // With three titles the panel starts at 120 + 3 × 285 + 60 = 1035.
  const double panelTop = kPairTop + kPairStep * static_cast<double>(titles_.size()) + 60;
  Param.Move(0, panelTop, PanelWidth(), Param.Height() > 0 ? Param.Height() : 1500);
  // Placed from the panel's height after its own move, so the two moves must keep this order.
  lblInit.Move(0, panelTop + Param.Height(), PanelWidth(), 300);
  // The design leaves a border's width beside the panel; a window fitted to it has just the window's border.
  const double width = FitsToPanel() ? Param.Width() : PanelWidth() + 15;
  ClientSize(width, lblInit.Top() + lblInit.Height());
}

void BbView::FormLoad() {
  // Without a main window the form keeps its own icon.
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  Topmost(true);
}

void BbView::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

// The row is stored before FillPanel and the read so that both can use it. Arrange runs after the
// panel is filled and repainted, because the label below it and the window's height depend on the
// panel's height.
void BbView::CreateView(OvSensor& snr) {
  Load();
  mSnr = &snr;
  FillPanel();
  Param.RePaint();
  Arrange();
  // The window's size follows its panel; only its place comes back (a place from a larger screen inside this one).
  if (const WinPosRec* p = SavedPlace(slot_, *this, PlaceKept::LeftTop)) Move(p->Left, p->Top);
  Read();
}

bool BbView::Read() {
  return drv::ViewRead(
      DevLinePtr(), [this] { return ReadDevice(); },
      [this] {
        mDevNumTxt.clear();
        for (size_t k = 0; k < titles_.size(); ++k) lblValue[static_cast<int>(k)].Caption(kNotRead);
      },
      &mUnread);
}

// The row pointer is only borrowed from CreateView and is dropped at the close; the next
// CreateView sets it again.
void BbView::FormQueryUnload() {
  if (WindowState() == ui::vbNormal) StorePlace(slot_, *this);
  mSnr = nullptr;
}

// Disabling the window keeps a second command from starting during an exchange and overwriting the
// reply in use. An index without a case does nothing but still enables the window again.
void BbView::CmdPress(int16_t Index) {
  Enabled(false);
  switch (Index) {
    case kCmdRead:
      Read();
      break;
    case kCmdWrite:
      WriteDevice();
      break;
    case kCmdSet:
      SetDefaults();
      break;
    default:
      break;
  }
  Enabled(true);
  Param.MarkClear();
}

// A failed request empties the kept reply, so an earlier answer can never be shown as the answer
// to this one.
int16_t BbView::Ask(const Bytes& frame, int16_t attempts) {
  std::string ans;
  const int16_t r = DevLine().AskBitBus(frame, ans, attempts);
  mRepl = r > 0 ? ans : std::string();
  return r;
}

bool BbView::AskPair(int k, const Bytes& frame, bool numberForm) {
  if (Ask(frame) <= 0) return false;
  lblValue[k].Caption(numberForm ? ShownNumber(mRepl) : mRepl);
  return true;
}

// Call it right after the answered serial request, since any other request replaces the reply it
// takes.
void BbView::TakeNumber() {
  mDevNumTxt = mRepl;
  Param.Text(0, mDevNumTxt);
}

bool BbView::WriteNumber() {
  const std::string nw = Param.Text(0);
  if (mDevNumTxt.empty()) {
    ui::MsgBox("Устройство нужно прочитать!", ui::vbOKOnly | ui::vbSystemModal);
    return false;
  }
  if (!stx::IsNumeric(nw)) {
    ui::MsgBox("Электронный номер должен быть числом!", ui::vbOKOnly | ui::vbSystemModal);
    return false;
  }
  // Numbers are compared by value, so "00123" against "123" counts as unchanged and raises no
  // question. When the meter's text is no number, or either one does not convert to a whole
  // number, the entry counts as changed.
  bool changed = true;
  if (stx::IsNumeric(mDevNumTxt)) {
    const auto a = stx::CLng(stx::Variant(nw)), b = stx::CLng(stx::Variant(mDevNumTxt));
    changed = !a || !b || *a != *b;
  }
  if (!changed) return true;
  const int answer =
      ui::MsgBox(std::string("Вы изменили электронный номер!") + ui::vbCrLf + "Записать новое значение в прибор?",
                 ui::vbYesNo | ui::vbSystemModal);
  // Declining leaves the meter's number alone but still returns true, so the rest of the write can
  // go on.
  if (answer != ui::vbYes) return true;
  return Ask(TextFrame(cmd::kWriteSerial, -1, nw)) > 0;
}

// ---------------------------------------------------------------------------------------------------- cut-offs
void BbView::AddCutRows() {
  Param.AddPrm("Отсечка изображения", stx::Variant(0.0), OvEditPr::kRowDouble);
  Param.AddPrm("Отсечка по убыванию", stx::Variant(0.0), OvEditPr::kRowDouble);
  Param.AddPrm("Отсечка по нарастанию", stx::Variant(0.0), OvEditPr::kRowDouble);
  mHasCuts = true;
  KeepCuts();
}

void BbView::KeepCuts() {
  for (int16_t r = kRowCutDisplay; r <= kRowCutUp; ++r)
    mCutKept[r - kRowCutDisplay] = stx::CDbl(Param.Value(r)).value_or(0);
}

void BbView::ParamChange(int16_t Index, bool& Ok) {
  if (!mHasCuts || Index < kRowCutDisplay || Index > kRowCutUp) return;
  double& kept = mCutKept[Index - kRowCutDisplay];
  const stx::Variant typed = Param.Value(Index);
  const auto v = stx::CDbl(typed);
  // An entry of 25.5 makes 255 tenths and is accepted, while 25.6 makes 256 and is refused.
  if (v && Tenths(*v)) {
    kept = *v;
    return;
  }
  // Refused with words and the edit left open on the row; the write sends no value the byte cannot hold.
  drv::SayRefused(drv::CutOffRefusal(Param.lblTitle[Index].Caption(), typed));
  Ok = false;
}

bool BbView::ReadCuts() {
  // The requests stand in the order of the rows, so k picks both the request and its row.
  const Bytes reads[] = {Frame(vcmd::kDisplayCut, 0), Frame(vcmd::kReadCutDown), Frame(vcmd::kReadCutUp)};
  for (int16_t k = 0; k < 3; ++k) {
    if (Ask(reads[k]) <= 0) return false;
    // A reply of "15" is shown as 1.5, and the kept value is then taken back from the row. If the
    // row does not convert to a number, the previous kept value stays.
    Param.Text(static_cast<int16_t>(kRowCutDisplay + k), ShownCutOff(mRepl));
    mCutKept[k] = stx::CDbl(Param.Value(static_cast<int16_t>(kRowCutDisplay + k))).value_or(mCutKept[k]);
  }
  return true;
}

bool BbView::WriteCuts() {
  for (int16_t k = 0; k < 3; ++k) {
    // A row without a number becomes -1, which Tenths turns into -10 and rejects, so the row is
    // skipped and the next one is still sent.
    const auto t = Tenths(stx::CDbl(Param.Value(static_cast<int16_t>(kRowCutDisplay + k))).value_or(-1));
    if (!t) continue;
    const Bytes f = k == 0 ? DisplayCutFrame(*t) : Frame(k == 1 ? vcmd::kWriteCutDown : vcmd::kWriteCutUp, *t);
    if (Ask(f) <= 0) return false;
  }
  return true;
}

bool BbView::CutsRefused() {
  for (int16_t r = kRowCutDisplay; r <= kRowCutUp; ++r) {
    // The first refused row ends the check, so the operator gets one message and not three.
    if (drv::SayRefused(drv::CutOffRefusal(Param.lblTitle[r].Caption(), Param.Value(r)))) return true;
  }
  return false;
}

// No request is sent here; the meter keeps its cut-offs until WriteCuts runs.
void BbView::ZeroCuts() {
  for (int16_t r = kRowCutDisplay; r <= kRowCutUp; ++r) Param.Value(r, stx::Variant(0.0));
  KeepCuts();
}

}  // namespace bb
