/*
 * Turns a typed 3,5 into 3.5, while 1,234.5 and 1,2,3 come back as they were.
 */
#include "platform/basic/typednumber.h"

namespace stx {

std::string TypedDecimal(std::string_view text) {
  std::string own(text);
  const auto comma = own.find(',');
  if (comma != std::string::npos && own.find(',', comma + 1) == std::string::npos && own.find('.') == std::string::npos)
    own[comma] = '.';
  return own;
}

}  // namespace stx
