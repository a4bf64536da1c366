#pragma once
// The shared selection lists and fixed bounds that the defaults fill once at start: the port-setting lists of the
// settings dialog, the link bit masks, the pump-converter kinds, the bounds of the electromagnetic drivers and the
// length of the run indicator's moving average.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace SplPubV {

struct SharedLists {
  // Element i = bit i (bit i stands for link number i + 1); element 31 is &H80000000.
  std::array<int32_t, 32> BitMasks{};
  std::vector<std::string> BaudNames;
  std::vector<std::string> ParityNames;
  std::vector<std::string> DataBitsNames;
  std::vector<std::string> StopBitsNames;
  // Index = protocol number of a pump converter (0 none, 1 pDrive, 2 ABB, 3 Danfoss VLT 6000); its last index is
  // the highest protocol a converter accepts.
  std::vector<std::string> DriveKindNames;
  // Length of the run indicator's moving average (setting LENSAVE).
  int32_t IndicatorFilter = 3;
  // Range bounds of the electromagnetic drivers (setting RANGEBOUNDS).
  std::array<double, 4> RangeBounds{2.86, 2.86, 1.25, 1};
  // Bounds of the empty-pipe detector calibration of the electromagnetic drivers.
  std::array<int16_t, 2> DepLevelBounds{52, 85};
  // Set by the electromagnetic drivers while their range rows change.
  bool RangeEditing = false;
  // The coefficient-calculation method of the results window, 0..9 (SetCalcType keeps it in range): 2 the K3
  // rule, 0, 3, 4, 5, 7 and 8 the methods by measuring range.
  int32_t CalcType = 0;
};

SharedLists& Lists();

// Fills the lists and bounds above and the present COM ports (ComPortNames, base/splmainm.h). The pump
// converters and the relay module's defaults belong to their own modules; the defaults set them beside this.
void InitLists();

}  // namespace SplPubV

namespace EnumComM {
// The numbers of the present COM ports among 1..256, ascending, joined by "," without blanks ("1,3"); "" when
// there is none.
std::string ComPortList();
}  // namespace EnumComM
