#include "runs/mnlinpm.h"

#include "link/device/ovsensor.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace {

std::shared_ptr<MnlInpM::Sheet>& TheSheet() {
  static std::shared_ptr<MnlInpM::Sheet> s;
  return s;
}

// A cell holding a number: a number, or a text the number parser takes. An empty cell holds none.
std::optional<double> NumberIn(const stx::Variant& v) {
  if (v.IsEmpty() || !stx::IsNumeric(v)) return std::nullopt;
  return stx::CDbl(v);
}

// Asked while the worksheet is in front for the operator to type into: the question must not bring the program's
// windows over it.
bool AskYesNo(const std::string& text) {
  const stx::ui::OverAnotherProgram overTheSheet;
  return stx::ui::MsgBox(text, stx::ui::vbYesNo | stx::ui::vbSystemModal, stx::ui::AppTitle()) == stx::ui::vbYes;
}

}  // namespace

namespace MnlInpM {

void SetSheet(std::shared_ptr<Sheet> sheet) { TheSheet() = std::move(sheet); }

bool ShowTable(const std::vector<std::string>& titles, const std::vector<ManualRow>& data) {
  return TheSheet() && TheSheet()->ShowTable(titles, data);
}

void BringToFront() {
  if (TheSheet()) TheSheet()->BringToFront();
}

bool GetValues(std::vector<ManualRow>& data) { return TheSheet() && TheSheet()->GetValues(data); }

bool PutValues(const std::vector<ManualRow>& data) { return TheSheet() && TheSheet()->PutValues(data); }

void ReleaseExcel() {
  if (TheSheet()) TheSheet()->Release();
}

}  // namespace MnlInpM

void ManualTable::Create(const RowAt& rowAt) {
  data_.assign(rows_.size(), ManualRow{});
  for (size_t i = 0; i < rows_.size(); ++i) {
    const std::shared_ptr<OvSensor> s = rowAt ? rowAt(rows_[i]) : nullptr;
    if (!s) continue;
    data_[i][0] = stx::Variant(s->DevName());
    if (s->DevNum()) data_[i][1] = s->DevNum()->Value();
    if (s->Diameter()) data_[i][2] = s->Diameter()->Value();
  }
}

bool ManualTable::Start() {
  measured_.assign(rows_.size(), false);
  if (rows_.empty()) return true;
  for (ManualRow& r : data_) {
    for (int c : {3, 4, 6, 7, 8, 9, 10}) r[static_cast<size_t>(c)] = stx::Variant();
    r[5] = stx::Variant(std::string(kDifference));
  }
  if (!MnlInpM::ShowTable(stx::Split(kTitles, ","), data_)) return false;
  return AskYesNo(std::string("Зафиксирйте значения объемов перед началом проливки") + stx::vbCrLf +
                  "и нажмите \"Да\" для запуска," + stx::vbCrLf + "или \"Нет\" для отмены");
}

bool ManualTable::GetData(double workTime, double flowTimeMul,
                          const std::function<void(int32_t, std::optional<double>)>& setVolume) {
  measured_.assign(rows_.size(), false);
  if (rows_.empty()) return true;
  // The operator types into the sheet while this question waits, but the run's end brought the program's windows
  // forward (the closing countdown gives the activation back to the main window): the sheet comes in front again,
  // once the window manager has done that activation (on a busy machine it came after the sheet's raise, and the
  // main window covered the sheet).
  stx::ui::SettleActivation(2000);
  MnlInpM::BringToFront();
  if (!AskYesNo(std::string("Ведите значения объемов после проливки (или расходов)") + stx::vbCrLf +
                "и нажмите \"Да\" для продолжения," + stx::vbCrLf + "или \"Нет\" для отмены"))
    return false;
  std::vector<ManualRow> read = data_;
  if (!MnlInpM::GetValues(read) || read.size() != data_.size()) {
    stx::ui::MsgBox(kSheetLost, stx::ui::vbExclamation | stx::ui::vbSystemModal, stx::ui::AppTitle());
    return false;
  }
  data_ = std::move(read);
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (const std::optional<double> flow = NumberIn(data_[i][6]); flow && flowTimeMul != 0)
      data_[i][5] = stx::Variant(*flow * workTime / flowTimeMul);
    // A difference the operator left as text is no volume: the row is left out of the evaluation.
    const std::optional<double> volume = NumberIn(data_[i][5]);
    measured_[i] = volume.has_value();
    if (setVolume) setVolume(rows_[i], volume);
  }
  return true;
}

void ManualTable::PutResults(double vref, double workTime, double flowTimeMul, const RowAt& rowAt) {
  if (rows_.empty()) return;
  for (size_t i = 0; i < rows_.size(); ++i) {
    ManualRow& r = data_[i];
    r[7] = stx::Variant(vref);
    r[8] = stx::Variant(workTime > 0 ? vref / workTime * flowTimeMul : 0.0);
    const std::shared_ptr<OvSensor> s = rowAt ? rowAt(rows_[i]) : nullptr;
    r[9] = s ? stx::Variant(s->ErrCur()) : stx::Variant();
    r[10] = stx::Variant(workTime);
  }
  MnlInpM::PutValues(data_);
}

bool ManualTable::Measured(int32_t row) const {
  for (size_t i = 0; i < rows_.size() && i < measured_.size(); ++i)
    if (rows_[i] == row) return measured_[i];
  return false;
}
