#pragma once
// SelectPsp, the document-selection window, and the shared document lists it works on. A caller prepares a list of
// devices (DocList), each with the passport, insert and sticker it may have; in this window the operator chooses
// which of them are output, picks a printer for each kind, fixes the date the documents carry, switches the
// print-control mode and the sticker size, and asks for printing or a preview. The window prints nothing: it leaves
// its result in the shared state for the caller (the lists, DocOutput, DocDate and the printer and mode settings).
//
// What a caller does: fills DocList with at least one entry (positions -5, -4 and -3 hold -1 not available, 0 not
// chosen or 1 chosen for the passport, the insert and the sticker; position 0 the label "<type> <serial>"), and
// DocSelPsp and DocSelOther with as many entries, all shared by reference; sets DocDate; shows the window and waits
// until it has closed. It then reads DocOutput (0 nothing to do; bits 1 passports, 2 stickers, 4 inserts, 8 preview),
// DocDate, the choices in its entries, the sticker choices copied to position -2 of DocSelPsp's entries and the
// insert choices copied to position -3 of DocSelOther's, and the settings PspPrinter, StickerPrinter, InsertPrinter,
// DuplexCtrl and StickerMode. The window releases the three lists on every close but "Печать" and "Просмотр".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/basic/variant.h"
#include "platform/ui/ui.h"

// One device's entry of the document lists: values addressed by whole-number positions.
class DocEntry {
 public:
  DocEntry() = default;
  DocEntry(std::initializer_list<std::pair<const int32_t, stx::Variant>> values) : values_(values) {}
  // The value at pos, Empty when nothing was put there; writing through it keeps the value for every holder.
  stx::Variant& operator[](int32_t pos) { return values_[pos]; }
  // The value at pos, or Empty.
  stx::Variant At(int32_t pos) const;

 private:
  std::map<int32_t, stx::Variant> values_;
};
using DocEntryRef = std::shared_ptr<DocEntry>;
// An ordered list of entries; entry i of the caller's numbering (from 1) is element i - 1.
using DocEntries = std::vector<DocEntryRef>;
using DocListRef = std::shared_ptr<DocEntries>;

// The date box of the window as DocDate takes it: "" for an empty box, the date in the short form "dd.mm.yyyy" for
// a text that reads as a date (a time alone is a time of the day 30.12.1899), nullopt for any other text.
std::optional<std::string> ReadDocDate(std::string_view text);

// The three shared lists (empty references until a caller makes them) and the window's result.
DocListRef& DocList();
DocListRef& DocSelPsp();
DocListRef& DocSelOther();
int32_t& DocOutput();

class SelectPsp : public stx::ui::Form {
 public:
  static constexpr int kSlot = 34;
  static constexpr stx::ui::Color kBackColor = 0xFFFFC0, kHeadColor = 0xFFFF80, kUnavailableColor = 0xE0E0E0;
  // Positions of an entry of DocList, and of the copies in the companion lists.
  static constexpr int32_t kPosPassport = -5, kPosInsert = -4, kPosSticker = -3, kPosLabel = 0;
  static constexpr int32_t kPosStickerCopy = -2, kPosInsertCopy = -3;
  // Bits of DocOutput.
  enum Output : int32_t { kPassports = 1, kStickers = 2, kInserts = 4, kPreview = 8 };
  // The kinds of the printer rows, kept in each row's ItemData (a row is added only for a printer that is set).
  enum PrinterKind : int32_t { kPspKind = 0, kStickerKind = 1, kInsertKind = 2 };
  // The marks of the choice cells: chosen, not chosen, not available, cleared because the other one of passport and
  // insert was chosen by a click on its cell.
  static constexpr const char* kMarkChosen = "\u2611";
  static constexpr const char* kMarkFree = "\u2610";
  static constexpr const char* kMarkUnavailable = "\u25A0";
  static constexpr const char* kMarkCleared = "\u2612";
  static constexpr const char* kMarkFont = "DejaVu Sans";

  // The installed printers in the system's order and the default printer's name; by default the display's.
  struct PrinterSet {
    std::vector<std::string> names;
    std::optional<std::string> defaultName;
  };
  static void SetPrinterSource(std::function<PrinterSet()> source);

  SelectPsp();

  stx::ui::ControlArray<stx::ui::Label> lblToggle{this, "lblToggle", 5};
  stx::ui::Grid ListPsp{this, "ListPsp"};
  stx::ui::CommandButton cmdPrint{this, "cmdPrint"};
  stx::ui::CommandButton cmdView{this, "cmdView"};
  stx::ui::CommandButton cmdClose{this, "cmdClose"};
  stx::ui::TextBox txtDate{this, "txtDate"};
  stx::ui::CommandButton cmdAuto{this, "cmdAuto"};
  stx::ui::ListBox ListPrn{this, "ListPrn"};
  stx::ui::CommandButton cmdStickerMode{this, "cmdStickerMode"};
  stx::ui::ListBox ListWork{this, "ListWork"};

  // Toggles the choice in the grid's current cell (a cell not available stays as it is); choosing a passport clears
  // the row's insert and the reverse.
  void ToggleDocCell();
  // Copies the sticker and insert choices into the companion lists (never past their ends), sets DocOutput from the
  // choices (a box when nothing is chosen) and clears the grid.
  void ApplySelection();

  // ---- state
  const std::vector<std::string>& PrinterNames() const { return printerNames_; }
  int32_t SavedPrinter() const { return savedPrinter_; }
  int32_t WinSlot() const { return winSlot_; }
  int32_t MinGridWidth() const { return basePrintWidth_ + baseViewWidth_ + baseCloseWidth_; }
  int32_t FrameWidth() const { return frameWidth_; }
  int32_t FrameHeight() const { return frameHeight_; }
  // The mark a choice value shows (empty for a value other than -1, 0 and 1).
  static const char* Mark(const stx::Variant& value);

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormResize();
  void FormQueryUnload(int unloadMode);
  void HeadClick(int index);
  void GridColChange();
  void SetMark(int row, int col, const char* mark);
  void ShowCaptions();
  void LoadPrinters();
  std::string PrinterRow(PrinterKind kind, bool rewritten) const;
  static int32_t& PrinterOf(PrinterKind kind);
  void RewriteRow(PrinterKind kind);
  void OpenChooser();
  void TakePrinter();
  void RestorePrinter();
  void Finish(bool preview);
  void CloseByCommand();

  std::vector<std::string> printerNames_;
  int32_t savedPrinter_ = -1;
  int32_t winSlot_ = -1;
  int32_t frameWidth_ = 0, frameHeight_ = 0;
  int32_t basePrintWidth_ = 0, baseViewWidth_ = 0, baseCloseWidth_ = 0;
  bool inResize_ = false;
  bool ownClose_ = false;
};
