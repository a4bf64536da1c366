#pragma once
// The PDF output of a report: when the documents window's second print button runs while a PDF printer is
// designated, the report the template made is turned into one document per result sheet. The first worksheet of the
// report holds the table of result sheets (the block of filled cells around A1, every row an entry: the sheet's
// name, the file name of its document, 1 good or 0 not, and from the program's own template the sheet's verdict,
// -1 for a meter not assessed); the operator ticks the sheets wanted in SelectPDF, and each ticked sheet is copied
// into a workbook of its own, saved under its file name, printed on the PDF printer by name, closed and deleted. The
// system's default printer is never switched: the job goes to the printer it names.
//
// The copies are made in a folder private to the run, so that no file name of the table reaches another file, and
// no copy outlives the run, a failed one included.
#include <memory>
#include <string>

#include "platform/office/office.h"

class PrtDocF;

// The table of result sheets while the PDF output runs (rows and columns from 1); no rows (the number 0 of old)
// before and after it.
stx::office::Block& PdfSheetList();
// Whether PdfSheetList holds a table: a block of one cell is a single value, no table.
bool PdfSheetListIsTable();
// Whether a flag of column 3 is 0: rejected before the choice, skipped after it. Empty counts as 0, a text that is
// no number as not 0.
bool PdfFlagIsZero(const stx::Variant& flag);
// Whether a verdict of column 4 says the meter was not assessed (-1: its model has no allowance). Such a meter is
// flagged 0 in column 3, as a rejected one, but is never called rejected.
bool PdfNotAssessed(const stx::Variant& verdict);

namespace PdfRoute {

// The name a copy is saved under, less its extension: column 2 with every "/" and "\" made "_", so that it names
// no folder; an empty name, "." and ".." take the sheet's name (made safe the same way, "_" when that too is empty,
// "." or "..").
std::string CopyName(const std::string& column2, const std::string& sheetName);

// PrtDocF.PrintSheetsToPdf, the documents window's hook: shows SelectPDF over the table of report's first worksheet
// and prints the ticked sheets on the PDF printer (the window shell's PdfPrinterName, looked up in the platform's
// printer list now), then closes the report and quits its office. A failure (a table of fewer than three columns, a
// sheet the report lacks, a designated printer no longer installed, a failed copy, save or print) ends the run with
// the copy in work closed and deleted and comes back as the error for the command to report; the report and its
// office are then left to the command.
stx::office::Status PrintSheetsToPdf(PrtDocF& w, const std::shared_ptr<stx::office::Workbook>& report);

}  // namespace PdfRoute
