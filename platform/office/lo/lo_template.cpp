/*
 * Builds a template file from a text description of its sheets and a list of Basic modules. The
 * text is parsed before an office is started, so a malformed description costs no process. A
 * headless office then fills a new workbook cell by cell, takes the modules into its Basic library
 * and saves to out; a refused sheet, cell or module ends the build with its error before the save.
 */
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>

#include "platform/office/lo/lo_internal.h"
#include "platform/office/template.h"

namespace stx::office::lo {

using namespace css::uno;

Status BuildTemplate(const std::string& sheetsText, const std::vector<std::pair<std::string, std::string>>& modules,
                     const std::string& out) {
  std::vector<TemplateSheet> sheets;
  std::string error;
  if (!ParseSheets(sheetsText, sheets, error)) return Error{kAutomationError, "template", error};
  StartOptions options;
  options.headless = true;
  auto app = Start(options);
  if (!app) return app.error();
  auto wb = app.value()->Add();
  if (!wb) return wb.error();
  auto book = std::static_pointer_cast<LoWorkbook>(wb.value());
  for (size_t i = 0; i < sheets.size(); ++i) {
    // A new workbook already has a sheet, so the first description takes sheet 1 and the later
    // ones are appended in list order.
    auto sheet = i == 0 ? book->Sheet(1) : book->AddSheet();
    if (!sheet) return sheet.error();
    if (auto s = sheet.value()->Name(sheets[i].name); !s) return s;
    for (const TemplateCell& c : sheets[i].cells) {
      auto cell = sheet.value()->Cells(c.row, c.col);
      if (!cell) return cell.error();
      if (auto s = cell.value()->Value(c.value); !s) return s;
    }
  }
  // AddSheet leaves the last sheet active; the template should open on its first one. A failure
  // here does not end the build.
  if (auto first = book->Sheet(1); first) (void)first.value()->Activate();
  try {
    Reference<css::beans::XPropertySet> props(book->DocImpl()->model, UNO_QUERY_THROW);
    Reference<css::script::XLibraryContainer> libs(props->getPropertyValue("BasicLibraries"), UNO_QUERY_THROW);
    if (!libs->hasByName("Standard")) libs->createLibrary("Standard");
    libs->loadLibrary("Standard");
    Reference<css::container::XNameContainer> lib(libs->getByName("Standard"), UNO_QUERY_THROW);
    // insertByName throws for a name that exists and replaceByName for one that does not, hence
    // the test.
    for (const auto& [name, source] : modules) {
      if (lib->hasByName(U(name)))
        lib->replaceByName(U(name), Any(U(source)));
      else
        lib->insertByName(U(name), Any(U(source)));
    }
  } catch (const Exception& e) {
    return book->Fail("Basic modules", e);
  }
  auto saved = book->SaveAs(out, std::nullopt);
  app.value()->Quit();
  return saved;
}

}  // namespace stx::office::lo
