// ViewFMass: the save of nine configuration registers into MMISavePrm.xls and their restore.
#include <string>

#include "base/handlewb.h"
#include "config/settings.h"
#include "drivers/bitbus_mass/mass/massc.h"
#include "drivers/bitbus_mass/mass/viewfmass.h"
#include "platform/files/files.h"
#include "platform/text/vbstring.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;
using stx::office::Block;

namespace {

constexpr const char* kRestoreTitle = "Восстановление значений параметров";

std::string Impossible() {
  return std::string(stx::vbCrLf) + stx::vbCrLf +
         "В О С С Т А Н О В Л Е Н И Е   З Н А Ч Е Н И Й   П А Р А М Е Т Р О В   Н Е В О З М О Ж Н О !";
}

// Saves the held workbook where its file is, or as the file in the 97-2003 format when it has none yet. The
// office's error when that fails.
stx::office::Status SaveHeld(const std::string& path) {
  const auto& keeper = WorkbookWrapper();
  const auto wb = keeper ? keeper->WB() : nullptr;
  if (!wb) return stx::office::Error{stx::office::kNotAvailable, "", "Книга не открыта"};
  if (stx::files::FileExists(path) && wb->FullName() == path) return wb->Save();
  const auto app = wb->App();
  std::optional<int> format;
  if (app && app->Version() > 11) format = stx::office::xlExcel8;
  return wb->SaveAs(path, format);
}

}  // namespace

void ViewFMass::SaveParams() {
  Busy();
  struct Row {
    const char* key;
    const char* title;
  };
  static constexpr Row kRows[9] = {{"I13", "Регистрируемый процесс"},
                                   {"I16", "Учет направления потока"},
                                   {"I38", "Единицы измерения массового расхода"},
                                   {"I39", "Единицы измерения плотности"},
                                   {"I40", "Единицы измерения температуры"},
                                   {"I41", "Единицы измерения объемный расхода"},
                                   {"I520", "Порядок байт в числах Float"},
                                   {"S1100", "Константа преобразования"},
                                   {"I312", "Сетевой адрес"}};
  static constexpr int32_t kSlots[9] = {MassC::kProcess,  MassC::kDirection, MassC::kMassUnit,  MassC::kDensUnit,
                                        MassC::kTempUnit, MassC::kVolUnit,   MassC::kByteOrder, -1,
                                        MassC::kAddress};
  Block table(9, 3);
  for (int r = 0; r < 9; ++r) {
    table(r + 1, 1) = Variant(kRows[r].key);
    table(r + 1, 2) = kSlots[r] < 0 ? Variant(static_cast<double>(drv_.MRegWSng(MassC::kK)))
                                    : Variant(static_cast<double>(drv_.MRegWInt(kSlots[r])));
    table(r + 1, 3) = Variant(kRows[r].title);
  }
  const std::string path = Cfg().MassPrmFile;
  std::string refused;
  const auto sheet =
      SplPubV::OpenWorkbook(path, std::to_string(drv_.MRegRLng(MassC::kSerial)), true,
                            std::string("Для этого прибора уже есть сохраненные значения параметров.") + stx::vbCrLf +
                                "Если на вопрос ответить \"Да\", то сохраненные ранее значения" + stx::vbCrLf +
                                "будут безвозвратно утеряны." + stx::vbCrLf + stx::vbCrLf +
                                "Заменить сохраненные ранее значения параметров новыми данными?",
                            &refused);
  // A file under that name that is no workbook holds someone's data: it stays as it is, and the operator knows the
  // values were not kept.
  if (!sheet && !refused.empty())
    ui::MsgBox(std::string("Значения параметров не сохранены.") + stx::vbCrLf + stx::vbCrLf + refused,
               ui::vbExclamation | ui::vbOKOnly, "Сохранение значений параметров");
  if (sheet) {
    stx::office::Status st;
    if (auto range = sheet->Span(1, 1, 9, 3); range) {
      st = range.value()->Value(table);
      if (st) (void)range.value()->AutoFitColumns();
    } else {
      st = range.status();
    }
    if (st) st = SaveHeld(path);
    if (auto& keeper = WorkbookWrapper()) keeper->CloseWB(true);
    if (st) {
      ui::MsgBox(
          std::string("Текущие значения параметров") + stx::vbCrLf + "запомнены для последующнего восстановления",
          ui::vbOKOnly, "Сохранение значений параметров");
    } else {
      // The operator must not believe the values kept when the office could not write them.
      ui::MsgBox(std::string("Значения параметров не сохранены.") + stx::vbCrLf + stx::vbCrLf + st.error().description,
                 ui::vbExclamation | ui::vbOKOnly, "Сохранение значений параметров");
    }
  }
  Free();
}

void ViewFMass::RestoreParams() {
  Busy();
  const std::string path = Cfg().MassPrmFile;
  const auto sheet = SplPubV::OpenWorkbook(path, std::to_string(drv_.MRegRLng(MassC::kSerial)), false, "");
  if (!sheet) {
    if (stx::files::FileExists(path)) {
      ui::MsgBox(std::string("Для этого прибора предварительное сохранение параметров не производилось.") +
                     stx::vbCrLf + Impossible(),
                 ui::vbExclamation | ui::vbOKOnly, kRestoreTitle);
    } else {
      ui::MsgBox("Не найден файл " + path + "," + stx::vbCrLf +
                     "содержащий предварительно запомненные значения параметров." + stx::vbCrLf +
                     "Либо файл был удален, либо предварительное сохранение параметров не производилось вовсе." +
                     Impossible(),
                 ui::vbExclamation | ui::vbOKOnly, kRestoreTitle);
    }
    Free();
    return;
  }
  Block v;
  if (auto used = sheet->UsedRange(); used) {
    // A used range that does not begin in A1 cannot hold the rows in their places: the key checks refuse it.
    if (used.value()->Row() == 1 && used.value()->Column() == 1) v = used.value()->Value().value_or(Block());
  }
  if (auto& keeper = WorkbookWrapper()) keeper->CloseWB(true);
  const int32_t r = drv_.PrmRestory(mSnr, v);
  switch (r) {
    case 0:
      ui::MsgBox("Предварительно сохраненные значения параметров успешно восстановлены.", ui::vbOKOnly, kRestoreTitle);
      ReadDevice();
      break;
    case 1:
      ui::MsgBox(std::string("Предварительно сохраненные значения параметров,") + stx::vbCrLf +
                     "кроме сетевого адреса, успешно восстановлены.",
                 ui::vbOKOnly, kRestoreTitle);
      ReadDevice();
      break;
    case 2:
      ui::MsgBox(std::string("Предварительно сохраненные значения параметров,") + stx::vbCrLf +
                     "включая сетевой адрес, успешно восстановлены.",
                 ui::vbOKOnly, kRestoreTitle);
      Free();
      // After the editor's command has returned: the editor still shows its press on its labels, which would
      // load a window unloaded under it again.
      ui::Post([this, alive = std::weak_ptr<bool>(mAlive)] {
        if (alive.lock()) Unload();
      });
      return;
    case -1:
      ui::MsgBox(std::string("Ошибка при записи в прибор.") + Impossible(), ui::vbExclamation | ui::vbOKOnly,
                 kRestoreTitle);
      // The caches hold values the transmitter may not have taken: nothing is saved or written from them
      // before a read has shown what it holds.
      EnableCommands(false);
      break;
    default:
      ui::MsgBox(std::string("Нарушения в структуре данных для восстановления значений параметров.") + Impossible(),
                 ui::vbExclamation | ui::vbOKOnly, kRestoreTitle);
      EnableCommands(false);
      break;
  }
  Free();
}
