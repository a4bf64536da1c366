#include "config/prtclfun.h"
#include "config/prtclfun_internal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "base/appstate.h"
#include "base/handlewb.h"
#include "base/splpubv.h"
#include "base/water.h"
#include "config/file_reason.h"
#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/kpchange.h"
#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/files/files.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

std::string_view ProtRecord::Text(ProtText t) const {
  const int k = static_cast<int>(t);
  if (k < 0 || k >= kTexts || !mText) return {};
  const uint32_t begin = k == 0 ? 0 : mEnd[k - 1];
  return std::string_view(mText.get() + begin, mEnd[k] - begin);
}

void ProtRecord::SetTexts(const std::string_view (&texts)[static_cast<int>(ProtText::Count)]) {
  std::size_t total = 0;
  for (auto t : texts) total += t.size();
  if (total == 0) {
    mText.reset();
    for (auto& e : mEnd) e = 0;
    return;
  }
  std::shared_ptr<char[]> block(new char[total]);
  uint32_t at = 0;
  for (int k = 0; k < kTexts; ++k) {
    std::copy(texts[k].begin(), texts[k].end(), block.get() + at);
    at += static_cast<uint32_t>(texts[k].size());
    mEnd[k] = at;
  }
  mText = std::move(block);
}


namespace PrtclFun {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct Journal {
  std::vector<ProtRecord> records;
  std::vector<int32_t> index;
  std::vector<int64_t> skipped;  // the line numbers the last load made no record of
  std::function<RunGroups()> runSource;
  std::function<void(int32_t, bool)> menu;
};

Journal& J() {
  static Journal journal;
  return journal;
}

void Enable(int32_t entry, bool enabled) {
  if (J().menu) J().menu(entry, enabled);
}

void EnableRunAndResults() {
  Enable(2, !SplMainM::ViewOnlyMode());
  Enable(3, true);
}

void Warn(const std::string& text) { stx::ui::MsgBox(text, stx::ui::vbExclamation, stx::ui::AppTitle()); }

// What the load tells of the lines it made no record of: their numbers (the first ten, then how many more), in one
// box, so that the operator can find them in the file.
std::string SkippedText(const std::string& path, const std::vector<int64_t>& lines) {
  constexpr std::size_t kNamed = 10;
  std::string numbers;
  for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i) numbers += (i ? ", " : "") + std::to_string(lines[i]);
  if (lines.size() > kNamed) numbers += " и еще " + std::to_string(lines.size() - kNamed);
  const bool one = lines.size() == 1;
  // Not all of them are damaged: a record of the older program whose text or number holds a "," may be read more
  // than one way, and a LIM record without its water cannot be fitted.
  const std::string why =
      " (неполная запись, значение не своего вида или запятая в тексте либо числе, с которой значения делятся не "
      "однозначно):";
  return "Файл <" + path + ">" + stx::vbCrLf +
         (one ? "строка " + numbers + " не прочитана как запись протокола" + why + stx::vbCrLf +
                    "в обработку она не попадет."
              : "строки " + numbers + " не прочитаны как записи протокола" + why + stx::vbCrLf +
                    "в обработку они не попадут.");
}

// The locked-file question; true for Retry.
bool AskRetry(const std::string& path) {
  std::string prompt = "Файл <" + path + ">" + stx::vbCrLf + "возможно заблокирован другим приложением." + stx::vbCrLf +
                       "Освободите его и нажмите кнопку <Повторить>." + stx::vbCrLf;
  return stx::ui::MsgBox(prompt, stx::ui::vbRetryCancel | stx::ui::vbSystemModal, stx::ui::AppTitle()) ==
         stx::ui::vbRetry;
}

// A journal that cannot be written for another reason than another program's hold (a full disk, a file or disk that
// refuses writing): the question names the reason; true for Retry.
bool AskRetryWrite(const std::string& path, const std::string& error) {
  const std::string prompt = "Ошибка записи в файл <" + path + ">." + stx::vbCrLf + FileReason::Text(error) +
                             stx::vbCrLf + "Устраните причину и нажмите кнопку <Повторить>." + stx::vbCrLf +
                             "При отмене записи этого замера в файл не попадут.";
  return stx::ui::MsgBox(prompt, stx::ui::vbRetryCancel | stx::ui::vbExclamation | stx::ui::vbSystemModal,
                         stx::ui::AppTitle()) == stx::ui::vbRetry;
}

// Opens the journal, asking Retry/Cancel while another program holds it; false after Cancel.
bool OpenJournal(stx::files::SharedFile& file, const std::string& path, stx::files::OpenMode mode, unsigned share) {
  for (;;) {
    if (file.Open(path, mode, share)) return true;
    if (!AskRetry(path)) return false;
  }
}

// Moves a file into folder under its archive name; a box tells why when it cannot. True when moved.
bool Archive(const std::string& file, const std::string& folder, ArchiveKind kind) {
  std::string error;
  if (!stx::files::CreateFolder(folder, &error)) {
    Warn("Не удалось создать папку <" + folder + ">." + stx::vbCrLf + "Файл <" + file + "> не перенесен в архив.");
    return false;
  }
  const std::string target = stx::files::JoinPath(folder, ArchiveName(stx::Now(), kind));
  switch (stx::files::MoveFileNoReplace(file, target, &error)) {
    case stx::files::MoveResult::Moved:
      return true;
    case stx::files::MoveResult::TargetExists:
      Warn("Файл <" + file + ">" + stx::vbCrLf + "не перенесен в архив: файл <" + target + "> уже существует." +
           stx::vbCrLf + "Повторите через минуту.");
      return false;
    case stx::files::MoveResult::SourceMissing:
      return false;
    case stx::files::MoveResult::Failed:
      break;
  }
  Warn("Файл <" + file + ">" + stx::vbCrLf + "не перенесен в архив <" + target + ">.");
  return false;
}

std::chrono::year_month_day Ymd(stx::Date d) {
  return std::chrono::year_month_day{std::chrono::year{stx::Year(d)},
                                     std::chrono::month{static_cast<unsigned>(stx::Month(d))},
                                     std::chrono::day{static_cast<unsigned>(stx::Day(d))}};
}

ProtSource FromSensor(const OvSensor& s, stx::Date now) {
  ProtSource p;
  p.DevName = s.DevName();
  p.DevNumTxt = s.DevNumTxt();
  p.SnrNum = s.SnrNum();
  p.DMode = s.DMode();
  p.OverPrm = s.OverPrm();
  p.MainK = s.MainK();
  p.MainP = s.MainP();
  p.BarCode2 = s.BarCode2();
  if (!p.BarCode2.empty()) p.BarCode1 = s.BarCode1(Ymd(now));
  p.Link = s.Link();
  p.Direction = s.Direction();
  p.UseRangeDev = s.UseRangeDev();
  p.UseRangePrj = s.UseRangePrj();
  p.DiameterVal = s.DiameterVal();
  // A pair typed or pasted into the row and never written is not the one the meter ran with: the record holds the
  // meter's.
  p.KVal = s.RunK();
  p.PVal = s.RunP();
  if (!s.PairIsMeters() && s.UseRangePrj() <= 0) {
    p.MainK = SplPubV::FormatSignif(p.KVal, 7);
    p.MainP = SplPubV::FormatSignif(p.PVal, 7);
  }
  // Fields 8, 9 and 24, 25 of a record name one pair: a row's text that shows it rounded (a driver's fixed decimals)
  // gives way to the pair's own digits, or the record would hold two pairs and a reader could take either.
  const auto agree = [](std::string& text, float value) {
    if (stx::IsNumeric(text) && static_cast<float>(stx::Val(text)) != value) text = SplPubV::FormatSignif(value, 7);
  };
  agree(p.MainK, p.KVal);
  agree(p.MainP, p.PVal);
  p.TimeShift = s.TimeShift();
  p.Volume = s.Volume();
  p.MaxQ = s.MaxQ();
  p.Reverse = s.Reverse();
  p.LblFLK = s.LblFLK();
  return p;
}

std::shared_ptr<OvSensor> RowAt(int32_t gridRow) {
  int32_t row = DevCoreCall::TabWinDRow(gridRow);
  auto& rows = DevRows();
  if (row < 1 || row >= static_cast<int32_t>(rows.size())) return nullptr;
  return rows[row];
}

}  // namespace

std::vector<ProtRecord>& ProtRecords() { return J().records; }

void RegisterRigFlows() {
  KPChange::SetRigFlows([](double diameter, std::string_view devName, std::string_view devNum, double& lo, double& hi) {
    // The flows of the size's records, each with the run it was made in (its date and time: one run of the rig
    // writes a record for every meter on it, all at that moment) and marked when it is the meter's own (its model
    // and serial number).
    struct Flow {
      double q;
      stx::Date date, time;
      bool own;
      bool operator<(const Flow& o) const { return q < o.q; }
    };
    std::vector<Flow> flows;
    const bool named = !stx::Trim(devNum).empty();
    for (const ProtRecord& rec : J().records) {
      if (rec.Diameter != diameter || !(rec.WorkTime > 0) || !(rec.TmlVolume > 0)) continue;
      const double q = rec.TmlVolume / rec.WorkTime;
      if (!std::isfinite(q)) continue;
      flows.push_back({q, rec.RunDate, rec.RunTime, named && rec.DevNum() == devNum && rec.DevName() == devName});
    }
    std::sort(flows.begin(), flows.end());
    // A flow the rig calibrates at is one it returns to: another run within a tenth of it (the rig's runs at one
    // pump setting scatter by a few per cent). One run alone, of other meters, is no such flow however many meters
    // it held: a test of a few meters run once at 2 l/min must not drag every later write of the size into a
    // question about 2 l/min.
    constexpr double kSameFlow = 0.1;
    const auto sameRun = [&](size_t a, size_t b) {
      return flows[a].date == flows[b].date && flows[a].time == flows[b].time;
    };
    // For each record, the first one after it in the flows' order that is of another run: a journal whose lines
    // carry no moment (one run to the reader) costs no more than any other.
    std::vector<size_t> otherRun(flows.size(), flows.size());
    for (size_t j = flows.size(); j-- > 1;) otherRun[j - 1] = sameRun(j - 1, j) ? otherRun[j] : j;
    bool any = false;
    size_t from = 0, to = 0;
    for (size_t i = 0; i < flows.size(); ++i) {
      const Flow& f = flows[i];
      while (flows[from].q < f.q * (1 - kSameFlow)) ++from;
      while (to + 1 < flows.size() && flows[to + 1].q <= f.q * (1 + kSameFlow)) ++to;
      if (to < i) to = i;
      const bool returned = !sameRun(from, i) || otherRun[from] <= to;
      if (!f.own && !returned) continue;
      lo = any ? std::min(lo, f.q) : f.q;
      hi = any ? std::max(hi, f.q) : f.q;
      any = true;
    }
    return any;
  });
}
std::vector<int32_t>& ProtIndex() { return J().index; }
const std::vector<int64_t>& SkippedLines() { return J().skipped; }
int32_t ProtLast() { return static_cast<int32_t>(J().records.size()) - 1; }

bool LoadProtocol() {
  J().records.clear();
  J().index.clear();
  J().skipped.clear();
  const std::string& path = Cfg().ProtocolFile;
  if (!stx::files::FileExists(path)) {
    // A folder in the journal's place holds no records, and refuses every run's records: said now, not first at the
    // end of the next run.
    if (stx::files::FolderExists(path))
      Warn("Файл <" + path + ">" + stx::vbCrLf + "не прочитан." + stx::vbCrLf + FileReason::TextOf(EISDIR));
    return false;
  }
  stx::files::SharedFile file;
  if (!OpenJournal(file, path, stx::files::OpenMode::Read, stx::files::kShareReadWrite)) return false;
  // Sized once, from the file's length and its first block of lines (the lines of a journal are much alike):
  // growing an array of a hundred thousand records step by step costs more than reading them, and counting the
  // lines beforehand costs a read of the whole file. An estimate far off is mended at the end.
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(path, ec);
  const double fileSize = ec ? 0.0 : static_cast<double>(length);
  bool sized = false, first = true;
  std::vector<ProtRecord>& records = J().records;
  std::vector<int32_t>& index = J().index;
  // Many lines at a time, cut here as ReadLine cuts them (CR LF, LF or CR ends one): the library's searches for
  // the line ends take far less than a byte-by-byte loop.
  std::string_view block;
  detail::TextBlocks texts;
  int64_t lineNo = 0;  // the file's line number, empty lines counted, as an editor shows it
  while (file.ReadLines(block)) {
    if (!sized) {
      sized = true;
      std::size_t lines = 1;
      for (const char *p = block.data(), *end = p + block.size();
           (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))); ++p)
        ++lines;
      const double perByte = static_cast<double>(lines) / static_cast<double>(block.size());
      const auto expected = static_cast<std::size_t>(fileSize * perByte * 1.02) + lines;
      records.reserve(expected);
      index.reserve(expected);
    }
    // An editor's UTF-8 mark before the first line is no part of it: kept, it spoils the first record's date.
    if (first && block.starts_with(kUtf8Mark)) block.remove_prefix(kUtf8Mark.size());
    first = false;
    const char* at = block.data();
    const char* const end = at + block.size();
    while (at < end) {
      ++lineNo;
      const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (!lf) lf = end;
      const auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(lf - at)));
      const char* stop = cr ? cr : lf;
      const std::string_view raw(at, static_cast<std::size_t>(stop - at));
      // A block ends after an LF or at the file's end: a line without an end of its own is the file's last.
      const bool ended = stop < end;
      at = stop;
      if (at < end) at += (*at == '\r' && at + 1 < end && at[1] == '\n') ? 2 : 1;
      if (raw.empty()) continue;
      if (!detail::ParseInto(raw, records.emplace_back(), true, ended, &texts)) {
        records.pop_back();
        J().skipped.push_back(lineNo);
        continue;
      }
      index.push_back(static_cast<int32_t>(records.size()) - 1);
    }
  }
  const bool complete = !file.Failed();
  file.Close();
  // A journal whose first lines were much longer or shorter than the rest leaves room unused: it is given back.
  if (records.capacity() > records.size() + records.size() / 16 + 64) {
    records.shrink_to_fit();
    index.shrink_to_fit();
  }
  if (!complete) Warn("Файл <" + path + ">" + stx::vbCrLf + "прочитан не полностью.");
  if (!J().skipped.empty()) Warn(SkippedText(path, J().skipped));
  EnableRunAndResults();
  return complete;
}

void SetRunGroupsSource(std::function<RunGroups()> source) { J().runSource = std::move(source); }

void SetMenuEnabler(std::function<void(int32_t entry, bool enabled)> enabler) { J().menu = std::move(enabler); }

namespace {

// What a measurement records, in order: each group whose reference has a volume (onGroup with the reference row),
// and each of its rows that gets a record (onRow with the row).
template <class OnGroup, class OnRow>
void VisitRecords(int32_t gridRows, const RunGroups& groups, OnGroup onGroup, OnRow onRow) {
  const CfgGlobals& g = Cfg();
  const auto& refs = groups.RefGridRows;
  for (std::size_t k = 0; k < refs.size(); ++k) {
    const int32_t r0 = refs[k];
    if (r0 <= 0) continue;
    int32_t end = gridRows - 1;
    for (std::size_t h = k + 1; h < refs.size(); ++h) {
      if (refs[h] > 1) {
        end = refs[h] - 1;
        break;
      }
    }
    auto ref = RowAt(r0);
    if (!ref || g.FlowVolDiv * ref->Volume() <= 0) continue;
    onGroup(*ref);
    for (int32_t r = r0 + 1; r <= end; ++r) {
      auto dev = RowAt(r);
      if (!dev || g.FlowVolDiv * dev->Volume() <= 0) continue;
      // A row that names no meter has no meter to record: its runs would be taken for those of any other row that
      // names none. The run's start has told the operator (the rig's own references are named by the "Эт." column).
      if (dev->TmlNum() == 0 && !dev->NamesMeter()) continue;
      onRow(*dev);
    }
  }
}

}  // namespace

int32_t RecordsToAppend() {
  if (SplMainM::ViewOnlyMode() || Cfg().CurTabView != 2) return 0;
  const int32_t gridRows = DevCoreCall::TabWinRowsCount();
  if (gridRows - 1 < 2 || !J().runSource) return 0;
  int32_t n = 0;
  const auto group = [](OvSensor&) {};
  const auto row = [&n](OvSensor&) { ++n; };
  VisitRecords(gridRows, J().runSource(), group, row);
  return n;
}

int32_t AppendGroups(int32_t gridRows, const RunGroups& groups, stx::Date now) {
  const CfgGlobals& g = Cfg();
  const SplPubV::WaterState& water = SplPubV::Water();
  const SplPubV::AmbientState& air = SplPubV::Ambient();
  const std::string& path = g.ProtocolFile;
  int32_t added = 0;
  // The run's records go to the file in one write, all or none: a process ended between two records would leave the
  // run in the journal in part, with every line whole and nothing to tell it by.
  std::string bytes;
  ProtRun run;
  VisitRecords(
      gridRows, groups,
      [&](OvSensor& ref) {
        run = ProtRun();
        run.Now = now;
        run.WorkTime = groups.WorkTime;
        run.TmlVolume = g.FlowVolDiv * ref.Volume();
        run.TmlName = ReferenceName(ref.DevName(), ref.DevNumTxt(), ref.EntryName(), ref.DiameterTxt(), ref.DMode(),
                                    ref.SignalMode());
        run.WaterPart = stx::Format(water.WaterTemp, "0.00") + "|" +
                        stx::Format(air.AirPressure / 1000 + water.WaterPressure, "0.000");
        run.Operator = g.Operator;
        run.AirTemp = air.AirTempText;
        run.AirHumidity = air.AirHumidityText;
        run.AirPressure = air.AirPressureText;
        run.RigCode = g.RigCodeName;
        run.FlowVolDiv = g.FlowVolDiv;
      },
      [&](OvSensor& dev) {
        if (!stx::IsNumeric(dev.MainK())) dev.MainK(SplPubV::FormatSignif(dev.RunK(), 7));
        if (!stx::IsNumeric(dev.MainP())) dev.MainP(SplPubV::FormatSignif(dev.RunP(), 7));
        const std::string line = RecordLine(FromSensor(dev, now), run);
        J().records.push_back(ParseRecordLine(line));
        J().index.push_back(static_cast<int32_t>(J().records.size()) - 1);
        ++added;
        bytes += stx::Utf8ToCp1251(line);
        bytes += stx::vbCrLf;
      });
  if (bytes.empty()) return added;
  // The run's records are kept until they are in the file or the operator gives them up: every failure asks Retry
  // or Cancel.
  for (;;) {
    stx::files::SharedFile file;
    std::string error;
    if (file.Open(path, stx::files::OpenMode::Append, stx::files::kShareRead, &error)) {
      // A file whose last line has no line end (cut short, or ended by an editor without one) would take the run's
      // first record onto that line: both would be lost as records. The run starts on a line of its own.
      const std::optional<char> last = stx::files::LastByte(path);
      const bool runOn = last && *last != '\n' && *last != '\r';
      // A write that fails leaves the file as it was before the run (a full disk), so that Retry adds the run whole.
      if (file.Write(runOn ? std::string(stx::vbCrLf) + bytes : bytes, &error)) {
        file.Sync();
        file.Close();
        return added;
      }
      file.Close();
    }
    const bool retry = file.Locked() ? AskRetry(path) : AskRetryWrite(path, error);
    // Given up, the run stays in the array all the same: the operator whose journal another program holds can still
    // process the run just made in this session, as the box says it is missing only from the file.
    if (!retry) return added;
  }
}

void AppendProtocol() {
  if (SplMainM::ViewOnlyMode() || Cfg().CurTabView != 2) return;
  const stx::Date now = stx::Now();
  const int32_t gridRows = DevCoreCall::TabWinRowsCount();
  if (gridRows - 1 < 2) return;
  if (!J().runSource) return;
  AppendGroups(gridRows, J().runSource(), now);
}

void ClearProtocol() {
  J().records.clear();
  J().index.clear();
  EnableRunAndResults();
}

void CheckMassFiles() {
  if (SplMainM::ViewOnlyMode()) return;
  const CfgGlobals& g = Cfg();
  if (stx::files::FileExists(g.ProtocolFile)) {
    if (Archive(g.ProtocolFile, g.ProtocolDir, ArchiveKind::Journal)) ClearProtocol();
  }
  auto offerDelete = [](const std::string& path, const std::string& prompt, bool closeWorkbook) {
    if (!stx::files::FileExists(path)) return;
    if (stx::ui::MsgBox(prompt, stx::ui::vbYesNo, stx::ui::AppTitle()) != stx::ui::vbYes) return;
    if (closeWorkbook) {
      if (auto& keeper = WorkbookWrapper(); keeper && keeper->WB() && keeper->WB()->FullName() == path)
        keeper->CloseWB(false);
    }
    if (!stx::files::DeleteFile(path))
      Warn("Файл <" + path + ">" + stx::vbCrLf + "не удален: возможно, он открыт другим приложением.");
  };
  offerDelete(g.MassPrmFile,
              std::string("Обнаружен файл предварительного сохранения параметров массомеров") + stx::vbCrLf + "   " +
                  g.MassPrmFile + stx::vbCrLf + "Удалить этот файл?",
              false);
  offerDelete(g.MassTestFile,
              std::string("Обнаружен файл тестирования измерений температуры и плотности") + stx::vbCrLf + "   " +
                  g.MassTestFile + stx::vbCrLf + stx::vbCrLf + "Удалить этот файл?",
              true);
}

void ArchiveMonitor() {
  if (SplMainM::ViewOnlyMode()) return;
  const CfgGlobals& g = Cfg();
  if (stx::files::FileExists(g.MonitorFile)) Archive(g.MonitorFile, g.MonitorDir, ArchiveKind::Monitor);
  if (stx::files::FileExists(g.TestFile)) Archive(g.TestFile, g.MonitorDir, ArchiveKind::Test);
}

std::string ArchiveName(stx::Date now, ArchiveKind kind) {
  char buf[32];
  const char* ext = kind == ArchiveKind::Journal ? "0" : (kind == ArchiveKind::Monitor ? "m" : "w");
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d.%s%02d", stx::Month(now), stx::Day(now), stx::Hour(now),
                stx::Minute(now), ext, stx::Year(now) % 100);
  return buf;
}

DeviceKey MakeDeviceKey(std::string_view devName, std::string_view devNum, int32_t link) {
  return DeviceKey{JournalText(devName), JournalText(devNum), link};
}

int32_t CmpByName(const int32_t& a, const int32_t& b) {
  const ProtRecord& x = J().records[static_cast<std::size_t>(a)];
  const ProtRecord& y = J().records[static_cast<std::size_t>(b)];
  if (int c = x.DevName().compare(y.DevName())) return c < 0 ? -1 : 1;
  if (int c = x.DevNum().compare(y.DevNum())) return c < 0 ? -1 : 1;
  if (x.Link != y.Link) return x.Link < y.Link ? -1 : 1;
  return 0;
}

int32_t CmpByValues(const int32_t& a, const int32_t& b) {
  const ProtRecord& x = J().records[static_cast<std::size_t>(a)];
  const ProtRecord& y = J().records[static_cast<std::size_t>(b)];
  if (x.RunDate != y.RunDate) return x.RunDate > y.RunDate ? -1 : 1;
  if (x.RunTime != y.RunTime) return x.RunTime > y.RunTime ? -1 : 1;
  return 0;
}

int32_t CmpByNamePtr(const void* a, const void* b) {
  return CmpByName(*static_cast<const int32_t*>(a), *static_cast<const int32_t*>(b));
}

int32_t CmpByValuesPtr(const void* a, const void* b) {
  return CmpByValues(*static_cast<const int32_t*>(a), *static_cast<const int32_t*>(b));
}

bool FindRecordRange(const DeviceKey& key, int32_t& first, int32_t& last) {
  first = last = -1;
  const auto& index = J().index;
  const auto& records = J().records;
  auto matches = [&](int32_t pos) {
    const ProtRecord& r = records[static_cast<std::size_t>(index[static_cast<std::size_t>(pos)])];
    return r.Link == key.Link && r.DevName() == key.DevName && r.DevNum() == key.DevNum;
  };
  const int32_t n = static_cast<int32_t>(index.size());
  for (int32_t pos = 0; pos < n; ++pos) {
    if (!matches(pos)) continue;
    first = last = pos;
    while (last + 1 < n && matches(last + 1)) ++last;
    return true;
  }
  return false;
}

}  // namespace PrtclFun
