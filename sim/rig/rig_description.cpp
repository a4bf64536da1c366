/*
 * Turns the text description of a simulated test rig into a RigDescription and back. ParseRig
 * feeds a Parser line by line; Parser::Line splits a line into words, picks the item by the first
 * one, gathers its name=value settings and checks each against its range. The parser remembers
 * which line claimed each channel and each single item, so a clash is reported with the earlier
 * line. The first error ends the reading and leaves the caller's rig as it was. FormatRig writes
 * the same grammar, so a name or setting changed on one side has to change on the other.
 */
#include "sim/rig/rig_description.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace stx::sim {

namespace {

constexpr size_t kMaxFile = 64 * 1024;
// The working modes by their codes.
constexpr std::string_view kModes[] = {"work", "service", "setup", "test"};
constexpr int kChannels = 56;

// Read by the same parser as a file, so a new or changed line must obey the same rules: a channel
// used once, a variant for each GT77 and 311. Meter 15 also claims channel 24 through second=24,
// which leaves no other line free to use 24.
const char kDefault[] =
    "# The simulated rig of stx-simrig. One item per line; \"#\" begins a comment.\n"
    "# The meters sit in series on the water loop, each on its counter channel and answering at the channel's\n"
    "# network address; each reads with an error of its own until the program writes new K and P into it, the\n"
    "# electromagnetic and BitBus meters with an offset as well. Each error is one its family's fit removes in one\n"
    "# round: the multi-channel meters a gain error alone, which their row method puts wholly into K.\n"
    "# The multi-channel meters and the 222 stand in \"НАСТРОЙКА\", so that their calibration commands are\n"
    "# offered.\n"
    "meter 1 electromagnetic GT10 error=+1.8 offset=0.3\n"
    "meter 2 multichannel 5xx error=-0.7 mode=setup\n"
    "meter 3 electromagnetic GT77 variant=7 error=-1.2 offset=-0.25\n"
    "meter 4 electromagnetic PEL error=+0.9 offset=0.2\n"
    "meter 8 reference weight=100\n"
    "meter 9 multichannel 1xx error=+0.6 mode=setup\n"
    "meter 10 electromagnetic GT77 variant=2 error=+0.5 offset=0.15\n"
    "meter 11 electromagnetic GT77 variant=4 error=-0.4 offset=-0.3\n"
    "meter 12 electromagnetic GT77 variant=5 error=+1.1 offset=0.25\n"
    "meter 16 ultrasonic W010 error=+2.1 link=rs232\n"
    "meter 17 ultrasonic W020 error=-0.8 link=rs232\n"
    "meter 18 bitbus NOK error=+1.4 offset=0.2\n"
    "meter 19 bitbus FB error=-1.6 offset=-0.2\n"
    "meter 20 bitbus ZD error=+0.95\n"
    "meter 21 lim error=-1.3\n"
    "meter 22 multichannel 7xx error=-0.9 mode=setup\n"
    "meter 13 ultrasonic 311 variant=4 error=+0.8\n"
    "meter 14 ultrasonic 311 variant=1 error=-0.6\n"
    "meter 15 ultrasonic 222 second=24 error=+0.7 error2=-0.5 mode=setup\n"
    "meter 23 mass error=+0.35\n"
    "scales 5 polled\n"
    "converter 6 pdrive address=1\n"
    "relay 7 address=85\n"
    "water temperature=20 pressure=0.13\n"
    "pump c=10 beta=3.7\n";

// A word as the message shows it: printable, and not too long for a line of a terminal.
std::string Shown(std::string_view word) {
  std::string s(1, '"');
  // The cast matters where char is signed: without it, bytes from 0x80 up would compare below 0x20
  // and turn into "?", losing the UTF-8 letters of a word.
  for (const char c : word.substr(0, 32)) s.push_back(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F ? c : '?');
  s.append(word.size() > 32 ? "...\"" : "\"");
  return s;
}

// A decimal number: a sign, digits and at most one ".", nothing else (no exponent, no blanks, no comma).
bool Number(std::string_view s, double& v) {
  bool negative = false;
  // from_chars takes no leading "+", so the sign is taken off here and put back at the end; a
  // second sign then fails the digit check below.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int dots = 0, digits = 0;
  for (const char c : s) {
    if (c == '.')
      ++dots;
    else if (c >= '0' && c <= '9')
      ++digits;
    else
      return false;
  }
  // At least one digit is needed, so ".5" and "5." pass while "." and an empty word do not.
  if (dots > 1 || digits == 0) return false;
  double d = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::fixed);
  // Refuses a value too large for a double and any leftover characters; v is written only after
  // all checks, so a failed call leaves it unchanged.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d)) return false;
  v = negative ? -d : d;
  return true;
}

bool Integer(std::string_view s, int& v) {
  // Nine digits at most reach 999999999, which fits a 32-bit int, so the conversion cannot
  // overflow. Signs are refused by the digit check: "+5" and "-5" both fail.
  if (s.empty() || s.size() > 9) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc();
}

// The shortest decimal that reads back as v, without an exponent (the reader takes none): up to 309 digits before
// the point and 324 after it, so the buffer holds any double.
std::string Text(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::string Range(double lo, double hi, bool openLo) {
  // For 0 and 100 this gives "(0 to 100)", and with openLo "(above 0, up to 100)", matching the
  // limits that Real enforces.
  std::string s(openLo ? "(above " : "(");
  s.append(Text(lo)).append(openLo ? ", up to " : " to ").append(Text(hi)).push_back(')');
  return s;
}

// Holds the state of one reading. Line is called once per line in order, and rig is complete only
// when every call returned true; after a false, error holds the message and rig may be half
// filled. words_ and the settings are views into the line, so the text must outlive the call.
class Parser {
 public:
  bool Line(int number, std::string_view line);
  RigDescription rig;
  std::string error;

 private:
  // The settings name=value of words from the first, each name once and only names of the list.
  struct Setting {
    std::string_view name, value;
  };
  bool Settings(size_t first, std::initializer_list<std::string_view> names, const std::string& of,
                std::vector<Setting>& out);
  bool Real(const Setting& s, double lo, double hi, bool openLo, double& v);
  bool Whole(const Setting& s, int lo, int hi, int& v);
  bool Channel(size_t at, int& channel);
  bool Once(std::string_view item, int& seen);
  bool Fail(const std::string& what) {
    error = "line " + std::to_string(number_) + ": " + what;
    return false;
  }
  // Passing words_.size() as most means no upper limit, for forms that end in settings. With too
  // few words, words_[most] is not touched, since it may not exist.
  bool Words(size_t least, size_t most, const std::string& form) {
    if (words_.size() >= least && words_.size() <= most) return true;
    return Fail(words_.size() < least ? "too few words; the form is: " + form
                                      : Shown(words_[most]) + " is one word too many; the form is: " + form);
  }

  int number_ = 0;
  std::vector<std::string_view> words_;
  std::map<int, int> channels_;  // channel -> line
  // The line on which each single item was first seen; 0 means not yet, which works because
  // ParseRig counts lines from 1.
  int water_ = 0, pump_ = 0, pacing_ = 0, scales_ = 0, converter_ = 0, relay_ = 0;
};

bool Parser::Settings(size_t first, std::initializer_list<std::string_view> names, const std::string& of,
                      std::vector<Setting>& out) {
  for (size_t i = first; i < words_.size(); ++i) {
    const std::string_view w = words_[i];
    const size_t eq = w.find('=');
    // An empty name is refused, but an empty value passes here and is left to the check of that
    // setting: "error=" fails later in Number.
    if (eq == std::string_view::npos || eq == 0) return Fail(Shown(w) + " is not a setting of the form name=value");
    Setting s{w.substr(0, eq), w.substr(eq + 1)};
    bool known = false;
    for (const std::string_view n : names) known = known || n == s.name;
    if (!known) {
      std::string list;
      for (const std::string_view n : names) list += (list.empty() ? "" : ", ") + std::string(n);
      return Fail("unknown setting " + Shown(s.name) + " of " + of +
                  (list.empty() ? " (it takes none)" : " (it takes " + list + ")"));
    }
    // Compares with the settings already gathered, so out must come in empty. Callers rely on
    // names being single: for the converter, set[0] is the address if anything was given.
    for (const Setting& before : out)
      if (before.name == s.name) return Fail("the setting " + Shown(s.name) + " is given twice");
    out.push_back(s);
  }
  return true;
}

bool Parser::Real(const Setting& s, double lo, double hi, bool openLo, double& v) {
  double d;
  if (!Number(s.value, d))
    return Fail(std::string(s.name) + "=" + Shown(s.value) + " is not a number (digits, a sign and \".\" only)");
  // openLo shuts out the lower limit itself: weight=0 is refused and weight=0.001 accepted, while
  // pressure=0 is fine.
  if (d < lo || d > hi || (openLo && d == lo))
    return Fail(std::string(s.name) + "=" + Text(d) + " is out of range " + Range(lo, hi, openLo));
  v = d;
  return true;
}

bool Parser::Whole(const Setting& s, int lo, int hi, int& v) {
  int n;
  if (!Integer(s.value, n)) return Fail(std::string(s.name) + "=" + Shown(s.value) + " is not a whole number");
  if (n < lo || n > hi)
    return Fail(std::string(s.name) + "=" + std::to_string(n) + " is out of range (" + std::to_string(lo) + " to " +
                std::to_string(hi) + ")");
  v = n;
  return true;
}

// Claims the channel at words_[at] for the current line; the caller has already made sure that the
// word exists. The claim stands even if a later check of the line fails, which does not matter
// because the first error ends the reading.
bool Parser::Channel(size_t at, int& channel) {
  int ch;
  if (!Integer(words_[at], ch) || ch < 1 || ch > kChannels)
    return Fail("the channel " + Shown(words_[at]) + " is not a counter channel (1 to 56)");
  if (const auto it = channels_.find(ch); it != channels_.end())
    return Fail("channel " + std::to_string(ch) + " is taken by line " + std::to_string(it->second));
  channels_[ch] = number_;
  channel = ch;
  return true;
}

bool Parser::Once(std::string_view item, int& seen) {
  if (seen) return Fail("a second \"" + std::string(item) + "\" line (the first is line " + std::to_string(seen) + ")");
  seen = number_;
  return true;
}

bool Parser::Line(int number, std::string_view line) {
  number_ = number;
  // Everything from the first "#" goes, wherever it stands, so no setting value can contain one.
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  words_.clear();
  size_t i = 0;
  // Carriage returns count as blanks, so a file with CRLF line ends gives the same words as one
  // with bare newlines.
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > begin) words_.push_back(line.substr(begin, i - begin));
  }
  if (words_.empty()) return true;
  const std::string_view item = words_[0];
  std::vector<Setting> set;

  if (item == "meter") {
    static const std::string kForm =
        "meter <channel> electromagnetic GT10|GT77|PEL | modbus <type code> | multichannel 5xx|1xx|7xx | "
        "ultrasonic 311|222|W010|W020 | bitbus NOK|FB|ZD | lim | mass | reference [settings]";
    if (!Words(3, words_.size(), kForm)) return false;
    MeterEntry m;
    if (!Channel(1, m.channel)) return false;
    const std::string_view family = words_[2];
    size_t first = 3;
    std::string of;
    std::initializer_list<std::string_view> names = {};
    if (family == "electromagnetic") {
      if (!Words(4, words_.size(), kForm)) return false;
      m.family = MeterEntry::Family::Electromagnetic;
      m.model = std::string(words_[3]);
      if (m.model != "GT10" && m.model != "GT77" && m.model != "PEL")
        return Fail("unknown electromagnetic model " + Shown(words_[3]) + " (GT10, GT77 or PEL)");
      first = 4;
      of = "a " + m.model;
      // Static because names copies only the handle of an initializer_list, not its elements: a
      // list written straight into the assignment would be gone before Settings reads it.
      static const std::initializer_list<std::string_view> kGt77 = {"variant", "error", "offset", "node", "link"};
      static const std::initializer_list<std::string_view> kOthers = {"error", "offset", "node", "link"};
      names = m.model == "GT77" ? kGt77 : kOthers;
    } else if (family == "modbus") {
      if (!Words(4, words_.size(), kForm)) return false;
      m.family = MeterEntry::Family::Modbus;
      if (!Integer(words_[3], m.typeCode) || m.typeCode < 1 || m.typeCode > 255)
        return Fail("the type code " + Shown(words_[3]) + " is not a whole number from 1 to 255");
      first = 4;
      of = "a modbus meter";
      static const std::initializer_list<std::string_view> kModbus = {"weight", "error", "offset", "node", "link"};
      names = kModbus;
    } else if (family == "multichannel") {
      if (!Words(4, words_.size(), kForm)) return false;
      m.family = MeterEntry::Family::Multichannel;
      m.model = std::string(words_[3]);
      if (m.model != "5xx" && m.model != "1xx" && m.model != "7xx")
        return Fail("unknown multichannel series " + Shown(words_[3]) + " (5xx, 1xx or 7xx)");
      first = 4;
      of = "a " + m.model;
      static const std::initializer_list<std::string_view> kMc = {"error",  "offset", "node", "link", "mode",
                                                                  "status", "delay",  "dt0",  "polls"};
      names = kMc;
    } else if (family == "bitbus") {
      if (!Words(4, words_.size(), kForm)) return false;
      m.family = MeterEntry::Family::BitBus;
      m.model = std::string(words_[3]);
      if (m.model != "NOK" && m.model != "FB" && m.model != "ZD")
        return Fail("unknown bitbus model " + Shown(words_[3]) + " (NOK, FB or ZD)");
      first = 4;
      of = "a " + m.model;
      // BitBus requests carry no address.
      static const std::initializer_list<std::string_view> kBb = {"error", "offset", "link"};
      names = kBb;
    } else if (family == "ultrasonic") {
      if (!Words(4, words_.size(), kForm)) return false;
      m.family = MeterEntry::Family::Ultrasonic;
      m.model = std::string(words_[3]);
      if (m.model != "311" && m.model != "222" && m.model != "W010" && m.model != "W020")
        return Fail("unknown ultrasonic model " + Shown(words_[3]) + " (311, 222, W010 or W020)");
      first = 4;
      of = "a " + m.model;
      static const std::initializer_list<std::string_view> k311 = {"variant", "error", "offset",    "node",
                                                                   "link",    "mode",  "status",    "delay",
                                                                   "dt0",     "polls", "amplitude", "frequency"};
      static const std::initializer_list<std::string_view> k222 = {
          "second", "error", "error2", "offset", "node", "link", "mode", "status", "delay", "dt0", "polls"};
      static const std::initializer_list<std::string_view> kOlder = {"error", "offset", "node", "link"};
      // Only the 311 and 222 take the wider lists; W010 and W020 fall to kOlder, so mode= or
      // status= on them is an unknown setting.
      names = m.model == "311" ? k311 : m.model == "222" ? k222 : kOlder;
    } else if (family == "lim") {
      m.family = MeterEntry::Family::Lim;
      of = "the LIM meter";
      static const std::initializer_list<std::string_view> kLim = {"error",  "offset", "node", "link",
                                                                   "status", "delay",  "dt0"};
      names = kLim;
    } else if (family == "mass") {
      m.family = MeterEntry::Family::Mass;
      of = "a mass meter";
      static const std::initializer_list<std::string_view> kMass = {"error", "offset", "node", "link"};
      names = kMass;
    } else if (family == "reference") {
      m.family = MeterEntry::Family::Reference;
      of = "the reference meter";
      static const std::initializer_list<std::string_view> kReference = {"weight"};
      names = kReference;
    } else {
      return Fail("unknown meter family " + Shown(family) +
                  " (electromagnetic, modbus, multichannel, ultrasonic, bitbus, lim, mass or reference)");
    }
    // Names are checked here against the family's list, so the loop below can handle every setting
    // in one chain without asking whether it belongs to this meter.
    if (!Settings(first, names, of, set)) return false;
    // Tells a given variant=0 from no variant at all; the GT77 and 311 checks after the loop need
    // the difference.
    bool variant = false;
    for (const Setting& s : set) {
      bool ok = true;
      if (s.name == "variant") {
        ok = Whole(s, 0, m.family == MeterEntry::Family::Ultrasonic ? 5 : 7, m.variant);
        variant = true;
      } else if (s.name == "error") {
        ok = Real(s, -50, 50, false, m.errorPercent);
      } else if (s.name == "error2") {
        ok = Real(s, -50, 50, false, m.error2Percent);
      } else if (s.name == "second") {
        ok = Whole(s, 1, kChannels, m.second);
        // The meter's first channel is already in channels_ under this very line, so this case
        // gets a message of its own ahead of the general check.
        if (ok && m.second == m.channel) return Fail("the second channel of a meter is its first one");
        if (ok && channels_.count(m.second))
          return Fail("channel " + std::to_string(m.second) + " is taken by line " +
                      std::to_string(channels_[m.second]));
        // Claims the second channel as well, so a later line naming it fails and reports this
        // line.
        if (ok) channels_[m.second] = number_;
      } else if (s.name == "offset") {
        ok = Real(s, -100, 100, false, m.offsetLpm);
      } else if (s.name == "node") {
        ok = Whole(s, 1, 247, m.node);
      } else if (s.name == "weight") {
        ok = Real(s, 0, 1000000, true, m.weight);
      } else if (s.name == "mode") {
        const auto it = std::find(std::begin(kModes), std::end(kModes), s.value);
        if (it == std::end(kModes))
          return Fail("mode=" + Shown(s.value) + " is not a working mode (work, service, setup or test)");
        // The position in kModes is the stored code, so mode=setup gives 2, and FormatRig turns it
        // back by the same index. Reordering the table would change what a stored mode means.
        m.mode = static_cast<int>(it - std::begin(kModes));
      } else if (s.name == "status") {
        ok = Whole(s, 0, 65535, m.status);
      } else if (s.name == "delay") {
        // emplace() sets the optional before the value is checked. A refused value leaves it at 0,
        // but then the line fails and this meter is not added to the rig.
        ok = Real(s, -1000, 1000, false, m.delayUs.emplace());
      } else if (s.name == "dt0") {
        ok = Real(s, -100, 100, false, m.dt0Us.emplace());
      } else if (s.name == "polls") {
        ok = Whole(s, 0, 10000, m.polls.emplace());
      } else if (s.name == "amplitude") {
        ok = Real(s, 0, 1000, false, m.amplitude.emplace());
      } else if (s.name == "frequency") {
        ok = Real(s, 0, 100, true, m.frequencyMHz.emplace());
      } else if (s.name == "link") {
        if (s.value == "rs232")
          m.link = MeterEntry::Link::RS232;
        else if (s.value == "rs485")
          m.link = MeterEntry::Link::RS485;
        else
          return Fail("link=" + Shown(s.value) + " is not a link (rs232 or rs485)");
      }
      if (!ok) return false;
    }
    if (m.model == "GT77" && !variant) return Fail("a GT77 names its firmware variant (variant=0 to 7)");
    if (m.model == "311" && !variant) return Fail("a 311 names its firmware variant (variant=0 to 5)");
    rig.meters.push_back(m);
    return true;
  }
  if (item == "scales") {
    if (!Words(3, 3, "scales <channel> polled|stream") || !Once(item, scales_)) return false;
    if (words_[2] == "polled")
      rig.scales = RigDescription::Scales::Polled;
    else if (words_[2] == "stream")
      rig.scales = RigDescription::Scales::Stream;
    else
      return Fail("unknown scales " + Shown(words_[2]) + " (polled or stream)");
    return Channel(1, rig.scalesChannel);
  }
  if (item == "converter") {
    if (!Words(3, words_.size(), "converter <channel> pdrive|abb|vlt [address=<address>]") || !Once(item, converter_))
      return false;
    // The accepted addresses depend on the drive: address=0 suits pdrive and vlt but is refused
    // for abb, and address=200 suits abb and vlt but not pdrive.
    int lo, hi;
    if (words_[2] == "pdrive") {
      rig.converter = RigDescription::Converter::PDrive;
      lo = 0, hi = 99;
    } else if (words_[2] == "abb") {
      rig.converter = RigDescription::Converter::Abb;
      lo = 1, hi = 247;
    } else if (words_[2] == "vlt") {
      rig.converter = RigDescription::Converter::Vlt;
      lo = 0, hi = 255;
    } else {
      return Fail("unknown converter " + Shown(words_[2]) + " (pdrive, abb or vlt)");
    }
    if (!Settings(3, {"address"}, "a converter", set)) return false;
    // The address used when none is given; 1 lies inside all three ranges above.
    rig.converterAddress = 1;
    if (!set.empty() && !Whole(set[0], lo, hi, rig.converterAddress)) return false;
    return Channel(1, rig.converterChannel);
  }
  if (item == "relay") {
    if (!Words(2, words_.size(), "relay <channel> [address=<address>]") || !Once(item, relay_)) return false;
    if (!Settings(2, {"address"}, "the relay module", set)) return false;
    if (!set.empty() && !Whole(set[0], 0, 255, rig.relayAddress)) return false;
    return Channel(1, rig.relayChannel);
  }
  if (item == "water" || item == "pump" || item == "pacing") {
    if (item == "water") {
      if (!Once(item, water_) || !Settings(1, {"temperature", "pressure"}, "the water", set)) return false;
    } else if (item == "pump") {
      if (!Once(item, pump_) || !Settings(1, {"c", "beta"}, "the pump", set)) return false;
    } else {
      if (!Once(item, pacing_) || !Settings(1, {"baud", "delay"}, "the pacing", set)) return false;
    }
    // The three items share one loop because Settings has already limited the names to the item:
    // delay gets here only from a pacing line, as a whole number, unlike a meter's delay, which
    // may be a fraction. A setting left out keeps its previous value.
    for (const Setting& s : set) {
      bool ok = true;
      if (s.name == "temperature")
        ok = Real(s, 0, 100, false, rig.temperature);
      else if (s.name == "pressure")
        ok = Real(s, 0, 1.6, false, rig.pressure);
      else if (s.name == "c")
        ok = Real(s, 0, 1000, true, rig.pumpC);
      else if (s.name == "beta")
        ok = Real(s, 0, 10, false, rig.pumpBeta);
      else if (s.name == "baud")
        ok = Whole(s, 0, 1000000, rig.baud);
      else if (s.name == "delay")
        ok = Whole(s, 0, 10000, rig.delayMs);
      if (!ok) return false;
    }
    return true;
  }
  return Fail("unknown item " + Shown(item) + " (meter, scales, converter, relay, water, pump or pacing)");
}

}  // namespace

// A link given in the description wins; otherwise the model decides. Modbus type codes 5 and 6,
// BitBus and the W010 and W020 come out as RS232, everything else as RS485, so link=rs232 on a
// W010 only spells out the default.
MeterEntry::Link MeterEntry::WiredTo() const {
  if (link != Link::Default) return link;
  const bool rs232Only = family == Family::BitBus ||
                         (family == Family::Ultrasonic && (model == "W010" || model == "W020")) ||
                         (family == Family::Modbus && (typeCode == 5 || typeCode == 6));
  return rs232Only ? Link::RS232 : Link::RS485;
}

const char* DefaultRigText() { return kDefault; }

RigDescription DefaultRig() {
  RigDescription rig;
  std::string error;
  ParseRig(kDefault, rig, error);
  return rig;
}

// Lines are numbered from 1, and the error text carries that number. rig is assigned only after
// the last line passes, so on failure it keeps what it held.
bool ParseRig(std::string_view text, RigDescription& rig, std::string& error) {
  Parser p;
  int number = 0;
  size_t at = 0;
  // The <= lets the loop also visit the empty piece after a final newline: "a\n" gives "a" and
  // then "", which Line accepts as blank. Without a final newline the end of the text closes the
  // last line.
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (!p.Line(++number, text.substr(at, end - at))) {
      error = p.error;
      return false;
    }
    at = end + 1;
  }
  rig = std::move(p.rig);
  return true;
}

bool LoadRig(const std::string& path, RigDescription& rig, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read (" + std::error_code(errno, std::generic_category()).message() + ")";
    return false;
  }
  // One byte more than the limit, so a file of exactly 65536 bytes is told from a longer one
  // without reading the rest.
  std::string text(kMaxFile + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reading a file shorter than the buffer sets the fail and end flags, which is normal here; only
  // bad() counts as an error, and gcount() gives the true length.
  if (in.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxFile) {
    error = path + ": longer than 64 KiB, not a rig description";
    return false;
  }
  if (!ParseRig(text, rig, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Spells out values that the source text may have left to their defaults: error and offset are
// written for each meter but the reference, even at 0. Comments and the original order of unlike
// items are not kept, as meters come first.
std::string FormatRig(const RigDescription& rig) {
  std::ostringstream out;
  for (const MeterEntry& m : rig.meters) {
    out << "meter " << m.channel;
    if (m.family == MeterEntry::Family::Electromagnetic) {
      out << " electromagnetic " << m.model;
      if (m.model == "GT77") out << " variant=" << m.variant;
    } else if (m.family == MeterEntry::Family::Modbus) {
      out << " modbus " << m.typeCode << " weight=" << Text(m.weight);
    } else if (m.family == MeterEntry::Family::Multichannel) {
      out << " multichannel " << m.model;
    } else if (m.family == MeterEntry::Family::BitBus) {
      out << " bitbus " << m.model;
    } else if (m.family == MeterEntry::Family::Lim) {
      out << " lim";
    } else if (m.family == MeterEntry::Family::Ultrasonic) {
      out << " ultrasonic " << m.model;
      if (m.model == "311") out << " variant=" << m.variant;
      if (m.model == "222" && m.second) out << " second=" << m.second << " error2=" << Text(m.error2Percent);
    } else if (m.family == MeterEntry::Family::Mass) {
      out << " mass";
    } else {
      out << " reference weight=" << Text(m.weight);
    }
    // A reference line takes weight and nothing else, so writing error= or offset= for it would
    // make text that ParseRig refuses.
    if (m.family != MeterEntry::Family::Reference) {
      out << " error=" << Text(m.errorPercent) << " offset=" << Text(m.offsetLpm);
      if (m.node) out << " node=" << m.node;
      if (m.link != MeterEntry::Link::Default)
        out << (m.link == MeterEntry::Link::RS232 ? " link=rs232" : " link=rs485");
      if (m.mode >= 0) out << " mode=" << kModes[m.mode];
      if (m.status) out << " status=" << m.status;
      // These optionals are written whenever they hold a value, so an explicit delay=0 survives,
      // whereas status=0 is left out.
      if (m.delayUs) out << " delay=" << Text(*m.delayUs);
      if (m.dt0Us) out << " dt0=" << Text(*m.dt0Us);
      if (m.polls) out << " polls=" << *m.polls;
      if (m.amplitude) out << " amplitude=" << Text(*m.amplitude);
      if (m.frequencyMHz) out << " frequency=" << Text(*m.frequencyMHz);
    }
    out << "\n";
  }
  // Channel 0 means that the item is absent; the parser accepts only 1 to 56.
  if (rig.scalesChannel)
    out << "scales " << rig.scalesChannel << (rig.scales == RigDescription::Scales::Polled ? " polled" : " stream")
        << "\n";
  if (rig.converterChannel) {
    // Indexed by the enum's numeric value, so the names must stand in the order of
    // RigDescription::Converter.
    static const char* const kNames[] = {"pdrive", "abb", "vlt"};
    out << "converter " << rig.converterChannel << " " << kNames[static_cast<int>(rig.converter)]
        << " address=" << rig.converterAddress << "\n";
  }
  if (rig.relayChannel) out << "relay " << rig.relayChannel << " address=" << rig.relayAddress << "\n";
  // The water, pump and pacing lines are written even if the source text had none, so the output
  // shows the values in force.
  out << "water temperature=" << Text(rig.temperature) << " pressure=" << Text(rig.pressure) << "\n";
  out << "pump c=" << Text(rig.pumpC) << " beta=" << Text(rig.pumpBeta) << "\n";
  out << "pacing baud=" << rig.baud << " delay=" << rig.delayMs << "\n";
  return out.str();
}

}  // namespace stx::sim
