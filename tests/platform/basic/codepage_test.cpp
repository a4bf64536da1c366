// Our code-page tables against glibc's iconv, which we did not write: every byte, and every character of the
// lower planes in the other direction.
#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <optional>
#include <string>

#include "platform/text/codepage.h"
#include "platform/text/utf8.h"
#include "platform/text/vbstring.h"

namespace stx {
namespace {

// One conversion through iconv; nullopt when iconv rejects the input. The descriptors are opened once.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& in) {
  struct Cache {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Cache() {
      for (auto& [names, cd] : open)
        if (cd && cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  };
  static Cache cache;
  iconv_t& cd = cache.open[{to, from}];
  if (!cd) cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  std::string out(in.size() * 4 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  std::size_t il = in.size();
  char* op = out.data();
  std::size_t ol = out.size();
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  if (r == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}

struct Page {
  CodePage cp;
  const char* iconvName;
};
// The test's name holds the parameter as printed: its bytes would be addresses, new at every build.
void PrintTo(const Page& p, std::ostream* os) { *os << p.iconvName; }

class CodePageVsIconv : public ::testing::TestWithParam<Page> {};

TEST_P(CodePageVsIconv, EveryByteDecodesAsIconvDecodesIt) {
  const Page page = GetParam();
  int undefined = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string ours = CodePageToUtf8(page.cp, byte);
    const auto theirs = Iconv("UTF-8", page.iconvName, byte);
    if (theirs) {
      EXPECT_EQ(ours, *theirs) << page.iconvName << " byte 0x" << std::hex << b;
    } else {
      // the byte the code page leaves undefined keeps its value as a C1 control character
      EXPECT_EQ(page.cp, CodePage::Cp1251);
      EXPECT_EQ(b, 0x98);
      EXPECT_EQ(ours, EncodeUtf8(U'\u0098'));
      ++undefined;
    }
  }
  EXPECT_LE(undefined, 1);
}

TEST_P(CodePageVsIconv, EveryCharacterEncodesAsIconvEncodesIt) {
  const Page page = GetParam();
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c == 0x98 && page.cp == CodePage::Cp1251) continue;  // our round-trip mapping of the undefined byte
    const std::string utf8 = EncodeUtf8(c);
    const auto theirs = Iconv(page.iconvName, "UTF-8", utf8);
    std::uint8_t byte = 0;
    const bool ok = UnicodeToCodePage(page.cp, c, &byte);
    if (theirs) {
      ASSERT_TRUE(ok) << page.iconvName << " U+" << std::hex << static_cast<unsigned>(c);
      ASSERT_EQ(*theirs, std::string(1, static_cast<char>(byte))) << std::hex << static_cast<unsigned>(c);
    } else {
      ASSERT_FALSE(ok) << page.iconvName << " U+" << std::hex << static_cast<unsigned>(c);
      ASSERT_EQ(Utf8ToCodePage(page.cp, utf8), "?");
    }
  }
}

TEST_P(CodePageVsIconv, AllBytesSurviveARoundTrip) {
  const Page page = GetParam();
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCodePage(page.cp, CodePageToUtf8(page.cp, all)), all);
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePageVsIconv,
                         ::testing::Values(Page{CodePage::Cp1251, "CP1251"}, Page{CodePage::Cp866, "CP866"}),
                         [](const auto& info) { return std::string(info.param.cp == CodePage::Cp866 ? "Cp866" : "Cp1251"); });

TEST(CodePage, RussianTextBothWays) {
  const std::string text = "Настройка системы: №5, «ёлка» — 20°";
  const std::string cp1251 = Utf8ToCp1251(text);
  EXPECT_EQ(cp1251.size(), Len(text));
  EXPECT_EQ(static_cast<unsigned char>(cp1251[0]), 0xCDu);  // Н
  EXPECT_EQ(Cp1251ToUtf8(cp1251), text);
  const std::string dos = "ПРИБОР ёЁ";
  EXPECT_EQ(Cp866ToUtf8(Utf8ToCp866(dos)), dos);
  EXPECT_EQ(static_cast<unsigned char>(Utf8ToCp866("П")[0]), 0x8Fu);
}

TEST(CodePage, UnmappableAndMalformedGetTheReplacement) {
  EXPECT_EQ(Utf8ToCp1251("a中b"), "a?b");
  EXPECT_EQ(Utf8ToCp1251("a中b", '_'), "a_b");
  EXPECT_EQ(Utf8ToCp866("€"), "?");                 // the euro sign exists in 1251 only
  EXPECT_EQ(Utf8ToCp1251("€"), "\x88");
  EXPECT_EQ(Utf8ToCp1251("x\xFFy"), "x?y");          // a malformed byte is no character
  EXPECT_EQ(Utf8ToCp1251("\xF0\x9F\x98\x80"), "?");  // beyond the basic plane
  EXPECT_EQ(Cp1251ToUtf8(""), "");
}

}  // namespace
}  // namespace stx
