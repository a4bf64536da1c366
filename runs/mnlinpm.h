#pragma once
// Rows of a flow run that the operator reads by hand (signal mode "Ручн"): the run manager keeps them in a table
// of eleven columns that the manual-run worksheet shows before the run, gives back after it, and receives again
// with the reference values and the errors. The worksheet is reached through MnlInpM, a registration point that the
// office backend (or a test playing the operator) fills; with nothing registered no sheet can be shown, and a run
// with hand-read rows does not start.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/basic/variant.h"

class OvSensor;

// One row of the table: columns 1..11 at indexes 0..10.
using ManualRow = std::array<stx::Variant, 11>;

namespace MnlInpM {

// The worksheet: ShowTable puts the titles and the data on a new sheet and shows it; GetValues reads the data back
// (the formulas evaluated); PutValues writes the data again. Each answers false when it fails.
class Sheet {
 public:
  virtual ~Sheet() = default;
  virtual bool ShowTable(const std::vector<std::string>& titles, const std::vector<ManualRow>& data) = 0;
  virtual bool GetValues(std::vector<ManualRow>& data) = 0;
  virtual bool PutValues(const std::vector<ManualRow>& data) = 0;
  // Brings the shown sheet's window to the front again, as ShowTable does (nothing when no sheet is shown or its
  // office is gone; what follows reports that).
  virtual void BringToFront() {}
  // Lets the office application go (the program's shutdown).
  virtual void Release() {}
};

void SetSheet(std::shared_ptr<Sheet> sheet);
bool ShowTable(const std::vector<std::string>& titles, const std::vector<ManualRow>& data);
void BringToFront();
bool GetValues(std::vector<ManualRow>& data);
bool PutValues(const std::vector<ManualRow>& data);
void ReleaseExcel();

}  // namespace MnlInpM

// The hand-read rows of the run manager and their table.
class ManualTable {
 public:
  static constexpr const char* kTitles =
      "Название прибора,Заводской №,ДУ,Нач. объем,Кон. объем,Разница,Расход,Объем эталона,Расход эталона,Отн. погр.,"
      "Время";
  static constexpr const char* kDifference = "=RC[-1]-RC[-2]";
  // Told when the sheet cannot be read after the run (closed, or its office gone): the rows get no volume, and the
  // operator knows why before the results are offered to the journal.
  static constexpr const char* kSheetLost =
      "Лист с ручными данными потерян (Excel закрыт или не отвечает)!\r\n"
      "Введенные вручную значения прочитать не удалось.";

  // The device row of an entry of the list (nullptr when there is none).
  using RowAt = std::function<std::shared_ptr<OvSensor>(int32_t row)>;

  // The list of hand-read rows (device-row numbers, in row order), from SetCoeffV.
  std::vector<int32_t>& Rows() { return rows_; }
  const std::vector<int32_t>& Rows() const { return rows_; }
  const std::vector<ManualRow>& Data() const { return data_; }

  // Columns 1..3 for the listed rows: name, serial number, nominal diameter.
  void Create(const RowAt& rowAt);
  // Before the counter starts: empties the operator's columns, shows the sheet and asks the operator to note the
  // volumes. True when the run may start (at once with no hand-read row).
  bool Start();
  // At the run's end: brings the sheet to the front, asks for the volumes (or flows), reads them back and gives each
  // row's volume in the flow unit to setVolume (nullopt for a row without a number: it has no volume and takes no
  // error). False when the operator declines or the sheet cannot be read (the operator is told: kSheetLost); True at
  // once with no hand-read row.
  bool GetData(double workTime, double flowTimeMul, const std::function<void(int32_t row, std::optional<double>)>& setVolume);
  // After the evaluation: the reference volume and flow, each row's error (-100 % for a row that gave no volume)
  // and the work time into the sheet.
  void PutResults(double vref, double workTime, double flowTimeMul, const RowAt& rowAt);
  // True when the last GetData gave device row `row` a volume; False before, for a row without a number, after the
  // operator's "Нет" or an unreadable sheet, and for a row that is not listed.
  bool Measured(int32_t row) const;

 private:
  std::vector<int32_t> rows_;
  std::vector<ManualRow> data_;
  std::vector<bool> measured_;
};
