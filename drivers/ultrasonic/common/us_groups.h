#pragma once
// The requests of the ultrasonic meters' register maps as data, so that the maps are written (and checked) as tables
// apart from the line: a request names the image bank it fills or sends, its first register and its count.
#include "drivers/common/register_groups.h"

namespace us {

using drv::Bank;
using drv::Group;
using drv::Holding;
using drv::RegsPer;

}  // namespace us
