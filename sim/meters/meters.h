#pragma once
// Simulated meters that answer the identification questions of the rig's program, each on a pseudo-terminal
// (usually put behind a channel of the simulated counter unit):
//  - ModBus meters report their identification with function 17 (report slave ID): [address, 17, byte count,
//    data, CRC], the data being a zero-ended text in code page 1251, for some models followed by a second
//    zero-ended text (a name in code page 866). A meter can instead answer function 17 with an exception or not
//    at all, and carry texts in holding registers (two characters per register, high byte first), as the mass
//    meter does at registers 95 and 424.
//  - BitBus meters answer command 70 with their model text and command 79 with their name (or
//    "Not implemented"), status 0 and code page 866 text ended by a zero byte.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/bitbus_responder.h"
#include "sim/modbus_slave.h"

namespace stx::sim {

class ModbusMeter : public ModbusSlave {
 public:
  explicit ModbusMeter(int com = 0, uint8_t address = 1);
  ~ModbusMeter() override;

  // Function 17 answers the text (UTF-8 here, code page 1251 on the wire) and its zero byte.
  void SetIdentification(const std::string& text);
  // ... followed by a second text, sent in code page 866 when cp866 is set, else in code page 1251.
  void SetIdentification(const std::string& text, const std::string& second, bool cp866);
  // Function 17 answers exactly these data bytes.
  void SetIdentificationBytes(const Bytes& data);
  // Function 17 answers the exception code (1: illegal function).
  void SetIdentificationException(uint8_t code);
  // Function 17 is not answered at all.
  void SetIdentificationSilent();
  // A text in count holding registers from reg on, filled with blanks (code page 1251).
  void SetTextRegisters(uint16_t reg, const std::string& text, int count);

  // How many identification requests (function 17) arrived.
  size_t IdentificationRequests() const;

 private:
  enum class Mode { Text, Exception, Silent };
  std::optional<Bytes> Answer(const Bytes& request);

  mutable std::mutex identMutex_;
  Mode mode_ = Mode::Silent;
  Bytes data_;
  uint8_t exception_ = 1;
  size_t identRequests_ = 0;
};

class BitBusMeter : public BitBusResponder {
 public:
  explicit BitBusMeter(int com = 0);
  ~BitBusMeter() override;

  static constexpr uint8_t kModelCommand = 70;
  static constexpr uint8_t kNameCommand = 79;

  // The answer to command 70; command 79 answers name, or "Not implemented" when there is none.
  void SetModel(const std::string& model, const std::optional<std::string>& name = std::nullopt);
};

// Identification texts of the ModBus meter kinds, by the device type code the program is to find for them:
// 3, 9, 10, 12, 13, 14, 15, 16, 19 (a version group "FF.SS.##.##" in the text), 5 (a text that begins with a
// number, followed by a name in code page 866) and 6 (a text whose 8th and 9th characters are digits, followed
// by a name). Empty for another code. For 5 and 6 the second text is in *second (866 for 5).
std::string IdentificationText(int typeCode, std::string* second = nullptr);

}  // namespace stx::sim
