#pragma once
// What the order object reads of the device it belongs to when it takes a catalogue row's defaults. The device
// record implements it; tests give a plain stand-in.
#include <cstdint>

class OrderSensor {
 public:
  virtual ~OrderSensor() = default;
  // Firmware variant code of the device (0 none; 2 the export variant of family 263).
  virtual int32_t DevVer() const = 0;
  // Variant feature code (family 263: power variant = 1 - Feature).
  virtual int32_t Feature() const = 0;
  // Nominal diameter of the device as a single (0 when not set).
  virtual float DiameterVal() const = 0;
};
