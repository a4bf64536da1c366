/*
 * Runs the common part of a meter's service window: three editors, a row of error lamps, and the
 * reading and writing of the parameters. StartView reads the meter into the driver's register
 * images, and ReadDevice shows them through FillRows. WriteCourse goes the other way: the Put
 * methods compare rows with the images, store what differs and collect flag bits, and the send
 * callback gets those bits. Row and command indexes are members in which -1 means absent, so one
 * code serves windows with different sets of rows. Busy and Free bracket reading and writing and
 * may be nested.
 */
#include "drivers/multichannel/common/mc_viewf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

#include "base/water.h"
#include "config/settings.h"
#include "drivers/common/view_limits.h"
#include "drivers/common/view_read.h"
#include "drivers/multichannel/common/mc_driver.h"
#include "link/device/dev_globals.h"
#include "link/device/kpguard.h"
#include "link/device/ovsensor.h"
#include "link/device/pulseguard.h"
#include "link/rs232qrn.h"
#include "platform/basic/variant.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "rig/rulm.h"

namespace ui = stx::ui;
using stx::Variant;

namespace mc {

namespace {

// Keeps empty pieces: "a,,b" gives three entries, and an empty string gives one empty entry.
// Positions therefore stay aligned with the codes the lists stand for.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> r;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(',', from);
    r.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return r;
    from = at + 1;
  }
}

}  // namespace

void ViewFrame::EditorLook(QRNEdit& t, double maxTitle) {
  t.Delimiter(",");
  t.FontCaption(ui::MakeFont("Times New Roman", 14.25, false, true));
  t.FontTitle(ui::MakeFont("Arial", 12, true));
  t.FontValue(ui::MakeFont("Arial", 12, true));
  t.FontCommand(ui::MakeFont("Arial", 12, true));
  t.ColorBack(16761024);
  t.ColorBkSlt(12632064);
  t.ColorCaption(12648447);
  t.ColorCmdFr(8438015);
  t.ColorTitle(32768);
  t.ColorValue(12582912);
  t.ColorValueLock(4210752);
  t.MaxTtlWidth(maxTitle);
}

Variant ViewFrame::List(const std::vector<std::string>& texts) {
  return Variant(Variant::Array(texts.begin(), texts.end()));
}
Variant ViewFrame::List(std::initializer_list<const char*> texts) {
  Variant::Array a;
  for (const char* t : texts) a.emplace_back(std::string(t));
  return Variant(std::move(a));
}
Variant ViewFrame::I16(int32_t v) { return Variant(static_cast<int16_t>(v)); }
Variant ViewFrame::Sng(float v) { return Variant(v); }

ViewFrame::ViewFrame(std::string name, int32_t slot, McDriver& drv)
    : Form(std::move(name)), drv_(drv), mSlot(slot) {
  // The order matters: ShowGeometry passes the wall or coating code from GeoValue to the row as
  // the selected entry.
  mWalls = Split(std::string("Ст.углер.,Ст.нерж,Чугун I,Чугун II,Латунь,Полистирол,Полиамид,Стекло пир.,") +
                 "Стекло кр.,Стекло фл.,Стекло кв.,Полихлор.,Плексиглас,Тефлон,Другой");
  mCoats = Split(
      "Нет,Стекло пир,Стекло кр.,Стекло фл.,Стекло кв.,Полистирол,Полиамид,Полихлор.,Полиэтилен,Плексиглас,Тефлон,"
      "Другое");
  OnLoad = [this] { FormLoad(); };
  OnQueryUnload = [this](int& Cancel, int UnloadMode) { FormQueryUnload(Cancel, UnloadMode); };
  OnDblClick = [this] { DevCoreCall::PrintForm(*this); };
  ParamDev.OnChange = [this](int16_t i, stx::Variant& v, std::string& s, bool& ok) { DevChange(i, v, s, ok); };
  // The pulse constant is a coefficient of the readings: a text its row cannot take is refused with the rule's
  // reason, not kept in the editor without a word.
  ParamDev.OnRefused = [this](int16_t i, const std::string& text) {
    // The test for i >= 0 keeps an index of -1 from matching a window without this row, where
    // mRowKp is -1 too. DevChange guards its rows in the same way.
    if (i >= 0 && i == mRowKp) PulseGuard::SayRefused(text, ParamDev.ItemCaption(i), kKpScale);
  };
  ParamDev.OnCmdPress = [this](int16_t i) { DevCmdPress(i); };
  ParamExt.OnChange = [this](int16_t i, stx::Variant& v, std::string& s, bool& ok) { ExtChange(i, v, s, ok); };
  ParamGmc.OnChange = [this](int16_t i, stx::Variant& v, std::string& s, bool& ok) { GmcChange(i, v, s, ok); };
  ParamGmc.OnCmdPress = [this](int16_t i) { GmcCmdPress(i); };
}

ViewFrame::~ViewFrame() = default;

void ViewFrame::Design() {
  BackColor(16761024);
  MaxButton(false);
  MinButton(false);
  SetFont(ui::MakeFont("Arial", 12, true));
  Move(8025, 1875, 7125, 2700);
  EditorLook(ParamDev, 6300);
  EditorLook(ParamExt, 4200);
  EditorLook(ParamGmc, 4200);
  // The geometry editor's own caption font and colour have to follow EditorLook, which sets both.
  ParamGmc.FontCaption(ui::MakeFont("Times New Roman", 15.75, true, true));
  ParamGmc.ColorCaption(16448);
  ParamDev.Move(60, 60, 6960, 300);
  ParamExt.Move(0, 360, 6960, 300);
  ParamGmc.Move(0, 720, 6960, 300);
  lblErrTtl.Move(0, 0, 1200, 300);
  lblErrTtl.Caption("  Ошибки  ");
  lblErrTtl.BackStyle(ui::vbTransparent);
  lblErrTtl.ForeColor(ui::RGB(0, 0, 192));
  // Lamp 0 is set up by hand here; BuildLamps places it with the others, and FormQueryUnload
  // removes the lamps from 1 upwards.
  ui::Label& lamp = lblErr[0];
  lamp.Move(0, 0, 240, 300);
  lamp.Caption("0");
  lamp.ToolTipText("Нет УЗС");
  lamp.Alignment(ui::vbCenter);
  lamp.BackStyle(ui::vbTransparent);
  lamp.BackColor(0x00FFFFC0);
  lamp.ForeColor(8421504);
  lamp.SetFont(ui::MakeFont("Arial", 12));
}

void ViewFrame::FormLoad() {
  if (const ui::MDIForm* main = ui::TheMDIForm()) Icon(main->Icon());
  Topmost(true);
}

void ViewFrame::ShowModal() { Show(ui::vbModal, ui::TheMDIForm()); }

// Copies register images into rows as the table directs. Each entry names its row by a pointer to
// member, so one table serves any window object, and rows absent from this window are skipped.
void ViewFrame::FillFromTable(const std::vector<FillRow>& table, int32_t c, int32_t u) {
  for (const FillRow& f : table) {
    const int16_t row = this->*f.row;
    if (row < 0) continue;
    QRNEdit& t = f.ext ? ParamExt : ParamDev;
    // The element is the base plus a stride for the channel and one for the output, both counted
    // from 0: base 10, perCh 4, perOut 1 with c = 2 and u = 1 give element 19.
    const int32_t e = f.base + f.perCh * c + f.perOut * u;
    switch (f.bank) {
      case Bank::WChr:
        t.Value(row, I16(drv_.MRegWChr(e)));
        break;
      case Bank::WInt:
        t.Value(row, I16(drv_.MRegWInt(e)));
        break;
      case Bank::WLng:
        t.Value(row, Variant::FromLong(drv_.MRegWLng(e)));
        break;
      case Bank::WSng:
        // The divisor turns the stored unit into the shown one. It applies to the two float banks
        // only; the integer banks ignore f.div.
        t.Value(row, Sng(drv_.MRegWSng(e) / f.div));
        break;
      case Bank::RChr:
        t.Value(row, I16(drv_.MRegRChr(e)));
        break;
      case Bank::RInt:
        t.Value(row, I16(drv_.MRegRInt(e)));
        break;
      case Bank::RLng:
        t.Value(row, Variant::FromLong(drv_.MRegRLng(e)));
        break;
      case Bank::RSng:
        t.Value(row, Sng(drv_.MRegRSng(e) / f.div));
        break;
    }
  }
}

// Marks every listed row as absent. AddDevRows sets only the rows it adds, so without this a
// window built without outputs could keep stale output indexes, and the Put methods would read
// wrong rows.
void ViewFrame::ResetItemIndexes() {
  for (int16_t* i : {&mRowAnsDelay, &mRowByteDelay, &mRowConfig, &mRowMeasOn, &mRowAgc, &mRowVmax, &mRowQlo, &mRowQhi,
                     &mRowCut, &mRowUnOut, &mRowOutType, &mRowOutLevel, &mRowOutLink, &mRowPulse, &mRowFmax, &mRowKp,
                     &mRowMedian, &mRowArith, &mRowProbeV, &mRowProbes, &mRowProbeF, &mRowFlo, &mRowFhi, &mRowDelay,
                     &mRowDt0})
    *i = -1;
  for (int16_t* i : {&mRowModif, &mRowQ, &mRowV, &mRowMeasSpeed, &mRowRefSpeed, &mRowGain, &mRowPower, &mRowAmp})
    *i = -1;
  mRowChannel = mRowScheme = mRowTemp = mRowTabSpeed = mRowTabVisc = mRowCrc = mRowMode = mRowNode = mRowSerial = -1;
  ResetGeometryIndexes();
}

void ViewFrame::ResetGeometryIndexes() {
  // mGeoRows runs parallel to GeoTable: entry i holds the editor row of table entry i, or -1 when
  // the current scheme does not show it.
  mGeoRows.assign(GeoTable().size(), -1);
  mCmdOpt = mCmdCal = mCmdPass = -1;
}

void ViewFrame::ReadVerId() {
  if (!mSnr) return;
  const int32_t r = mSnr->CRC16LSTnr();
  // The device's number picks the entry that tells which register holds the checksum. A number
  // outside the list means no read, and mDevCRC keeps its value.
  if (r >= 0 && r < static_cast<int32_t>(Crc16List().size())) {
    std::vector<int16_t> reg(1, 0);
    const auto got = drv_.ReadRInt(Crc16List()[static_cast<size_t>(r)].Register, 1, reg);
    // An empty result and a count of 0 or less are both failures. The message adds the line's own
    // error text when there is a line.
    if (got.value_or(0) <= 0) {
      const auto& line = drv_.CommDev();
      ui::MsgBox(std::string("Ошибка при чтении контрольной суммы из прибора.") + stx::vbCrLf + stx::vbCrLf +
                     (line ? line->ErrMsg() : std::string()),
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, "VerId");
      mDevCRC = 0;
    } else {
      mDevCRC = reg[0];
    }
  }
  // The title does not depend on the checksum read, so it is set after a failure as well.
  mDevTitle = mSnr->DevName();
}

// Derives the state of the commands from the last read and the meter's mode. After a good read the
// passport is open in any mode, writing needs mode 1 or higher, and defaults, frequency search and
// calibration need at least 2. After a failed exchange mDevRead is false and all five are
// disabled.
void ViewFrame::EnableCommands() {
  const bool e = mDevRead;
  const int32_t m = ModeValue();
  if (mCmdPass >= 0) ParamGmc.CmdEnabled(mCmdPass, e);
  if (mCmdWrite >= 0) ParamDev.CmdEnabled(mCmdWrite, e && m > 0);
  if (mCmdSet >= 0) ParamDev.CmdEnabled(mCmdSet, e && m > 1);
  if (mCmdOpt >= 0) ParamGmc.CmdEnabled(mCmdOpt, e && m > 1);
  if (mCmdCal >= 0) ParamGmc.CmdEnabled(mCmdCal, e && m > 1);
}

void ViewFrame::ArrangeEditors() {
  const double hD = ParamDev.Height(), hG = ParamGmc.Height(), hL = lblErrTtl.Height();
  // The right column needs the geometry editor, the lamp line and a gap of 30. With hG = 3000 and
  // hL = 300 that is 3330: an hD of 5000 puts the geometry at 2000, while an hD of 3000 moves the
  // device editor down to 330. Either way both editors end at the same bottom edge.
  const double need = hG + hL + 30;
  double bottom = hD;
  if (hD >= need) {
    ParamDev.Top(0);
  } else {
    ParamDev.Top(need - hD);
    bottom = need;
  }
  ParamGmc.Top(bottom - hG);
  // The difference between outer and client height is the frame and title bar, which must be added
  // because Height sets the outer size.
  Height(bottom + (Height() - ScaleHeight()));
}

void ViewFrame::ShowErrBits(int32_t mask) {
  // Bit j belongs to lamp j, so a mask of 5 lights lamps 0 and 2. The loop covers 16 bits at most
  // and passes over lamps that are not loaded.
  for (int j = 0; j <= lblErr.UBound() && j < 16; ++j) {
    if (!lblErr.Exists(j)) continue;
    ui::Label& lamp = lblErr[j];
    if ((mask & (1 << j)) != 0) {
      lamp.BackStyle(ui::vbOpaque);
      lamp.ForeColor(ui::RGB(255, 0, 0));
      lamp.FontBold(true);
    } else {
      lamp.BackStyle(ui::vbTransparent);
      lamp.ForeColor(8421504);
      lamp.FontBold(false);
    }
  }
}

void ViewFrame::ClearMarks() {
  ParamDev.MarkClear();
  ParamExt.MarkClear();
  ParamGmc.MarkClear();
}

void ViewFrame::Busy() {
  // Only the outermost call saves the colour. WriteCourse calls ReadDevice while already busy;
  // saving again there would keep grey as the colour to return to.
  if (mBusyDepth++ > 0) return;
  mKeptBack = BackColor();
  BackColor(kGrey);
  for (QRNEdit* t : Editors()) t->ColorBack(kGrey);
  Enabled(false);
}

void ViewFrame::Free() {
  // A call without a matching Busy does nothing, and an inner one only lowers the count.
  if (mBusyDepth == 0 || --mBusyDepth > 0) return;
  Enabled(true);
  // The editors get the form's saved colour, not one of their own, so form and editors must share
  // a background, as Design gives them.
  for (QRNEdit* t : Editors()) t->ColorBack(mKeptBack);
  BackColor(mKeptBack);
}

// The sign of arg selects the halves: negative only reads the meter, 0 reads and shows, positive
// shows the images already held. The showing half uses the mode row without a check, so the rows
// must have been built before a call with 0 or more.
void ViewFrame::ReadDevice(int32_t arg) {
  Busy();
  bool ok = true;
  if (arg <= 0) {
    if (mRowMode >= 0) ParamExt.Value(mRowMode, Variant::FromLong(-1));
    ok = drv::ViewRead(
        drv_.CommDev(), [this] { return ReadMeter(); }, {}, &mUnread);
    // A failed read shows nothing new, but it clears mDevRead, and through it EnableCommands locks
    // the commands.
    mDevRead = ok;
  }
  if (arg >= 0) {
    if (ok) {
      // The marks go before the rows are filled, so that colours set while filling are not wiped
      // again.
      ClearMarks();
      Caption(ShownCaption());
      ShowCrc(CrcSameColor());
      const int32_t mode = ModeValue();
      ParamExt.Value(mRowMode, I16(mode));
      // The working mode is the one that takes no write: shown as a warning.
      ParamExt.ItemColorVal(mRowMode, mode == 0 ? kDarkRed : ParamExt.ColorValueLock());
      FillRows();
      // With a live temperature input the water rows follow each showing; the fixed temperature is
      // handled by PlaceAndWater.
      if (SplPubV::Inputs().UseTempInput > 0) ShowWaterInputs();
    }
    EnableCommands();
  }
  Free();
}

std::string ViewFrame::ShownCaption() const { return mDevTitle + "   канал №" + std::to_string(mCurCh + 1); }

std::vector<std::string> ViewFrame::SchemeTexts() {
  return {"Пусто", "Z-схема", "V-схема", "Диаметр", "Хорда", "U-колено"};
}

void ViewFrame::ShowWaterInputs() {
  if (DevCoreCall::ReadWaterInputs()) {
    const double t = SplPubV::Water().WaterTemp;
    ParamExt.Value(mRowTemp, Variant(t));
    ParamExt.Value(mRowTabSpeed, Variant(RulM::WaterSoundSpeed(t)));
    ParamExt.Value(mRowTabVisc, Variant(RulM::WaterKinVisc(t)));
  } else {
    ParamExt.Value(mRowTemp, Variant(0.0));
    ParamExt.Value(mRowTabSpeed, Variant(0.0));
    // When the inputs cannot be read, temperature and sound speed drop to 0, but the viscosity
    // does so only in windows that ask for it; elsewhere the last value stays.
    if (ZeroViscosityWhenSilent()) ParamExt.Value(mRowTabVisc, Variant(0.0));
  }
}

void ViewFrame::ShowCrc(ui::Color sameColor) {
  if (mRowCrc < 0 || !mSnr) return;
  char hex[8];
  // The cast to uint16_t keeps a negative checksum at four digits: -1 prints as FFFF, which fits
  // the buffer of 8 with its closing zero.
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(static_cast<uint16_t>(mDevCRC)));
  ParamExt.Value(mRowCrc, stx::Variant(std::string("0x") + hex));
  const int32_t n = mSnr->CRC16LSTnr();
  // Both sides are compared as unsigned 16-bit values, so the sign of the stored type plays no
  // part. A device number outside the list counts as different and is shown in red.
  const bool same = n >= 0 && n < static_cast<int32_t>(Crc16List().size()) &&
                    static_cast<uint16_t>(Crc16List()[static_cast<size_t>(n)].Checksum) ==
                        static_cast<uint16_t>(mDevCRC);
  ParamExt.ItemColorVal(mRowCrc, same ? sameColor : kRed);
}

int16_t ViewFrame::RowInt16(const QRNEdit& t, int16_t row) {
  // The default rounding of the floating point unit takes a half to the even neighbour.
  const double v = std::nearbyint(stx::CDbl(t.Value(row)).value_or(0));
  // Clamping comes before the cast, as a double outside the range of int16_t has no defined
  // conversion: 40000 becomes 32767. Text that is not a number has already become 0.
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

float ViewFrame::RowSingle(const QRNEdit& t, int16_t row) {
  return static_cast<float>(stx::CDbl(t.Value(row)).value_or(0));
}

// Pattern of the Put methods: an absent row or an unchanged value leaves image and flags alone;
// otherwise the image takes the value and the bit is added to flagw. Bits are joined by OR, so
// several rows may share one.
void ViewFrame::PutChr(const QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw) {
  if (row < 0) return;
  const int16_t v = RowInt16(t, row);
  if (v == drv_.MRegWChr(elem)) return;
  drv_.MRegWChr(elem, v);
  flagw |= bit;
}

void ViewFrame::PutInt(const QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw) {
  if (row < 0) return;
  const int16_t v = RowInt16(t, row);
  if (v == drv_.MRegWInt(elem)) return;
  drv_.MRegWInt(elem, v);
  flagw |= bit;
}

void ViewFrame::PutSng(const QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw, double scale) {
  if (row < 0) return;
  // The product is made in double and narrowed before the comparison, so that float is compared
  // with float; a wider value could differ from the image in its last digits without any edit.
  const float v = static_cast<float>(scale * static_cast<double>(RowSingle(t, row)));
  if (v == drv_.MRegWSng(elem)) return;
  drv_.MRegWSng(elem, v);
  flagw |= bit;
}

// The row shows the pulse constant divided by kKpScale while the image holds it multiplied. A
// changed value is judged first, and a refused one is replaced in the row by the value the image
// holds.
void ViewFrame::PutKp(QRNEdit& t, int16_t row, const std::string& name, int32_t elem, int32_t bit, int32_t& flagw) {
  if (row < 0) return;
  const double kp = RowSingle(t, row);
  if (PulseGuard::Holds(kp, drv_.MRegWSng(elem), kKpScale)) return;
  const auto key = static_cast<float>(kp);
  // The verdict is remembered by value for the length of one write course, so the same constant
  // met again is not put to LetInCourse a second time. WriteCourse empties the list at its start.
  auto it = std::find_if(mKpLet.begin(), mKpLet.end(), [key](const auto& a) { return a.first == key; });
  if (it == mKpLet.end()) it = mKpLet.insert(mKpLet.end(), {key, PulseGuard::LetInCourse(mSnr, kp, name, kKpScale)});
  if (!it->second) {
    t.Value(row, stx::Variant(drv_.MRegWSng(elem) / static_cast<float>(kKpScale)));
    return;
  }
  PutSng(t, row, elem, bit, flagw, kKpScale);
}

// Works like PutKp, with verdicts in mDmrLet. PutGeometry uses the same list, so a bore judged by
// one is not judged again by the other in that course.
void ViewFrame::PutDiameter(QRNEdit& t, int16_t row, int32_t elem, int32_t bit, int32_t& flagw) {
  if (row < 0) return;
  const float d = RowSingle(t, row);
  if (d == drv_.MRegWSng(elem)) return;
  auto it = std::find_if(mDmrLet.begin(), mDmrLet.end(), [d](const auto& a) { return a.first == d; });
  // A standard set-up keeps the meter's diameter (what the operator changed went before it, judged): any other
  // is judged, whoever typed it, against the channel's diameter as the window has just read it (a pipe without one
  // is not judged); a bore of 0 or less is refused whatever the meter holds.
  if (it == mDmrLet.end()) it = mDmrLet.insert(mDmrLet.end(), {d, KPGuard::LetBore(mSnr, d, drv_.MRegWSng(elem))});
  if (!it->second) {
    t.Value(row, stx::Variant(drv_.MRegWSng(elem)));
    return;
  }
  PutSng(t, row, elem, bit, flagw);
}

void ViewFrame::PutDt0(int32_t elem, int32_t bit, int32_t& flagw) {
  if (mRowDt0 < 0) return;
  const float p = RowSingle(ParamDev, mRowDt0);
  const float held = drv_.MRegWSng(elem);
  if (p == held) return;
  const double k = mSnr ? mSnr->KVal() : std::numeric_limits<double>::quiet_NaN();
  // K is passed as both the old and the new value, so the offset is the only part of the pair that
  // changes. Without a device K is NaN instead of a made-up number.
  if (!KPGuard::LetPair(mSnr, k, held, k, p, "K", "dT0")) {
    ParamDev.Value(mRowDt0, stx::Variant(held));
    return;
  }
  PutSng(ParamDev, mRowDt0, elem, bit, flagw);
}

// Writes circumference, wall, coating and outer diameter as one unit: the bore that follows from
// them is judged, and either all changes go to the images or none does.
void ViewFrame::PutGeometry(const GeometryRow& circ, const GeometryRow& wall, const GeometryRow& coat,
                            const GeometryRow& outer, int32_t innerElem, int32_t& flagw) {
  const GeometryRow* rows[] = {&circ, &wall, &coat, &outer};
  const auto value = [&](const GeometryRow& g) {
    // A part without a register counts as 0. One with a register but no row comes from the image,
    // so a scheme that hides it still gives a complete bore.
    return g.row < 0 || g.elem < 0 ? (g.elem < 0 ? 0.0f : drv_.MRegWSng(g.elem)) : RowSingle(ParamGmc, g.row);
  };
  const auto changed = [&](const GeometryRow& g) {
    return g.row >= 0 && g.elem >= 0 && value(g) != drv_.MRegWSng(g.elem);
  };
  // Every row the bore is made of is judged by it: a wall or coating changes it exactly as the outer diameter does.
  const bool judged = changed(circ) || changed(wall) || changed(coat) || changed(outer);
  // The bore the meter works out from them, as it will: a circumference written alone gives the outer diameter.
  const double o = changed(circ) && !changed(outer) ? value(circ) / std::numbers::pi : value(outer);
  // An outer diameter of 100 with a wall of 4 and a coating of 1 gives 100 - 2 * (4 + 1) = 90. A
  // circumference of 314.159 changed alone gives the same 100 to start from.
  const auto bore = static_cast<float>(o - 2.0 * (static_cast<double>(value(wall)) + value(coat)));
  if (judged) {
    auto it = std::find_if(mDmrLet.begin(), mDmrLet.end(), [bore](const auto& a) { return a.first == bore; });
    if (it == mDmrLet.end())
      it = mDmrLet.insert(mDmrLet.end(), {bore, KPGuard::LetBore(mSnr, bore, drv_.MRegWSng(innerElem))});
    // A refusal puts back all four rows, including those the operator did not touch, because the
    // verdict is on their combination and not on one entry.
    if (!it->second) {
      for (const GeometryRow* g : rows)
        if (g->row >= 0 && g->elem >= 0) ParamGmc.Value(g->row, stx::Variant(drv_.MRegWSng(g->elem)));
      return;
    }
  }
  for (const GeometryRow* g : rows)
    if (g->elem >= 0) PutSng(ParamGmc, g->row, g->elem, g->bit, flagw);
}

// Checks at the moment of typing and can only turn Ok to false, never back to true. PutKp still
// judges the value when it is written.
void ViewFrame::RefuseKp(int16_t Index, const std::string& name, const stx::Variant& v, bool& Ok) {
  if (Index >= 0 && PulseGuard::RefusedEntry(v, name, kKpScale)) Ok = false;
}

// Carries out one write: first the serial number with its own conditions, then the rows through
// collect, then a single send with the gathered flags. A refused serial number does not stop the
// other rows. If nothing has changed, nothing is sent.
void ViewFrame::WriteCourse(int32_t serialElem, int32_t serialBit, int32_t modeElem, const Collect& collect,
                            const std::function<bool(int32_t)>& send) {
  static const char* const kTitle = "Запись параметров в прибор";
  mKpLet.clear();
  mDmrLet.clear();
  Busy();
  int32_t flagw = 0;
  const double typed = std::nearbyint(stx::CDbl(ParamDev.Value(mRowSerial)).value_or(0));
  // Rounded and clamped in double first, since a typed number beyond 32 bits could not be
  // converted to int32_t.
  const int32_t v = static_cast<int32_t>(std::clamp(typed, -2147483648.0, 2147483647.0));
  if (mRowSerial >= 0 && v != drv_.MRegWLng(serialElem)) {
    // The mode is taken from the register image as last read, not from the row on the screen.
    if (drv_.MRegRChr(modeElem) <= 1) {
      ui::MsgBox("Электронный номер можно изменить только в режиме \"НАСТРОЙКА\"!",
                 ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kTitle);
    } else if (v == 0) {
      ui::MsgBox("Электронный номер не может быть нулем!", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal,
                 kTitle);
    } else if (ui::MsgBox(
                   std::string("Вы изменили электронный номер!") + stx::vbCrLf + "Записать новое значение в прибор?",
                   ui::vbYesNo | ui::vbSystemModal, kTitle) == ui::vbYes) {
      drv_.MRegWLng(serialElem, v);
      flagw = serialBit;
    }
  }
  // collect runs after the serial number has set flagw and adds its own bits to it.
  collect(flagw);
  if (flagw != 0) {
    if (mSnr) mSnr->StandartSet(-1);
    const bool r = send(flagw);
    // A failed send counts like a failed read: EnableCommands then keeps writing closed until a
    // read succeeds.
    mDevRead = r;
    if (r) {
      // The value 1 shows the images again without another exchange. It runs inside this method's
      // Busy, so the window stays grey until the Free at the end.
      ReadDevice(1);
    } else {
      ui::MsgBox("Ошибка при записи в прибор", ui::vbExclamation | ui::vbOKOnly | ui::vbSystemModal, kTitle);
      EnableCommands();
    }
  }
  Free();
}

std::vector<std::string> ViewFrame::ProbeFrequencies() {
  std::vector<std::string> r;
  for (int k = 0; k <= 45; ++k) {
    // The frequency is 10 MHz divided by n, with n falling from 50 to 5: the list starts at 0.200
    // and ends at 2.000.
    const int n = 50 - k;
    // Thousandths of a megahertz, a half rounded up.
    const int t = (20000 + n) / (2 * n);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%03dМГц", t / 1000, t % 1000);
    r.emplace_back(buf);
  }
  return r;
}

void ViewFrame::StartView(OvSensor& snr) {
  Load();
  // The device is borrowed and must outlive the open window; FormQueryUnload clears the pointer.
  mSnr = &snr;
  // Links count from 1 and mCurCh from 0. A link of 0 is taken as the first channel.
  mCurCh = std::max(snr.Link() - 1, 0);
  // No scheme is shown yet, so the first ShowGeometry call with a real scheme builds its rows.
  mCurScheme = -1;
  DevCoreCall::ShowMsg(std::string(stx::vbCrLf) + " Ожидаем завершения операции чтения прибора " + stx::vbCrLf);
  ReadVerId();
  // Reads only: nothing is shown here, so the editors need no rows at this point.
  ReadDevice(-1);
  DevCoreCall::ShowMsg("");
}

void ViewFrame::AddDevRows(bool multiBeam, int32_t chBeg, int32_t chEnd) {
  std::vector<std::string> channels;
  // Both bounds are zero-based and included: 0 to 1 gives the texts "1" and "2". ChannelFromText
  // turns the chosen text back into the index.
  for (int32_t c = chBeg; c <= chEnd; ++c) channels.push_back(std::to_string(c + 1));
  if (channels.empty()) channels.push_back("0");
  std::vector<std::string> configs{"Многоканальный"};
  if (multiBeam) configs.push_back("Многолучевой");
  AddDevRows(configs, channels, true);
}

// Builds the device editor and records where each row landed. The rest of the class goes by these
// indexes, so rows can be moved or left out here, but the order inside a choice list must stay, as
// the entry's position is the value exchanged with the register image.
void ViewFrame::AddDevRows(const std::vector<std::string>& configs, const std::vector<std::string>& channels,
                           bool outputs) {
  const Variant kInt = Variant::FromLong(QRNItemC::kInteger), kLong = Variant::FromLong(QRNItemC::kLong),
                kSng = Variant::FromLong(QRNItemC::kSingle), kNone = Variant::FromLong(-1);
  auto dev = [this](const char* t, const Variant& v, const Variant& d) {
    return static_cast<int16_t>(ParamDev.AddItem(t, v, d));
  };
  ParamDev.Clear();
  mRowSerial = dev("Серийный номер прибора", Variant::FromLong(0), kLong);
  mRowNode = dev("Сетевой адрес прибора", I16(0), kInt);
  mRowAnsDelay = dev("Задержка ответа прибора, мс", I16(0), kInt);
  mRowByteDelay = dev("Межбайтовая задержка", I16(0), kInt);
  mRowConfig = dev("Конфигурация прибора", kNone, List(configs));
  mRowChannel = dev("Канал", kNone, List(channels));
  if (outputs) mRowScheme = dev("Схема уcтановки датчиков", kNone, List(SchemeTexts()));
  mRowMeasOn = dev("Включение измерений", kNone, List({"Выключено", "Включено"}));
  mRowAgc = dev("АРУ", kNone, List({"Выключено", "Включено"}));
  mRowVmax = dev("Макс. скорость потока, м/с", Sng(0), kSng);
  mRowQlo = dev("Нижняя гр. расхода, м3/ч", Sng(0), kSng);
  mRowQhi = dev("Верхняя гр. расхода, м3/ч", Sng(0), kSng);
  mRowCut = dev("Отсечка по расходу, м3/ч", Sng(0), kSng);
  if (outputs) {
    mRowUnOut = dev("Универсальный выход", Variant::FromLong(0), kLong);
    mRowOutType = dev("Тип выхода", kNone, List({"Отключен", "Логический", "Импульсный", "Частотный", "Отсутствует"}));
    mRowOutLevel = dev("Активный уровень ун. вых.", kNone, List({"Низкий", "Высокий"}));
    mRowOutLink =
        dev("Связь с параметром", kNone,
            List({"Нет", "Q1+", "Q1-", "|Q1|", "Q2+", "Q2-", "|Q2|", "Q3+", "Q3-", "|Q3|", "Q4+", "Q4-", "|Q4|"}));
    mRowPulse = dev("Длительность импульса, мс", I16(0), kInt);
    mRowFmax = dev("Макс. частота импульсов, Гц", Sng(0), kSng);
    mRowKp = dev("Kонстанта преобр. Кр, имп/л", Sng(0), kSng);
  }
  mRowMedian = dev("Длина медианного фильтра", kNone, List({"1", "3", "5", "7", "9", "11", "13", "15"}));
  mRowArith = dev("Длина арифметического фильтра", I16(0), kInt);
  mRowProbeV = dev("Напряжение зонда", kNone, List({"Низкoe", "Высокoe"}));
  mRowProbes = dev("Кол. зонд. на цикл измерений", I16(0), kInt);
  // One list serves three rows, so the same position means the same frequency in each of them.
  const Variant freq = List(ProbeFrequencies());
  mRowProbeF = dev("Частота зонда, Гц", kNone, freq);
  mRowFlo = dev("Нижн. гр. при калибр. частоты, Гц", kNone, freq);
  mRowFhi = dev("Верхн. гр. при калибр. частоты, Гц", kNone, freq);
  mRowDelay = dev("Дополнительная задержка, мкс", Sng(0), kSng);
  mRowDt0 = dev("Смещение нуля dT0, мкс", Sng(0), kSng);
  mCmdRead = static_cast<int16_t>(ParamDev.AddCmd("Читать"));
  mCmdWrite = static_cast<int16_t>(ParamDev.AddCmd("Записать"));
  mCmdSet = static_cast<int16_t>(ParamDev.AddCmd("Установить"));
  ParamDev.FloatFormat(mRowQhi, 2);
  ParamDev.RePaint();
}

void ViewFrame::LayoutColumns(const std::vector<std::string>& lampTexts) {
  ParamDev.Left(0);
  // The width of the first editor and the height of the second fix everything to the right and
  // below, so the rows have to be in place before this call.
  const double x = ParamDev.Width();
  ParamExt.Move(x, 0, ParamExt.Width(), ParamExt.Height());
  const double y = ParamExt.Height() + 30;
  lblErrTtl.Move(x, y, lblErrTtl.Width(), lblErrTtl.Height());
  ParamGmc.Left(x);
  ParamGmc.Width(ParamExt.Width());
  BuildLamps(x + lblErrTtl.Width(), y, ParamExt.Width() - lblErrTtl.Width(), lampTexts);
}

void ViewFrame::PlaceAndWater() {
  // The window reaches to the right edge of the second editor plus its own frame. LayoutColumns
  // must have placed that editor already.
  PlaceWindow(ParamExt.Width() + ParamExt.Left() + (Width() - ScaleWidth()));
  if (SplPubV::Inputs().UseTempInput == 0) {
    const double t = SplPubV::Water().WaterTempSet;
    if (mRowTemp >= 0) ParamExt.Value(mRowTemp, Variant(t));
    if (mRowTabSpeed >= 0) ParamExt.Value(mRowTabSpeed, Variant(RulM::WaterSoundSpeed(t)));
    if (mRowTabVisc >= 0) ParamExt.Value(mRowTabVisc, Variant(RulM::WaterKinVisc(t)));
  }
}

void ViewFrame::PlaceWindow(double W) {
  // A saved record is used only with a positive width. Position alone is taken from it; width and
  // height come from the present contents.
  if (SavedPlace(mSlot, *this) && WinPos()[static_cast<size_t>(mSlot)].Width > 0) {
    WinPosRec& p = WinPos()[static_cast<size_t>(mSlot)];
    const double sw = ui::ScreenWidth(), sh = ui::ScreenHeight(), H = Height();
    // The far edge is corrected first and the near edge last, so a window larger than the screen
    // keeps its top left corner visible. On a screen 15000 wide, a window of 7000 saved at 9000
    // moves to 8000. The corrected position also goes into the shared record.
    if (p.Left + W > sw) p.Left = static_cast<float>(sw - W);
    if (p.Left < 0) p.Left = 0;
    if (H + p.Top > sh) p.Top = static_cast<float>(sh - H);
    if (p.Top < 0) p.Top = 0;
    Move(p.Left, p.Top, W, H);
  } else {
    Width(W);
  }
}

void ViewFrame::BuildLamps(double x, double y, double width, const std::vector<std::string>& texts) {
  // The extra half leaves room at the right end: 16 lamps in a width of 3300 stand 200 apart and
  // take up 3200.
  const double step = width / (static_cast<double>(texts.size()) + 0.5);
  for (size_t j = 0; j < texts.size(); ++j) {
    ui::Label& lamp = lblErr.Load(static_cast<int>(j));
    lamp.Caption(std::to_string(j));
    lamp.ToolTipText(texts[j]);
    // A label breaks a number wider than itself between its digits and shows the first line: lamp 12 would read
    // "1". Each lamp is as wide as its number lit (in bold), with a pixel to spare on either side.
    ui::Font lit = lamp.GetFont();
    lit.bold = true;
    const double fit = ui::MeasureTextWidth(lit, lamp.Caption()) + 2 * ui::TwipsPerPixelX();
    lamp.Move(x, y, std::max(lamp.Width(), fit), lamp.Height());
    lamp.Visible(true);
    x += step;
  }
}

int32_t ViewFrame::ChannelFromText(const std::string& s) const {
  return static_cast<int32_t>(std::lround(std::atof(s.c_str()))) - 1;
}

// Shows the geometry of scheme k for the current channel. Rows are rebuilt only when k differs
// from the scheme shown; the values are refreshed on every call.
void ViewFrame::ShowGeometry(int32_t k) {
  const auto& table = GeoTable();
  if (k != mCurScheme) {
    // A k of -1 does not replace the current scheme: its rows are rebuilt instead.
    if (k != -1) mCurScheme = k;
    // Goes together with Clear: indexes left over would point at rows that no longer exist.
    ResetGeometryIndexes();
    ParamGmc.Clear();
    ParamGmc.Caption("");
    if (mCurScheme >= 1 && mCurScheme <= 5) {
      // Each place of the scheme's column in turn: the list keeps the table's order for every scheme.
      for (int place = 1; place <= static_cast<int>(table.size()); ++place) {
        for (size_t i = 0; i < table.size(); ++i) {
          const GeoRow& r = table[i];
          // place holds, for each scheme, the 1-based position of the row: for scheme 2, place[1]
          // = 3 makes it the third. An entry whose place matches no step is not added and keeps
          // -1.
          if (r.place[mCurScheme - 1] != place) continue;
          if (r.kind == GeoKind::Number) {
            mGeoRows[i] = static_cast<int16_t>(ParamGmc.AddItem(r.caption, stx::Variant(0.0f),
                                                                stx::Variant::FromLong(QRNItemC::kSingle)));
          } else {
            const auto& list = r.kind == GeoKind::Wall ? mWalls : mCoats;
            mGeoRows[i] = static_cast<int16_t>(ParamGmc.AddItem(
                r.caption, stx::Variant::FromLong(-1), stx::Variant(stx::Variant::Array(list.begin(), list.end()))));
          }
        }
      }
    }
    if (SchemeHasList(mCurScheme)) {
      ParamGmc.Caption("Геометрия");
      mCmdOpt = static_cast<int16_t>(ParamGmc.AddCmd("Опт. частота"));
      mCmdCal = static_cast<int16_t>(ParamGmc.AddCmd("Калибровка"));
      if (HasPassport()) mCmdPass = static_cast<int16_t>(ParamGmc.AddCmd("Паспорт"));
    }
    ParamGmc.RePaint();
    // The editor's height follows its rows and commands, so the layout is redone after they are
    // complete.
    ArrangeEditors();
  }
  for (size_t i = 0; i < table.size(); ++i) {
    if (mGeoRows[i] < 0) continue;
    const double v = GeoValue(table[i], mCurCh);
    if (table[i].kind == GeoKind::Number) {
      ParamGmc.Value(mGeoRows[i], stx::Variant(static_cast<float>(v)));
    } else {
      ParamGmc.Value(mGeoRows[i], stx::Variant::FromLong(static_cast<int32_t>(v)));
    }
  }
  // Comes last, because a rebuild has created new commands whose state must follow the mode.
  EnableCommands();
}

// Finds a row by its exact caption, so the captions in GmcChange must match the table letter for
// letter. The result is -1 both for an unknown caption and for a row the scheme does not show.
int16_t ViewFrame::GeoIndexOf(const char* caption) const {
  const auto& table = GeoTable();
  for (size_t i = 0; i < table.size() && i < mGeoRows.size(); ++i)
    if (std::string(table[i].caption) == caption) return mGeoRows[i];
  return -1;
}

void ViewFrame::DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok) {
  if (Index >= 0 && Index == mRowKp) {
    RefuseKp(Index, ParamDev.ItemCaption(Index), v, Ok);
    if (!Ok) return;
  }
  // An address no meter answers at is refused with words, the edit left open.
  if (Index >= 0 && Index == mRowNode && drv::SayRefused(drv::NodeRefusal(ParamDev.ItemCaption(Index), v))) {
    Ok = false;
    return;
  }
  // Reached only by accepted entries, so a refused one is not marked as changed.
  ParamDev.ItemColorVal(Index, kRed);
  if (Index == mRowChannel) {
    mCurCh = ChannelFromText(s);
    // Another channel is shown from the images already read, without asking the meter.
    ReadDevice(1);
  } else if (Index == mRowScheme) {
    // Rebuilds the geometry rows at once for the chosen scheme; an unreadable value counts as
    // scheme 0.
    ShowGeometry(stx::CLng(v).value_or(0));
  }
}

void ViewFrame::DevCmdPress(int16_t Index) {
  if (Index == mCmdRead) {
    ReadDevice(0);
  } else if (Index == mCmdWrite) {
    WriteDevice(false);
  } else if (Index == mCmdSet) {
    SetDefaults();
  }
}

// Keeps sound speed and viscosity in step with a typed temperature. The check for a negative index
// covers windows without a temperature row, where mRowTemp is -1.
void ViewFrame::ExtChange(int16_t Index, stx::Variant& v, std::string&, bool&) {
  if (Index != mRowTemp || Index < 0) return;
  const double T = stx::CDbl(v).value_or(0);
  if (mRowTabSpeed >= 0) ParamExt.Value(mRowTabSpeed, stx::Variant(RulM::WaterSoundSpeed(T)));
  if (mRowTabVisc >= 0) ParamExt.Value(mRowTabVisc, stx::Variant(RulM::WaterKinVisc(T)));
}

void ViewFrame::GmcChange(int16_t Index, stx::Variant&, std::string&, bool&) {
  ParamGmc.ItemColorVal(Index, kRed);
  // The pipe is given either by its circumference or by its outer diameter: the first changed locks the other.
  const int16_t circ = GeoIndexOf("Длина окружности, мм"), outer = GeoIndexOf("Диаметр наружный, мм");
  // PutGeometry derives the outer diameter from the circumference only when the outer diameter
  // itself is unchanged, so the lock keeps two conflicting entries from meeting there.
  if (Index == circ && outer >= 0) ParamGmc.CanEdit(outer, false);
  if (Index == outer && circ >= 0) ParamGmc.CanEdit(circ, false);
}

void ViewFrame::GmcCmdPress(int16_t Index) {
  if (Index == mCmdOpt) {
    Calibrate(1);
  } else if (Index == mCmdCal) {
    Calibrate(6);
  } else if (Index == mCmdPass) {
    // Closing with vbFormCode is itself the signal: FormQueryUnload recognises it and sets the
    // driver's close flag.
    Unload(ui::vbFormCode);
  }
}

void ViewFrame::FormQueryUnload(int&, int UnloadMode) {
  for (int i = lblErr.UBound(); i >= 1; --i) {
    lblErr[i].Visible(false);
    lblErr.Unload(i);
  }
  // The place is stored in the normal state only, since a minimised or maximised window would
  // leave coordinates unfit for the next opening.
  if (WindowState() == ui::vbNormal) StorePlace(mSlot, *this);
  // In a window with a passport, any unload by vbFormCode sets this flag, so that mode must not be
  // used there for an ordinary close.
  if (UnloadMode == ui::vbFormCode && HasPassport()) drv_.FlagClose(-1);
  mSnr = nullptr;
}

}  // namespace mc
