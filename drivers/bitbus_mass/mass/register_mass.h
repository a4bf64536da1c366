#pragma once
// The mass transmitter's model in the binding table (device type code 17) and its service window.
namespace MassDriver {

void Register();

}  // namespace MassDriver
