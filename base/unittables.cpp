/*
 * Holds the unit tables, sensor model names and diameter tables that the program shares, each
 * behind a function returning a reference to one static object. The unit lists stay empty until
 * InitUnitTables fills them from fixed texts. The diameter tables and sensor models come from
 * texts that callers can change through the references, so a change takes effect only at the next
 * InitUnitTables call. Nothing here locks, so calls that change the shared objects must not
 * overlap with other use.
 */
#include "base/unittables.h"

#include "base/splpubv.h"
#include "platform/text/vbstring.h"

namespace SplPubV {

namespace {

// Codes, names and factors are matched by position alone, so an entry must be added or removed at
// the same place in all three texts.
constexpr const char* kMassCodes = "70,71,72,73,74,75,76,77,78,79,80,81,82,83,84,85,86,87,88,253";
constexpr const char* kMassNames =
    "г/с,г/мин,г/ч,кг/с,кг/мин,кг/ч,кг/сутки,т/мин,т/ч,т/сутки,фунтов/с,фунтов/мин,фунтов/ч,фунтов/сутки,"
    "ст.т/мин,ст.т/ч,ст.т/сутки,англ.т/ч,англ.т/сутки,специальные";
// Kilograms per hour in one of the unit: 3.6 for g/s, 1 for kg/h, 1000 for t/h. The last entry,
// code 253, has no fixed size and holds 0.
constexpr const char* kMassFactors =
    "3.6,0.06,0.001,3600,60,1,0.041666667,60000,1000,41.66666667,1632.932532,27.2155422,0.45359237,0.018899682,"
    "54431.0844,907.18474,37.79936417,1016.046909,42.33528787,0";

constexpr const char* kVolCodes = "24,17,138,25,28,131,19,29,22,16,136,235,23,137,18,30,31,132,133,134,135,26,15,130,27,253";
constexpr const char* kVolNames =
    "л/с,л/мин,л/ч,мл/сутки,м3/с,м3/мин,м3/ч,м3/сутки,амер.гал./с,амер.гал./мин,амер.гал./ч,амер.гал./сутки,"
    "амер.миллигал./сутки,англ.гал./с,англ.гал./мин,англ.гал./ч,англ.гал./сутки,баррель/с,баррель/мин,баррель/час,"
    "баррель/сутки,фут3/с,фут3/мин,фут3/ч,фут3/сутки,специальные";
// Litres per hour in one of the unit: 60 for l/min, 1000 for m3/h; code 253 again holds 0.
constexpr const char* kVolFactors =
    "3600,60,1,4.16666667E-05,3600000,60000,1000,41.66666667,13627.48241,227.1247068,3.78541178,0.157725491,"
    "0.000157725,16365.93077,272.7655128,4.54609188,0.189420495,572356.8,9539.28,158.988,6.6245,101940.6477,"
    "1699.010796,28.31684659,1.179868608,0";

// Ten factors for eleven codes: "градусы АНИ" (104) has none.
constexpr const char* kDensCodes = "90,91,92,93,94,95,96,97,98,99,104";
constexpr const char* kDensNames =
    "SGU,г/см3,кг/м3,фунтов/галл. США,фунтов/фут3,г/мл,кг/л,г/л,фунтов/дюйм3,ст/ярд3,градусы АНИ";
// Relative to g/cm3, so kg/m3 has 0.001. Factor gives nullopt for index 10, the entry without a
// factor.
constexpr const char* kDensFactors = "1,1,0.001,0.119826427,0.016018463,1,1,0.001,27.67990471,1.186552843";

constexpr const char* kTempNames = "°C,°F,°Ra,K";

// Row n - 1 belongs to table n. The filled rows have 15 entries each, and the position links them:
// index 0 of the second row goes with the diameter 10 of the first.
constexpr const char* kDnBuiltIn[kDnTables] = {
    "10,15,20,25,32,40,50,65,80,100,125,150,200,250,300",
    "200,80,50,32,20,12.5,8,5,3.2,2,1.3,0.8,0.5,0.35,0.2",
    "1600,625,400,250,160,100,62.5,40,25,16,10.5,6.25,4,2.8,1.6",
    "200,80,50,32,20,12.5,8,5,3.2,2,1.4,0.8,0.5,0.35,0.2",
    "500,200,125,80,50,32.5,20,12.5,8,5,3.5,2,1.25,0.875,0.5",
    "1600,700,400,250,160,100,65,40,25,15,10,7,4,2.5,1.7",
    "1600,700,400,250,160,100,65,40,25,15,10,7,4,2.5,1.7",
    "0.1,0.2,0.4,0.5,1,1,2.5,2.5,10,10,10,25,25,25,100",
    "0,62,62,62,70,80,104,105,106,108,117,134,167,210,270",
    "0,0,0,0,35,0,49,0,0,96,0,0,0,0,0",
    "0,0,0,0,40.4,0,56.6,0,0,102.53,0,0,0,0,0",
    "0,0,0,0,20.2,0,28.3,0,0,39.66,0,0,0,0,0",
    "12,17,22,27,34,42,52,67,82,102,127,152,202,252,302",
    "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
    "0,0,0,36,0,0,54.7,0,66.5,0,0,116.8,163.8,202.4,239.6",
    "0,0,0,51,0,0,77.3,0,103.5,0,0,182.9,254.9,315,372.4",
    "",
    "",
    "",
    "0.045,0.1,0.1,0.2,0.3,0.75,0.6,1.4,2.8,2.9,5.7,7,19,35.5,52",
};

struct DnTables {
  std::array<std::string, kDnTables> texts;
  std::array<std::vector<double>, kDnTables> tables;
};

DnTables& Dn() {
  static DnTables dn;
  return dn;
}

void BuildUnits(UnitTable& t, const char* codes, const char* names, const char* factors) {
  ParseLongList(codes, t.Codes);
  t.Names = stx::Split(names, ",");
  ParseDoubleList(factors, t.Factors);
}

}  // namespace

int32_t UnitTable::Find(int32_t code) const { return FindLong(code, Codes); }

// An index of -1 from Find may be passed on directly: the name is then empty, and Factor gives
// nullopt.
std::string UnitTable::Name(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(Names.size())) return {};
  return Names[index];
}

std::optional<double> UnitTable::Factor(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(Factors.size())) return std::nullopt;
  return Factors[index];
}

UnitTable& MassUnits() {
  static UnitTable t;
  return t;
}
UnitTable& VolUnits() {
  static UnitTable t;
  return t;
}
UnitTable& DensUnits() {
  static UnitTable t;
  return t;
}
std::vector<std::string>& TempUnitNames() {
  static std::vector<std::string> names;
  return names;
}

std::string& SensorModelText() {
  static std::string text = kDefaultSensorModels;
  return text;
}
std::vector<std::string>& SensorModelList() {
  static std::vector<std::string> list;
  return list;
}

// Tables are numbered from 1. Any other number gives a shared scratch object that is cleared at
// each such call, so what is written there does not last.
std::string& DnTabText(int n) {
  static std::string none;
  if (n < 1 || n > kDnTables) {
    none.clear();
    return none;
  }
  return Dn().texts[n - 1];
}

std::vector<double>& DnTab(int n) {
  static std::vector<double> none;
  if (n < 1 || n > kDnTables) {
    none.clear();
    return none;
  }
  return Dn().tables[n - 1];
}

const char* DnBuiltInRow(int n) { return (n < 1 || n > kDnTables) ? "" : kDnBuiltIn[n - 1]; }

// Sets the texts only; the parsed tables follow at the next InitUnitTables. Tables 17 to 19 take
// the text of the first row, which gives them as many entries as table 1 has by default.
void SetDefaultDnTabTexts() {
  for (int n = 1; n <= kDnTables; ++n) Dn().texts[n - 1] = (n >= 17 && n <= 19) ? kDnBuiltIn[0] : kDnBuiltIn[n - 1];
}

void InitUnitTables() {
  SensorModelList() = stx::Split(SensorModelText(), "|");
  // A list of fewer than two models is refused, and the stored text is replaced as well, so text
  // and list stay in step.
  if (SensorModelList().size() < 2) {
    SensorModelText() = kDefaultSensorModels;
    SensorModelList() = stx::Split(SensorModelText(), "|");
  }

  // The unit tables are fixed texts: parsed once, copied at every reading of the settings.
  const auto built = [](const char* codes, const char* names, const char* factors) {
    UnitTable t;
    BuildUnits(t, codes, names, factors);
    return t;
  };
  static const UnitTable mass = built(kMassCodes, kMassNames, kMassFactors);
  static const UnitTable vol = built(kVolCodes, kVolNames, kVolFactors);
  static const UnitTable dens = built(kDensCodes, kDensNames, kDensFactors);
  static const std::vector<std::string> temps = stx::Split(kTempNames, ",");
  // Assigning puts back the fixed contents, so changes made through the references are lost here.
  // References to the tables stay valid, but pointers or iterators into their lists may not.
  MassUnits() = mass;
  VolUnits() = vol;
  DensUnits() = dens;
  TempUnitNames() = temps;

  // The diameter tables follow their texts alone, and a reading of the settings seldom changes those: the texts
  // parsed last give their tables again without a second parse.
  DnTables& dn = Dn();
  static DnTables last;
  static bool parsed = false;
  // Only the texts are compared; tables altered by hand are overwritten from the kept copy too.
  if (parsed && dn.texts == last.texts) {
    dn.tables = last.tables;
    return;
  }
  int32_t a = ParseDoubleList(dn.texts[0], dn.tables[0]);
  // The result is the last index, so table 1 needs at least four entries: "10,15,20" gives 2 and
  // the built-in row is parsed, after which a is 14.
  if (a < 3) a = ParseDoubleList(kDnBuiltIn[0], dn.tables[0]);
  for (int n = 2; n <= kDnTables; ++n) {
    // Each other table must end at the same index as table 1, or its built-in row is taken. The
    // text itself is left as it was set.
    if (ParseDoubleList(dn.texts[n - 1], dn.tables[n - 1]) != a) ParseDoubleList(kDnBuiltIn[n - 1], dn.tables[n - 1]);
  }
  // Copied after the replacements above, so a later call with the same texts gets the same tables,
  // built-in rows included.
  last = dn;
  parsed = true;
}

}  // namespace SplPubV
