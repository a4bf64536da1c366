// Ten thousand lines of the older writer (its texts as they are, "," among them; air values, K and P texts and extra
// parameters as a locale of decimal commas types them), damaged at random the ways a journal is: a number's point
// become a decimal comma, a "," put into a text, a part lost, a part added. Each line is told, or read as a record
// whose every number is its twin's (the same record written by this program) and, after a "," put into a number or a
// text, whose every text is its twin's but for that ",".
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "journal_fixture.h"
#include "journal_readings.h"
#include "platform/basic/format.h"
#include "platform/text/codepage.h"

namespace cfgtest {
namespace {

using PrtclFun::ProtRecords;

// The texts of a record, each as the older writer puts it in, and its numbers in the writer's forms.
std::vector<std::string> RandomParts(std::mt19937& rng) {
  auto pick = [&rng](std::initializer_list<const char*> pool) {
    std::uniform_int_distribution<std::size_t> d(0, pool.size() - 1);
    return std::string(pool.begin()[d(rng)]);
  };
  auto number = [&rng](double lo, double hi, int decimals) {
    std::uniform_real_distribution<double> d(lo, hi);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, d(rng));
    std::string s = buf;
    // as the ordinary conversion writes it: no trailing zeros, no point without decimals
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? std::string("0") : s;
  };
  std::uniform_int_distribution<int> day(1, 28), month(1, 12), hour(0, 23), minute(0, 59);
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", day(rng), month(rng), 2024 + day(rng) % 4);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", hour(rng), minute(rng), minute(rng));
  char water[32];
  std::snprintf(water, sizeof water, "%.2f|%.3f", std::uniform_real_distribution<double>(5, 40)(rng),
                std::uniform_real_distribution<double>(0.1, 0.9)(rng));
  return {date,
          time,
          pick({"GT10", "ОВ-ГТ-77", "Ультразвук-Л 23.01.00.09", "ЭМ-2", "ОВ-ГТ-77, вар.1"}),
          pick({"501", "7", "12345", "501, 2"}),
          pick({"", "88", "ПП-1, 2"}),
          pick({"1", "2", "7"}),
          pick({"15", "50", "100"}),
          pick({"1", "-1", "0"}),
          pick({"1", "1.0023", "0.998"}),
          pick({"0", "-0.25", "0.1"}),
          number(10, 200, 3),
          number(1, 500, 3),
          number(1, 500, 3),
          pick({"tester", "Петров, смена 2", "Иванов И.И.", "", "a, b, c"}),
          pick({"", "ЛИМ", "ИСП.2, Ex", "Э"}),
          pick({"ОВ-ГТ-77 №1 ДУ50", "Э,талон №8", "талон №8 ДУ50", "ОВ, ДУ50"}),
          water,
          pick({"21.5", "21,5", "20.0", "-1,5"}),
          pick({"55", "60"}),
          pick({"100.9", "101,3", "99.7"}),
          pick({"", "+"}),
          pick({"-1", "0", "1"}),
          pick({"", "F=1000|U=2", "1,0023|-0,25|1"}),
          pick({"", "12|34", "4600|0012"}),
          number(0.5, 2, 6),
          number(-1, 1, 5),
          pick({"0", "0.5", "-3", "2"}),
          pick({"#PP00", "#PP01"}),
          number(1, 300, 2),
          pick({"СТ-1", "Стенд 2, цех 5", ""})};
}

// The parts that hold numbers with decimals, and the texts.
constexpr int kDecimals[] = {8, 9, 10, 11, 12, 16, 24, 25, 26, 28};
constexpr int kTextParts[] = {2, 3, 4, 13, 14, 15, 17, 18, 19, 22, 23, 29};

std::string Join(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& p : parts) line += p + ",";
  return line;
}

// The line with one damage (two may undo each other: a part added before a run of texts and one lost in it leave a
// line of another record's texts, whole). textsKept: whether the damage leaves each text its bytes; a part lost from a
// text that a "," spread over parts leaves a line of the same count as a whole one. writers: whether the line is one
// the older writer may have made, its values all there and every number whole (a "," put into a text).
std::string Damaged(std::vector<std::string> parts, std::mt19937& rng, bool& textsKept, bool& writers) {
  textsKept = true;
  writers = false;
  auto any = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  {
    switch (any(4)) {
      case 0: {  // a decimal comma
        std::string& p = parts[static_cast<std::size_t>(kDecimals[any(std::size(kDecimals))])];
        if (auto at = p.find('.'); at != std::string::npos) {
          p[at] = ',';
        } else {
          writers = true;
        }
        break;
      }
      case 1: {  // a "," typed into a text, with or without a blank after it
        std::string& p = parts[static_cast<std::size_t>(kTextParts[any(std::size(kTextParts))])];
        if (p.size() > 1) {
          std::size_t at = 1 + any(p.size() - 1);
          while (at < p.size() && (static_cast<unsigned char>(p[at]) & 0xC0) == 0x80) ++at;  // not inside a letter
          p.insert(at, any(2) ? ", " : ",");
        }
        writers = true;
        break;
      }
      case 2: {  // a part lost, its "," with it
        textsKept = false;
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(any(parts.size())));
        break;
      }
      default: {  // a part added: an empty one
        textsKept = false;
        const std::size_t at = any(parts.size());
        parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), std::string());
        break;
      }
    }
  }
  return Join(parts);
}

// A text without the "," (and the blank after it) that a damage put into it, and the ";" this program's writer
// puts for a ",".
std::string Bare(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ',' && c != ';' && c != ' ') out += c;
  return out;
}

TEST_F(Journal, ADamagedLineIsToldOrReadWithItsOwnNumbersAndTexts) {
  std::mt19937 rng(20261218);
  constexpr int kLines = 10000;
  std::vector<ProtRecord> twins;
  std::vector<std::string> lines;
  std::vector<bool> textsKept, writers;
  std::string bytes;
  for (int i = 0; i < kLines; ++i) {
    std::vector<std::string> parts = RandomParts(rng);
    std::vector<std::string> ours = parts;
    for (int t : kTextParts)
      ours[static_cast<std::size_t>(t)] = PrtclFun::JournalText(ours[static_cast<std::size_t>(t)]);
    twins.push_back(PrtclFun::ParseRecordLine(Join(ours)));
    ASSERT_TRUE(PrtclFun::RecordLineWhole(Join(ours))) << Join(ours);
    // every tenth line as the older writer left it
    bool kept = true, writer = true;
    lines.push_back(i % 10 == 0 ? Join(parts) : Damaged(parts, rng, kept, writer));
    textsKept.push_back(kept);
    writers.push_back(writer);
    bytes += stx::Utf8ToCp1251(lines.back()) + "\r\n";
  }
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
  ui->ExpectMsgBox(ui::Containing("не прочитаны"), ui::vbOK);
  ASSERT_TRUE(PrtclFun::LoadProtocol());
  EXPECT_TRUE(ui->VerifyScript());
  const std::vector<int64_t>& told = PrtclFun::SkippedLines();
  std::size_t record = 0, next = 0;
  int oneReading = 0;
  for (int i = 0; i < kLines; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    // A line the older writer may have made is told only where more than one reading fits it.
    const bool one = writers[static_cast<std::size_t>(i)] && Readings(line) == 1;
    oneReading += one ? 1 : 0;
    if (next < told.size() && told[next] == i + 1) {
      ++next;
      EXPECT_FALSE(one) << "line " << i + 1 << " of one reading told: " << line;
      if (HasFailure()) break;
      continue;
    }
    ASSERT_LT(record, ProtRecords().size());
    const ProtRecord& got = ProtRecords()[record++];
    const ProtRecord& want = twins[static_cast<std::size_t>(i)];
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + lines[static_cast<std::size_t>(i)]);
    ExpectSameNumbers(got, want);
    for (int k = 0; k < static_cast<int>(ProtText::Count) && textsKept[static_cast<std::size_t>(i)]; ++k)
      EXPECT_EQ(Bare(got.Text(static_cast<ProtText>(k))), Bare(want.Text(static_cast<ProtText>(k)))) << "text " << k;
    if (HasFailure()) break;  // one line shown whole is enough to find the fault
  }
  if (!HasFailure()) {
    EXPECT_EQ(record, ProtRecords().size());
  }
  // (the lines of one reading are a good part of the whole: a "," in a name or a text with a blank after it)
  EXPECT_GT(oneReading, kLines / 10) << "lines of one reading";
}

}  // namespace
}  // namespace cfgtest
