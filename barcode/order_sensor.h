#pragma once
// What the order object reads and writes of the device it belongs to: the catalogue defaults it takes, and the
// device properties the option editor mirrors (request number, diameter, reverse flag, power variant). The device
// record implements it; tests give a plain stand-in.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class OrderSensor {
 public:
  virtual ~OrderSensor() = default;
  // Firmware variant code of the device (0 none; 2 the export variant of family 263; 6 or more fixes the
  // connection of family 38).
  virtual int32_t DevVer() const = 0;
  // Variant feature code (family 263: power variant = 1 - Feature; family 38: connection = 1 - Feature).
  virtual int32_t Feature() const = 0;
  virtual void Feature(int32_t NewValue) = 0;
  // Nominal diameter of the device as a single (0 when not set).
  virtual float DiameterVal() const = 0;
  // The text of the nominal diameter; it may be empty or no number.
  virtual std::string DiameterTxt() const = 0;
  virtual void DiameterTxt(std::string_view NewValue) = 0;
  // The serial (electronic) number as text.
  virtual std::string DevNumTxt() const = 0;
  // Request (order) number; the let ignores negative values.
  virtual int32_t RequestN() const = 0;
  virtual void RequestN(int32_t NewValue) = 0;
  // The reverse-flow flag. The let makes the device apply its modification text again.
  virtual bool Reverse() const = 0;
  virtual void Reverse(bool NewValue) = 0;
  // part0 of the order code for date d (16 characters).
  virtual std::string BarCode1(std::chrono::year_month_day d) const = 0;
};
