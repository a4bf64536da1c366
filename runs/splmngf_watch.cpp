// The pulse test: the raw counts of every channel of the run table at each tick, the totals and the counts of the
// last tick in the table, and the test file with its header block and one line per tick.
#include <algorithm>
#include <string>
#include <vector>

#include "base/runwins.h"
#include "base/splpubv.h"
#include "config/cfgsavem.h"
#include "config/drives.h"
#include "config/settings.h"
#include "link/device/ovsensor.h"
#include "platform/basic/datetime.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "runs/splmngf_internal.h"

namespace {

using namespace splmngf;

// The table shows the counts in thousands.
constexpr double kCountsShown = 1000;

}  // namespace

int32_t SplMngF::TestBank(const OvSensor& r) const {
  if (!mImpCounter) return -1;
  const int32_t ch = r.EntryNum();
  if (ch < mImpCounter->MinNumCh() || ch > mImpCounter->MaxNumCh()) return -1;
  const int32_t mode = r.SignalMode();
  return mode == kSignalCurrent || mode == kSignalCurrentMass ? ch + 128 : ch;
}

void SplMngF::WriteTestHeads() { testFile_.Write(testHeads_.Block(stx::Now())); }

bool SplMngF::StartWatch() {
  const std::shared_ptr<bool> alive = alive_;
  testTicks_ = 0;
  std::fill(countsA_.begin(), countsA_.end(), 0);
  measTime_ = Cfg().MainInterval;
  if (mImpCounter) mImpCounter->TimeLng(measTime_);
  if (Cfg().CurTabView != 5) CfgSaveM::ShowTabView(5);
  auto table = splmngf::TableWindow();
  if (!table || table->RowsCount() <= 1) return false;
  for (const RefGroup& g : RefGroups())
    if (g.FirstGridRow >= 1) table->MarkRow(g.FirstGridRow, true);

  // One column per counter index, at the first row that reads it.
  testHeads_ = RunFiles::TestHeads{};
  std::vector<int32_t> listed;
  for (int32_t j = 1; j <= RunRowCount(); ++j) {
    const OvSensor* r = Row(runTable_[static_cast<size_t>(j)]);
    if (!r) continue;
    const int32_t bank = TestBank(*r);
    if (bank < 0 || std::find(listed.begin(), listed.end(), bank) != listed.end()) continue;
    listed.push_back(bank);
    testHeads_.Add(*r);
  }

  autoRestart_ = false;
  const bool ok = StartCounter();
  if (!StillHere(alive)) return false;
  if (ok && logOn_) WriteTestHeads();
  if (!StillHere(alive)) return false;
  lblTimer.Caption("");
  TestCommandLook(ok);
  if (SplPubV::Drives().DriveShow >= 0) SplCommand[kPump].Enabled(!ok);
  return ok;
}

void SplMngF::ReviewWatch() {
  auto table = splmngf::TableWindow();
  if (!table || table->Unloading()) return;
  const std::shared_ptr<bool> alive = alive_;
  testTicks_ += 1;
  lblTimer.Caption("N=" + std::to_string(testTicks_));
  // Logging switched on during the test: the header comes before the next line.
  if (logOn_ && !testFile_.IsOpen()) WriteTestHeads();
  if (!StillHere(alive)) return;
  if (table->RowsCount() <= 1 || !mImpCounter) return;

  countsB_.assign(countsA_.size(), 0);
  mImpCounter->GetCntArr(countsB_, lbCounts_, -1, -1);
  std::vector<bool> taken(countsB_.size(), false);
  std::string line = std::to_string(testTicks_);
  const int32_t n = std::min<int32_t>(RunRowCount(), table->RowsCount() - 1);
  for (int32_t j = 1; j <= n; ++j) {
    const int32_t row = runTable_[static_cast<size_t>(j)];
    OvSensor* r = Row(row);
    const int32_t k = r ? TestBank(*r) - lbCounts_ : -1;
    // A channel read by an earlier row of this tick is its column already; this row keeps its cells.
    if (k >= 0 && k < static_cast<int32_t>(countsB_.size()) && !taken[static_cast<size_t>(k)]) {
      const int32_t total = countsB_[static_cast<size_t>(k)];
      const int32_t d = total - countsA_[static_cast<size_t>(k)];
      r->Volume(total / kCountsShown);
      r->Spend(d / kCountsShown);
      line.append(",").append(std::to_string(d));
      countsA_[static_cast<size_t>(k)] = total;
      taken[static_cast<size_t>(k)] = true;
      if (auto& model = DevTablePtr()) model->UpdateRow(row);
    }
    table->UpdateRow(j);
  }
  if (testFile_.IsOpen()) testFile_.Write({line});
}

void SplMngF::TestCommandLook(bool counting) {
  SplCommand[kTest].Caption(counting ? " Стоп" : " Тест");
  SplCommand[kTest].BackColor(counting ? kCmdCounting : kCmdIdle);
}

void SplMngF::StopWatch() {
  TestCommandLook(false);
  CloseMonFile();
  if (SplPubV::Drives().DriveShow >= 0) SplCommand[kPump].Enabled(true);
}
