// An office whose start stalls under load: the start ends at its bound with a clear message, and the office is ended,
// instead of the program waiting for ever. The office is a stand-in that never finishes its start.
#include <gtest/gtest.h>

#include "platform/office/lo/lo.h"
#include "tests/platform/office/office_fixture.h"

namespace {

using namespace stx::office;

struct Stall {
  const char* name;
  const char* program;
  const char* message;
};
// The test's name holds the parameter as printed: its bytes would be addresses, new at every build.
void PrintTo(const Stall& s, std::ostream* os) { *os << s.name; }

class OfficeStart : public ::testing::TestWithParam<Stall> {};

TEST_P(OfficeStart, AStalledStartFailsAtItsBoundAndEndsTheOffice) {
  lo::StartOptions options;
  options.headless = true;
  options.program = GetParam().program;
  options.startTimeoutMs = 2000;
  auto started = lo::Start(options);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().number, kCannotStart);
  EXPECT_EQ(started.error().description, GetParam().message);
  EXPECT_FALSE(officetest::OfficeOfOursRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, OfficeStart,
    ::testing::Values(Stall{"TakesItsPipeAndNeverAnswers", STX_FAKE_OFFICE_SILENT,
                            "The office did not finish its start within 2 s"},
                      Stall{"NeverOpensItsPipe", STX_FAKE_OFFICE_NO_PIPE, "The office does not answer on its pipe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OfficeStartProgram, AMissingProgramIsNamed) {
  lo::StartOptions options;
  options.program = "/nonexistent/soffice.bin";
  auto started = lo::Start(options);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().number, kCannotStart);
  EXPECT_EQ(started.error().description, "The office program is not installed: /nonexistent/soffice.bin");
}

}  // namespace
