#pragma once
// How the scales' words are read: the answer to a weight poll of the polled kind, and the lines of the stream
// kind with the buffer they collect in. Apart from WeightC and its line so that each rule can be checked on any
// bytes, whatever the scales or a broken cable deliver.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weight_parse {

// What an answer to "MSV?1;" says.
struct PolledReply {
  enum class Kind {
    NoStatus,   // no numeric status at characters 13 to 15 (also an answer shorter than 15 characters)
    NotReady,   // status bit 0x80 set and bit 0x08 clear: poll again
    Weight,     // the value is in raw
    BadWeight,  // ready, but characters 1 to 8 are no number
  };
  Kind kind = Kind::NoStatus;
  int32_t status = 0;  // the status number, when there is one
  double raw = 0;      // Weight: characters 1 to 6, a point, characters 7 and 8 (finite)
};

// The answer bytes as they came (code page 1251), n of them.
PolledReply ReadPolledReply(const uint8_t* bytes, size_t n);

// Takes the first line out of the stream buffer: the text before the first CR, leaving what follows that CR.
// nullopt, and the buffer untouched, while no CR has arrived.
std::optional<std::string> TakeLine(std::string& buffer);

// The value a stream line carries (the line without its CR, as text): the first word dropped, the last word "G"
// or "NET" (upper-cased), the number in front of the first space after that. nullopt for a line that carries
// none: another unit word, no number, a line of one word. An accepted value is finite.
std::optional<double> ReadStreamLine(std::string_view line);

}  // namespace weight_parse
