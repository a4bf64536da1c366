// The device record: the rules of its lets, the modification code, clearing, and the device operations it
// forwards to its driver with the boxes they show.
#include "barcode/catalogue.h"
#include "device_fixture.h"
#include "link/device/kpguard.h"

namespace devtest {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts from a freshly constructed
// record and no let carries over.
class SensorTest : public DeviceTest {
 protected:
  OvSensor snr;
};

TEST_F(SensorTest, ConstructionGivesTheDefaults) {
  EXPECT_EQ(snr.Connected(), 0);
  EXPECT_EQ(snr.UnOutN(), -1);
  EXPECT_TRUE(snr.CanReverse());
  EXPECT_TRUE(snr.CanRdWOut());
  EXPECT_EQ(snr.LinkVar(), 3);
  EXPECT_EQ(snr.ChgDmrLst(), -1);
  EXPECT_EQ(snr.BdRate(), 19200);
  EXPECT_EQ(snr.CoeffVa(), 1);
  EXPECT_EQ(snr.UseRangePrj(), -1);
  EXPECT_EQ(snr.UseRangeDev(), -1);
  EXPECT_EQ(snr.TotalTM(), -1);
  EXPECT_EQ(snr.InterTM(), -1);
  EXPECT_EQ(snr.CRC16LSTnr(), -1);
  EXPECT_EQ(snr.ImpulseWOutVal(), 1.0f);
  EXPECT_EQ(snr.DiameterTxt(), "");
  // The six entries with their identifiers and types, in order.
  const std::pair<std::shared_ptr<OvLbMod::ParamC>, std::pair<int, int>> entries[] = {
      {snr.DevNum(), {2, OvLbMod::ptText}},     {snr.Diameter(), {3, OvLbMod::ptSingle}},
      {snr.ImpulseWOut(), {5, OvLbMod::ptSingle}}, {snr.Kprm(), {7, OvLbMod::ptSingle}},
      {snr.Pprm(), {11, OvLbMod::ptSingle}},    {snr.DrtReal(), {15, OvLbMod::ptInteger}},
  };
  for (const auto& [entry, idType] : entries) {
    // This must be an ASSERT: the next checks dereference the entry, and a null one would crash
    // the run instead of failing the test.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Id(), idType.first);
    EXPECT_EQ(entry->VType(), idType.second);
  }
}

TEST_F(SensorTest, LetsClampReplaceOrIgnore) {
  // The shift is kept in half steps. 2.2 doubled is 4.4, rounded 4, giving 2.0; -0.3 doubled is
  // -0.6, rounded -1, giving -0.5. 2.25 sits exactly between two steps and goes up to 2.5, where
  // rounding half to even would give 2.0.
  snr.TimeShift(2.2f);
  EXPECT_EQ(snr.TimeShift(), 2.0f);
  snr.TimeShift(2.25f);
  EXPECT_EQ(snr.TimeShift(), 2.5f);
  snr.TimeShift(-0.3f);
  EXPECT_EQ(snr.TimeShift(), -0.5f);

  // Two rows make 0 and 1 the valid indices. An index past the end or below zero is replaced by
  // -1, not ignored, which is why a valid 1 is let before each bad value.
  Crc16List() = {{"A", 1, 2, 0}, {"B", 3, 4, 0}};
  snr.CRC16LSTnr(1);
  EXPECT_EQ(snr.CRC16LSTnr(), 1);
  snr.CRC16LSTnr(2);
  EXPECT_EQ(snr.CRC16LSTnr(), -1);
  snr.CRC16LSTnr(1);
  snr.CRC16LSTnr(-2);
  EXPECT_EQ(snr.CRC16LSTnr(), -1);

  // Both addresses are turned away and leave 0 in NetAddr and NetAddr0, so the 5 below still
  // counts as the first valid one.
  snr.NetAddr(0);
  snr.NetAddr(247);
  EXPECT_EQ(snr.NetAddr(), 0);
  EXPECT_EQ(snr.NetAddr0(), 0);
  snr.NetAddr(5);
  snr.NetAddr(9);
  EXPECT_EQ(snr.NetAddr(), 9);
  EXPECT_EQ(snr.NetAddr0(), 5) << "only the first valid address becomes NetAddr0";

  // Only the sign of a direction counts, so -5 becomes -1. With CanReverse off the same let gives
  // 1, even though the record held -1 until then.
  snr.Direction(-5);
  EXPECT_EQ(snr.Direction(), -1);
  EXPECT_TRUE(snr.Reverse());
  snr.CanReverse(false);
  snr.Direction(-5);
  EXPECT_EQ(snr.Direction(), 1);

  snr.UnOutN(9);
  EXPECT_EQ(snr.UnOutN(), -1);
  snr.UnOutN(8);
  EXPECT_EQ(snr.UnOutN(), 8);
  // The lets differ in what they do with a bad value: SignalMode and RequestN keep the earlier
  // one, UseRangeDev cuts to -1 or 1, and MaxQ and DevVer stop at 0.
  snr.SignalMode(3);
  snr.SignalMode(6);
  EXPECT_EQ(snr.SignalMode(), 3);
  snr.UseRangeDev(5);
  EXPECT_EQ(snr.UseRangeDev(), 1);
  snr.UseRangeDev(-5);
  EXPECT_EQ(snr.UseRangeDev(), -1);
  snr.UseRangePrj(-7);
  EXPECT_EQ(snr.UseRangePrj(), -1);
  snr.RequestN(42);
  snr.RequestN(-1);
  EXPECT_EQ(snr.RequestN(), 42);
  snr.GrNum(-9);
  EXPECT_EQ(snr.GrNum(), -1);
  snr.BdRate(10000);
  EXPECT_EQ(snr.BdRate(), 9600);
  snr.MaxQ(-1);
  EXPECT_EQ(snr.MaxQ(), 0);
  snr.DevVer(-3);
  EXPECT_EQ(snr.DevVer(), 0);

  // The index counts from 1: index 1 is the first element, 0, and index 2 is the 12.
  // ConChIndexStored keeps the index that was let, while ConChIndex gives 0 when the channel
  // behind it is not set.
  CommonLinkCh() = {0, 12, 0};
  snr.ConChIndex(4);
  EXPECT_EQ(snr.ConChIndexStored(), 0);
  snr.ConChIndex(1);
  EXPECT_EQ(snr.ConChIndex(), 0) << "common channel 1 is not set";
  EXPECT_EQ(snr.ConChIndexStored(), 1);
  snr.ConChIndex(2);
  EXPECT_EQ(snr.ConChIndex(), 2);
}

TEST_F(SensorTest, BarCode1PadsTheSerialAndStampsMonthYearAndRequest) {
  snr.DevNumTxt("123");
  snr.RequestN(42);
  using namespace std::chrono;
  // The code is seven places of serial, two of month, two of year and five of request: NNNN123,
  // 03, 24, 00042. A short serial is filled with N on the left, a long one keeps its last seven
  // characters, and the day does not appear.
  EXPECT_EQ(snr.BarCode1(year{2024} / March / 5), "NNNN123032400042");
  snr.DevNumTxt("ab123456789");
  EXPECT_EQ(snr.BarCode1(year{2024} / March / 5), "3456789032400042");
  EXPECT_EQ(snr.BarCode2(), "") << "no catalogue variant";
}

TEST_F(SensorTest, ModificationCodeIsNormalised) {
  snr.DMode("");
  EXPECT_EQ(snr.DMode(), "");
  // Latin look-alikes become Cyrillic; case and blanks go.
  snr.DMode("  abc-mx ");
  // The expected letters are Cyrillic although they look Latin; retyped on a Latin layout the
  // comparison would fail.
  EXPECT_EQ(snr.DMode(), "АВС-МХ");
  EXPECT_EQ(snr.DType(), 0);
  EXPECT_EQ(snr.StripOk(), 0);
  // The prefix of a text that is no catalogue variant is lost; a trailing star stays.
  snr.DMode("ЖЕВ-XYZ*");
  // Of XYZ only the X is exchanged for its Cyrillic look-alike; Y and Z stay as typed.
  EXPECT_EQ(snr.DMode(), "ХYZ*");
}

TEST_F(SensorTest, ACatalogueVariantGetsItsOrderObject) {
  BarCodeM::BuildCatalogue();
  // Find a row whose family has order options (its code is the whole modification text).
  std::string variant;
  // LstDMLast is the last valid index, not a count, hence the <=. The loop ends at the first match
  // because variant is then no longer empty.
  for (int32_t i = 0; i <= BarCodeM::LstDMLast() && variant.empty(); ++i) {
    const auto& row = BarCodeM::LstDM(i);
    if (!row.Code.empty() && row.Family == "40") variant = row.Code;
  }
  ASSERT_FALSE(variant.empty());
  // The star is no part of the catalogue code, yet the variant is found and the star stays at the
  // end. DType becomes the family's number and StripOk -1, against 0 and 0 for a text outside the
  // catalogue.
  snr.DMode(variant + "*");
  EXPECT_EQ(snr.DType(), 40);
  EXPECT_EQ(snr.StripOk(), -1);
  EXPECT_EQ(snr.DMode().back(), '*');
  EXPECT_FALSE(snr.BarCode2().empty());
  // Emptying the code also drops the order: BarCode2 is empty again and a parameter reads as 0
  // instead of failing.
  snr.DMode("");
  EXPECT_EQ(snr.DType(), 0);
  EXPECT_EQ(snr.BarCode2(), "");
  EXPECT_EQ(snr.BarCodePrmV(0), 0);
}

TEST_F(SensorTest, ADiameterChangeRebuildsTheOrderOfTheDiameterPairFamily) {
  BarCodeM::BuildCatalogue();
  std::string variant;
  for (int32_t i = 0; i <= BarCodeM::LstDMLast() && variant.empty(); ++i)
    if (BarCodeM::LstDM(i).Family == "273") variant = BarCodeM::LstDM(i).Code;
  ASSERT_FALSE(variant.empty());
  // The size goes in before the code, so the first order is formed for 100 and the later let of 48
  // is a real change.
  snr.DiameterVal(100);
  snr.DMode(variant);
  ASSERT_EQ(snr.DType(), 273);
  const int32_t before = snr.BarCodePrmV(1);
  // Without this guard the check for 2 below could pass with no rebuild at all.
  ASSERT_NE(before, 2);
  snr.DiameterVal(48);  // nearest nominal size 50
  // The record keeps 48 as given; the nominal size 50 serves only to choose the catalogue
  // defaults.
  EXPECT_EQ(snr.DiameterVal(), 48.0f);
  EXPECT_EQ(snr.BarCodePrmV(1), 2) << "the catalogue defaults follow the new size";
  snr.DiameterVal(48);
  EXPECT_EQ(snr.BarCodePrmV(1), 2);
}

TEST_F(SensorTest, ClearFalseKeepsIdentityOfTheRow) {
  snr.EntryNum(7);
  snr.ConChannel(9);
  snr.NetAddr(4);
  snr.DevNumTxt("555");
  snr.SnrNum("S1");
  snr.BdRate(9600);
  snr.Imin(4);
  snr.GrNum(2);
  snr.Link(2);
  snr.LinkVar(1);
  snr.KTxt("1.5");
  // The partial clear keeps the channel, serial, sensor number, rate, Imin and group, but puts
  // LinkVar back to its constructed 3 and empties K together with MainK.
  snr.Clear(false);
  EXPECT_EQ(snr.ConChannel(), 9);
  EXPECT_EQ(snr.DevNumTxt(), "555");
  EXPECT_EQ(snr.SnrNum(), "S1");
  EXPECT_EQ(snr.BdRate(), 9600);
  EXPECT_EQ(snr.Imin(), 4);
  EXPECT_EQ(snr.GrNum(), 2);
  EXPECT_EQ(snr.LinkVar(), 3);
  EXPECT_EQ(snr.KTxt(), "");
  EXPECT_EQ(snr.MainK(), "");
  // A second address is let so that the full clear can be told apart: it must return to the first
  // one, 4, and not keep 8. The channel likewise goes from 9 to the entry number, 7.
  snr.NetAddr(8);
  snr.Clear(true);
  EXPECT_EQ(snr.ConChannel(), 7) << "the row's own input";
  EXPECT_EQ(snr.NetAddr(), 4) << "the first address the row was given";
  EXPECT_EQ(snr.DevNumTxt(), "");
  EXPECT_EQ(snr.BdRate(), 19200);
  EXPECT_EQ(snr.GrNum(), 0);
}

TEST_F(SensorTest, KAndPFollowIntoMainOnlyWithoutRanges) {
  snr.KTxt("1.25");
  EXPECT_EQ(snr.MainK(), "1.25");
  snr.PVal(0.5f);
  EXPECT_EQ(snr.MainP(), "0.5");
  // From here K no longer reaches MainK: the let of 2 changes KVal, while MainK keeps the 1.25 it
  // got before ranges were in use.
  snr.UseRangePrj(1);
  snr.KTxt("2");
  EXPECT_EQ(snr.MainK(), "1.25");
  EXPECT_EQ(snr.KVal(), 2.0f);
}

TEST_F(SensorTest, FeatureOfTheLimMeterNamesItsTransducer) {
  PutDriver(16, 500, 60);
  snr.Connected(16);
  snr.Feature(1);
  EXPECT_EQ(snr.OverPrm(), "Д-619");
  snr.Feature(-1);
  EXPECT_EQ(snr.OverPrm(), "");
  PutDriver(12, 2000, 20);
  snr.Connected(12);
  // With this driver the feature lives in the third field of OverPrm. The first two must survive
  // each let, and 5 is stored as 1.
  snr.OverPrm("a|b|0");
  snr.Feature(5);
  EXPECT_EQ(snr.OverPrm(), "a|b|1");
  snr.Feature(0);
  EXPECT_EQ(snr.OverPrm(), "a|b|0");
}

TEST_F(SensorTest, ModelNameChoosesTheChecksumRowThroughTheDriver) {
  Crc16List() = {{"ALPHA", 0x1234, 5, 0}, {"БЕТА", 0x4321, 6, 0}};
  snr.DevName("Прибор БЕТА-2");
  EXPECT_EQ(snr.CRC16LSTnr(), -1) << "without a driver only the name is stored";
  auto drv = PutDriver(3);
  drv->devVer = 4;
  snr.Connected(3);
  // The name is let again because the first let, made without a driver, chose no row. "Прибор
  // БЕТА-2" contains the second row's name, so the index is 1, and DevVer takes the driver's 4.
  snr.DevName("Прибор БЕТА-2");
  EXPECT_EQ(snr.CRC16LSTnr(), 1);
  EXPECT_EQ(snr.DevVer(), 4);
  // The sum is respaced and its x drops out. No list name occurs in the result, so the row chosen
  // before is given up for -1.
  snr.DevName("=3+x+5");
  EXPECT_EQ(snr.DevName(), "= 3 + 5");
  EXPECT_EQ(snr.CRC16LSTnr(), -1);
}

TEST_F(SensorTest, StandardSettingsRequestStaysOnlyWhileTheDriverAccepts) {
  auto drv = PutDriver(3);
  snr.Connected(3);
  snr.StandartSet(5);
  EXPECT_EQ(snr.StandartSet(), 1);
  snr.StandartSet(-2);
  EXPECT_EQ(snr.StandartSet(), -1);
  // A driver that refuses turns the request into 0, although it was let as 1.
  drv->standartSet = false;
  snr.StandartSet(1);
  EXPECT_EQ(snr.StandartSet(), 0);
  drv->standartSet = true;
  snr.StandartSet(1);
  // An empty modification code leaves the request alone.
  snr.DMode("");
  EXPECT_EQ(snr.StandartSet(), 1);
  // A failed write leaves -1 in the request, a successful one clears it to 0.
  drv->writeStd = false;
  EXPECT_FALSE(snr.WriteStd("m"));
  EXPECT_EQ(snr.StandartSet(), -1);
  drv->writeStd = true;
  EXPECT_TRUE(snr.WriteStd("m"));
  EXPECT_EQ(snr.StandartSet(), 0);
}

// ---- device operations and their boxes ----

class OperationTest : public SensorTest {
 protected:
  void SetUp() override {
    // The tests keep this pointer to set the driver's answers and to read which calls reached it.
    drv = PutDriver(3);
    snr.Connected(3);
    snr.DevName("ЭМ-1");
    snr.DevNumTxt("777");
    snr.NetAddr(300 - 250);
    DevCore().ShowMsg = [this](const std::string& t) { shown.push_back(t); };
  }
  std::shared_ptr<TestDriver> drv;
  std::vector<std::string> shown;
};

TEST_F(OperationTest, CheckConnectAddressesTheDeviceAndReportsSilence) {
  EXPECT_EQ(snr.CheckConnect(true), 0);
  // The driver gets name and serial joined without a separator, unlike the text in the box.
  EXPECT_EQ(drv->lastDis, "ЭМ-1777");
  EXPECT_EQ(drv->nodes.back(), 50);
  drv->checkConnect = -1;
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи с прибором\r\nЭМ-1, зав. №777"), ui::vbOK)
      .WithTitle(ui::Exactly("CheckConnect"));
  EXPECT_EQ(snr.CheckConnect(true), -1);
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbExclamation | ui::vbSystemModal);
  EXPECT_EQ(snr.CheckConnect(false), -1) << "no box without flagmsg";
}

TEST_F(OperationTest, ReadWithoutDirectionTakesTheDevicesDirection) {
  drv->drtReal = -1;
  EXPECT_TRUE(snr.ReadRSV(true, true));
  EXPECT_EQ(snr.Direction(), -1);
  EXPECT_TRUE(ui->Boxes().empty());
  // The empty second text takes the progress message away once the read is over.
  EXPECT_EQ(shown, (std::vector<std::string>{"\r\n Читаем параметры из прибора \r\n", ""}));
  EXPECT_EQ(drv->calls.back(), "ReadRSV TT");
}

TEST_F(OperationTest, ReadShowsADirectionThatDiffers) {
  snr.Direction(1);
  drv->drtReal = -1;
  ui->ExpectMsgBox(ui::Exactly("Реальное направление потока\r\nне соответствует заданному!\r\n"
                               "Задано 1 (Прямое)\r\nРеально -1 (Обратное)"),
                   ui::vbOK);
  EXPECT_TRUE(snr.ReadRSV(true, false));
  // 0 is labelled "Прямое" just like 1, but the numbers are compared, so the box still appears.
  // The read succeeds all the same, and the direction that was set stays.
  drv->drtReal = 0;
  ui->ExpectMsgBox(ui::Exactly("Реальное направление потока\r\nне соответствует заданному!\r\n"
                               "Задано 1 (Прямое)\r\nРеально 0 (Прямое)"),
                   ui::vbOK);
  EXPECT_TRUE(snr.ReadRSV(true, false));
  // Directions that agree still bring a notice when both are reverse, this time without the
  // exclamation icon.
  snr.Direction(-1);
  drv->drtReal = -1;
  ui->ExpectMsgBox(ui::Exactly("Обратное направление потока!"), ui::vbOK);
  EXPECT_TRUE(snr.ReadRSV(true, false));
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbSystemModal);
}

TEST_F(OperationTest, FailedReadAndWriteNameTheDevice) {
  drv->readRSV = false;
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи при чтении прибора\r\nЭМ-1, зав. №777"), ui::vbOK)
      .WithTitle(ui::Exactly("ReadRSV"));
  EXPECT_FALSE(snr.ReadRSV(true, true));
  drv->writeRSV = false;
  // K and P must be valid here: with empty cells the coefficient rule would refuse the pair, and
  // the driver's failure would never be reached.
  snr.KTxt("1.02");
  snr.PTxt("0.3");
  ui->ExpectMsgBox(ui::Exactly("Ошибка связи при записи в прибор\r\nЭМ-1, зав. №777"), ui::vbOK)
      .WithTitle(ui::Exactly("WriteRSV"));
  EXPECT_FALSE(snr.WriteRSV(true, true));
  EXPECT_EQ(snr.StandartSet(), -1);
}

// The row's write lets the pair its cells show through the coefficient rule before the driver sends anything:
// refused or declined, the driver is not called and no failure box follows. A K the cell shows beyond the meter's
// range is judged as shown, not as the older value the cell kept behind it.
TEST_F(OperationTest, TheRowsPairPassesTheCoefficientRuleBeforeTheDriverWrites) {
  struct Case {
    const char *k, *p;
    const char* box;  // "" none
    int answer;
    bool sent;
  };
  const char* const positive = "Коэффициент K должен быть больше 0.";
  // Against the held 1.02 the bounds are 1.02 * 1.5 = 1.53 and 1.02 / 1.5 = 0.68. So 1.05 goes
  // unasked, while 1.632 and 0.63 bring the question.
  const Case cases[] = {
      {"1.05", "0.3", "", 0, true},
      {"0", "0.3", positive, ui::vbOK, false},
      {"-1", "0.3", positive, ui::vbOK, false},
      {"1e40", "0.3", "Коэффициент K (1E+40) вне пределов, которые может хранить прибор.", ui::vbOK, false},
      {"", "0.3", "Коэффициент K должен быть числом.", ui::vbOK, false},
      {"1.02", "", "Коэффициент P должен быть числом.", ui::vbOK, false},
      {"1.632", "0.3", "Новый коэффициент K (1.632)", ui::vbNo, false},
      {"1.632", "0.3", "Новый коэффициент K (1.632)", ui::vbYes, true},
      {"0.63", "0.3", "Новый коэффициент K (0.63)", ui::vbNo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.k) + " " + c.p);
    // The meter holds K 1.02: a read left it in the row.
    snr.KTxt("0.5");
    snr.Kprm()->SetValueDev({stx::Variant(1.02f), "1.02"});
    snr.KTxt(c.k);
    snr.PTxt(c.p);
    drv->calls.clear();
    // A new command for each case keeps a "Да" given for one K from covering the next case, and
    // its title is the one the box must carry.
    const KPGuard::Command command("Записать");
    if (*c.box) ui->ExpectMsgBox(ui::Containing(c.box), c.answer).WithTitle(ui::Exactly("Записать"));
    EXPECT_EQ(snr.WriteRSV(true, true), c.sent);
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(drv->Count("WriteRSV"), c.sent ? 1 : 0);
  }
  // A declined K stays in the cell; the row does not fall back to the meter's 1.02.
  EXPECT_EQ(snr.KTxt(), "0.63");
}

TEST_F(OperationTest, WithoutADriverReadFailsWithItsBox) {
  snr.Connected(0);
  snr.Device(nullptr);
  ui->ExpectMsgBox(ui::Containing("Ошибка связи при чтении прибора"), ui::vbOK);
  EXPECT_FALSE(snr.ReadRSV(true, true));
  // The missing driver is noticed before the progress text would be shown.
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace devtest
