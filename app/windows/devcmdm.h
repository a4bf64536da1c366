#pragma once
// The device commands of the main window's tool bar, on the current device (CurDev, row CurRow) or on the rows
// selected in the device table: connect (identify the device, bind its driver, choose its link among the links
// it offers and the same device's other rows leave free), read, write, the model's service window, the standard
// answer delay (RTS), and copy, paste, restore and clear of rows. The main window runs them through the command it
// was given (SetToolCommand); the highlight of the tool, the enabling of the device tools and view-only mode are
// the main window's.
#include <cstdint>
#include <string>

namespace DevCmdM {

// Tool indexes of the commands.
enum Tool : int32_t {
  kConnect = 0, kPaste = 1, kWrite = 2, kRead = 3, kCopy = 4, kClear = 5, kRestore = 6, kService = 7, kRts = 12,
};

// What the copy tool took from the current row: empty texts and zeros until the first copy.
struct CopyBuffer {
  std::string DiameterTxt, ImpulseWOutTxt, KTxt, PTxt;
  int32_t SignalMode = 0;
  double Imin = 0, Imax = 0, QminForI = 0, QmaxForI = 0;
};
CopyBuffer& Buffer();

// The command of tool Index; a write that succeeded leaves Index at 3 (the read-back), as the main window expects.
void ToolCommand(int32_t& Index);

void Connect();
void Rts();
void Copy();
void Paste();
void Restore();
void ClearRow();

// Gives the main window these commands and empties the copy buffer (the program's start; tests).
void Register();

}  // namespace DevCmdM
