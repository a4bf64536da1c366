// The W010 passport: the meter's geometry and calibration values in a read-only list of the extra-parameter window,
// with the operator's entries for the printout, read again, printed and closed by the list's commands.
#include <cmath>

#include "controls/rowedit/editctl.h"
#include "controls/rowedit/qrnitemc.h"
#include "drivers/ultrasonic/w010/ovw010c.h"
#include "drivers/ultrasonic/w010/w010_protocol.h"
#include "link/device/dev_globals.h"
#include "link/device/devconm.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "link/windows/editprmf.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace {

using stx::Variant;

// The position is the sensor type number from register 94: 2 is "U-колено", the case that
// ReadPassport and ShowPassport test for.
const char* const kSensorTypes[] = {"Накладной", "Диаметр", "U-колено", "Хорда"};
const char* const kSectionTypes[] = {"Фланцевый", "Вварной"};
constexpr stx::ui::Color kPassportRed = 0xFF;
constexpr stx::ui::Color kGrey = 0x80000011;
constexpr stx::ui::Color kEditorColour = static_cast<stx::ui::Color>(-1);

Variant PassportList(std::initializer_list<const char*> items) {
  Variant::Array a;
  for (const char* s : items) a.emplace_back(s);
  return Variant(std::move(a));
}

// The Single rows: title, register (0 for the axial base, which depends on the sensor type) and format.
struct SngRow {
  const char* title;
  int32_t reg;
  const char* format;
};
// A register named here must be among the blocks ReadPassport reads, or its row shows 0. К3 has
// the key -1 because its register depends on the electronics. The titles are also the keys of
// rows_, so a changed title must be changed in ShowPassport's lookups too.
constexpr SngRow kSngRows[] = {
    {"Диаметр внутренний", 38, "0.0####"},
    {"Длина окружности", 40, "0.0"},
    {"Диаметр в плоскости ПЭА", 44, "0.0"},
    {"Толщина стенки", 64, "0.0"},
    {"База прибора", 54, "0.0"},
    {"Осевая база", 0, "0.0"},
    {"Шероховатость", 66, "0.0"},
    {"Дополнительная задержка", 62, "0.0####"},
    {"Смещение нуля dT0", 58, "0.0####"},
    {"Калибровочный коэффициент", 92, "0.0####"},
    {"К1", 96, "0.0####"},
    {"К2", 76, "0.0####"},
    {"К3", -1, "0.0####"},
    {"Фазовая скорость", 42, "0.0##"},
};

}  // namespace

// The editor's command handler holds this object's pointer, so it must be detached before the
// driver goes.
OvW010C::~OvW010C() { ClosePassport(); }

// The identification and fb110_ are replaced before the later reads can fail; the registers,
// serial number, sensor type, axial base and shift are replaced only once every block has arrived.
// A caller that wants the old passport back after a failure must therefore restore the first two
// itself, as RereadPassport does.
bool OvW010C::ReadPassport() {
  std::string ident;
  const int32_t r = ReadIdent(ident);
  passIdent_ = ident;
  if (r <= 0) return false;
  OvLbMod::PrmValue dnum;
  if (GetDevNum(dnum) <= 0) return false;
  fb110_ = w010::IsFb110(passIdent_);
  struct Block {
    int32_t reg, singles;
  };
  // A single takes two registers, so {38, 4} fills the keys 38, 40, 42 and 44, and {92, 3} fills
  // 92, 94 and 96.
  const Block blocks[] = {{38, 4}, {54, 7}, {76, 1}, {92, 3}, {114, 1}, {fb110_ ? 146 : 224, 1}, {52, 1}};
  std::map<int32_t, float> regs;
  for (const Block& b : blocks) {
    std::vector<float> v;
    if (ReadSingles(b.reg, b.singles, v) != b.singles) return false;
    for (int32_t i = 0; i < b.singles; ++i) regs[b.reg + 2 * i] = v[static_cast<size_t>(i)];
  }
  passRegs_ = regs;
  // Copied under -1 so that the row table finds K3 by one key, whichever register it came from.
  passRegs_[-1] = regs[fb110_ ? 146 : 224];
  // A serial number that is no whole number shows 0.
  const auto serial = stx::ParseNumber(dnum.Txt);
  passSerial_ = serial ? stx::CLng(serial->value).value_or(0) : 0;
  passSensor_ = stx::CLng(regs[94]).value_or(0);
  // The axial base is in register 114 for sensor type 2, in 60 for type 0 and in 56 for the
  // others.
  passAxial_ = passSensor_ == 2 ? regs[114] : (passSensor_ != 0 ? regs[56] : regs[60]);
  passShift_ = stx::CLng(regs[52]).value_or(0);
  return true;
}

void OvW010C::MakeEditPrm(RowPad::EditCtl* ed) {
  // The editor used before lets go of this driver first; with a null ed that is all that happens.
  if (mEdPrm) mEdPrm->OnCmdPress = nullptr;
  mEdPrm = nullptr;
  if (!ed) return;
  mEdPrm = ed;
  passRow_ = CurDev();
  if (CurDev()) passSection_ = CurDev()->SnrNum();
  // The result is not tested: the list and its commands are built either way, so the operator can
  // read again with "Читать". After a failed read the register rows show the values held before.
  ReadPassport();
  ed->Clear();
  ed->Caption(passIdent_ + ",  зав.№ " + std::to_string(passSerial_));
  rows_.clear();
  // Records each row's index under its title, by which ShowPassport finds it again; titles must
  // therefore be unique. A red title marks a row the operator can fill in.
  auto add = [&](const char* title, const Variant& v, const Variant& type, bool editable) {
    const auto i = static_cast<int16_t>(ed->AddItem(title, v, type));
    ed->CanEdit(i, editable);
    if (editable) ed->ItemColorTtl(i, kPassportRed);
    rows_[title] = i;
  };
  const Variant text = Variant::FromLong(QRNItemC::kText);
  const Variant single = Variant::FromLong(QRNItemC::kSingle);
  add("№ изм. участка", Variant(passSection_), text, false);
  add("Тип датчика", Variant(passSensor_),
      PassportList({kSensorTypes[0], kSensorTypes[1], kSensorTypes[2], kSensorTypes[3]}), false);
  add("Тип изм. участка", Variant(0), PassportList({kSectionTypes[0], kSectionTypes[1]}), true);
  add("№ первого датчика", Variant(""), text, true);
  add("№ второго датчика", Variant(""), text, true);
  add("Рабочее давление", Variant(), single, true);
  add("Дополнительные устройства", Variant("Нет"), text, true);
  // The zeros only hold the places; ShowPassport writes the formatted values, so it must run after
  // all rows exist.
  for (const SngRow& r : kSngRows) add(r.title, Variant(0.0f), single, false);
  add("Смещение окна", Variant(0), Variant::FromLong(QRNItemC::kLong), false);
  ed->TitleCmd("Читать|Печать|Закрыть");
  ed->OnCmdPress = [this](int16_t i) { OnCommand(i); };
  ShowPassport();
}

void OvW010C::ShowPassport() {
  RowPad::EditCtl* ed = mEdPrm;
  if (!ed) return;
  const bool uBend = passSensor_ == 2;
  // The key stays "Осевая база" even while the row's caption reads "Аксиальная база".
  const int16_t axial = rows_["Осевая база"];
  ed->ItemCaption(axial, uBend ? "Аксиальная база" : "Осевая база");
  // A U-bend sensor is described by К1, К2 and К3, the others by the calibration coefficient; the
  // titles of the values that do not apply are greyed.
  ed->ItemColorTtl(rows_["Калибровочный коэффициент"], uBend ? kGrey : kEditorColour);
  for (const char* k : {"К1", "К2", "К3"}) ed->ItemColorTtl(rows_[k], uBend ? kEditorColour : kGrey);
  ed->Caption(passIdent_ + ",  зав.№ " + std::to_string(passSerial_));
  // The window is printed under its caption.
  if (passportWin_) passportWin_->Caption(ed->Caption());
  ed->Text(rows_["№ изм. участка"], passSection_);
  ed->Value(rows_["Тип датчика"], Variant(passSensor_));
  for (const SngRow& r : kSngRows) {
    const float v = r.reg == 0 ? passAxial_ : passRegs_[r.reg];
    ed->Text(rows_[r.title], stx::Format(v, r.format));
  }
  ed->Text(rows_["Смещение окна"], std::to_string(passShift_));
  ed->RePaint();
}

void OvW010C::OnCommand(int16_t index) {
  // The indexes follow the order of the captions given to TitleCmd in MakeEditPrm.
  switch (index) {
    case 0:
      RereadPassport();
      break;
    case 1:
      if (mEdPrm && passportWin_) {
        // The selected row takes the ordinary background for the printout. DoEvents lets the
        // window repaint before it is printed, and the selection colour is put back afterwards.
        const auto slt = mEdPrm->ColorBkSlt();
        mEdPrm->ColorBkSlt(mEdPrm->ColorBack());
        stx::ui::DoEvents();
        DevCoreCall::PrintForm(*passportWin_);
        mEdPrm->ColorBkSlt(slt);
      }
      break;
    case 2:
      ClosePassport();
      break;
    default:
      break;
  }
}

void OvW010C::RereadPassport() {
  const std::string ident = passIdent_;
  const bool fb110 = fb110_;
  bool ok = false;
  const std::shared_ptr<OvSensor> row = passRow_.lock();
  // With the line already open, the row gone or its RSmode 0, the read runs directly; otherwise
  // WithDevice brackets it, after the line has been given the row's baud rate.
  if (DevLine().IsOpen() || !row || row->RSmode() == 0) {
    ok = ReadPassport();
  } else {
    DevLine().BaudRate(row->BdRate());
    if (DevConM::WithDevice(*row, [&] { ok = ReadPassport(); }) == DevConM::BracketResult::NoLine)
      DevLine().TellStartFailure();
  }
  if (!ok) {
    // ReadPassport may have replaced these two before it failed; put back, they again match the
    // registers still held.
    passIdent_ = ident;
    fb110_ = fb110;
    stx::ui::MsgBox(
        std::string("Ошибка связи при чтении прибора") + stx::vbCrLf + ident + ", зав. №" + std::to_string(passSerial_),
        stx::ui::vbExclamation | stx::ui::vbSystemModal, "ReadPassport");
  }
  ShowPassport();
}

// Ends the edit and detaches the handler while the editor still exists, then clears mEdPrm, which
// may point into the window about to be released. Both pointers are tested, so a second call, such
// as the destructor's after "Закрыть", does nothing.
void OvW010C::ClosePassport() {
  if (mEdPrm) {
    mEdPrm->EndEdit(false);
    mEdPrm->OnCmdPress = nullptr;
  }
  mEdPrm = nullptr;
  if (passportWin_) {
    passportWin_->Unload();
    // The close command runs inside the window's own editor, which goes on after it: the window goes afterwards.
    stx::ui::Release(std::move(passportWin_));
  }
}

// The window must exist before MakeEditPrm, which puts the caption on it, and is fitted once the
// rows are there. A window already open is used again, its list rebuilt.
void OvW010C::ViewDev(OvSensor&) {
  if (!passportWin_) passportWin_ = std::make_unique<EditPrmF>();
  passportWin_->Load();
  passportWin_->FrmObjNum(kPassportSlot);
  MakeEditPrm(&passportWin_->EditPrm);
  passportWin_->FitToEditor();
  passportWin_->Show();
}
