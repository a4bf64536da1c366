// The journal's load: the lines it takes as records and those it tells, the number forms and code page of the
// parts, the lines cut many at a time, and an append after a last line that lost its line end.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "journal_fixture.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"

namespace cfgtest {
namespace {

using PrtclFun::ParseRecordLine;
using PrtclFun::ProtRecords;

// The journal's own number forms are read without the general parser: every form, at the edges of that shortcut
// and beyond them, must give the value (or no value) the general parser gives, bit for bit.
TEST_F(Journal, NumberPartsReadAsTheGeneralParserReadsThem) {
  const char* const texts[] = {
      "0",
      "-0",
      "-0.0",
      "0.",
      "5.",
      ".5",
      "-.5",
      "007",
      "-",
      ".",
      "-.",
      "",
      "1.2.3",
      "12.5x",
      " 1",
      "1 ",
      "+1",
      "--1",
      "1e5",
      "1E-5",
      "-2.5e3",
      "1e",
      "0.1",
      "0.3",
      "-0.000001",
      "1.0125",
      "0.00231",
      "99.61",
      "999999999999999",
      "1000000000000000",
      "123456789012345.6",
      "12345678901234567890",
      "0.0000000000000000000001",
      "0.00000000000000000000001",
      "-0.0000000000000000000000001",
      "000000000000000000001.5",
      "4503599627370497.5",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "2.5",
      "3.5",
      "-2.5",
      "1e400",
      "&H10",
      // the range mode's edges: the writer's -1, 0 and 1, other forms of them, and numbers rounded to them or beyond
      "1.0",
      "-1.0",
      "-1",
      "1",
      "0.5",
      "-0.5",
      "1.5",
      "-1.5",
      "1.4999",
      "2",
      "-2",
  };
  // 20 digits, 2^64 + 1 as a whole: summed in 64 bits, they would wrap to 1.
  const char* const wide[] = {"18446744073709551617", "1844674407370955161.7"};
  std::vector<const char*> all(std::begin(texts), std::end(texts));
  all.insert(all.end(), std::begin(wide), std::end(wide));
  for (const char* text : all) {
    std::string line = "13.12.2026,10:00:00,A,1,S,";
    line.append(text).append(",50,1,1.5,0.25,60,10,").append(text);
    const ProtRecord r = ParseRecordLine(line);
    const auto general = stx::ParseNumber(text);
    const bool value = general && std::isfinite(general->value);
    const double volume = value ? general->value : 0.0;
    EXPECT_EQ(std::bit_cast<uint64_t>(r.Volume), std::bit_cast<uint64_t>(volume)) << "real64 part of \"" << text << '"';
    int32_t link = 0;
    if (value) {
      if (const auto v = stx::CLng(general->value)) link = *v;
    }
    EXPECT_EQ(r.Link, link) << "long32 part of \"" << text << '"';
    // A number that ends its line is read to the line's end and not a byte further: the line here in a block of its
    // own length, whose end the sanitizer build guards.
    const auto exact = std::make_unique<char[]>(line.size());
    std::memcpy(exact.get(), line.data(), line.size());
    const ProtRecord cut = ParseRecordLine(std::string_view(exact.get(), line.size()));
    EXPECT_EQ(std::bit_cast<uint64_t>(cut.Volume), std::bit_cast<uint64_t>(volume))
        << "real64 part of \"" << text << "\" at the line's end";
    // The range mode (part 21): -1, 0 or 1 as the number rounds, -1 for any other number and for no number.
    const ProtRecord full =
        ParseRecordLine("13.12.2026,10:00:00,A,1,S,5,50,1,1.5,0.25,60,10,9.9,Op,M,Ref,22.5|0.231,20.0,60,101.3,+," +
                        std::string(text) + ",over,bar,1.25,0.5,0,#PP00,3.5,RIG,");
    int32_t range = -1;
    if (value) {
      if (const auto v = stx::CLng(general->value); v && *v >= -1 && *v <= 1) range = *v;
    }
    EXPECT_EQ(full.RangeMode, range) << "range mode part of \"" << text << '"';
  }
  // What those rules give for a few of them, spelt out.
  EXPECT_TRUE(std::signbit(ParseRecordLine("1,1,A,1,S,5,50,1,1.5,0.25,60,10,-0").Volume));
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,5,50,1,1.5,0.25,60,10,0.1").Volume, 0.1);
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,5,50,1,1.5,0.25,60,10,12.5x").Volume, 0.0);
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,2.5,50,1,1.5,0.25,60,10,1").Link, 2) << "half to even";
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,-2147483648,50,1,1.5,0.25,60,10,1").Link, INT32_MIN);
  EXPECT_EQ(ParseRecordLine("1,1,A,1,S,2147483648,50,1,1.5,0.25,60,10,1").Link, 0) << "beyond a long";
}

// K and P stand twice in a record, as the operator typed them (parts 8, 9) and as the meter held them (24, 25): a part
// in the same bytes as its twin takes the twin's value, and a part that differs in any byte, of the same length or
// not, is read on its own.
TEST_F(Journal, TheMetersPairIsReadUnlessItsTextIsItsTwinsByteForByte) {
  struct Case {
    const char *typed, *held;
    float value;
  };
  const Case cases[] = {
      {"1.5", "1.5", 1.5f},
      {"1.25", "1.50", 1.5f},   // the same length, apart in the middle
      {"1.25", "1.26", 1.26f},  // apart in the last byte
      {"1.5", "1.50", 1.5f},    // the same value in other words
      {"1.25", "1.2", 1.2f},    // a prefix of the twin
      {"1.2", "1.25", 1.25f},   // the twin a prefix of it
      {"12345678.5", "12345678.4", 12345678.4f},
      {"1e39", "1e39", 0.0f},  // beyond a real32 in both
      {"k", "0.5", 0.5f},
  };
  for (const Case& c : cases) {
    const std::string line = "13.12.2026,10:00:00,A,1,S,5,50,1," + std::string(c.typed) + "," + c.typed +
                             ",60,10,9.9,Op,M,Ref,22.5|0.231,20.0,60,101.3,+,0,over,bar," + c.held + "," + c.held +
                             ",0,#PP00,3.5,RIG,";
    const ProtRecord r = ParseRecordLine(line);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.KVal), std::bit_cast<uint32_t>(c.value)) << "K of " << line;
    EXPECT_EQ(std::bit_cast<uint32_t>(r.PVal), std::bit_cast<uint32_t>(c.value)) << "P of " << line;
  }
}

// The journal file is code page 1251: each byte a text part can hold (all but the separator and the line ends), in
// one text and each alone, loads as valid UTF-8, the text the general conversion gives.
TEST_F(Journal, EveryCodePageByteOfATextLoadsAsTheGeneralConversionGivesIt) {
  std::vector<std::string> texts(1);
  for (int b = 0; b < 256; ++b) {
    if (b == ',' || b == '\r' || b == '\n') continue;
    texts[0] += static_cast<char>(b);
    texts.emplace_back(1, static_cast<char>(b));
  }
  std::string bytes;
  for (const std::string& t : texts) bytes += "13.12.2026,10:00:00," + t + ",1,," + kEssentials + "\r\n";
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
  ASSERT_TRUE(PrtclFun::LoadProtocol());
  ASSERT_EQ(ProtRecords().size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i == 0 ? std::string("every byte") : "byte " + stx::Hex(static_cast<uint8_t>(texts[i][0])));
    const std::string_view name = ProtRecords()[i].DevName();
    EXPECT_TRUE(stx::IsValidUtf8(name));
    EXPECT_EQ(name, stx::Cp1251ToUtf8(texts[i]));
    EXPECT_EQ(ProtRecords()[i].Link, 2);
  }
}

// The load copies a text's ASCII eight bytes at a time and converts the rest byte by byte; a faster way for blocks
// of letters must give the same bytes: every byte a text can hold, alone and in runs of each length up to 40 after an
// ASCII lead of each length up to 16 (so that it falls on every place of a block of eight or sixteen and past its
// end), Cyrillic letters with each of the irregular bytes 0x80..0xBF ("№", "Ё", quotes...) at every place, and
// mixes of every kind, in texts early in the line and at its end, load as the general conversion gives them.
TEST_F(Journal, EveryByteInRunsAndMixesLoadsAsTheGeneralConversionGivesIt) {
  auto text = [](int b) { return b != ',' && b != '\r' && b != '\n'; };
  std::vector<std::string> texts;
  for (int b = 0; b < 256; ++b) {
    if (!text(b)) continue;
    for (int length = 0; length <= 40; ++length)
      for (int lead = 0; lead <= 16; ++lead)
        texts.push_back(std::string(lead, 'x') + std::string(length, static_cast<char>(b)));
  }
  for (int irregular = 0x80; irregular < 0xC0; ++irregular) {
    for (int at = 0; at < 40; ++at) {
      std::string t;
      for (int k = 0; k < 40; ++k) t += static_cast<char>(k == at ? irregular : 0xC0 + (k * 7 + at) % 64);
      texts.push_back(t);
    }
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    seed = seed * 1103515245u + 12345u;
    const int length = static_cast<int>(seed >> 16) % 41;
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      const int kind = static_cast<int>(seed >> 16) % 8;  // mostly letters and ASCII, as a journal's texts are
      seed = seed * 1103515245u + 12345u;
      int b = static_cast<int>(seed >> 16) % (kind == 0 ? 64 : kind < 4 ? 64 : 128);
      b += kind == 0 ? 0x80 : kind < 4 ? 0xC0 : 0;
      t += static_cast<char>(text(b) ? b : 'q');
    }
    texts.push_back(t);
  }
  // Four texts a line: the first three with the rest of the line after them, the last at the line's end.
  while (texts.size() % 4) texts.emplace_back();
  std::string bytes;
  for (std::size_t i = 0; i < texts.size(); i += 4)
    bytes += "13.12.2026,10:00:00," + texts[i] + ",1," + texts[i + 1] + "," + kEssentials + texts[i + 2] + ",M," +
             texts[i + 3] + ",\r\n";
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
  ASSERT_TRUE(PrtclFun::LoadProtocol());
  ASSERT_EQ(ProtRecords().size(), texts.size() / 4);
  int wrong = 0;
  for (std::size_t i = 0; i < texts.size() && wrong < 10; ++i) {
    const ProtRecord& r = ProtRecords()[i / 4];
    const std::string_view got = i % 4 == 0   ? r.DevName()
                                 : i % 4 == 1 ? r.SnrNum()
                                 : i % 4 == 2 ? r.Operator()
                                              : r.TmlName();
    if (got != stx::Cp1251ToUtf8(texts[i])) {
      ++wrong;
      ADD_FAILURE() << "text " << i << " (" << stx::Hex(static_cast<uint8_t>(texts[i].empty() ? 0 : texts[i].back()))
                    << ", " << texts[i].size() << " bytes): " << got << " against " << stx::Cp1251ToUtf8(texts[i]);
    }
  }
}

// The load converts the texts of many records into shared blocks: texts that grow most in UTF-8 ("№", three bytes
// from one; Cyrillic letters, two) and of every length fill the blocks to their ends, and every record keeps its own.
TEST_F(Journal, TextsThatGrowThreefoldFillTheLoadsBlocksAndEachRecordKeepsItsOwn) {
  std::string bytes;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (int k = 0; k < i % 97; ++k) name += (k + i) % 3 ? "№" : "Ж";
    names.push_back(name);
    bytes += "13.12.2026,10:00:00," + name + ",1,," + kEssentials + "Оператор " + std::to_string(i) + ",\r\n";
  }
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, stx::Utf8ToCp1251(bytes)));
  ASSERT_TRUE(PrtclFun::LoadProtocol());
  ASSERT_EQ(ProtRecords().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(ProtRecords()[i].DevName(), names[i]) << "record " << i;
    ASSERT_EQ(ProtRecords()[i].Operator(), "Оператор " + std::to_string(i)) << "record " << i;
  }
}

// A line of many parts is cut at each of them in blocks of 64 bytes, and the parts after the first 48 are only
// counted: a record whose rig code holds up to 16 "," (an older writer's) loads with them as ";", and one whose text
// holds more, up to a block's worth of parts beyond the kept ones and past it, is told and read no further.
TEST_F(Journal, ALineOfManyPartsLoadsAsItsRecordOrIsToldWithoutAPartReadBeyondItsOwn) {
  const std::string record = std::string("13.12.2026,10:00:00,A,1,S,") + kEssentials +
                             "Op,M,Ref,22.5|0.231,20.0,60,101.3,+,0,over,bar,1,0,0,#PP00,3.5,RIG";
  const std::size_t extras[] = {0, 1, 16, 17, 18, 47, 64, 80, 81, 82, 112, 150, 300};
  std::string bytes, told;
  std::vector<std::string> rigCodes;
  int64_t lineNo = 0;
  for (std::size_t extra : extras) {
    std::string rig = "RIG";
    for (std::size_t k = 0; k < extra; ++k) rig += ",x";
    bytes += record.substr(0, record.size() - 3) + rig + ",\r\n";
    ++lineNo;
    if (extra <= 16) {
      rigCodes.push_back(stx::Replace(rig, ",", ";"));
    } else {
      told += (told.empty() ? "" : ", ") + std::to_string(lineNo);
    }
  }
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
  ui->ExpectMsgBox(ui::Containing("строки " + told + " не прочитаны"), ui::vbOK);
  EXPECT_TRUE(PrtclFun::LoadProtocol());
  EXPECT_TRUE(ui->VerifyScript());
  ASSERT_EQ(ProtRecords().size(), rigCodes.size());
  for (std::size_t i = 0; i < rigCodes.size(); ++i) {
    EXPECT_EQ(ProtRecords()[i].RigCode(), rigCodes[i]);
    EXPECT_EQ(ProtRecords()[i].Volume, 9.9);
  }
}

// Lines that do not read as records (bytes of no record, a line of separators alone, a line without a date) make no
// record: the load names them in one box and reads on. Before, each made a record of zeros that the results list
// showed and fitted with.
TEST_F(Journal, LinesThatAreNoRecordsMakeNoneAndAreToldInOneBox) {
  const std::string good = std::string("13.12.2026,10:00:00,ОВ,1,,") + kEssentials;
  ASSERT_TRUE(stx::files::WriteFileAtomic(
      Cfg().ProtocolFile, stx::Utf8ToCp1251(good + "\r\n\r\n\xff\xfe garbage\r\n,,,\nGID:xyz\r\n" + good + "\r\n")));
  bool runEnabled = false;
  PrtclFun::SetMenuEnabler([&](int32_t entry, bool on) {
    if (entry == 2) runEnabled = on;
  });
  ui->ExpectMsgBox(ui::Exactly("Файл <" + Cfg().ProtocolFile +
                               ">\r\nстроки 3, 4, 5 не прочитаны как записи протокола (неполная запись, значение не "
                               "своего вида или запятая в тексте либо числе, с которой значения делятся не "
                               "однозначно):\r\nв обработку они не попадут."),
                   ui::vbOK);
  EXPECT_TRUE(PrtclFun::LoadProtocol());
  EXPECT_TRUE(ui->VerifyScript());
  EXPECT_EQ(ui->Boxes().size(), 1u) << "told once";
  EXPECT_EQ(PrtclFun::SkippedLines(), (std::vector<int64_t>{3, 4, 5}));
  ASSERT_EQ(PrtclFun::ProtLast(), 1);
  EXPECT_EQ(PrtclFun::ProtIndex(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(ProtRecords()[1].DevName(), "ОВ");
  EXPECT_TRUE(runEnabled);
}

// A journal whose last line lost its line end (a copy cut short: the line cut too; an editor: the line whole), one
// with a damaged line in the middle (bytes of no record; a record run on from a line whose end an older edition's
// append lost), and a whole one, each followed by the append of a run of two meters and a load. The old bytes stay
// as they were, the run follows as whole lines of its own, and the load names the damaged lines, once, and makes
// no record of them. Before, the run's first record ran on from the cut line, and both made one record of neither.
TEST_F(Journal, AnAppendAfterALostLineEndOrADamagedLineKeepsTheRunWholeAndTheLoadTellsTheDamage) {
  const std::string rec1 = stx::Utf8ToCp1251(
      "13.12.2026,10:00:00,ГТ,11,,1,50,1,1,0,60,10,9.9,Op,M,Ref,22.50|0.231,20.0,60,101.3,,0,,,1,0,0,#PP00,3.5,RIG,");
  const std::string rec2 = stx::Utf8ToCp1251(
      "13.12.2026,10:05:00,НОК,22,,2,50,1,1,0,60,10,9.9,Op,M,Ref,22.50|0.231,20.0,60,101.3,,0,,,1,0,0,#PP00,3.5,RIG,");
  const std::string cut2 = rec2.substr(0, rec2.size() - 40);
  Row(1).Volume(1);
  Row(2).DevName("Первый");
  Row(2).Volume(1);
  Row(3).DevName("Второй");
  Row(3).Volume(1);
  struct Case {
    const char* what;
    std::string old;
    std::vector<std::string> names;  // the records the old bytes hold
    std::string told;                // what the load says of them, "" nothing
  };
  const std::string one = "Файл <" + Cfg().ProtocolFile + ">\r\nстрока ";
  const std::string why =
      " (неполная запись, значение не своего вида или запятая в тексте либо числе, с которой значения делятся не "
      "однозначно):";
  const Case cases[] = {
      {"the last line cut without its line end",
       rec1 + "\r\n" + cut2,
       {"ГТ"},
       one + "2 не прочитана как запись протокола" + why + "\r\nв обработку она не попадет."},
      {"the last line whole without its line end", rec1 + "\r\n" + rec2, {"ГТ", "НОК"}, ""},
      // (the byte before the last one a line end: the append looks at the last byte itself)
      {"the last line cut one byte into it",
       rec1 + "\r\n" + rec2.substr(0, 1),
       {"ГТ"},
       one + "2 не прочитана как запись протокола" + why + "\r\nв обработку она не попадет."},
      {"a damaged line in the middle",
       rec1 + "\r\n\x01\xff\x7f мусор 7,\r\n" + rec2 + "\r\n",
       {"ГТ", "НОК"},
       one + "2 не прочитана как запись протокола" + why + "\r\nв обработку она не попадет."},
      {"a record run on from a cut line, and garbage",
       rec1 + "\r\n" + cut2 + rec2 + "\r\n\r\n" + "zzz\r\n",
       {"ГТ"},
       "Файл <" + Cfg().ProtocolFile + ">\r\nстроки 2, 4 не прочитаны как записи протокола" + why +
           "\r\nв обработку они не попадут."},
      {"a whole journal", rec1 + "\r\n" + rec2 + "\r\n", {"ГТ", "НОК"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, c.old));
    ui->ClearBoxes();
    if (!c.told.empty()) ui->ExpectMsgBox(ui::Exactly(c.told), ui::vbOK);
    ASSERT_TRUE(PrtclFun::LoadProtocol());
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().size(), c.told.empty() ? 0u : 1u);
    ASSERT_EQ(ProtRecords().size(), c.names.size());

    PrtclFun::AppendProtocol();
    ASSERT_TRUE(ui->VerifyScript()) << "the append asks nothing";
    const std::string now = stx::files::ReadFileBytes(Cfg().ProtocolFile).value_or("");
    ASSERT_EQ(now.substr(0, c.old.size()), c.old) << "the old bytes as they were";
    std::string added = now.substr(c.old.size());
    const bool ended = c.old.ends_with("\n");
    if (!ended) {
      ASSERT_TRUE(added.starts_with("\r\n")) << "the run starts on a line of its own";
      added = added.substr(2);
    }
    const std::vector<std::string> lines = stx::files::SplitLines(stx::Cp1251ToUtf8(added));
    ASSERT_EQ(lines.size(), 2u) << added;
    EXPECT_TRUE(added.ends_with(",\r\n"));
    for (const std::string& line : lines) {
      EXPECT_EQ(Parts(line), 31u) << line;
      EXPECT_TRUE(PrtclFun::RecordLineWhole(line)) << line;
    }

    ui->ClearBoxes();
    if (!c.told.empty()) ui->ExpectMsgBox(ui::Exactly(c.told), ui::vbOK);
    ASSERT_TRUE(PrtclFun::LoadProtocol());
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ui->Boxes().size(), c.told.empty() ? 0u : 1u) << "told once";
    std::vector<std::string> names = c.names;
    names.insert(names.end(), {"Первый", "Второй"});
    std::vector<std::string> loaded;
    for (const ProtRecord& r : ProtRecords()) loaded.emplace_back(r.DevName());
    EXPECT_EQ(loaded, names) << "a record of each whole line, none of a damaged one";
    EXPECT_EQ(ProtRecords().back().Volume, 1);
    EXPECT_EQ(PrtclFun::ProtIndex().size(), names.size());
  }
}

// The loader sizes its arrays from the first lines: a journal whose first lines are far longer or shorter than the
// rest still loads every record, in order, and keeps little room unused.
TEST_F(Journal, FirstLinesUnlikeTheRestStillGiveEveryRecordAndLittleSpareRoom) {
  const std::string shortLine = std::string("13.12.2026,10:00:00,ОВ,1,,") + kEssentials;
  const std::string longLine = std::string("13.12.2026,10:00:00,ГТ,2,,") + kEssentials + std::string(2000, 'z') + ",";
  struct Case {
    const char* what;
    std::string first, rest;
  };
  const Case cases[] = {{"long lines first", longLine, shortLine}, {"short lines first", shortLine, longLine}};
  for (const Case& c : cases) {
    std::string bytes;
    std::size_t lines = 0;
    for (; bytes.size() < 70000; ++lines) bytes += stx::Utf8ToCp1251(c.first) + "\r\n";
    const std::size_t firstLines = lines;
    for (std::size_t k = 0; k < 3000; ++k, ++lines) bytes += stx::Utf8ToCp1251(c.rest) + "\r\n";
    ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));
    ASSERT_TRUE(PrtclFun::LoadProtocol()) << c.what;
    ASSERT_EQ(ProtRecords().size(), lines) << c.what;
    EXPECT_EQ(ProtRecords()[firstLines - 1].DevName(), ParseRecordLine(c.first).DevName()) << c.what;
    EXPECT_EQ(ProtRecords()[firstLines].DevName(), ParseRecordLine(c.rest).DevName()) << c.what;
    EXPECT_EQ(ProtRecords().back().Link, ParseRecordLine(c.rest).Link) << c.what;
    EXPECT_LE(ProtRecords().capacity(), lines + lines / 16 + 64) << c.what;
    EXPECT_EQ(PrtclFun::ProtIndex().size(), lines) << c.what;
    EXPECT_EQ(PrtclFun::ProtIndex().back(), static_cast<int32_t>(lines) - 1) << c.what;
  }
}

// The loader cuts the file into lines many at a time: every kind of line end, an end split across the reader's
// 64 KiB blocks, a lone CR and a last line without an end give the records that reading line by line gives.
TEST_F(Journal, EveryLineEndAndBlockBorderGivesTheRecordsOfALineByLineRead) {
  const std::string filler = std::string("13.12.2026,10:00:00,ОВ,1,,") + kEssentials;
  // (a line that reads as a record: one that does not is told, and makes none)
  const std::string head = filler;
  std::string bytes;
  // Lines of the filler up to a CR as the last byte of the first block, its LF in the second.
  while (bytes.size() + filler.size() + 2 + head.size() + 2 < 65536) bytes += filler + "\r\n";
  bytes += head + std::string(65535 - bytes.size() - head.size() - 1, 'x') + ",\r\n";
  // (the last line, without its line end, a record only whole)
  bytes += stx::Utf8ToCp1251(std::string("14.12.2026,11:00:00,ДК,7,,") + kEssentials +
                             "\r16.12.2026,09:00:00,ОВ-ГТ,5,," + kEssentials + "\n\r\n\n15.12.2026,12:00:00,ГТ,9,," +
                             kEssentials + "Op,M,Ref,22.50|0.231,20.0,60,101.3,,0,,,1,0,0,#PP00,3.5,RIG,");
  ASSERT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, bytes));

  std::vector<std::string> expected;
  stx::files::SharedFile file;
  ASSERT_TRUE(file.Open(Cfg().ProtocolFile, stx::files::OpenMode::Read, stx::files::kShareReadWrite));
  std::string line;
  while (file.ReadLine(line))
    if (!line.empty()) expected.push_back(line);
  file.Close();

  ASSERT_TRUE(PrtclFun::LoadProtocol());
  ASSERT_EQ(ProtRecords().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ProtRecord want = PrtclFun::ParseRecordLine(stx::Cp1251ToUtf8(expected[i]));
    const ProtRecord& got = ProtRecords()[i];
    EXPECT_EQ(got.DevName(), want.DevName()) << "record " << i;
    EXPECT_EQ(got.DevNum(), want.DevNum()) << "record " << i;
    EXPECT_EQ(got.RunDate, want.RunDate) << "record " << i;
    EXPECT_EQ(got.Link, want.Link) << "record " << i;
    EXPECT_EQ(PrtclFun::ProtIndex()[i], static_cast<int32_t>(i));
  }
  EXPECT_EQ(ProtRecords()[expected.size() - 3].DevName(), "ДК");
  EXPECT_EQ(ProtRecords()[expected.size() - 2].DevName(), "ОВ-ГТ");
  EXPECT_EQ(ProtRecords().back().DevName(), "ГТ");
}

// ---------------------------------------------------------------------------------------------------- which lines are
// records

// A whole record of the older writer, its texts put into the line as they are: a "," of a text splits it into one
// part more. The values of parts 0 to 12 stand before any such text.
std::string OlderRecord(const std::string& name, const std::string& operatorName, const std::string& dmode,
                        const std::string& rig) {
  return "14.12.2026,09:30:00," + name + ",501,,1,50,1,1.0125,-1.208827,60.5,49.989,50.1," + operatorName + "," +
         dmode + ",ОВ-ГТ-77 №1 ДУ50,21.30|0.232,21.5,55,100.9,,0,,,1.0125,-1.208827,0,#PP00,36," + rig + ",";
}

// The values a record is listed and fitted by: date, time, names, channel, K, P, the run's time and both volumes.
void ExpectOlderValues(const ProtRecord& r, const std::string& name) {
  EXPECT_EQ(r.RunDate, *stx::DateSerial(2026, 12, 14));
  EXPECT_EQ(r.RunTime, stx::TimeSerial(9, 30, 0));
  EXPECT_EQ(r.DevName(), name);
  EXPECT_EQ(r.DevNum(), "501");
  EXPECT_EQ(r.Link, 1);
  EXPECT_EQ(r.Diameter, 50);
  EXPECT_EQ(r.MainK, 1.0125f);
  EXPECT_EQ(r.MainP, -1.208827f);
  EXPECT_EQ(r.WorkTime, 60.5);
  EXPECT_EQ(r.TmlVolume, 49.989);
  EXPECT_EQ(r.Volume, 50.1);
}

// One journal loaded: the records it made (by device name) and the lines it told, in one box or none.
struct JournalLoad {
  std::vector<std::string> names;
  std::vector<int64_t> told;
};

// Every line that holds a record loads, whoever wrote it, and every line that holds none is told and makes none:
// the older writer's lines whose texts hold a "," (32 parts and more) load with every value read where it stands;
// a record run on from another one is told by the second record's date and time inside it, however many parts it
// has; a line without a date, a time or a value of parts 5 to 12 is told; the file's last line without its line end
// is a record only whole; an editor's UTF-8 mark before the first line is skipped.
TEST_F(Journal, EveryLineThatHoldsARecordLoadsAndNoOther) {
  const std::string gt10 = OlderRecord("GT10", "Иванов, И.И.", "ИСП.2", "Стенд 2");
  const std::string gt77 = OlderRecord("GT77", "Петров, смена 2", "", "СТ-1");
  const std::string whole = OlderRecord("ЛИМ", "Иванов", "", "СТ-1");
  // A record of this program, after which the cases' lines come, and the first record of a line glued to another.
  const std::string ours = "13.12.2026,10:00:00,ОВ,7,," + std::string(kEssentials) +
                           "Op,M,Ref,22.50|0.231,20.0,60,101.3,,0,,,1,0,0,#PP00,3.5,RIG,";
  // Parts 0 to 12 of the older writer's record and a "," after each: an older, shorter record.
  const std::string shortOne = whole.substr(0, whole.find(",Иванов,") + 1);
  const std::string older24 = whole.substr(0, whole.find(",1.0125,-1.208827,0,") + 1);
  ASSERT_EQ(Parts(older24), 25u) << older24;
  struct Case {
    const char* what;
    std::string lines;  // after the record of this program and its line end
    std::vector<std::string> names;
    std::vector<int64_t> told;
  };
  const std::string crlf = "\r\n";
  const Case cases[] = {
      {"an operator with a \",\"", gt10 + crlf, {"GT10"}, {}},
      {"operator, modification and rig with a \",\" each",
       OlderRecord("GT10", "Иванов, И.И.", "ИСП.2, Ex", "Стенд 2, цех 5") + crlf,
       {"GT10"},
       {}},
      {"a rig with a \",\", the last line without its line end",
       OlderRecord("GT10", "Иванов", "", "Стенд 2, цех 5"),
       {"GT10"},
       {}},
      {"GT77's operator with a \",\"", gt77 + crlf, {"GT77"}, {}},
      {"texts with a \",\", and a GID",
       OlderRecord("GT10", "Иванов, И.И.", "ИСП.2, Ex", "СТ-1") + "GID:77" + crlf,
       {"GT10"},
       {}},
      {"an older, shorter record", shortOne + crlf, {"ЛИМ"}, {}},
      {"an older 24-value record", older24 + crlf, {"ЛИМ"}, {}},
      {"a whole record run on from one cut mid-value", ours.substr(0, 60) + whole + crlf, {}, {2}},
      {"a whole record run on from a whole one", ours + whole + crlf, {}, {2}},
      {"a short record run on from a short one, 27 parts",
       std::string("13.12.2026,10:00:00,ОВ,7,,") + kEssentials + shortOne + crlf,
       {},
       {2}},
      {"a record run on, cut after its time", shortOne + "14.12.2026,09:31:00," + crlf, {}, {2}},
      {"a date without a time", "14.12.2026,," + whole.substr(20) + crlf, {}, {2}},
      {"a date with a time of no day", "14.12.2026,24:00:00," + whole.substr(20) + crlf, {}, {2}},
      {"a time without a date", ",09:30:00," + whole.substr(20) + crlf, {}, {2}},
      {"three lines, the middle one cut before its volume",
       whole + crlf + shortOne.substr(0, shortOne.size() - 5) + crlf + gt77 + crlf,
       {"ЛИМ", "GT77"},
       {3}},
  };
  auto load = [this](const std::string& text, std::string_view mark = {}) {
    JournalLoad got;
    EXPECT_TRUE(stx::files::WriteFileAtomic(Cfg().ProtocolFile, std::string(mark) + stx::Utf8ToCp1251(text)));
    ui->ClearBoxes();
    EXPECT_TRUE(PrtclFun::LoadProtocol());
    for (const ProtRecord& r : ProtRecords()) got.names.emplace_back(r.DevName());
    got.told = PrtclFun::SkippedLines();
    // Told once, in one box, or not at all.
    EXPECT_EQ(ui->Boxes().size(), got.told.empty() ? 0u : 1u);
    return got;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.told.empty()) ui->ExpectMsgBox(ui::Containing("не прочитан"), ui::vbOK);
    const JournalLoad got = load(ours + crlf + c.lines);
    EXPECT_TRUE(ui->VerifyScript());
    std::vector<std::string> names{"ОВ"};
    names.insert(names.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(got.names, names);
    EXPECT_EQ(got.told, c.told);
    EXPECT_EQ(PrtclFun::ProtIndex().size(), got.names.size());
    for (std::size_t k = 1; k < ProtRecords().size(); ++k) ExpectOlderValues(ProtRecords()[k], got.names[k]);
  }
  // The older writer's texts that hold a "," are read whole, as this program writes them.
  load(OlderRecord("GT10", "Иванов, И.И.", "ИСП.2, Ex", "Стенд 2, цех 5") + crlf);
  EXPECT_EQ(ProtRecords().size(), 1u) << "a line of the older writer";
  if (ProtRecords().size() == 1) {
    EXPECT_EQ(ProtRecords()[0].Operator(), "Иванов; И.И.");
    EXPECT_EQ(ProtRecords()[0].DMode(), "ИСП.2; Ex");
    EXPECT_EQ(ProtRecords()[0].TmlName(), "ОВ-ГТ-77 №1 ДУ50");
    EXPECT_EQ(ProtRecords()[0].RigCode(), "Стенд 2; цех 5");
  }

  // The last line cut at each of its bytes, just after each of its separators among them: told, never a record. The
  // same lines with a line end are older, shorter records once they hold parts 0 to 12, and told before.
  const std::string cutFrom = whole;
  for (std::size_t size = 1; size < cutFrom.size(); ++size) {
    const std::string cut = cutFrom.substr(0, size);
    SCOPED_TRACE("cut to \"" + cut + "\"");
    ui->ExpectMsgBox(ui::Containing("не прочитан"), ui::vbOK);
    const JournalLoad got = load(ours + crlf + cut);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(got.names, std::vector<std::string>{"ОВ"});
    EXPECT_EQ(got.told, std::vector<int64_t>{2});
    if (cut.back() != ',') continue;
    const bool holdsRecord = Parts(cut) > 13;
    if (!holdsRecord) ui->ExpectMsgBox(ui::Containing("не прочитан"), ui::vbOK);
    const JournalLoad ended = load(ours + crlf + cut + crlf);
    EXPECT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ended.names.size(), holdsRecord ? 2u : 1u);
  }

  // An editor's UTF-8 mark before the journal: the first record loads as the rest do.
  const JournalLoad marked = load(ours + crlf + whole + crlf, "\xEF\xBB\xBF");
  EXPECT_EQ(marked.names, (std::vector<std::string>{"ОВ", "ЛИМ"}));
  EXPECT_TRUE(marked.told.empty());
  if (!ProtRecords().empty()) {
    EXPECT_EQ(ProtRecords()[0].RunDate, *stx::DateSerial(2026, 12, 13));
  }
}

}  // namespace
}  // namespace cfgtest
