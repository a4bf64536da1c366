/*
 * Fills one process-wide set of lists and bounds with its starting values. InitLists overwrites
 * whatever was changed in them since, and also reads the present ports again through
 * RefreshComPortNames.
 */
#include "base/lists.h"

#include "base/splmainm.h"
#include "platform/serial/serial.h"
#include "platform/text/vbstring.h"

namespace SplPubV {

SharedLists& Lists() {
  static SharedLists lists;
  return lists;
}

void InitLists() {
  SharedLists& l = Lists();
  for (int i = 0; i < 31; ++i) l.BitMasks[i] = static_cast<int32_t>(1u << i);
  // Bit 31 is the sign bit: the loop ends at 2^30 = 1073741824, and this element is the negative
  // number -2147483648.
  l.BitMasks[31] = static_cast<int32_t>(0x80000000u);
  RefreshComPortNames();
  // Fixed lists: parsed once, copied at every start of the defaults.
  static const std::vector<std::string> bauds =
      stx::Split("19200,9600,110,300,600,1200,2400,4800,14400,28800,38400,56000,57600,115200,128000,256000", ",");
  static const std::vector<std::string> parities = stx::Split("None,Even,Odd,Mark,Space", ",");
  static const std::vector<std::string> dataBits = stx::Split("8,7,6,5,4", ",");
  static const std::vector<std::string> stopBits = stx::Split("1,2,1.5", ",");
  static const std::vector<std::string> drives = stx::Split("Отсутствует|pDrive|ABB|VLT 6000 (Danfoss)", "|");
  l.BaudNames = bauds;
  l.ParityNames = parities;
  l.DataBitsNames = dataBits;
  l.StopBitsNames = stopBits;
  l.DriveKindNames = drives;
  l.IndicatorFilter = 3;
  l.RangeBounds = {2.86, 2.86, 1.25, 1};
  l.DepLevelBounds = {52, 85};
  l.RangeEditing = false;
  l.CalcType = 0;
}

}  // namespace SplPubV

namespace EnumComM {

// Asks the system anew instead of reading the stored ComPortNames, so the two can differ after a
// port comes or goes.
std::string ComPortList() { return stx::Join(stx::serial::ComPortNames(), ","); }

}  // namespace EnumComM
