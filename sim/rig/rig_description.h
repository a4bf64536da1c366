#pragma once
// The description of the simulated rig that stx-simrig builds: which meters sit on which counter channels, the
// scales, the pump converter, the relay module, the water and the pump curve of the loop, and the pacing of the
// peers' lines. It is a small text file, one item per line, words separated by blanks or tabs:
//
//   # a comment (also after an item); blank lines are ignored
//   meter <channel> electromagnetic GT10|GT77|PEL [variant=<0..7>] [error=<%>] [offset=<l/min>] [node=<address>]
//   meter <channel> modbus <type code> [weight=<pulses/l>] [error=<%>] [offset=<l/min>] [node=<address>]
//   meter <channel> multichannel 5xx|1xx|7xx [error=<%>] [offset=<l/min>] [node=<address>]
//   meter <channel> ultrasonic 311 variant=<0..5> [error=<%>] [offset=<l/min>] [node=<address>]
//   meter <channel> ultrasonic 222 [second=<channel>] [error=<%>] [error2=<%>] [offset=<l/min>] [node=<address>]
//   meter <channel> mass [error=<%>] [offset=<l/min>] [node=<address>]
//   meter <channel> reference [weight=<pulses/l>]
//   meter <channel> bitbus NOK|FB|ZD [error=<%>] [offset=<l/min>]
//   meter <channel> ultrasonic W010|W020 [error=<%>] [offset=<l/min>] [node=<address>]
//   meter <channel> lim [error=<%>] [offset=<l/min>] [node=<address>]
//   every meter but the reference also takes [link=rs232|rs485]
//   a multichannel meter, a 311 and a 222 also take [mode=work|service|setup|test] [polls=<reads>]
//   a multichannel meter, a 311, a 222 and the LIM also take [status=<word>] [delay=<µs>] [dt0=<µs>]
//   a 311 also takes [amplitude=<comparator steps>] [frequency=<MHz>]
//   scales <channel> polled|stream
//   converter <channel> pdrive|abb|vlt [address=<address>]
//   relay <channel> [address=<address>]
//   water [temperature=<°C>] [pressure=<MPa, gauge>]
//   pump [c=<m3/h per root of a Hz>] [beta=<root of a Hz>]
//   pacing [baud=<Bd>] [delay=<ms>]
//
// A GT77 names its firmware variant; a modbus meter only identifies itself (by the device type code the program is
// to find) and gives pulses at a fixed weight; a multichannel meter (the ultrasonic series 5xx with two
// independent channels, 1xx with two, 7xx with four beams) keeps its registers and measures by its coefficients; the
// reference meter reads true; a bitbus meter (the two-channel NOK, the single-channel FB and ZD) answers the BitBus
// command set on its channel, and the LIM meter its register map, each measuring by its coefficients; of the older
// ultrasonic meters the W010 is only read (its error stays) and the W020 measures by its coefficients. A 311 (the
// single-channel ultrasonic meter) names its firmware variant; a 222 (the two-channel ultrasonic meter) has its channel
// 1 on the item's channel and its channel 2 on the second channel, one meter at one address behind both, error2 the
// error of its channel 2. A Coriolis mass transmitter measures the loop's mass and gives pulses by its constant. error
// is the meter's own error in percent (+1.8: it reads 1.8 % high before its coefficients apply), offset a flow it adds.
// A meter answers at the network address of its channel unless node says otherwise. The settings of the service
// procedures are the meter's own: mode its working mode (the switch on the meter: "РАБОТА", "СЕРВИС" as it leaves the
// factory, "НАСТРОЙКА", "ТЕСТ"); status the word its error register reports (a multichannel meter in each channel's, a
// 222 in both, the LIM in its loop channel's); delay and dt0 what its own measurements of the additional delay and the
// zero offset find; polls how many reads of a running command (the 311's coils, the frequency search of a multichannel
// meter and a 222) find it still running; amplitude and frequency the ultrasonic signal of a 311's two paths (60 steps
// at 1 MHz unless said). A meter is wired to one link of its channel, and the counter unit's switch reaches it only in
// that link's mode: a BitBus meter, a W010, a W020 and a modbus meter of type code 5 or 6 on RS-232 unless link says
// otherwise, every other on RS-485. Channels are 1 to 56, each taken by one item; numbers are written with "." and
// without exponent. The parser is the only reader of outside bytes here: every fault gives the line's number and what
// is wrong, and nothing of a faulty file is used.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stx::sim {

struct MeterEntry {
  enum class Family { Electromagnetic, Modbus, Reference, Multichannel, Ultrasonic, Mass, BitBus, Lim };
  // Default: the link of the meter's kind (WiredTo).
  enum class Link { Default, RS232, RS485 };
  int channel = 0;
  Family family = Family::Reference;
  std::string model;  // GT10, GT77 or PEL (electromagnetic); 5xx, 1xx or 7xx (multichannel); 311, 222, W010 or W020
                      // (ultrasonic); NOK, FB or ZD (bitbus)
  int variant = 0;    // GT77 and 311 only
  int second = 0;     // 222 only: the channel of its channel 2 (0 none)
  double error2Percent = 0;  // 222 only: the error of its channel 2
  int typeCode = 0;   // modbus only
  double errorPercent = 0;
  double offsetLpm = 0;
  double weight = 100;  // pulses per litre of the modbus and reference meters
  int node = 0;         // 0: the channel's number
  Link link = Link::Default;
  // The service procedures' settings (multichannel, 311, 222; status, delay and dt0 also the LIM); unset: the
  // meter's own.
  int mode = -1;  // 0 "РАБОТА", 1 "СЕРВИС", 2 "НАСТРОЙКА", 3 "ТЕСТ"; -1 unset ("СЕРВИС")
  int status = 0;
  std::optional<double> delayUs, dt0Us;
  std::optional<int> polls;
  std::optional<double> amplitude, frequencyMHz;  // 311 only
  // The link the meter is wired to: the one named, else RS-232 for the kinds that speak on it only (BitBus, W010,
  // W020, type codes 5 and 6), else RS-485.
  Link WiredTo() const;
  bool operator==(const MeterEntry&) const = default;
};

struct RigDescription {
  enum class Scales { Polled, Stream };
  enum class Converter { PDrive, Abb, Vlt };
  std::vector<MeterEntry> meters;
  int scalesChannel = 0;  // 0: no scales
  Scales scales = Scales::Polled;
  int converterChannel = 0;  // 0: no converter
  Converter converter = Converter::PDrive;
  int converterAddress = 1;
  int relayChannel = 0;  // 0: no relay module
  int relayAddress = 85;
  double temperature = 20;  // °C
  double pressure = 0.13;   // MPa, gauge
  double pumpC = 10, pumpBeta = 3.7;
  int baud = 0;  // 0: no pacing
  int delayMs = 0;
  bool operator==(const RigDescription&) const = default;
};

// The rig stx-simrig builds without a file, and the same as the text of a file.
const char* DefaultRigText();
RigDescription DefaultRig();

// Reads a description. On a fault returns false with error "line N: ..." and leaves rig untouched.
bool ParseRig(std::string_view text, RigDescription& rig, std::string& error);
// The same from a file; the error begins with the path. A file that cannot be read, or of more than 64 KiB, fails.
bool LoadRig(const std::string& path, RigDescription& rig, std::string& error);
// The description as a file's text that ParseRig reads back to the same description.
std::string FormatRig(const RigDescription& rig);

}  // namespace stx::sim
