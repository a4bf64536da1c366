#pragma once
// The order object of a device whose modification text is a catalogue variant: the variant's family, its order
// option fields with their bit widths (field 0 the request number) and the modification text built from them.
//
// The order code is part0 "|" part1. part0 (16 characters) names the device, the month and the request; part1 is
// a bit string in upper-case hexadecimal: ten zero bits, the family code in 11 bits, then fields 1..N in their
// widths, most significant bit first, zero-filled to a whole digit.
//
// The object also edits itself: bound to a row editor and its device (EdCtrl), it fills the editor with one row
// per option field, keeps the options consistent with each other and with the device's diameter as the operator
// changes them, and writes the options that mirror device properties back to the device. Its members are spread
// over barcode.cpp (order data) and barcode_edit.cpp (the editing state).
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/catalogue.h"
#include "barcode/order_sensor.h"
#include "platform/basic/variant.h"

class QRNEdit;

class BarCodeC {
 public:
  // Builds the option lists of the catalogue module when they are not built yet.
  BarCodeC();
  // A copy holds the order data only: it is bound to no editor.
  BarCodeC(const BarCodeC& other);
  BarCodeC& operator=(const BarCodeC& other);
  // Unbinds the editor, which must not call into a freed object.
  ~BarCodeC();

  // The modification text last built by CrtDMode ("" in a new object).
  const std::string& DMode() const { return mDMode; }

  // Value of field index; 0 outside the fields (and in an object without fields).
  int32_t PrmV(int32_t index) const;
  // Stores value in field index; ignored outside the fields.
  void PrmV(int32_t index, int32_t value);

  // Builds the modification text from the fields by the family's rule (for some families from mdm), keeps it and
  // returns it. For family 48 duty 2 (food grade) it also sets fields 3 and 7 to 0 and 2.
  std::string CrtDMode(std::string_view mdm);

  // Takes catalogue row iLstDM: family code, sub-variant, default fields and widths; families 263 and 273 also
  // read snr (273 matches its diameter against the nominal diameters of the settings, SplPubV::DnList). Builds the
  // modification text. Returns the family code, 0 for a row whose family has no order options (269) or for an index
  // that names no row.
  int32_t DefPrm(int32_t iLstDM, const OrderSensor& snr);

  // Reads an order code into the object and returns its family code. A text that is no valid order code gives 0
  // and leaves the object exactly as it was. An accepted code packs back (CreateBC2) to its part 1 in the normal
  // form: upper-case digits, only as many as its fields use, the first ten bits and the bits after the last field 0.
  int32_t UnPackPrm(std::string_view bc);

  // part1 of the order code for the current family and fields.
  std::string CreateBC2() const;

  // The request number: field 0 when there are option fields, else 0.
  int32_t RequestN() const { return mN > 0 ? mValues[0] : 0; }
  // The largest request number the order code carries whole (its part0 keeps five digits of it).
  static constexpr int32_t kMaxRequestN = 99999;

  // Read-only views for the device record and for checks.
  int32_t FamilyCode() const { return mFamily; }
  int32_t SubVariant() const { return mSubVariant; }
  int32_t UpperField() const { return mN; }  // N; -1 without fields
  int32_t Width(int32_t index) const;         // 0 outside the fields

  // Width list of a family as the unpacker knows it (field 0 first); empty for a family without one.
  static std::vector<int32_t> FamilyWidths(int32_t family);

  // Field number of the family's "Наличие реверса" option, -1 for a family without one.
  static int32_t ReverseField(int32_t family);

  // ---- editing (barcode_edit.cpp)
  // The bound editor, nullptr when unbound; snr is not used.
  QRNEdit* EdCtrl(const OrderSensor* snr = nullptr) const;
  // Binds ed for device snr and fills it: the family's option rows, the order-code row, the caption and the
  // command "Закрыть". Called with both or with neither; with neither it only unbinds. A family without option
  // rows leaves ed empty and unbound. snr and ed must outlive the binding.
  void EdCtrl(OrderSensor* snr, QRNEdit* ed);
  // The bound editor's Change event: applies the change to the fields and the family's rules, writes request
  // number, diameter, reverse flag and power variant back to the device and refreshes the order-code row. A refused
  // change sets v and s back to the row's current value and text. Only a valid order code of the object's own
  // family is taken in the order-code row.
  void mEdCtrl_Change(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  // The bound editor refused a text by its row's kind (no number in "Номер заявки"): the operator is told why, as
  // for a number too long for the order code, while the edit stays open for a correction.
  void mEdCtrl_ValueRefused(int16_t Index, const std::string& typed);
  // The option kinds an editor row can show; the row of a kind is remembered per family.
  enum RowKind : int {
    kRowRequest, kRowConnect, kRowIndicator, kRowRange, kRowDn, kRowActiveOut, kRowContacts, kRowTube, kRowLining,
    kRowCasing, kRowHousing, kRowReverse, kRowRotation, kRowKp, kRowKmch, kRowDuty, kRowPurpose, kRowAccuracy,
    kRowFlanges, kRowRingMat, kRowRings, kRowGaskets, kRowInterface, kRowCurrentOut, kRowEthernet, kRowExProof,
    kRowDnPair, kRowMaxSpeed, kRowIp, kRowPressure, kRowIndRotation, kRowPower, kRowProtection, kRowModel,
    kRowDesign, kRowZeroButton, kRowInnerFlanges, kRowPulseOut, kRowFlowDir, kRowKindCount
  };
  // Editor row of a kind in the bound family, -1 when the family has none.
  int32_t ItemIndex(RowKind kind) const { return mItemIndex[kind]; }
  // Editor row of the order code, -1 when unbound.
  int32_t BarCodeIndex() const { return mBarCodeIndex; }
  // Sets the sub-variant of family 582 (the option rules change it).
  void SubVariant(int32_t NewValue) { mSubVariant = NewValue; }

 private:
  void ResetItemIndexes();
  void AddRow(RowKind kind, std::string_view title, const stx::Variant& vdsc);
  void AddRowsFamily36();
  void AddRowsFamily40();
  void AddRowsFamily44();
  void AddRowsFamily48();
  void AddRowsFamily263();
  void AddRowsFamily273();
  void AddRowsFamily581();
  void AddRowsFamily582();
  void DiameterStep(const std::string& dtxt);
  void ClosingStep();
  void MarkWrongDiameter(int32_t row);
  // X := n: the field of a kind and, when its row is shown, the row value.
  void SetOpt(RowKind kind, int32_t n);
  int32_t Opt(RowKind kind) const;
  void Lock(RowKind kind, bool editable);
  std::string OrderCode() const;
  std::string Caption() const;
  void Unbind();

  QRNEdit* mEdCtrl = nullptr;
  OrderSensor* mSnr = nullptr;
  std::array<int32_t, kRowKindCount> mItemIndex{};
  int32_t mBarCodeIndex = -1;
  int32_t mWrongRow = -1;

  // The order data.
  int32_t mFamily = 0;
  int32_t mSubVariant = 0;
  int32_t mN = -1;
  std::vector<int32_t> mValues;
  std::vector<int32_t> mWidths;
  std::string mDMode;
};

namespace BarCodeM {

// part0 of an order code: the device number text in upper case, left-filled with "N" to 7 characters or cut to
// its last 7; the month of d ("MM"); its two-digit year ("YY"); the last five characters of the request number
// formatted "00000". 16 characters.
std::string OrderPart0(std::string_view devNumTxt, std::chrono::year_month_day d, int32_t requestN);

}  // namespace BarCodeM
