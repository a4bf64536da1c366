// The mass meter's float packing in its four byte orders, the unit factors of its HART codes, and the opening of a
// named sheet of a workbook held by the keeper (on the recording office).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/handlewb.h"
#include "base/splpubv_mass.h"
#include "platform/office/recording.h"
#include "platform/ui/testing/ui_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Splits the text on white space and reads each token as one base-16 byte, so "01 10" becomes {1,
// 16}. Empty text gives an empty list, and a token that does not start with a hexadecimal digit
// makes std::stoul throw, which fails the test.
Bytes Hex(const std::string& s) {
  std::istringstream in(s);
  Bytes b;
  std::string tok;
  while (in >> tok) b.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
  return b;
}

// One write of a single float. The register stands in the frame high byte first: reg 1100 is
// 0x044C, hence the bytes 04 4C after the function byte 10.
struct WriteCase {
  int mode;
  float value;
  int reg;
  const char* frame;  // without byte 0's node: the whole frame for node 1
};

// With 1.0f as 3F 80 00 00 in order 0, order 1 swaps the two words (00 00 3F 80), order 2 swaps
// the bytes inside each word (80 3F 00 00), and order 3 reverses all four. The order touches only
// the data bytes; register, register count and byte count stay high byte first.
TEST(MbWriteRaw, FramesInTheFourByteOrders) {
  const WriteCase cases[] = {
      {0, 250.0f, 1100, "01 10 04 4C 00 02 04 43 7A 00 00 F1 57"},
      {1, 1.0f, 100, "01 10 00 64 00 02 04 00 00 3F 80 E4 24"},
      {2, 1.0f, 100, "01 10 00 64 00 02 04 80 3F 00 00 ED B8"},
      {3, 1.0f, 100, "01 10 00 64 00 02 04 00 00 80 3F D5 A4"},
      {0, 2016.0f, 1100, "01 10 04 4C 00 02 04 44 FC 00 00 11 CA"},
      // An order the transmitter should not hold packs as order 0.
      {7, 250.0f, 1100, "01 10 04 4C 00 02 04 43 7A 00 00 F1 57"},
      {-1, 250.0f, 1100, "01 10 04 4C 00 02 04 43 7A 00 00 F1 57"},
  };
  for (const auto& c : cases) {
    // The buffer must already hold the node number, since MbWriteRaw appends the remainder of the
    // frame behind it. One float gives 13 bytes in all.
    Bytes f{1};
    SplPubV::MbWriteRaw(c.mode, f, c.reg, std::span<const float>(&c.value, 1));
    EXPECT_EQ(f, Hex(c.frame)) << "mode " << c.mode << " value " << c.value;
  }
}

// The modes run from -1 to 4, so writer and reader must also agree on how they treat an order
// outside 0 to 3. Exact equality is right even for -1.5e-3f, because the bits are only moved and
// nothing is calculated.
TEST(MbReadRaw, EachOrderReadsBackWhatItWrote) {
  const std::vector<float> values = {250.0f, -1.5e-3f, 1234.5678f};
  for (int mode = -1; mode <= 4; ++mode) {
    Bytes f{1};
    SplPubV::MbWriteRaw(mode, f, 0, values);
    // A read reply carrying the same data bytes: [node, 3, byte count, data..., CRC].
    Bytes reply{1, 3, static_cast<uint8_t>(4 * values.size())};
    // The data of a write frame begins after 7 bytes (node, function, two of register, two of
    // count, one byte count) and ends before the two CRC bytes. Three floats leave 12 bytes to
    // copy.
    reply.insert(reply.end(), f.begin() + 7, f.end() - 2);
    // Zeros fill the two CRC places. The values are still expected back, so the caller cannot
    // count on MbReadRaw to check the CRC.
    reply.push_back(0);
    reply.push_back(0);
    std::vector<float> back(3, 0.0f);
    EXPECT_EQ(SplPubV::MbReadRaw(mode, reply, back), 3) << mode;
    EXPECT_EQ(back, values) << mode;
  }
}

TEST(MbReadRaw, RefusesWhatItCannotHoldAndStoresNothing) {
  struct Case {
    const char* what;
    Bytes reply;
    size_t capacity;
  };
  // The byte count 08 announces two floats: the first reply has them but the destination takes
  // one, the second brings only four data bytes. In the exception reply the function byte is 83,
  // which is 3 with its high bit set.
  const Case cases[] = {
      {"more values than the destination holds", Hex("01 03 08 43 7A 00 00 43 7A 00 00 00 00"), 1},
      {"a byte count beyond the bytes that arrived", Hex("01 03 08 43 7A 00 00"), 4},
      {"an exception reply", Hex("01 83 02 C0 F1"), 4},
      {"shorter than its header", Hex("01 03"), 4},
  };
  for (const auto& c : cases) {
    for (int mode = 0; mode < 4; ++mode) {
      // The 7.0f fill is a marker: if a refused reply stored even its first value before returning
      // -1, the comparison below would show it.
      std::vector<float> dest(c.capacity, 7.0f);
      EXPECT_EQ(SplPubV::MbReadRaw(mode, c.reply, dest), -1) << c.what << ", mode " << mode;
      EXPECT_EQ(dest, std::vector<float>(c.capacity, 7.0f)) << c.what;
    }
  }
  // The reply in order 1: 00 00 3F 80 is 1.0.
  std::vector<float> one(1);
  EXPECT_EQ(SplPubV::MbReadRaw(1, Hex("01 03 04 00 00 3F 80 00 00"), one), 1);
  EXPECT_EQ(one[0], 1.0f);
}

// The flag selects the table, since the same code means different things in each: 17 gives 1 for
// volume and 0 for mass, while 70 gives 0 for volume and 1000 for mass. A factor of 0 marks a code
// that the chosen table does not have.
TEST(UnitFactor, HartCodesPerLitreAndPerKilogram) {
  struct Case {
    bool volume;
    int code;
    double factor;
  };
  const Case cases[] = {
      {true, 15, 0.035314667},
      {true, 130, 0.035314667},
      {true, 16, 0.264172053},
      {true, 235, 0.264172053},
      {true, 17, 1},
      {true, 138, 1},
      {true, 18, 0.219969157},
      {true, 137, 0.219969157},
      {true, 19, 0.001},
      {true, 131, 0.001},
      {true, 132, 0.00629},
      {true, 135, 0.00629},
      {true, 70, 0},
      {true, 253, 0},
      {false, 70, 1000},
      {false, 72, 1000},
      {false, 73, 1},
      {false, 75, 1},
      {false, 76, 1},
      {false, 77, 0.001},
      {false, 80, 2.204622622},
      {false, 83, 2.204622622},
      {false, 84, 0.001102311},
      {false, 86, 0.001102311},
      {false, 87, 0.000984207},
      {false, 88, 0.000984207},
      {false, 17, 0},
      {false, 89, 0},
      {false, 69, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplPubV::UnitFactor(c.volume, c.code), c.factor) << (c.volume ? "volume " : "mass ") << c.code;
}

// ---------------------------------------------------------------------------------------------------- OpenWorkbook
class OpenWorkbookTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("stx-openwb-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    WorkbookWrapper() = std::make_shared<HandleWB>();
    // Each application the starter makes is also kept in apps, so a test can tell whether an
    // office was started at all and can read its log after the keeper has let go of it.
    SplPubV::SetOfficeStarter([this]() -> stx::office::Result<std::shared_ptr<stx::office::Application>> {
      auto app = stx::office::RecordingApplication::Create();
      apps.push_back(app);
      return std::shared_ptr<stx::office::Application>(app);
    });
  }
  // The starter captures this fixture, so it has to be cleared before the fixture is destroyed.
  // The keeper is released first, while the directory with its files still exists.
  void TearDown() override {
    WorkbookWrapper().reset();
    SplPubV::SetOfficeStarter(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // The file really exists on disk, closed by the end of the statement, but holds only "x". The
  // recording office nevertheless opens it as a workbook with a Sheet1, unless SetFileFormat says
  // otherwise.
  std::string File(const std::string& name) {
    const std::string p = dir_ / name;
    std::ofstream(p) << "x";
    return p;
  }
  std::vector<std::shared_ptr<stx::office::RecordingApplication>> apps;

 private:
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  std::filesystem::path dir_;
};

TEST_F(OpenWorkbookTest, WithoutCreateAMissingFileOrSheetGivesNone) {
  EXPECT_EQ(SplPubV::OpenWorkbook((std::filesystem::temp_directory_path() / "no-such.xls").string(), "1", false, ""),
            nullptr);
  EXPECT_EQ(WorkbookWrapper()->WB(), nullptr);
  EXPECT_TRUE(apps.empty()) << "no office for a file that is not there";

  const std::string f = File("a.xls");
  EXPECT_EQ(SplPubV::OpenWorkbook(f, "777", false, ""), nullptr);
  EXPECT_EQ(WorkbookWrapper()->WB(), nullptr) << "the workbook without the sheet is closed";
  // The same file opens again after the failed request, which shows that the refusal left the
  // keeper usable.
  auto sheet = SplPubV::OpenWorkbook(f, "Sheet1", false, "");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Name().value_or(""), "Sheet1");
}

TEST_F(OpenWorkbookTest, CreateMakesAddsOrEmptiesTheSheetAfterTheQuestion) {
  const std::string missing = (std::filesystem::temp_directory_path() / "stx-openwb-new.xls").string();
  auto created = SplPubV::OpenWorkbook(missing, "3112233", true, "");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Name().value_or(""), "3112233");
  ASSERT_NE(WorkbookWrapper()->WB(), nullptr);
  EXPECT_EQ(WorkbookWrapper()->WB()->SheetsCount(), 1);
  // Empties the keeper, so that the next part starts without a held workbook.
  WorkbookWrapper()->CloseWB(false);

  const std::string f = File("b.xls");
  auto added = SplPubV::OpenWorkbook(f, "42", true, "Заменить?");
  ASSERT_NE(added, nullptr);
  const auto wb = WorkbookWrapper()->WB();
  // The existing file brings Sheet1, and "42" is added to it. No answer is prepared for the
  // question here, because there is no old sheet to replace.
  EXPECT_EQ(wb->SheetsCount(), 2) << "a sheet after the last";
  ASSERT_TRUE(added->Cells(1, 1).value()->Value(stx::Variant("old")));

  // The same file again: the held workbook is reused, and the question decides.
  ui->ExpectMsgBox(stx::ui::Exactly("Заменить?"), stx::ui::vbYes);
  auto again = SplPubV::OpenWorkbook(f, "42", true, "Заменить?");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(WorkbookWrapper()->WB(), wb) << "reused without closing";
  EXPECT_TRUE(again->Cells(1, 1).value()->CellValue().value().IsEmpty()) << "Yes empties the sheet";

  // The local wb keeps the workbook object alive after the keeper drops it, so its closed state
  // can still be checked.
  ui->ExpectMsgBox(stx::ui::Exactly("Заменить?"), stx::ui::vbNo);
  EXPECT_EQ(SplPubV::OpenWorkbook(f, "42", true, "Заменить?"), nullptr);
  EXPECT_EQ(WorkbookWrapper()->WB(), nullptr) << "No closes the workbook";
  EXPECT_FALSE(wb->IsOpen());
}

// A file the office reads as no workbook (a text) is not taken, with or without create: no new workbook is made in its
// place, nothing is saved, and the reason is given.
TEST_F(OpenWorkbookTest, AFileThatIsNoWorkbookIsNotTaken) {
  const std::string f = File("text.xls");
  // Replaces the fixture's starter to have this one path reported as CSV. It must still fill apps,
  // because the checks below read the latest application from there.
  SplPubV::SetOfficeStarter([this, f]() -> stx::office::Result<std::shared_ptr<stx::office::Application>> {
    auto app = stx::office::RecordingApplication::Create();
    app->SetFileFormat(f, stx::office::xlCSV);
    apps.push_back(app);
    return std::shared_ptr<stx::office::Application>(app);
  });
  for (bool create : {true, false}) {
    // Declared inside the loop so that the second pass cannot succeed on the text left by the
    // first.
    std::string refused;
    EXPECT_EQ(SplPubV::OpenWorkbook(f, "42", create, "Заменить?", &refused), nullptr);
    EXPECT_EQ(refused, "Файл " + f + " не является книгой Excel.");
    EXPECT_EQ(WorkbookWrapper()->WB(), nullptr);
    ASSERT_FALSE(apps.empty());
    EXPECT_TRUE(apps.back()->HasQuit());
    for (const std::string& e : apps.back()->Log()) {
      EXPECT_FALSE(e.starts_with("Save ") || e.starts_with("SaveAs") || e.starts_with("Add")) << e;
    }
  }
}

TEST_F(OpenWorkbookTest, AnotherFileClosesTheHeldOneWithItsChanges) {
  const std::string a = File("a.xls"), b = File("b.xls");
  auto sa = SplPubV::OpenWorkbook(a, "Sheet1", false, "");
  ASSERT_NE(sa, nullptr);
  const auto wa = WorkbookWrapper()->WB();
  // The change gives the workbook something to save when the second file pushes it out.
  ASSERT_TRUE(sa->Cells(1, 1).value()->Value(stx::Variant(1.0)));
  auto sb = SplPubV::OpenWorkbook(b, "Sheet1", false, "");
  ASSERT_NE(sb, nullptr);
  EXPECT_FALSE(wa->IsOpen());
  // The first application is the one that opened a.xls, so the save of that file is looked for in
  // its log.
  const auto& log = apps.front()->Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& e) { return e == "Save " + a; }))
      << "saved before it closed";
}

TEST_F(OpenWorkbookTest, WithoutAnOfficeThereIsNoSheet) {
  // The starter returns an error in place of an application. Even with create set, neither an
  // existing file nor a path in an absent directory may then yield a sheet.
  SplPubV::SetOfficeStarter([] {
    return stx::office::Result<std::shared_ptr<stx::office::Application>>(stx::office::Error{429, "", ""});
  });
  EXPECT_EQ(SplPubV::OpenWorkbook(File("c.xls"), "1", true, ""), nullptr);
  EXPECT_EQ(SplPubV::OpenWorkbook("/no/such/dir/x.xls", "1", true, ""), nullptr);
}

}  // namespace
