#pragma once
// How a value read from a meter becomes a parameter's device value and its text, the same for every family, so that
// the device table shows one model's coefficients and pulse weights exactly as another's.
#include <cstdint>
#include <string>
#include <vector>

#include "params/paramc.h"

namespace drv {

// A value read from a meter becomes the device value of a parameter and its current value.
void SetDevValue(OvLbMod::ParamC& prm, const stx::Variant& value, std::string text);
// Texts of the coefficients (7 significant digits) and of a pulse weight (the Single's own decimal text).
std::string KPFormat(double v);
std::string SingleText(float v);
// Elements joined by "|", as the coefficient text stored with a device row.
std::string JoinKP(const std::vector<std::string>& parts);
// The nominal-diameter table entry of table n for the diameter nearest to dmr; 0 when the tables are empty.
double DnTabNearest(int n, double dmr);
// Whether the row's identity text dis (model name and serial number) names the device whose serial number reads
// serial: 0 when dis ends with it, 1 for another device.
int16_t IdentityMatch(const std::string& serial, const std::string& dis);
// A Double rounded half to even into a 16-bit integer (out of range clamps).
int16_t RoundInt16(double v);

}  // namespace drv
