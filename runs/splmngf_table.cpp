// The run parameters of the panel, the reference groups, the run table and the conversion of counts into flows.
#include <algorithm>
#include <optional>

#include "base/runwins.h"
#include "base/splpubv.h"
#include "base/water.h"
#include "config/cfgsavem.h"
#include "config/prtclfun.h"
#include "config/settings.h"
#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"
#include "rig/windows/weightf.h"
#include "runs/run_globals.h"
#include "runs/splmngf.h"
#include "runs/splmngf_internal.h"
#include "runs/virtdevc.h"

namespace ui = stx::ui;

namespace {

using namespace splmngf;

// Wraps the strings as a Variant array, the shape BuildPanel hands to AddPrm for the rows where
// the operator picks from a list.
stx::Variant TextList(const std::vector<std::string>& texts) {
  stx::Variant::Array a;
  for (const auto& t : texts) a.emplace_back(t);
  return stx::Variant(std::move(a));
}

// The last device row there is, however many rows DevRowCount promises.
int32_t LastRow() { return std::min<int32_t>(DevRowCount(), static_cast<int32_t>(DevRows().size()) - 1); }

}  // namespace

// Row 0 is the operator and each reference group takes one row after it, so the fixed parameters
// move with the number of groups. With two groups kRunCount gives row 3 and kUnit gives 2 + 6 =
// row 8.
int16_t SplMngF::PanelRow(int32_t offset) const { return static_cast<int16_t>(RefGroups().size() + offset); }

// ---------------------------------------------------------------------------------------------------- panel

void SplMngF::BuildPanel() {
  CfgGlobals& g = Cfg();
  // The stored settings may come from a hand-edited file: what the counter unit and the countdown cannot take is
  // limited before it is shown.
  g.MainInterval = std::clamp(g.MainInterval, 5.0, ImpCntC::MaxTimeLng());
  g.AuxInterval = std::clamp(g.AuxInterval, 1.0, 20.0);
  g.StartWait = std::max(g.StartWait, 0);

  SplParam.Clear();
  SplParam.AddPrm("Исполнитель", TextList(g.OperatorList), static_cast<int16_t>(g.OperatorIndex));
  const auto& groups = RefGroups();
  const auto& sel = RefGroupSel();
  for (size_t k = 0; k < groups.size(); ++k) {
    const int32_t chosen = k < sel.size() ? sel[k] : 0;
    SplParam.AddPrm("Эталон " + std::to_string(groups[k].Number), TextList(groups[k].Names),
                    static_cast<int16_t>(chosen));
  }
  // From here on the rows must be added in the order of PanelOffset, because SplParam_EditFinished
  // finds the edited parameter by its distance from the last group row and PanelRow computes the
  // same positions.
  SplParam.AddPrm("Кол. измерений", stx::Variant::FromLong(g.RunCount), OvEditPr::kRowLong);
  SplParam.AddPrm("Осн. интервал", stx::Variant(g.MainInterval), OvEditPr::kRowDouble);
  SplParam.AddPrm("Всп. интервал", stx::Variant(g.AuxInterval), OvEditPr::kRowDouble);
  SplParam.AddPrm("Ожидание запуска", stx::Variant::FromLong(g.StartWait), OvEditPr::kRowLong);
  SplParam.AddPrm("Макс. объем", stx::Variant(maxVolumeShown_), OvEditPr::kRowDouble);
  SplParam.AddPrm("Ед. измерения", TextList({"л/мин", "м3/час", "м3/с", "л/с"}), g.FlowUnit);
  // This row exists only with a diverter. Being the last one, its absence shifts no other row.
  if (g.DiverterKind != 0)
    SplParam.AddPrm("Режим запуска", TextList({"Прямой", "Б. бак", "С. бак", "М. бак"}),
                    static_cast<int16_t>(g.StartMode));
  SplParam.RePaint();
}

// Takes one edited panel row into the settings: the operator, a group's reference, or a parameter
// that has to convert to a number. An entry that does not convert changes no setting. A value that
// had to be limited is written back, so that the panel shows what is stored.
void SplMngF::SplParam_EditFinished(int32_t Index) {
  CfgGlobals& g = Cfg();
  const int32_t m = static_cast<int32_t>(RefGroups().size());
  const auto index = static_cast<int16_t>(Index);
  const std::optional<double> v = stx::CDbl(SplParam.Value(index));
  auto put = [this, index](double x) { SplParam.Value(index, stx::Variant(x)); };
  auto putLong = [this, index](int32_t x) { SplParam.Value(index, stx::Variant::FromLong(x)); };

  if (Index == 0) {
    g.OperatorIndex = SplParam.Selection(0);
    g.Operator = SplParam.Text(0);
  } else if (Index >= 1 && Index <= m) {
    // The scales' windows belong to the references chosen before, so they go first. The slots
    // stay, because a window is found by its group's index.
    UnloadWeighWins(false);
    auto& sel = RefGroupSel();
    if (sel.size() < RefGroups().size()) sel.resize(RefGroups().size(), 1);
    sel[static_cast<size_t>(Index - 1)] = std::max(SplParam.Selection(index), 0);
    // Rebuilds the run table and each group's FirstGridRow; the loop below reads both, so it
    // cannot run before this.
    SetSplTab();
    CfgSaveM::ShowTabView(3);
    auto table = splmngf::TableWindow();
    auto& wins = AppWindows::WeighWins();
    if (wins.size() < RefGroups().size()) wins.resize(RefGroups().size());
    for (size_t k = 0; k < RefGroups().size(); ++k) {
      const RefGroup& grp = RefGroups()[k];
      // A negative row marks a group that does not run, and it gets neither a mark nor a window.
      if (grp.FirstGridRow < 0) continue;
      if (table) table->MarkRow(grp.FirstGridRow, true);
      const int32_t row = runTable_[static_cast<size_t>(grp.FirstGridRow)];
      OvSensor* ref = Row(row);
      if (!ref || ref->SignalMode() != kSignalScales) continue;
      auto panel = std::make_shared<WeightF>();
      // Slot k must match group k: the run looks up the scales of a group by that same index when
      // it takes the weight.
      wins[k] = panel;
      panel->Load();
      panel->WghtSet(*ref);
      panel->Show();
    }
    // Opened at their own places, the scales' windows would lie over the rows the table has just grown by.
    SplPubV::PlaceDriveWindow();
  } else if (v) {
    switch (Index - m) {
      case kRunCount:
        g.RunCount = static_cast<int32_t>(*v);
        if (g.RunCount < 1) {
          g.RunCount = 1;
          putLong(1);
        }
        break;
      case kMainInterval:
        g.MainInterval = std::clamp(*v, 5.0, ImpCntC::MaxTimeLng());
        if (g.MainInterval != *v) put(g.MainInterval);
        break;
      case kAuxInterval:
        g.AuxInterval = std::clamp(*v, 1.0, 20.0);
        if (g.AuxInterval != *v) put(g.AuxInterval);
        break;
      case kStartWait:
        g.StartWait = static_cast<int32_t>(*v);
        if (g.StartWait < 0) {
          g.StartWait = 0;
          putLong(0);
        }
        break;
      case kMaxVolume:
        maxVolumeShown_ = std::max(*v, 0.0);
        if (maxVolumeShown_ != *v) put(maxVolumeShown_);
        // The limit is also kept independent of the display unit. If FlowVolDiv were 1000, a shown
        // 2.5 would be stored as 2500.
        g.MaxVolume = g.FlowVolDiv * maxVolumeShown_;
        break;
      case kUnit:
        // The unit is set before the rest because SetCoeffV and the division after it both work
        // with FlowVolDiv. The shown limit is then derived again from the stored one, so the
        // volume it stands for survives the change of unit.
        CfgSaveM::SetFlowUnit(static_cast<int16_t>(SplParam.Selection(index)));
        SetCoeffV();
        maxVolumeShown_ = g.MaxVolume / g.FlowVolDiv;
        SplParam.Value(PanelRow(kMaxVolume), stx::Variant(maxVolumeShown_));
        break;
      case kStartMode:
        if (g.DiverterKind != 0) g.StartMode = std::max(SplParam.Selection(index), 0);
        break;
      default:
        break;
    }
  }
  SplParam.MarkClear();
}

// ---------------------------------------------------------------------------------------------------- groups and table

void SplMngF::UnloadWeighWins(bool erase) {
  // Closes the loaded windows and drops the list's hold on them. Without erase the list keeps its
  // length and its slots stay paired with the groups; with erase it is emptied, as needed before
  // the groups themselves are rebuilt.
  auto& wins = AppWindows::WeighWins();
  for (auto& w : wins) {
    if (w && w->IsLoaded()) w->Unload();
    w.reset();
  }
  if (erase) wins.clear();
}

void SplMngF::ClearVirtDevs() { virtDevs_.clear(); }

// Collects the rows whose device name is "=" followed by a list of device rows. CalcFlows gives
// such a row the sum of its members' flows times its weight. A row whose list does not parse is
// left out and is treated like any other row.
void SplMngF::CreateVirtDevs() {
  ClearVirtDevs();
  const int32_t last = LastRow();
  for (int32_t i = 1; i <= last; ++i) {
    OvSensor* r = Row(i);
    if (!r || r->DevName().empty() || r->DevName()[0] != '=') continue;
    std::vector<int32_t> list;
    if (SplPubV::ParsePlusList(std::string_view(r->DevName()).substr(1), list, last) < 0) continue;
    auto vd = std::make_shared<VirtDevC>();
    vd->Pointer(i);
    vd->ArrElem(VirtDevC::LongArray{0, list});
    // For a virtual row the pulse weight field serves as the factor of the sum.
    vd->Weight(r->ImpulseWOutVal());
    virtDevs_.push_back(std::move(vd));
  }
}

// Rebuilds the reference groups from the device rows with a positive TmlNum, in order of first
// appearance: numbers 2, 1, 2 in rows 4, 5, 6 give group 2 with rows 4 and 6, then group 1. The
// groups start without their places in the run table and the main reference is reset, so SetSplTab
// has to follow before a run.
int32_t SplMngF::SetTmlList() {
  UnloadWeighWins(true);
  CreateVirtDevs();
  auto& groups = RefGroups();
  groups.clear();
  mainRefRow_ = -1;
  const int32_t last = LastRow();
  for (int32_t i = 1; i <= last; ++i) {
    OvSensor* r = Row(i);
    if (!r || r->TmlNum() <= 0) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [r](const RefGroup& g) { return g.Number == r->TmlNum(); });
    if (it == groups.end()) {
      groups.push_back(RefGroup{});
      groups.back().Number = r->TmlNum();
      // push_back may have moved the elements, so the iterator is taken anew.
      it = groups.end() - 1;
    }
    it->Names.push_back(r->EntryName());
    it->Rows.push_back(i);
  }
  auto& sel = RefGroupSel();
  if (groups.empty()) {
    sel.clear();
    return 0;
  }
  AppWindows::WeighWins().resize(groups.size());
  // Selections are kept by position, and groups beyond the old count start with 1. Each is then
  // limited to its group's list, which holds at least one name here, so the upper bound is not
  // below 0.
  sel.resize(groups.size(), 1);
  for (size_t k = 0; k < groups.size(); ++k)
    sel[k] = std::clamp(sel[k], 0, static_cast<int32_t>(groups[k].Names.size()) - 1);
  return static_cast<int32_t>(groups.size());
}

// Lays out the run table: rows with GrNum -1 first, then for each running group its chosen
// reference followed by the group's rows. If row 1 is ungrouped, row 4 is the chosen reference and
// rows 2 and 3 are its group's, the table is 0, 1, 4, 2, 3 and FirstGridRow is 2.
int32_t SplMngF::SetSplTab() {
  CurInputRowCount() = 0;
  // Element 0 is a filler that makes an index into the table equal to the grid row.
  runTable_.assign(1, 0);
  const int32_t last = LastRow();
  auto append = [this](int32_t row) {
    runTable_.push_back(static_cast<int16_t>(row));
    if (OvSensor* r = Row(row); r && (r->SignalMode() == kSignalCurrent || r->SignalMode() == kSignalCurrentMass))
      CurInputRowCount() += 1;
  };
  for (int32_t i = 1; i <= last; ++i)
    if (OvSensor* r = Row(i); r && r->GrNum() == -1) append(i);
  auto& groups = RefGroups();
  const auto& sel = RefGroupSel();
  for (size_t k = 0; k < groups.size(); ++k) {
    RefGroup& grp = groups[k];
    const int32_t chosen = k < sel.size() ? sel[k] : 0;
    // Selection 0 means that the group does not run. The -1 left in FirstGridRow is what the run,
    // the monitor and the journal source see for it.
    if (chosen < 1 || chosen >= static_cast<int32_t>(grp.Rows.size())) {
      grp.FirstGridRow = -1;
      continue;
    }
    append(grp.Rows[static_cast<size_t>(chosen)]);
    grp.FirstGridRow = static_cast<int32_t>(runTable_.size()) - 1;
    for (int32_t i = 1; i <= last; ++i)
      if (OvSensor* r = Row(i); r && r->GrNum() == grp.Number) append(i);
  }
  for (int view : {2, 3, 5}) TabViews()[static_cast<size_t>(view)].Rows = runTable_;
  const int32_t n = RunRowCount();
  // The main row is whatever stands in grid row 1, an ungrouped row if there is one, otherwise the
  // first running group's reference. Its flow is the Q of the timer line and of the board.
  mainRefRow_ = n > 0 ? runTable_[1] : -1;
  mainRefName_ = n > 0 && Row(mainRefRow_) ? Row(mainRefRow_)->EntryName() : std::string();
  // With an empty table the number of groups is returned instead, so a result above 0 does not
  // prove that there are rows to run.
  return n > 0 ? n : static_cast<int32_t>(groups.size());
}

std::vector<std::string> SplMngF::UnnamedRows() const {
  std::vector<std::string> names;
  const auto& groups = RefGroups();
  for (size_t k = 0; k < groups.size(); ++k) {
    const int32_t first = groups[k].FirstGridRow;
    if (first < 1) continue;
    int32_t end = RunRowCount();
    for (size_t h = k + 1; h < groups.size(); ++h) {
      // Groups that do not run hold -1 and are passed over. With first rows 2, -1 and 6 in a table
      // of 8 rows, the first group covers rows 2 to 5 and the third 6 to 8.
      if (groups[h].FirstGridRow > 1) {
        end = groups[h].FirstGridRow - 1;
        break;
      }
    }
    for (int32_t gr = first + 1; gr <= end && gr < static_cast<int32_t>(runTable_.size()); ++gr) {
      const OvSensor* r = Row(runTable_[static_cast<size_t>(gr)]);
      // Only rows with TmlNum 0 are reported, so a reference running inside another group is not.
      if (!r || r->TmlNum() != 0 || r->NamesMeter()) continue;
      names.push_back(r->EntryName().empty() ? std::to_string(runTable_[static_cast<size_t>(gr)]) : r->EntryName());
    }
  }
  return names;
}

void SplMngF::TellUnnamedRows() {
  const std::vector<std::string> names = UnnamedRows();
  if (names.empty()) return;
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  ui::MsgBox("Прибор не указан (нет ни типа, ни заводского номера) в строках:" + std::string(stx::vbCrLf) + list +
                 stx::vbCrLf + "Результаты этих строк в протокол не заносятся." + stx::vbCrLf +
                 "Подключите приборы (\"Подключить\") или укажите их тип и номер.",
             ui::vbExclamation | ui::vbSystemModal, "Запуск");
}

void SplMngF::RegisterJournalSource() {
  // The function captures nothing and reads the globals when it is called, so it gives the state
  // of that moment and does not depend on this object's life. Groups that do not run keep their
  // entry, which leaves the positions equal to the group indices.
  PrtclFun::SetRunGroupsSource([] {
    PrtclFun::RunGroups g;
    for (const RefGroup& grp : RefGroups()) g.RefGridRows.push_back(grp.FirstGridRow);
    g.WorkTime = RunWorkTime();
    return g;
  });
}

// ---------------------------------------------------------------------------------------------------- coefficients

void SplMngF::SetCoeffV() {
  // Gives each row the two coefficients of the line CalcFlows evaluates: flow = CoeffVb + CoeffVa
  // * counts / seconds. They include the display unit and the calibration, so a change of either
  // needs this call again.
  const CfgGlobals& g = Cfg();
  const SplPubV::InputsState& in = SplPubV::Inputs();
  // The shell gives a run manager it opens again its coefficients before the window loads and takes the unit
  // back: the channel range is the unit's all the same.
  const std::shared_ptr<ImpCntC> unit = mImpCounter ? mImpCounter : CounterUnitPtr();
  const int32_t lo = unit ? unit->MinNumCh() : 1;
  // Without a unit the range 1 to 0 is empty: all coefficients become 0 and no hand-read row is
  // listed.
  const int32_t hi = unit ? unit->MaxNumCh() : 0;
  manual_.Rows().clear();
  const int32_t last = LastRow();
  for (int32_t i = 1; i <= last; ++i) {
    OvSensor* r = Row(i);
    if (!r) continue;
    const int32_t ch = r->EntryNum();
    double a = 0, b = 0;
    if (ch >= lo && ch <= hi) {
      switch (r->SignalMode()) {
        case kSignalPulses:
        case kSignalPulsesMass: {
          const double v = r->ImpulseWOutVal();
          // The unit counts two for every pulse, hence the 0.5. With 10 pulses per unit of volume
          // b is 0.05, and 200 counts in 10 s, which are 100 pulses, give a flow of 1 per second.
          b = v == 0 ? 0 : 0.5 / v;
          break;
        }
        case kSignalCurrent:
        case kSignalCurrentMass: {
          const double o = in.HasCurIn(ch) ? in.CurInOffset[static_cast<size_t>(ch - in.CurInLow)] : 0;
          const double s = in.HasCurIn(ch) ? in.CurInScale[static_cast<size_t>(ch - in.CurInLow)] : 0;
          const double span = r->Imax() - r->Imin();
          // An uncalibrated input or a row without a current range reads no flow rather than a division by zero.
          if (s != 0 && span != 0) {
            // The count rate becomes a current, (rate - o) * 20 / s, and the current a flow on the
            // line from Imin to Imax; the 60 turns flow per minute into flow per second. For a
            // range of 4 to 20, flows of 0 to 160, o = 0 and s = 1000, d is 10, and a rate of 600
            // is a current of 12 and a flow of 80 / 60.
            const double d = (r->QmaxForI() - r->QminForI()) / span;
            a = (r->QminForI() - (o * 20 / s + r->Imin()) * d) / 60;
            // The 3 is what remains of 60 / 20.
            b = d / s / 3;
          }
          break;
        }
        case kSignalHand:
          manual_.Rows().push_back(i);
          break;
        default:
          break;
      }
    }
    // From volume per second to the display unit. Rows that matched no case above get zeros here,
    // which clears coefficients left from an earlier signal mode.
    r->CoeffVb(g.FlowTimeMul * a / g.FlowVolDiv);
    r->CoeffVa(g.FlowTimeMul * b / g.FlowVolDiv);
  }
  CrtMnlInpData();
}

// Turns the counts of t seconds into flows indexed by device row, first for the rows that have a
// channel, then for the virtual ones. Rows that cannot be computed read 0 and not the value of the
// previous call.
void SplMngF::CalcFlows(const std::vector<int32_t>& counts, std::vector<double>& flows, double t) const {
  const size_t rows = DevRowsSize();
  if (flows.size() < rows) flows.resize(rows, 0);
  const int32_t lo = mImpCounter ? mImpCounter->MinNumCh() : 1;
  const int32_t hi = mImpCounter ? mImpCounter->MaxNumCh() : 0;
  auto count = [this, &counts](int32_t index) -> double {
    const int32_t k = index - lbCounts_;
    return k >= 0 && k < static_cast<int32_t>(counts.size()) ? counts[static_cast<size_t>(k)] : 0;
  };
  const double density = SplPubV::Water().WaterDensity;
  for (size_t i = 1; i < rows; ++i) {
    const OvSensor* r = DevRows()[i].get();
    flows[i] = 0;
    if (!r) continue;
    const int32_t mode = r->SignalMode();
    const int32_t ch = r->EntryNum();
    // Rows read by scales or by hand stay 0 here; the end of the run supplies their volumes.
    if (mode == kSignalScales || mode == kSignalHand || ch < lo || ch > hi || t <= 0) continue;
    const bool current = mode == kSignalCurrent || mode == kSignalCurrentMass;
    // The counts of the current inputs lie 128 above their channel: channel 3 is read at index
    // 131.
    const double c = count(current ? ch + 128 : ch);
    flows[i] = r->CoeffVb() + r->CoeffVa() * c / t;
    if ((mode == kSignalPulsesMass || mode == kSignalCurrentMass) && density > 0) flows[i] /= density;
  }
  // The sums need the direct flows, so they come second and overwrite the row's own value. The
  // list runs in ascending row order, so a virtual row can build on another one only if that one
  // stands above it. Members of 10 and 14 with a weight of 0.5 give 12.
  for (const auto& vd : virtDevs_) {
    const int32_t p = vd->Pointer();
    if (p < 1 || p >= static_cast<int32_t>(flows.size())) continue;
    double sum = 0;
    for (int32_t k = vd->LoBound(); k <= vd->UpBound(); ++k) {
      const int32_t member = vd->ListElem(k);
      if (member >= 1 && member < static_cast<int32_t>(flows.size())) sum += flows[static_cast<size_t>(member)];
    }
    flows[static_cast<size_t>(p)] = vd->Weight() * sum;
  }
}

// ---------------------------------------------------------------------------------------------------- hand-read rows

void SplMngF::CrtMnlInpData() {
  manual_.Create([](int32_t row) -> std::shared_ptr<OvSensor> {
    auto& rows = DevRows();
    return row >= 1 && row < static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(row)] : nullptr;
  });
}

// StartSpl asks this before the counter; a false here keeps the run from starting.
bool SplMngF::MnlStart() { return manual_.Start(); }

bool SplMngF::MnlGetData() {
  // Must come after CalcFlows, which sets the hand-read rows to 0. These rows then hold volumes in
  // flows_, not flows, and FinishSpl therefore leaves them out of its conversion by working time.
  const CfgGlobals& g = Cfg();
  // What the operator does not give stays 0: the evaluation takes it as no volume.
  for (int32_t row : manual_.Rows())
    if (row >= 1 && static_cast<size_t>(row) < flows_.size()) flows_[static_cast<size_t>(row)] = 0;
  return manual_.GetData(RunWorkTime(), g.FlowTimeMul, [this](int32_t row, std::optional<double> volume) {
    if (row >= 1 && static_cast<size_t>(row) < flows_.size()) flows_[static_cast<size_t>(row)] = volume.value_or(0);
  });
}
