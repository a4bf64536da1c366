// The settings file DevTab.cfg: every key line in its writing order with its reader, the reading and writing of
// the whole file, and the device-row section.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/appstate.h"
#include "base/lists.h"
#include "base/unittables.h"
#include "base/water.h"
#include "config/cfgfile_internal.h"
#include "config/cfgsavem.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/file_reason.h"
#include "config/registration.h"
#include "config/settings.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/rs232qrn.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "platform/ui/system.h"
#include "rig/impcntc.h"
#include "rig/rig_settings.h"

namespace CfgSaveM {

namespace {

using Values = std::vector<std::string>;

// A key line longer than this is no setting of this program (the longest, the operator list, stays far below);
// it is skipped whole so that a damaged file cannot make the reader hold or apply megabytes of text.
constexpr std::size_t kMaxKeyLineBytes = 65536;

// ---- reading values ----

std::optional<double> Num(const Values& v, std::size_t i) {
  if (i >= v.size()) return std::nullopt;
  auto p = stx::ParseNumber(v[i]);
  if (!p || !std::isfinite(p->value)) return std::nullopt;
  return p->value;
}
std::optional<int16_t> I16(const Values& v, std::size_t i) {
  auto n = Num(v, i);
  return n ? stx::CInt(*n) : std::nullopt;
}
std::optional<int32_t> I32(const Values& v, std::size_t i) {
  auto n = Num(v, i);
  return n ? stx::CLng(*n) : std::nullopt;
}
std::optional<uint8_t> U8(const Values& v, std::size_t i) {
  auto n = Num(v, i);
  return n ? stx::CByte(*n) : std::nullopt;
}
// A value beyond the range of a real32 is refused before it is narrowed: the conversion itself would be undefined.
std::optional<float> R32(const Values& v, std::size_t i) {
  auto n = Num(v, i);
  if (!n || std::fabs(*n) > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(*n);
}
bool Has(const Values& v, std::size_t i) { return i < v.size(); }

// ---- writing values ----

std::string D(double x) { return stx::CStr(x); }
std::string S(float x) { return stx::CStr(x); }
std::string I(long long x) { return std::to_string(x); }
// A text value stays on its line.
std::string T(std::string out) {
  // Most texts, and every device row, hold no line end: they are not looked through byte by byte.
  if (out.empty() || (!std::memchr(out.data(), '\r', out.size()) && !std::memchr(out.data(), '\n', out.size())))
    return out;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}
// A name of a list line (EXECUTOR, CHECKER) stays one value: its "," is written as ";", as the device rows and the
// journal write theirs, or the name would come back as two names.
std::string ListName(std::string_view s) {
  std::string out = T(std::string(s));
  for (char& c : out)
    if (c == ',') c = ';';
  return out;
}

template <class List>
std::string JoinLine(std::string_view key, const List& values) {
  std::size_t size = key.size() + 1 + values.size();
  for (const auto& v : values) size += v.size();
  std::string line;
  line.reserve(size);
  line += key;
  line += '=';
  bool first = true;
  for (const auto& v : values) {
    if (!first) line += ',';
    first = false;
    line += v;
  }
  return line;
}
std::string Line(std::string_view key, const Values& values) { return JoinLine(key, values); }
// The values of a line written in place (the texts made for it live until the line is made): no copy of each.
std::string Line(std::string_view key, std::initializer_list<std::string_view> values) {
  return JoinLine(key, values);
}

// A value's text in the fixed format "0.000", kept for the next value: the same value to the bit gives the same text.
class FixedText {
 public:
  const std::string& Of(double x) {
    if (!made_ || std::memcmp(&x, &value_, sizeof x) != 0) {
      text_ = stx::Format(x, "0.000");
      value_ = x;
      made_ = true;
    }
    return text_;
  }

 private:
  bool made_ = false;
  double value_ = 0;
  std::string text_;
};

int32_t PrinterCount() { return static_cast<int32_t>(stx::ui::Printers().size()); }

int32_t PrinterIndex(int32_t value) { return (value < 0 || value >= PrinterCount()) ? -1 : value; }

// ---- key rules ----

struct KeyRule {
  const char* key;
  std::function<void(std::vector<std::string>& lines)> write;  // nullptr: read but never written
  std::function<void(const Values& v)> read;
};

template <class LineT>
void ReadPort(LineT& line, const Values& v) {
  if (auto n = I16(v, 1)) line.NumPort(*n);
  if (auto n = I32(v, 2)) line.BaudRate(*n);
  if (Has(v, 3)) line.Parity(v[3]);
  if (auto n = I16(v, 4)) line.DataBits(*n);
  if (auto n = Num(v, 5)) line.StopBits(*n);
  if (auto n = I32(v, 6)) line.TimeOut(*n);
}

template <class LineT>
Values WritePort(const char* name, const LineT& line) {
  return {name, I(line.NumPort()), I(line.BaudRate()), line.Parity(), I(line.DataBits()), D(line.StopBits()),
          I(line.TimeOut())};
}

// SETPRS / SETTRM values from index `at`: y1, y2, x1, x2, input.
void ReadScale(const Values& v, std::size_t at, SplPubV::ScaleRec& target) {
  SplPubV::ScaleRec rec{};
  double* points[] = {&rec.Y1, &rec.Y2, &rec.X1, &rec.X2};
  bool complete = true;
  for (std::size_t k = 0; k < 4; ++k) {
    auto n = Num(v, at + k);
    if (!n) {
      complete = false;
      break;
    }
    *points[k] = *n;
  }
  if (complete) {
    if (auto n = I32(v, at + 4); n && *n >= 0 && *n <= 2) rec.Input = *n;
  }
  if (rec.Y1 < rec.Y2 && rec.X1 < rec.X2) target = rec;
}

void TextSetting(std::string& target, const Values& v) {
  if (Has(v, 0)) target = v[0];
}

// Four real32 of a pipe-template pair, each taken when 0 or above.
void ReadPairR32(std::array<float, 2>& pair, const Values& v) {
  for (std::size_t k = 0; k < 2; ++k)
    if (auto n = R32(v, k); n && *n >= 0) pair[k] = *n;
}

const std::vector<KeyRule>& Rules() {
  static const std::vector<KeyRule> rules = [] {
    CfgGlobals& g = Cfg();
    SplPubV::AmbientState& air = SplPubV::Ambient();
    SplPubV::WaterState& water = SplPubV::Water();
    SplPubV::InputsState& in = SplPubV::Inputs();
    SplPubV::SharedLists& lists = SplPubV::Lists();
    SplPubV::DriveState& drives = SplPubV::Drives();
    std::vector<KeyRule> r;
    auto add = [&r](const char* key, std::function<void(std::vector<std::string>&)> w,
                    std::function<void(const Values&)> rd) { r.push_back({key, std::move(w), std::move(rd)}); };

    add("CODECR", [&](auto& out) { out.push_back(Line("CODECR", {T(g.RigCodeName)})); },
        [&](const Values& v) { TextSetting(g.RigCodeName, v); });
    add("EXECUTOR",
        [&](auto& out) {
          Values vals;
          for (auto& name : g.OperatorList) vals.push_back(ListName(name));
          out.push_back(Line("EXECUTOR", vals));
        },
        [&](const Values& v) { g.OperatorList = v; });
    add("CHECKER",
        [&](auto& out) {
          Values vals;
          for (auto& name : g.CheckerList) vals.push_back(ListName(name));
          out.push_back(Line("CHECKER", vals));
        },
        [&](const Values& v) { g.CheckerList = v; });
    add("CHECKERIND", [&](auto& out) { out.push_back(Line("CHECKERIND", {I(g.CheckerIndex)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.CheckerIndex = *n < 0 ? -1 : *n;
        });
    add("EXTRCOND",
        [&](auto& out) { out.push_back(Line("EXTRCOND", {D(air.AirTemp), D(air.AirHumidity), D(air.AirPressure)})); },
        [&](const Values& v) {
          if (auto n = Num(v, 0)) air.AirTemp = *n;
          if (auto n = Num(v, 1)) air.AirHumidity = *n;
          if (auto n = Num(v, 2)) air.AirPressure = *n;
          SplPubV::FormAirTexts();
        });
    add("RS232",
        [&](auto& out) {
          out.push_back(Line("RS232", WritePort("СЧЕТЧИК", CounterLine())));
          out.push_back(Line("RS232", WritePort("ПРИБОРЫ", DevLine())));
        },
        [&](const Values& v) {
          if (stx::UCase(v[0]) == "СЧЕТЧИК")
            ReadPort(CounterLine(), v);
          else
            ReadPort(DevLine(), v);
        });
    add("GLBVALUE",
        [&](auto& out) {
          auto unit = Counter();
          out.push_back(Line("GLBVALUE", {I(DevRowCount()), I(unit->MinNumCh()), I(unit->MaxNumCh()), "0",
                                          D(water.WaterPressureSet), D(water.WaterTempSet), I(g.RunCount),
                                          D(g.MainInterval), D(g.AuxInterval), D(g.MaxVolume), I(g.FlowUnit),
                                          I(g.DiverterKind), D(g.ErrLimitNok1), D(g.ErrLimitNok2)}));
        },
        [&](const Values& v) {
          if (auto n = I32(v, 0); n && *n > 0) SplMainM::SetRowsCount(*n);
          if (!Has(v, 1)) return;
          if (auto n = I16(v, 1)) Counter()->MinNumCh(*n);
          if (!Has(v, 2)) return;
          if (auto n = I16(v, 2)) Counter()->MaxNumCh(*n);
          if (!Has(v, 4)) return;
          if (auto n = Num(v, 4)) water.WaterPressureSet = *n;
          if (!Has(v, 5)) return;
          if (auto n = Num(v, 5)) SplPubV::SetWaterTemp(*n);
          if (!Has(v, 6)) return;
          if (auto n = I32(v, 6)) g.RunCount = *n < 1 ? 1 : *n;
          if (!Has(v, 7)) return;
          if (auto n = Num(v, 7); n && *n >= 0) g.MainInterval = *n;
          if (!Has(v, 8)) return;
          if (auto n = Num(v, 8); n && *n > 0) g.AuxInterval = *n;
          if (!Has(v, 9)) return;
          if (auto n = Num(v, 9)) g.MaxVolume = *n;
          if (g.MaxVolume < 0) g.MaxVolume = 0;
          if (!Has(v, 10)) return;
          if (auto n = I16(v, 10)) SetFlowUnit(*n);
          if (!Has(v, 11)) return;
          if (auto n = Num(v, 11)) {
            if (auto k = stx::CLng(*n)) g.DiverterKind = *k < 0 ? -1 : *k;
          } else {
            std::string word = stx::UCase(stx::Trim(v[11]));
            if (word == "TRUE") g.DiverterKind = -1;
            else if (word == "FALSE") g.DiverterKind = 0;
          }
          if (!Has(v, 12)) return;
          if (auto n = Num(v, 12)) g.ErrLimitNok1 = *n;
          if (auto n = Num(v, 13)) g.ErrLimitNok2 = *n;
        });
    add("DENSITYSTD", [&](auto& out) { out.push_back(Line("DENSITYSTD", {D(water.StdDensity)})); },
        [&](const Values& v) {
          if (auto n = Num(v, 0); n && *n > 0) SplPubV::SetStdDensity(*n);
        });
    add("WAITWEIGHT", [&](auto& out) { out.push_back(Line("WAITWEIGHT", {I(g.WaitWeight)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.WaitWeight = *n < 0 ? 0 : *n;
        });
    add("STARTWAIT", [&](auto& out) { out.push_back(Line("STARTWAIT", {I(g.StartWait)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.StartWait = *n < 0 ? 0 : *n;
        });
    add("RANGEBOUNDS",
        [&](auto& out) {
          auto& b = lists.RangeBounds;
          out.push_back(Line("RANGEBOUNDS", {D(b[0]), D(b[1]), D(b[2]), D(b[3])}));
        },
        [&](const Values& v) {
          for (std::size_t k = 0; k < 4 && k < v.size(); ++k) {
            double x = std::floor(stx::Val(v[k]) * 100 + 0.5) / 100;
            if (x > 0 && x < 100) lists.RangeBounds[k] = x;
          }
        });
    add("MAXDELTAHALFLENCH",
        [&](auto& out) {
          out.push_back(Line("MAXDELTAHALFLENCH", {D(g.MaxDeltaHalfLenCh[0]), D(g.MaxDeltaHalfLenCh[1])}));
        },
        [&](const Values& v) {
          for (std::size_t k = 0; k < 2; ++k)
            if (auto n = Num(v, k); n && *n > 0 && *n < 0.1) g.MaxDeltaHalfLenCh[k] = *n;
        });
    add("MINDELTAHALFLENLEV",
        [&](auto& out) {
          out.push_back(Line("MINDELTAHALFLENLEV", {D(g.MinDeltaHalfLenLev[0]), D(g.MinDeltaHalfLenLev[1])}));
        },
        [&](const Values& v) {
          for (std::size_t k = 0; k < 2; ++k)
            if (auto n = Num(v, k); n && *n > 0.03 && *n < 0.2) g.MinDeltaHalfLenLev[k] = *n;
        });
    add("MINLEVELCMP",
        [&](auto& out) { out.push_back(Line("MINLEVELCMP", {I(g.MinLevelCmp[0]), I(g.MinLevelCmp[1])})); },
        [&](const Values& v) {
          if (auto n = I16(v, 0); n && *n >= 140 && *n <= 164) g.MinLevelCmp[0] = *n;
          if (auto n = I16(v, 1); n && *n >= 110 && *n <= 134) g.MinLevelCmp[1] = *n;
        });
    add("MAXLEVELCMP",
        [&](auto& out) { out.push_back(Line("MAXLEVELCMP", {I(g.MaxLevelCmp[0]), I(g.MaxLevelCmp[1])})); },
        [&](const Values& v) {
          if (auto n = I16(v, 0); n && *n >= 180 && *n <= 250) g.MaxLevelCmp[0] = *n;
          if (auto n = I16(v, 1); n && *n >= 140 && *n <= 210) g.MaxLevelCmp[1] = *n;
        });
    add("NULLLEVELCMP", [&](auto& out) { out.push_back(Line("NULLLEVELCMP", {I(g.NullLevelCmp)})); },
        [&](const Values& v) {
          if (auto n = I16(v, 0); n && *n >= 0) g.NullLevelCmp = *n;
        });
    add("COEFFICIENTA", [&](auto& out) { out.push_back(Line("COEFFICIENTA", {D(g.CoefficientA)})); },
        [&](const Values& v) {
          if (auto n = Num(v, 0); n && *n >= 0.4 && *n <= 0.8) g.CoefficientA = *n;
        });
    add("RTSDELAY", [&](auto& out) { out.push_back(Line("RTSDELAY", {I(g.RtsDelay)})); },
        [&](const Values& v) {
          if (auto n = I16(v, 0); n && *n >= 10 && *n <= 100) g.RtsDelay = *n;
        });
    add("TMWAITSTOP", [&](auto& out) { out.push_back(Line("TMWAITSTOP", {I(TmWaitStop())})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0); n && *n > 4199) TmWaitStop() = *n;
        });
    add("COMMONCONCH",
        [&](auto& out) {
          auto& c = CommonLinkCh();
          out.push_back(Line("COMMONCONCH", {I(c[0]), I(c[1]), I(c[2])}));
        },
        [&](const Values& v) {
          for (std::size_t k = 0; k < 3; ++k)
            if (auto n = I32(v, k); n && *n >= 0 && *n <= 127) CommonLinkCh()[k] = *n;
        });
    add("PRPWSHOW", [&](auto& out) { out.push_back(Line("PRPWSHOW", {I(g.PrpWShowFlag)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.PrpWShowFlag = *n;
          if (g.PrpWShowFlag != 0) g.PrpWShowFlag = 1;
        });
    add("CONCHSHOW", [&](auto& out) { out.push_back(Line("CONCHSHOW", {I(g.ConChShowFlag)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.ConChShowFlag = *n;
          if (g.ConChShowFlag != 0) g.ConChShowFlag = 1;
        });
    add("RELMOD",
        [&](auto& out) {
          out.push_back(Line("RELMOD", {I(g.RelModChannel), I(Relay().GetRelTime()), I(Relay().GetRelAddr())}));
        },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) {
            int32_t ch = *n < 0 ? -1 : *n;
            if (ch < 128) g.RelModChannel = ch;
          }
          if (auto n = I32(v, 1)) Relay().SetRelTime(*n);
          if (auto n = U8(v, 2)) Relay().SetRelAddr(*n);
        });
    add("TIMECVT", [&](auto& out) { out.push_back(Line("TIMECVT", {D(g.TimeCorr)})); },
        [&](const Values& v) {
          if (auto n = Num(v, 0)) {
            Counter()->TimeCvt(*n);
            g.TimeCorr = Counter()->TimeCvt();
          }
        });
    add("LENSAVE", [&](auto& out) { out.push_back(Line("LENSAVE", {I(lists.IndicatorFilter)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0); n && *n <= kMaxIndicatorFilter) lists.IndicatorFilter = *n;
          if (lists.IndicatorFilter < 1) lists.IndicatorFilter = 3;
        });
    add("EXTERNALCH", [&](auto& out) { out.push_back(Line("EXTERNALCH", {I(g.ExtChannel), I(g.ExtLinkKind)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.ExtChannel = *n;
          if (auto n = I32(v, 1)) g.ExtLinkKind = *n != 0 ? 1 : 0;
        });
    add("DRIVECNT", [&](auto& out) { out.push_back(Line("DRIVECNT", {I(drives.DriveCount)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0); n && *n <= SplPubV::kMaxDriveCount) SplPubV::CreateDrives(*n);
        });
    add("DRIVESHOWM", [&](auto& out) { out.push_back(Line("DRIVESHOWM", {I(drives.DriveShow)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) {
            drives.DriveShow = *n;
            if (drives.DriveShow < 0 || drives.DriveCount < 1) drives.DriveShow = 0;
            if (drives.DriveShow > 0) drives.DriveShow = 1;
          }
        });
    add("DRIVESLT", [&](auto& out) { out.push_back(Line("DRIVESLT", {I(drives.DriveSel)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) SplPubV::SelectDrive(*n);
        });
    add("DRIVEM",
        [&](auto& out) {
          for (int32_t i = 0; i < drives.DriveCount && i < static_cast<int32_t>(drives.DriveStr.size()); ++i) {
            // A converter's present settings, kept as its text too; the text alone when there is no object.
            if (i < static_cast<int32_t>(drives.Drives.size()) && drives.Drives[i])
              if (std::string now = drives.Drives[i]->ObjStr("|"); !now.empty()) drives.DriveStr[i] = now;
            out.push_back(Line("DRIVEM", {I(i), T(drives.DriveStr[i])}));
          }
        },
        [&](const Values& v) {
          auto n = I32(v, 0);
          if (!n || *n < 0 || *n >= drives.DriveCount || !Has(v, 1)) return;
          if (*n >= static_cast<int32_t>(drives.DriveStr.size())) return;
          drives.DriveStr[*n] = v[1];
          if (*n < static_cast<int32_t>(drives.Drives.size()) && drives.Drives[*n])
            drives.Drives[*n]->ObjStr("|", v[1]);
        });
    add("DUPLEXCTRL", [&](auto& out) { out.push_back(Line("DUPLEXCTRL", {I(g.DuplexCtrl)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.DuplexCtrl = *n != 0 ? 1 : 0;
        });
    add("PSPPRINTER", [&](auto& out) { out.push_back(Line("PSPPRINTER", {I(g.PspPrinter)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.PspPrinter = PrinterIndex(*n);
        });
    add("STICKERPRINTER", [&](auto& out) { out.push_back(Line("STICKERPRINTER", {I(g.StickerPrinter)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.StickerPrinter = PrinterIndex(*n);
        });
    add("INSERTPRINTER", [&](auto& out) { out.push_back(Line("INSERTPRINTER", {I(g.InsertPrinter)})); },
        [&](const Values& v) {
          if (auto n = I32(v, 0)) g.InsertPrinter = PrinterIndex(*n);
        });
    add("STICKERMODE", [&](auto& out) { out.push_back(Line("STICKERMODE", {I(g.StickerMode)})); },
        [&](const Values& v) {
          if (auto n = Num(v, 0)) g.StickerMode = *n == 0 ? 0 : 1;
        });
    add("DIAGEMPTYPIPE",
        [&](auto& out) {
          auto& d = g.DiagEmptyPipe;
          out.push_back(Line("DIAGEMPTYPIPE", {I(d[0]), I(d[3]), I(d[1]), I(d[2])}));
        },
        [&](const Values& v) {
          const std::size_t element[4] = {0, 3, 1, 2};
          for (std::size_t k = 0; k < 4; ++k)
            if (auto n = I32(v, k)) g.DiagEmptyPipe[element[k]] = *n != 0 ? 1 : 0;
        });
    add("MAINCAPTION", [&](auto& out) { out.push_back(Line("MAINCAPTION", {T(g.MainCaption)})); },
        [&](const Values& v) { TextSetting(g.MainCaption, v); });
    add("WORKPATH", [&](auto& out) { out.push_back(Line("WORKPATH", {T(g.WorkDir)})); },
        [&](const Values& v) { TextSetting(g.WorkDir, v); });
    add("TEMPLATEPATH", [&](auto& out) { out.push_back(Line("TEMPLATEPATH", {T(g.TemplateDir)})); },
        [&](const Values& v) { TextSetting(g.TemplateDir, v); });
    add("PROTOCOLARCH", [&](auto& out) { out.push_back(Line("PROTOCOLARCH", {T(g.ProtocolDir)})); },
        [&](const Values& v) { TextSetting(g.ProtocolDir, v); });
    add("MONITORARCH", [&](auto& out) { out.push_back(Line("MONITORARCH", {T(g.MonitorDir)})); },
        [&](const Values& v) { TextSetting(g.MonitorDir, v); });
    add("JURNAL",
        [&](auto& out) {
          if (!g.JournalFile.empty()) out.push_back(Line("JURNAL", {T(g.JournalFile)}));
        },
        [&](const Values& v) { TextSetting(g.JournalFile, v); });
    add("PDFPRINTER",
        [&](auto& out) {
          if (!g.PdfPrinterName.empty()) out.push_back(Line("PDFPRINTER", {T(g.PdfPrinterName)}));
        },
        [&](const Values& v) { TextSetting(g.PdfPrinterName, v); });
    add("MODESENSORLIM",
        [&](auto& out) { out.push_back(Line("MODESENSORLIM", {T(SplPubV::SensorModelText())})); },
        [&](const Values& v) { TextSetting(SplPubV::SensorModelText(), v); });
    add("TMPLSHOW", [&](auto& out) { out.push_back(Line("TMPLSHOW", {I(g.TmplShow)})); },
        [&](const Values& v) {
          if (auto n = Num(v, 0)) g.TmplShow = *n != 0 ? 1 : 0;
        });
    add("ГРУППА",
        [&](auto& out) {
          if (!g.TmplGroup.empty()) out.push_back(Line("ГРУППА", {T(g.TmplGroup)}));
        },
        [&](const Values& v) { TextSetting(g.TmplGroup, v); });
    add("ПОДГРУППА",
        [&](auto& out) {
          if (!g.TmplSubgroup.empty()) out.push_back(Line("ПОДГРУППА", {T(g.TmplSubgroup)}));
        },
        [&](const Values& v) { TextSetting(g.TmplSubgroup, v); });
    auto pairR32 = [&](const char* key, std::array<float, 2>& pair) {
      add(key,
          [key, &pair](auto& out) {
            if (pair[0] > 0 || pair[1] > 0) out.push_back(Line(key, {S(pair[0]), S(pair[1])}));
          },
          [&pair](const Values& v) { ReadPairR32(pair, v); });
    };
    pairR32("ОКРУЖНОСТЬ", g.TmplCircumference);
    pairR32("ТОЛЩИНА", g.TmplWall);
    add("МАТЕРИАЛ",
        [&](auto& out) {
          if (g.TmplMaterial[0] >= 0 || g.TmplMaterial[1] >= 0)
            out.push_back(Line("МАТЕРИАЛ", {I(g.TmplMaterial[0]), I(g.TmplMaterial[1])}));
        },
        [&](const Values& v) {
          for (std::size_t k = 0; k < 2; ++k)
            if (auto n = I16(v, k)) g.TmplMaterial[k] = *n;
        });
    pairR32("ШЕРОХОВАТОСТЬ", g.TmplRoughness);
    pairR32("ОСЕВАЯ", g.TmplAxialBase);
    add("MMICONST",
        [&](auto& out) {
          out.push_back(Line("MMICONST", {I(g.MassTestInterval), I(g.MassTestCount), D(g.MassTestErrT),
                                          D(g.MassTestErrDens)}));
        },
        [&](const Values& v) {
          if (auto n = I32(v, 0); n && *n >= 0) g.MassTestInterval = *n;
          if (auto n = I32(v, 1); n && *n >= 0 && *n <= kMaxMassTestCount) g.MassTestCount = *n;
          if (auto n = Num(v, 2); n && *n >= 0) g.MassTestErrT = *n;
          if (auto n = Num(v, 3); n && *n >= 0) g.MassTestErrDens = *n;
        });
    add("WINSTATE", [&](auto& out) { out.push_back(Line("WINSTATE", {I(g.MainWinState)})); },
        [&](const Values& v) {
          if (auto n = I16(v, 0)) g.MainWinState = *n;
        });
    add("COLWIDTH",
        [&](auto& out) {
          auto table = DevTablePtr();
          if (!table) return;
          Values vals;
          for (int32_t col = 0; col <= g.LastColId; ++col) vals.push_back(I(table->ColWidth(col)));
          out.push_back(Line("COLWIDTH", vals));
        },
        [&](const Values& v) {
          auto table = DevTablePtr();
          if (!table) return;
          for (std::size_t k = 0; k < v.size(); ++k)
            if (auto n = I32(v, k)) table->ColWidth(static_cast<int32_t>(k), *n);
        });
    add("WINPOS",
        [&](auto& out) {
          // A place no window could open at is not saved, whatever a cut line left in the slot.
          for (int slot = 0; slot < kWinPosSlots; ++slot) {
            const WinPosRec& p = WinPos()[slot];
            if (PlaceWorthKeeping(p))
              out.push_back(Line("WINPOS", {I(slot), S(p.Left), S(p.Top), S(p.Width), S(p.Height)}));
          }
        },
        [&](const Values& v) {
          auto slot = I32(v, 0);
          if (!slot || *slot < 0 || *slot >= kWinPosSlots || !Has(v, 1)) return;
          WinPosRec& p = WinPos()[*slot];
          float* fields[] = {&p.Left, &p.Top, &p.Width, &p.Height};
          for (std::size_t k = 0; k < 4; ++k)
            if (auto n = R32(v, k + 1)) *fields[k] = *n;
        });
    add("IMPIN",
        [&](auto& out) {
          // The channels mostly share their calibration: a value the same to the bit as the one before it is
          // written with the text already made for that one.
          FixedText offset, scale;
          for (std::size_t k = 0; k < in.CurInOffset.size(); ++k) {
            std::string line = "IMPIN=" + I(in.CurInLow + static_cast<int32_t>(k));
            line += ',';
            line += offset.Of(in.CurInOffset[k]);
            line += ',';
            line += scale.Of(k < in.CurInScale.size() ? in.CurInScale[k] : 0);
            out.push_back(std::move(line));
          }
        },
        [&](const Values& v) {
          auto ch = I32(v, 0);
          if (!ch || !in.HasCurIn(*ch) || !Has(v, 1)) return;
          std::size_t k = static_cast<std::size_t>(*ch - in.CurInLow);
          if (auto n = Num(v, 1)) in.CurInOffset[k] = *n;
          if (auto n = Num(v, 2); n && k < in.CurInScale.size()) in.CurInScale[k] = *n;
        });
    add("TRMIN",
        [&](auto& out) {
          auto& r = in.InputRanges;
          out.push_back(Line("TRMIN", {stx::Format(r[0].Zero, "0.000"), stx::Format(r[0].Span, "0.000"),
                                       stx::Format(r[1].Zero, "0.000"), stx::Format(r[1].Span, "0.000")}));
        },
        [&](const Values& v) {
          auto& r = in.InputRanges;
          auto z1 = Num(v, 0);
          if (!z1) return;
          if (*z1 >= 0 && *z1 < r[0].Span) r[0].Zero = *z1;
          auto s1 = Num(v, 1);
          if (!s1) return;
          if (*s1 > r[0].Zero) r[0].Span = *s1;
          auto z2 = Num(v, 2);
          if (!z2) return;
          if (*z2 >= 0 && *z2 < r[1].Span) r[1].Zero = *z2;
          auto s2 = Num(v, 3);
          if (!s2) return;
          if (*s2 > r[1].Zero) r[1].Span = *s2;
        });
    add("SETPRS",
        [&](auto& out) {
          auto& s = in.PressInScale;
          out.push_back(Line("SETPRS", {stx::Format(s.Y1, "0.##"), stx::Format(s.Y2, "0.##"), stx::Format(s.X1, "0"),
                                        stx::Format(s.X2, "0"), I(s.Input)}));
        },
        [&](const Values& v) { ReadScale(v, 0, in.PressInScale); });
    add("SETTRM",
        [&](auto& out) {
          auto& s = in.TempInScale;
          out.push_back(Line("SETTRM", {stx::Format(s.Y1, "0"), stx::Format(s.Y2, "0"), stx::Format(s.X1, "0"),
                                        stx::Format(s.X2, "0"), stx::Format(s.Input, "0")}));
        },
        [&](const Values& v) { ReadScale(v, 0, in.TempInScale); });

    // Older keys, read but never written.
    add("TEMLATEPATH", nullptr, [&](const Values& v) { TextSetting(g.TemplateDir, v); });
    auto driveShow = [&](const Values& v) {
      if (auto n = Num(v, 0)) drives.DriveShow = *n > 0 ? 1 : (*n < 0 ? -1 : 0);
      if (drives.DriveShow < 0) {
        SplPubV::CreateDrives(0);
        drives.DriveShow = 0;
      } else {
        SplPubV::CreateDrives(1);
        if (drives.DriveShow > 1) drives.DriveShow = 1;
      }
    };
    add("DRIVESHOW", nullptr, driveShow);
    add("PDRIVESHOW", nullptr, driveShow);
    add("DRIVE", nullptr, [&](const Values& v) {
      if (drives.DriveCount >= 1 && !drives.DriveStr.empty()) drives.DriveStr[0] = SplPubV::UpgradeDriveStr(v[0]);
    });
    add("PDRIVE", nullptr, [&](const Values& v) {
      if (drives.DriveCount >= 1 && !drives.DriveStr.empty())
        drives.DriveStr[0] = SplPubV::UpgradeDriveStr(stx::Join(v, "|"));
    });
    auto oldScale = [&](SplPubV::ScaleRec& target) {
      return [&target](const Values& v) {
        auto n = Num(v, 0);
        if (!n || *n != 0 || !Has(v, 1)) return;
        ReadScale(v, 1, target);
      };
    };
    add("PRSSET", nullptr, oldScale(in.PressInScale));
    add("TRMSET", nullptr, oldScale(in.TempInScale));
    return r;
  }();
  return rules;
}

const std::map<std::string, const KeyRule*>& RuleByKey() {
  static const std::map<std::string, const KeyRule*> map = [] {
    std::map<std::string, const KeyRule*> m;
    for (const KeyRule& rule : Rules()) m.emplace(rule.key, &rule);
    return m;
  }();
  return map;
}

void Report(const std::string& text) {
  stx::ui::MsgBox(text, stx::ui::vbExclamation, stx::ui::AppTitle());
}

// After every reading, with or without a file.
void DeriveAfterReading() {
  SplPubV::InitUnitTables();
  SplPubV::InputsState& in = SplPubV::Inputs();
  in.CurInOffsetSaved = in.CurInOffset;
  in.CurInScaleSaved = in.CurInScale;
  auto scale = [&in](SplPubV::ScaleRec& rec) {
    if (rec.Input < 1 || rec.Input > 2) return;
    rec.Zero = in.InputRanges[rec.Input - 1].Zero;
    rec.Span = in.InputRanges[rec.Input - 1].Span;
    SplMainM::CalcLineCoeff(rec);
  };
  scale(in.PressInScale);
  scale(in.TempInScale);
  in.UseTempInput = in.TempInput() > 0 ? 1 : 0;
  in.UsePressInput = in.PressInput() > 0 ? 1 : 0;
  in.UseAnyInput = (in.UseTempInput || in.UsePressInput) ? 1 : 0;
}

// Reads device rows from lines[next...] (LoadDevRows); returns the index of the first line not consumed.
// The row lines the last reading found beyond the program's rows (DevRowCount), after the last "[SNRSETTINGS]".
int32_t& SurplusRows() {
  static int32_t surplus = 0;
  return surplus;
}

// The fields every saved row holds (OvSensor::SaveStr; a 47th only for a pair that is not the meter's).
constexpr std::size_t kSavedRowFields = 46;

// The rows whose lines the last reading found with fewer fields than a row has (cut short, or of a hand's edit): the
// missing fields kept the row's values, which the operator must know before a run uses them.
std::vector<int32_t>& ShortRows() {
  static std::vector<int32_t> rows;
  return rows;
}

std::size_t LoadDevRowsFrom(const std::vector<std::string_view>& lines, std::size_t next) {
  auto& rows = DevRows();
  SurplusRows() = 0;
  ShortRows().clear();
  int32_t row = 1;
  for (; row <= DevRowCount() && next < lines.size(); ++row) {
    const std::string_view line = lines[next++];
    if (line.empty()) {
      row = 0;  // the rows ended before the program's did
      break;
    }
    if (row < static_cast<int32_t>(rows.size())) CurDev() = rows[row];
    // The row's text until now stays for the row's reader to see; the line is its text from here on.
    SetDevRowText(row, line);
    DevRowSaveStr()[row] = line;
    if (static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 < kSavedRowFields)
      ShortRows().push_back(row);
    if (auto& table = DevTablePtr()) table->UpdateRow(row);
  }
  // Rows of a larger rig, or added by hand, that the program has no row for: ignored here, and gone from the file
  // once it is written, so the reading says so and keeps the file first.
  if (row > DevRowCount())
    for (std::size_t k = next; k < lines.size() && !lines[k].empty() && lines[k][0] != '['; ++k) ++SurplusRows();
  if (Cfg().CurTabView >= 0) ShowTabView(Cfg().CurTabView);
  return next;
}

}  // namespace

std::string ConfigPath() { return stx::files::JoinPath(AppFolder(), "DevTab.cfg"); }

std::string SplitCfgLine(std::string_view line, std::vector<std::string>& values) {
  values.clear();
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return stx::UCase(stx::Trim(line));
  values = stx::Split(line.substr(eq + 1), ",");
  return stx::UCase(stx::Trim(line.substr(0, eq)));
}

void ParseCfgLine(std::string_view line) {
  Values values;
  std::string key = SplitCfgLine(line, values);
  if (key.empty() || values.empty()) return;
  auto it = RuleByKey().find(key);
  if (it != RuleByKey().end()) it->second->read(values);
}

namespace {

// The key lines appended to `lines`.
void AppendKeyLines(std::vector<std::string>& lines) {
  for (const KeyRule& rule : Rules())
    if (rule.write) rule.write(lines);
}

// Room for the key lines, the saved rows and the section lines: a key writes one line, or one per channel, per
// converter or per window place; a file of thousands of rows or converters is not moved again and again.
std::size_t ConfigLineRoom(int32_t rows) {
  const std::size_t drives = static_cast<std::size_t>(std::max(SplPubV::Drives().DriveCount, 0));
  return Rules().size() + SplPubV::Inputs().CurInOffset.size() + drives + kWinPosSlots + 3 +
         static_cast<std::size_t>(std::max(rows, 0));
}

}  // namespace

std::vector<std::string> KeyLines() {
  std::vector<std::string> lines;
  lines.reserve(ConfigLineRoom(0));
  AppendKeyLines(lines);
  return lines;
}

namespace {

// A line of the settings section that is no key line: no "=" or nothing before it, or longer than any setting. A
// line of blanks is taken for an empty one. A key that no rule names is a key line all the same (read as nothing).
bool KeyLineUnread(std::string_view line) {
  if (line.size() > kMaxKeyLineBytes) return true;
  if (line.find_first_not_of(" \t") == std::string_view::npos) return false;
  const auto eq = line.find('=');
  return eq == std::string_view::npos || stx::Trim(line.substr(0, eq)).empty();
}

// The path of a settings file read in part whose copy could not be made: the only state of it is on the disk, and
// what the program holds in memory lacks what could not be read. Empty when there is none.
std::string& UnkeptDamaged() {
  static std::string path;
  return path;
}

// Said once for a file read only in part (damaged, with rows cut short, or holding more device rows than the program
// has); what is written over it later (a save, the close) no longer takes whatever was still in it: the file is kept
// first as it is (not in view-only mode, which writes nothing).
void ReportDamaged(const std::string& path, bool damaged, int32_t surplusRows, const std::vector<int32_t>& shortRows) {
  const int32_t count = DevRowCount();
  std::string text =
      damaged || !shortRows.empty()
          ? "Файл настроек поврежден и прочитан не полностью:"
          : "В файле настроек строк приборов больше, чем приборов в таблице (" + std::to_string(count) + "):";
  text += std::string(stx::vbCrLf) + path;
  if (surplusRows == 1) {
    text += std::string(stx::vbCrLf) + "Строка прибора " + std::to_string(count + 1) + " не прочитана.";
  } else if (surplusRows > 1) {
    text += std::string(stx::vbCrLf) + "Строки приборов " + std::to_string(count + 1) + "-" +
            std::to_string(count + surplusRows) + " не прочитаны.";
  }
  if (!shortRows.empty()) {
    // The first ten by number, then how many more.
    constexpr std::size_t kNamed = 10;
    std::string numbers;
    for (std::size_t i = 0; i < shortRows.size() && i < kNamed; ++i)
      numbers += (i ? ", " : "") + std::to_string(shortRows[i]);
    if (shortRows.size() > kNamed) numbers += " и еще " + std::to_string(shortRows.size() - kNamed);
    text +=
        std::string(stx::vbCrLf) + (shortRows.size() == 1 ? "Строка прибора " + numbers + " прочитана не полностью."
                                                          : "Строки приборов " + numbers + " прочитаны не полностью.");
  }
  if (!SplMainM::ViewOnlyMode()) {
    std::string copy, error;
    if (KeepCopy(path, copy, error)) {
      text += std::string(stx::vbCrLf) + "Файл в прежнем виде сохранен как" + stx::vbCrLf + copy;
    } else {
      // The copy is named, not the temporary it was written through, and the reason in the program's words.
      text += std::string(stx::vbCrLf) + "Сохранить копию файла не удалось:" + stx::vbCrLf + copy + stx::vbCrLf +
              FileReason::Text(error);
      UnkeptDamaged() = path;
    }
  }
  if (damaged) text += std::string(stx::vbCrLf) + "Для непрочитанных строк действуют прежние настройки.";
  if (!shortRows.empty())
    text += std::string(stx::vbCrLf) + "Для непрочитанных полей строк приборов действуют прежние настройки.";
  Report(text);
}

}  // namespace

bool LoadConfigText(std::string_view text) {
  // The lines are looked at where they lie in the text: a file of thousands of rows is not copied line by line.
  const std::vector<std::string_view> lines = stx::files::SplitLineViews(text);
  SurplusRows() = 0;
  ShortRows().clear();
  enum class Mode { None, Settings } mode = Mode::None;
  // A file cut short ends inside its last line; one of other bytes than settings has no section line at all.
  bool whole = text.empty() || text.back() == '\n' || text.back() == '\r';
  bool sawSection = false, sawText = false;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i++];
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::string section = stx::UCase(line);
      if (section == "[PRMSETTINGS]") {
        mode = Mode::Settings;
        sawSection = true;
      } else if (section == "[SNRSETTINGS]") {
        sawSection = true;
        SplPubV::InitUnitTables();
        LoadCrc16List();
        i = LoadDevRowsFrom(lines, i);
        mode = Mode::None;
      } else {
        mode = Mode::None;
      }
      continue;
    }
    if (line.find_first_not_of(" \t") != std::string_view::npos) sawText = true;
    if (mode != Mode::Settings) continue;
    if (KeyLineUnread(line)) {
      whole = false;
      continue;
    }
    ParseCfgLine(line);
  }
  if (sawText && !sawSection) whole = false;
  DeriveAfterReading();
  return whole;
}

bool LoadConfig() {
  const std::string path = ConfigPath();
  // A save killed part-way left its temporary file beside the settings; a view-only start writes nothing. A copy
  // of a damaged file killed part-way left one of the settings file too, or, written by an earlier edition, one of
  // the copy's own name.
  if (!SplMainM::ViewOnlyMode()) {
    stx::files::RemoveStaleTemps(path);
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    stx::files::RemoveStaleTemps(slash == std::string::npos ? "." : path.substr(0, slash),
                                 [&base](std::string_view name) { return IsCopyName(name, base); });
  }
  UnkeptDamaged().clear();
  const bool exists = stx::files::FileExists(path);
  std::optional<std::string> text;
  if (exists) {
    std::string error;
    text = stx::files::ReadText1251(path, &error);
    if (!text) {
      Report("Не удалось прочитать файл настроек" + std::string(stx::vbCrLf) + path + stx::vbCrLf +
             "Действуют прежние настройки.");
    }
  }
  const bool whole = LoadConfigText(text ? *text : std::string_view());
  if (text && (!whole || SurplusRows() > 0 || !ShortRows().empty()))
    ReportDamaged(path, !whole, SurplusRows(), ShortRows());
  return exists;
}

std::vector<std::string> ConfigLines() {
  const int32_t count = DevRowCount();
  std::vector<std::string> lines;
  lines.reserve(ConfigLineRoom(count));
  lines.push_back("[PRMSETTINGS]");
  AppendKeyLines(lines);
  lines.push_back("");
  lines.push_back("[SNRSETTINGS]");
  for (int32_t row = 1; row <= count; ++row) lines.push_back(T(GetDevRowText(row)));
  return lines;
}

bool SaveConfig() {
  if (SplMainM::ViewOnlyMode()) return false;
  const std::vector<std::string> lines = ConfigLines();
  const std::string path = ConfigPath();
  if (!UnkeptDamaged().empty() && UnkeptDamaged() == path) {
    // Its only copy is the file itself: written over, what could not be read would be gone for good.
    if (SplMainM::SessionEnding()) return false;
    const std::string question = "Файл настроек прочитан не полностью, и его копию сохранить не удалось:" +
                                 std::string(stx::vbCrLf) + path + stx::vbCrLf +
                                 "Записать текущие настройки поверх этого файла?";
    if (stx::ui::MsgBox(question, stx::ui::vbYesNo | stx::ui::vbQuestion | stx::ui::vbDefaultButton2,
                        stx::ui::AppTitle()) != stx::ui::vbYes)
      return false;
    UnkeptDamaged().clear();
  }
  std::string error;
  if (!stx::files::WriteFileAtomic(path, stx::files::JoinLinesCrLf1251(lines), &error)) {
    Report("Не удалось записать файл настроек" + std::string(stx::vbCrLf) + path + stx::vbCrLf +
           "Прежний файл оставлен без изменений.");
    return false;
  }
  // The rows are the last lines of the file, in order.
  const int32_t count = DevRowCount();
  auto& saved = DevRowSaveStr();
  if (saved.size() < static_cast<std::size_t>(count) + 1) saved.resize(static_cast<std::size_t>(count) + 1);
  for (int32_t row = 1; row <= count; ++row)
    saved[row] = lines[lines.size() - static_cast<std::size_t>(count) + static_cast<std::size_t>(row) - 1];
  return true;
}

}  // namespace CfgSaveM
