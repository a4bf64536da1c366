// The service window of the series-1xx meter against its simulated meter: its own measured-value rows and lamps,
// the full change journal announced before the window shows, and its opening through the driver with the main
// window's tool bar held.
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "drivers/multichannel/dk1xx/viewfdk1xx.h"
#include "drivers/multichannel/register.h"
#include "mc_fixture.h"
#include "platform/basic/variant.h"
#include "platform/ui/input.h"

namespace mctest {
namespace {

class View1Test : public Mc1xxLineTest {
 protected:
  std::unique_ptr<ViewFDK1xx> Open(int link) {
    snr->Link(link);
    dk1.DecodeConfig(-1);
    auto w = std::make_unique<ViewFDK1xx>(dk1);
    w->CreateView(*snr);
    return w;
  }
};

const std::string kJournalFull =
    "     П Р Е Д У П Р Е Ж Д Е Н И Е ! ! !\r\n\r\nВ ПРИБОРЕ ПЕРЕПОЛНИЛСЯ ЖУРНАЛ ИЗМЕНЕНИЙ.\r\n\r\n"
    "НИЧЕГО ЗАПИСАТЬ В НЕГО НЕ ПОЛУЧИТСЯ!\r\n\r\n     ПРИБОР НЕСЕМ В РЕМОНТ!!!";

TEST_F(View1Test, RowsLampsAndJournal) {
  for (int journal : {540, 541}) {
    SCOPED_TRACE(journal);
    meter.SetInput(324, static_cast<uint16_t>(journal));
    // The warning, and no other box, for a full journal; an unused expectation fails the test.
    if (journal > 540) ui->ExpectMsgBox(ui::Exactly(kJournalFull), ui::vbOK);
    auto w = Open(1);
    EXPECT_TRUE(w->Topmost());
    EXPECT_EQ(w->mRowMode, 0);
    EXPECT_EQ(w->mRowJournal, 1);
    EXPECT_EQ(w->ParamExt.ItemColorVal(w->mRowJournal),
              journal > 540 ? ViewFDK1xx::kDarkRed : w->ParamExt.ColorValueLock());
    EXPECT_EQ(w->ParamDev.Item(w->mRowConfig)->ListVal(), std::vector<std::string>{"Многоканальный"});
    EXPECT_EQ(w->ParamDev.Text(w->mRowUnOut), std::to_string(dk1.SelUnOut(0) + 1));
    ASSERT_EQ(w->lblErr.UBound(), 10);
    EXPECT_NEAR(w->lblErr[1].Left() - w->lblErr[0].Left(), 5760 / 11.5, 0.01);
    EXPECT_NEAR(w->lblErr[10].Left(), 13169, 1);
    EXPECT_EQ(w->lblErr[10].ToolTipText(), "Кратковременная потеря УЗС");
    // One channel: the first lamps lose the second channel's meaning.
    EXPECT_EQ(w->lblErr[1].ToolTipText(), "???");
    EXPECT_EQ(w->ParamExt.Text(w->mRowModif), "Двухканальный");
  }
}

TEST_F(View1Test, WriteSendsNothingUnchangedAndTheMedianAsItsEntry) {
  meter.SetInput(210, 2);
  auto w = Open(1);
  meter.ClearRequests();
  w->ParamDev.OnCmdPress(w->mCmdWrite);
  EXPECT_TRUE(meter.Requests().empty()) << ::testing::PrintToString(Reqs(meter.Requests()));
  for (int entry : {7, 0}) {
    SCOPED_TRACE(entry);
    w->ParamDev.Value(w->mRowMedian, stx::Variant::FromLong(entry));
    w->ParamDev.OnCmdPress(w->mCmdWrite);
    ASSERT_TRUE(w->DevRead());
    EXPECT_EQ(dk1.MRegWChr(39), entry);
    EXPECT_EQ(w->ParamDev.Text(w->mRowMedian), std::to_string(2 * entry + 1));
  }
}

TEST_F(View1Test, TheDriverHoldsTheToolBarWhileTheWindowIsOpen) {
  McDrivers::Register();
  std::vector<bool> bar;
  DevCore().MainBarEnabled = [&](bool on) { bar.push_back(on); };
  bool shown = false;
  ui->ExpectModal("ViewFDK1xx", [&](ui::Form& f) {
    shown = true;
    EXPECT_EQ(bar, std::vector<bool>{false});
    ui::input::Close(f);
  });
  dk1.ViewDev(*snr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(bar, (std::vector<bool>{false, true}));
  EXPECT_GT(WinPos()[ViewFDK1xx::kSlot].Width, 0);
  DevCore().MainBarEnabled = nullptr;
  drv::RegisterView(OvDK1xxC::kTypeCode, nullptr);
}

}  // namespace
}  // namespace mctest
