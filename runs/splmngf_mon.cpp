// The monitor: its start, the statistics, errors and velocities of each cycle, the monitor file, and the restart of
// the next cycle.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/runwins.h"
#include "config/cfgsavem.h"
#include "config/settings.h"
#include "config/skiavec.h"
#include "link/device/ovsensor.h"
#include "platform/basic/datetime.h"
#include "platform/ui/services.h"
#include "runs/run_globals.h"
#include "runs/runfiles.h"
#include "runs/splmngf.h"
#include "runs/splmngf_internal.h"

namespace {

using splmngf::Row;

// The monitor's clock starts half a second late: the counter's first marker comes after its start byte.
constexpr int32_t kMonStartDelayMs = 500;
// A cycle the unit cut short by more than this part of the interval says nothing about the flow.
constexpr double kShortestCycle = 0.95;

// A block of the run table: its group's number (-1 for the rows that run without a reference) and its grid rows.
struct Block {
  int32_t number;
  int32_t first, last;
};

// The rows without a reference first, then each group that runs, up to the next one's first row.
std::vector<Block> Blocks(int32_t n) {
  std::vector<Block> blocks;
  const auto& groups = RefGroups();
  int32_t firstGroupRow = n + 1;
  for (const RefGroup& g : groups)
    if (g.FirstGridRow > 0 && g.FirstGridRow < firstGroupRow) firstGroupRow = g.FirstGridRow;
  if (firstGroupRow > 1) blocks.push_back({-1, 1, firstGroupRow - 1});
  for (size_t k = 0; k < groups.size(); ++k) {
    const int32_t f = groups[k].FirstGridRow;
    if (f < 1 || f > n) continue;
    int32_t last = n;
    for (size_t h = k + 1; h < groups.size(); ++h)
      if (groups[h].FirstGridRow > f) {
        last = groups[h].FirstGridRow - 1;
        break;
      }
    blocks.push_back({groups[k].Number, f, last});
  }
  return blocks;
}

}  // namespace

void SplMngF::CloseMonFile() {
  monFile_.Close();
  testFile_.Close();
}

bool SplMngF::StartMon() {
  CloseMonFile();
  RunWorkTime() = 0;
  if (Cfg().CurTabView != 3) CfgSaveM::ShowTabView(3);
  if (auto table = splmngf::TableWindow())
    for (const RefGroup& g : RefGroups())
      if (g.FirstGridRow >= 1) table->MarkRow(g.FirstGridRow, true);
  monCycles_ = 0;
  measTime_ = Cfg().AuxInterval;
  ClearResults();
  if (auto& avg = RunAverage()) avg->LenArr(10);
  if (mImpCounter) mImpCounter->TimeLng(Cfg().AuxInterval);
  const std::shared_ptr<bool> alive = alive_;
  autoRestart_ = StartCounter();
  if (!StillHere(alive)) return false;
  runSeconds_ = 0;
  monStartTick_ = static_cast<int32_t>(stx::ui::NowMs()) + kMonStartDelayMs;
  lblTimer.Caption("");
  SplCommand[kClearFile].Enabled(!autoRestart_);
  return autoRestart_;
}

void SplMngF::ReviewMon() {
  auto table = splmngf::TableWindow();
  const CfgGlobals& g = Cfg();
  const double work = RunWorkTime();
  // A cycle cut short (a stop, a unit that lost time) says nothing about the flow, and the monitor stops with it.
  if (!table || table->Unloading() || table->RowsCount() <= 1 || work <= 0 || work / g.AuxInterval < kShortestCycle)
    return;
  const bool logging = logOn_;
  // One stamp for the whole cycle, so that its lines can be told apart from the next cycle's.
  const stx::Date when = logging ? stx::Now() : stx::Date{};

  if (mImpCounter) mImpCounter->GetCntArr(countsA_, lbCounts_, -1, -1);
  CalcFlows(countsA_, flows_, work);
  const int32_t n = std::min<int32_t>(RunRowCount(), table->RowsCount() - 1);
  const int32_t cycles = monCycles_;
  std::vector<double> means(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  // A device listed twice (the reference of one group running in another) steps its statistics once a cycle: its
  // second row takes the mean of the first instead of adding the cycle's deviation again.
  std::vector<std::optional<double>> stepped(DevRowsSize());
  std::vector<std::string> lines;
  double f1 = 0;
  SplPubV::DriveObject* drive = splmngf::SelectedDrive();
  for (const Block& b : Blocks(n)) {
    double fr = 0, rv = 0;
    for (int32_t j = b.first; j <= b.last; ++j) {
      const int32_t row = runTable_[static_cast<size_t>(j)];
      OvSensor* r = Row(row);
      if (!r || static_cast<size_t>(row) >= flows_.size()) continue;
      const double f = flows_[static_cast<size_t>(row)];
      if (j == 1) {
        f1 = f;
        if (drive) {
          drive->RealOutlay(f);
          const double hold = f * g.FlowVolDiv / g.FlowTimeMul;
          drive->HoldOutlay(RunAverage() ? RunAverage()->NewVal(hold) : hold);
        }
      }
      r->Spend(f);
      auto& done = stepped[static_cast<size_t>(row)];
      if (!done) done = RunFiles::MonStatStep(*r, f, cycles);
      const double x = *done;
      means[static_cast<size_t>(j)] = x;
      if (j == b.first && r->TmlNum() == b.number) {
        fr = f;
        rv = x;
      }
      r->ErrCur(rv != 0 ? (x - rv) / rv * 100 : 0);
      // Without a reference flow the velocity of the whole rig is the first row's.
      r->VFlow(RunFiles::FlowVelocity(fr > 0 ? fr : f1, r->DiameterVal(), g.FlowVolDiv, g.FlowTimeMul));
      if (auto& model = DevTablePtr()) model->UpdateRow(row);
      if (logging) lines.push_back(RunFiles::MonitorRecord(when, *r, x));
    }
  }
  // The table window shows the table's texts: the row's texts are taken again with the new mean, or the mean shown
  // would be the one before this cycle (on a monitor's first cycle, the last session's).
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t row = runTable_[static_cast<size_t>(j)];
    if (OvSensor* r = Row(row)) {
      r->SpendAve(means[static_cast<size_t>(j)]);
      if (auto& model = DevTablePtr()) model->UpdateRow(row);
    }
    table->UpdateRow(j);
  }
  RunWorkTime() = 0;

  // The file last: a box about it waits for the operator, and the statistics are on the screen by then.
  const std::shared_ptr<bool> alive = alive_;
  if (logging && !lines.empty()) monFile_.Write(lines);
  if (!StillHere(alive)) return;
  if (autoRestart_ && mImpCounter) {
    mImpCounter->ClearCnt();
    mImpCounter->ICStart();
  }
}
