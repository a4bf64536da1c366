// The binder: exports found by name in the libraries beside the program, clear texts and failure values when a
// library or an export is missing, and libraries that export exactly their functions and nothing else.
#include <elf.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "native/bind/nativebind.h"
#include "tests/native/support/native_hooks.h"

namespace nb = stx::native;

namespace {

// Names of the defined global symbols in a shared object's dynamic symbol table.
std::set<std::string> DynamicExports(const std::string& path) {
  // The whole file is read into memory and parsed by hand from the ELF structures, so the check
  // sees what the dynamic linker would see, without loading the library.
  std::ifstream in(path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  Elf64_Ehdr eh{};
  // A file that cannot be opened, or is shorter than an ELF header, gives an empty set. The
  // comparison in the test then fails with every expected name missing.
  if (data.size() < sizeof eh) return names;
  std::memcpy(&eh, data.data(), sizeof eh);
  // Headers are copied out with memcpy because an offset into a char buffer promises no alignment
  // for the ELF structs. The stride is e_shentsize, the entry size the file itself states.
  auto section = [&](size_t i) {
    Elf64_Shdr sh{};
    std::memcpy(&sh, data.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_type != SHT_DYNSYM) continue;
    // For a symbol table section, sh_link holds the index of the string table with its names.
    Elf64_Shdr strtab = section(sh.sh_link);
    // The bound is on the end of the entry, so a partial entry at the tail of the section is not
    // read.
    for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym{};
      std::memcpy(&sym, data.data() + sh.sh_offset + off, sizeof sym);
      int bind = ELF64_ST_BIND(sym.st_info);
      // Undefined symbols are the library's own imports, not exports. Weak symbols count along
      // with global ones because other modules can bind to both; local and nameless entries are
      // dropped.
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name == 0) continue;
      // st_name is a byte offset into the string table, where each name ends with a zero byte, so
      // the pointer can be taken as a C string.
      names.insert(data.data() + strtab.sh_offset + sym.st_name);
    }
  }
  return names;
}

// The library folder and the last error text outlive a single test, so both are put back after
// each one. Without that, a test that points the binder at a stub folder would spoil the next.
class NativeBindTest : public ::testing::Test {
 protected:
  void SetUp() override { stx::native::testing::UseFakeMachine(); }
  void TearDown() override {
    nb::SetLibraryFolder("");
    nb::ClearError();
  }
};

TEST_F(NativeBindTest, LibrariesExportExactlyTheirFunctions) {
  // The sets are compared for equality, so a helper that leaks out of a library fails the test
  // just as a lost export does. TestFrqP and Generator belong to both sets, which is why their
  // accessors are called through the chronet and orvantcf namespaces further down.
  const std::set<std::string> chronet = {"TmNow",    "TmOutInit", "TmBegin",   "TmElapsed", "TmOutSet",
                                         "TmOutGet", "TmOutClear", "TestFrqP", "Generator", "DgrSector"};
  const std::set<std::string> orvantcf = {
      "CRC16",      "CRC16Check", "CRCGENIbus", "CRCGENIbusCheck", "CkSumm",      "PQGetReg2",  "PQPutInt",
      "PQPutLong",  "PRGetReg2",  "PRGetReg4",  "Reverse2",        "Reverse4",    "reg_d",      "reg_dw",
      "reg_dr",     "reg_shift",  "reg_shiftw", "Abs_dw",          "VerRegId",    "ChgDmrVal",  "FrqOut",
      "From866",    "Cvt866",     "DensityW",   "VjazW",           "WavVelW",     "SortPtr",    "SortArr",
      "SetOvalRgn", "SetOvalRgnM", "TestFrqP",  "TmWaitSet",       "TmWaitAdd",   "TmWaitGet",  "Generator",
      "GetHPC",     "RdTSC"};
  EXPECT_EQ(DynamicExports(STX_CHRONET_PATH), chronet);
  EXPECT_EQ(DynamicExports(STX_ORVANTCF_PATH), orvantcf);
  // The binder looks for the libraries under these file names, so renaming a build target would
  // break binding even with the right exports.
  EXPECT_EQ(std::filesystem::path(STX_CHRONET_PATH).filename(), "libChronet.so");
  EXPECT_EQ(std::filesystem::path(STX_ORVANTCF_PATH).filename(), "libOrvantCF.so");
}

TEST_F(NativeBindTest, BindsEveryExportBesideTheProgram) {
  EXPECT_TRUE(nb::BindAll(nb::Library::Chronet)) << nb::LastError();
  EXPECT_TRUE(nb::BindAll(nb::Library::OrvantCF)) << nb::LastError();
  // Read after both BindAll calls: a successful bind must leave no text behind.
  EXPECT_EQ(nb::LastError(), "");
  EXPECT_EQ(nb::TmNow(), 0);  // the fake machine's clock starts with this call
  EXPECT_EQ(nb::DgrSector(0, 1), 2);
  EXPECT_EQ(nb::VerRegId("FB400 25.01.00.01"), 0);
}

TEST_F(NativeBindTest, MissingExportAndMissingLibraryGiveTheirTextAndFailureValue) {
  nb::SetLibraryFolder(STX_STUB_FOLDER);  // a Chronet with only TmOutInit, and no OrvantCF

  nb::TmOutInit();  // present in the stub
  EXPECT_EQ(nb::LastError(), "");

  EXPECT_EQ(nb::TmNow(), -1);
  EXPECT_EQ(nb::LastError(), "Не найдена функция TmNow в библиотеке Chronet");
  // Clearing first proves that the next text comes from the second call and is not left over from
  // the first.
  nb::ClearError();
  EXPECT_EQ(nb::TmNow(), -1);  // not retried, but told again
  EXPECT_EQ(nb::LastError(), "Не найдена функция TmNow в библиотеке Chronet");

  // Six bytes of a Modbus read request, followed by two marker bytes where a checksum would go.
  // The marker at frame[6] must survive the failed call.
  uint8_t frame[8] = {1, 3, 0, 0, 0, 10, 0x55, 0x55};
  EXPECT_EQ(nb::CRC16(frame, 6), -1);
  EXPECT_EQ(nb::LastError(), "Не найдена библиотека OrvantCF");
  EXPECT_EQ(frame[6], 0x55);

  // The stub lacks nearly all of the Chronet exports, yet the text names just one of them, TmNow.
  EXPECT_FALSE(nb::BindAll(nb::Library::Chronet));
  EXPECT_EQ(nb::LastError(), "Не найдена функция TmNow в библиотеке Chronet");
  EXPECT_FALSE(nb::BindAll(nb::Library::OrvantCF));
  EXPECT_EQ(nb::LastError(), "Не найдена библиотека OrvantCF");

  // Back to the libraries beside the program: the same calls now bind.
  nb::SetLibraryFolder("");
  // The Modbus checksum of 01 03 00 00 00 0A is 0xCDC5, sent low byte first as C5 CD. Getting it
  // here shows that changing the folder also drops the remembered failures.
  EXPECT_EQ(nb::CRC16(frame, 6), 0xCDC5);
  // Zero again, because the failed calls above never reached the fake clock and this one starts
  // it.
  EXPECT_EQ(nb::TmNow(), 0);
}

TEST_F(NativeBindTest, LibraryThatCannotBeLoadedIsToldApart) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto folder = std::filesystem::temp_directory_path() / ("stx_native_bind_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // binder tries the file.
  std::ofstream(folder / "libOrvantCF.so") << "not a library";
  nb::SetLibraryFolder(folder.string());
  EXPECT_EQ(nb::VerRegId("FB400 25.01.00.01"), -1);
  const std::string text = nb::LastError();
  // rfind with position 0 is a prefix test. The reason that follows the line break depends on the
  // system, so the next check only requires that there is one.
  EXPECT_EQ(text.rfind("Не удалось загрузить библиотеку OrvantCF\r\n", 0), 0u) << text;
  EXPECT_GT(text.size(), std::strlen("Не удалось загрузить библиотеку OrvantCF\r\n"));
  std::filesystem::remove_all(folder);
}

// Every accessor, with its library missing, gives its failure value and leaves the caller's memory alone.
TEST_F(NativeBindTest, EveryAccessorHasItsFailureValue) {
  nb::SetLibraryFolder("/nonexistent/stx-native");
  // The buffers and variables start with recognisable values, so any write by a failing accessor
  // shows up in the checks after the loop.
  uint8_t buf[16] = {};
  std::memset(buf, 0x5A, sizeof buf);
  int16_t regs[4] = {7, 7, 7, 7};
  int32_t longs[2] = {7, 7};
  double x[3] = {1, 2, 3}, y[3] = {3, 5, 7}, k = 9, b = 9;
  int32_t handle = 3;
  int32_t rect[4] = {0, 0, 10, 10};
  auto noCompare = [](const void*, const void*) -> int32_t { return 0; };
  const uint8_t reply[7] = {1, 3, 2, 0, 1, 0, 0};

  // The call returns double so that accessors of different result types fit one table. Those
  // without a result return a piece of the caller's memory instead, and "failure" is then its
  // untouched value, such as 3 for handle or 0x5A for buf[0].
  struct Row {
    const char* name;
    std::function<double()> call;
    double failure;
    const char* library;
  };
  // Failure values differ by accessor, so callers cannot test for one common number: CRC16 gives
  // -1, CRC16Check gives 0, and From866 hands its argument back. The PRGetReg2 and PRGetReg4
  // overloads that take sizes answer kReplyUnusable instead of -1.
  const Row rows[] = {
      {"TmNow", [] { return nb::TmNow(); }, -1, "Chronet"},
      {"TmBegin", [] { return nb::TmBegin(); }, -1, "Chronet"},
      {"TmElapsed", [] { return nb::TmElapsed(1); }, 0, "Chronet"},
      {"TmOutSet", [] { return nb::TmOutSet(10); }, -1, "Chronet"},
      {"TmOutGet", [&] { return nb::TmOutGet(&handle); }, 0, "Chronet"},
      {"TmOutClear", [&] { nb::TmOutClear(&handle); return handle; }, 3, "Chronet"},
      {"TmOutInit", [] { nb::TmOutInit(); return 0; }, 0, "Chronet"},
      {"TestFrqP", [] { return nb::chronet::TestFrqP(1); }, 0, "Chronet"},
      {"Generator", [] { return nb::chronet::Generator(0x378, 1, 10, 0, 1, 10, nullptr); }, 0, "Chronet"},
      {"DgrSector", [] { return nb::DgrSector(1, 0); }, -1, "Chronet"},
      {"CRC16", [&] { return nb::CRC16(buf, 4); }, -1, "OrvantCF"},
      {"CRC16Check", [&] { return nb::CRC16Check(buf, 4); }, 0, "OrvantCF"},
      {"CRCGENIbus", [&] { return nb::CRCGENIbus(buf, 4); }, 0, "OrvantCF"},
      {"CRCGENIbusCheck", [&] { return nb::CRCGENIbusCheck(buf, 4); }, 0, "OrvantCF"},
      {"CkSumm", [&] { return nb::CkSumm(buf); }, 0, "OrvantCF"},
      {"Reverse2", [&] { nb::Reverse2(buf, buf + 4); return buf[0]; }, 0x5A, "OrvantCF"},
      {"Reverse4", [&] { nb::Reverse4(buf, buf + 4); return buf[0]; }, 0x5A, "OrvantCF"},
      {"PQGetReg2", [&] { return nb::PQGetReg2(buf, 1, 2); }, 0, "OrvantCF"},
      {"PQPutInt", [&] { return nb::PQPutInt(buf, 1, 1, regs); }, 0, "OrvantCF"},
      {"PQPutLong", [&] { return nb::PQPutLong(buf, 1, 1, longs); }, 0, "OrvantCF"},
      {"PRGetReg2", [&] { return nb::PRGetReg2(reply, regs); }, -1, "OrvantCF"},
      {"PRGetReg4", [&] { return nb::PRGetReg4(reply, longs); }, -1, "OrvantCF"},
      {"PRGetReg2", [&] { return nb::PRGetReg2(reply, sizeof reply, regs, 4); }, nb::kReplyUnusable, "OrvantCF"},
      {"PRGetReg4", [&] { return nb::PRGetReg4(reply, sizeof reply, longs, 2); }, nb::kReplyUnusable, "OrvantCF"},
      {"reg_d", [&] { return nb::reg_d(x, y, 3, &k, &b); }, -1, "OrvantCF"},
      {"reg_dw", [&] { return nb::reg_dw(x, y, 3, &k, &b); }, -1, "OrvantCF"},
      {"reg_dr", [&] { return nb::reg_dr(x, y, 3, &k, &b); }, -1, "OrvantCF"},
      {"reg_shift", [&] { return nb::reg_shift(x, y, 3, &k, &b); }, -1, "OrvantCF"},
      {"reg_shiftw", [&] { return nb::reg_shiftw(x, y, 3, &k, &b); }, -1, "OrvantCF"},
      {"Abs_dw", [&] { return nb::Abs_dw(x, y, 3, &k, &b, 1, 5); }, -1, "OrvantCF"},
      {"VerRegId", [] { return nb::VerRegId("FB400 25.01.00.01"); }, -1, "OrvantCF"},
      {"ChgDmrVal", [] { return nb::ChgDmrVal(0, 10); }, 0, "OrvantCF"},
      {"FrqOut", [] { return nb::FrqOut(10); }, 0, "OrvantCF"},
      {"From866", [] { return nb::From866(0x80); }, 0x80, "OrvantCF"},
      {"Cvt866", [&] { nb::Cvt866(buf, 4); return buf[0]; }, 0x5A, "OrvantCF"},
      {"DensityW", [] { return nb::DensityW(20, 0.1); }, 0, "OrvantCF"},
      {"VjazW", [] { return nb::VjazW(20); }, 0, "OrvantCF"},
      {"WavVelW", [] { return nb::WavVelW(20); }, 0, "OrvantCF"},
      {"SortPtr", [&] { nb::SortPtr(2, longs, noCompare); return longs[0]; }, 7, "OrvantCF"},
      {"SortArr", [&] { nb::SortArr(2, longs, 4, noCompare); return longs[0]; }, 7, "OrvantCF"},
      {"SetOvalRgn", [] { return nb::SetOvalRgn(1); }, 0, "OrvantCF"},
      {"SetOvalRgnM", [&] { return nb::SetOvalRgnM(1, rect); }, 0, "OrvantCF"},
      {"TestFrqP", [] { return nb::orvantcf::TestFrqP(1); }, 0, "OrvantCF"},
      {"TmWaitSet", [] { return nb::TmWaitSet(10); }, 0, "OrvantCF"},
      {"TmWaitAdd", [] { return nb::TmWaitAdd(10); }, 0, "OrvantCF"},
      {"TmWaitGet", [] { return nb::TmWaitGet(); }, 0, "OrvantCF"},
      {"Generator", [] { return nb::orvantcf::Generator(0x378, 1, 10, 0, 1); }, 0, "OrvantCF"},
      {"GetHPC", [] { return static_cast<double>(nb::GetHPC()); }, 0, "OrvantCF"},
      {"RdTSC", [] { return nb::RdTSC(); }, 0, "OrvantCF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so every accessor has to set the text itself.
    nb::ClearError();
    EXPECT_EQ(row.call(), row.failure);
    EXPECT_EQ(nb::LastError(), std::string("Не найдена библиотека ") + row.library);
  }
  EXPECT_EQ(k, 9);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(regs[0], 7);
  EXPECT_EQ(longs[0], 7);
  EXPECT_EQ(buf[4], 0x5A);
  // The Generator rows pass a port number; with the library missing, no port write may reach the
  // machine.
  EXPECT_TRUE(stx::native::testing::Machine().portWrites.empty());
}

// This executable has no user interface layer: the window region has nobody to set it.
TEST_F(NativeBindTest, OvalRegionWithoutUserInterfaceFails) {
  const int32_t rect[4] = {0, 0, 100, 50};
  // Zero is also the answer when the library is missing, so only the blank error text below tells
  // the two failures apart.
  EXPECT_EQ(nb::SetOvalRgn(42), 0);
  EXPECT_EQ(nb::SetOvalRgnM(42, rect), 0);
  EXPECT_EQ(nb::LastError(), "");  // bound fine; the region itself failed
}

TEST(ChronetTmDiffTest, DifferenceOfReadingsSurvivesTheWrap) {
  struct Row {
    int32_t later, earlier, diff;
  };
  // The expected values are differences modulo 2^32. In the third row, -2147483549 minus
  // 2147483547 is -4294967096, and adding 4294967296 gives 200; a plain 32-bit signed subtraction
  // would overflow there.
  const Row rows[] = {
      {1500, 1000, 500},
      {1000, 1500, -500},
      {INT32_MIN + 99, INT32_MAX - 100, 200},  // across the turn to negative readings (about 24.8 days)
      {49, -51, 100},                          // across the wrap of the 32-bit count (about 49.7 days)
      {0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(nb::TmDiff(r.later, r.earlier), r.diff) << r.later << " - " << r.earlier;
  }
}

}  // namespace
