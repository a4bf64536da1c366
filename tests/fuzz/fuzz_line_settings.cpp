// The counter line's settings texts: the line's text form (RS232C::ObjStr, as the settings file holds it) and the
// communications control's settings text (MSComm::Settings, "19200,n,8,1").
// - The text form read into a line and written back reads into a fresh line as the same settings; reading the
//   same text twice changes nothing more; every setting stays in its domain; the control accepts the settings text
//   that the line makes of whatever it took.
// - A control settings text is accepted exactly when it is four comma-separated fields (blanks around them
//   allowed): a decimal baud rate from 1 to 2^32 - 1, one parity letter of n e o m s (either case), data bits 5 to
//   8, stop bits 1, 1.5 or 2; an accepted text is kept as it is and reads again the same, a refused one changes
//   nothing.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/counter/rs232c.h"
#include "platform/comm/mscomm.h"

namespace {

// The delimiters the settings texts use, and some that a hand-edited file might hold; none of them can occur in a
// value the line writes.
constexpr std::string_view kDelimiters[] = {",", ";", "|", "\t", ", ", "::", "/"};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The control's settings grammar, written out once more from its description.
bool SettingsAcceptable(std::string_view text) {
  std::vector<std::string_view> f;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    f.push_back(Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (f.size() != 4 || f[0].empty()) return false;
  uint64_t baud = 0;
  for (char c : f[0]) {
    if (c < '0' || c > '9') return false;
    baud = baud * 10 + uint64_t(c - '0');
    if (baud > 0xFFFFFFFFu) return false;
  }
  if (baud == 0) return false;
  if (f[1].size() != 1 || std::string_view("nNeEoOmMsS").find(f[1][0]) == std::string_view::npos) return false;
  if (f[2].size() != 1 || f[2][0] < '5' || f[2][0] > '8') return false;
  return f[3] == "1" || f[3] == "1.5" || f[3] == "2";
}

bool InDomain(const RS232C& line) {
  static const int32_t kRates[] = {110,   300,   600,   1200,  2400,  4800,   9600,   14400,
                                   19200, 28800, 38400, 56000, 57600, 115200, 128000, 256000};
  bool rate = false;
  for (int32_t r : kRates) rate = rate || line.BaudRate() == r;
  const std::string& p = line.Parity();
  const bool parity = p == "None" || p == "Even" || p == "Odd" || p == "Mark" || p == "Space";
  const double stop = line.StopBits();
  return rate && parity && line.DataBits() >= 5 && line.DataBits() <= 8 && (stop == 1 || stop == 1.5 || stop == 2) &&
         line.TimeOut() > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  // ---- the line's text form
  const std::string_view dlm = kDelimiters[data[0] % std::size(kDelimiters)];
  RS232C line;
  const std::string before = line.ObjStr(dlm);
  line.ObjStr(dlm, text);
  const std::string once = line.ObjStr(dlm);
  if (text.empty() && once != before) __builtin_trap();
  line.ObjStr(dlm, text);
  if (line.ObjStr(dlm) != once) __builtin_trap();
  if (!InDomain(line)) __builtin_trap();
  RS232C back;
  back.ObjStr(dlm, once);
  if (back.ObjStr(dlm) != once || back.NumPort() != line.NumPort() || back.UseRTS() != line.UseRTS()) __builtin_trap();
  stx::comm::MSComm forLine;
  if (forLine.SetSettings(line.CommSettings()) != 0) __builtin_trap();

  // ---- the control's settings text
  stx::comm::MSComm comm;
  const std::string kept = comm.Settings();
  const int r = comm.SetSettings(text);
  if ((r == 0) != SettingsAcceptable(text)) __builtin_trap();
  if (r != 0) {
    if (r != stx::comm::comInvalidPropertyValue || comm.Settings() != kept) __builtin_trap();
  } else {
    if (comm.Settings() != text) __builtin_trap();
    stx::comm::MSComm again;
    if (again.SetSettings(comm.Settings()) != 0 || again.Settings() != comm.Settings()) __builtin_trap();
  }
  return 0;
}
