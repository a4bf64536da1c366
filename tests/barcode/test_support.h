#pragma once
// Small stand-ins shared by the order-code tests.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/unittables.h"
#include "barcode/barcode.h"
#include "barcode/catalogue.h"

// A device as the order object sees it. Its reverse flag is only stored: the device record's re-application of
// its text is tested with the record.
struct FakeSensor : OrderSensor {
  int32_t devVer = 0;
  int32_t feature = 0;
  float diameter = 0;
  std::string diameterTxt;
  std::string devNum;
  int32_t requestN = 0;
  bool reverse = false;
  int32_t DevVer() const override { return devVer; }
  int32_t Feature() const override { return feature; }
  void Feature(int32_t v) override { feature = v; }
  float DiameterVal() const override { return diameter; }
  std::string DiameterTxt() const override { return diameterTxt; }
  void DiameterTxt(std::string_view v) override { diameterTxt = std::string(v); }
  std::string DevNumTxt() const override { return devNum; }
  int32_t RequestN() const override { return requestN; }
  void RequestN(int32_t v) override {
    if (v >= 0) requestN = v;
  }
  bool Reverse() const override { return reverse; }
  void Reverse(bool v) override { reverse = v; }
  std::string BarCode1(std::chrono::year_month_day d) const override {
    return BarCodeM::OrderPart0(devNum, d, requestN);
  }
};

// Decimal numbers of a comma list.
inline std::vector<int> Numbers(const std::string& list) {
  std::vector<int> out;
  size_t start = 0;
  for (;;) {
    size_t p = list.find(',', start);
    out.push_back(std::stoi(list.substr(start, p == std::string::npos ? std::string::npos : p - start)));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

// The field values of an object, field 0 first.
inline std::vector<int> Fields(const BarCodeC& o) {
  std::vector<int> v;
  for (int32_t i = 0; i <= o.UpperField(); ++i) v.push_back(o.PrmV(i));
  return v;
}

inline std::vector<int> WidthsOf(const BarCodeC& o) {
  std::vector<int> v;
  for (int32_t i = 0; i <= o.UpperField(); ++i) v.push_back(o.Width(i));
  return v;
}

// Every test starts and ends with the module and the per-diameter tables as the program finds them at start-up.
class BarCodeTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    BarCodeM::ResetModuleState();
    SplPubV::SetDefaultDnTabTexts();
    SplPubV::InitUnitTables();
  }

  // A fresh object holding the catalogue defaults of code.
  static BarCodeC FromCatalogue(const std::string& code, const FakeSensor& snr = FakeSensor{}) {
    BarCodeC o;
    const int32_t row = BarCodeM::FindVariant(code);
    EXPECT_GE(row, 0) << code;
    o.DefPrm(row, snr);
    return o;
  }
};
