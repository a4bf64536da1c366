// The description of the simulated rig: the built-in rig, files written and read back, every kind of malformed
// line with the message that names its line, a missing or oversized file, stx-simrig refusing a bad file, and the
// rig built from a description with its parts on their channels and its meters on the loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include "sim/drives/drives.h"
#include "sim/loop/water.h"
#include "sim/rig/rig_description.h"
#include "sim/rig/sim_rig.h"
#include "sim/scales/scales.h"

// Takes a rig from text to running parts and checks each stage against values written or worked
// out in the tests. ParseRig and LoadRig turn text into a RigDescription, FormatRig turns it back
// into text, and SimRig builds the pump, loop, meters, scales and relay from the description.
// Failure comes back as words, not as an exception: the readers return false and fill the error
// string, and a rig that could not be built answers Ok() with false and gives the reason in
// Error(). The tests share no state; each makes its own description, and the files they write have
// different names.
extern char** environ;

namespace {

using stx::sim::MeterEntry;
using stx::sim::RigDescription;
using Family = MeterEntry::Family;

// The process id in the name keeps two test runs on one machine from overwriting each other's
// files. Within one run only the given name tells files apart, so each use needs a name of its
// own.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("stx_rig_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Binary mode keeps the line ends exactly as the test spells them. The stream is a temporary that
// is destroyed at the end of the statement, so the file is flushed and closed before the next
// statement reads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// ---------------------------------------------------------------------------------------------------- reading

TEST(RigDescription, TheBuiltInRigKeepsTheDefaultChannelsAndGivesEachMeterItsOwnError) {
  const RigDescription rig = stx::sim::DefaultRig();
  struct Expected {
    int channel;
    Family family;
    const char* model;
    int variant;
  } expected[] = {
      {1, Family::Electromagnetic, "GT10", 0},
      {2, Family::Multichannel, "5xx", 0},
      {3, Family::Electromagnetic, "GT77", 7},
      {4, Family::Electromagnetic, "PEL", 0},
      {8, Family::Reference, "", 0},
      {9, Family::Multichannel, "1xx", 0},
      {10, Family::Electromagnetic, "GT77", 2},
      {11, Family::Electromagnetic, "GT77", 4},
      {12, Family::Electromagnetic, "GT77", 5},
      {16, Family::Ultrasonic, "W010", 0},
      {17, Family::Ultrasonic, "W020", 0},
      {18, Family::BitBus, "NOK", 0},
      {19, Family::BitBus, "FB", 0},
      {20, Family::BitBus, "ZD", 0},
      {21, Family::Lim, "", 0},
      {22, Family::Multichannel, "7xx", 0},
      {13, Family::Ultrasonic, "311", 4},
      {14, Family::Ultrasonic, "311", 1},
      {15, Family::Ultrasonic, "222", 0},
      {23, Family::Mass, "", 0},
  };
  // The loop below uses one index for both lists, so a length mismatch must end the test here. The
  // comparison is also by position: the table follows the order of the description, in which
  // channels 13 to 15 come after 22.
  ASSERT_EQ(rig.meters.size(), std::size(expected));
  // Collects the errors of the meters already visited. The reference meter never enters it, since
  // its error is 0 by design.
  std::vector<double> errors;
  for (size_t i = 0; i < rig.meters.size(); ++i) {
    const MeterEntry& m = rig.meters[i];
    EXPECT_EQ(m.channel, expected[i].channel);
    EXPECT_EQ(m.family, expected[i].family) << m.channel;
    EXPECT_EQ(m.model, expected[i].model) << m.channel;
    EXPECT_EQ(m.variant, expected[i].variant) << m.channel;
    // The kinds that identify themselves only on RS-232 are wired to it, as on a real rig; the rest to RS-485.
    const bool rs232 = m.family == Family::BitBus || m.model == "W010" || m.model == "W020";
    EXPECT_EQ(m.WiredTo(), rs232 ? MeterEntry::Link::RS232 : MeterEntry::Link::RS485) << m.channel;
    // The meters whose calibration commands need "НАСТРОЙКА" stand in it, so that an operator reaches them.
    const bool setup = m.family == Family::Multichannel || m.model == "222";
    // Mode 2 is what the reader stores for mode=setup, and -1 stands for a meter whose mode was
    // not set.
    EXPECT_EQ(m.mode, setup ? 2 : -1) << m.channel;
    if (m.family == Family::Reference) {
      EXPECT_EQ(m.errorPercent, 0) << "the reference reads true";
      EXPECT_EQ(m.offsetLpm, 0) << "the reference reads true";
    } else {
      EXPECT_NE(m.errorPercent, 0) << m.channel;
      // The electromagnetic meters have an offset as well, so that their calibration must get P right, not K alone.
      if (m.family == Family::Electromagnetic) {
        EXPECT_NE(m.offsetLpm, 0) << m.channel;
      }
      // The multi-channel meters' row method takes P only from slow points more than 1 % off and puts their whole
      // deviation into it: a gain error below 1 % with an offset beside it would never be fitted away, so they carry
      // a gain error alone, below 1 %.
      // The W020 is fitted by the same row method.
      if (m.family == Family::Multichannel || m.model == "W020") {
        EXPECT_EQ(m.offsetLpm, 0) << m.channel;
        EXPECT_LT(std::abs(m.errorPercent), 1) << m.channel;
      }
      // The search must come before the push_back below, or each meter would find its own error.
      // Comparing doubles exactly is right here because only a repeated value counts as a
      // duplicate.
      EXPECT_EQ(std::count(errors.begin(), errors.end(), m.errorPercent), 0) << "an error of its own: " << m.channel;
      errors.push_back(m.errorPercent);
    }
  }
  EXPECT_EQ(rig.scalesChannel, 5);
  EXPECT_EQ(rig.scales, RigDescription::Scales::Polled);
  EXPECT_EQ(rig.converterChannel, 6);
  EXPECT_EQ(rig.converter, RigDescription::Converter::PDrive);
  EXPECT_EQ(rig.converterAddress, 1);
  EXPECT_EQ(rig.relayChannel, 7);
  EXPECT_EQ(rig.relayAddress, 85);
  EXPECT_EQ(rig.temperature, 20);
  EXPECT_EQ(rig.pressure, 0.13);
  EXPECT_EQ(rig.baud, 0) << "no pacing unless asked for";
}

TEST(RigDescription, AFileWrittenIsReadBackWithCommentsTabsAndCrLf) {
  // The text mixes the forms the reader has to accept: CR LF line ends, an empty line, a tab
  // between words, a comment after the settings, a number that starts with a point, a leading plus
  // sign and a last line without a line end. Settings left out, such as the relay's address and
  // the pump's c, show that defaults stay in place.
  const std::string text =
      "# a rig of two meters\r\n"
      "\r\n"
      "meter 3\telectromagnetic GT77 variant=6 error=-2.5 offset=.4 node=33   # the one under test\r\n"
      "meter 9 modbus 13 weight=12.5 error=+0.25 link=rs232\r\n"
      "meter 20 reference weight=400\r\n"
      "scales 15 stream\r\n"
      "converter 16 abb address=4\r\n"
      "relay 17\r\n"
      "water temperature=35.5\r\n"
      "pump beta=2\r\n"
      "pacing baud=19200 delay=5";
  const std::string path = TempPath("good.rig");
  WriteFile(path, text);
  RigDescription rig;
  std::string error;
  ASSERT_TRUE(stx::sim::LoadRig(path, rig, error)) << error;
  std::remove(path.c_str());
  ASSERT_EQ(rig.meters.size(), 3u);
  const MeterEntry& gt77 = rig.meters[0];
  EXPECT_EQ(gt77.channel, 3);
  EXPECT_EQ(gt77.variant, 6);
  EXPECT_EQ(gt77.errorPercent, -2.5);
  // ".4" has no exact binary form, so equality with the literal 0.4 demands that the reader round
  // to the nearest double as the compiler does.
  EXPECT_EQ(gt77.offsetLpm, 0.4);
  EXPECT_EQ(gt77.node, 33);
  EXPECT_EQ(rig.meters[1].typeCode, 13);
  EXPECT_EQ(rig.meters[1].weight, 12.5);
  EXPECT_EQ(rig.meters[1].errorPercent, 0.25);
  EXPECT_EQ(rig.meters[1].WiredTo(), MeterEntry::Link::RS232) << "as named";
  EXPECT_EQ(gt77.WiredTo(), MeterEntry::Link::RS485) << "its kind's link";
  EXPECT_EQ(rig.meters[2].weight, 400);
  EXPECT_EQ(rig.scales, RigDescription::Scales::Stream);
  EXPECT_EQ(rig.converter, RigDescription::Converter::Abb);
  EXPECT_EQ(rig.converterAddress, 4);
  EXPECT_EQ(rig.relayChannel, 17);
  EXPECT_EQ(rig.relayAddress, 85) << "the default address";
  EXPECT_EQ(rig.temperature, 35.5);
  EXPECT_EQ(rig.pressure, 0.13) << "the default pressure";
  // The pump line gives beta alone, so c must keep its default of 10, the same factor that the
  // flow formula in the rig tests below uses.
  EXPECT_EQ(rig.pumpC, 10);
  EXPECT_EQ(rig.pumpBeta, 2);
  EXPECT_EQ(rig.baud, 19200);
  EXPECT_EQ(rig.delayMs, 5);

  // What FormatRig writes reads back to the same rig, the built-in one too.
  for (const RigDescription& r : {rig, stx::sim::DefaultRig()}) {
    // A fresh description for each round, so that nothing read in the first round can make up for
    // something lost in the second.
    RigDescription again;
    ASSERT_TRUE(stx::sim::ParseRig(stx::sim::FormatRig(r), again, error)) << error;
    EXPECT_EQ(again, r) << stx::sim::FormatRig(r);
  }
}

// The settings of the service procedures are read as written and back from what FormatRig writes; unset ones stay
// unset.
TEST(RigDescription, TheServiceSettingsOfAMeterAreReadAndWrittenBack) {
  // Each meter carries a different subset of the settings, and the last carries none, so a value
  // that slips to a neighbouring meter or a default that is wrongly filled in shows up.
  const std::string text =
      "meter 9 multichannel 1xx mode=setup status=4 delay=12.25 dt0=-0.002 polls=7\n"
      "meter 13 ultrasonic 311 variant=1 mode=test amplitude=48 frequency=0.95 polls=0\n"
      "meter 15 ultrasonic 222 second=24 mode=work status=1\n"
      "meter 21 lim status=64 delay=9.5\n"
      "meter 22 multichannel 7xx\n";
  RigDescription rig;
  std::string error;
  ASSERT_TRUE(stx::sim::ParseRig(text, rig, error)) << error;
  ASSERT_EQ(rig.meters.size(), 5u);
  const MeterEntry& mc = rig.meters[0];
  EXPECT_EQ(mc.mode, 2);
  EXPECT_EQ(mc.status, 4);
  EXPECT_EQ(mc.delayUs, 12.25);
  EXPECT_EQ(mc.dt0Us, -0.002);
  EXPECT_EQ(mc.polls, 7);
  const MeterEntry& us = rig.meters[1];
  EXPECT_EQ(us.mode, 3);
  EXPECT_EQ(us.amplitude, 48);
  EXPECT_EQ(us.frequencyMHz, 0.95);
  // Zero is a real setting here and has to stay distinct from a meter that names no polls at all.
  EXPECT_EQ(us.polls, 0) << "a coil that ends at the first poll";
  EXPECT_EQ(rig.meters[2].mode, 0);
  EXPECT_EQ(rig.meters[3].status, 64);
  EXPECT_EQ(rig.meters[3].delayUs, 9.5);
  EXPECT_FALSE(rig.meters[3].dt0Us.has_value());
  const MeterEntry& plain = rig.meters[4];
  // Unset is -1 because 0 is already taken by mode=work, as the meter on channel 15 shows.
  EXPECT_EQ(plain.mode, -1);
  // For an optional such as dt0Us this asks whether a value is held, not whether it differs from
  // zero, so a stored 0 would fail the check too.
  EXPECT_FALSE(plain.delayUs || plain.dt0Us || plain.polls || plain.amplitude || plain.frequencyMHz);
  RigDescription again;
  ASSERT_TRUE(stx::sim::ParseRig(stx::sim::FormatRig(rig), again, error)) << error;
  EXPECT_EQ(again, rig) << stx::sim::FormatRig(rig);
}

// Numbers far below 1 are written out in full (the reader takes no exponent) and read back exactly.
TEST(RigDescription, VerySmallNumbersAreWrittenInFullAndReadBackExactly) {
  RigDescription rig = stx::sim::DefaultRig();
  ASSERT_FALSE(rig.meters.empty());
  // The smallest positive double, about 4.9e-324, has 323 zeros between the point and its first
  // digit. A writer with a fixed number of decimals would turn it into 0, and one that switched to
  // an exponent would produce text the reader refuses.
  rig.meters[0].errorPercent = std::numeric_limits<double>::denorm_min();
  rig.meters[0].offsetLpm = -1e-70;
  // The pulses per litre are written for a reference meter.
  MeterEntry reference;
  // Channel 30 is unused in the built-in rig and lies within 1 to 56. A channel already in use
  // would make ParseRig refuse the text before any number could be compared.
  reference.channel = 30;
  reference.family = Family::Reference;
  // The weight must be above 0, so this tiny value is still in range, while one rounded to 0 on
  // writing would be refused on reading.
  reference.weight = 2.5e-100;
  rig.meters.push_back(reference);
  rig.temperature = std::numeric_limits<double>::min();
  rig.pressure = 1e-17;
  rig.pumpC = 3e-30;
  // This one tests the digits rather than the size. It differs from 1e-5 by 2e-21, little more
  // than the spacing of doubles there (about 1.7e-21), so the writer has to keep all 17
  // significant digits.
  rig.pumpBeta = 1.0000000000000002e-5;
  const std::string text = stx::sim::FormatRig(rig);
  RigDescription again;
  std::string error;
  ASSERT_TRUE(stx::sim::ParseRig(text, again, error)) << error;
  EXPECT_EQ(again, rig) << text;
}

TEST(RigDescription, AMalformedLineIsRefusedWithItsNumberAndWhatIsWrong) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"meter 1 electromagnetic GT10\nvalve 3",
       "line 2: unknown item \"valve\" (meter, scales, converter, relay, "
       "water, pump or pacing)"},
      {"meter 0 reference", "line 1: the channel \"0\" is not a counter channel (1 to 56)"},
      {"meter 57 reference", "line 1: the channel \"57\" is not a counter channel (1 to 56)"},
      {"meter x1 reference", "line 1: the channel \"x1\" is not a counter channel (1 to 56)"},
      {"meter 4",
       "line 1: too few words; the form is: meter <channel> electromagnetic GT10|GT77|PEL | modbus <type "
       "code> | multichannel 5xx|1xx|7xx | ultrasonic 311|222|W010|W020 | bitbus NOK|FB|ZD | lim | mass | reference "
       "[settings]"},
      {"meter 4 electromagnetic",
       "line 1: too few words; the form is: meter <channel> electromagnetic "
       "GT10|GT77|PEL | modbus <type code> | multichannel 5xx|1xx|7xx | ultrasonic 311|222|W010|W020 | bitbus "
       "NOK|FB|ZD | lim | mass | reference [settings]"},
      {"meter 4 electromagnetic GT99", "line 1: unknown electromagnetic model \"GT99\" (GT10, GT77 or PEL)"},
      {"meter 4 ultrasonic 9", "line 1: unknown ultrasonic model \"9\" (311, 222, W010 or W020)"},
      {"meter 4 optical 9",
       "line 1: unknown meter family \"optical\" (electromagnetic, modbus, multichannel, ultrasonic, bitbus, lim, mass "
       "or reference)"},
      {"meter 3 electromagnetic GT77", "line 1: a GT77 names its firmware variant (variant=0 to 7)"},
      {"meter 18 bitbus JX", "line 1: unknown bitbus model \"JX\" (NOK, FB or ZD)"},
      {"meter 18 bitbus NOK node=3", "line 1: unknown setting \"node\" of a NOK (it takes error, offset, link)"},
      {"meter 21 lim variant=1",
       "line 1: unknown setting \"variant\" of the LIM meter (it takes error, offset, node, link, status, delay, "
       "dt0)"},
      {"meter 3 electromagnetic GT77 variant=8", "line 1: variant=8 is out of range (0 to 7)"},
      {"meter 1 electromagnetic GT10 variant=2",
       "line 1: unknown setting \"variant\" of a GT10 (it takes error, "
       "offset, node, link)"},
      {"meter 16 ultrasonic W010 link=rs422", "line 1: link=\"rs422\" is not a link (rs232 or rs485)"},
      {"meter 9 multichannel 1xx mode=tuning",
       "line 1: mode=\"tuning\" is not a working mode (work, service, setup or test)"},
      {"meter 21 lim status=65536", "line 1: status=65536 is out of range (0 to 65535)"},
      {"meter 21 lim polls=3",
       "line 1: unknown setting \"polls\" of the LIM meter (it takes error, offset, node, link, status, delay, dt0)"},
      {"meter 13 ultrasonic 311 variant=1 frequency=0", "line 1: frequency=0 is out of range (above 0, up to 100)"},
      {"meter 1 electromagnetic GT10 mode=setup",
       "line 1: unknown setting \"mode\" of a GT10 (it takes error, offset, node, link)"},
      {"meter 1 electromagnetic GT10 error=1,8",
       "line 1: error=\"1,8\" is not a number (digits, a sign and \".\" "
       "only)"},
      {"meter 1 electromagnetic GT10 error=1e1",
       "line 1: error=\"1e1\" is not a number (digits, a sign and \".\" "
       "only)"},
      {"meter 1 electromagnetic GT10 error=60", "line 1: error=60 is out of range (-50 to 50)"},
      {"meter 1 electromagnetic GT10 error=1 error=2", "line 1: the setting \"error\" is given twice"},
      {"meter 1 electromagnetic GT10 error", "line 1: \"error\" is not a setting of the form name=value"},
      {"meter 1 electromagnetic GT10 node=0", "line 1: node=0 is out of range (1 to 247)"},
      {"meter 2 modbus nine", "line 1: the type code \"nine\" is not a whole number from 1 to 255"},
      {"meter 2 multichannel 3xx", "line 1: unknown multichannel series \"3xx\" (5xx, 1xx or 7xx)"},
      {"meter 2 multichannel 5xx weight=100",
       "line 1: unknown setting \"weight\" of a 5xx (it takes error, offset, node, link, mode, status, delay, dt0, "
       "polls)"},
      {"meter 8 reference weight=0", "line 1: weight=0 is out of range (above 0, up to 1000000)"},
      {"meter 8 reference error=1", "line 1: unknown setting \"error\" of the reference meter (it takes weight)"},
      {"meter 1 reference\n# a comment\nscales 1 polled", "line 3: channel 1 is taken by line 1"},
      {"scales 5 weighing", "line 1: unknown scales \"weighing\" (polled or stream)"},
      {"scales 5 polled fast", "line 1: \"fast\" is one word too many; the form is: scales <channel> polled|stream"},
      {"scales 5 polled\nscales 9 stream", "line 2: a second \"scales\" line (the first is line 1)"},
      {"converter 6 danfoss", "line 1: unknown converter \"danfoss\" (pdrive, abb or vlt)"},
      {"converter 6 pdrive address=100", "line 1: address=100 is out of range (0 to 99)"},
      {"converter 6 abb address=0", "line 1: address=0 is out of range (1 to 247)"},
      {"relay 7 address=256", "line 1: address=256 is out of range (0 to 255)"},
      {"relay 7 mode=2", "line 1: unknown setting \"mode\" of the relay module (it takes address)"},
      {"water temperature=120", "line 1: temperature=120 is out of range (0 to 100)"},
      {"water pressure=-0.1", "line 1: pressure=-0.1 is out of range (0 to 1.6)"},
      {"water\nwater temperature=30", "line 2: a second \"water\" line (the first is line 1)"},
      {"pump c=0", "line 1: c=0 is out of range (above 0, up to 1000)"},
      {"pacing baud=fast", "line 1: baud=\"fast\" is not a whole number"},
      {"pacing delay=20000", "line 1: delay=20000 is out of range (0 to 10000)"},
      {"meter 1 \x01\x02weird",
       "line 1: unknown meter family \"??weird\" (electromagnetic, modbus, multichannel, ultrasonic, bitbus, lim, "
       "mass or reference)"},
  };
  for (const Case& c : cases) {
    RigDescription rig;
    rig.temperature = -1;  // a mark: nothing of a refused text is taken
    std::string error;
    EXPECT_FALSE(stx::sim::ParseRig(c.text, rig, error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    EXPECT_EQ(rig.temperature, -1) << c.text;
    EXPECT_TRUE(rig.meters.empty()) << c.text;
  }
}

TEST(RigDescription, AFileThatCannotBeReadOrIsTooLongIsRefused) {
  RigDescription rig;
  std::string error;
  const std::string missing = TempPath("missing.rig");
  EXPECT_FALSE(stx::sim::LoadRig(missing, rig, error));
  // The words in brackets are the system's own text for a file that does not exist. LoadRig puts
  // the path in front of its messages, which ParseRig cannot do as it sees only the text.
  EXPECT_EQ(error, missing + ": cannot be read (No such file or directory)");

  const std::string big = TempPath("big.rig");
  // One byte over the limit: 65537 where 65536 is the most allowed. The content is a single
  // comment line, which the reader would otherwise accept, so only the length can cause the
  // refusal.
  WriteFile(big, std::string(64 * 1024 + 1, '#'));
  EXPECT_FALSE(stx::sim::LoadRig(big, rig, error));
  EXPECT_EQ(error, big + ": longer than 64 KiB, not a rig description");

  const std::string bad = TempPath("bad.rig");
  // The number starts well, as +1.2, and goes wrong only at the second point, so the reader has to
  // check the word to its end. The valid first line shows that the count reaches 2 through LoadRig
  // as well.
  WriteFile(bad, "water temperature=20\nmeter 3 electromagnetic GT77 variant=7 error=+1.2.3\n");
  EXPECT_FALSE(stx::sim::LoadRig(bad, rig, error));
  EXPECT_EQ(error, bad + ": line 2: error=\"+1.2.3\" is not a number (digits, a sign and \".\" only)");
  std::remove(big.c_str());
  std::remove(bad.c_str());
}

// stx-simrig itself: a bad file stops it before any pseudo-terminal is offered, with the message on stderr.
TEST(RigDescription, SimrigRefusesABadFileWithItsLine) {
  const std::string bad = TempPath("simrig_bad.rig");
  WriteFile(bad, "meter 1 electromagnetic GT10\nmeter 1 reference\n");
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output and error go to separate pipes, so the test can demand silence on
  // the one and the exact message on the other.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The argument list must end with a null pointer. The casts only satisfy the signature, since
  // posix_spawn does not change the strings.
  char* argv[] = {const_cast<char*>(STX_SIMRIG_PATH), const_cast<char*>(bad.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself instead of setting errno, so 0 is the success
  // value. The child gets this process's environment through environ.
  ASSERT_EQ(posix_spawn(&pid, STX_SIMRIG_PATH, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write ends. While one stays open, read never reports the end of
  // the data and readAll below would wait for ever.
  close(out[1]);
  close(err[1]);
  int status = 0;
  // Waiting before reading relies on the output fitting into the pipes' buffers, which the one
  // short message does. The child's copies of the write ends are closed once it has exited, so the
  // reads that follow come to an end.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  auto readAll = [](int fd) {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
  };
  EXPECT_EQ(readAll(out[0]), "");
  EXPECT_EQ(readAll(err[0]), "stx-simrig: " + bad + ": line 2: channel 1 is taken by line 1\n");
  // The exit code means something only after a normal exit; a child killed by a signal stops the
  // test here. The code expected for a refused file is 2.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::remove(bad.c_str());
}

// ---------------------------------------------------------------------------------------------------- building

// The built-in rig in this process: each part behind its channel, the pump converter driving the loop, every meter
// counting the flow with its own error on a driven cycle, the reference true, the scales weighing the tank.
TEST(SimRigBuilt, TheBuiltInRigJoinsItsPartsOnTheLoop) {
  const RigDescription description = stx::sim::DefaultRig();
  // The last argument differs for each rig built in these tests: 201 here, 211 to 213 for the
  // three converters and 202 for the rig that fails.
  stx::sim::SimRig rig(description, 0, 201);
  ASSERT_TRUE(rig.Ok()) << rig.Error();
  // Channel 8 is left out because the reference meter has no line, which is checked below. Channel
  // 24 is included although the built-in description puts no meter or other part on it.
  for (const int ch : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})
    EXPECT_NE(rig.PeerOn(ch), nullptr) << ch;
  ASSERT_NE(rig.MassMeter(23), nullptr);
  EXPECT_EQ(rig.MassMeter(23)->Address(), 23);
  for (const auto& [ch, model] : {std::pair{18, stx::sim::BitBusMassSim::Model::Nok},
                                  {19, stx::sim::BitBusMassSim::Model::Fb}, {20, stx::sim::BitBusMassSim::Model::Zd}}) {
    ASSERT_NE(rig.BbMeter(ch), nullptr) << ch;
    EXPECT_EQ(rig.BbMeter(ch)->ModelKind(), model);
  }
  ASSERT_NE(rig.UsMeter(16), nullptr);
  ASSERT_NE(rig.UsMeter(17), nullptr);
  ASSERT_NE(rig.LimMeter(21), nullptr);
  EXPECT_EQ(rig.LimMeter(21)->Address(), 21);
  EXPECT_EQ(rig.PeerOn(8), nullptr) << "the reference meter has no line";
  EXPECT_NE(rig.EmMeter(3), nullptr);
  EXPECT_EQ(rig.EmMeter(3)->Node(), 3);
  // Each electromagnetic meter answers a serial number of its own, after its channel.
  for (const auto& [ch, serial] :
       {std::pair{1, 1000001u}, {3, 2000003u}, {4, 3000004u}, {10, 2000010u}, {11, 2000011u}, {12, 2000012u}}) {
    ASSERT_NE(rig.EmMeter(ch), nullptr) << ch;
    // The millions follow the model and the rest is the channel: GT10 counts from 1000000, GT77
    // from 2000000 and PEL from 3000000, so the GT77 on channel 10 answers 2000010.
    EXPECT_EQ(rig.EmMeter(ch)->Serial(), serial) << ch;
  }
  for (const auto& [ch, code] : {std::pair{2, 9}, {9, 14}, {22, 19}}) {
    ASSERT_NE(rig.McMeter(ch), nullptr) << ch;
    // The type codes follow the series: 9 for the 5xx, 14 for the 1xx and 19 for the 7xx. The
    // address equals the channel because the description names no node.
    EXPECT_EQ(rig.McMeter(ch)->TypeCode(), code);
    EXPECT_EQ(rig.McMeter(ch)->Address(), ch);
  }
  EXPECT_NE(rig.Pulses(8), nullptr);
  EXPECT_NE(rig.Relay(), nullptr);
  ASSERT_NE(rig.Pump(), nullptr);
  ASSERT_NE(rig.Weight(), nullptr);

  stx::sim::CounterUnitSim& unit = rig.Unit();
  unit.SetDriven();
  rig.Pump()->SetFrequency(45);
  rig.Pump()->SetRunning(true);
  const double lpm = rig.Loop().Flow();
  // At 45 Hz the root is 6.708; less 3.7 and times the pump's c of 10 that gives 30.08 m3/h, and
  // the factor 1000 / 60 turns it into about 501.4 l/min.
  EXPECT_NEAR(lpm, 10 * (std::sqrt(45.0) - 3.7) * 1000 / 60, 1e-9);

  const int fd = ::open(unit.CounterPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The number of whole ticks nearest to 60 seconds. The same count sets the measuring time and
  // the later advance, so the cycle ends exactly when the advance does.
  const auto ticks = static_cast<int64_t>(std::llround(60 / unit.TickSec()));
  unit.SetMarkerTicks(ticks);  // one report at the end: nothing reads the line here
  unit.SetMeasuringTicks(ticks);
  const uint8_t start = 0x10;
  ASSERT_EQ(::write(fd, &start, 1), 1);
  // The start byte travels through the pseudo-terminal and is taken at some later moment, so the
  // test polls for up to about 10 seconds (5000 times 2 ms). Advancing the ticks before the start
  // is registered would not measure the intended minute.
  for (int i = 0; i < 5000 && unit.StartCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(unit.StartCount(), 1);
  unit.AdvanceTicks(ticks);
  ::close(fd);
  // The duration is reckoned back from the ticks instead of being taken as 60, so rounding to
  // whole ticks does not enter the expected counts.
  const double s = double(ticks) * unit.TickSec();
  for (const MeterEntry& m : description.meters) {
    // The electromagnetic meters leave set-up with a pulse weight of 100 per litre, K 1 and P 0.
    const double raw = lpm * (1 + m.errorPercent / 100) + m.offsetLpm;
    // The mass transmitter gives 100 pulses per kilogram of the loop's water.
    const double perLitre = m.family == Family::Mass ? 100 * double(rig.MassMeter(m.channel)->Density()) : 100;
    // The expected count is litres per second times the duration times the pulses per litre,
    // doubled. For the reference meter on channel 8 that is about 501.4 litres times 100 times 2,
    // or some 100270 counts. With a tolerance of one count, an error of only 0.1 % left out or
    // applied twice would miss by about 100.
    EXPECT_NEAR(double(unit.Reported(m.channel)), 2 * perLitre * raw / 60 * s, 1.0) << "channel " << m.channel;
  }
  // The tank receives the true flow, free of meter errors. Density is in kg/m3, so dividing by
  // 1000 gives kilograms per litre.
  EXPECT_NEAR(rig.Loop().TankMass(), rig.Loop().Density() / 1000 * lpm / 60 * s, 1e-9);
  EXPECT_NEAR(rig.Weight()->Get(), stx::sim::BalanceReading(rig.Loop().TankMass(), rig.Loop().Density()), 1e-9)
      << "what a balance in air shows";
}

// Each converter drives the loop with its pump, either scales weigh the tank, and the pacing reaches the peers.
TEST(SimRigBuilt, EveryConverterAndScalesKindJoinsTheLoop) {
  // Together the texts cover the three converter kinds and both kinds of scales, the last pair on
  // channels other than the default ones. Each has a reference meter on channel 8 because the loop
  // below reads that meter's flow.
  const char* const texts[] = {
      "meter 8 reference\nscales 5 stream\nconverter 6 abb address=3\nrelay 7\npacing baud=19200 delay=2",
      "meter 8 reference\nscales 5 polled\nconverter 6 vlt address=2",
      "meter 8 reference\nscales 15 stream\nconverter 16 pdrive address=7",
  };
  int com = 210;
  for (const char* text : texts) {
    RigDescription description;
    std::string error;
    ASSERT_TRUE(stx::sim::ParseRig(text, description, error)) << error;
    stx::sim::SimRig rig(description, 0, ++com);
    ASSERT_TRUE(rig.Ok()) << rig.Error();
    ASSERT_NE(rig.Pump(), nullptr) << text;
    ASSERT_NE(rig.Weight(), nullptr) << text;
    EXPECT_NE(rig.PeerOn(description.scalesChannel), nullptr) << text;
    EXPECT_NE(rig.PeerOn(description.converterChannel), nullptr) << text;
    rig.Pump()->SetFrequency(40);
    rig.Pump()->SetRunning(true);
    // At 40 Hz the same formula gives 10 times (6.325 - 3.7), or 26.25 m3/h, which is about 437.4
    // l/min. The result must not depend on which converter turns the pump.
    EXPECT_NEAR(rig.Loop().Flow(), 10 * (std::sqrt(40.0) - 3.7) * 1000 / 60, 1e-9) << text;
    EXPECT_NEAR(rig.Pulses(8)->TrueFlow(), rig.Loop().Flow(), 1e-9) << text;
    // The mass is put into the tank directly, so the scales' link to the loop is checked without
    // running a measuring cycle.
    rig.Loop().SetTankMass(12.5);
    EXPECT_DOUBLE_EQ(rig.Weight()->Get(), stx::sim::BalanceReading(12.5, rig.Loop().Density())) << text;
  }
}

TEST(SimRigBuilt, APartThatCannotBeBuiltIsNamed) {
  RigDescription description;
  std::string error;
  // Code 99 lies within the 1 to 255 the reader takes, so the text is valid and parsing must
  // succeed. Only building the rig finds that no identification exists for it.
  ASSERT_TRUE(stx::sim::ParseRig("meter 2 modbus 99", description, error)) << error;
  stx::sim::SimRig rig(description, 0, 202);
  EXPECT_FALSE(rig.Ok());
  EXPECT_EQ(rig.Error(), "the meter on channel 2: no identification is known for device type code 99");
}

}  // namespace
