#pragma once
// The order object of a device whose modification text is a catalogue variant: the variant's family, its order
// option fields with their bit widths (field 0 the request number) and the modification text built from them.
//
// The order code is part0 "|" part1. part0 (16 characters) names the device, the month and the request; part1 is
// a bit string in upper-case hexadecimal: ten zero bits, the family code in 11 bits, then fields 1..N in their
// widths, most significant bit first, zero-filled to a whole digit.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/catalogue.h"
#include "barcode/order_sensor.h"

class BarCodeC {
 public:
  // Builds the option lists of the catalogue module when they are not built yet.
  BarCodeC();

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

  // Read-only views for the device record and for checks.
  int32_t FamilyCode() const { return mFamily; }
  int32_t SubVariant() const { return mSubVariant; }
  int32_t UpperField() const { return mN; }  // N; -1 without fields
  int32_t Width(int32_t index) const;         // 0 outside the fields

  // Width list of a family as the unpacker knows it (field 0 first); empty for a family without one.
  static std::vector<int32_t> FamilyWidths(int32_t family);

 private:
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
