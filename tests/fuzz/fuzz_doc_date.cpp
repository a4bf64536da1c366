// The date box of the document-selection window as DocDate takes it (ReadDocDate), from any text. An accepted text
// gives "" (only for an empty box) or a date in the short form "dd.mm.yyyy", which reads back as itself.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documents/selectpsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> date = ReadDocDate(text);
  if (!date) return 0;
  if (date->empty()) {
    if (!text.empty()) std::abort();
    return 0;
  }
  const std::string& d = *date;
  if (d.size() != 10 || d[2] != '.' || d[5] != '.') std::abort();
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(d[i]))) std::abort();
  if (ReadDocDate(d) != date) std::abort();
  return 0;
}
