#pragma once
// Registration points: the global objects that the defaults create or configure but that other layers define.
// Each layer registers its part when it is linked into the program (the application shell wires them at start,
// before CfgSaveM.SetDefaults); until then the defaults skip what is not registered, as noted per item.
//
//   DevTable (TabPrmC, the text matrix)       SetDeviceTableFactory     - not registered: no table, its steps skip
//   DevTabWin (OvTabF, the table window)      SetDeviceTableWindowFactory - not registered: DevTab() gives nullptr
//   MainWin (SplMainF)                        SetMainWindowLoader       - not registered: nothing is loaded
//   WeighScale (WeightC)                      SetScalesSetup
//   the 15 model drivers                      DevBinding::RegisterDriverClass (link/device/devicedriver.h)
//   the relay module (CtrlRelModM)            SetRelayModule            - not registered: a built-in store keeps
//                                                                          the address and time with its rules
//   the water formulas (RulM)                 SplPubV::SetWaterFormulas (base/water.h)
//   the device rows (OvSensor)                BindDeviceRows (config/devrows.h)
//   the pump converters (DriveC, DriveF)      SetDriveFactory, SetDrivePanel (config/drives.h)
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The device table's text matrix as the configuration module uses it (TabPrmC).
class DeviceTable {
 public:
  virtual ~DeviceTable() = default;
  // Creates an empty matrix of columns 0..NCol by rows 0..NRow; False when it cannot.
  virtual bool CreateTab(int32_t NCol, int32_t NRow) = 0;
  // Changes the number of rows keeping the texts of the rows that remain.
  virtual bool TabChangeRN(int32_t NRow) = 0;
  virtual void Item(int32_t row, int32_t col, const std::string& text) = 0;
  virtual std::string Item(int32_t row, int32_t col) const = 0;
  // -1 outside the columns.
  virtual int32_t ColWidth(int32_t col) const = 0;
  virtual void ColWidth(int32_t col, int32_t width) = 0;
  // Refills device row `row` from the device row of that number (every column's OvSensor.Text).
  virtual void UpdateRow(int32_t row) = 0;
};

// The device-table window as the configuration module uses it (OvTabF).
class DeviceTableWindow {
 public:
  virtual ~DeviceTableWindow() = default;
  // Shows the given rows and columns of DevTable; False when it cannot.
  virtual bool ShowTab(const std::vector<int16_t>& rows, const std::vector<int16_t>& cols) = 0;
  virtual void Caption(const std::string& text) = 0;
  virtual double Left() const = 0;
  virtual double Top() const = 0;
  virtual double Width() const = 0;
  virtual double Height() const = 0;
  virtual void Move(double left, double top, double width, double height) = 0;
  virtual void Show() = 0;
  // A view without a kept place opens where it covers no window already open, when it is not on the screen yet.
  virtual void PlaceClear() {}
  // True when all rows of the view fit in the window.
  virtual bool TabFool() const = 0;
  // What the outer size is wider and higher than the client area (twips): a saved place must hold more.
  virtual double FrameWidth() const { return 0; }
  virtual double FrameHeight() const { return 0; }
  // What the run manager works the table window by (a window that does without answers as noted).
  // Refuses cell editing while True (ends an open edit first).
  virtual void Locked(bool /*on*/) {}
  // Colours the first cell of grid row `row` with the mark colour (True) or the fixed colour again.
  virtual void MarkRow(int32_t /*row*/, bool /*on*/) {}
  // True while the window unloads; its rows must not be touched then.
  virtual bool Unloading() const { return false; }
  // Grid rows including the caption row; 0 when nothing is shown.
  virtual int32_t RowsCount() const { return 0; }
  // The device row of grid row `row`, -1 for the caption row or outside the grid.
  virtual int32_t DRow(int32_t /*row*/) const { return -1; }
  // Rewrites grid row `row` from the table (-1 or 0: the current one).
  virtual void UpdateRow(int32_t /*row*/) {}
  // Unloads the window (its rectangle kept for the view shown).
  virtual void Unload() {}
};

void SetDeviceTableFactory(std::function<std::shared_ptr<DeviceTable>()> factory);
void SetDeviceTableWindowFactory(std::function<std::shared_ptr<DeviceTableWindow>()> factory);

// The device table (nullptr before the defaults have made one).
std::shared_ptr<DeviceTable>& DevTablePtr();

// Creates the main window when it does not exist and loads it (hidden).
void SetMainWindowLoader(std::function<void()> createAndLoad);
// The scales: creates WeighScale when missing and only then gives it the device line.
void SetScalesSetup(std::function<void()> createWhenMissing);

// The relay module's settings (RELMOD values 1 and 2) and its defaults.
struct RelayModule {
  std::function<void()> InitDefaults;  // relay bit masks, address 85, time 300 ms
  std::function<uint8_t()> GetRelAddr;
  std::function<uint8_t(uint8_t)> SetRelAddr;  // stores 1..247, keeps the old address otherwise
  std::function<int32_t()> GetRelTime;
  std::function<int32_t(int32_t)> SetRelTime;  // stores 300 and above, keeps the old time otherwise
};
void SetRelayModule(RelayModule module);
// The registered relay module, or the built-in store.
const RelayModule& Relay();

namespace CfgLinks {
// Runs the registered steps of the defaults (used by CfgSaveM.SetDefaults).
void LoadMainWindow();
void SetupScales();
std::shared_ptr<DeviceTable> MakeDeviceTable();
std::shared_ptr<DeviceTableWindow> MakeDeviceTableWindow();
// Every registration back to none (tests).
void ResetLinks();
}  // namespace CfgLinks
