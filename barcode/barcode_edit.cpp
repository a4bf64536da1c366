// The editing state of the order object: the rows it puts into a bound row editor, the rules that keep the options
// consistent with each other and with the device's diameter, and what it writes back to the device.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "barcode/barcode.h"
#include "base/splpubv.h"
#include "base/unittables.h"
#include "controls/rowedit/qrnedit.h"
#include "controls/rowedit/qrnitemc.h"
#include "platform/basic/datetime.h"
#include "platform/basic/numeric.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace {

using BarCodeM::OptList;

// Shown in the diameter row in place of a list entry when the device's diameter fits none, see
// MarkWrongDiameter.
constexpr std::string_view kWrongDiameter = "Ошибочный ДУ";
constexpr stx::ui::Color kWrongDiameterColor = 0x80C0FF;

// The entries keep the order of the option list, because the row's value is the position of the
// chosen entry and that position is also what the order field stores.
stx::Variant ListOf(OptList list) {
  stx::Variant::Array a;
  for (const std::string& e : BarCodeM::Options(list)) a.emplace_back(e);
  return stx::Variant(std::move(a));
}

// The entries follow DnList one for one, so a row value is an index that NearestIndex can supply
// and DnAt can read back. Filtering or sorting the entries here would make the row name another
// diameter than the rules use.
stx::Variant DnEntries() {
  stx::Variant::Array a;
  for (double d : SplPubV::DnList()) a.emplace_back(d);
  return stx::Variant(std::move(a));
}

// Row description for a number typed freely: here the row's value is the number itself, not a
// position in a list.
stx::Variant WholeRow() { return stx::Variant::FromLong(QRNItemC::kLong); }

// A value that does not convert to a whole number reads as 0, the same as the first option of a
// list.
int32_t WholeOf(const stx::Variant& v) { return stx::CLng(v).value_or(0); }

// The nominal diameter of a "Ду" value, rounded to a whole number; nullopt outside the list.
std::optional<int32_t> DnAt(int32_t i) {
  // The bounds check lets callers pass the -1 of a failed search straight in. The result is
  // rounded so that the rules can compare it with whole limits such as 20, 50, 80 and 150.
  const std::vector<double>& dn = SplPubV::DnList();
  if (i < 0 || static_cast<size_t>(i) >= dn.size()) return std::nullopt;
  return static_cast<int32_t>(std::lround(dn[static_cast<size_t>(i)]));
}

// Carries the platform's date over to the calendar type with which the device builds part 0 of the
// order code.
std::chrono::year_month_day Today() {
  const stx::Date d = stx::Today();
  return std::chrono::year_month_day{std::chrono::year{stx::Year(d)},
                                     std::chrono::month{static_cast<unsigned>(stx::Month(d))},
                                     std::chrono::day{static_cast<unsigned>(stx::Day(d))}};
}

// These three families share one row builder and one set of rules for connection, tube and lining;
// 37 adds a row and 38 has its own range list.
bool IsFamily36(int32_t f) { return f == 36 || f == 37 || f == 38; }

}  // namespace

// ---------------------------------------------------------------------------------------------------- binding

QRNEdit* BarCodeC::EdCtrl(const OrderSensor*) const { return mEdCtrl; }

// -1 stands for a row the family does not have. SetOpt and Lock skip such a kind, so indexes left
// over from another family would make them write to the wrong rows.
void BarCodeC::ResetItemIndexes() {
  mItemIndex.fill(-1);
  mBarCodeIndex = -1;
  mWrongRow = -1;
}

// Binding runs in a fixed order: drop the old binding, add the family's rows, attach the events,
// take over the device's values, apply the rules, and then show the fields and the order code. The
// steps in between read mEdCtrl, mSnr and mItemIndex, so these must be set first.
void BarCodeC::EdCtrl(OrderSensor* snr, QRNEdit* ed) {
  ResetItemIndexes();
  Unbind();
  if (ed) {
    ed->Clear();
    bool built = true;
    mEdCtrl = ed;
    switch (mFamily) {
      case 36: case 37: case 38: AddRowsFamily36(); break;
      case 40: case 41: AddRowsFamily40(); break;
      case 44: AddRowsFamily44(); break;
      case 48: AddRowsFamily48(); break;
      case 263: AddRowsFamily263(); break;
      case 273: AddRowsFamily273(); break;
      case 581: AddRowsFamily581(); break;
      case 582: AddRowsFamily582(); break;
      default: built = false; break;
    }
    if (built) {
      // The handlers hold a bare pointer to this object. Unbind clears them, and the destructor
      // calls it, so the editor is not left with a call into a freed object.
      ed->OnChange = [this](int16_t index, stx::Variant& v, std::string& s, bool& ok) {
        mEdCtrl_Change(index, v, s, ok);
      };
      ed->OnRefused = [this](int16_t index, const std::string& typed) { mEdCtrl_ValueRefused(index, typed); };
    } else {
      // The editor has been emptied but gets no handlers, and the check below then ends the
      // binding.
      mEdCtrl = nullptr;
    }
  }
  // Set before the steps below, since the caption, the diameter rules and the order code read the
  // device through it.
  mSnr = snr;
  if (!mEdCtrl) return;
  // An editor is only ever bound together with a device; without one the rows stay as added.
  if (!mSnr) {
    Unbind();
    return;
  }

  // Added after the option rows, so that those keep row numbers equal to their field numbers. Its
  // own index is remembered because it stands for no field.
  mBarCodeIndex = mEdCtrl->AddItem("BarCode", stx::Variant(std::string()), stx::Variant::FromLong(QRNItemC::kText));
  const std::string caption = Caption() + " №" + mSnr->DevNumTxt();
  // The request number and the reverse flag belong to the device, so its values replace those the
  // fields held before.
  SetOpt(kRowRequest, mSnr->RequestN());
  if (mItemIndex[kRowReverse] >= 0) SetOpt(kRowReverse, mSnr->Reverse() ? 1 : 0);
  DiameterStep(mSnr->DiameterTxt());
  ClosingStep();
  // AddRow starts the rows at 0 and the rules touch just some of them, so the fields are written
  // out here as a whole. The marked diameter row is left out because it already has its own value,
  // text and colour.
  for (int32_t i = 0; i <= mN; ++i)
    if (i != mWrongRow) mEdCtrl->Value(static_cast<int16_t>(i), stx::Variant::FromLong(PrmV(i)));
  // Built after the rules have run, so the code shown agrees with the fields they may have
  // changed.
  mEdCtrl->Value(static_cast<int16_t>(mBarCodeIndex), stx::Variant(OrderCode()));
  mEdCtrl->Caption(caption);
  mEdCtrl->AddCmd("Закрыть");
  mEdCtrl->RePaint();
}

// Part 0 comes from the device and today's date, part 1 from the fields. The same fields therefore
// give a different code in another month. Without a device the text is empty.
std::string BarCodeC::OrderCode() const { return mSnr ? mSnr->BarCode1(Today()) + "|" + CreateBC2() : std::string(); }

// The name is put before the modification text last built by CrtDMode, except for family 263,
// where the device version decides. In family 581 "ДК400" stands alone, while model 3 with field 6
// at 0 gives the text "310С" and so the caption "ГТ-310С".
std::string BarCodeC::Caption() const {
  switch (mFamily) {
    case 36: case 37: case 38: return "ГТЛН-" + mDMode;
    case 40: return "ТРЕВИ-" + mDMode;
    case 41: return "КОРВИНТ-" + mDMode;
    case 44: return "РЛМ-" + mDMode;
    case 48: return "ПЕЛ-" + mDMode;
    case 263: return mSnr && mSnr->DevVer() == 2 ? "KEL-311" : "АЛПО-311";
    case 273: return "АЛПО " + mDMode;
    case 581: return mDMode == "ДК400" ? mDMode : "ГТ-" + mDMode;
    case 582: return "ГТ-" + mDMode;
    default: return std::string();
  }
}

// ---------------------------------------------------------------------------------------------------- rows

void BarCodeC::AddRow(RowKind kind, std::string_view title, const stx::Variant& vdsc) {
  // The index returned serves both as the editor row and as the field number in PrmV. The order of
  // the AddRow calls is therefore the field order of the order code, and moving a call would
  // attach a title to another field.
  mItemIndex[kind] = mEdCtrl->AddItem(title, stx::Variant::FromLong(0), vdsc);
}

// The extra row of family 37 comes fifth after the request number and moves the later ones down by
// one: the reverse option is field 10 in 36 and 38 but field 11 in 37, which ReverseField must
// match.
void BarCodeC::AddRowsFamily36() {
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowConnect, "Тип присоединения", ListOf(OptList::LstConnect2));
  AddRow(kRowIndicator, "Наличие индикатора", ListOf(OptList::LstNoYes));
  AddRow(kRowRange, "Диапазон измерений", ListOf(mFamily == 38 ? OptList::LstRange38 : OptList::LstRange36));
  AddRow(kRowDn, "Ду", DnEntries());
  if (mFamily == 37) AddRow(kRowActiveOut, "Наличие модуля активных выходов", ListOf(OptList::LstNoYes));
  AddRow(kRowContacts, "Материал контактов", ListOf(OptList::LstContactMat));
  AddRow(kRowTube, "Материал трубы", ListOf(OptList::LstMetalPlastic));
  AddRow(kRowLining, "Материал футеровки", ListOf(OptList::LstLiningMat));
  AddRow(kRowCasing, "Материал кожуха", ListOf(OptList::LstMetalPlastic));
  AddRow(kRowHousing, "Материал корпуса электронного блока", ListOf(OptList::LstMetalPlastic));
  AddRow(kRowReverse, "Наличие реверса", ListOf(OptList::LstNoYes));
  AddRow(kRowRotation, "Поворот измерительного блока", ListOf(OptList::LstRotation));
  AddRow(kRowKp, "Коэфициент преобразования Кр", ListOf(OptList::LstKpCoef));
  AddRow(kRowKmch, "Наличие КМЧ", ListOf(OptList::LstNoYes));
}

// The Ethernet row of family 41 stands just before the reverse option, which is thus field 15 in
// family 40 and 16 in 41, as in ReverseField.
void BarCodeC::AddRowsFamily40() {
  const bool f41 = mFamily == 41;
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowConnect, "Тип присоединения", ListOf(OptList::LstConnect2));
  AddRow(kRowIndicator, "Наличие индикатора", ListOf(f41 ? OptList::LstIndicator41 : OptList::LstIndicator40));
  AddRow(kRowDuty, "Исполнение по назначению", ListOf(OptList::LstDuty40));
  AddRow(kRowPurpose, "Назначение", ListOf(f41 ? OptList::LstPurpose41 : OptList::LstPurpose40));
  AddRow(kRowDn, "Ду", DnEntries());
  AddRow(kRowAccuracy, "Погрешность измерений", ListOf(f41 ? OptList::LstAccuracy41 : OptList::LstAccuracy40));
  AddRow(kRowContacts, "Материал контактов", ListOf(OptList::LstContactMat));
  AddRow(kRowLining, "Материал футеровки", ListOf(OptList::LstLiningMat));
  AddRow(kRowFlanges, "Материал фланцев ППРЭ", ListOf(OptList::LstSteel));
  AddRow(kRowRingMat, "Материал защитных колец", ListOf(OptList::LstRingMat));
  AddRow(kRowGaskets, "Материал прокладок", ListOf(OptList::LstGasket40));
  AddRow(kRowHousing, "Материал корпуса электронного блока", ListOf(OptList::LstMetalPlastic));
  AddRow(kRowInterface, "Интерфейс", ListOf(OptList::LstInterface40));
  AddRow(kRowCurrentOut, "Модуль токового выхода", ListOf(OptList::LstNoYes));
  if (f41) AddRow(kRowEthernet, "Наличие модуля Ethernet", ListOf(OptList::LstNoYes));
  AddRow(kRowReverse, "Наличие реверса", ListOf(OptList::LstNoYes));
  AddRow(kRowRotation, "Поворот измерительного блока", ListOf(OptList::LstRotation));
  AddRow(kRowKmch, "Наличие КМЧ", ListOf(OptList::LstNoYes));
}

void BarCodeC::AddRowsFamily44() {
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowExProof, "Исполнение по взрывозащищенности", ListOf(OptList::LstExProof));
  AddRow(kRowIndicator, "Наличие индикатора", ListOf(OptList::LstNoYes));
  AddRow(kRowDnPair, "Диаметр расходомер/трубопровод", ListOf(OptList::LstDnPair44));
  AddRow(kRowCurrentOut, "Модуль токового выхода", ListOf(OptList::LstNoYes));
  AddRow(kRowReverse, "Наличие реверса", ListOf(OptList::LstNoYes));
  AddRow(kRowMaxSpeed, "Максимальная скорость потока", ListOf(OptList::LstMaxSpeed));
  AddRow(kRowKmch, "Наличие КМЧ", ListOf(OptList::LstNoYes));
}

// CrtDMode reads accuracy, duty, explosion protection and connection of this family by the numbers
// 1, 2, 3 and 7, which are their places in this sequence.
void BarCodeC::AddRowsFamily48() {
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowAccuracy, "Погрешность измерений", ListOf(OptList::LstAccuracy48));
  AddRow(kRowDuty, "Исполнение по назначению", ListOf(OptList::LstDuty48));
  AddRow(kRowExProof, "Исполнение по взрывозащищенности", ListOf(OptList::LstExProof));
  AddRow(kRowIp, "Исполнение по IP", ListOf(OptList::LstIp48));
  AddRow(kRowPressure, "Исполнение по давлению", ListOf(OptList::LstPressure));
  AddRow(kRowIndicator, "Наличие индикатора", ListOf(OptList::LstNoYes));
  AddRow(kRowConnect, "Тип присоединения", ListOf(OptList::LstConnect3));
  AddRow(kRowDn, "Ду", DnEntries());
  AddRow(kRowRings, "Наличие защитных колец", ListOf(OptList::LstNoYes));
  AddRow(kRowGaskets, "Материал прокладок", ListOf(OptList::LstGasket48));
  AddRow(kRowContacts, "Материал контактов", ListOf(OptList::LstContactMat));
  AddRow(kRowInterface, "Интерфейс", ListOf(OptList::LstInterface48));
  AddRow(kRowReverse, "Наличие реверса", ListOf(OptList::LstNoYes));
  AddRow(kRowIndRotation, "Поворот индикатора", ListOf(OptList::LstRotation));
  AddRow(kRowRotation, "Поворот измерительного блока", ListOf(OptList::LstRotation));
  AddRow(kRowKmch, "Наличие КМЧ", ListOf(OptList::LstNoYes));
}

// DefPrm fills fields 1 and 3 from the device by number, so power and duty must keep these places.
void BarCodeC::AddRowsFamily263() {
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowPower, "Вариант питания", ListOf(OptList::LstPower263));
  AddRow(kRowProtection, "Степень защиты", ListOf(OptList::LstIp263));
  AddRow(kRowDuty, "Исполнение по назначению", ListOf(OptList::LstDuty263));
  AddRow(kRowDn, "Ду", DnEntries());
  AddRow(kRowKmch, "Наличие КМЧ", ListOf(OptList::LstNoYes));
}

// There is no plain diameter row here, which sends DiameterStep into its branch for meter/pipe
// pairs. DefPrm presets that pair as field 1.
void BarCodeC::AddRowsFamily273() {
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowDnPair, "Диаметр расходомер/трубопровод", ListOf(OptList::LstDnPair273));
  AddRow(kRowKmch, "Наличие КМЧ", ListOf(OptList::LstNoYes));
}

// CrtDMode takes the model from field 1 and the accuracy from field 6, so both rows must keep
// their places.
void BarCodeC::AddRowsFamily581() {
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowModel, "Исполнение", ListOf(OptList::LstModel581));
  AddRow(kRowDesign, "Конструкция", ListOf(OptList::LstDesign581));
  AddRow(kRowRange, "Диапазон измерений", ListOf(OptList::LstRange581));
  AddRow(kRowReverse, "Наличие реверса", ListOf(OptList::LstNoYes));
  AddRow(kRowDn, "Ду", DnEntries());
  AddRow(kRowAccuracy, "Погрешность измерений", ListOf(OptList::LstAccuracy581));
  AddRow(kRowZeroButton, "Кнопка обнуления", ListOf(OptList::LstNoYes));
  AddRow(kRowCurrentOut, "Модуль токового выхода", ListOf(OptList::LstNoYes));
  AddRow(kRowRotation, "Поворот измерительного блока", ListOf(OptList::LstRotation));
  AddRow(kRowIndRotation, "Поворот индикатора", ListOf(OptList::LstRotation));
  AddRow(kRowRings, "Наличие защитных колец", ListOf(OptList::LstNoYes));
  AddRow(kRowContacts, "Материал контактов", ListOf(OptList::LstContactMat));
  AddRow(kRowTube, "Материал трубы", ListOf(OptList::LstSteel));
  AddRow(kRowLining, "Материал футеровки", ListOf(OptList::LstLiningMat));
  AddRow(kRowInnerFlanges, "Материал внутр. фланцев", ListOf(OptList::LstSteel));
  AddRow(kRowIndicator, "Наличие индикатора", ListOf(OptList::LstNoYes));
}

// CrtDMode composes the modification text from fields 1 to 3, here model, indicator and range.
void BarCodeC::AddRowsFamily582() {
  AddRow(kRowRequest, "Номер заявки", WholeRow());
  AddRow(kRowModel, "Исполнение", ListOf(OptList::LstModel582));
  AddRow(kRowIndicator, "Наличие индикатора", ListOf(OptList::LstNoYes));
  AddRow(kRowRange, "Диапазон измерений", ListOf(OptList::LstRange582));
  AddRow(kRowReverse, "Наличие реверса", ListOf(OptList::LstNoYes));
  AddRow(kRowDn, "Ду", DnEntries());
  AddRow(kRowAccuracy, "Погрешность измерений", ListOf(OptList::LstAccuracy582));
  AddRow(kRowPulseOut, "Импульсный выход", ListOf(OptList::LstPulseOut582));
  AddRow(kRowFlowDir, "Модуль сигнала направления потока", ListOf(OptList::LstNoYes));
  AddRow(kRowRotation, "Поворот измерительного блока", ListOf(OptList::LstRotation));
  AddRow(kRowRings, "Наличие защитных колец", ListOf(OptList::LstNoYes));
}

// ---------------------------------------------------------------------------------------------------- options

int32_t BarCodeC::Opt(RowKind kind) const {
  // A kind the family lacks reads as 0, which is also a real option. The rules therefore ask for a
  // kind within families that have its row.
  const int32_t i = mItemIndex[kind];
  return i >= 0 ? PrmV(i) : 0;
}

// Field and row are changed together so that the order code and the display cannot drift apart.
// For a kind without a row nothing happens, which lets shared rules name options that some
// families lack.
void BarCodeC::SetOpt(RowKind kind, int32_t n) {
  const int32_t i = mItemIndex[kind];
  if (i < 0) return;
  PrmV(i, n);
  if (mEdCtrl) mEdCtrl->Value(static_cast<int16_t>(i), stx::Variant::FromLong(n));
}

// The flag tells whether the row may be edited: false locks it, true opens it again.
void BarCodeC::Lock(RowKind kind, bool editable) {
  const int32_t i = mItemIndex[kind];
  if (i >= 0 && mEdCtrl) mEdCtrl->CanEdit(static_cast<int16_t>(i), editable);
}

// The index goes into mWrongRow so that the final fill in EdCtrl passes over this row. The text is
// set after the value, as it replaces what the row would show for -1.
void BarCodeC::MarkWrongDiameter(int32_t row) {
  PrmV(row, -1);
  mWrongRow = row;
  const auto r = static_cast<int16_t>(row);
  mEdCtrl->Value(r, stx::Variant::FromLong(-1));
  mEdCtrl->Text(r, kWrongDiameter);
  mEdCtrl->ItemColorVal(r, kWrongDiameterColor);
  // Options checked against a diameter that is not known would be guesses: the operator can only close.
  mEdCtrl->CanEditValue(false);
}

// Fits the options to the device's diameter when an editor is bound. Families with a nominal
// diameter row take the first branch, those with a meter/pipe pair (44 and 273) the second. A
// diameter that cannot be placed marks its row and ends the step before any rule is applied.
void BarCodeC::DiameterStep(const std::string& dtxt) {
  const std::optional<stx::ParsedNumber> num = stx::ParseNumber(dtxt);
  const int32_t f = mFamily;
  if (mItemIndex[kRowDn] >= 0) {
    const std::vector<double>& list = SplPubV::DnList();
    // A text that is no number gives -1, which DnAt answers with nullopt, so both failures end in
    // the same marking.
    const int32_t i = num ? SplPubV::NearestIndex(num->value, list, 1) : -1;
    const std::optional<int32_t> dnOpt = DnAt(i);
    if (!dnOpt) {
      MarkWrongDiameter(mItemIndex[kRowDn]);
      return;
    }
    const int32_t dn = *dnOpt;
    SetOpt(kRowDn, i);
    Lock(kRowDn, false);

    if (mItemIndex[kRowConnect] >= 0) {
      // The diameter decides the connection at both ends of the range: 15 forces option 0, 200
      // forces option 1, while 20 and 150 themselves still leave the choice open (-1).
      int32_t e = dn < 20 ? 0 : dn > 150 ? 1 : -1;
      if (f == 48) {
        // Duty 2 of family 48 fixes the connection at 2 whatever the diameter and sets the options
        // that go with it. mEdCtrl_Change repeats this set when the operator picks the duty, so
        // the two places must stay alike.
        const bool food = Opt(kRowDuty) == 2;
        if (food) {
          e = 2;
          SetOpt(kRowRings, 0);
          SetOpt(kRowGaskets, 2);
          SetOpt(kRowContacts, 0);
          SetOpt(kRowExProof, 0);
        }
        Lock(kRowExProof, !food);
        Lock(kRowRings, !food);
        Lock(kRowContacts, !food);
      }
      // From device version 6 on, the connection of family 38 is dictated by the device: Feature 1
      // gives option 0 and Feature 0 gives option 1. This overrides the choice by diameter.
      if (f == 38 && mSnr->DevVer() >= 6) {
        SetOpt(kRowConnect, 1 - mSnr->Feature());
        Lock(kRowConnect, false);
      } else {
        if (e >= 0) SetOpt(kRowConnect, e);
        Lock(kRowConnect, e < 0);
      }
    }
    if (IsFamily36(f)) {
      // Tube option 1 exists only with connection 0 and diameters from 20 to 50, so a diameter of
      // 65 sets the tube to 0 and locks it.
      if (Opt(kRowConnect) == 1 || dn < 20 || dn > 50) {
        SetOpt(kRowTube, 0);
        Lock(kRowTube, false);
      }
      // Lining 2 and tube 1 go together. With tube 0 a stored lining 2 falls back to 1, and the
      // lining is open to choice only then.
      if (Opt(kRowTube) == 1) {
        SetOpt(kRowLining, 2);
      } else if (Opt(kRowTube) == 0 && Opt(kRowLining) == 2) {
        SetOpt(kRowLining, 1);
      }
      Lock(kRowLining, Opt(kRowTube) == 0);
      Lock(kRowConnect, !(f == 38 && mSnr->DevVer() >= 6) && Opt(kRowTube) == 0);
      // The limits build on each other: a diameter of 100 fixes the casing alone, 200 fixes the
      // casing and the housing.
      if (dn > 80) {
        SetOpt(kRowCasing, 0);
        Lock(kRowCasing, false);
      }
      if (dn > 150) {
        SetOpt(kRowHousing, 0);
        Lock(kRowHousing, false);
      }
    }
    if (f == 40) {
      // Housing 1 needs an indicator value of 1 and a diameter of at most 150; otherwise the row
      // is held at 0.
      const int32_t housing = Opt(kRowIndicator) == 1 && dn <= 150 ? 1 : 0;
      SetOpt(kRowHousing, housing);
      Lock(kRowHousing, housing == 1);
      // Purpose 0 allows contact material 0 alone, and purpose 2 excludes material 1, which is
      // replaced by 2. The change handler keeps the same rules.
      if (Opt(kRowPurpose) == 0) {
        SetOpt(kRowContacts, 0);
      } else if (Opt(kRowContacts) == 1 && Opt(kRowPurpose) == 2) {
        SetOpt(kRowContacts, 2);
      }
      Lock(kRowContacts, Opt(kRowPurpose) != 0);
    }
    if (f == 41) {
      SetOpt(kRowHousing, 0);
      Lock(kRowHousing, false);
      // In family 41 it is purpose 1 that excludes contact material 1, not purpose 2 as in family
      // 40.
      if (Opt(kRowPurpose) == 1 && Opt(kRowContacts) == 1) SetOpt(kRowContacts, 2);
    }
  } else if (mItemIndex[kRowDnPair] >= 0) {
    const int32_t row = mItemIndex[kRowDnPair];
    if (!num) {
      MarkWrongDiameter(row);
      return;
    }
    const std::vector<std::string>& entries =
        BarCodeM::Options(f == 44 ? OptList::LstDnPair44 : OptList::LstDnPair273);
    // Family 44 compares the device's diameter text as it stands. Family 273 first brings it to
    // the nearest nominal diameter, so that a slightly different value still finds its pair.
    std::string meter = dtxt;
    if (f == 273) {
      const std::optional<int32_t> dn = DnAt(SplPubV::NearestIndex(num->value, SplPubV::DnList(), 1));
      meter = dn ? std::to_string(*dn) : std::string();
    }
    // Yields the meter's part of a pair, the text before the slash. An entry without a slash is
    // returned whole, since substr then runs to the end.
    const auto before = [](const std::string& e) { return e.substr(0, e.find('/')); };
    // A stored pair is kept as long as its meter part fits, so binding again does not undo a pipe
    // diameter already chosen. A position beyond the list counts as no choice.
    int32_t b = PrmV(row);
    if (b >= 0 && (static_cast<size_t>(b) >= entries.size() || before(entries[static_cast<size_t>(b)]) != meter))
      b = -1;
    if (b < 0) {
      for (size_t k = 0; k < entries.size() && b < 0; ++k)
        if (entries[k].find('/') != std::string::npos && before(entries[k]) == dtxt) b = static_cast<int32_t>(k);
    }
    SetOpt(kRowDnPair, b);
    if (b < 0) MarkWrongDiameter(row);
  }
}

// Applies what does not depend on the diameter. It runs even when DiameterStep has marked the row
// as wrong, so it must not count on a valid diameter.
void BarCodeC::ClosingStep() {
  switch (mFamily) {
    case 36: case 37: case 38:
      SetOpt(kRowContacts, 0);
      break;
    case 44:
      // Option 1 for explosion protection rules out the current output, which is set to 0 and
      // locked; mEdCtrl_Change opens it again when the option goes back to 0.
      if (Opt(kRowExProof) == 1) {
        SetOpt(kRowCurrentOut, 0);
        Lock(kRowCurrentOut, false);
      }
      break;
    case 581:
      Lock(kRowModel, false);
      Lock(kRowRange, false);
      Lock(kRowAccuracy, false);
      break;
    case 582:
      // Sub-variant 1 fixes model and range. DefPrm sets it for a catalogue code whose first digit
      // is below 4: a code starting with 1 locks both rows, one starting with 4 leaves them open.
      Lock(kRowModel, mSubVariant != 1);
      Lock(kRowRange, mSubVariant != 1);
      Lock(kRowAccuracy, false);
      break;
    case 263:
      // The device's flag runs opposite to the option, so 1 becomes 0 and 0 becomes 1. The change
      // handler writes it back with the same subtraction.
      SetOpt(kRowPower, 1 - mSnr->Feature());
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------- changes

void BarCodeC::mEdCtrl_ValueRefused(int16_t Index, const std::string& typed) {
  if (!mEdCtrl || Index != mItemIndex[kRowRequest]) return;
  stx::ui::MsgBox(std::string("Номер заявки не принят:") + stx::vbCrLf + typed + stx::vbCrLf +
                      "номер заявки - целое число не более 99999.",
                  stx::ui::vbExclamation | stx::ui::vbSystemModal);
}

// Stores the new value, applies the family's rules, passes on what the device keeps and then
// renews the order code. v and s go back to the editor, so a corrected or refused value is
// returned through them. Refusals leave early, before the device or the order code is touched.
void BarCodeC::mEdCtrl_Change(int16_t Index, stx::Variant& v, std::string& s, bool& Ok) {
  (void)Ok;
  if (!mEdCtrl || !mSnr) return;
  QRNEdit& ed = *mEdCtrl;
  // While the event runs the editor still holds the row's former value and text, so they can be
  // fetched from it.
  const auto refuse = [&] {
    v = ed.Value(Index);
    s = ed.Text(Index);
  };

  if (Index == mBarCodeIndex) {
    // Rows are those of the family: a code of another family (or no code) would leave them showing fields they
    // do not name, so only a code of this family is taken. The device is left as it is, and the operator learns
    // why the code typed is gone: a slip would otherwise pass for a code taken.
    BarCodeC probe(*this);
    // The code is tried on a copy because UnPackPrm replaces family and fields as soon as a code
    // is readable, even one of another family. Family 0 is tested apart, since an unreadable code
    // also returns 0 and would otherwise pass as a match.
    if (mFamily == 0 || probe.UnPackPrm(s) != mFamily) {
      // Copied first, because refuse overwrites s and the message has to quote what was typed.
      const std::string typed = s;
      refuse();
      stx::ui::MsgBox("Код заказа не принят:" + std::string(stx::vbCrLf) + typed + stx::vbCrLf +
                          "он не читается или относится к другому типу прибора." + stx::vbCrLf +
                          "Оставлен прежний код.",
                      stx::ui::vbExclamation | stx::ui::vbSystemModal);
      return;
    }
    // The copy has shown that this succeeds. Field 0 is read from the last five characters of part
    // 0, so the request number row changes along with the options.
    UnPackPrm(s);
    for (int32_t i = 0; i <= mN; ++i) ed.Value(static_cast<int16_t>(i), stx::Variant::FromLong(PrmV(i)));
    return;
  }
  if (Index < 0 || Index > mN) return;

  const int32_t previous = PrmV(Index);
  const int32_t nv = WholeOf(v);
  const auto is = [&](RowKind kind) { return mItemIndex[kind] == Index; };
  // The field was already overwritten when a rule refuses, so it must be put back together with
  // the row, or the order code would carry the refused value.
  const auto refuseField = [&] {
    PrmV(Index, previous);
    refuse();
  };
  // Stored before the rules run, because Opt reads the fields and has to see the new value.
  PrmV(Index, nv);

  const int32_t f = mFamily;
  if (f == 48 && is(kRowDuty)) {
    int32_t e = -1;
    if (nv == 2) {
      SetOpt(kRowRings, 0);
      SetOpt(kRowGaskets, 2);
      SetOpt(kRowContacts, 0);
      e = 2;
    } else {
      // Away from duty 2 the diameter decides the connection again, by the same limits as in
      // DiameterStep.
      const std::optional<int32_t> dn = DnAt(WholeOf(ed.Value(static_cast<int16_t>(mItemIndex[kRowDn]))));
      if (dn) e = *dn < 20 ? 0 : *dn > 150 ? 1 : -1;
      // Connection 2 belongs to duty 2, so it gives way to 1 before the diameter has its say. At
      // diameter 15 the row then ends at 0 and locked, at 100 it stays at 1 and open.
      if (Opt(kRowConnect) == 2) SetOpt(kRowConnect, 1);
    }
    if (e >= 0) SetOpt(kRowConnect, e);
    Lock(kRowConnect, e < 0);
    if (nv == 2) SetOpt(kRowExProof, 0);
    Lock(kRowExProof, nv != 2);
    Lock(kRowRings, nv != 2);
    Lock(kRowContacts, nv != 2);
  } else if (IsFamily36(f)) {
    const bool fixedConnect = f == 38 && mSnr->DevVer() >= 6;
    if (is(kRowConnect)) {
      Lock(kRowTube, nv == 0);
    } else if (is(kRowTube)) {
      // The connection of a device whose firmware fixes it stays locked whatever the tube.
      if (!fixedConnect) Lock(kRowConnect, nv == 0);
      Lock(kRowLining, nv == 0);
      // A change of tube always resets the lining to the matching value: 1 for tube 0, 2 for tube
      // 1, where the row is also locked.
      SetOpt(kRowLining, nv == 0 ? 1 : 2);
    } else if (is(kRowLining) && nv == 2) {
      refuseField();
      return;
    }
  } else if (f == 40) {
    if (is(kRowIndicator)) {
      // Housing 1 depends on the indicator, so it is withdrawn as soon as the indicator leaves
      // option 1.
      if (Opt(kRowHousing) == 1 && nv != 1) SetOpt(kRowHousing, 0);
      const std::optional<int32_t> dn = DnAt(Opt(kRowDn));
      Lock(kRowHousing, dn && *dn <= 150 && nv == 1);
    } else if (is(kRowPurpose)) {
      if (nv == 0) {
        SetOpt(kRowContacts, 0);
      } else if (Opt(kRowContacts) == 1 && nv == 2) {
        SetOpt(kRowContacts, 2);
      }
      Lock(kRowContacts, nv != 0);
    } else if (is(kRowContacts) && nv == 1 && Opt(kRowPurpose) == 2) {
      refuseField();
      return;
    }
  } else if (f == 41) {
    if (is(kRowPurpose)) {
      if (Opt(kRowContacts) == 1 && nv == 1) SetOpt(kRowContacts, 2);
    } else if (is(kRowContacts) && nv == 1 && Opt(kRowPurpose) == 1) {
      refuseField();
      return;
    }
  } else if (f == 44 && is(kRowExProof)) {
    if (nv == 1) SetOpt(kRowCurrentOut, 0);
    Lock(kRowCurrentOut, nv == 0);
  } else if (f == 582 && is(kRowRange)) {
    // A range above 0 goes with accuracy 0, range 0 with accuracy 1. Clearing the sub-variant
    // matters to CrtDMode, which derives the first digit and the ending "С" from it.
    if (nv > 0) {
      mSubVariant = 0;
      SetOpt(kRowAccuracy, 0);
    } else {
      SetOpt(kRowAccuracy, 1);
    }
  } else if (f == 263 && is(kRowPower)) {
    mSnr->Feature(1 - nv);
  }

  if (is(kRowRequest)) {
    // Widened before the sign is dropped, because the smallest 32-bit number has no positive
    // counterpart in 32 bits. A typed -42 is taken as 42, while 123456 is refused, as the code
    // would show it as 23456.
    const int64_t r = std::abs(int64_t{nv});
    if (r > kMaxRequestN) {
      // The order code carries the last five digits alone: a longer number would print on the sticker as another
      // request than the row's.
      const std::string typed = s;
      refuseField();
      stx::ui::MsgBox(std::string("Номер заявки не принят:") + stx::vbCrLf + typed + stx::vbCrLf +
                          "в код заказа входят только пять цифр номера заявки (не более 99999)." + stx::vbCrLf +
                          "Оставлен прежний номер.",
                      stx::ui::vbExclamation | stx::ui::vbSystemModal);
      return;
    }
    const auto n = static_cast<int32_t>(r);
    // Field, row value and row text are all set to the number without its sign, so that they agree
    // with what the device receives.
    PrmV(Index, n);
    v = stx::Variant::FromLong(n);
    s = std::to_string(n);
    mSnr->RequestN(n);
  } else if (is(kRowDn)) {
    mSnr->DiameterTxt(s);
  } else if (is(kRowReverse)) {
    // The device applies its modification text again; it keeps this object and its options (see OvSensor).
    mSnr->Reverse(nv != 0);
  }
  // Comes after the device has been updated, because part 0 of the code is built by the device and
  // may depend on the value just written.
  if (mBarCodeIndex >= 0) ed.Value(static_cast<int16_t>(mBarCodeIndex), stx::Variant(OrderCode()));
}
