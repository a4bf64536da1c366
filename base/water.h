#pragma once
// The air and water state that the runs compute with: the ambient conditions asked at start, the hand-set water
// temperature, pressure and standard density, the current water state derived from them (or fed by the counter
// unit's analogue inputs), and the analogue and current inputs' calibration that the settings file keeps.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SplPubV {

// The standard water density that the formulas take as reference, kg/m3.
inline constexpr double kStdDensity = 998.201260626607;

// Ambient conditions (setting EXTRCOND) and their texts as the journal writes them.
struct AmbientState {
  double AirTemp = 20;         // °C
  double AirHumidity = 60;     // %
  double AirPressure = 101.325;  // kPa; enters the water density
  std::string AirTempText = "20.0";
  std::string AirHumidityText = "60";
  std::string AirPressureText = "101.3";
};
AmbientState& Ambient();
// Forms the three texts again from the values: "0.0", "0" and "0.0".
void FormAirTexts();

struct WaterState {
  double WaterTempSet = 22;         // hand-set temperature, °C (GLBVALUE value 5)
  double WaterPressureSet = 0.13;   // hand-set gauge pressure, MPa (GLBVALUE value 4)
  double StdDensity = kStdDensity;  // kg/m3 (DENSITYSTD)
  double StdDensityRatio = 1;       // StdDensity / kStdDensity
  double WaterTemp = 22;            // current temperature, °C
  double WaterPressure = 0.13;      // current gauge pressure, MPa
  double WaterDensity = 0;          // kg/l
  double WaterSoundSpeed = 0;       // km/s
  double WaterViscosity = 0;        // mm2/s
  double CurK3Exponent = 0;         // the exponent of the K3 rule in use
};
WaterState& Water();

// The water formulas of the rig (RulM): density in kg/m3 already multiplied by StdDensityRatio at a temperature
// in °C and an absolute pressure in MPa; kinematic viscosity; speed of sound. Registered by the rig layer; while
// a formula is missing, the value it would give stays as it is.
struct WaterFormulas {
  std::function<double(double t, double p)> Density;
  std::function<double(double t)> KinVisc;
  std::function<double(double t)> SoundSpeed;
};
void SetWaterFormulas(WaterFormulas formulas);
const WaterFormulas& GetWaterFormulas();

// The setters of the hand-set values (settings reader, settings dialog, K3-rule and water-properties windows). A
// value equal to the present one changes nothing; while an input is configured for the quantity, only the
// hand-set value changes. SetStdDensity takes a value of 0 or below as kStdDensity and snaps a ratio within 5e-6
// of 1 to exactly 1; it recomputes the density whatever the inputs.
void SetWaterTemp(double t);
void SetWaterPressure(double p);
void SetStdDensity(double rho);
// WaterDensity, WaterSoundSpeed and WaterViscosity from the current temperature and pressure (the defaults).
void ComputeWaterState();

// Scaling record of an analogue input: x1, x2 input currents (mA) at two calibration points, y1, y2 the physical
// values there; zero and span of the input; slope and offset derived by CalcLineCoeff; the input number (0 none,
// 1 or 2).
struct ScaleRec {
  double Zero = 0, Span = 0, X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, Slope = 0, Offset = 0;
  int32_t Input = 0;
};

struct InputRange {
  double Zero = 800;
  double Span = 5280;
};

struct InputsState {
  InputRange InputRanges[2];              // analogue inputs 1 and 2 (TRMIN)
  // The last raw readings of the counter unit's analogue inputs 1 and 2 (tenths of the input frequency).
  int32_t InputRaw[2] = {0, 0};
  ScaleRec PressInScale{0, 0, 4, 0, 20, 0.16, 0, 0, 0};   // SETPRS; its Input is PressInput
  ScaleRec TempInScale{0, 0, 4, 0, 20, 100, 0, 0, 0};     // SETTRM; its Input is TempInput
  int32_t UseTempInput = 0, UsePressInput = 0, UseAnyInput = 0;
  std::vector<std::string> InputNames;    // "Датчик температуры", "Датчик давления"
  // Current-input calibration per counter channel (IMPIN), indexes CurInLow..CurInLow + size - 1.
  int32_t CurInLow = 1;
  std::vector<double> CurInOffset, CurInScale;
  std::vector<double> CurInOffsetSaved, CurInScaleSaved;
  // Current-output range and the flows at its ends.
  double CurImin = 4, CurImax = 20, CurQmin = 0, CurQmax = 1000;

  int32_t& PressInput() { return PressInScale.Input; }
  int32_t& TempInput() { return TempInScale.Input; }
  int32_t CurInHigh() const { return CurInLow + static_cast<int32_t>(CurInOffset.size()) - 1; }
  bool HasCurIn(int32_t channel) const { return channel >= CurInLow && channel <= CurInHigh(); }
};
InputsState& Inputs();

}  // namespace SplPubV

namespace SplMainM {
// When y1 < y2, x1 < x2 and span > 0: k = (y2 - y1) / (x2 - x1); slope = k x 20 / span; offset = y1 - x1 k -
// slope x zero. Otherwise the record stays as it is.
void CalcLineCoeff(SplPubV::ScaleRec& rec);
}  // namespace SplMainM
