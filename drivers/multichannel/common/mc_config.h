#pragma once
// The configurations of the series that group their channels into sections (5xx, 1xx): the table of configuration
// codes as data, the decoding of the section of a channel and the texts of the model names and of the mismatch box.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mc {

// One configuration code. The section of channel b: with first 0 the channel alone; otherwise channels 0 to
// first - 1 for b below first (for every b with restBeg kOneSection), and for b beyond them restBeg to restEnd
// (restBeg kAlone: the channel alone).
inline constexpr int32_t kOneSection = -2;
inline constexpr int32_t kAlone = -1;
struct ConfigCode {
  int32_t code;
  int32_t need;  // channels the code requires; 0 any
  int32_t first;
  int32_t restBeg, restEnd;
  const char* name;      // model name (code 0: built from the channel count)
  const char* desc;      // description appended on request
  const char* mismatch;  // text of the box when the channel count differs
};

// The decoded configuration of the meter served last.
struct ConfigState {
  int32_t unOutMode = -1;
  int32_t chBeg = -1, chEnd = -1;
  int32_t unOutBeg = -1;
  int32_t unOutCnt = 0;
  void Reset() { *this = ConfigState(); }
};

// The entry of a code in the table, or nullptr.
const ConfigCode* FindCode(std::span<const ConfigCode> table, int32_t code);
// Section of channel b under code c with n channels into st (chBeg, chEnd); false with st untouched when the code is
// unknown or n is not the count it requires. Nothing else of st changes.
bool SectionOf(std::span<const ConfigCode> table, int32_t code, int32_t n, int32_t b, ConfigState& st);
// The text of the box of an undecodable configuration (lines joined by CR LF).
std::string MismatchText(std::span<const ConfigCode> table, int32_t code, int32_t n);
// The current row's channel from 0 (no row: 0); nullopt when it lies outside 0 .. channels - 1.
std::optional<int32_t> CurrentChannel(int32_t channels);
// Shows the box of an undecodable configuration.
void ShowMismatch(const std::string& text);
// Code 0's descriptions by channel count (1 to count): " (1 канал)", " (2 канала)" ...
std::string ChannelsDescription(int32_t cnt, int32_t most);
// Every "Ж" removed.
std::string WithoutZh(std::string s);

}  // namespace mc
