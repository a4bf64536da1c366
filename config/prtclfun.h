#pragma once
// PrtclFun: the protocol journal Protocol.txt. One record per device and measurement, one line each, code page
// 1251 with CR LF: 30 values each followed by ",", so a line splits into 31 parts (the last one empty), and
// possibly a last part "GID:..." that this program never writes but keeps. The whole journal is held in memory
// (ProtRecords with the index ProtIndex) for the results processing; runs append to file and memory; the clear
// command moves the file into a dated archive. The record line (reading and forming it) is in prtclfun_line.cpp,
// the journal's operations in prtclfun.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basic/datetime.h"

// The text parts of a record.
enum class ProtText : uint8_t {
  DevName, DevNum, SnrNum, Operator, DMode, TmlName, AirTemp, AirHumidity, AirPressure, OverPrm, BarCode, RigCode,
  Extra, Gid, Count
};

// The dates, numbers and flags of a record, the wider first so that a hundred thousand records carry no padding.
struct ProtValues {
  stx::Date RunDate = 0;   // part 0, "dd.mm.yyyy"
  stx::Date RunTime = 0;   // part 1, "hh:nn:ss"
  double Diameter = 0;     // 6
  double WorkTime = 0;     // 10
  double TmlVolume = 0;    // 11, litres
  double Volume = 0;       // 12, litres
  double WaterTemp = 0;    // 16, before "|"
  double WaterPress = 0;   // 16, after "|" (absolute, MPa)
  double MaxQ = 0;         // 28
  int32_t Link = 0;        // 5
  int32_t Direction = 0;   // 7
  float MainK = 0;         // 8
  float MainP = 0;         // 9
  int32_t RangeMode = -1;  // 21
  float KVal = 0;          // 24 (part 8 when absent)
  float PVal = 0;          // 25 (part 9 when absent)
  float TimeShift = 0;     // 26, to the nearest half hour
  bool Reverse = false;    // 20
  // In memory only, for the results processing.
  int16_t InCalc = 0;
  float PlotY = 0;
};

// One record of the journal in memory. A journal holds a hundred thousand of them, so the fourteen texts of a
// record stand one after another in a block (read through the accessors) instead of a string object each. The texts
// never change in place (SetTexts puts a new block), so copies of a record share its block, and the records of a
// load share large blocks: a block of their own each cost the load an allocation per record.
class ProtRecord : public ProtValues {
 public:
  std::string_view DevName() const { return Text(ProtText::DevName); }          // 2
  std::string_view DevNum() const { return Text(ProtText::DevNum); }            // 3
  std::string_view SnrNum() const { return Text(ProtText::SnrNum); }            // 4
  std::string_view Operator() const { return Text(ProtText::Operator); }        // 13
  std::string_view DMode() const { return Text(ProtText::DMode); }              // 14
  std::string_view TmlName() const { return Text(ProtText::TmlName); }          // 15
  std::string_view AirTemp() const { return Text(ProtText::AirTemp); }          // 17
  std::string_view AirHumidity() const { return Text(ProtText::AirHumidity); }  // 18
  std::string_view AirPressure() const { return Text(ProtText::AirPressure); }  // 19
  std::string_view OverPrm() const { return Text(ProtText::OverPrm); }          // 22
  std::string_view BarCode() const { return Text(ProtText::BarCode); }          // 23
  std::string_view RigCode() const { return Text(ProtText::RigCode); }          // 29
  std::string_view Extra() const { return Text(ProtText::Extra); }              // 30
  std::string_view Gid() const { return Text(ProtText::Gid); }                  // the "GID:" part

  std::string_view Text(ProtText t) const;
  // Replaces every text of the record at once (UTF-8), in the order of ProtText.
  void SetTexts(const std::string_view (&texts)[static_cast<int>(ProtText::Count)]);
  // Replaces every text at once with texts already standing one after another from where block points (UTF-8),
  // ends[k] the end of text k from there; the record keeps the block it points into alive.
  // Always inline: the load calls it for each record right after working out ends and the block, and a call between
  // would read them back wider than they were stored, which the processor cannot forward.
  [[gnu::always_inline]] void SetTexts(std::shared_ptr<const char[]> block, const uint32_t (&ends)[static_cast<int>(ProtText::Count)]) {
    for (int k = 0; k < kTexts; ++k) mEnd[k] = ends[k];
    if (mEnd[kTexts - 1] == 0)
      mText.reset();
    else
      mText = std::move(block);
  }

 private:
  static constexpr int kTexts = static_cast<int>(ProtText::Count);
  std::shared_ptr<const char[]> mText;
  uint32_t mEnd[kTexts] = {};  // where each text ends in mText
};

namespace PrtclFun {

std::vector<ProtRecord>& ProtRecords();
std::vector<int32_t>& ProtIndex();
// The last record number, -1 when the journal is empty.
int32_t ProtLast();

// ---- the record line ----

// Parses one line of the journal (UTF-8) into a record: every field taken only from a part that exists and reads
// as its kind; the parser never rejects a line (the load does, RecordLineWhole).
ProtRecord ParseRecordLine(std::string_view line);
// Whether a line reads as a record: what a record cannot do without (parts 0 to 12: a date, a time, the names, the
// channel, size and direction, K and P, the run's time and both volumes) read as their kinds, every later value that
// stands of its kind too (the water "t|p", the reverse mark, the range mode, the meter's K and P, the time shift, the
// "#PP" mark, the maximum flow), each value followed by the writer's "," (all 30 of them, or as many as stand, the
// last part then empty; a last "GID:" part aside), and no second record's date and time inside it. A line of more
// parts than 31 is a record whose texts held a "," (the older writer put them in as they were): its values are read
// from the parts they stand in once the extra parts are placed among the texts that can hold one, when exactly one
// placing puts every value on a part of its kind and none of them falls in the names (a name or serial with a ","
// cannot be told from a K or P typed with a decimal comma), exactly one sharing of each run's parts gives its texts
// forms they can have (no text begins with a blank; an air value is a number of the forms "0.0", "0", "0.0", a ","
// in it a decimal comma; a bar code pair is empty or holds its "|"), and no number beside a run may be one that a
// decimal comma cut in two; such a text is read whole, its "," as ";". A LIM meter's record (modification "ЛИМ...",
// or a model its identification names so) is one only with its water, and a line of all 30 values only with the
// water's pressure. ended: whether a line end follows the line; the file's last line without one is a record only
// with all 30 values. A line cut short and a record run on from a line whose end was lost are no records.
bool RecordLineWhole(std::string_view line, bool ended = true);

// A text as it may stand in one part of a record: "," would split the part and a line break the record, so each
// "," becomes ";" and each CR or LF a blank, as does every other control character (no text of a record holds one).
std::string JournalText(std::string_view text);

// What a record takes from a device row at writing (see RecordLine).
struct ProtSource {
  std::string DevName, DevNumTxt, SnrNum, DMode, OverPrm, MainK, MainP, BarCode1, BarCode2;
  int32_t Link = 0, Direction = 0, UseRangeDev = -1, UseRangePrj = -1;
  float DiameterVal = 0, KVal = 0, PVal = 0, TimeShift = 0;
  double Volume = 0, MaxQ = 0;
  bool Reverse = false, LblFLK = false;
};
// What a record takes from its group and the run.
struct ProtRun {
  stx::Date Now = 0;
  double WorkTime = 0;
  double TmlVolume = 0;       // reference volume, litres
  std::string TmlName;        // description of the reference
  std::string WaterPart;      // part 16: temperature "0.00", "|", absolute pressure "0.000"
  std::string Operator, AirTemp, AirHumidity, AirPressure, RigCode;
  int32_t FlowVolDiv = 1;
};
// The 31-part line of one record (without CR LF) and the record as the array keeps it.
std::string RecordLine(const ProtSource& dev, const ProtRun& run);

// The description of the reference: model name and " №" serial, else the entry name; " ДУ" and the diameter text
// unless the reference is the scales (signal mode 2), which gets " КТ=0.05%"; else " " and the modification code.
std::string ReferenceName(std::string_view devName, std::string_view devNumTxt, std::string_view entryName,
                          std::string_view diameterTxt, std::string_view dmode, int32_t signalMode);

// ---- journal operations ----

// Reads the whole journal into memory (a missing file is an empty journal; a folder in its place is told). A file
// another program holds asks Retry/Cancel; Cancel leaves the journal empty. True when the file was read to its end.
// A UTF-8 mark before the first line is skipped. A line that does not read as a record (RecordLineWhole) makes none;
// the load names such lines in one box.
bool LoadProtocol();
// Gives the coefficient rule the flows the journal's runs of meters of a nominal diameter were made at
// (KPChange::SetRigFlows): the rig's slow and fast runs of a size, which every door judges a pair over.
void RegisterRigFlows();
// The numbers of the file's lines (from 1, empty lines counted) that the last load made no record of.
const std::vector<int64_t>& SkippedLines();
// Appends the records of the measurement that has just ended (run view shown, not view-only). A file whose last
// line has no line end gets one first.
void AppendProtocol();
// How many records AppendProtocol would append now: 0 when no row of the run names a meter with a volume, or the
// journal takes nothing (view-only, another view shown, no run).
int32_t RecordsToAppend();
// What the run manager tells about the measurement that has just ended: the grid row of each reference group's
// reference in the run view, in group order, and the counter unit's work time of the run (s).
struct RunGroups {
  std::vector<int32_t> RefGridRows;
  double WorkTime = 0;
};
// Registration point of the run manager; without it no group is known and nothing is appended.
void SetRunGroupsSource(std::function<RunGroups()> source);
// The records of one measurement for the run view's grid rows (gridRows including the header; the device row of a
// grid row from the device-table window): per group, one record for each row after the reference up to the next
// group's reference whose volume is above 0, when the reference's volume is above 0. Returns the number of
// records added to the array: the array takes them whether or not the file could be written (a run the operator gave
// up at a refused write, Cancel, is in this session's processing and not in the file).
int32_t AppendGroups(int32_t gridRows, const RunGroups& groups, stx::Date now);
void ClearProtocol();
// Archives the journal (not in view-only mode) and offers to delete the two mass-meter workbooks.
void CheckMassFiles();
// Archives the monitor and test files (not in view-only mode).
void ArchiveMonitor();

// The main window's menu entries that the journal enables: the flow-run entry (2) and the results entry (3).
void SetMenuEnabler(std::function<void(int32_t entry, bool enabled)> enabler);

// Archive names: MMDDhhmm and the year modulo 100 as ".0yy" (journal), ".myy" (monitor), ".wyy" (test file).
enum class ArchiveKind { Journal, Monitor, Test };
std::string ArchiveName(stx::Date now, ArchiveKind kind);

// ---- ordering and finding ----

// The device a record belongs to: model name, serial number and measuring channel, compared as three fields.
struct DeviceKey {
  std::string DevName;
  std::string DevNum;
  int32_t Link = 0;
};
// The key of a device row as its records carry it (its texts pass JournalText as they did at writing).
DeviceKey MakeDeviceKey(std::string_view devName, std::string_view devNum, int32_t link);
// -1, 0, 1: by DevName, then DevNum (code unit by code unit), then Link, ascending.
int32_t CmpByName(const int32_t& a, const int32_t& b);
// -1, 0, 1: by RunDate, then RunTime, the newest first.
int32_t CmpByValues(const int32_t& a, const int32_t& b);
// The same comparers in the form the common-functions library's SortPtr takes (pointers to two ProtIndex
// elements).
int32_t CmpByNamePtr(const void* a, const void* b);
int32_t CmpByValuesPtr(const void* a, const void* b);
// The first position in ProtIndex (sorted by CmpByName) whose record has the key, and the last of the unbroken
// run that begins there. False with -1, -1 when none.
bool FindRecordRange(const DeviceKey& key, int32_t& first, int32_t& last);

}  // namespace PrtclFun
