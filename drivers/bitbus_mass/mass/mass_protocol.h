#pragma once
// The Coriolis mass transmitter's register map and frames as pure functions on bytes: the requests of the typed
// primitives, the unpacking of their replies (floats in the byte order of the transmitter's register 520), the
// nominal diameter in its model text, the standard units of its readings and the texts of its status bits. Apart
// from the line so that every frame is checked from tables and every unpacking is fuzzed without a port.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mass {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------------- registers
inline constexpr int32_t kRegStatus = 0;          // input, status word
inline constexpr int32_t kRegSerial = 47;         // input 47..48, transmitter serial number
inline constexpr int32_t kRegReadings = 246;      // input 246..253: mass flow, density, temperature, volume flow
inline constexpr int32_t kRegProcess2 = 11;       // holding: takes the process when register 13 does not
inline constexpr int32_t kRegProcess = 13;        // holding: 0 mass flow, other volume flow
inline constexpr int32_t kRegDirection = 16;      // holding: flow-direction handling
inline constexpr int32_t kRegUnits = 38;          // holding 38..41: mass-flow, density, temperature, volume-flow unit
inline constexpr int32_t kRegSensorSerial = 126;  // holding 126..127
inline constexpr int32_t kRegDensTemp = 248;      // holding 248..251: density and temperature (the test)
inline constexpr int32_t kRegAddress = 312;       // holding: the network address
inline constexpr int32_t kRegModel = 424;         // holding 424..431: the sensor's model text
inline constexpr int32_t kRegByteOrder = 520;     // holding: byte order of the floats
inline constexpr int32_t kRegDelay = 521;         // holding: answer delay
inline constexpr int32_t kRegK = 1100;            // holding 1100..1101: conversion constant K
inline constexpr int32_t kRegPulse = 1102;        // holding 1102..1103: pulse weight

inline constexpr uint8_t kFnHolding = 3, kFnInput = 4, kFnWrite = 16;

// ---------------------------------------------------------------------------------------------------- frames
// [node, fn, reg, registers, CRC]; the low 16 bits of reg go out.
Bytes ReadRequest(uint8_t node, uint8_t fn, int32_t reg, int32_t registers);
// Function 16 with 16-bit values, 32-bit integers (high word first) or floats in the byte order.
Bytes WriteRequest(uint8_t node, int32_t reg, std::span<const int16_t> values);
Bytes WriteRequest(uint8_t node, int32_t reg, std::span<const int32_t> values);
Bytes WriteFloatRequest(uint8_t node, int32_t byteOrder, int32_t reg, std::span<const float> values);

// The values of a read reply (the bytes that arrived) into run, which holds the values asked for. The number
// stored, or -1 with run untouched: a reply shorter than 6 bytes, an exception, a byte count beyond the bytes that
// arrived or bringing more values than asked.
int32_t Unpack(std::span<const uint8_t> reply, std::span<int16_t> run);
int32_t Unpack(std::span<const uint8_t> reply, std::span<int32_t> run);
int32_t UnpackFloats(int32_t byteOrder, std::span<const uint8_t> reply, std::span<float> run);

// ---------------------------------------------------------------------------------------------------- meaning
// The nominal diameter the model text names: the integer part of a quarter of its first group of three digits;
// nullopt when it has none.
std::optional<int32_t> DiameterOfModel(std::string_view model);
// The default maximum flow (l/min) of a nominal diameter; 0 for a diameter without one.
float DefaultMaxQ(int32_t dn);

// A density reading in kg/l by the index of its unit in the density table (factors: the table's; the entry past
// them, degrees API: 141.5 / (d + 131.5)); 0 for -1 or beyond.
double DensityKgL(int32_t densIndex, double d);
// A temperature reading in °C by the index of its unit (0 °C, 1 °F, 2 °Ra, 3 K); 0 for another index.
double TemperatureC(int32_t tempIndex, double t);

// The texts of the status bits 0..15 (bit 1 none, so it has no lamp).
const std::vector<std::string>& StatusBitTexts();

}  // namespace mass
