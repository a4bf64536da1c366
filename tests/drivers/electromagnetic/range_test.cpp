// The three-range table of the later meters: built into a row editor on a window of the headless display and
// edited as the operator edits it (a double click on the value, typing, Return; the write mode picked from its
// list), then read from and written into the simulated meters behind the simulated counter unit's channel switch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/lists.h"
#include "base/splpubv.h"
#include "controls/rowedit/qrnedit.h"
#include "drivers/electromagnetic/gt77/gt77_protocol.h"
#include "drivers/electromagnetic/gt77/ovgt77c.h"
#include "drivers/electromagnetic/pel/ovpelc.h"
#include "link/device/devconm.h"
#include "platform/ui/input.h"
#include "platform/ui/services.h"
#include "sim/meters/electromagnetic/em_sim.h"
#include "tests/controls/rowedit/rowedit_testing.h"
#include "tests/link/device/rig_fixture.h"

namespace {

namespace ui = stx::ui;
namespace input = ui::input;
using stx::Variant;

constexpr ui::Color kRed = 0x0000FF;

// The window that holds the table, tall enough for every row.
class TableF : public ui::Form {
 public:
  TableF() : Form("TableF") {}
  QRNEdit ed{this, "RangePrm"};

 protected:
  void Design() override {
    Move(0, 0, 9000, 16000);
    ed.Move(0, 0, 6000, 15000);
  }
};

// Where the rows sit in the table of each layout: both directions (the service window) or one (the range window).
struct Layout {
  bool both;
  int16_t Header(int r) const { return static_cast<int16_t>(r * (both ? 7 : 5)); }
  int16_t Bound(int k) const { return static_cast<int16_t>(Header(k / 2) + 1 + k % 2); }
  // j: 0 K, 1 P of the row's direction (forward when both); 2 K-, 3 P- when both.
  int16_t Coeff(int r, int j) const { return static_cast<int16_t>(Header(r) + 3 + j); }
  int16_t DevMode() const { return static_cast<int16_t>(Header(3) + 1); }
  int16_t WriteMode() const { return static_cast<int16_t>(Header(3) + 2); }
  int32_t Rows() const { return WriteMode() + 1; }
};

// A table on a shown window, wired to a driver as the windows wire it, with the operator's moves.
class TableHost {
 public:
  explicit TableHost(DeviceDriver& drv) : drv_(drv) {
    f.Show();
    ed.CanEditValue(true);
    ed.OnChange = [this](int16_t index, Variant& v, std::string& s, bool& ok) {
      int16_t i = index;
      drv_.RangePrmChange(ed, i, v, s, ok);
    };
  }
  void Build(bool flg) {
    ASSERT_TRUE(drv_.MakeRangePrm(ed, flg));
    ed.RePaint();
  }
  // Types text into a row's value and commits it with Return.
  void Type(int16_t row, const std::string& text) {
    input::DblClick(rowedit_test::Part(ed, "lblValue", row));
    input::Type(f, text);
    input::Key(f, ui::vbKeyReturn);
  }
  // Picks entry idx of a list row.
  void Choose(int16_t row, int32_t idx) {
    input::DblClick(rowedit_test::Part(ed, "lblValue", row));
    auto& list = rowedit_test::Part<ui::ListBox>(ed, "EditLst");
    for (int n = 0; n < 5 && list.ListIndex() < idx; ++n) input::Key(f, ui::vbKeyDown);
    for (int n = 0; n < 5 && list.ListIndex() > idx; ++n) input::Key(f, ui::vbKeyUp);
    input::Key(f, ui::vbKeyReturn);
  }
  double Num(int16_t row) const { return stx::CDbl(ed.Value(row)).value_or(-999); }
  bool Red(int16_t row) const { return ed.ItemColorVal(row) == kRed; }

  TableF f;
  QRNEdit& ed = f.ed;

 private:
  DeviceDriver& drv_;
};

void DefaultBounds() { SplPubV::Lists().RangeBounds = {2.86, 2.86, 1.25, 1}; }

// ---------------------------------------------------------------------------------------------------- editing
class RangeTableTest : public devtest::DeviceTest {
 protected:
  void SetUp() override {
    DefaultBounds();
    snr->CanReverse(true);
    snr->Direction(1);
    CurDev() = snr;
  }
  std::shared_ptr<OvSensor> snr = std::make_shared<OvSensor>();
  OvPELC pel;
  OvGT77C gt77;
};

TEST_F(RangeTableTest, TheLayoutFollowsTheWindowAndTheDirection) {
  struct Case {
    bool flg;
    int32_t direction;
    int32_t useRangePrj;
    const char* kOfRangeOne;
    std::vector<std::string> coeffTitlesOfRangeTwo;
    int32_t listEntries;
    int32_t writeMode;
  };
  const Case cases[] = {
      {false,
       1,
       -1,
       "Коэффициент К+",
       {"Коэффициент  К+", "Коэффициент  Р+", "Коэффициент  К-", "Коэффициент  Р-"},
       3,
       2},
      {true, 1, 1, "Коэффициент К+", {"Коэффициент  К+", "Коэффициент  Р+"}, 2, 1},
      {true, 0, 0, "Коэффициент К+", {"Коэффициент  К+", "Коэффициент  Р+"}, 2, 0},
      {true, -1, 0, "Коэффициент К-", {"Коэффициент  К-", "Коэффициент  Р-"}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flg) + " " + std::to_string(c.direction));
    snr->Direction(c.direction);
    snr->UseRangePrj(c.useRangePrj);
    TableHost t(pel);
    t.Build(c.flg);
    const Layout l{!c.flg};
    ASSERT_EQ(t.ed.ItemCount(), l.Rows());
    EXPECT_EQ(t.ed.Caption(), "Настройки диапазонов");
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(t.ed.ItemCaption(l.Header(r)),
                std::vector<std::string>({"Диапазон I", "Диапазон II", "Диапазон III"})[r]);
      EXPECT_EQ(t.ed.ItemColorTtl(l.Header(r)), ui::Color{0xFFFFC0});
      EXPECT_FALSE(t.ed.CanEdit(l.Header(r)));
      EXPECT_EQ(t.ed.ItemCaption(l.Bound(2 * r)), "Нижняя граница, %Qmax");
      EXPECT_EQ(t.ed.ItemCaption(l.Bound(2 * r + 1)), "Верхняя граница, %Qmax");
      EXPECT_EQ(t.ed.FloatFormat(l.Bound(2 * r)), 4);
      EXPECT_EQ(t.ed.FloatFormat(l.Coeff(r, 0)), 7);
    }
    EXPECT_EQ(t.ed.ItemCaption(l.Coeff(0, 0)), c.kOfRangeOne);
    for (size_t j = 0; j < c.coeffTitlesOfRangeTwo.size(); ++j)
      EXPECT_EQ(t.ed.ItemCaption(l.Coeff(1, static_cast<int>(j))), c.coeffTitlesOfRangeTwo[j]);
    EXPECT_EQ(t.ed.ItemCaption(l.DevMode()), "Режим прибора");
    EXPECT_FALSE(t.ed.CanEdit(l.DevMode()));
    EXPECT_EQ(t.ed.ItemCaption(l.WriteMode()), "Режим записи");
    ASSERT_TRUE(t.ed.ListVal(l.WriteMode()).IsArray());
    EXPECT_EQ(static_cast<int32_t>(t.ed.ListVal(l.WriteMode()).AsArray().size()), c.listEntries);
    if (c.writeMode < c.listEntries) {
      EXPECT_EQ(stx::CLng(t.ed.Value(l.WriteMode())).value_or(-9), c.writeMode);
    }
  }
}

TEST_F(RangeTableTest, TypedBoundsAreRoundedClampedAndShownAsStored) {
  struct Case {
    int bound;  // 0..5
    const char* typed;
    double stored;
    const char* shown;
  };
  const Case cases[] = {
      {3, "12.3456", 12.35, "12.35"}, {3, "12.3449", 12.34, "12.34"}, {0, "55", 0, "0"},
      {5, "20", 100, "100"},          {3, "120", 100, "100"},         {2, "-3", 0, "0"},
  };
  for (bool flg : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (flg ? " range window" : " service window"));
      TableHost t(pel);
      t.Build(flg);
      const Layout l{!flg};
      // A value to start from, other than the result, so that every case is a change.
      t.ed.Value(l.Bound(c.bound), Variant(50.0));
      t.Type(l.Bound(c.bound), c.typed);
      EXPECT_NEAR(t.Num(l.Bound(c.bound)), c.stored, 1e-5);
      EXPECT_EQ(t.ed.Text(l.Bound(c.bound)), c.shown);
      EXPECT_TRUE(t.Red(l.Bound(c.bound)));
    }
  }
}

TEST_F(RangeTableTest, BoundsPullTheirNeighbourOnlyAcrossAGapAndSetTheTransitionFlow) {
  snr->MaxQ(200);
  TableHost t(pel);
  t.Build(false);
  const Layout l{true};
  const double start[6] = {0, 10, 10, 40, 40, 100};
  for (int k = 0; k < 6; ++k) t.ed.Value(l.Bound(k), Variant(start[k]));

  // Raised: the ranges overlap, range II stays.
  t.Type(l.Bound(1), "12.35");
  EXPECT_NEAR(t.Num(l.Bound(2)), 10, 1e-5);
  EXPECT_FALSE(t.Red(l.Bound(2)));
  EXPECT_NEAR(snr->TrFlowQ(), 24.7, 1e-9);
  // Lowered under the lower bound of range II: that bound follows, red.
  t.ed.Value(l.Bound(2), Variant(12.35));
  t.Type(l.Bound(1), "5");
  EXPECT_NEAR(t.Num(l.Bound(2)), 5, 1e-5);
  EXPECT_TRUE(t.Red(l.Bound(2)));
  EXPECT_NEAR(snr->TrFlowQ(), 10, 1e-9);
  // Equal is no gap: the neighbour is left alone.
  t.ed.Value(l.Bound(2), Variant(8.0));
  t.ed.ItemColorVal(l.Bound(2), t.ed.ColorValue());
  t.Type(l.Bound(1), "8.001");
  EXPECT_NEAR(t.Num(l.Bound(1)), 8, 1e-5);
  EXPECT_FALSE(t.Red(l.Bound(2)));

  // The lower bound of range II sets the transition flow only when it drags range I along.
  snr->TrFlowQ(1);
  t.Type(l.Bound(2), "6");
  EXPECT_DOUBLE_EQ(snr->TrFlowQ(), 1);
  t.Type(l.Bound(2), "20");
  EXPECT_NEAR(t.Num(l.Bound(1)), 20, 1e-5);
  EXPECT_NEAR(snr->TrFlowQ(), 40, 1e-9);
  // Range II against range III; no transition flow there.
  t.Type(l.Bound(3), "30");
  EXPECT_NEAR(t.Num(l.Bound(4)), 30, 1e-5);
  t.Type(l.Bound(4), "35");
  EXPECT_NEAR(t.Num(l.Bound(3)), 35, 1e-5);
  EXPECT_NEAR(snr->TrFlowQ(), 40, 1e-9);
}

TEST_F(RangeTableTest, FirmwareFiveKeepsNeighbouringBoundsEqual) {
  snr->DevVer(5);
  TableHost t(gt77);
  t.Build(true);
  const Layout l{false};
  const double start[6] = {0, 10, 10, 40, 40, 100};
  for (int k = 0; k < 6; ++k) t.ed.Value(l.Bound(k), Variant(start[k]));
  t.Type(l.Bound(1), "20");  // raised: in the other models range II would stay
  EXPECT_NEAR(t.Num(l.Bound(2)), 20, 1e-5);
  EXPECT_TRUE(t.Red(l.Bound(2)));
  t.Type(l.Bound(3), "30");
  EXPECT_NEAR(t.Num(l.Bound(4)), 30, 1e-5);
  t.Type(l.Bound(4), "60");
  EXPECT_NEAR(t.Num(l.Bound(3)), 60, 1e-5);
}

TEST_F(RangeTableTest, TheWriteModeCopiesCoefficientsAndSetsTheCalculationMode) {
  struct Case {
    const char* name;
    bool gt;
    int32_t devVer;
    const char* dmode;
    int32_t direction;
    int32_t from, to;
    double upperOne;   // the upper bound of range I before
    double boundary;   // after (and the lower bound of range II)
    int copiedFrom;    // the range whose K and P the others take
    int32_t calcMode;  // -1: left alone
  };
  const Case cases[] = {
      {"PEL one to several", false, 0, "", 1, 0, 1, 100, 2.86, 0, 4},
      {"PEL one to several, range I already split", false, 0, "", 1, 0, 1, 50, 50, 0, 4},
      {"PEL several to one", false, 0, "", 1, 1, 0, 50, 50, 1, 0},
      {"PEL several to off", false, 0, "", -1, 1, 2, 50, 50, 1, 0},
      {"PEL one to off", false, 0, "", 1, 0, 2, 100, 100, 0, -1},
      {"PEL off to one", false, 0, "", 1, 2, 0, 100, 100, 0, -1},
      {"GT77 5 one to several", true, 5, "", 1, 0, 1, 100, 1.25, 0, 4},
      {"GT77 7 one to several", true, 7, "", 1, 0, 1, 100, 1, 0, 4},
      {"GT77 2 one to several", true, 2, "", 1, 0, 1, 100, 2.86, 0, 4},
      {"GT77 code to several", true, 6, "517Л-x", 1, 0, 1, 100, 1, 0, 8},
      {"GT77 code to one", true, 6, "517Л-x", 1, 1, 0, 50, 50, 1, 7},
      {"GT77 code with + to one", true, 6, "517Л+x", 1, 1, 0, 50, 50, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snr->DevVer(c.devVer);
    snr->DMode(c.dmode);
    snr->Direction(c.direction);
    snr->UseRangePrj(c.from == 2 ? -1 : c.from);
    snr->MaxQ(100);
    snr->TrFlowQ(0);
    snr->CalcMode(5);
    std::vector<bool> editing;
    DevCore().TableUpdateRow = [&editing](OvSensor&, int32_t) { editing.push_back(SplPubV::Lists().RangeEditing); };
    TableHost t(c.gt ? static_cast<DeviceDriver&>(gt77) : pel);
    t.Build(false);
    const Layout l{true};
    const double bounds[6] = {0, c.upperOne, c.upperOne, 100, 100, 100};
    for (int k = 0; k < 6; ++k) t.ed.Value(l.Bound(k), Variant(bounds[k]));
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 4; ++j) t.ed.Value(l.Coeff(r, j), Variant(static_cast<float>(10 * (r + 1) + j)));

    t.Choose(l.WriteMode(), c.to);
    EXPECT_EQ(stx::CLng(t.ed.Value(l.WriteMode())).value_or(-9), c.to);
    EXPECT_FALSE(t.Red(l.WriteMode()));
    EXPECT_EQ(snr->UseRangePrj(), c.to == 2 ? -1 : c.to);
    EXPECT_NEAR(t.Num(l.Bound(1)), c.boundary, 1e-5);
    EXPECT_NEAR(t.Num(l.Bound(2)), c.boundary, 1e-5);
    EXPECT_EQ(t.Red(l.Bound(1)), c.boundary != c.upperOne);
    EXPECT_NEAR(snr->TrFlowQ(), c.boundary != c.upperOne ? c.boundary : 0, 1e-9);
    // Only the pairs of the row's direction are copied.
    const int pair = c.direction < 0 ? 2 : 0;
    for (int r = 0; r < 3; ++r) {
      for (int j = 0; j < 4; ++j) {
        const bool copied = r != c.copiedFrom && (j & 2) == pair;
        const float want = static_cast<float>(10 * ((copied ? c.copiedFrom : r) + 1) + (j & 1) + (j & 2));
        EXPECT_FLOAT_EQ(static_cast<float>(t.Num(l.Coeff(r, j))), want) << r << " " << j;
        EXPECT_EQ(t.Red(l.Coeff(r, j)), copied) << r << " " << j;
      }
    }
    EXPECT_EQ(snr->CalcMode(), c.calcMode < 0 ? 5 : c.calcMode);
    if (c.calcMode >= 0) {
      EXPECT_EQ(editing, std::vector<bool>{true}) << "the mode is set while the table says it is editing";
    } else {
      EXPECT_TRUE(editing.empty());
    }
    EXPECT_FALSE(SplPubV::Lists().RangeEditing);
    DevCore().TableUpdateRow = nullptr;
  }
}

TEST_F(RangeTableTest, CoefficientsOfTheRowsDirectionAndTheDeviceMode) {
  snr->Direction(-1);
  TableHost t(pel);
  t.Build(true);
  const Layout l{false};
  EXPECT_EQ(t.ed.ItemCaption(l.Coeff(0, 0)), "Коэффициент К-");
  for (int r = 0; r < 3; ++r) {
    t.ed.Value(l.Coeff(r, 0), Variant(1.0f + 0.1f * static_cast<float>(r)));
    t.ed.Value(l.Coeff(r, 1), Variant(-0.5f * static_cast<float>(r)));
  }
  for (int32_t i : {0, 1, 2, 3, 4}) {
    int32_t index = i;
    const float k = i >= 1 && i <= 3 ? 1.0f + 0.1f * static_cast<float>(i - 1) : 0.0f;
    const float p = i >= 1 && i <= 3 ? -0.5f * static_cast<float>(i - 1) : 0.0f;
    EXPECT_FLOAT_EQ(pel.CoefficientK(t.ed, index).value_or(-9), k) << i;
    EXPECT_FLOAT_EQ(pel.CoefficientP(t.ed, index).value_or(-9), p) << i;
  }

  // Several ranges: only range I takes a new K or P; one range: all three.
  struct Case {
    int32_t useRangePrj;
    int ranges;
  };
  for (const Case c : {Case{1, 1}, Case{0, 3}, Case{-1, 3}}) {
    SCOPED_TRACE(c.useRangePrj);
    snr->UseRangePrj(c.useRangePrj);
    for (int r = 0; r < 3; ++r) t.ed.Value(l.Coeff(r, 0), Variant(1.0f));
    float k = 0.75f, p = 0.125f;
    pel.ChgCoeffK(t.ed, k);
    pel.ChgCoeffP(t.ed, p);
    for (int r = 0; r < 3; ++r) {
      EXPECT_FLOAT_EQ(static_cast<float>(t.Num(l.Coeff(r, 0))), r < c.ranges ? 0.75f : 1.0f) << r;
      EXPECT_FALSE(t.Red(l.Coeff(r, 0)));
    }
    EXPECT_FLOAT_EQ(static_cast<float>(t.Num(l.Coeff(0, 1))), 0.125f);
  }

  for (const auto& [rdm, text] : std::vector<std::pair<int32_t, std::string>>{
           {1, "Один диапазон"}, {2, "Много диапазонов"}, {0, "ОШИБКА"}, {3, "ОШИБКА"}}) {
    int32_t m = rdm;
    pel.RangeDModeUpdate(t.ed, m);
    EXPECT_EQ(stx::CStr(t.ed.Value(l.DevMode())), text);
  }

  // Without a current row nothing is answered but the neutral values.
  CurDev().reset();
  int32_t two = 2;
  EXPECT_FLOAT_EQ(pel.CoefficientK(t.ed, two).value_or(-9), 0.0f);
  float k = 5;
  pel.ChgCoeffK(t.ed, k);
  EXPECT_FLOAT_EQ(static_cast<float>(t.Num(l.Coeff(0, 0))), 0.75f);
}

TEST_F(RangeTableTest, EachTableKeepsItsOwnRows) {
  // The range window's table, then the service window's: an edit in the first still finds its own rows.
  TableHost one(pel), both(pel);
  one.Build(true);
  both.Build(false);
  const Layout l1{false}, l2{true};
  one.ed.Value(l1.Coeff(1, 0), Variant(0.5f));
  int32_t two = 2;
  EXPECT_FLOAT_EQ(pel.CoefficientK(one.ed, two).value_or(-9), 0.5f);
  for (int k = 0; k < 6; ++k) one.ed.Value(l1.Bound(k), Variant(k < 3 ? 10.0 : 100.0));
  one.ed.Value(l1.Bound(0), Variant(0.0));
  one.Type(l1.Bound(1), "5");
  EXPECT_NEAR(one.Num(l1.Bound(2)), 5, 1e-5);
  EXPECT_NEAR(both.Num(l2.Bound(2)), 0, 1e-5);
}

// ---------------------------------------------------------------------------------------------------- exchange
using devtest::kOwnChannel;
using stx::sim::Gt77Sim;
using stx::sim::PelSim;

// A request as text: "W 4018" writes, "R3 4017" and "R4 C034" reads.
std::string Describe(const devtest::Bytes& f) {
  if (f.size() < 4) return "?";
  char buf[24];
  const unsigned fn = f[1];
  const unsigned addr = static_cast<unsigned>(f[2] << 8 | f[3]);
  if (fn == 16) {
    std::snprintf(buf, sizeof buf, "W %04X", addr);
  } else {
    std::snprintf(buf, sizeof buf, "R%u %04X", fn, addr);
  }
  return buf;
}

class RangeRigTest : public devtest::RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    DefaultBounds();
    snr->RSmode(11);
    snr->BdRate(19200);
    snr->NetAddr(1);
    snr->CanReverse(true);
    snr->Direction(1);
    CurDev() = snr;
  }
  void TearDown() override {
    meter.reset();
    RigTest::TearDown();
  }
  template <class D>
  std::shared_ptr<D> Bind() {
    auto drv = std::make_shared<D>();
    drv->CommDev(DevLinePtr());
    drv->Node(1);
    DevBinding::SetDriver(D::kTypeCode, drv);
    snr->Connected(D::kTypeCode);
    return drv;
  }
  PelSim& Pel() {
    auto m = std::make_unique<PelSim>(0, 1);
    m->SetHoldings(0x4017, {0, 1000, 1000, 4000, 4000, 10000});
    for (uint16_t reg = 0xC0D2; reg < 0xC0EA; reg += 2) m->SetHoldingFloat(reg, reg < 0xC0DA ? 1.0f : 1.5f);
    m->SetQmax(12);
    meter = std::move(m);
    Attach(kOwnChannel, *meter);
    return static_cast<PelSim&>(*meter);
  }
  Gt77Sim& Gt77(int variant) {
    meter = std::make_unique<Gt77Sim>(variant, 0, 1);
    Attach(kOwnChannel, *meter);
    snr->DevVer(variant);
    return static_cast<Gt77Sim&>(*meter);
  }
  // Runs op with the channel switched and the line open; the requests the meter got meanwhile.
  template <typename F>
  std::vector<std::string> On(F op) {
    const size_t before = meter->RequestCount();
    EXPECT_EQ(DevConM::WithDevice(*snr, op), DevConM::BracketResult::Done);
    std::vector<std::string> out;
    const auto all = meter->Requests();
    for (size_t i = before; i < all.size(); ++i) out.push_back(Describe(all[i]));
    return out;
  }
  static std::vector<std::string> WritesOf(const std::vector<std::string>& reqs) {
    std::vector<std::string> w;
    for (const auto& r : reqs)
      if (r[0] == 'W') w.push_back(r);
    return w;
  }
  static bool AnyRed(const TableHost& t) {
    for (int16_t i = 0; i < t.ed.ItemCount(); ++i)
      if (t.Red(i)) return true;
    return false;
  }

  std::unique_ptr<stx::sim::EmMeterSim> meter;
};

TEST_F(RangeRigTest, PelReadsTheTableAndWritesBoundsInAnOrderTheMeterAccepts) {
  auto drv = Bind<OvPELC>();
  Pel();
  snr->UseRangePrj(1);
  TableHost t(*drv);
  t.Build(false);
  const Layout l{true};
  bool ok = false;
  On([&] { ok = drv->ReadRange(t.ed, false).value_or(false); });
  ASSERT_TRUE(ok);
  EXPECT_NEAR(snr->MaxQ(), 200, 1e-3) << "12 m3/h in litres per minute";
  EXPECT_NEAR(snr->TrFlowQ(), 20, 1e-3);
  EXPECT_NEAR(t.Num(l.Bound(3)), 40, 1e-9);
  EXPECT_FLOAT_EQ(static_cast<float>(t.Num(l.Coeff(1, 2))), 1.5f);
  EXPECT_EQ(stx::CStr(t.ed.Value(l.DevMode())), "+Много, -Много");
  EXPECT_EQ(snr->UseRangeDev(), 1);
  EXPECT_EQ(snr->MainK(), SplPubV::FormatSignif(1.5, 7)) << "several ranges: range II";
  EXPECT_FLOAT_EQ(snr->KVal(), 1.0f);
  EXPECT_EQ(stx::CLng(t.ed.Value(l.WriteMode())).value_or(-9), 1);

  // 0, 10, 10, 40, 40, 100 becomes 0, 50, 50, 80, 80, 100 as the operator types it.
  t.Type(l.Bound(1), "50");
  t.Type(l.Bound(3), "80");
  t.Type(l.Bound(4), "80");
  t.Type(l.Bound(2), "50");
  EXPECT_TRUE(AnyRed(t));
  snr->StandartSet(0);
  meter->ClearRequests();
  // The flows from 10 to 50 % go from range II's pairs to range I's: asked, with what they then read.
  ui->ExpectMsgBox(ui::Containing("новые границы диапазонов (0…50, 50…80, 80…100 %Qmax) изменят показания прибора на "
                                  "-33.33 % против границ прибора (0…10, 10…40, 40…100 %Qmax)"),
                   ui::vbYes);
  std::vector<std::string> reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(false); });
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_TRUE(ok);
  EXPECT_EQ(WritesOf(reqs), (std::vector<std::string>{"W 4018", "W 401A", "W 401B", "W 4019"}));
  EXPECT_EQ(meter->Requests().at(0),
            devtest::Bytes({0x01, 0x10, 0x40, 0x18, 0x00, 0x01, 0x02, 0x13, 0x88, 0xE9, 0x1A}));
  EXPECT_EQ(reqs.at(4), "R3 4017") << "read back";
  for (uint16_t k = 0; k < 6; ++k)
    EXPECT_EQ(meter->Holding(static_cast<uint16_t>(0x4017 + k)),
              (std::vector<uint16_t>{0, 5000, 5000, 8000, 8000, 10000})[k]);
  EXPECT_FALSE(AnyRed(t));
  EXPECT_EQ(snr->StandartSet(), -1);

  // The same table again: nothing to send, no read, no request for the standard settings.
  snr->StandartSet(0);
  reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(false); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(reqs.empty()) << reqs.front();
  EXPECT_EQ(snr->StandartSet(), 0);

  // A table that does not end at 100 is refused before anything is sent.
  t.ed.Value(l.Bound(5), Variant(99.0));
  ui->ExpectMsgBox(ui::Exactly("Неверно заданы границы диапазонов"), ui::vbOK);
  reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(true); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(reqs.empty());
  EXPECT_EQ(ui->Boxes().back().buttons, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
}

TEST_F(RangeRigTest, BoundsOfNoCompleteTableAreShownButNotWrittenBack) {
  auto drv = Bind<OvPELC>();
  Pel().SetHoldings(0x4017, {50, 1000, 1000, 4000, 4000, 9900});
  snr->MaxQ(100);
  TableHost t(*drv);
  t.Build(false);
  const Layout l{true};
  ui->ExpectMsgBox(ui::Exactly("Из прибора прочитаны недопустимые\r\nзначения границ диапазонов!"), ui::vbOK)
      .WithTitle(ui::Exactly("Чтение настроек диапазонов"));
  bool ok = false;
  auto reqs = On([&] { ok = drv->ReadRange(t.ed, false).value_or(false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(reqs, (std::vector<std::string>{"R3 4017", "R3 C0D2"})) << "the maximum flow is known";
  EXPECT_NEAR(t.Num(l.Bound(0)), 0.5, 1e-9);
  EXPECT_NEAR(t.Num(l.Bound(5)), 99, 1e-9);
  EXPECT_NEAR(snr->TrFlowQ(), 10, 1e-9);

  ui->ExpectMsgBox(ui::Exactly("Неверно заданы границы диапазонов"), ui::vbOK);
  reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(true); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(reqs.empty());
}

// The service window's table holds both directions' pairs of every range: each K and each P is judged as what it is
// (a K of 0 refused, a P that moves the slow end much asked about), against the pair of its own range and direction
// that the meter holds; nothing reaches the meter on a refusal or a "Нет".
TEST_F(RangeRigTest, EachCoefficientOfTheTableIsJudgedAsWhatItIsAgainstItsOwnPair) {
  auto drv = Bind<OvPELC>();
  Pel();
  // Range II holds К+ 1.5, Р+ 1.5 forward and К- 2, Р- 0.5 in reverse.
  meter->SetHoldingFloat(0xC0DE, 2.0f);
  meter->SetHoldingFloat(0xC0E0, 0.5f);
  snr->Direction(0);
  TableHost t(*drv);
  t.Build(false);
  const Layout l{true};
  const auto registers = [&] {
    std::vector<float> v;
    for (uint16_t reg = 0xC0D2; reg < 0xC0EA; reg += 2) v.push_back(meter->HoldingFloat(reg));
    return v;
  };
  struct Case {
    int j;  // 0 К+, 1 Р+, 2 К-, 3 Р-
    const char* text;
    std::string box;
    bool refused;
  };
  const Case cases[] = {
      {0, "0", "Коэффициент К+ должен быть больше 0.", true},
      {2, "0", "Коэффициент К- должен быть больше 0.", true},
      {1, "25", "(К+ 1.5, Р+ 25.) изменят показания прибора на ", false},
      {3, "25", "(К- 2., Р- 25.) изменят показания прибора на ", false},
  };
  const std::string against[4] = {"", "против коэффициентов прибора (К+ 1.5, Р+ 1.5)", "",
                                  "против коэффициентов прибора (К- 2., Р- 0.5)"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.j));
    bool ok = false;
    On([&] { ok = drv->ReadRange(t.ed, false).value_or(false); });
    ASSERT_TRUE(ok);
    ASSERT_EQ(t.Num(l.Coeff(1, 2)), 2.0);
    const std::vector<float> before = registers();
    const double held = t.Num(l.Coeff(1, c.j));
    t.Type(l.Coeff(1, c.j), c.text);
    if (c.refused) {
      ui->ExpectMsgBox(ui::Exactly(c.box), ui::vbOK);
    } else {
      ui->ExpectMsgBox(ui::Containing(c.box), ui::vbNo);
    }
    const auto reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(true); });
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_FALSE(ok);
    if (!c.refused) {
      EXPECT_NE(ui->Boxes().back().prompt.find(against[c.j]), std::string::npos) << ui->Boxes().back().prompt;
    }
    EXPECT_TRUE(WritesOf(reqs).empty());
    EXPECT_EQ(registers(), before);
    EXPECT_EQ(t.Num(l.Coeff(1, c.j)), held) << "the row shows the value the meter was not given";
  }
}

// A bound decides which pair the meter reads the flows about it by: moved, it moves the flows between its old and its
// new place from one range's pair to another's. Each case is judged by those pairs, in both directions of the service
// window's table: asked beyond the bound with the change the moved flows then read (nothing sent on "Нет", the table
// back to the meter's bounds), written unasked within it. A range the meter reads no flow by (switched off, or covered
// by the ranges before it) takes any pair it can hold without a question.
TEST_F(RangeRigTest, BoundsAreJudgedByThePairsOnEitherSideAndARangeReadByNoFlowTakesAnyPair) {
  auto drv = Bind<OvPELC>();
  Pel();
  TableHost t(*drv);
  t.Build(false);
  const Layout l{true};
  const std::vector<uint16_t> three = {0, 1000, 1000, 4000, 4000, 10000};
  const std::vector<uint16_t> twoOn = {0, 1000, 1000, 10000, 10000, 10000};  // range III switched off
  const std::vector<uint16_t> covered = {0, 1000, 0, 1000, 1000, 10000};     // range II within range I
  const std::vector<uint16_t> one = {0, 10000, 10000, 10000, 10000, 10000};
  const std::vector<float> apart = {1, 1.08f, 1.5f, 1, 1, 1};  // K+ of I, II, III, then K- of I, II, III
  const std::vector<float> near = {1, 1.08f, 1.1f, 1, 1, 1};
  const std::vector<float> reverse = {1, 1, 1, 1, 1.2f, 1};
  struct Case {
    const char* what;
    std::vector<uint16_t> bounds;
    std::vector<float> k;
    int16_t row;
    const char* text;
    const char* box;  // the question's or the refusal's words; "" none
    int answer;
    bool written;
  };
  const Case cases[] = {
      {"range I's top into range II, declined", three, apart, l.Bound(1), "20",
       "(0…20, 10…40, 40…100 %Qmax) изменят показания прибора на -7.41 % против границ прибора (0…10, 10…40, 40…100",
       ui::vbNo, false},
      {"range I's top into range II", three, apart, l.Bound(1), "20", "на -7.41 %", ui::vbYes, true},
      {"a small move where the pairs differ", three, apart, l.Bound(1), "10.5", "на -7.41 %", ui::vbNo, false},
      {"range II's top into range III", three, apart, l.Bound(3), "50", "на -28.00 %", ui::vbNo, false},
      {"between near pairs", three, near, l.Bound(3), "50", "", 0, true},
      {"the reverse pairs differ", three, reverse, l.Bound(1), "20", "обратного потока новые границы диапазонов",
       ui::vbNo, false},
      {"range III switched on", twoOn, apart, l.Bound(3), "60", "на 38.89 %", ui::vbNo, false},
      // Range II holds the flows up to the maximum first; range III, the last one in use, reads those beyond it.
      {"range III on behind range II", twoOn, apart, l.Bound(4), "60", "на 38.89 %", ui::vbNo, false},
      {"range II's bottom under range I's top", three, apart, l.Bound(2), "5", "", 0, true},
      {"K+ of range III switched off", twoOn, apart, l.Coeff(2, 0), "3", "", 0, true},
      {"P+ of range III switched off", twoOn, apart, l.Coeff(2, 1), "25", "", 0, true},
      {"K+ 0 of range III switched off", twoOn, apart, l.Coeff(2, 0), "0", "Коэффициент К+ должен быть больше 0.",
       ui::vbOK, false},
      {"K+ of range II within range I", covered, apart, l.Coeff(1, 0), "3", "", 0, true},
      {"K- of range II, one range in use", one, apart, l.Coeff(1, 2), "3", "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    meter->SetHoldings(0x4017, c.bounds);
    for (uint16_t rg = 0; rg < 3; ++rg) {
      meter->SetHoldingFloat(static_cast<uint16_t>(0xC0D2 + 8 * rg), c.k[rg]);
      meter->SetHoldingFloat(static_cast<uint16_t>(0xC0D4 + 8 * rg), 0.0f);
      meter->SetHoldingFloat(static_cast<uint16_t>(0xC0D6 + 8 * rg), c.k[3 + rg]);
      meter->SetHoldingFloat(static_cast<uint16_t>(0xC0D8 + 8 * rg), 0.0f);
    }
    bool ok = false;
    On([&] { ok = drv->ReadRange(t.ed, false).value_or(false); });
    ASSERT_TRUE(ok);
    const double held = t.Num(c.row);
    t.Type(c.row, c.text);
    const double typed = t.Num(c.row);
    if (*c.box) ui->ExpectMsgBox(ui::Containing(c.box), c.answer);
    const auto reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(false); });
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ok, c.written);
    EXPECT_EQ(WritesOf(reqs).empty(), !c.written);
    // The table shows what the meter holds: the value written, or the meter's own.
    EXPECT_DOUBLE_EQ(t.Num(c.row), c.written ? typed : held);
    if (!c.written) {
      for (uint16_t k = 0; k < 6; ++k) EXPECT_EQ(meter->Holding(static_cast<uint16_t>(0x4017 + k)), c.bounds[k]);
      // The results window's transition flow follows the first boundary the meter holds, not one not sent.
      EXPECT_NEAR(snr->TrFlowQ(), c.bounds[1] / 10000.0 * snr->MaxQ(), 1e-6);
    }
  }
}

// The range window shows the pairs of the row's direction alone, but its bounds are the meter's for both: a bound
// moved between reverse pairs that differ is asked about all the same, naming the direction.
TEST_F(RangeRigTest, TheRangeWindowsBoundIsJudgedByThePairsOfBothDirections) {
  auto drv = Bind<OvPELC>();
  Pel();
  // Every K 1 and every P 0 but K- of range II.
  for (uint16_t reg = 0xC0D2; reg < 0xC0EA; reg += 2)
    meter->SetHoldingFloat(reg, (reg - 0xC0D2) % 4 == 0 ? 1.0f : 0.0f);
  meter->SetHoldingFloat(0xC0DE, 1.2f);
  TableHost t(*drv);
  t.Build(true);
  const Layout l{false};
  bool ok = false;
  On([&] { ok = drv->ReadRange(t.ed, true).value_or(false); });
  ASSERT_TRUE(ok);
  t.Type(l.Bound(1), "20");
  ui->ExpectMsgBox(ui::Containing("обратного потока новые границы диапазонов (0…20, 10…40, 40…100 %Qmax) изменят "
                                  "показания прибора на -16.67 %"),
                   ui::vbNo);
  const auto reqs = On([&] { ok = drv->WriteRange(t.ed, true).value_or(true); });
  ASSERT_TRUE(ui->VerifyScript());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(WritesOf(reqs).empty());
  EXPECT_EQ(meter->Holding(0x4018), 1000);
  EXPECT_DOUBLE_EQ(t.Num(l.Bound(1)), 10);
}

TEST_F(RangeRigTest, TheRangeWindowComparesAndWritesOnlyTheRowsDirection) {
  auto drv = Bind<OvPELC>();
  Pel();
  snr->UseRangePrj(1);
  TableHost t(*drv);
  t.Build(true);
  const Layout l{false};
  bool ok = false;
  On([&] { ok = drv->ReadRange(t.ed, true).value_or(false); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(stx::CStr(t.ed.Value(l.DevMode())), "Много диапазонов");
  t.Type(l.Coeff(2, 0), "1.25");
  EXPECT_TRUE(t.Red(l.Coeff(2, 0)));
  // Judged against range III's forward pair, the one it replaces.
  ui->ExpectMsgBox(ui::Containing("(К+ 1.25, Р+ 1.5) изменят показания прибора на -16.54 % против коэффициентов "
                                  "прибора (К+ 1.5, Р+ 1.5)"),
                   ui::vbYes);
  const auto reqs = On([&] { ok = drv->WriteRange(t.ed, true).value_or(false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(WritesOf(reqs), (std::vector<std::string>{"W C0E2"}));
  EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC0E2), 1.25f);
  EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC0E6), 1.5f) << "the reverse pair is not the range window's";
}

TEST_F(RangeRigTest, FirmwareFiveWritesOnlyItsTwoBoundaries) {
  auto drv = Bind<OvGT77C>();
  Gt77(5);
  meter->SetHolding(0x4006, 1000);
  meter->SetHolding(0x4008, 4000);
  TableHost t(*drv);
  t.Build(false);
  const Layout l{true};
  bool ok = false;
  auto reqs = On([&] { ok = drv->ReadRange(t.ed, false).value_or(false); });
  ASSERT_TRUE(ok);
  EXPECT_EQ(reqs, (std::vector<std::string>{"R3 4006", "R3 4008", "R3 C002", "R4 C000"}));
  EXPECT_NEAR(t.Num(l.Bound(2)), 10, 1e-9);
  EXPECT_NEAR(t.Num(l.Bound(5)), 100, 1e-9);
  t.Type(l.Bound(1), "50");
  t.Type(l.Bound(3), "80");
  // Whatever the table's lower bounds say, the meter has no register for them.
  t.ed.Value(l.Bound(2), Variant(45.0));
  t.ed.Value(l.Bound(4), Variant(75.0));
  reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(WritesOf(reqs), (std::vector<std::string>{"W 4008", "W 4006"}));
  EXPECT_EQ(meter->Holding(0x4006), 5000);
  EXPECT_EQ(meter->Holding(0x4008), 8000);
  EXPECT_NEAR(t.Num(l.Bound(2)), 50, 1e-9) << "read back";

  // A first switching point of 0 leaves the meter no valid table (its next read would say so): refused before
  // anything is sent.
  t.Type(l.Bound(1), "0");
  ui->ExpectMsgBox(ui::Exactly("Неверно заданы границы диапазонов"), ui::vbOK);
  reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(true); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(reqs.empty()) << reqs.front();
  EXPECT_EQ(meter->Holding(0x4006), 5000);
}

TEST_F(RangeRigTest, WriteAllKPPutsOnePairIntoEveryRangeOneRequestEach) {
  auto drv = Bind<OvGT77C>();
  Gt77(3);
  for (uint16_t reg = 0xC002; reg < 0xC01A; reg += 2) meter->SetHoldingFloat(reg, 2.0f);
  double k = 1.0, p = 0.0, div = 0;
  snr->StandartSet(0);
  auto reqs = On([&] { EXPECT_TRUE(drv->WriteAllKP(k, p, div).value_or(false)); });
  EXPECT_EQ(reqs, (std::vector<std::string>{"W C002", "W C00A", "W C012"}));
  for (uint16_t r = 0; r < 3; ++r) {
    EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(0xC002 + 8 * r)), 1.0f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(0xC004 + 8 * r)), 0.0f);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(0xC006 + 8 * r)), 1.0f) << "reverse K";
    EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(0xC008 + 8 * r)), 0.0f);
  }
  EXPECT_EQ(snr->StandartSet(), -1);
  snr->StandartSet(0);
  reqs = On([&] { EXPECT_TRUE(drv->WriteAllKP(k, p, div).value_or(false)); });
  EXPECT_TRUE(reqs.empty());
  EXPECT_EQ(snr->StandartSet(), 0);
  // A divisor makes the reverse K.
  k = 1.5;
  p = 0.25;
  div = 3;
  On([&] { EXPECT_TRUE(drv->WriteAllKP(k, p, div).value_or(false)); });
  EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC016), 0.5f);
  EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC012), 1.5f);
}

// The one pair the results window writes into every range passes the coefficient rule against range I's K before
// anything is sent: a K no meter may hold is refused, a far one asked about with "Нет" the default.
TEST_F(RangeRigTest, WriteAllKPSendsNoKTheRuleRefusesOrTheOperatorDeclines) {
  auto drv = Bind<OvGT77C>();
  Gt77(3);
  double k = 1.0, p = 0.0, div = 0;
  On([&] { EXPECT_TRUE(drv->WriteAllKP(k, p, div).value_or(false)); });
  ASSERT_FLOAT_EQ(meter->HoldingFloat(0xC002), 1.0f);
  const double nan = std::nan("");
  struct Case {
    double k, p;
    const char* box;
    int answer;
    bool sent;
  };
  const Case cases[] = {
      {0, 0, "Коэффициент K должен быть больше 0.", ui::vbOK, false},
      {-1, 0, "Коэффициент K должен быть больше 0.", ui::vbOK, false},
      {nan, 0, "Коэффициент K должен быть числом.", ui::vbOK, false},
      {1e40, 0, "Коэффициент K (1E+40) вне пределов, которые может хранить прибор.", ui::vbOK, false},
      {1.2, nan, "Коэффициент P должен быть числом.", ui::vbOK, false},
      {1.6, 0, "Новый коэффициент K (1.6)", ui::vbNo, false},
      {0.6, 0, "Новый коэффициент K (0.6)", ui::vbNo, false},
      {1.6, 0, "Новый коэффициент K (1.6)", ui::vbYes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    k = c.k;
    p = c.p;
    ui->ExpectMsgBox(ui::Containing(c.box), c.answer).WithTitle(ui::Exactly("Запись в прибор"));
    bool ok = !c.sent;
    const auto reqs = On([&] { ok = drv->WriteAllKP(k, p, div).value_or(false); });
    ASSERT_TRUE(ui->VerifyScript());
    EXPECT_EQ(ok, c.sent);
    EXPECT_EQ(reqs.empty(), !c.sent);
    EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC00A), c.sent ? 1.6f : 1.0f) << "range II";
  }
}

TEST_F(RangeRigTest, FirmwareSevenReadsTheClockShiftToTheHalfHour) {
  auto drv = Bind<OvGT77C>();
  Gt77Sim& m = Gt77(7);
  TableHost t(*drv);
  t.Build(true);
  struct Case {
    int minutesAhead;
    float shift;
  };
  for (const Case c : {Case{200, 3.5f}, Case{190, 3.0f}}) {
    SCOPED_TRACE(c.minutesAhead);
    m.SetClockSeconds(static_cast<int64_t>(std::llround(gt77_protocol::LocalDaysNow() * 86400)) + 60 * c.minutesAhead);
    bool ok = false;
    const auto reqs = On([&] { ok = drv->ReadRange(t.ed, true).value_or(false); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(reqs.back(), "R3 800A");
    EXPECT_FLOAT_EQ(snr->TimeShift(), c.shift);
  }
}

TEST_F(RangeRigTest, FailedExchangesSayWhichOperationAndWhy) {
  auto drv = Bind<OvGT77C>();
  Gt77(3);
  TableHost t(*drv);
  t.Build(false);
  const Layout l{true};
  bool ok = true;
  ASSERT_TRUE(On([&] { ok = drv->ReadRange(t.ed, false).value_or(false); }).size() > 0);
  ASSERT_TRUE(ok);
  const double before = t.Num(l.Bound(1));
  t.ed.Value(l.Bound(1), Variant(12.0));

  meter->SetCorruptCrc(-1);
  ui->ExpectMsgBox(ui::Exactly("Ошибка при чтении из прибора.\r\n\r\nОшибка передачи данных."), ui::vbOK)
      .WithTitle(ui::Exactly("ReadRange"));
  On([&] { ok = drv->ReadRange(t.ed, false).value_or(true); });
  EXPECT_FALSE(ok);
  EXPECT_NEAR(t.Num(l.Bound(1)), 12.0, 1e-9) << "a failed read keeps the table";
  EXPECT_NE(before, 12.0);
  meter->SetCorruptCrc(0);

  meter->SetProtected(true);
  ui->ExpectMsgBox(ui::Exactly("Ошибка при записи в прибор.\r\n\r\nОшибка передачи данных."), ui::vbOK)
      .WithTitle(ui::Exactly("WriteRange"));
  On([&] { ok = drv->WriteRange(t.ed, false).value_or(true); });
  EXPECT_FALSE(ok);
  double k = 1.02, p = 0, div = 0;
  ui->ExpectMsgBox(ui::Exactly("Ошибка при записи в прибор.\r\n\r\nОшибка передачи данных."), ui::vbOK)
      .WithTitle(ui::Exactly("WriteAllKP"));
  On([&] { ok = drv->WriteAllKP(k, p, div).value_or(true); });
  EXPECT_FALSE(ok);
  for (const auto& box : ui->Boxes()) EXPECT_EQ(box.buttons, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal);
}

// A write the meter refused must not count as done: the next "Записать" sends it again.
TEST_F(RangeRigTest, ARefusedWriteIsSentAgainByTheNextOne) {
  // The pairs written here are far from the meter's on purpose: the operator agrees to each.
  ui->ExpectMsgBox(ui::Containing("Все равно записать в прибор?"), ui::vbYes).Repeatedly();
  auto drv = Bind<OvGT77C>();
  Gt77(3);
  TableHost t(*drv);
  t.Build(false);
  const Layout l{true};
  bool ok = false;
  On([&] { ok = drv->ReadRange(t.ed, false).value_or(false); });
  ASSERT_TRUE(ok);
  t.Type(l.Bound(1), "50");
  t.Type(l.Coeff(0, 0), "1.125");
  const std::string refused = "Ошибка при записи в прибор.\r\n\r\nОшибка передачи данных.";

  meter->SetProtected(true);
  ui->ExpectMsgBox(ui::Exactly(refused), ui::vbOK).WithTitle(ui::Exactly("WriteRange"));
  On([&] { ok = drv->WriteRange(t.ed, false).value_or(true); });
  EXPECT_FALSE(ok);
  meter->SetProtected(false);
  auto reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(WritesOf(reqs), (std::vector<std::string>{"W 4006", "W C002"}));
  EXPECT_EQ(meter->Holding(0x4006), 5000);
  EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC002), 1.125f);

  // The coefficients alone, refused after the bounds went through.
  t.Type(l.Coeff(1, 0), "0.875");
  meter->SetProtected(true);
  ui->ExpectMsgBox(ui::Exactly(refused), ui::vbOK).WithTitle(ui::Exactly("WriteRange"));
  On([&] { ok = drv->WriteRange(t.ed, false).value_or(true); });
  meter->SetProtected(false);
  reqs = On([&] { ok = drv->WriteRange(t.ed, false).value_or(false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(WritesOf(reqs), (std::vector<std::string>{"W C00A"}));
  EXPECT_FLOAT_EQ(meter->HoldingFloat(0xC00A), 0.875f);

  // All ranges at once: the refused range and the ones after it that were never sent.
  double k = 0.5, p = 0.25, div = 0;
  meter->SetProtected(true);
  ui->ExpectMsgBox(ui::Exactly(refused), ui::vbOK).WithTitle(ui::Exactly("WriteAllKP"));
  reqs = On([&] { ok = drv->WriteAllKP(k, p, div).value_or(true); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(reqs, (std::vector<std::string>{"W C002"})) << "nothing after the refused range";
  meter->SetProtected(false);
  reqs = On([&] { ok = drv->WriteAllKP(k, p, div).value_or(false); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(reqs, (std::vector<std::string>{"W C002", "W C00A", "W C012"}));
  for (uint16_t r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(meter->HoldingFloat(static_cast<uint16_t>(0xC002 + 8 * r)), 0.5f);
}

}  // namespace
