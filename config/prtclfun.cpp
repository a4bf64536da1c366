#include "config/prtclfun.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <type_traits>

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
  auto block = std::make_unique_for_overwrite<char[]>(total);
  // Texts that already stand one after another (as the journal load converts them) are copied at once.
  bool joined = true;
  for (int k = 1; k < kTexts; ++k) joined &= texts[k].data() == texts[k - 1].data() + texts[k - 1].size();
  if (joined) std::memcpy(block.get(), texts[0].data(), total);
  uint32_t at = 0;
  for (int k = 0; k < kTexts; ++k) {
    if (!joined) std::copy(texts[k].begin(), texts[k].end(), block.get() + at);
    at += static_cast<uint32_t>(texts[k].size());
    mEnd[k] = at;
  }
  mText = std::move(block);
}

ProtRecord::ProtRecord(const ProtRecord& other) { *this = other; }

ProtRecord& ProtRecord::operator=(const ProtRecord& other) {
  if (this == &other) return *this;
  std::unique_ptr<char[]> text;
  if (other.mText) {
    const uint32_t total = other.mEnd[kTexts - 1];
    text = std::make_unique_for_overwrite<char[]>(total);
    std::copy(other.mText.get(), other.mText.get() + total, text.get());
  }
  static_cast<ProtValues&>(*this) = other;
  std::copy(std::begin(other.mEnd), std::end(other.mEnd), std::begin(mEnd));
  mText = std::move(text);
  return *this;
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

// ---- reading parts ----

// The number test of the conversions. The writer's own forms (an optional minus, digits, at most one point) are
// read directly, and the general parser takes anything else. Up to 15 significant digits and 22 decimals the value
// is the whole number of the digits divided by a power of ten, both exact, so the one rounding of the division
// gives the nearest double, as the general parser does.
// Any other form, through the general parser (out of line: the journal's own forms seldom need it).
[[gnu::noinline]] std::optional<double> GeneralNumber(std::string_view text) {
  auto p = stx::ParseNumber(text);
  if (!p || !std::isfinite(p->value)) return std::nullopt;
  return p->value;
}

// Inlined at every part it reads: a dozen numbers a line make the call itself count.
[[gnu::always_inline]] inline std::optional<double> Number(std::string_view text) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const std::size_t n = text.size();
  if (n > 0 && n <= 24) {
    const char* p = text.data();
    const char* const end = p + n;
    const bool minus = *p == '-';
    if (minus) ++p;
    const char* const first = p;
    uint64_t mantissa = 0;
    unsigned digit = 0;
    // the whole part, then a point and the decimals
    while (p < end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    std::size_t digitCount = static_cast<std::size_t>(p - first);
    std::size_t decimals = 0;
    if (p < end && *p == '.') {
      const char* const fraction = ++p;
      while (p < end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
        mantissa = mantissa * 10 + digit;
        ++p;
      }
      decimals = static_cast<std::size_t>(p - fraction);
      digitCount += decimals;
    }
    // Up to 19 digits the whole number cannot overflow, and it has at most 15 significant digits exactly when it is
    // below 10^15 (leading zeros add nothing to it); longer forms go to the general parser.
    if (p == end && digitCount > 0 && digitCount <= 19 && mantissa < 1000000000000000ULL && decimals <= 22) {
      double v = static_cast<double>(static_cast<int64_t>(mantissa));  // below 10^15: the signed conversion is exact
      if (decimals > 0) v /= kPow10[decimals];
      return minus ? -v : v;
    }
  }
  return GeneralNumber(text);
}

// A number as a real32 part: one beyond the range of a real32 is no value of the part (narrowing it would be
// undefined), so the field keeps its zero as for a text that is no number.
std::optional<float> Real32(double x) {
  if (!(std::fabs(x) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(x);
}

int Digits2(std::string_view s, std::size_t at) {
  char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// "dd.mm.yyyy" as the writer forms it, a valid day; nothing for any other text.
std::optional<stx::Date> WriterDate(std::string_view s) {
  if (s.size() != 10 || s[2] != '.' || s[5] != '.') return std::nullopt;
  const int d = Digits2(s, 0), m = Digits2(s, 3), y1 = Digits2(s, 6), y2 = Digits2(s, 8);
  if (d < 1 || m < 1 || m > 12 || y1 < 1 || y2 < 0) return std::nullopt;
  const int y = y1 * 100 + y2;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  using namespace std::chrono;
  const sys_days day{year{y} / month{static_cast<unsigned>(m)} / std::chrono::day{static_cast<unsigned>(d)}};
  constexpr sys_days kEpoch{year{1899} / December / 30};  // day 0 of the dates
  return static_cast<double>((day - kEpoch).count());
}

// "hh:nn:ss" as the writer forms it, a valid time of day; nothing for any other text.
std::optional<stx::Date> WriterTime(std::string_view s) {
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
  const int h = Digits2(s, 0), n = Digits2(s, 3), c = Digits2(s, 6);
  if (h < 0 || h >= 24 || n < 0 || n >= 60 || c < 0 || c >= 60) return std::nullopt;
  return (h * 3600 + n * 60 + c) / 86400.0;
}

// The writer's forms without the general parser; anything else goes to the general parser.
std::optional<stx::Date> ParseRunDate(std::string_view s) {
  // The records of a day follow one another: its date is worked out once.
  thread_local char lastText[10] = {};
  thread_local stx::Date lastDate = 0;
  if (s.size() == 10 && std::memcmp(s.data(), lastText, 10) == 0) return lastDate;
  if (auto d = WriterDate(s)) {
    std::memcpy(lastText, s.data(), 10);
    lastDate = *d;
    return d;
  }
  return stx::ParseDate(s);
}

std::optional<stx::Date> ParseRunTime(std::string_view s) {
  if (auto t = WriterTime(s)) return t;
  return stx::ParseDate(s);
}

// Whether a line holds, after its own start, the date and time of another record in the writer's forms: what a
// record run on from one whose line end was lost carries (the first cut anywhere, the second whole from its date
// on), and what no text of a record holds, since no part holds a ",". Its count of parts tells nothing: the texts of
// the older writer carry their "," as they are, and a record run on from a short cut one has no more parts than one.
bool HoldsAnotherRecord(std::string_view line) {
  constexpr std::size_t kColon = 13;  // where the first ":" of "dd.mm.yyyy,hh:nn:ss" stands
  const char* const data = line.data();
  const std::size_t size = line.size();
  // A date at the line's start is its own.
  for (std::size_t from = kColon + 1; from < size;) {
    const void* hit = std::memchr(data + from, ':', size - from);
    if (!hit) return false;
    const auto colon = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    const std::size_t at = colon - kColon;
    if (at + 19 <= size && data[at + 10] == ',' && (at + 19 == size || data[at + 19] == ',') &&
        WriterDate(line.substr(at, 10)) && WriterTime(line.substr(at + 11, 8)))
      return true;
    from = colon + 1;
  }
  return false;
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
  return "Файл <" + path + ">" + stx::vbCrLf +
         (one ? "строка " + numbers + " повреждена и не прочитана как запись протокола: в обработку она не попадет."
              : "строки " + numbers + " повреждены и не прочитаны как записи протокола: в обработку они не попадут.");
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
  KPChange::SetRigFlows([](double diameter, double& lo, double& hi) {
    bool any = false;
    for (const ProtRecord& rec : J().records) {
      if (rec.Diameter != diameter || !(rec.WorkTime > 0) || !(rec.TmlVolume > 0)) continue;
      const double q = rec.TmlVolume / rec.WorkTime;
      if (!std::isfinite(q)) continue;
      lo = any ? std::min(lo, q) : q;
      hi = any ? std::max(hi, q) : q;
      any = true;
    }
    return any;
  });
}
std::vector<int32_t>& ProtIndex() { return J().index; }
const std::vector<int64_t>& SkippedLines() { return J().skipped; }
int32_t ProtLast() { return static_cast<int32_t>(J().records.size()) - 1; }

std::string JournalText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ',') {
      c = ';';
    } else if (static_cast<unsigned char>(c) < 32 || c == 127) {
      c = ' ';  // a line break, or a control character no text of a record holds (a Delete typed into a name)
    }
  }
  return out;
}

namespace {

// UTF-8 of each code-page 1251 byte (an ASCII byte stands for itself): at most three bytes, in the low bytes of an
// entry (the first lowest), and their count in its top byte, so that one load gives both.
struct Cp1251Table {
  uint32_t entry[256] = {};
  Cp1251Table() {
    static_assert(std::endian::native == std::endian::little);
    for (int b = 0; b < 256; ++b) {
      const std::string u = b < 0x80 ? std::string(1, static_cast<char>(b))
                                     : stx::EncodeUtf8(stx::CodePageToUnicode(stx::CodePage::Cp1251, static_cast<uint8_t>(b)));
      uint32_t e = static_cast<uint32_t>(std::min<std::size_t>(u.size(), 3)) << 24;
      for (std::size_t k = 0; k < u.size() && k < 3; ++k) e |= static_cast<uint32_t>(static_cast<uint8_t>(u[k])) << (8 * k);
      entry[b] = e;
    }
    // A "," inside a text (one the older writer put in as it was, read over the parts it spans) becomes ";", as
    // this program writes it (JournalText): a device's records then compare alike whichever writer left them.
    entry[static_cast<uint8_t>(',')] = (1u << 24) | static_cast<uint8_t>(';');
  }
};

// The places of a record's values when its texts hold a ",": a text is put into the line as it is, so each "," of
// it adds a part and moves every later value one place on. The texts that can hold one stand in five runs (names,
// operator to reference, the air values, the bar codes, the rig code); the values between them are numbers, flags
// and the "#PP" mark, which a text seldom reads as. Each placing of the extra parts puts the values somewhere: the
// line is read only when exactly one placing puts every value on a part of its kind.
struct Placing {
  std::size_t names = 0, conditions = 0, air = 0, codes = 0;  // extra parts up to the end of each run of texts
  bool found = false;
};

// The kinds of the single values between the runs of texts.
bool WaterKind(std::string_view p) {
  const std::size_t bar = p.find('|');
  if (!Number(p.substr(0, bar))) return false;
  return bar == std::string_view::npos || Number(p.substr(bar + 1)).has_value();
}

bool ReverseKind(std::string_view p) {
  while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
  while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
  return p.empty() || p == "+";
}

bool MarkKind(std::string_view p) { return p.starts_with("#PP"); }

bool LongKind(std::string_view p) {
  if (auto x = Number(p)) return stx::CLng(*x).has_value();
  return false;
}

bool Real32Kind(std::string_view p) {
  if (auto x = Number(p)) return Real32(*x).has_value();
  return false;
}

// The one placing of `extra` parts among the runs of texts that puts parts 5..12, 16, 20..21 and 24..28 on parts of
// their kinds (values: the line's parts, 30 + extra of them); found false when none or more than one does.
Placing PlaceExtraParts(const std::string_view* values, std::size_t extra) {
  constexpr std::size_t kMost = 16;
  bool pair[kMost + 1], water[kMost + 1], flags[kMost + 1], tail[kMost + 1];
  Placing placing;
  if (extra > kMost) return placing;
  for (std::size_t s = 0; s <= extra; ++s) {
    const std::string_view* v = values + s;
    pair[s] = LongKind(v[5]) && Number(v[6]) && LongKind(v[7]) && Real32Kind(v[8]) && Real32Kind(v[9]) &&
              Number(v[10]) && Number(v[11]) && Number(v[12]);
    // The water as the writer forms it, temperature and pressure: a temperature alone (an older, shorter record's)
    // could be an air value typed as text.
    water[s] = v[16].find('|') != std::string_view::npos && WaterKind(v[16]);
    flags[s] = ReverseKind(v[20]) && Number(v[21]);
    tail[s] = Real32Kind(v[24]) && Real32Kind(v[25]) && Number(v[26]) && MarkKind(v[27]) && Number(v[28]);
  }
  int placings = 0;
  for (std::size_t a = 0; a <= extra; ++a) {
    if (!pair[a]) continue;
    for (std::size_t b = a; b <= extra; ++b) {
      if (!water[b]) continue;
      for (std::size_t c = b; c <= extra; ++c) {
        if (!flags[c]) continue;
        for (std::size_t d = c; d <= extra; ++d) {
          if (!tail[d]) continue;
          if (++placings > 1) return Placing{};
          placing = Placing{a, b, c, d, true};
        }
      }
    }
  }
  return placing;
}

// The texts of a run of `count` texts over the parts from..to (more parts than texts): a part that begins with a
// blank goes on the text before it, as a "," typed in a text is followed by one ("Петров, смена 2"); where that does
// not give each text its parts, the first text takes the extra parts and each other text one part. No value of a
// record is read from these texts.
void SplitRun(const std::string_view* parts, std::size_t from, std::size_t to, std::size_t count,
              std::string_view* out) {
  auto span = [parts](std::size_t i, std::size_t j) {
    return std::string_view(parts[i].data(), static_cast<std::size_t>(parts[j].data() + parts[j].size() - parts[i].data()));
  };
  std::size_t starts[4] = {from, 0, 0, 0};
  std::size_t found = 1;
  for (std::size_t i = from + 1; i <= to && found <= count; ++i)
    if (!parts[i].starts_with(' ')) starts[found < 4 ? found : 3] = i, ++found;
  if (found != count) {
    for (std::size_t k = 1; k < count; ++k) starts[k] = to - (count - 1) + k;
  }
  for (std::size_t k = 0; k < count; ++k) out[k] = span(starts[k], k + 1 < count ? starts[k + 1] - 1 : to);
}

// Whether a modification code is the LIM meter's: its fit takes the water's temperature from each record.
bool LimCode(std::string_view dmode, bool cp1251) {
  return dmode.starts_with(cp1251 ? std::string_view("\xCB\xC8\xCC") : std::string_view("ЛИМ"));
}

// One record from a line into r (a fresh record); the line is code page 1251 (from the file) or UTF-8. Splitting
// at "," works on both, and only the text parts are converted. True when the line reads as a record (RecordLineWhole;
// ended: whether a line end follows it).
bool ParseInto(std::string_view line, ProtRecord& r, bool cp1251, bool ended) {
  constexpr int kTexts = static_cast<int>(ProtText::Count);
  constexpr std::size_t kKept = 48;  // a whole record and 16 extra parts, and its "GID:" part
  // Left unset beyond the parts the line has (every read below is of one of them): 48 of them cleared for each of
  // a hundred thousand lines are work for nothing.
  alignas(std::string_view) std::byte partStore[sizeof(std::string_view) * kKept];
  auto* const parts = reinterpret_cast<std::string_view*>(partStore);
  std::size_t count = 0;  // every part, kept or not
  std::string_view lastPart;
  bool colons = false;  // a ":" after the line's own time, where another record's time would stand
  {
    const char* const data = line.data();
    const std::size_t size = line.size();
    // Where each "," stands, the first kKept of them (the slot after them takes the rest, overwritten).
    uint32_t at[kKept + 1];
    std::size_t commas = 0;
    auto hit = [&](std::size_t pos) {
      at[std::min(commas, kKept)] = static_cast<uint32_t>(pos);
      ++commas;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: one bit of `hits` for each "," and of `times` for each ":" (the first byte lowest).
    const __m128i kComma = _mm_set1_epi8(','), kColon = _mm_set1_epi8(':');
    unsigned times = 0;
    for (; i + 16 <= size; i += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, kComma)));
      // (the time's own ":" stand at bytes 13 and 16 of "dd.mm.yyyy,hh:nn:ss")
      times |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, kColon))) &
               (i >= 17 ? ~0u : ~0u << (17 - i));
      while (hits) {
        hit(i + static_cast<std::size_t>(std::countr_zero(hits)));
        hits &= hits - 1;
      }
    }
    colons = times != 0;
#endif
    for (; i < size; ++i) {
      if (data[i] == ',') hit(i);
      colons |= data[i] == ':' && i >= 17;
    }
    std::size_t begin = 0;
    const std::size_t kept = std::min(commas, kKept);
    for (std::size_t k = 0; k < kept; ++k) {
      parts[k] = std::string_view(data + begin, at[k] - begin);
      begin = at[k] + 1;
    }
    count = commas + 1;
    // The last part: after the last ",", wherever it stands.
    const std::size_t lastBegin = commas == 0 ? 0 : (commas <= kKept ? begin : static_cast<std::size_t>(at[kKept]) + 1);
    lastPart = std::string_view(data + lastBegin, size - lastBegin);
    if (count <= kKept) parts[count - 1] = lastPart;
  }
  std::string_view texts[kTexts];
  auto setText = [&texts](ProtText t, std::string_view v) { texts[static_cast<int>(t)] = v; };
  bool joined = false;  // a text holds the "," of parts it spans
  auto finish = [&] {
    if (!cp1251) {
      if (!joined) {
        r.SetTexts(texts);
        return;
      }
      // As this program writes a text: a "," becomes ";" (JournalText), so that a device's records compare alike
      // whichever writer left them.
      thread_local std::string spanned;
      spanned.clear();
      std::size_t ends[kTexts];
      for (int k = 0; k < kTexts; ++k) {
        for (char c : texts[k]) spanned += c == ',' ? ';' : c;
        ends[k] = spanned.size();
      }
      std::string_view out[kTexts];
      for (int k = 0, begin = 0; k < kTexts; begin = static_cast<int>(ends[k]), ++k)
        out[k] = std::string_view(spanned.data() + begin, ends[k] - static_cast<std::size_t>(begin));
      r.SetTexts(out);
      return;
    }
    static const Cp1251Table table;
    thread_local std::string scratch;
    std::size_t raw = 0;
    for (auto t : texts) raw += t.size();
    // at most three bytes per character, and room for a whole table entry or eight bytes; grown only, as a resize
    // fills what it adds
    if (scratch.size() < raw * 3 + 8) scratch.resize(raw * 3 + 8);
    char* out = scratch.data();
    std::size_t ends[kTexts];
    for (int k = 0; k < kTexts; ++k) {
      // Every byte through the table, ASCII too: the texts mix Latin and Cyrillic letters, and a branch on the
      // kind of each byte would be mispredicted at every change.
      // The whole entry is stored: its top byte lands where the next character goes, or in the spare room.
      // Eight bytes of ASCII at a time as they stand (digits, points, Latin letters: half of a record's texts); the
      // rest through the table.
      const char* c = texts[k].data();
      const char* const end = c + texts[k].size();
      if (!joined) {
        for (; end - c >= 8; c += 8) {
          uint64_t word;
          std::memcpy(&word, c, 8);
          if (word & 0x8080808080808080ULL) break;
          std::memcpy(out, &word, 8);
          out += 8;
        }
      }
      for (; c < end; ++c) {
        const uint32_t e = table.entry[static_cast<uint8_t>(*c)];
        std::memcpy(out, &e, 4);
        out += e >> 24;
      }
      ends[k] = static_cast<std::size_t>(out - scratch.data());
    }
    std::string_view converted[kTexts];
    for (int k = 0, begin = 0; k < kTexts; begin = static_cast<int>(ends[k]), ++k)
      converted[k] = std::string_view(scratch.data() + begin, ends[k] - static_cast<std::size_t>(begin));
    r.SetTexts(converted);
  };
  const bool gid = lastPart.substr(0, 4) == "GID:";
  if (gid) setText(ProtText::Gid, lastPart);
  // The parts before a "GID:" part. The writer ends every value with a ",": a record's values are followed by the
  // empty part after the last one (which a "GID:" part takes the place of). All 30 values and more parts than that
  // are a record whose texts held a ","; fewer are an older, shorter record, read where each value stands.
  const std::size_t valueParts = count - (gid ? 1 : 0);
  const std::size_t whole = gid ? 30 : 31;
  std::size_t extra = valueParts > whole ? valueParts - whole : 0;
  // n: the last part number of the values (part 30 of a whole record without a "GID:" part; the empty part after
  // a shorter record's last value is none of its values).
  std::size_t n = valueParts - 1;
  if (!gid && valueParts < 31 && lastPart.empty() && n > 0) --n;
  if (valueParts == 0) {
    finish();
    return false;
  }
  // A last value without its "," was cut off, unless all 30 stand before it (part 30, then, the part after them). The
  // file's last line without its line end is where a crash or a copy cut short leaves a record: every writer ended
  // each record with one, so such a line is a record only with all its values (an older, shorter record has its
  // line end).
  // After extra parts only the writer's last "," shows where the rig code ends: their last part is no part 30.
  const bool terminated = gid || lastPart.empty() || valueParts == 31;
  const bool finished = ended || gid || valueParts >= 31;
  Placing placing;
  if (extra > 0) {
    if (count <= kKept) placing = PlaceExtraParts(parts, extra);
    // A name or serial that holds a "," cannot be told from a K or P typed with a decimal comma ("1,0023" moves the
    // values after it one place on as well), and the names say whose run the record is.
    if (!placing.found || placing.names > 0) placing = Placing{};
  }
  // A line that cannot be placed is read where its parts stand, and is no record.
  const bool placed = extra == 0 || placing.found;
  if (placing.found) {
    n = 30;  // the values, as they stand once placed
  } else {
    extra = 0;
  }
  // The part each value stands in.
  const std::size_t aPair = placing.names, aWater = placing.conditions, aFlags = placing.air, aTail = placing.codes;
  // The values, read twice over by the same words: for a whole record of this program's writer (every part where
  // its number says, nothing to place), and for any other line. The first is nearly every line of a journal, and
  // knowing its parts stand takes a test and a shift from each of its thirty values.
  bool essential = false, kinds = true;
  auto readValues = [&](auto wholeTag) {
    constexpr bool kWhole = decltype(wholeTag)::value;
    auto has = [&](std::size_t i) { return kWhole || (i <= n && i < kKept); };
    auto at = [&](std::size_t field) -> std::string_view {
      if constexpr (kWhole) return parts[field];
      std::size_t shift = field >= 24 ? aTail : field >= 20 ? aFlags : field >= 16 ? aWater : field >= 5 ? aPair : 0;
      return parts[field + shift];
    };
    auto text = [&](std::size_t i, ProtText t) {
      if (has(i)) setText(t, at(i));
    };
    // Each conversion says whether it took its part.
    auto long32 = [&](std::size_t i, int32_t& out) {
      if (!has(i)) return false;
      if (auto x = Number(at(i))) {
        // within the range the conversion truncates, so a whole number is the one it gives back unchanged
        if (std::fabs(*x) <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(*x)) == *x) {
          out = static_cast<int32_t>(*x);
          return true;
        }
        if (auto v = stx::CLng(*x)) {
          out = *v;
          return true;
        }
      }
      return false;
    };
    auto real64 = [&](std::size_t i, double& out) {
      if (!has(i)) return false;
      if (auto x = Number(at(i))) {
        out = *x;
        return true;
      }
      return false;
    };
    auto real32 = [&](std::size_t i, float& out) {
      if (!has(i)) return false;
      if (auto x = Number(at(i))) {
        if (auto v = Real32(*x)) {
          out = *v;
          return true;
        }
      }
      return false;
    };
    // What a record cannot do without, parts 0 to 12: its date and time, the device's names and channel, its size
    // and direction, the pair it ran with, the run's time and both volumes. A line without them (cut before them, or a
    // date without its time) would be listed and fitted as a run of zeros.
    essential = has(12);
    if (auto d = has(0) ? ParseRunDate(parts[0]) : std::nullopt)
      r.RunDate = *d;
    else
      essential = false;
    if (auto t = has(1) ? ParseRunTime(parts[1]) : std::nullopt)
      r.RunTime = *t;
    else
      essential = false;
    text(2, ProtText::DevName);
    text(3, ProtText::DevNum);
    text(4, ProtText::SnrNum);
    essential &= long32(5, r.Link);
    essential &= real64(6, r.Diameter);
    essential &= long32(7, r.Direction);
    essential &= real32(8, r.MainK);
    if (has(8)) r.KVal = r.MainK;
    essential &= real32(9, r.MainP);
    if (has(9)) r.PVal = r.MainP;
    essential &= real64(10, r.WorkTime);
    essential &= real64(11, r.TmlVolume);
    essential &= real64(12, r.Volume);
    // Every later value that stands is of its kind too: one that is not is a value read from another's part, where a
    // text of an older, shorter record held a ",".
    if (!kWhole && aWater > aPair) {
      std::string_view run[3];
      SplitRun(parts, 13 + aPair, 15 + aWater, 3, run);
      setText(ProtText::Operator, run[0]);
      setText(ProtText::DMode, run[1]);
      setText(ProtText::TmlName, run[2]);
      joined = true;
    } else {
      text(13, ProtText::Operator);
      text(14, ProtText::DMode);
      text(15, ProtText::TmlName);
    }
    bool water = false;
    if (has(16)) {
      std::string_view p = at(16);
      std::size_t bar = p.find('|');
      if (auto x = Number(p.substr(0, bar))) {
        r.WaterTemp = *x;
        water = true;
      }
      if (bar != std::string_view::npos) {
        if (auto x = Number(p.substr(bar + 1)))
          r.WaterPress = *x;
        else
          water = false;
      }
      kinds &= water;
    }
    // The LIM meter's fit takes the water's temperature from each of its records: one without it is no record of it.
    if (!water && has(14) && LimCode(texts[static_cast<int>(ProtText::DMode)], cp1251)) kinds = false;
    if (!kWhole && aFlags > aWater) {
      std::string_view run[3];
      SplitRun(parts, 17 + aWater, 19 + aFlags, 3, run);
      setText(ProtText::AirTemp, run[0]);
      setText(ProtText::AirHumidity, run[1]);
      setText(ProtText::AirPressure, run[2]);
      joined = true;
    } else {
      text(17, ProtText::AirTemp);
      text(18, ProtText::AirHumidity);
      text(19, ProtText::AirPressure);
    }
    if (has(20)) {
      std::string_view p = at(20);
      kinds &= ReverseKind(p);
      while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
      r.Reverse = !p.empty() && p.front() == '+';
    }
    r.RangeMode = -1;
    if (has(21)) {
      if (auto x = Number(at(21))) {
        if (auto v = stx::CLng(*x); v && *v >= -1 && *v <= 1) r.RangeMode = *v;
      } else {
        kinds = false;
      }
    }
    text(22, ProtText::OverPrm);
    if (!kWhole && aTail > aFlags) {
      setText(ProtText::BarCode, std::string_view(parts[23 + aFlags].data(),
                                                  static_cast<std::size_t>(parts[23 + aTail].data() +
                                                                           parts[23 + aTail].size() -
                                                                           parts[23 + aFlags].data())));
      joined = true;
    } else {
      text(23, ProtText::BarCode);
    }
    // K and P are written twice, as the operator's text (parts 8, 9) and as the device's value (24, 25), mostly in the
    // same words: a part equal to its twin has the value the twin gave.
    if (has(24) && !(at(24) == at(8))) kinds &= real32(24, r.KVal);
    if (has(25) && !(at(25) == at(9))) kinds &= real32(25, r.PVal);
    if (has(26)) {
      if (auto x = Number(at(26))) {
        if (auto v = Real32(std::floor(2 * *x + 0.5) / 2)) r.TimeShift = *v;
      } else {
        kinds = false;
      }
    }
    if (has(27)) kinds &= MarkKind(at(27));
    if (has(28)) kinds &= real64(28, r.MaxQ);
    if (!kWhole && placing.found) {
      const std::size_t from = 29 + aTail, to = 29 + extra;
      if (to > from) joined = true;
      setText(ProtText::RigCode, std::string_view(parts[from].data(), static_cast<std::size_t>(parts[to].data() +
                                                                                                parts[to].size() -
                                                                                                parts[from].data())));
      if (!gid) setText(ProtText::Extra, parts[30 + extra]);
    } else {
      text(29, ProtText::RigCode);
      text(30, ProtText::Extra);
    }
  };
  if (extra == 0 && n == 30 && count <= kKept)
    readValues(std::true_type{});
  else
    readValues(std::false_type{});
  finish();
  // A ":" after the time tells whether another record's date and time may stand in the line; a line whose date and
  // time are not in the writer's forms is searched whole.
  const bool ownTime = parts[0].size() == 10 && count > 1 && parts[1].size() == 8;
  return placed && terminated && finished && essential && kinds && !((colons || !ownTime) && HoldsAnotherRecord(line));
}

}  // namespace

ProtRecord ParseRecordLine(std::string_view line) {
  ProtRecord r;
  ParseInto(line, r, false, true);
  return r;
}

bool RecordLineWhole(std::string_view line, bool ended) {
  ProtRecord r;
  return ParseInto(line, r, false, ended);
}

std::string ReferenceName(std::string_view devName, std::string_view devNumTxt, std::string_view entryName,
                          std::string_view diameterTxt, std::string_view dmode, int32_t signalMode) {
  std::string name(devName);
  if (!devNumTxt.empty()) name.append(" №").append(devNumTxt);
  if (stx::Trim(name).empty()) name.assign(entryName);
  if (!diameterTxt.empty() && signalMode != 2) name.append(" ДУ").append(diameterTxt);
  if (signalMode == 2) {
    name.append(" КТ=0.05%");
  } else if (!dmode.empty()) {
    name.append(" ").append(dmode);
  }
  return name;
}

std::string RecordLine(const ProtSource& dev, const ProtRun& run) {
  std::string line;
  line.reserve(256);
  auto put = [&line](std::string_view part) {
    line += part;
    line += ',';
  };
  put(stx::Format(run.Now, "dd.mm.yyyy"));
  put(stx::Format(run.Now, "Hh:Nn:Ss"));
  put(JournalText(dev.DevName));
  put(JournalText(dev.DevNumTxt));
  put(JournalText(dev.SnrNum));
  put(stx::CStr(dev.Link));
  put(stx::CStr(dev.DiameterVal));
  put(stx::CStr(dev.Direction));
  put(JournalText(dev.MainK));
  put(JournalText(dev.MainP));
  put(stx::CStr(run.WorkTime));
  put(stx::CStr(run.TmlVolume));
  put(stx::CStr(run.FlowVolDiv * dev.Volume));
  put(run.Operator == "*" ? std::string() : JournalText(run.Operator));
  put(JournalText(dev.DMode));
  put(JournalText(run.TmlName));
  put(run.WaterPart);
  put(JournalText(run.AirTemp));
  put(JournalText(run.AirHumidity));
  put(JournalText(run.AirPressure));
  put(dev.Reverse ? "+" : "");
  int32_t range = dev.UseRangeDev;
  if (range == 0 && dev.UseRangePrj == -1) range = -1;
  put(stx::CStr(range));
  put(JournalText(dev.OverPrm));
  put(dev.BarCode2.empty() ? std::string() : JournalText(dev.BarCode1 + "|" + dev.BarCode2));
  put(SplPubV::FormatSignif(dev.KVal, 7));
  put(SplPubV::FormatSignif(dev.PVal, 7));
  put(SplPubV::FormatSignif(dev.TimeShift, 1));
  put(dev.LblFLK ? "#PP01" : "#PP00");
  put(stx::CStr(dev.MaxQ));
  put(JournalText(run.RigCode));
  return line;
}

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
      if (!ParseInto(raw, records.emplace_back(), true, ended)) {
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
