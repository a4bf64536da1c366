/*
 * Gives the simulated meters their identity: the ModBus kind answers function 17 out of a stored
 * reply mode and payload, the BitBus kind fills two command answers. The identification setters
 * change the stored state under identMutex_, and Answer, installed as the raw hook by the
 * constructor, reads it under the same mutex, so the reply can be changed between requests. Until
 * one of them is called the mode is Silent.
 */
#include "sim/meters/meters.h"

#include "platform/text/codepage.h"

namespace stx::sim {

namespace {
constexpr uint8_t kReportSlaveId = 17;

Bytes Cp1251(const std::string& utf8) {
  const std::string s = Utf8ToCp1251(utf8);
  return Bytes(s.begin(), s.end());
}
}  // namespace

ModbusMeter::ModbusMeter(int com, uint8_t address) : ModbusSlave(com, address) {
  SetRawHook([this](const Bytes& request) { return Answer(request); });
}

// Stop is called here, while identMutex_ and data_, which the hook reaches through this, still
// exist.
ModbusMeter::~ModbusMeter() { Stop(); }

void ModbusMeter::SetIdentification(const std::string& text) {
  Bytes data = Cp1251(text);
  data.push_back(0);
  SetIdentificationBytes(data);
}

void ModbusMeter::SetIdentification(const std::string& text, const std::string& second, bool cp866) {
  Bytes data = Cp1251(text);
  data.push_back(0);
  const Bytes name = cp866 ? ToCp866(second) : Cp1251(second);
  data.insert(data.end(), name.begin(), name.end());
  data.push_back(0);
  SetIdentificationBytes(data);
}

void ModbusMeter::SetIdentificationBytes(const Bytes& data) {
  std::lock_guard lock(identMutex_);
  mode_ = Mode::Text;
  data_ = data;
}

void ModbusMeter::SetIdentificationException(uint8_t code) {
  std::lock_guard lock(identMutex_);
  mode_ = Mode::Exception;
  exception_ = code;
}

void ModbusMeter::SetIdentificationSilent() {
  std::lock_guard lock(identMutex_);
  mode_ = Mode::Silent;
}

void ModbusMeter::SetTextRegisters(uint16_t reg, const std::string& text, int count) {
  Bytes bytes = Cp1251(text);
  // Both pads and cuts: with count 4, "ABC" becomes 8 bytes with five trailing blanks, and a text
  // of 10 bytes loses its last two.
  bytes.resize(static_cast<size_t>(count) * 2, ' ');
  SetHoldingBytes(reg, std::string(bytes.begin(), bytes.end()));
}

size_t ModbusMeter::IdentificationRequests() const {
  std::lock_guard lock(identMutex_);
  return identRequests_;
}

std::optional<Bytes> ModbusMeter::Answer(const Bytes& request) {
  if (request.size() < 2 || request[1] != kReportSlaveId) return std::nullopt;
  std::lock_guard lock(identMutex_);
  // Counted before the mode is looked at, so requests met with silence or an exception count too.
  ++identRequests_;
  switch (mode_) {
    case Mode::Silent:
      return Bytes{};
    case Mode::Exception:
      return Bytes{request[0], static_cast<uint8_t>(kReportSlaveId | 0x80), exception_};
    case Mode::Text:
      break;
  }
  // The payload is capped at 250: of 300 stored bytes the first 250 are sent, and reply[2] then
  // limits the copy to the number announced.
  Bytes reply{request[0], kReportSlaveId, static_cast<uint8_t>(data_.size() > 250 ? 250 : data_.size())};
  reply.insert(reply.end(), data_.begin(), data_.begin() + reply[2]);
  return reply;
}

BitBusMeter::BitBusMeter(int com) : BitBusResponder(com) {}

BitBusMeter::~BitBusMeter() { Stop(); }

void BitBusMeter::SetModel(const std::string& model, const std::optional<std::string>& name) {
  SetAnswer(kModelCommand, model);
  SetAnswer(kNameCommand, name.value_or("Not implemented"));
}

std::string IdentificationText(int typeCode, std::string* second) {
  // Cleared first, so a kind without a second text leaves no stale one behind.
  if (second) second->clear();
  switch (typeCode) {
    case 3: return "Расходомер-ЭМ 41.50.01.07";
    case 10: return "Расходомер-ЭМ 41.77.02.01";
    case 9: return "Ультразвук-4 76.02.03.11";
    case 13: return "TORVEX KEL 76.02.03.11";
    case 12: return "Расходомер-П 76.71.00.05";
    case 14: return "Многолучевой 37.00.01.04";
    case 15: return "Ультразвук-2 37.10.02.00";
    case 16: return "Ультразвук-Л 23.01.00.09";
    case 19: return "Многолучевой-7 77.05.01.00";
    case 5:
      if (second) *second = "Ультразвук-10";
      return "12 ver 3.4";
    case 6:
      if (second) *second = "Ультразвук-20";
      return "Версия 27 сборка";
    default: return std::string();
  }
}

}  // namespace stx::sim
