#include <cctype>
#include <cmath>

#include <com/sun/star/awt/FontSlant.hpp>
#include <com/sun/star/awt/FontWeight.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/BorderLine2.hpp>
#include <com/sun/star/table/CellHoriJustify.hpp>
#include <com/sun/star/table/TableBorder2.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include "platform/office/lo/lo_internal.h"

namespace stx::office::lo {

using namespace css::uno;

// ---------------------------------------------------------------------------------------------------- R1C1

namespace {

std::string ColumnLetters(int col) {
  std::string s;
  for (; col > 0; col = (col - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (col - 1) % 26));
  return s;
}

// One part of an R1C1 reference at text[i] (after its letter): "[n]" relative, "n" absolute, nothing the same
// row or column. Returns the A1 number and whether it is absolute; i moves past it.
bool Part(const std::string& text, size_t& i, int base, int& value, bool& absolute) {
  absolute = false;
  value = base;
  if (i < text.size() && text[i] == '[') {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    const size_t digits = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    if (j == digits || j >= text.size() || text[j] != ']') return false;
    value = base + std::stoi(text.substr(i + 1, j - i - 1));
    i = j + 1;
  } else if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    value = std::stoi(text.substr(i, j - i));
    absolute = true;
    i = j;
  }
  return value >= 1;
}

bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }

}  // namespace

std::string R1C1ToA1(const std::string& formula, int row, int col) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < formula.size();) {
    const char c = formula[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == 'R' || c == 'r') && (i == 0 || !Word(formula[i - 1]))) {
      size_t j = i + 1;
      int r = 0, k = 0;
      bool ra = false, ka = false;
      if (Part(formula, j, row, r, ra) && j < formula.size() && (formula[j] == 'C' || formula[j] == 'c')) {
        ++j;
        if (Part(formula, j, col, k, ka) && (j >= formula.size() || (!Word(formula[j]) && formula[j] != '('))) {
          if (ka) out += '$';
          out += ColumnLetters(k);
          if (ra) out += '$';
          out += std::to_string(r);
          i = j;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------- range

namespace {

constexpr const char* kSource = "LibreOffice";

class LoRange : public Range {
 public:
  LoRange(std::shared_ptr<LoSheet> sheet, Reference<css::table::XCellRange> range, css::table::CellRangeAddress a)
      : sheet_(std::move(sheet)), range_(std::move(range)), a_(a) {}
  int Row() const override { return a_.StartRow + 1; }
  int Column() const override { return a_.StartColumn + 1; }
  int RowsCount() const override { return a_.EndRow - a_.StartRow + 1; }
  int ColumnsCount() const override { return a_.EndColumn - a_.StartColumn + 1; }
  std::shared_ptr<Worksheet> Sheet() const override { return sheet_; }

  Result<int> CountRows() override {
    if (!Book().Usable()) return Book().Closed("Rows.Count");
    const auto calling = Book().AppImpl()->Calling();
    try {
      if (!sheet_->Present()) return Gone("Rows.Count");
      const auto a = Reference<css::sheet::XCellRangeAddressable>(range_, UNO_QUERY_THROW)->getRangeAddress();
      return a.EndRow - a.StartRow + 1;
    } catch (const Exception& e) {
      return Book().Fail("Rows.Count", e);
    }
  }

  Result<Block> Value() override {
    if (!Book().Usable()) return Book().Closed("Value");
    const auto calling = Book().AppImpl()->Calling();
    try {
      const auto rows = Reference<css::sheet::XCellRangeData>(range_, UNO_QUERY_THROW)->getDataArray();
      Block b(RowsCount(), ColumnsCount());
      bool blanks = false;
      for (sal_Int32 r = 0; r < rows.getLength() && r < b.Rows(); ++r) {
        for (sal_Int32 c = 0; c < rows[r].getLength() && c < b.Cols(); ++c) {
          const Any& a = rows[r][c];
          double d = 0;
          OUString s;
          if (a >>= d) {
            b(r + 1, c + 1) = Variant(d);
          } else if (a >>= s) {
            if (s.isEmpty())
              blanks = true;
            else
              b(r + 1, c + 1) = Variant(S(s));
          }
        }
      }
      // An empty text and an empty cell read the same: the empty cells are asked for only when it matters.
      if (blanks) {
        const auto empty = Reference<css::sheet::XCellRangesQuery>(range_, UNO_QUERY_THROW)->queryEmptyCells();
        std::vector<bool> isEmpty(static_cast<size_t>(b.Rows() * b.Cols()), false);
        for (const auto& e : empty->getRangeAddresses())
          for (sal_Int32 r = e.StartRow; r <= e.EndRow; ++r)
            for (sal_Int32 c = e.StartColumn; c <= e.EndColumn; ++c)
              isEmpty[static_cast<size_t>((r - a_.StartRow) * b.Cols() + (c - a_.StartColumn))] = true;
        for (int r = 1; r <= b.Rows(); ++r)
          for (int c = 1; c <= b.Cols(); ++c)
            if (b(r, c).IsEmpty() && !isEmpty[static_cast<size_t>((r - 1) * b.Cols() + c - 1)])
              b(r, c) = Variant(std::string());
      }
      return b;
    } catch (const Exception& e) {
      return Book().Fail("Value", e);
    }
  }

  Status Value(const Block& values) override {
    if (!Book().Usable()) return Book().Closed("Value");
    const auto calling = Book().AppImpl()->Calling();
    if (values.Rows() != RowsCount() || values.Cols() != ColumnsCount())
      return Error{kAutomationError, kSource, "Value: the array does not fit the range"};
    try {
      Sequence<Sequence<Any>> rows(values.Rows());
      std::vector<std::tuple<int, int, std::string>> formulas;
      for (int r = 1; r <= values.Rows(); ++r) {
        Sequence<Any> row(values.Cols());
        for (int c = 1; c <= values.Cols(); ++c) {
          const Variant& v = values(r, c);
          Any& a = row.getArray()[c - 1];
          if (v.IsString()) {
            if (v.AsString().size() > 1 && v.AsString()[0] == '=') {
              formulas.emplace_back(r, c, v.AsString());
              a <<= OUString();
            } else {
              a <<= U(v.AsString());
            }
          } else if (v.kind() == Variant::Kind::Boolean) {
            a <<= v.AsBoolean() ? 1.0 : 0.0;
          } else if (v.IsEmpty() || v.IsNull()) {
            a <<= OUString();
          } else if (const auto d = stx::CDbl(v)) {
            a <<= *d;
          } else {
            a <<= U(stx::CStr(v));
          }
        }
        rows.getArray()[r - 1] = row;
      }
      Reference<css::sheet::XCellRangeData>(range_, UNO_QUERY_THROW)->setDataArray(rows);
      for (const auto& [r, c, f] : formulas)
        range_->getCellByPosition(c - 1, r - 1)->setFormula(U(R1C1ToA1(f, Row() + r - 1, Column() + c - 1)));
    } catch (const Exception& e) {
      return Book().Fail("Value", e);
    }
    return {};
  }

  Result<Variant> CellValue() override {
    auto cell = Cells(1, 1);
    if (!cell) return cell.error();
    auto b = cell.value()->Value();
    if (!b) return b.error();
    return b.value()(1, 1);
  }

  Status Value(const Variant& value) override {
    Block b(RowsCount(), ColumnsCount());
    for (int r = 1; r <= b.Rows(); ++r)
      for (int c = 1; c <= b.Cols(); ++c) b(r, c) = value;
    return Value(b);
  }

  Result<std::string> Text() override {
    if (!Book().Usable()) return Book().Closed("Text");
    const auto calling = Book().AppImpl()->Calling();
    try {
      return S(Reference<css::text::XTextRange>(range_->getCellByPosition(0, 0), UNO_QUERY_THROW)->getString());
    } catch (const Exception& e) {
      return Book().Fail("Text", e);
    }
  }

  Result<std::shared_ptr<Range>> Cells(int row, int col) override {
    return sheet_->Cells(Row() + row - 1, Column() + col - 1);
  }

  Result<std::shared_ptr<Range>> CurrentRegion() override {
    if (!Book().Usable()) return Book().Closed("CurrentRegion");
    const auto calling = Book().AppImpl()->Calling();
    try {
      Reference<css::sheet::XSheetCellRange> first(range_->getCellRangeByPosition(0, 0, 0, 0), UNO_QUERY_THROW);
      const auto cursor = sheet_->Uno()->createCursorByRange(first);
      cursor->collapseToCurrentRegion();
      return sheet_->At(Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress(),
                        "CurrentRegion");
    } catch (const Exception& e) {
      return Book().Fail("CurrentRegion", e);
    }
  }

  Result<std::shared_ptr<Range>> EntireRow() override { return sheet_->Rows(Row(), Row() + RowsCount() - 1); }

  Status FontSize(double points) override { return Set("FontSize", "CharHeight", Any(static_cast<float>(points))); }
  Status Bold(bool on) override {
    return Set("Bold", "CharWeight", Any(on ? css::awt::FontWeight::BOLD : css::awt::FontWeight::NORMAL));
  }
  Status Italic(bool on) override {
    return Set("Italic", "CharPosture", Any(on ? css::awt::FontSlant_ITALIC : css::awt::FontSlant_NONE));
  }
  Status HorizontalAlignment(int xlAlign) override {
    css::table::CellHoriJustify j = css::table::CellHoriJustify_STANDARD;
    if (xlAlign == xlLeft)
      j = css::table::CellHoriJustify_LEFT;
    else if (xlAlign == xlCenter)
      j = css::table::CellHoriJustify_CENTER;
    else if (xlAlign == xlRight)
      j = css::table::CellHoriJustify_RIGHT;
    return Set("HorizontalAlignment", "HoriJustify", Any(j));
  }
  // One indent level is about three characters of the standard font.
  Status IndentLevel(int level) override {
    return Set("IndentLevel", "ParaIndent", Any(static_cast<sal_Int16>(std::max(level, 0) * 353)));
  }
  Status Merge() override {
    if (!Book().Usable()) return Book().Closed("Merge");
    const auto calling = Book().AppImpl()->Calling();
    try {
      Reference<css::util::XMergeable>(range_, UNO_QUERY_THROW)->merge(true);
    } catch (const Exception& e) {
      return Book().Fail("Merge", e);
    }
    return {};
  }
  Status NumberFormat(const std::string& format) override {
    if (!Book().Usable()) return Book().Closed("NumberFormat");
    const auto calling = Book().AppImpl()->Calling();
    try {
      return Set("NumberFormat", "NumberFormat", Any(FormatKey(U(format))));
    } catch (const Exception& e) {
      return Book().Fail("NumberFormat", e);
    }
  }
  Status Border(int edge, int weight) override {
    if (!Book().Usable()) return Book().Closed("Borders");
    const auto calling = Book().AppImpl()->Calling();
    try {
      css::table::BorderLine2 line;
      if (weight != xlNone) {
        line.LineWidth = weight == xlMedium ? 53 : 26;
        line.OuterLineWidth = static_cast<sal_Int16>(line.LineWidth);
        line.LineStyle = 0;  // solid
      }
      css::table::TableBorder2 b;
      switch (edge) {
        case xlEdgeLeft:
          b.LeftLine = line, b.IsLeftLineValid = true;
          break;
        case xlEdgeTop:
          b.TopLine = line, b.IsTopLineValid = true;
          break;
        case xlEdgeBottom:
          b.BottomLine = line, b.IsBottomLineValid = true;
          break;
        case xlEdgeRight:
          b.RightLine = line, b.IsRightLineValid = true;
          break;
        case xlInsideVertical:
          b.VerticalLine = line, b.IsVerticalLineValid = true;
          break;
        case xlInsideHorizontal:
          b.HorizontalLine = line, b.IsHorizontalLineValid = true;
          break;
        default:
          return Error{kAutomationError, kSource, "Borders: no such edge"};
      }
      Reference<css::beans::XPropertySet>(range_, UNO_QUERY_THROW)->setPropertyValue("TableBorder2", Any(b));
    } catch (const Exception& e) {
      return Book().Fail("Borders", e);
    }
    return {};
  }
  Status NoFill() override {
    if (auto s = Set("Interior", "CellBackColor", Any(sal_Int32(-1))); !s) return s;
    return Set("Interior", "IsCellBackgroundTransparent", Any(true));
  }
  Status CopyFormatsFrom(Range& source) override;
  Status AutoFitColumns() override {
    if (!Book().Usable()) return Book().Closed("AutoFit");
    const auto calling = Book().AppImpl()->Calling();
    try {
      Reference<css::beans::XPropertySet>(Reference<css::table::XColumnRowRange>(range_, UNO_QUERY_THROW)->getColumns(),
                                          UNO_QUERY_THROW)
          ->setPropertyValue("OptimalWidth", Any(true));
    } catch (const Exception& e) {
      return Book().Fail("AutoFit", e);
    }
    return {};
  }

  const Reference<css::table::XCellRange>& Uno() const { return range_; }
  LoWorkbook& Book() const { return *sheet_->Book(); }

  // The document's key of a number format, added when the document has none yet. The format is the document's
  // own (no language of its own), so that a file keeps it as written.
  sal_Int32 FormatKey(const OUString& format) {
    Reference<css::util::XNumberFormatsSupplier> supplier(Book().DocImpl()->model, UNO_QUERY_THROW);
    const auto formats = supplier->getNumberFormats();
    const css::lang::Locale none;
    sal_Int32 key = formats->queryKey(format, none, false);
    if (key == -1) key = formats->addNew(format, none);
    return key;
  }

 private:
  Error Gone(const std::string& what) const { return Error{kAutomationError, kSource, what + ": the sheet is gone"}; }
  Status Set(const std::string& what, const char* property, const Any& value) {
    if (!Book().Usable()) return Book().Closed(what);
    const auto calling = Book().AppImpl()->Calling();
    try {
      Reference<css::beans::XPropertySet>(range_, UNO_QUERY_THROW)
          ->setPropertyValue(OUString::createFromAscii(property), value);
    } catch (const Exception& e) {
      return Book().Fail(what, e);
    }
    return {};
  }

  std::shared_ptr<LoSheet> sheet_;
  Reference<css::table::XCellRange> range_;
  css::table::CellRangeAddress a_;
};

Status LoRange::CopyFormatsFrom(Range& source) {
  auto* from = dynamic_cast<LoRange*>(&source);
  if (!from) return Error{kAutomationError, kSource, "PasteSpecial: not a range of this office"};
  if (!Book().Usable() || !from->Book().Usable()) return Book().Closed("PasteSpecial");
  const auto calling = Book().AppImpl()->Calling();
  try {
    const auto names =
        Seq<OUString>({"CharHeight", "CharWeight", "CharPosture", "CharFontName", "CharColor", "HoriJustify",
                       "VertJustify", "ParaIndent", "CellBackColor", "IsCellBackgroundTransparent", "TopBorder",
                       "BottomBorder", "LeftBorder", "RightBorder", "IsTextWrapped"});
    // Number formats are keys of their document: they go over by their format text.
    auto formatText = [&](const Reference<css::beans::XPropertySet>& cell) {
      sal_Int32 key = 0;
      cell->getPropertyValue("NumberFormat") >>= key;
      Reference<css::util::XNumberFormatsSupplier> supplier(from->Book().DocImpl()->model, UNO_QUERY_THROW);
      OUString text;
      supplier->getNumberFormats()->getByKey(key)->getPropertyValue("FormatString") >>= text;
      return text;
    };
    const bool sameShape = from->RowsCount() == RowsCount() && from->ColumnsCount() == ColumnsCount();
    const int rows = sameShape ? RowsCount() : 1, cols = sameShape ? ColumnsCount() : 1;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        Reference<css::beans::XMultiPropertySet> src(from->Uno()->getCellByPosition(c, r), UNO_QUERY_THROW);
        Reference<css::beans::XMultiPropertySet> dst(
            sameShape ? Reference<XInterface>(range_->getCellByPosition(c, r)) : Reference<XInterface>(range_),
            UNO_QUERY_THROW);
        dst->setPropertyValues(names, src->getPropertyValues(names));
        const OUString format = formatText(Reference<css::beans::XPropertySet>(src, UNO_QUERY_THROW));
        Reference<css::beans::XPropertySet>(dst, UNO_QUERY_THROW)
            ->setPropertyValue("NumberFormat", Any(FormatKey(format)));
      }
    }
  } catch (const Exception& e) {
    return Book().Fail("PasteSpecial", e);
  }
  return {};
}

}  // namespace

std::shared_ptr<Range> MakeRange(std::shared_ptr<LoSheet> sheet, Reference<css::table::XCellRange> range,
                                 const css::table::CellRangeAddress& address) {
  return std::make_shared<LoRange>(std::move(sheet), std::move(range), address);
}

}  // namespace stx::office::lo
