#pragma once
// The windows a driver reaches from below: the service window of its model and the range window. The window code
// registers a factory or its members here, so that a driver opens what is registered for its code and nothing when
// there is none, without including a window of its own family or of the program.
#include <cstdint>
#include <functional>
#include <memory>

class DeviceDriver;
class OvSensor;

namespace drv {

// ---------------------------------------------------------------------------------------------------- windows
// A model's service window as the driver sees it: filled for the row, then shown modally until the operator closes
// it. The window code registers a factory per device type code; a model without one shows nothing.
class ViewWindow {
 public:
  virtual ~ViewWindow();
  virtual void CreateView(OvSensor& snr) = 0;
  virtual void ShowModal() = 0;
};
using ViewFactory = std::function<std::unique_ptr<ViewWindow>(DeviceDriver& driver)>;
// code: the stored device type code of the model; an empty factory removes it.
void RegisterView(int32_t code, ViewFactory make);
ViewFactory FindView(int32_t code);
// Shows the window registered for code modally for the row, made into view unless it is there already, and lets it
// go when the operator closes it; false (nothing shown) when no window is registered for the code.
bool ShowView(std::unique_ptr<ViewWindow>& view, int32_t code, DeviceDriver& driver, OvSensor& snr);

// The range window as a driver's coefficient write reaches it. Until the window registers, it is "not loaded" and
// nothing is called.
struct RangeHooks {
  std::function<bool()> Loaded;
  std::function<void(float)> CoeffK;
  std::function<void(float)> CoeffP;
  std::function<void(int32_t rdm)> RangeDModeUpdate;
};
RangeHooks& Range();
namespace RangeCall {
bool Loaded();
void CoeffK(float v);
void CoeffP(float v);
void RangeDModeUpdate(int32_t rdm);
}  // namespace RangeCall

}  // namespace drv
