/*
 * Answers command frames on a line as one of three mass meter models. The hook passes each frame
 * to Answer, where the model's table names the layout the frame must have; the layout check
 * extracts channel, text or number, and the command then reads or changes the stored state. A
 * change to a coefficient, the pulse weight or the diameter also hands a new transfer to the
 * listener, so the pulses follow what was written over the line. One lock guards the state, and
 * the listener is called while it is held.
 */
#include "sim/meters/bitbus_mass/bb_sim.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace stx::sim {

namespace {

// How a command of a model's table lays out its frame.
enum class Layout {
  Plain,     // [3, cmd, check]
  Zero,      // [4, cmd, 0, check]
  Chan,      // [4, cmd, channel byte, check]: 1 or 0 on the NOK, 1 on the others
  Text,      // [L, cmd, text, 0, check]
  ChanText,  // [L, cmd, channel byte, text, 0, check]
  Dmr7,      // [7, 0x80, channel byte, high, low, 0, check]
  Dmr5,      // [5, 0x80, value, 0, check]
  Value,     // [4, cmd, value byte, check]
  Int16,     // [5, cmd, low, high, check]
  Cut,       // the display cut-off: read [4, 0x97, 0, check], write [6, 0x97, tenths, 0xFF, 0x00, check]
};

using Table = std::map<uint8_t, Layout>;

// The tables decide both which commands a model knows and how it expects them: 0x81 carries a
// channel byte on the NOK and none on the others, and 0x54 is missing from the ZD table, so that
// model leaves it unanswered. A new command needs an entry here as well as a case in Answer.
const Table& TableOf(BitBusMassSim::Model model) {
  using L = Layout;
  static const Table nok = {
      {0x46, L::Zero},     {0x4F, L::Zero},     {0x50, L::Zero},     {0x6F, L::Zero},     {0x54, L::Zero},
      {0x4D, L::Chan},     {0x4E, L::Chan},     {0x75, L::Chan},     {0x77, L::Chan},     {0x78, L::Chan},
      {0x73, L::Chan},     {0x81, L::Chan},     {0x31, L::Chan},     {0x52, L::Chan},     {0x53, L::Chan},
      {0x47, L::ChanText}, {0x48, L::ChanText}, {0x74, L::ChanText}, {0x76, L::ChanText}, {0x72, L::ChanText},
      {0x80, L::Dmr7},     {0x51, L::Text},     {0x9E, L::Chan},     {0xAC, L::Value},    {0xD4, L::Value},
      {0xD5, L::Zero},     {0x8D, L::Zero},     {0x89, L::Int16},
  };
  static const Table fb = {
      {0x46, L::Zero},  {0x4F, L::Zero},  {0x50, L::Zero},  {0x54, L::Zero},     {0x4D, L::Chan},     {0x4E, L::Chan},
      {0x75, L::Chan},  {0x77, L::Chan},  {0x78, L::Chan},  {0x52, L::Chan},     {0x53, L::Chan},     {0x47, L::Text},
      {0x48, L::Text},  {0x82, L::Text},  {0x51, L::Text},  {0x74, L::ChanText}, {0x76, L::ChanText}, {0x80, L::Dmr5},
      {0x81, L::Plain}, {0x83, L::Plain}, {0x31, L::Plain}, {0x32, L::Plain},     {0x01, L::Text},     {0x02, L::Zero},
      {0x88, L::Value}, {0x89, L::Int16}, {0x8D, L::Zero},  {0x8F, L::Plain},     {0x90, L::Value},    {0x91, L::Plain},
      {0x92, L::Value}, {0x93, L::Plain}, {0x97, L::Cut},   {0x98, L::Value},     {0x99, L::Zero},     {0x9E, L::Plain},
      {0x9F, L::Value},
  };
  static const Table zd = {
      {0x46, L::Zero}, {0x50, L::Zero},  {0x4D, L::Chan},  {0x4E, L::Chan},  {0x75, L::Chan},     {0x77, L::Chan},
      {0x47, L::Text}, {0x48, L::Text},  {0x82, L::Text},  {0x51, L::Text},  {0x74, L::ChanText}, {0x76, L::ChanText},
      {0x80, L::Dmr5}, {0x81, L::Plain}, {0x83, L::Plain}, {0x32, L::Plain},  {0x89, L::Int16},    {0x8D, L::Zero},
      {0x90, L::Value}, {0x91, L::Plain}, {0x92, L::Value}, {0x93, L::Plain}, {0x97, L::Cut},       {0x98, L::Value},
      {0x99, L::Zero},
  };
  return model == BitBusMassSim::Model::Nok ? nok : (model == BitBusMassSim::Model::Fb ? fb : zd);
}

Bytes Reply(const std::string& text) {
  // The text goes out between two zero bytes: "OK" becomes 00 4F 4B 00.
  Bytes a{0};
  const Bytes t = ToCp866(text);
  a.insert(a.end(), t.begin(), t.end());
  a.push_back(0);
  return a;
}

// A written text: its bytes up to the zero that ends the data, nullopt when the data hold another zero or none.
std::optional<std::string> TextOf(const Bytes& f, size_t from) {
  // The shortest frame accepted has just the zero and the check byte after from, which gives an
  // empty text. In [7, 0x47, '1', '.', '5', 0, check] with from = 2 the zero sits at index 5 and
  // the text is "1.5".
  if (f.size() < from + 2 || f[f.size() - 2] != 0) return std::nullopt;
  std::string s;
  for (size_t i = from; i + 2 < f.size(); ++i) {
    if (f[i] == 0) return std::nullopt;
    s.push_back(static_cast<char>(f[i]));
  }
  return s;
}

std::optional<double> NumberOf(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it can't use, so the end must be the end of the text:
  // "1.5x" is no number, although strtod would return 1.5 for it.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;
}

// The NOK's operating modes by their codes.
std::string ModeText(int code) {
  switch (code) {
    case 6:
      return "(6) Стендикс обоих каналов";
    case 4:
      return "(4) Стендикс 1-го канала";
    case 5:
      return "(5) Стендикс 2-го канала";
    case 1:
      return "(1) Реж.Б-0";
    case 2:
      return "(2) Реж.В-0";
    case 3:
      return "(3) Реж.А-0";
    default:
      return "?";
  }
}

std::string Shown(double v) {
  std::ostringstream os;
  // Seven significant digits in the stream's default format, without trailing zeros: 36.0 is shown
  // as 36.
  os.precision(7);
  os << v;
  return os.str();
}

}  // namespace

BitBusMassSim::BitBusMassSim(Model model, int com) : BitBusMeter(com), model_(model) {
  SetModel(ModelText(model));
  // A frame that Answer refuses leaves the hook as an empty byte string, not as nullopt.
  SetHook([this](const Bytes& frame) -> std::optional<Bytes> {
    auto a = Answer(frame);
    return a ? *a : Bytes{};
  });
}

// The hook uses members of this class, which are already gone when the base class's destructor
// runs, so the stop has to come here.
BitBusMassSim::~BitBusMassSim() { Stop(); }

std::string BitBusMassSim::ModelText(Model model) {
  switch (model) {
    case Model::Nok:
      return "JX-200 НОК";
    case Model::Fb:
      return "FB-400";
    case Model::Zd:
      return "ZD-20";
  }
  return std::string();
}

BitBusMassSim::Channel BitBusMassSim::Values(int channel) const {
  std::lock_guard lock(m_);
  return ch_[channel == 2 ? 1 : 0];
}

void BitBusMassSim::SetValues(int channel, const Channel& values) {
  std::lock_guard lock(m_);
  // A channel number other than 2 means the first channel. The pipe diameter that SetDiameter
  // remembers isn't reset, so a diameter set here after a write over the line is still compared
  // with that pipe.
  ch_[channel == 2 ? 1 : 0] = values;
  TellTransfer();
}

std::string BitBusMassSim::Serial() const {
  std::lock_guard lock(m_);
  return serial_;
}

void BitBusMassSim::SetSerial(const std::string& text) {
  std::lock_guard lock(m_);
  serial_ = text;
}

BitBusMassSim::Settings BitBusMassSim::Service() const {
  std::lock_guard lock(m_);
  return set_;
}

void BitBusMassSim::SetService(const Settings& s) {
  std::lock_guard lock(m_);
  set_ = s;
}

void BitBusMassSim::SetProtection(const std::string& text) {
  std::lock_guard lock(m_);
  protect_ = text;
}

void BitBusMassSim::SetCalibrationMs(int ms) {
  std::lock_guard lock(m_);
  calibrationMs_ = ms;
}

void BitBusMassSim::SetSilentAll(bool on) {
  std::lock_guard lock(m_);
  silent_ = on;
}

void BitBusMassSim::SetUnanswered(std::set<uint8_t> commands) {
  std::lock_guard lock(m_);
  unanswered_ = std::move(commands);
}

BitBusMassSim::Channel* BitBusMassSim::ChannelOf(uint8_t byte) {
  // The NOK's second channel is byte 0, not 2. A null result means the model has no such channel,
  // and Answer then refuses the frame.
  if (model_ == Model::Nok) return byte == 1 ? &ch_[0] : (byte == 0 ? &ch_[1] : nullptr);
  return byte == 1 ? &ch_[0] : nullptr;
}

// Works in two steps: the first switch checks the frame by its layout and fills c, chan, text or
// value, the second carries out the command. Each refusal comes before the write it guards, so a
// refused frame leaves the state as it was. The frame must hold at least its first two bytes, as
// the command is read before the length is checked.
std::optional<Bytes> BitBusMassSim::Answer(const Bytes& f) {
  std::lock_guard lock(m_);
  if (silent_ || unanswered_.count(f[1])) return std::nullopt;
  const auto& table = TableOf(model_);
  const auto it = table.find(f[1]);
  if (it == table.end()) return std::nullopt;
  const uint8_t command = f[1];
  Channel* c = &ch_[0];
  std::string text;
  int value = 0;
  uint8_t chan = 1;
  switch (it->second) {
    case Layout::Plain:
      if (f.size() != 3) return std::nullopt;
      break;
    case Layout::Zero:
      if (f.size() != 4 || f[2] != 0) return std::nullopt;
      break;
    case Layout::Chan:
      if (f.size() != 4 || !(c = ChannelOf(f[2]))) return std::nullopt;
      chan = f[2];
      break;
    case Layout::Value:
      if (f.size() != 4) return std::nullopt;
      value = f[2];
      break;
    case Layout::Int16:
      if (f.size() != 5) return std::nullopt;
      // Low byte first: 0x2C, 0x01 give 44 + 256 = 300. The NOK's diameter below comes the other
      // way round.
      value = f[2] | f[3] << 8;
      break;
    case Layout::Cut:
      // Reading and writing share one command byte, so only the length and the fixed bytes tell
      // them apart; both are finished here and don't reach the second switch.
      if (f.size() == 4 && f[2] == 0) return Reply(std::to_string(set_.displayCut));
      if (f.size() != 6 || f[3] != 0xFF || f[4] != 0) return std::nullopt;
      set_.displayCut = f[2];
      return Reply(std::to_string(set_.displayCut));
    case Layout::Text: {
      const auto t = TextOf(f, 2);
      if (!t) return std::nullopt;
      text = *t;
      break;
    }
    case Layout::ChanText: {
      const auto t = TextOf(f, 3);
      if (!t || !(c = ChannelOf(f[2]))) return std::nullopt;
      text = *t;
      break;
    }
    case Layout::Dmr7:
      if (f.size() != 7 || f[5] != 0 || !(c = ChannelOf(f[2]))) return std::nullopt;
      // High byte first: 0x01, 0x2C give 300 here, while the five-byte form below has a single
      // byte and ends at 255.
      SetDiameter(*c, f[3] << 8 | f[4]);
      return Reply(std::to_string(c->diameter));
    case Layout::Dmr5:
      if (f.size() != 5 || f[3] != 0) return std::nullopt;
      SetDiameter(*c, f[2]);
      return Reply(std::to_string(c->diameter));
  }
  const bool writes = it->second == Layout::Text || it->second == Layout::ChanText;
  // The texts are stored as written and turned into numbers only in TransferLocked and
  // SetTrueFlow, where an unreadable one would count as 0; so it is refused here. The serial
  // number of 0x51 is free text.
  if (writes && command != 0x51 && !NumberOf(text)) return std::nullopt;
  switch (command) {
    case 0x46:
      return Reply(ModelText(model_));
    case 0x4F:
      return Reply(model_ == Model::Nok ? "НОК-2 вер. 3.1" : "FB-400 вер. 2.0");
    case 0x50:
      // While a calibration lasts only this command stays unanswered; the others go on as usual.
      if (Peer::Now() < calibratedUntil_) return std::nullopt;
      return Reply(serial_);
    case 0x51:
      serial_ = text;
      return Reply(text);
    case 0x54:
      // The OK goes out at once, and the FB then holds back its serial number for calibrationMs_.
      // The NOK answers OK without such a pause.
      if (model_ == Model::Fb) calibratedUntil_ = Peer::Now() + std::chrono::milliseconds(calibrationMs_);
      return Reply("OK");
    case 0x6F:
      return Reply(protect_);
    case 0x4D:
      return Reply(c->k);
    case 0x4E:
      return Reply(c->p);
    case 0x75:
      return Reply(c->kRev);
    case 0x77:
      return Reply(c->pRev);
    case 0x78:
      return Reply(c->reverse);
    case 0x73:
    case 0x83:
      return Reply(c->weight);
    case 0x81:
      return Reply(std::to_string(c->diameter));
    case 0x52:
      return Reply("1.25");
    case 0x53:
      return Reply("0.01");
    case 0x31:
      // Litres per minute times 0.06 are m3/h: 600 l/min read 36 here and 600 with 0x32.
      return Reply(Shown(c->flowLpm * 0.06));
    case 0x32:
      return Reply(Shown(c->flowLpm));
    case 0x01:
      if (text != "0" && text != "1") return std::nullopt;
      set_.pulseMode = text;
      return Reply(text);
    case 0x02:
      // A reply text that is set takes the place of the stored value on reading only: the write
      // still stores and echoes its own value. The period and the flags below work the same way.
      return Reply(set_.pulseModeReply.empty() ? set_.pulseMode : set_.pulseModeReply);
    case 0x88:
      set_.flags = value;
      return Reply(std::to_string(value));
    case 0x89:
      set_.period = value;
      return Reply(std::to_string(value));
    case 0x8D:
      return Reply(set_.periodReply.empty() ? std::to_string(set_.period) : set_.periodReply);
    case 0x8F:
      return Reply(set_.flagsReply.empty() ? std::to_string(set_.flags) : set_.flagsReply);
    case 0x90:
      set_.cutUp = value;
      return Reply(std::to_string(value));
    case 0x91:
      return Reply(std::to_string(set_.cutUp));
    case 0x92:
      set_.cutDown = value;
      return Reply(std::to_string(value));
    case 0x93:
      return Reply(std::to_string(set_.cutDown));
    case 0x98:
      set_.smoothing = value;
      return Reply(std::to_string(value));
    case 0x99:
      return Reply(std::to_string(set_.smoothing));
    case 0x9E:
      // chan stays 1 where the frame has no channel byte, so the FB gets unit1; on the NOK byte 0
      // asks for the second channel.
      return Reply(chan == 0 ? set_.unit2 : set_.unit1);
    case 0x9F:
    case 0xAC:
      set_.unit1 = set_.unit2 = std::to_string(value);
      return Reply(set_.unit1);
    case 0xD4:
      set_.modeCode = value;
      // The write echoes the code, while 0xD5 reads the text made from it: code 7 is echoed as 7
      // and then read as "?".
      set_.mode = ModeText(value);
      return Reply(std::to_string(value));
    case 0xD5:
      return Reply(set_.mode);
    case 0x47:
      c->k = text;
      break;
    case 0x48:
      c->p = text;
      break;
    case 0x74:
      c->kRev = text;
      break;
    case 0x76:
      c->pRev = text;
      break;
    case 0x72:
    case 0x82:
      c->weight = text;
      break;
    default:
      return std::nullopt;
  }
  // Commands that write a coefficient or the pulse weight break out of the switch to get here; a
  // new one that returned early would leave the listener with the old transfer.
  TellTransfer();
  return Reply(text);
}

void BitBusMassSim::SetDiameter(Channel& c, int diameter) {
  // The pipe is the diameter the meter held when the line first came to write one.
  int& pipe = pipe_[&c == &ch_[0] ? 0 : 1];
  // 0 stands for not yet remembered, so only the first write sets the pipe: from a held 50,
  // writing 25 and then 40 leaves it at 50. The index comes from the address of c, which must
  // therefore refer into ch_.
  if (pipe == 0) pipe = c.diameter;
  c.diameter = diameter;
  TellTransfer();
}

LoopMeter::Transfer BitBusMassSim::TransferLocked() const {
  const Channel& c = ch_[0];
  const bool rev = c.reverse == "1";
  // Only the first channel gives pulses, with its reverse pair of coefficients when reverse is
  // "1". A text that isn't a number counts as 0, so an unreadable weight gives no pulses.
  const double k = NumberOf(rev ? c.kRev : c.k).value_or(0);
  const double p = NumberOf(rev ? c.pRev : c.p).value_or(0);
  const double w = NumberOf(c.weight).value_or(0);
  const double rel = relative_, off = offset_;
  // The meter measures the velocity and makes it a flow over the bore it holds: a diameter written over the line
  // other than the pipe's moves the reading by the ratio of the bores, and one of 0 or less leaves it no bore.
  const double d = c.diameter, pipe = pipe_[0];
  // The square of the diameters' ratio: a pipe of 50 with 25 written gives 0.25. Until the line
  // has written a diameter the pipe is 0 and the factor stays 1.
  const double bore = pipe > 0 ? (d > 0 ? (d / pipe) * (d / pipe) : 0) : 1;
  return [k, p, w, rel, off, bore](double lpm) {
    // p is added after the bore factor and isn't scaled by it. With k = 1, p = 0, w = 100, no
    // sensor error and a factor of 0.25, 600 l/min become 150 and give 250 pulses a second.
    const double q = k * (lpm * (1 + rel) + off) * bore + p;
    return q > 0 ? w * q / 60.0 : 0.0;
  };
}

// Called with the lock held, so transfers reach the listener in the order of the changes, and none
// is still under way once SetTransferListener has replaced it.
void BitBusMassSim::TellTransfer() {
  if (listener_) listener_(TransferLocked());
}

LoopMeter::Transfer BitBusMassSim::PulseTransfer() const {
  std::lock_guard lock(m_);
  return TransferLocked();
}

void BitBusMassSim::SetTransferListener(TransferListener listener) {
  std::lock_guard lock(m_);
  listener_ = std::move(listener);
  TellTransfer();
}

void BitBusMassSim::SetTrueFlow(double lpm) {
  std::lock_guard lock(m_);
  const double q = [&] {
    const Channel& c = ch_[0];
    const double k = NumberOf(c.k).value_or(0), p = NumberOf(c.p).value_or(0);
    return k * (lpm * (1 + relative_) + offset_) + p;
  }();
  // Both channels show the same reading. It serves 0x31 and 0x32 alone; the pulses don't need it,
  // as a transfer gets the flow as its argument.
  for (auto& c : ch_) c.flowLpm = q;
}

void BitBusMassSim::SetSensorError(double relative, double offsetLpm) {
  std::lock_guard lock(m_);
  relative_ = relative;
  offset_ = offsetLpm;
  TellTransfer();
}

}  // namespace stx::sim
