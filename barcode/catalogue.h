#pragma once
// The model-variant catalogue (module BarCodeM): every modification of the flowmeter series that carries an order
// bar code, with its family, the default of each order-option field and the bit width in which the field is
// packed; and the fixed option lists the order-option editor offers. All of it is program data, built on first
// need and never written anywhere.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace BarCodeM {

// One catalogue row: four texts, in this order.
struct DMItem {
  std::string Code;      // the whole modification text as a lookup compares it
  std::string Family;    // family code in decimal digits
  std::string Defaults;  // default of each option field, field 0 first, joined by ","
  std::string Widths;    // bit width of each option field, same order and count as Defaults
};

inline constexpr int32_t kCatalogueSlots = 1024;

// Fills the catalogue (526 rows, indexes 0..525). Called by FindVariant on its first non-empty lookup.
void BuildCatalogue();
// Row index of the variant whose code equals text, -1 when none. An empty text answers -1 without building the
// catalogue. A text that ends with "*" loses every "*" it holds before the comparison; nothing else is changed
// (no trimming, no case folding).
int32_t FindVariant(std::string_view text);
// Index of the last filled row; 0 while the catalogue is not built.
int32_t LstDMLast();
// Row i of the catalogue; an empty row for a slot that holds none.
const DMItem& LstDM(int32_t i);

// The bit widths of a family's order-option fields as a comma list, field 0 first ("" for no such family).
std::string_view FamilyWidthsText(int32_t family);

// The 42 option lists, in declaration order. A field's value is the zero-based index of an entry of its list.
enum class OptList : int {
  LstNoYes, LstConnect2, LstConnect3, LstRange36, LstRange38, LstRange581, LstRange582, LstContactMat,
  LstMetalPlastic, LstLiningMat, LstRotation, LstKpCoef, LstDuty40, LstDuty48, LstDuty263, LstPurpose40,
  LstPurpose41, LstAccuracy40, LstAccuracy41, LstAccuracy581, LstAccuracy582, LstSteel, LstRingMat, LstGasket40,
  LstGasket48, LstInterface40, LstInterface48, LstExProof, LstIp48, LstIp263, LstPressure, LstModel581,
  LstDnPair44, LstDnPair273, LstMaxSpeed, LstAccuracy48, LstIndicator40, LstIndicator41, LstPower263,
  LstDesign581, LstModel582, LstPulseOut582,
};
inline constexpr int kOptListCount = 42;

// The entries of a list (empty until BuildOptionLists, and again after EraseOptionLists).
const std::vector<std::string>& Options(OptList list);
// The list's name, such as "LstNoYes".
std::string_view OptListName(OptList list);
// The comma-separated text a list is built from.
std::string_view OptListText(OptList list);

// Range option of family 582 -> position of its digit: 0, 2, 1, 6, 3, 4, 5 once the lists are built.
const std::vector<int16_t>& LstRangeDigit582();
bool OptListsReady();
// Builds the 42 lists and LstRangeDigit582 and sets OptListsReady.
void BuildOptionLists();
// Empties the 42 lists and clears OptListsReady (at program exit). The catalogue and LstRangeDigit582 stay.
void EraseOptionLists();

// Puts the module back into its state at program start: no catalogue, no lists. For a whole program state that
// tests set up and tear down.
void ResetModuleState();

}  // namespace BarCodeM
