#pragma once
// CfgSaveM: the defaults and the global objects, the program's paths, the device-table views and the flow unit,
// and the settings file DevTab.cfg with its keys, and the firmware checksum list CRC16.lst.
//
// DevTab.cfg lies beside the program, code page 1251 with CR LF:
//   [PRMSETTINGS]
//   KEY=value,value,...      one line per key, in the fixed writing order (cfgfile.cpp)
//   (empty line)
//   [SNRSETTINGS]
//   one line per device row, rows 1..DevRowCount (OvSensor.SaveStr)
// Members are defined in cfgsavem.cpp (defaults and objects), cfgfile.cpp (the settings file) and crc16.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ImpCntC;
class DeviceTableWindow;

namespace CfgSaveM {

// ---- defaults and global objects ----

// Every setting and piece of shared state to its default, the global objects created (those that exist already
// stay, but the workbook keeper and the run average are made new), the 41 columns numbered, the caption row
// written and the six views defined. Returns the result of the device table's CreateTab (True without a
// registered table, whose steps are then skipped).
bool SetDefaults();
// WorkDir, TemplateDir = the program's folder; ProtocolDir = its "Arch", MonitorDir = its "MonArch"; the five
// files in the program's folder. Nothing is created or looked for.
void SetAppPaths();
// The counter unit, created on first use.
std::shared_ptr<ImpCntC> Counter();
// The device-table window, created on first use (nullptr while no window is registered).
std::shared_ptr<DeviceTableWindow> DevTab();
// Drop the counter unit (which lets the counter line go) and the device-table window; the next Counter or DevTab
// creates a new one.
void ReleaseCounter();
void ReleaseDevTab();
// LastColId + 1, stored.
int16_t NextColId();

// The folder of the program, where DevTab.cfg, the journal and the run files lie (the running program's folder
// unless a test or a tool sets another).
const std::string& AppFolder();
void SetAppFolder(std::string folder);

// ---- views and flow unit ----

// 1 m3/h (1000, 3600), 2 m3/s (1000, 1), 3 l/s (1, 1), anything else 0 l/min (1, 60): FlowUnit, FlowVolDiv,
// FlowTimeMul.
void SetFlowUnit(int16_t mode);
// Stores the device-table window's rectangle into the slot of the view shown (nothing when none is).
void SaveTabViewPos();
// Shows view `view` in the device-table window.
void ShowTabView(int32_t view);

// ---- the settings file ----

// The path of DevTab.cfg.
std::string ConfigPath();
// Reads the file when it exists, then derives the input scalings. True when the file exists (also when empty).
// A file read only in part (LoadConfigText), or one with more device rows than the program has (DevRowCount: the
// rest are not read, and a save would drop them), is said in one box naming it, and kept as it was under its name
// with the date and time appended, before anything can be written over it. When that copy cannot be made, SaveConfig
// writes over the file only with the operator's yes, until a later reading finds it whole or kept.
bool LoadConfig();
// What LoadConfig does with the file's text (UTF-8, as ReadText1251 gives it; empty for no file): reads it, then
// derives the input scalings. False when a part of it could not be read: a line of the settings section that is no
// key line, a text that ends inside a line, or text without any section line; what could be read is read all the
// same.
bool LoadConfigText(std::string_view text);
// The lines a save writes, in order (the device rows last).
std::vector<std::string> ConfigLines();
// Writes the whole file, replacing the old one only once the new one is complete; nothing in view-only mode.
// A failure is reported in a box and leaves the old file as it was. True when the file was written. Over a file
// read in part whose copy could not be made (LoadConfig) the operator is asked first; a No, or the end of the
// session with nobody to answer, writes nothing.
bool SaveConfig();
// key = the text before the first "=" (the whole line without one), trimmed and upper-cased; values = the text
// after it split at ",".
std::string SplitCfgLine(std::string_view line, std::vector<std::string>& values);
// Applies one key line by its key's rule; an empty key, no values or an unknown key change nothing.
void ParseCfgLine(std::string_view line);
// The key lines in writing order, as SaveConfig writes them (without the section lines).
std::vector<std::string> KeyLines();

// ---- the firmware checksum list ----

// The path of CRC16.lst (in the templates folder).
std::string Crc16Path();
// (Re)reads the list into Crc16List; a missing file leaves it empty.
void LoadCrc16List();

}  // namespace CfgSaveM
