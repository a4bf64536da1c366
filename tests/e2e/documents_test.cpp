// The documents of a run on the built-in rig, made by the real office from the program's own templates: the GT10,
// GT77 and PEL run a timed minute against the reference meter into the journal, and the documents page prints the
// report ("Печать") and the protocols by device ("Стендикс") into PDF files, which stay for the reader in the
// test's folder, rig_documents/report.pdf and rig_documents/protocol.pdf. Read back with pdftotext, each page has
// its headings apart and each meter's flow and error as the results window shows them from the journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "documents/prtdocf.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "tests/documents/report_text.h"
#include "tests/e2e/rig_program.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kCounterCom = 245;
constexpr int kDevCom = 247;
constexpr int kRefRow = 8;
const std::vector<int> kMeterRows = {1, 3, 4};  // GT10, GT77, PEL

class RigDocuments : public RigProgram {
 protected:
  RigDocuments() : RigProgram(kCounterCom, kDevCom) {}

  void SetUp() override {
    RigProgram::SetUp();
    if (HasFatalFailure()) return;
    PrepareTimedRun(kRefRow, kMeterRows, drive);
  }
  void TearDown() override {
    RigProgram::TearDown();
    EXPECT_FALSE(officetest::OfficeOfOursRunning());
  }

  // What the results window shows of each journal record, in the journal's order: its flow in l/min with 3
  // decimals and its error in % with 2.
  std::vector<std::pair<std::string, std::string>> Shown() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::vector<std::string>& rec : Journal()) {
      if (rec.size() < 13) continue;
      const double seconds = stx::Val(rec[10]), ref = stx::Val(rec[11]), dev = stx::Val(rec[12]);
      out.emplace_back(stx::Format(ref / seconds * 60, "0.000"), stx::Format((dev / ref - 1) * 100, "0.00"));
    }
    return out;
  }

  DriveC* drive = nullptr;
};

TEST_F(RigDocuments, TheJournalOfARunPrintsAsAReportAndProtocolsWithTheResultsWindowsFigures) {
  Command(SplMngF::kRun);
  ui->ExpectMsgBox(ui::Exactly("Занести результаты в протокол?"), ui::vbYes)
      .WithTitle(ui::Exactly("Протокол проливок"));
  ASSERT_TRUE(ToTheEnd()) << "the run never ended";
  Command(SplMngF::kSetup);
  ASSERT_TRUE(ui->VerifyScript());
  ASSERT_EQ(Journal().size(), kMeterRows.size());
  const std::vector<std::pair<std::string, std::string>> shown = Shown();
  ASSERT_EQ(shown.size(), kMeterRows.size());

  for (const char* t : {"WBReport.ots", "wbSpill.ots", "wbTune.ots"})
    fs::copy_file(std::string(STX_TEMPLATES) + "/" + t, Cfg().TemplateDir + "/" + t,
                  fs::copy_options::overwrite_existing);
  const std::string out = fs::absolute("rig_documents");
  fs::remove_all(out);
  fs::create_directories(out);

  Menu(4);  // "Документы"
  auto* docs = dynamic_cast<PrtDocF*>(AppWindows::DocWin().get());
  ASSERT_NE(docs, nullptr);
  ASSERT_EQ(docs->DataFile(), Cfg().ProtocolFile);
  VerifierName() = "Иванов";
  // The office of the commands, without a display.
  PrtDocF::GetShell().StartOffice = [] { return stx::office::lo::Start({.headless = true}); };

  PrtDocF::GetShell().PrintToFile = out + "/report.pdf";
  docs->CommandClick(0);  // "Печать"
  PrtDocF::GetShell().PrintToFile.clear();
  ASSERT_TRUE(ui->VerifyScript()) << "the report's command showed a box";
  ASSERT_TRUE(fs::exists(out + "/report.pdf"));

  docs->CommandClick(4);  // "Стендикс": the protocols by device, shown
  ASSERT_TRUE(ui->VerifyScript()) << "the protocols' command showed a box";
  ASSERT_TRUE(docs->ExcWB());
  const stx::office::Status printed = docs->ExcWB()->PrintOut(1, {}, out + "/protocol.pdf");
  EXPECT_TRUE(printed) << printed.error().description;
  ASSERT_TRUE(docs->ExcWB()->Close());
  ASSERT_TRUE(fs::exists(out + "/protocol.pdf"));

  for (const char* file : {"report.pdf", "protocol.pdf"}) {
    SCOPED_TRACE(file);
    const std::string text = reporttest::PdfText(out + "/" + file);
    EXPECT_TRUE(reporttest::HeadingsApart(text));
    // A page per meter in the journal's order, each with its record: the figures those of the results window.
    std::vector<std::pair<std::string, std::string>> printed;
    for (const reporttest::PrintedRecord& r : reporttest::Records(text)) printed.emplace_back(r.flow, r.error);
    EXPECT_EQ(printed, shown) << text;
    for (const std::vector<std::string>& rec : Journal())
      EXPECT_NE(text.find(rec[2] + " № " + rec[3]), std::string::npos) << rec[2] << " " << rec[3];
  }
}

}  // namespace
}  // namespace e2e
