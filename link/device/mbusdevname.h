#pragma once
// The ModBus identification of the device line (function 17, report slave ID): the text a device reports and the
// device type code it stands for. The reading of the reply works on its bytes alone (mbusdevname_reply.cpp), so
// that it is checked from tables and fuzzed without a line; the exchange is in mbusdevname.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class RS232QRN;

namespace DevIdent {

// The type code of an identification text (the reply's first zero-ended text, trimmed) by its version group
// "##.##.##.##": 3..19, or -2 for a text without a recognised group. dname is untouched.
int16_t CodeOfVersion(std::string_view text);

// The identification in a reply of n bytes (address, function 17, byte count, the data, the checksum): the type
// code as MBusDevName gives it (3..19 by the version group, 5 or 6 for a numbered text, -2 for a text that is
// neither), or -1 when n is below 6 (no data at all). dname as MBusDevName; untouched for -1. Nothing past the
// byte count, the checksum or the n bytes is read.
int16_t ReadReply(const uint8_t* ans, std::size_t n, std::string& dname);

// What an exception reply of n bytes said, for the operator who is told of an unknown device: its exception code
// and its bytes, in hexadecimal ("Ответ прибора - исключение ModBus 01: 07 91 01 E2 4D"). Such a reply carries no
// text to name the device by, and a box that names nothing leaves no clue what answered. At most the first 16 bytes
// are listed (an exception reply has 5).
std::string ExceptionText(const uint8_t* ans, std::size_t n);

}  // namespace DevIdent

// Asks the device at SlAddr for its identification over the open line (CntRepeats tries, 0 or less: 1).
// Result: a device type code 3..19; 0 no answer; -1 error with the reason in line.ErrMsg(); -2 an unrecognised
// text or a ModBus exception reply. dname takes the identification text, or the model name with the text for
// codes 5 and 6, or what an exception reply said (DevIdent::ExceptionText); it is left as it was when nothing
// usable came back.
int16_t MBusDevName(RS232QRN& line, std::string& dname, int16_t SlAddr, int16_t CntRepeats);
