#include "platform/office/office.h"

#include <cassert>

namespace stx::office {

size_t Block::Index(int row, int col) const {
  assert(row >= 1 && row <= rows_ && col >= 1 && col <= cols_);
  return static_cast<size_t>(row - 1) * static_cast<size_t>(cols_) + static_cast<size_t>(col - 1);
}

bool Block::operator==(const Block& o) const {
  if (rows_ != o.rows_ || cols_ != o.cols_) return false;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (!cells_[i].Same(o.cells_[i])) return false;
  return true;
}

Error NotAvailable(const std::string& source) {
  return Error{kNotAvailable, source, "The remote server machine does not exist or is unavailable"};
}

}  // namespace stx::office
