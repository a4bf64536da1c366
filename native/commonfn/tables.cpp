// Built-in tables: firmware identification with the diameter codes each firmware expects, pulse weights, code
// page 866 to 1251, water properties. Constant data only.
#include <cmath>
#include <cstring>

#include "native/commonfn/orvantcf.h"

namespace {

#include "native/commonfn/water_tables.inc"

// Nominal diameters, the columns of the diameter-code rows.
constexpr int16_t kDiameters[11] = {10, 20, 32, 40, 50, 65, 80, 100, 150, 200, 250};

// Code each firmware family expects per nominal diameter (0 = not offered). Rows D1..D11.
constexpr int16_t kDiameterCodes[11][11] = {
    {10, 20, 0, 40, 0, 0, 80, 0, 150, 0, 0},      // D1
    {10, 20, 32, 40, 0, 0, 80, 0, 150, 0, 0},     // D2
    {10, 17, 20, 40, 80, 150, 0, 0, 0, 0, 0},     // D3
    {0, 0, 0, 0, 10, 0, 17, 20, 40, 80, 150},     // D4
    {10, 20, 17, 40, 0, 0, 80, 0, 150, 0, 0},     // D5
    {10, 17, 20, 40, 0, 80, 150, 0, 140, 0, 0},   // D6
    {10, 17, 20, 40, 0, 80, 150, 0, 300, 0, 0},   // D7
    {10, 17, 20, 40, 80, 150, 140, 0, 0, 0, 0},   // D8
    {10, 17, 20, 40, 80, 150, 300, 0, 0, 0, 0},   // D9
    {0, 0, 0, 0, 10, 17, 20, 40, 80, 150, 140},   // D10
    {0, 0, 0, 0, 10, 17, 20, 40, 80, 150, 300},   // D11
};

struct Firmware {
  const char* text;  // code page 1251
  int row;           // 1-based row of kDiameterCodes
};

// "ОРВАН НОК " in code page 1251.
#define NOK "\xCE\xD0\xC2\xC0\xCD \xCD\xCE\xCA "

constexpr Firmware kFirmware[57] = {
    {"FB400 25.01.00.01", 1},    {"FB400 25.03.30.08", 2},    {"FB400 25.11.01.04", 1},
    {"FB400 25.11.11.05", 3},    {"FB400 25.11.11.06", 3},    {"FB400 25.11.11.07", 3},
    {"FB400 25.11.21.05", 4},    {"FB400 25.11.21.06", 4},    {"FB400 25.11.21.07", 4},
    {"FB400 25.12.01.04", 1},    {"FB400 25.12.10.07", 3},    {"FB400 25.12.11.07", 3},
    {"FB400 25.12.20.07", 4},    {"FB400 25.12.21.05", 4},    {"FB400 25.12.21.07", 4},
    {"FB400 25.13.30.08", 2},    {"FB400 25.13.30.09", 2},    {"FB400 25.13.30.10", 2},
    {"FB400 25.13.31.08", 2},    {"FB400 25.13.31.09", 2},    {"FB400 25.13.31.10", 2},
    {"JX200KR 24.11.00.01", 5},  {"JX200KR 24.11.10.01", 5},  {"JX200KR 24.11.10.03", 5},
    {"JX200KR 24.11.10.05", 5},  {NOK "20.01.01.08", 5},      {NOK "20.07.05.12", 2},
    {NOK "20.07.06.15", 2},      {NOK "20.07.06.17", 2},      {NOK "20.11.01.08", 6},
    {NOK "20.11.02.08", 4},      {NOK "20.11.05.09", 6},      {NOK "20.11.05.10", 6},
    {NOK "20.11.40.09", 7},      {NOK "20.11.42.09", 6},      {NOK "20.12.02.08", 4},
    {NOK "20.13.02.08", 3},      {NOK "20.13.05.09", 8},      {NOK "20.13.05.10", 8},
    {NOK "20.13.05.11", 8},      {NOK "20.13.40.09", 9},      {NOK "20.13.42.09", 8},
    {NOK "20.14.02.08", 3},      {NOK "20.14.05.11", 8},      {NOK "20.15.05.09", 10},
    {NOK "20.15.05.10", 10},     {NOK "20.15.05.11", 10},     {NOK "20.15.40.09", 11},
    {NOK "20.17.05.12", 2},      {NOK "20.17.06.14", 2},      {NOK "20.17.06.15", 2},
    {NOK "20.17.06.16", 2},      {NOK "20.17.06.17", 2},      {NOK "24.11.51.08", 6},
    {NOK "24.13.51.08", 8},      {NOK "24.13.53.08", 8},      {NOK "24.15.53.08", 10},
};

#undef NOK

struct PulseWeight {
  int16_t code;
  float value;
};

constexpr PulseWeight kPulseWeights[] = {
    {10, 1600}, {20, 400}, {32, 100}, {40, 100}, {50, 50},  {65, 25}, {80, 25}, {90, 25},
    {100, 15},  {140, 7},  {150, 7},  {200, 4},  {250, 4},  {300, 4}, {0, 0},
};

// Code page 866 codes 128..255 in code page 1251; '?' for the box drawing, shades, bullet operator, square root
// and black square, which 1251 lacks.
constexpr uint8_t kFrom866[128] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
    0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2, 0xB0, 0x3F, 0xB7, 0x3F, 0xB9, 0xA4, 0x3F, 0xA0,
};

// Whole-degree segment of t within 0..last-1: t cut toward zero, held inside the table (the end segments carry
// on beyond it).
int Segment(double t, int last) {
  double i = std::trunc(t);
  if (!(i >= 0)) return 0;
  if (i > last - 1) return last - 1;
  return static_cast<int>(i);
}

template <int N>
double Interpolate(const double (&v)[N], double t) {
  int i = Segment(t, N - 1);
  return v[i] + (v[i + 1] - v[i]) * (t - i);
}

}  // namespace

extern "C" {

int32_t VerRegId(const char* text) {
  if (!text) return -1;
  for (int32_t i = 0; i < 57; ++i) {
    if (std::strcmp(text, kFirmware[i].text) == 0) return i;
  }
  return -1;
}

int16_t ChgDmrVal(int32_t row, int16_t diameter) {
  if (row < 0) return diameter;
  if (row > 56) return 0;  // no such firmware: no diameter is offered
  for (int c = 0; c < 11; ++c) {
    if (kDiameters[c] == diameter) return kDiameterCodes[kFirmware[row].row - 1][c];
  }
  return 0;
}

float FrqOut(int16_t code) {
  for (const auto& p : kPulseWeights) {
    if (p.code == 0) break;
    if (p.code == code) return p.value;
  }
  return 0;
}

int16_t From866(int16_t code) {
  if (code >= 128 && code <= 255) return kFrom866[code - 128];
  return code;
}

void Cvt866(uint8_t* buffer, int16_t n) {
  if (!buffer) return;
  for (int i = 0; i < n; ++i) {
    if (buffer[i] >= 128) buffer[i] = kFrom866[buffer[i] - 128];
  }
}

double DensityW(double t, double p) {
  int i = Segment(t, 100);
  double f = t - i;
  double d1 = kDensity1[i] + (kDensity1[i + 1] - kDensity1[i]) * f;
  double d2 = kDensity2[i] + (kDensity2[i + 1] - kDensity2[i]) * f;
  return d1 + (d2 - d1) * (10 * p - 1);
}

double VjazW(double t) { return Interpolate(kViscosity, t); }

double WavVelW(double t) { return Interpolate(kSoundVelocity, t); }

}  // extern "C"
