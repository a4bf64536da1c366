/*
 * Turns the modification text of a flowmeter into a catalogue row, and splits fixed texts into the
 * option lists an order editor offers. BuildCatalogue runs the AddCatalogueRows functions in turn;
 * they combine digits, letters and suffixes into codes and hand them to Builder with their
 * defaults and widths, and the lookup index is filled from the finished rows. FindVariant starts
 * that build itself when needed, while Options stays empty until BuildOptionLists has run. The two
 * halves live in separate statics, Cat and Opt, so building or erasing one leaves the other alone;
 * ResetModuleState clears both.
 */
#include "barcode/catalogue.h"

#include <unordered_map>

namespace BarCodeM {
namespace {

struct Catalogue {
  std::vector<DMItem> rows;  // slots 0..LstDMLast; the remaining slots of the 1,024 are empty
  // Zero doubles as the not-built mark that FindVariant tests, so a built catalogue needs at least
  // two rows; with a single row each lookup would build it again.
  int32_t last = 0;
  std::unordered_map<std::string, int32_t> index;  // code -> row; codes are unique
};

Catalogue& Cat() {
  static Catalogue c;
  return c;
}

// Indexed by the OptList value, so the order here, in the enum and in kListTexts must stay the
// same.
constexpr std::array<std::string_view, kOptListCount> kListNames = {
    "LstNoYes",       "LstConnect2",    "LstConnect3",    "LstRange36",     "LstRange38",      "LstRange581",
    "LstRange582",    "LstContactMat",  "LstMetalPlastic", "LstLiningMat",  "LstRotation",     "LstKpCoef",
    "LstDuty40",      "LstDuty48",      "LstDuty263",     "LstPurpose40",   "LstPurpose41",    "LstAccuracy40",
    "LstAccuracy41",  "LstAccuracy581", "LstAccuracy582", "LstSteel",       "LstRingMat",      "LstGasket40",
    "LstGasket48",    "LstInterface40", "LstInterface48", "LstExProof",     "LstIp48",         "LstIp263",
    "LstPressure",    "LstModel581",    "LstDnPair44",    "LstDnPair273",   "LstMaxSpeed",     "LstAccuracy48",
    "LstIndicator40", "LstIndicator41", "LstPower263",    "LstDesign581",   "LstModel582",     "LstPulseOut582",
};

// The comma separates entries, so an entry cannot contain one. An entry's position is the value
// stored in a field: inserting or reordering entries shifts the meaning of defaults written as
// numbers below, such as Model::index.
constexpr std::array<std::string_view, kOptListCount> kListTexts = {
    "Нет,Есть",
    "Сэндвич,Фланцевое",
    "Сэндвич,Фланцевое,Резьбовое",
    "10 - 1:80,20 - 1:150,30 - 1:200,40 - 1:250,50 - 1:300,60 - 1:350,70 - 1:500",
    "10-А,40-А,40-В,40-АВ,50-А,50-В,50-АВ,70-В,70-ВС",
    "1:80,1:40,1:10,1:120",
    "1:80,1:150,1:200,1:250,1:300,1:500,1:1000",
    "Нерж. сталь,Тантал,Титан,Хастелой",
    "Металл,Пластик",
    "Полиуретан,Фторопласт,Футеровка отсутствует",
    "0,90,180,270",
    "Стандартно,Нестандартно",
    "Общее,Промышленное,Специальное,Для АЭС",
    "Общепромышленное,Агрессивостойкое,Пищевое",
    "Общее,Для внешнего рынка",
    "Для воды с примесями,Агрессивостойкое,Износостойкое",
    "Агрессивостойкое,Износостойкое",
    "1%,2%",
    "0.5%,1%",
    "0.9%   1.1%   1.65%,0.93%   1.4%   1.9%,1%   1%   3%,0.45%   0.53%   0.75&,0.3%   0.3%   0.3%",
    "2%,1%",
    "Углеродистая сталь,Нержавеющая сталь",
    "Углеродистая сталь,Нержавеющая сталь,Отсутствуют",
    "Паронитовые,Безасбестовые",
    "Паронит,Фторопласт,Отсутствуют",
    "Отсутствует,RS232,RS232+кнопка,RS485,RS485+кнопка",
    "Стандарт,Стандарт+RS485PROFIBUS,Стандарт+Ethernet",
    "Обычное,Взрывобезопасное",
    "IP67,IP68",
    "IP65,IP68",
    "1.6 МПа,2.5 МПа,4 МПа",
    "ДК400,ДК400К,ДК400Э,ГТ310,ГТ010,ГТ011,ГТ012,ГТ013,ГТ022",
    "32/50,32/100,50/100,80/100,100/100,150/150,200/250",
    "32/50,32/100,50/100,80/100,100/100",
    "7 м/с,12 м/с",
    "0.35%,0.2%",
    "Единый без индикатора,Единый с индикатором,Раздельный с индикатором",
    "Единый с индикатором,Раздельный с вычислителем",
    "Внешнее питание,Батарейка",
    "Единая,Раздельная",
    "ГТЛН хх0,ГТЛН хх0М",
    "Пассивный,Активный",
};

struct Lists {
  std::array<std::vector<std::string>, kOptListCount> lists;
  // Kept apart from the lists because EraseOptionLists leaves it filled.
  std::vector<int16_t> rangeDigit582;
  bool ready = false;
};

Lists& Opt() {
  static Lists l;
  return l;
}

// Keeps empty pieces: "a,,b" gives three entries, and an empty text gives one empty entry, not
// none.
std::vector<std::string> SplitComma(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(',', start);
    // With no further comma the piece runs to the end of the text, so the last entry is added
    // before the loop ends.
    out.emplace_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return out;
}

// ---- building the rows ----------------------------------------------------------------------------------------

// The bit widths of the order-option fields of each family, field 0 first. Family 38 has the list of 36 (it has
// no active-outputs field); 269 and 273 share the short list. The unpacker of order codes reads the same table.
constexpr std::string_view kWidths36 = "0,1,1,4,4,3,2,2,1,1,1,2,1,1";
// The list of 36 with a one-bit field inserted at position 5, so fields 5 and up of 36 sit one
// place higher here.
constexpr std::string_view kWidths37 = "0,1,1,4,4,1,3,2,2,1,1,1,2,1,1";
constexpr std::string_view kWidths40 = "0,1,2,3,2,4,2,3,2,2,2,1,1,3,1,1,2,1";
// Matches family 40 up to field 15, then has one more one-bit field, which moves the last two
// fields to 17 and 18.
constexpr std::string_view kWidths41 = "0,1,2,3,2,4,2,3,2,2,2,1,1,3,1,1,1,2,1";
constexpr std::string_view kWidths44 = "0,1,1,4,1,1,2,1";
constexpr std::string_view kWidths48 = "0,1,2,1,1,3,1,2,4,1,2,3,2,1,2,2,1";
constexpr std::string_view kWidths263 = "0,1,1,1,4,1";
constexpr std::string_view kWidths273 = "0,4,1";
constexpr std::string_view kWidths269 = "0,4,1";
constexpr std::string_view kWidths581 = "0,4,1,2,1,4,3,1,2,2,2,1,2,1,2,1,1";
constexpr std::string_view kWidths582 = "0,1,1,3,1,4,1,1,1,2,1";

// Field count of a widths text (one more than its commas).
size_t FieldCount(std::string_view widths) {
  // Starts at one because the commas stand between fields: "0,4,1" has two commas and three
  // fields.
  size_t n = 1;
  for (char c : widths) n += c == ',' ? 1 : 0;
  return n;
}

std::string Join(const std::vector<int>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(v[i]);
  }
  return s;
}

// Concatenation by appending (GCC 12 misreads chains of operator+ on temporaries as overlapping copies).
template <class... T>
std::string Concat(const T&... parts) {
  std::string s;
  (s.append(std::string_view(parts)), ...);
  return s;
}

// Concat views each part as a string_view, so numbers must be turned into text before they are
// passed to it.
std::string Num(int v) { return std::to_string(v); }

class Builder {
 public:
  explicit Builder(Catalogue& c) : c_(c) {}
  // Appends a row; its position becomes the index FindVariant returns. Defaults and widths must
  // have the same number of fields, which is not checked here, so callers size the defaults with
  // FieldCount of the same widths text. The code index is not touched until all rows are in.
  void Add(std::string code, std::string_view family, const std::vector<int>& defaults, std::string_view widths) {
    c_.rows.push_back(DMItem{std::move(code), std::string(family), Join(defaults), std::string(widths)});
  }

 private:
  Catalogue& c_;
};

// The connection letter "Л" (sandwich, plastic tube, no lining) or "Ф" (flanged, metal tube, fluoroplastic).
constexpr std::array<std::string_view, 2> kConn = {"Л", "Ф"};

// Fields 1, 2, 6, 7, 8 and 9 of families 36 and 38 from the first digit and the connection letter.
std::vector<int> Base36(int a, int conn) {
  // Fields not set here stay 0. Field 3, the range, is left for the caller, because families 36
  // and 38 work it out differently.
  std::vector<int> d(FieldCount(kWidths36), 0);
  d[1] = conn;
  d[2] = a - 4;
  d[6] = conn == 0 ? 1 : 0;
  // Position 2 in LstLiningMat is the "no lining" entry and 1 is fluoroplastic, in line with the
  // two cases described at kConn.
  d[7] = conn == 0 ? 2 : 1;
  d[8] = 1;
  d[9] = 1;
  return d;
}

void AddCatalogueRows36(Builder& b) {
  for (int a = 4; a <= 5; ++a)
    for (int r = 1; r <= 7; ++r)
      for (int c = 0; c < 2; ++c) {
        // For a = 4, r = 3, c = 0 the code is "430Л" and the defaults are
        // 0,0,0,2,0,0,1,2,1,1,0,0,0,0.
        auto d = Base36(a, c);
        d[3] = r - 1;
        b.Add(Concat(Num(a), Num(r), "0", kConn[static_cast<size_t>(c)]), "36", d, kWidths36);
      }
}

void AddCatalogueRows37(Builder& b) {
  for (int a = 4; a <= 5; ++a)
    for (int r = 1; r <= 7; ++r)
      for (int c = 0; c < 2; ++c) {
        std::vector<int> d(FieldCount(kWidths37), 0);
        d[1] = c;
        d[2] = a - 4;
        d[3] = r - 1;
        // The field that family 36 lacks. The assignments after it are those of Base36, moved up
        // by one.
        d[5] = 1;
        d[7] = c == 0 ? 1 : 0;
        d[8] = c == 0 ? 2 : 1;
        d[9] = 1;
        d[10] = 1;
        // The "+" is what keeps these codes distinct from those of family 36, which are otherwise
        // built from the same parts.
        b.Add(Concat(Num(a), Num(r), "0", kConn[static_cast<size_t>(c)], "+"), "37", d, kWidths37);
      }
}

void AddCatalogueRows38(Builder& b) {
  struct Pair {
    int n;
    std::string_view g;
  };
  static constexpr Pair kPairs[] = {{10, "А"},  {40, "А"}, {40, "АВ"}, {40, "В"},  {45, "А"},
                                    {45, "АВ"}, {45, "В"}, {50, "А"},  {50, "АВ"}, {50, "В"},
                                    {70, "В"},  {70, "ВС"}, {75, "В"}, {75, "ВС"}};
  // Splits the constant text directly, since Options may still be empty when the catalogue is
  // built.
  const auto ranges = SplitComma(kListTexts[static_cast<size_t>(OptList::LstRange38)]);
  for (int a = 4; a <= 5; ++a)
    for (const Pair& p : kPairs)
      for (int c = 0; c < 2; ++c)
        for (int rev = 0; rev < 2; ++rev) {
          auto d = Base36(a, c);
          // 45 and 75 are the ranges 40 and 70: the entry is the first digit, "0-" and the letter group.
          const std::string entry = Concat(Num(p.n / 10), "0-", p.g);
          // Finds the range by its text: 45 with "АВ" gives 45 / 10 = 4, so "40-АВ", which is
          // entry 3. Without a match field 3 would stay 0, which also means "10-А", so a new pair
          // needs its entry in LstRange38.
          for (size_t i = 0; i < ranges.size(); ++i)
            if (ranges[i] == entry) d[3] = static_cast<int>(i);
          d[10] = rev;
          // The connection letter comes before the range group, and "Р" goes last: 4, 45, "Л",
          // "АВ" and rev give "445ЛАВР".
          b.Add(Concat(Num(a), Num(p.n), kConn[static_cast<size_t>(c)], p.g, rev ? "Р" : ""), "38", d, kWidths36);
        }
}

void AddCatalogueRows40(Builder& b) {
  static constexpr std::string_view kEnds[] = {"",    "-1",   "А",   "А-1", "И",    "И-1",  "МА", "МА05",
                                               "МА1", "МИ",   "МИ05", "МИ1", "МО",  "МО05", "МО1"};
  for (int a = 1; a <= 3; ++a)
    for (int bb = 1; bb <= 2; ++bb)
      for (int c = 1; c <= 2; ++c)
        for (std::string_view e : kEnds) {
          std::vector<int> d(FieldCount(kWidths40), 0);
          // Endings that begin with "М" have fixed defaults; the three digits then change the code
          // but not the fields.
          if (e.starts_with("М")) {
            d[2] = d[4] = d[7] = 2;
          } else {
            const int k = e.starts_with("А") ? 1 : e.starts_with("И") ? 2 : 0;
            d[1] = bb - 1;
            d[2] = a - 1;
            d[4] = d[7] = k;
            // Just the endings with "-1" give 0. "211А-1" gets field 6 = 0, while "211А" gets 1.
            d[6] = e.ends_with("-1") ? 0 : 1;
            d[8] = c - 1;
            d[12] = a == 2 ? 1 : 0;
          }
          d[3] = 1;
          d[17] = 1;
          b.Add(Concat(Num(a), Num(bb), Num(c), e), "40", d, kWidths40);
        }
}

void AddCatalogueRows41(Builder& b) {
  static constexpr std::string_view kEnds[] = {"А",  "А-05",  "И",      "И-05", "МА",    "МА-05", "МА-015",
                                               "МИ", "МИ-05", "МИ-015", "МО",   "МО-05", "МО-015"};
  for (int a = 8; a <= 9; ++a)
    for (int bb = 1; bb <= 2; ++bb)
      for (int c = 1; c <= 2; ++c)
        for (std::string_view e : kEnds) {
          const bool m = e.starts_with("М");
          // The "М" endings exist for first digit 9 alone, so 8 yields 16 rows and 9 yields 52.
          if (m && a == 8) continue;
          std::vector<int> d(FieldCount(kWidths41), 0);
          if (m) {
            d[1] = d[2] = d[6] = d[7] = 1;
          } else {
            const bool aggr = e.starts_with("А");
            d[1] = bb - 1;
            d[2] = a - 8;
            d[4] = aggr ? 0 : 1;
            // Tested only for endings without "М", so "МА-05" does not reach this line and keeps
            // field 6 = 1.
            d[6] = e.ends_with("-05") ? 0 : 1;
            d[7] = aggr ? 1 : 2;
            d[8] = c - 1;
          }
          d[3] = 1;
          d[13] = 3;
          d[18] = 1;
          b.Add(Concat(Num(a), Num(bb), Num(c), e), "41", d, kWidths41);
        }
}

void AddCatalogueRows44(Builder& b) {
  for (int a = 1; a <= 2; ++a) {
    std::vector<int> d(FieldCount(kWidths44), 0);
    d[2] = a - 1;
    d[6] = 1;
    b.Add(Concat(Num(a), "13"), "44", d, kWidths44);
  }
  // "ЕХ" is the one row of this family with field 1 set; it has no digit, so field 2 stays 0.
  std::vector<int> d(FieldCount(kWidths44), 0);
  d[1] = 1;
  d[6] = 1;
  b.Add("ЕХ", "44", d, kWidths44);
}

void AddCatalogueRows48(Builder& b) {
  // duty: 0 "О", 1 "А", 2 "П"; connection: 0 "С", 1 "Ф", 2 "Р"
  auto defaults = [](int duty, int conn, bool ex, bool acc02) {
    std::vector<int> d(FieldCount(kWidths48), 0);
    const bool food = duty == 2;
    d[1] = acc02 ? 1 : 0;
    d[2] = duty;
    // Set by the "ЕХ" part of the code; the "ЖЕВ " and "ПР" rows pass false.
    d[3] = ex ? 1 : 0;
    d[5] = food ? 0 : 1;
    d[6] = 1;
    d[7] = conn;
    d[9] = food ? 0 : 1;
    d[10] = food ? 2 : 1;
    d[11] = duty == 1 ? 1 : 0;
    d[16] = 1;
    return d;
  };
  static constexpr std::string_view kDuty[] = {"О", "А"};
  static constexpr std::string_view kConn48[] = {"С", "Ф"};
  // "-02" and "-02-3" select the second accuracy through starts_with. The "-3" part changes the
  // code alone, so "ОС-3" has the same defaults as "ОС".
  static constexpr std::string_view kSuffix[] = {"", "-02", "-02-3", "-3"};
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q)
      for (int ex = 0; ex < 2; ++ex)
        for (std::string_view s : kSuffix)
          b.Add(Concat(kDuty[p], kConn48[q], ex ? "ЕХ" : "", s), "48", defaults(p, q, ex != 0, s.starts_with("-02")),
                kWidths48);
  // The space after "ЖЕВ" belongs to the code. Lookups do not trim or fold spaces, so "ЖЕВ ОС-02"
  // must be written with exactly one.
  for (int p = 0; p < 2; ++p)
    for (int q = 0; q < 2; ++q)
      for (std::string_view s : {std::string_view(""), std::string_view("-02")})
        b.Add(Concat("ЖЕВ ", kDuty[p], kConn48[q], s), "48",
              defaults(p, q, false, !s.empty()), kWidths48);
  b.Add("ПР", "48", defaults(2, 2, false, false), kWidths48);
  b.Add("ПР-02", "48", defaults(2, 2, false, true), kWidths48);
}

void AddCatalogueRows263(Builder& b) {
  // "КEL" is a Cyrillic К followed by Latin EL; "GIR-S" is Latin.
  for (std::string_view code : {"АЛПО-011", "АЛПО-011-15", "АЛПО-011-20", "АЛПО-011-25", "НОК-К", "КEL", "GIR-S"})
    b.Add(std::string(code), "263", {0, 1, 0, 1, 0, 0}, kWidths263);
  // Differs from the other codes of family 263 in field 3, which is 0 instead of 1.
  b.Add("ЛОРК", "263", {0, 1, 0, 0, 0, 0}, kWidths263);
  for (std::string_view code : {"РЛМ-222", "ЕХ-222", "222Ж"}) b.Add(std::string(code), "273", {0, 0, 0}, kWidths273);
  for (std::string_view code : {"ЛИМ", "ЛИМЕ", "ЛИМХ"}) b.Add(std::string(code), "269", {0, 0, 0}, kWidths269);
}

void AddCatalogueRows581(Builder& b) {
  struct Model {
    std::string_view num;
    // Must follow the order of that list: "ГТ010" is entry 4, while "ГТ310" comes before it as
    // entry 3.
    int index;  // in LstModel581
  };
  static constexpr Model kModels[] = {{"010", 4}, {"011", 5}, {"012", 6}, {"013", 7}, {"310", 3}};
  auto base = [] {
    std::vector<int> d(FieldCount(kWidths581), 0);
    d[14] = 1;
    d[16] = 1;
    return d;
  };
  for (const Model& m : kModels)
    for (std::string_view s : {std::string_view(""), std::string_view("С"), std::string_view("Э")}) {
      auto d = base();
      d[1] = m.index;
      d[3] = s == "Э" ? 2 : 0;
      d[6] = s.empty() ? 1 : s == "С" ? 0 : 4;
      if (m.num == "310") d[11] = 1;
      if (m.num == "013") d[14] = 0;
      b.Add(Concat(m.num, s), "581", d, kWidths581);
    }
  auto d = base();
  d[1] = 8;
  d[3] = 1;
  d[6] = 3;
  b.Add("022", "581", d, kWidths581);
  // Starts again from the base values so that nothing set for "022" carries over.
  d = base();
  d[1] = 0;
  d[3] = 3;
  d[6] = 2;
  b.Add("ДК400", "581", d, kWidths581);

  // Family 582: the second digit b of the code is 1 + LstRangeDigit582(range option).
  static constexpr int kRangeOfDigit[] = {0, 2, 1, 4, 5, 6, 3};  // inverse of 0, 2, 1, 6, 3, 4, 5
  auto add582 = [&b](int a, int digit, bool m, bool s) {
    std::vector<int> v(FieldCount(kWidths582), 0);
    v[1] = m ? 1 : 0;
    v[2] = (a == 2 || a == 5) ? 1 : 0;
    // The digit must be 1 to 7. Digit 4 reads element 3, which is option 4, "1:300"; the other
    // way, element 4 of LstRangeDigit582 is 3, and 1 + 3 gives digit 4 again.
    v[3] = kRangeOfDigit[digit - 1];
    v[6] = digit == 1 ? 1 : 0;
    v[10] = 1;
    // "С" appears in the code but sets no field, so "410" and "410С" have equal defaults.
    b.Add(Concat(Num(a), Num(digit), "0", m ? "М" : "", s ? "С" : ""), "582", v, kWidths582);
  };
  // First digits 1 and 2 have a single plain row each; the full set of range digits belongs to 4
  // and 5.
  add582(1, 1, false, false);
  add582(2, 1, false, false);
  for (int a : {4, 5}) {
    for (int digit = 1; digit <= 7; ++digit) {
      add582(a, digit, false, false);
      add582(a, digit, true, false);
    }
    add582(a, 1, false, true);
    add582(a, 1, true, true);
  }
}

// One lasting object, so LstDM can return a reference even when there is no row to refer to.
const DMItem& EmptyItem() {
  static const DMItem e;
  return e;
}

}  // namespace

void BuildCatalogue() {
  Catalogue& c = Cat();
  // Clearing first lets the build be repeated without doubling the rows. References obtained from
  // LstDM before this point are no longer valid.
  c.rows.clear();
  c.index.clear();
  Builder b(c);
  // The order of these calls fixes the row indexes; moving one or adding rows in the middle shifts
  // those after it.
  AddCatalogueRows36(b);
  AddCatalogueRows37(b);
  AddCatalogueRows38(b);
  AddCatalogueRows40(b);
  AddCatalogueRows41(b);
  AddCatalogueRows44(b);
  AddCatalogueRows48(b);
  AddCatalogueRows263(b);
  AddCatalogueRows581(b);
  // Runs after all rows exist, so each stored position is final. emplace keeps the first row if a
  // code were repeated, and the later one could not be found by its text.
  for (size_t i = 0; i < c.rows.size(); ++i) c.index.emplace(c.rows[i].Code, static_cast<int32_t>(i));
  c.last = static_cast<int32_t>(c.rows.size()) - 1;
}

int32_t FindVariant(std::string_view text) {
  if (text.empty()) return -1;
  std::string key;
  // Only a star at the very end triggers the removal: "4*30Л*" is looked up as "430Л" and finds
  // row 4, but "*430Л" keeps its star and finds nothing.
  if (text.back() == '*') {
    // '*' is one byte that never occurs inside a multi-byte UTF-8 character, so dropping bytes is safe here.
    for (char ch : text)
      if (ch != '*') key += ch;
  } else {
    key.assign(text);
  }
  // Also true after ResetModuleState, so the next lookup rebuilds the rows. A text made of stars
  // alone gets this far with an empty key, builds the catalogue and answers -1.
  if (Cat().last == 0) BuildCatalogue();
  auto it = Cat().index.find(key);
  return it == Cat().index.end() ? -1 : it->second;
}

std::string_view FamilyWidthsText(int32_t family) {
  switch (family) {
    case 36: return kWidths36;
    case 37: return kWidths37;
    case 38: return kWidths36;
    case 40: return kWidths40;
    case 41: return kWidths41;
    case 44: return kWidths44;
    case 48: return kWidths48;
    case 263: return kWidths263;
    case 269: return kWidths269;
    case 273: return kWidths273;
    case 581: return kWidths581;
    case 582: return kWidths582;
    // An empty view tells the caller that the family is unknown; the known families return views
    // of constants, which stay valid for the whole run.
    default: return {};
  }
}

int32_t LstDMLast() { return Cat().last; }

const DMItem& LstDM(int32_t i) {
  const Catalogue& c = Cat();
  // The vector holds just the filled rows, so slots 526 to 1023 end here, as does a negative index
  // or any index before the build.
  if (i < 0 || static_cast<size_t>(i) >= c.rows.size()) return EmptyItem();
  return c.rows[static_cast<size_t>(i)];
}

// Does not build the lists and does not check the range, so list must be one of the enumerators.
// The returned vector is the live one: erasing or rebuilding the lists changes what the caller
// sees through it.
const std::vector<std::string>& Options(OptList list) { return Opt().lists[static_cast<size_t>(list)]; }

std::string_view OptListName(OptList list) { return kListNames[static_cast<size_t>(list)]; }

// Reads the constant table, so it works whether or not the lists are built.
std::string_view OptListText(OptList list) { return kListTexts[static_cast<size_t>(list)]; }

const std::vector<int16_t>& LstRangeDigit582() { return Opt().rangeDigit582; }

bool OptListsReady() { return Opt().ready; }

void BuildOptionLists() {
  Lists& l = Opt();
  l.rangeDigit582 = {0, 2, 1, 6, 3, 4, 5};
  // Assignment replaces the old entries, so a second call does not add duplicates.
  for (size_t i = 0; i < kListTexts.size(); ++i) l.lists[i] = SplitComma(kListTexts[i]);
  l.ready = true;
}

void EraseOptionLists() {
  Lists& l = Opt();
  // Taken by reference so that the stored lists are emptied and not copies of them.
  for (auto& list : l.lists) list.clear();
  l.ready = false;
}

void ResetModuleState() {
  // Assigning a fresh object also returns last to 0; clearing the rows alone would leave
  // FindVariant searching an empty index without rebuilding.
  Cat() = Catalogue{};
  Opt() = Lists{};
}

}  // namespace BarCodeM
