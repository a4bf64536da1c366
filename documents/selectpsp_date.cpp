/*
 * Parses the box's text and drops any time of day before formatting, so only an unreadable text
 * gives nullopt.
 */
#include <optional>
#include <string>
#include <string_view>

#include "documents/selectpsp.h"
#include "platform/basic/datetime.h"
#include "platform/basic/format.h"

std::optional<std::string> ReadDocDate(std::string_view text) {
  if (text.empty()) return std::string();
  const std::optional<stx::Date> d = stx::ParseDate(text);
  if (!d) return std::nullopt;
  return stx::Format(stx::DatePart(*d), "dd.mm.yyyy");
}
