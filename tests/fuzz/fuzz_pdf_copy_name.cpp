// The file name a copy of the PDF output is saved under, from any column 2 and sheet name of a report's table: it is
// never empty, never "." or "..", and holds no "/" or "\", so that the copy stays in the run's own folder; a name
// that passes unchanged comes back as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "documents/pdf_route.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find('\0');
  const std::string column2 = all.substr(0, cut);
  const std::string sheet = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  const std::string name = PdfRoute::CopyName(column2, sheet);
  if (name.empty() || name == "." || name == "..") __builtin_trap();
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) __builtin_trap();
  const bool plain =
      column2.find_first_of("/\\") == std::string::npos && !column2.empty() && column2 != "." && column2 != "..";
  if (plain && name != column2) __builtin_trap();
  return 0;
}
