#pragma once
// Unit tables (HART unit codes of the mass meter with their names and conversion factors), the transducer models
// of the LIM ultrasonic model and the per-diameter tables. InitUnitTables builds them from their texts; the
// settings reader runs it at every loading of the settings.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SplPubV {

// One family of HART units: three parallel arrays, one entry per unit code.
struct UnitTable {
  std::vector<int32_t> Codes;
  std::vector<std::string> Names;
  std::vector<double> Factors;

  // Index of a code (SplPubV.FindLong over Codes), -1 when the table has no such code.
  int32_t Find(int32_t code) const;
  // The name of the unit at index; "" outside the table.
  std::string Name(int32_t index) const;
  // The factor of the unit at index; nullopt when the table holds no factor for it (the density unit "градусы
  // АНИ" has a name and a code but no factor) or the index lies outside.
  std::optional<double> Factor(int32_t index) const;
};

// Factor = kg/h per unit.
UnitTable& MassUnits();
// Factor = l/h per unit.
UnitTable& VolUnits();
// Factor = g/cm3 per unit.
UnitTable& DensUnits();
std::vector<std::string>& TempUnitNames();

// The transducer models of OvLIMC, separated by "|" (setting MODESENSORLIM), and the list made from them.
inline constexpr const char* kDefaultSensorModels = "Д-614|Д-619|Д-605|Д-614Ex|Д-619Ex|Д-605Ex";
std::string& SensorModelText();
std::vector<std::string>& SensorModelList();

// Per-diameter tables. Table n (1..20) is parsed from its text DnTabText(n); table 1 is DnList, the nominal
// diameters, and element i of every other table belongs to DnList()[i].
inline constexpr int kDnTables = 20;
std::string& DnTabText(int n);
std::vector<double>& DnTab(int n);
inline std::vector<double>& DnList() { return DnTab(1); }
// The built-in row of table n ("" for tables 17 to 19, and for n outside 1..20).
const char* DnBuiltInRow(int n);
// The default texts: each table's built-in row, but the diameter row for tables 17 to 19.
void SetDefaultDnTabTexts();

// Builds the sensor model list, the unit tables and the per-diameter tables. A sensor model text of fewer than
// two models is replaced by the built-in six; a diameter text of fewer than four numbers by the built-in
// diameters; any other table whose text has not as many values as DnList by its built-in row.
void InitUnitTables();

}  // namespace SplPubV
