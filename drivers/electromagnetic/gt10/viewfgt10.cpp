#include "drivers/electromagnetic/gt10/viewfgt10.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/splpubv.h"
#include "config/settings.h"
#include "drivers/common/view_read.h"
#include "drivers/electromagnetic/common/view_values.h"
#include "drivers/electromagnetic/gt10/ovgt10c.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/pause.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"

namespace ui = stx::ui;

namespace {

constexpr const char* kTitles[] = {"Нулевая референция", "Ненулевая референция", "Расход", "Внешний сетевой адрес",
                                   "Макс. расход (м3/ч)"};
constexpr double kTitleTops[] = {120, 405, 690, 975, 1260};
constexpr double kValueTops[] = {120, 405, 720, 975, 1260};
constexpr const char* kShowTitles[] = {"Текущий расход", "Общее время работы", "Общий баланс объема",
                                       "Общий объем (прям.)", "Общий объем (обрат.)"};
// The display word: the five things shown, then one bit per list of the format panel.
constexpr int kFlowUnitBit = 0x20, kTimeFmtBit = 0x40, kVolUnitBit = 0x80;
constexpr const char* kNotRead = "Знач.";

std::function<void(ui::Form&)>& PrintHook() {
  static std::function<void(ui::Form&)> hook;
  return hook;
}

ui::Font Arial(double size, bool bold) {
  ui::Font f;
  f.name = "Arial";
  f.size = size;
  f.bold = bold;
  return f;
}

using drv::CutOffRefusal;
using em::IntOf;
using em::LongOf;
using drv::NodeRefusal;
using drv::SayRefused;
using em::TextList;

// The look the three panels share; the caption colour differs.
void PanelLook(OvEditPr::EditPrm& p, const ui::Font& command, ui::Color fore) {
  const ui::Font small = Arial(9.75, true);
  p.FontCommand(command);
  p.FontTitle(small);
  p.FontValue(small);
  p.ForeColor(fore);
  p.BackColor(ui::RGB(192, 192, 255));
  p.ColorCommand(ui::RGB(255, 192, 128));
  p.ColorCommandBack(ui::RGB(0, 0, 64));
  p.ColorTitle(ui::RGB(0, 128, 0));
  p.ColorValue(ui::RGB(0, 0, 192));
  p.BorderStyle(OvEditPr::BStyleVal::FixedSingle);
}

}  // namespace

void ViewFGT10::SetPrintHook(std::function<void(ui::Form&)> print) { PrintHook() = std::move(print); }

void ViewFGT10::Register() {
  em::RegisterView(OvGT10C::kTypeCode, [](DeviceDriver& d) -> std::unique_ptr<em::ViewWindow> {
    auto* gt = dynamic_cast<OvGT10C*>(&d);
    if (!gt) return nullptr;
    return std::make_unique<ViewFGT10>(*gt);
  });
}

ViewFGT10::ViewFGT10(OvGT10C& drv) : Form("ViewFGT10"), drv_(drv) {
  mDevNum.val = stx::Variant(int16_t{0});
  mDevNum.Txt.clear();
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int&, int) { FormQueryUnload(); };
  OnDblClick = [this] {
    if (PrintHook()) PrintHook()(*this);
  };
  DisplayMsr.OnCmdPress = [this](int16_t Index) { CmdPress(Index); };
  ParamGT.OnChange = [this](int16_t Index, bool& Ok) { ParamChange(Index, Ok); };
  lblInit.OnClick = [this] { InitClick(); };
}

ViewFGT10::~ViewFGT10() = default;

void ViewFGT10::Design() {
  BackColor(ui::RGB(192, 192, 255));
  ForeColor(ui::RGB(0, 128, 0));
  MaxButton(false);
  MinButton(false);
  ShowInTaskbar(false);
  SetFont(Arial(12, true));
  // The design's size is that of the inside, which the bottom command label fills down to its edge.
  Move(3120, 3765);
  ClientSize(4830, 7305);
  for (int i = 0; i < 5; ++i) {
    ui::Label& t = lblTitle[i];
    t.Move(120, kTitleTops[i], 2490, 285);
    t.Caption(kTitles[i]);
    t.ForeColor(ui::RGB(0, 128, 128));
    t.BackStyle(ui::vbTransparent);
    t.SetFont(Arial(9.75, true));
    ui::Label& v = lblValue[i];
    v.Move(2640, kValueTops[i], 2130, 285);
    v.Caption(kNotRead);
    v.ForeColor(ui::RGB(0, 0, 192));
    v.BackStyle(ui::vbTransparent);
  }
  ParamGT.Move(0, 1620, 4815, 1710);
  ParamGT.Caption("");
  PanelLook(ParamGT, Arial(12, true), ParamGT.ForeColor());
  DisplayPrm.Move(0, 3330, 4815, 1830);
  DisplayPrm.Caption("Показывать на индикаторе");
  PanelLook(DisplayPrm, Arial(9.75, true), ui::RGB(128, 64, 0));
  DisplayMsr.Move(0, 5160, 4815, 1830);
  DisplayMsr.Caption("Формат индикации");
  PanelLook(DisplayMsr, Arial(9.75, true), ui::RGB(128, 64, 0));
  lblInit.Move(0, 6990, 4815, 300);
  lblInit.Caption("Записать референции");
  lblInit.BackStyle(ui::vbOpaque);
  lblInit.BackColor(ui::RGB(0, 0, 0));
  lblInit.ForeColor(ui::RGB(255, 192, 128));
  lblInit.Alignment(ui::vbCenter);
  lblInit.SetFont(Arial(9.75, true));
}

void ViewFGT10::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  Topmost(true);
}

void ViewFGT10::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

void ViewFGT10::CreateView(OvSensor& snr) {
  Load();
  mSnr = &snr;
  // A place stored on a larger screen comes back inside this one.
  if (const WinPosRec* p = SavedPlace(kSlot, *this)) Move(p->Left, p->Top, p->Width, p->Height);
  FillPanels();
  Caption(snr.DevName());
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Ожидаем завершения операции чтения прибора " + stx::vbCrLf);
  ReadDevice();
  DevCoreCall::ShowMsg("");
}

void ViewFGT10::FillPanels() {
  ParamGT.Clear();
  ParamGT.AddPrm("Номер прибора", stx::Variant::FromLong(0), OvEditPr::kRowLong);
  ParamGT.AddPrm("Отсечка по убыванию", stx::Variant(0.0), OvEditPr::kRowDouble);
  ParamGT.AddPrm("Отсечка по нарастанию", stx::Variant(0.0), OvEditPr::kRowDouble);
  ParamGT.AddPrm("Коэф. сглаживания", stx::Variant(int16_t{211}), OvEditPr::kRowInteger);
  ParamGT.AddPrm("Сетевой адрес прибора", stx::Variant(int16_t{0}), OvEditPr::kRowInteger);
  ParamGT.AddPrm("Задержка ответа (мс)", stx::Variant(int16_t{15}), OvEditPr::kRowInteger);
  ParamGT.RePaint();

  DisplayPrm.Clear();
  for (const char* t : kShowTitles) DisplayPrm.AddPrm(t, stx::Variant(int16_t{0}), OvEditPr::kRowYesNo);
  DisplayPrm.RePaint();

  DisplayMsr.Clear();
  DisplayMsr.AddPrm("Ед. изм. расхода", TextList({"л/мин", "м3/ч"}), -1);
  DisplayMsr.AddPrm("Ед. изм. объема", TextList({"литры", "м3"}), -1);
  DisplayMsr.AddPrm("Формат времени", TextList({"часы:минуты", "часы.сотые часа"}), -1);
  DisplayMsr.AddPrm("Период индикации", stx::Variant(int16_t{0}), OvEditPr::kRowInteger);
  DisplayMsr.AddCmd("Читать");
  DisplayMsr.AddCmd("Записать");
  DisplayMsr.AddCmd("Установить");
  DisplayMsr.RePaint();
}

void ViewFGT10::ReadDevice() {
  mDevNum.Txt.clear();
  // Only a reading that got through every step may be written back: one that stopped after the number leaves the
  // panels without the settings block, and the display lists without a choice.
  mReadComplete = false;
  int32_t stat = 0;
  const auto read = [&] {
    return drv_.GetDevNum(mDevNum) > 0 && drv_.Get_RegWChr() > 0 && drv_.Get_RegRChr() > 0 && drv_.Get_RegRSng() > 0 &&
           drv_.gtEStat(stat) > 0;
  };
  // Nothing the meter reported before stays shown as if it had reported it again, and nothing is written back
  // until a reading gets through.
  const auto unread = [this] {
    mDevNum.Txt.clear();
    for (int i = 0; i < 5; ++i) lblValue[i].Caption(kNotRead);
  };
  if (!drv::ViewRead(drv_.CommDev(), read, unread, &mUnread)) return;
  mReadComplete = true;

  lblValue[0].Caption(SplPubV::FormatSignif(drv_.MRegRSng(2), 7));
  lblValue[1].Caption(SplPubV::FormatSignif(drv_.MRegRSng(1), 7));
  lblValue[2].Caption(SplPubV::FormatSignif(drv_.MRegRSng(4), 5));
  lblValue[3].Caption((stat & 2) ? std::to_string(drv_.MRegRChr(0)) : std::string("Не используется"));
  lblValue[4].Caption(SplPubV::FormatSignif(drv_.MRegRSng(0) * em::kM3hToLmin, 6));

  ParamGT.Value(kRowNum, mDevNum.val);
  ParamGT.Value(kRowCutDown, stx::Variant(drv_.HystE(3)));
  ParamGT.Value(kRowCutUp, stx::Variant(drv_.HystE(4)));
  ParamGT.Value(kRowSmooth, stx::Variant(drv_.MRegWChr(7)));
  ParamGT.Value(kRowAddr, stx::Variant(drv_.MRegWChr(0)));
  ParamGT.Value(kRowDelay, stx::Variant(drv_.MRegWChr(2)));

  const int32_t b = drv_.MRegWChr(5);
  for (int16_t k = 0; k < 5; ++k) DisplayPrm.Value(k, stx::Variant((b & (1 << k)) != 0));
  DisplayMsr.Value(kRowFlowUnit, stx::Variant(int16_t((b & kFlowUnitBit) != 0)));
  DisplayMsr.Value(kRowVolUnit, stx::Variant(int16_t((b & kVolUnitBit) != 0)));
  DisplayMsr.Value(kRowTimeFmt, stx::Variant(int16_t((b & kTimeFmtBit) != 0)));
  DisplayMsr.Value(kRowPeriod, stx::Variant(drv_.MRegWChr(6)));
}

void ViewFGT10::WriteDevice() {
  const auto done = [this] {
    if (mSnr) mSnr->StandartSet(-1);
  };
  if (mDevNum.Txt.empty() || !mReadComplete) {
    ui::MsgBox("Устройство нужно прочитать!", ui::vbOKOnly | ui::vbSystemModal);
    return done();
  }
  // A refused entry the operator left with Esc stays in its row: the write says so and sends nothing, rather than
  // leaving the register as read without a word.
  for (int16_t row : {kRowCutDown, kRowCutUp, kRowAddr})
    if (SayRefused(Refusal(row))) return done();
  const int32_t sn = LongOf(ParamGT.Value(kRowNum));
  if (sn == 0) {
    ui::MsgBox("Электронный номер не может быть нулем!", ui::vbOKOnly | ui::vbSystemModal);
    return done();
  }
  if (sn != LongOf(mDevNum.val)) {
    const int answer =
        ui::MsgBox(std::string("Вы изменили электронный номер!") + stx::vbCrLf + "Записать новое значение в прибор?",
                   ui::vbYesNo | ui::vbSystemModal);
    // The number read stays the one compared with until the next reading, so every write of a changed number is
    // confirmed by the operator, also a second one after the meter took it.
    if (answer == ui::vbYes && drv_.PutDevNum(sn) <= 0) return done();
  }
  drv_.HystE(3, stx::CDbl(ParamGT.Value(kRowCutDown)).value_or(drv_.HystE(3)));
  drv_.HystE(4, stx::CDbl(ParamGT.Value(kRowCutUp)).value_or(drv_.HystE(4)));
  drv_.MRegWChr(7, IntOf(ParamGT.Value(kRowSmooth)));
  const int16_t addrBefore = drv_.MRegWChr(0);
  drv_.MRegWChr(0, IntOf(ParamGT.Value(kRowAddr)));
  drv_.MRegWChr(2, IntOf(ParamGT.Value(kRowDelay)));

  const int32_t read = drv_.MRegWChr(5);
  int32_t b = 0;
  for (int16_t k = 0; k < 5; ++k)
    if (stx::CBool(DisplayPrm.Value(k)).value_or(false)) b |= 1 << k;
  // A list with nothing chosen keeps the bit as it was read rather than borrowing from the bits beside it.
  const auto listBit = [&](int16_t row, int32_t bit) {
    const int sel = DisplayMsr.Selection(row);
    if (sel < 0) return read & bit;
    return sel != 0 ? bit : 0;
  };
  b |= listBit(kRowFlowUnit, kFlowUnitBit) | listBit(kRowVolUnit, kVolUnitBit) | listBit(kRowTimeFmt, kTimeFmtBit);
  drv_.MRegWChr(5, static_cast<int16_t>(b));
  drv_.MRegWChr(6, IntOf(DisplayMsr.Value(kRowPeriod)));

  if (drv_.gtPutChr() <= 0) {
    const auto& line = drv_.CommDev();
    ui::MsgBox(
        std::string("Ошибка при записи в прибор") + stx::vbCrLf + stx::vbCrLf + (line ? line->ErrMsg() : std::string()),
        ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "WriteFromView");
  } else if (drv_.MRegWChr(0) != addrBefore && drv_.MRegRChr(0) == 0) {
    // The meter answers on its new address from the write on (its answer to the write still comes from the old
    // one): the driver and the row speak to it there, or every later exchange goes unanswered. An external address
    // in force overrides the register, and the meter keeps answering at that one.
    drv_.FollowAddress(mSnr, drv_.MRegWChr(0));
  }
  done();
}

void ViewFGT10::SetDefaults() {
  ParamGT.Value(kRowCutDown, stx::Variant(0.0));
  ParamGT.Value(kRowCutUp, stx::Variant(0.0));
  ParamGT.Value(kRowDelay, stx::Variant(Cfg().RtsDelay));
  DisplayPrm.Value(0, stx::Variant(true));
  for (int16_t k = 1; k < 5; ++k) DisplayPrm.Value(k, stx::Variant(false));
  DisplayMsr.Value(kRowFlowUnit, stx::Variant(int16_t{0}));
  DisplayMsr.Value(kRowVolUnit, stx::Variant(int16_t{0}));
  DisplayMsr.Value(kRowTimeFmt, stx::Variant(int16_t{0}));
  WriteDevice();
}

void ViewFGT10::CmdPress(int16_t Index) {
  Enabled(false);
  switch (Index) {
    case kCmdRead:
      ReadDevice();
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
  DisplayMsr.MarkClear();
  DisplayPrm.MarkClear();
  ParamGT.MarkClear();
}

void ViewFGT10::InitClick() {
  const ui::Color fore = lblInit.ForeColor(), back = lblInit.BackColor();
  lblInit.ForeColor(back);
  lblInit.BackColor(fore);
  if (drv_.PutRef()) SrvTmOut::Pause(100);
  lblInit.ForeColor(fore);
  lblInit.BackColor(back);
  if (mSnr) mSnr->StandartSet(-1);
}

void ViewFGT10::ParamChange(int16_t Index, bool& Ok) {
  if (SayRefused(Refusal(Index))) Ok = false;
}

std::string ViewFGT10::Refusal(int16_t Index) const {
  if (Index == kRowCutDown || Index == kRowCutUp)
    return CutOffRefusal(ParamGT.lblTitle[Index].Caption(), ParamGT.Value(Index));
  if (Index == kRowAddr) return NodeRefusal(ParamGT.lblTitle[Index].Caption(), ParamGT.Value(Index));
  return {};
}

void ViewFGT10::FormQueryUnload() {
  if (WindowState() == ui::vbNormal) {
    StorePlace(kSlot, *this);
  }
  mSnr = nullptr;
}
