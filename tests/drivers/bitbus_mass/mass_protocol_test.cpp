// The transmitter's register map as pure functions: the diameter in its model text, the default maximum flows,
// the standard units of its readings and the unpacking of its replies.
#include <gtest/gtest.h>

#include "base/unittables.h"
#include "drivers/bitbus_mass/mass/mass_protocol.h"
#include "tests/drivers/common/frame_bytes.h"

namespace {

using drvtest::Hex;

TEST(MassProtocol, DiameterOfTheModelText) {
  struct Case {
    const char* model;
    std::optional<int32_t> dn;
  };
  // The expected values fit the first run of three digits divided by four and cut to a whole
  // number: 025 gives 6, 333 gives 83, 999 gives 249. The 319 after 100 is ignored, and 12 alone
  // is too short to count.
  const Case cases[] = {{"CMF025M", 6}, {"CMF050", 12},          {"CMF100M319N", 25}, {"CMF200", 50},    {"CMF300", 75},
                        {"CMF008", 2},  {"12CMF", std::nullopt}, {"", std::nullopt},  {"A1B22C333", 83}, {"999", 249}};
  for (const auto& c : cases) EXPECT_EQ(mass::DiameterOfModel(c.model), c.dn) << c.model;
  EXPECT_EQ(mass::DefaultMaxQ(6), 45.333332f);
  EXPECT_EQ(mass::DefaultMaxQ(12), 136.0f);
  EXPECT_EQ(mass::DefaultMaxQ(25), 544.1667f);
  EXPECT_EQ(mass::DefaultMaxQ(50), 1451.6666f);
  EXPECT_EQ(mass::DefaultMaxQ(75), 4533.3335f);
  // A diameter without a default flow gives 0.
  EXPECT_EQ(mass::DefaultMaxQ(2), 0.0f);
}

TEST(MassProtocol, StandardUnitsOfTheReadings) {
  SplPubV::SetDefaultDnTabTexts();
  SplPubV::InitUnitTables();
  // By the API formula 141.5 / (10 + 131.5) is exactly 1.
  EXPECT_DOUBLE_EQ(mass::DensityKgL(10, 10), 1.0) << "degrees API";
  EXPECT_DOUBLE_EQ(mass::DensityKgL(2, 998.2), 0.9982) << "kg/m3";
  EXPECT_DOUBLE_EQ(mass::DensityKgL(1, 0.9979), 0.9979) << "g/cm3";
  // A unit code without a conversion gives 0, not the unconverted reading.
  EXPECT_EQ(mass::DensityKgL(-1, 1), 0);
  EXPECT_EQ(mass::DensityKgL(11, 1), 0);
  // Degrees Rankine: 527.67 / 1.8 = 293.15 K, which is 20 degrees Celsius.
  EXPECT_NEAR(mass::TemperatureC(2, 527.67), 20.0, 1e-9);
  EXPECT_NEAR(mass::TemperatureC(1, 68), 20.0, 1e-12);
  EXPECT_NEAR(mass::TemperatureC(3, 293.15), 20.0, 1e-12);
  EXPECT_EQ(mass::TemperatureC(0, 22.5), 22.5);
  EXPECT_EQ(mass::TemperatureC(-1, 22.5), 0);
  EXPECT_EQ(mass::StatusBitTexts().size(), 16u);
  EXPECT_EQ(mass::StatusBitTexts()[1], "");
}

TEST(MassProtocol, RepliesThatCannotBeTakenAreRefused) {
  std::vector<int16_t> i16(1, 9);
  // The checksum bytes are zeros here, so the unpacking does not check them; it goes by the byte
  // count.
  EXPECT_EQ(mass::Unpack(Hex("01 03 02 00 05 00 00"), i16), 1);
  EXPECT_EQ(i16[0], 5);
  EXPECT_EQ(mass::Unpack(Hex("01 03 04 00 05 00 06 00 00"), i16), -1) << "more than asked";
  EXPECT_EQ(mass::Unpack(Hex("01 03 04 00 05"), i16), -1) << "beyond what arrived";
  std::vector<int32_t> i32(1, 9);
  EXPECT_EQ(mass::Unpack(Hex("01 04 04 00 2F 7D 39 00 00"), i32), 1);
  // 00 2F 7D 39 is taken high word first: 47 * 65536 + 32057.
  EXPECT_EQ(i32[0], 3112249);
  std::vector<float> f(1, 9);
  // Order 3 is the fully reversed one: 00 00 7A 43 is read as 43 7A 00 00, which is 250.
  EXPECT_EQ(mass::UnpackFloats(3, Hex("01 03 04 00 00 7A 43 00 00"), f), 1);
  EXPECT_EQ(f[0], 250.0f);
  EXPECT_EQ(mass::UnpackFloats(0, Hex("01 03 04 43 7A"), f), -1);
  EXPECT_EQ(mass::ReadRequest(1, 3, 126, 2), Hex("01 03 00 7E 00 02 A4 13"));
  EXPECT_EQ(mass::WriteFloatRequest(1, 0, 1100, std::vector<float>{250.0f}),
            Hex("01 10 04 4C 00 02 04 43 7A 00 00 F1 57"));
}

}  // namespace
