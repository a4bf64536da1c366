// Build step: makes a workbook template (.ots) from the text of its sheets and its Basic modules.
//   stx_maketemplate <out.ots> <sheets.txt> [<Module>.bas ...]
// A module is named after its file (a sheet's procedures live in the module named after the sheet).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/office/lo/lo.h"

namespace {
bool ReadAll(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: stx_maketemplate <out.ots> <sheets.txt> [<Module>.bas ...]\n";
    return 2;
  }
  std::string sheets;
  if (!ReadAll(argv[2], sheets)) {
    std::cerr << argv[2] << ": cannot read\n";
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> modules;
  for (int i = 3; i < argc; ++i) {
    std::string source;
    if (!ReadAll(argv[i], source)) {
      std::cerr << argv[i] << ": cannot read\n";
      return 1;
    }
    modules.emplace_back(std::filesystem::path(argv[i]).stem().string(), source);
  }
  const std::string out = std::filesystem::absolute(argv[1]).string();
  std::filesystem::remove(out);
  if (auto s = stx::office::lo::BuildTemplate(sheets, modules, out); !s) {
    std::cerr << argv[1] << ": " << s.error().source << ": " << s.error().description << "\n";
    return 1;
  }
  return 0;
}
