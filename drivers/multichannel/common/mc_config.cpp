/*
 * Works out which run of channels belongs together under a configuration code and builds the texts
 * for a code that does not fit the meter. SectionOf and MismatchText look the code up in the
 * caller's table through FindCode, where the first matching entry wins. After a false SectionOf,
 * the same arguments give the text for ShowMismatch.
 */
#include "drivers/multichannel/common/mc_config.h"

#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "platform/ui/services.h"

namespace mc {

const ConfigCode* FindCode(std::span<const ConfigCode> table, int32_t code) {
  for (const ConfigCode& c : table)
    if (c.code == code) return &c;
  return nullptr;
}

bool SectionOf(std::span<const ConfigCode> table, int32_t code, int32_t n, int32_t b, ConfigState& st) {
  const ConfigCode* c = FindCode(table, code);
  if (!c || (c->need != 0 && c->need != n)) return false;
  // With first 2, restBeg 2 and restEnd 3, channel 1 gets section 0 to 1 and channel 3 gets 2 to
  // 3.
  if (c->first == 0) {
    st.chBeg = st.chEnd = b;
  } else if (b < c->first || c->restBeg == kOneSection) {
    st.chBeg = 0;
    st.chEnd = c->first - 1;
  } else if (c->restBeg == kAlone) {
    st.chBeg = st.chEnd = b;
  } else {
    st.chBeg = c->restBeg;
    st.chEnd = c->restEnd;
  }
  return true;
}

std::string MismatchText(std::span<const ConfigCode> table, int32_t code, int32_t n) {
  namespace ui = stx::ui;
  const ConfigCode* c = FindCode(table, code);
  std::string text = c && c->mismatch ? c->mismatch : "В регистр конфигурации прибора записана ерунда.";
  // A table text opening with a bracket is only the tail of the message and gets the channel count
  // put before it.
  if (!text.empty() && text[0] == '(')
    text = "Несоответствие числа каналов " + std::to_string(n) + ui::vbCrLf + " и конфигурации пробора " + text;
  return text + ui::vbCrLf + "Прибор нужно перепрошить!";
}

std::optional<int32_t> CurrentChannel(int32_t channels) {
  const auto& cur = CurDev();
  int32_t b = cur ? cur->Link() - 1 : 0;
  if (b < 0 || b >= channels) return std::nullopt;
  return b;
}

void ShowMismatch(const std::string& text) {
  stx::ui::MsgBox(text, stx::ui::vbOKOnly | stx::ui::vbCritical, stx::ui::AppTitle());
}

std::string ChannelsDescription(int32_t cnt, int32_t most) {
  static const char* const kDesc[] = {" (1 канал)", " (2 канала)", " (3 канала)", " (4 канала)"};
  if (cnt < 1 || cnt > most || cnt > 4) return "";
  return kDesc[cnt - 1];
}

std::string WithoutZh(std::string s) {
  static const std::string zh = "Ж";
  // The search resumes at p, as the erasure moves the following text there, so adjacent letters
  // are caught too.
  for (size_t p = s.find(zh); p != std::string::npos; p = s.find(zh, p)) s.erase(p, zh.size());
  return s;
}

}  // namespace mc
