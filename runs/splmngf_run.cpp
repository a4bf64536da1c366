// The flow run: one measurement from its start to its evaluation, the running results of each second, the ends the
// program decides itself, and the series of measurements.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/runwins.h"
#include "base/splpubv.h"
#include "base/water.h"
#include "config/cfgsavem.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "link/device/ovsensor.h"
#include "platform/basic/format.h"
#include "platform/basic/numeric.h"
#include "platform/ui/services.h"
#include "rig/rulm.h"
#include "rig/windows/weightf.h"
#include "runs/inpdatf.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "runs/splmngf_internal.h"
#include "runs/startwaitf.h"

namespace ui = stx::ui;

namespace {

using namespace splmngf;

// The reading of the scales is a mass: the buoyancy of the weights in air makes it a volume of water.
constexpr double kBuoyancy = 1.00106;

WeightF* GroupPanel(size_t group) {
  auto& wins = AppWindows::WeighWins();
  if (group >= wins.size() || !wins[group] || !wins[group]->IsLoaded()) return nullptr;
  return dynamic_cast<WeightF*>(wins[group].get());
}

// Refills a row of the table model and its grid row in the table window.
void RefreshRow(DeviceTableWindow* table, int32_t gridRow, int32_t row) {
  if (auto& model = DevTablePtr()) model->UpdateRow(row);
  if (table) table->UpdateRow(gridRow);
}

}  // namespace

void SplMngF::RunCommandLook(bool counting) {
  SplCommand[kRun].Caption(counting ? " Остановить" : " Стендикс");
  SplCommand[kRun].BackColor(counting ? kCmdCounting : kCmdIdle);
}

// ---------------------------------------------------------------------------------------------------- start

bool SplMngF::StartSpl() {
  const std::shared_ptr<bool> alive = alive_;
  compFailures_ = 0;
  std::fill(countsA_.begin(), countsA_.end(), 0);
  if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) {
    if (savedLinkState_ == -1) savedLinkState_ = d->COMportSts();
    if (d->HoldFlag() && d->HoldOutlay() > 0) {
      d->COMportSts(1);
      if (d->COMportSts() == 1) d->FixForComp(true);
    } else {
      d->COMportSts(0);
      d->FixForComp(false);
    }
    if (!StillHere(alive)) return false;
  }
  autoRestart_ = false;
  RunWorkTime() = 0;
  refVolume_ = 0;
  startVolume_ = 0;
  ClearResults();
  measTime_ = RunStartMode() != 0 ? ImpCntC::MaxTimeLng() : Cfg().MainInterval;
  if (mImpCounter) mImpCounter->TimeLng(measTime_);
  if (Cfg().CurTabView != 2) CfgSaveM::ShowTabView(2);

  bool anyReference = false;
  for (size_t k = 0; k < RefGroups().size(); ++k) {
    const int32_t f = RefGroups()[k].FirstGridRow;
    if (f < 1 || f >= static_cast<int32_t>(runTable_.size())) continue;
    anyReference = true;
    if (auto table = splmngf::TableWindow()) table->MarkRow(f, true);
    OvSensor* ref = Row(runTable_[static_cast<size_t>(f)]);
    WeightF* panel = GroupPanel(k);
    if (!ref || ref->SignalMode() != kSignalScales || !panel) continue;
    panel->lblVal_Click(0);
    if (!StillHere(alive)) return false;
    if (!GroupPanel(k)) continue;
    const std::string before = panel->lblVal[0].Caption();
    if (stx::IsNumeric(before))
      startVolume_ = stx::Val(before) * RulM::WaterSpecVol(SplPubV::Water().WaterTemp) / Cfg().FlowVolDiv;
  }

  bool ok = false;
  if (anyReference && MnlStart()) {
    if (!StillHere(alive)) return false;
    ok = StartCounter();
    if (!StillHere(alive)) return false;
  }
  runSeconds_ = 0;
  lblTimer.Caption("");
  if (ok) WatchMarkersFrom();
  RunCommandLook(ok);
  if (SplPubV::Drives().DriveShow >= 0) SplCommand[kPump].Enabled(!ok);
  return ok;
}

void SplMngF::ClearResults() {
  auto table = splmngf::TableWindow();
  if (!table || table->RowsCount() <= 1) return;
  const int16_t errCol = Columns().ColErrCur;
  for (size_t i = 1; i < DevRowsSize(); ++i) {
    OvSensor* r = DevRows()[i].get();
    if (!r) continue;
    r->Volume(0);
    r->Spend(0);
    // The history lists the errors of the series newest first; from the twelfth measurement on it keeps twelve.
    if (measDone_ == 0) {
      r->ErrPrev("");
    } else {
      std::string last = r->Text(errCol);
      std::string previous = measDone_ == 1 ? std::string() : r->ErrPrev();
      if (measDone_ > 11) {
        const size_t cut = previous.rfind(' ');
        if (cut != std::string::npos) previous.erase(cut);
      }
      r->ErrPrev(last + previous);
    }
    r->ErrCur(0);
    if (auto& model = DevTablePtr()) model->UpdateRow(static_cast<int32_t>(i));
  }
  for (int32_t g = 1; g < table->RowsCount(); ++g) table->UpdateRow(g);
}

// ---------------------------------------------------------------------------------------------------- one second

void SplMngF::SplTick() {
  runSeconds_ += 1;
  if (RunStartMode() != 0 && runSeconds_ >= Cfg().MainInterval) {
    SplCommand_Click(kRun);
    return;
  }
  const std::shared_ptr<bool> alive = alive_;
  ReviewSpl();
  if (!StillHere(alive)) return;
  std::string text = stx::CStr(runSeconds_) + "сек.";
  if (mainRefRow_ >= 0) {
    if (maxVolumeShown_ > 0 && startVolume_ + refVolume_ > maxVolumeShown_) {
      SplCommand_Click(kRun);
      return;
    }
    const double q = static_cast<size_t>(mainRefRow_) < flows_.size() ? flows_[static_cast<size_t>(mainRefRow_)] : 0;
    text += ",   Q = " + SplPubV::FormatSignif(q, 5);
    if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) d->RealOutlay(q);
    if (!StillHere(alive)) return;
  }
  if (Cfg().RunCount > 1) text += ", N=" + std::to_string(measDone_ + 1);
  lblTimer.Caption(text);
}

void SplMngF::ReviewSpl() {
  auto table = splmngf::TableWindow();
  if (!table || table->Unloading() || table->RowsCount() <= 1) return;
  if (mImpCounter) mImpCounter->GetCntArr(countsA_, lbCounts_, -1, -1);
  // The first tick is the unit's start byte, at second 0 of the cycle; each marker after it brings the counts of
  // the second that has just passed. Over the ticks themselves the flow would read a second's counts low.
  const double counted = std::max(runSeconds_ - 1, 0.0);
  CalcFlows(countsA_, flows_, counted);
  const CfgGlobals& g = Cfg();
  for (int32_t k = 1; k <= RunRowCount(); ++k) {
    const int32_t row = runTable_[static_cast<size_t>(k)];
    OvSensor* r = Row(row);
    if (!r) continue;
    const double f = flows_[static_cast<size_t>(row)];
    r->Spend(f);
    r->Volume(f / g.FlowTimeMul * counted);
    r->ImpulseCnt(CountAt(r->EntryNum()) / 2.0);
    if (row == mainRefRow_) refVolume_ = r->Volume();
    // A row read by the scales or by hand counts nothing while the water runs: its volume is known only at the run's
    // end, after the weighing or the operator's entry, and an error against the counted reference meanwhile would
    // show the -100 % of an empty reading through the questions of that end.
    const bool readAtTheEnd = r->SignalMode() == kSignalScales || r->SignalMode() == kSignalHand;
    if (refVolume_ > 0 && !readAtTheEnd) r->ErrCur((r->Volume() - refVolume_) / refVolume_ * 100);
    RefreshRow(table.get(), k, row);
  }
  if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) {
    if (!d->Compensation(runSeconds_)) {
      compFailures_ += 1;
    } else if (compFailures_ > 0) {
      compFailures_ -= 1;
      if (compFailures_ <= 5) compFailures_ = 0;
    }
  }
}

int32_t SplMngF::CountAt(int32_t index) const {
  const int32_t k = index - lbCounts_;
  return k >= 0 && k < static_cast<int32_t>(countsA_.size()) ? countsA_[static_cast<size_t>(k)] : 0;
}

// ---------------------------------------------------------------------------------------------------- the end

ui::BoxesClearOf SplMngF::CommandsKeptClear() const {
  std::vector<const ui::Widget*> commands;
  for (int i = 0; i < 7; ++i) commands.push_back(&SplCommand[i]);
  for (int i = 0; i < 2; ++i) commands.push_back(&ImMon[i]);
  return ui::BoxesClearOf(std::move(commands));
}

bool SplMngF::AskToJournal() {
  // Clear of the commands whoever asks it, not only inside the run's end that holds them clear throughout.
  const ui::BoxesClearOf clear = CommandsKeptClear();
  return ui::MsgBox("Занести результаты в протокол?", ui::vbSystemModal | ui::vbYesNo, "Протокол проливок") ==
         ui::vbYes;
}

bool SplMngF::AskToWeighAgain() {
  const ui::BoxesClearOf clear = CommandsKeptClear();
  return ui::MsgBox(std::string("Показания весов считаны.") + ui::vbCrLf + "Повторить взвешивание?",
                    ui::vbSystemModal | ui::vbYesNo, "Весы") == ui::vbYes;
}

void SplMngF::EndOfMeasurement() {
  const std::shared_ptr<bool> alive = alive_;
  // Every question of the run's end, whichever part of the rig asks it: a "Нет" given by a click meant for a command
  // leaves the run out of the journal, or takes a weight the operator meant to have read again.
  const ui::BoxesClearOf clear = CommandsKeptClear();
  bool permission = true;
  if (SplPubV::Inputs().UseAnyInput >= 1) {
    permission = StartWaitF::ShowMe(
        10, std::string("Ожидаем обновления показаний термометра.") + ui::vbCrLf + ui::vbCrLf + "Осталось", 2);
    if (!StillHere(alive)) return;
    if (!(permission && splmngf::WaterUpdate()) && mImpCounter) mImpCounter->GetFRTrmr();
    if (!StillHere(alive)) return;
  }
  const bool result = FinishSpl();
  if (!StillHere(alive)) return;
  if (result) {
    if (permission) {
      if (measRequested_ > 1) {
        PrtclFun::AppendProtocol();
      } else if (PrtclFun::RecordsToAppend() == 0) {
        // A question whose "Да" records nothing would let the operator take the run for recorded.
        ui::MsgBox(std::string("Результаты в протокол не заносятся: ни одна строка проливки не указывает прибор") +
                       " с результатом измерения.",
                   ui::vbExclamation | ui::vbSystemModal, "Протокол проливок");
      } else if (AskToJournal()) {
        PrtclFun::AppendProtocol();
      }
    }
    if (!StillHere(alive)) return;
    if (measDone_ < measRequested_) {
      RunActiveFlag() = true;
      StartSpl();
      if (!StillHere(alive)) return;
    } else if (measRequested_ > 1) {
      ui::MsgBox("Процесс завершен!", ui::vbSystemModal);
      if (!StillHere(alive)) return;
    }
  } else {
    measRequested_ = 1;
  }
  if (measDone_ >= measRequested_)
    if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) {
      if (savedLinkState_ != -1) d->COMportSts(savedLinkState_);
      savedLinkState_ = -1;
      d->HoldFlag(false);
    }
}

double SplMngF::WeighReference(WeightF& panel, double v, const std::shared_ptr<bool>& alive, bool& gone) {
  gone = false;
  StartWaitF::ShowMe(
      Cfg().WaitWeight,
      std::string("Ожидаем стабилизации показаний весового устройства.") + ui::vbCrLf + ui::vbCrLf + "Осталось", 2);
  if (!StillHere(alive) || !panel.IsLoaded()) {
    gone = !StillHere(alive);
    return v;
  }
  SplPubV::DriveObject* d = splmngf::SelectedDrive();
  const bool closed = d && d->COMportSts() == 1;
  if (closed) d->COMportSts(0);
  for (;;) {
    panel.lblVal_Click(1);
    if (!StillHere(alive)) {
      gone = true;
      return v;
    }
    if (!panel.IsLoaded() || !stx::IsNumeric(panel.lblVal[2].Caption())) break;
    const bool again = AskToWeighAgain();
    if (!StillHere(alive)) {
      gone = true;
      return v;
    }
    if (!again) {
      if (panel.IsLoaded()) v = panel.Volume();
      break;
    }
  }
  if (closed)
    if (SplPubV::DriveObject* again = splmngf::SelectedDrive()) again->COMportSts(1);
  return v;
}

bool SplMngF::FinishSpl() {
  const std::shared_ptr<bool> alive = alive_;
  const CfgGlobals& g = Cfg();
  if (SplPubV::DriveObject* d = splmngf::SelectedDrive()) {
    d->HoldOutlay(0);
    if (compFailures_ > 5) {
      ui::MsgBox(std::string("ПРЕДУПРЕЖДЕНИЕ!") + ui::vbCrLf + ui::vbCrLf +
                     "Попытки компенсации падения уровня воды в накопительном баке" + ui::vbCrLf +
                     "сопровождались сбоями связи с частотным преобразоваателем (" + std::to_string(compFailures_) +
                     ")." + ui::vbCrLf + "В резудьтате расход мог меняться в процессе проливки.",
                 ui::vbSystemModal | ui::vbExclamation);
      if (!StillHere(alive)) return false;
      if (SplPubV::DriveObject* again = splmngf::SelectedDrive()) again->COMportSts(0);
    }
  }
  compFailures_ = 0;
  RunCommandLook(false);
  measDone_ += 1;

  auto table = splmngf::TableWindow();
  if (!table || table->Unloading()) return false;
  bool result = false;
  const double workTime = RunWorkTime();
  if (table->RowsCount() > 1 && workTime > 0) {
    const double k = g.FlowTimeMul / workTime;
    if (mImpCounter) mImpCounter->GetCntArr(countsA_, lbCounts_, -1, -1);
    CalcFlows(countsA_, flows_, workTime);
    MnlGetData();
    if (!StillHere(alive)) return false;
    const int32_t n = RunRowCount();
    double vref = 0;
    auto& groups = RefGroups();
    for (size_t gi = 0; gi < groups.size(); ++gi) {
      const int32_t f = groups[gi].FirstGridRow;
      if (f < 1 || f > n) continue;
      int32_t end = n;
      for (size_t h = gi + 1; h < groups.size(); ++h)
        if (groups[h].FirstGridRow > 1) {
          end = groups[h].FirstGridRow - 1;
          break;
        }
      double c = 0;
      for (int32_t j = f; j <= end; ++j) {
        const int32_t row = runTable_[static_cast<size_t>(j)];
        OvSensor* r = Row(row);
        if (!r) continue;
        double v = flows_[static_cast<size_t>(row)];
        if (r->SignalMode() != kSignalScales && r->SignalMode() != kSignalHand) v = v / g.FlowTimeMul * workTime;
        // A hand-read row the operator gave no number for has no volume: against the reference it reads -100 %,
        // so the journal shows a missed reading rather than a perfect one.
        r->ErrCur(0);
        if (j == f && r->TmlNum() == groups[gi].Number) {
          c = 0;
          if (WeightF* panel = GroupPanel(gi); panel && v <= 0) {
            bool gone = false;
            v = WeighReference(*panel, v, alive, gone);
            if (gone) return false;
            r = Row(row);
            if (!r) continue;
          }
          if (v <= 0) {
            double w = v;
            const bool accepted = InpDatF::GetNewData(InpDefaultA(), InpDefaultB(), w, r->EntryName());
            if (!StillHere(alive)) return false;
            r = Row(row);
            if (!r) continue;
            if (accepted) {
              const double divider = InpDefaultA(), flow = InpDefaultB();
              if (RunStartMode() != 0 && divider > 0) {
                v = w / divider * kBuoyancy / g.FlowVolDiv;
              } else if (RunStartMode() == 0 && w <= 0 && divider > 0) {
                v = flow / divider * workTime / g.FlowTimeMul;
              } else {
                v = w;
              }
            }
          }
          if (v > 0) {
            c = 100 / v;
            vref = v;
            result = true;
            if (SplPubV::DriveObject* d = splmngf::SelectedDrive(); d && d->HoldOutlay() == 0) {
              d->RealOutlay(v * k);
              d->HoldOutlay(v * k * g.FlowVolDiv / g.FlowTimeMul);
            }
          }
        } else if (c > 0) {
          r->ErrCur(c * (v - vref));
        }
        r->Volume(v);
        r->ImpulseCnt(CountAt(r->EntryNum()) / 2.0);
        r->Spend(v * k);
        RefreshRow(table.get(), j, row);
      }
    }
    const double q = mainRefRow_ >= 0 && static_cast<size_t>(mainRefRow_) < flows_.size()
                         ? flows_[static_cast<size_t>(mainRefRow_)]
                         : 0;
    lblTimer.Caption(stx::Format(workTime, "0.###") + " сек.,  Q = " + SplPubV::FormatSignif(q, 5) +
                     ", N=" + std::to_string(measDone_));
    manual_.PutResults(vref, workTime, g.FlowTimeMul, [](int32_t row) -> std::shared_ptr<OvSensor> {
      auto& rows = DevRows();
      return row >= 1 && row < static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(row)] : nullptr;
    });
  }
  if (SplPubV::Drives().DriveShow >= 0) SplCommand[kPump].Enabled(true);
  return result;
}
