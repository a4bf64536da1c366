#include "drivers/ultrasonic/common/us_driver.h"

#include "drivers/common/values.h"
#include "link/device/ovsensor.h"
#include "link/rs232qrn.h"
#include "platform/ui/services.h"

namespace us {

namespace ui = stx::ui;

UsDriver::UsDriver(int32_t code, const drv::ImageSizes& image, int32_t totalTM, int32_t interTM)
    : drv::ImageDriver(image), code_(code), totalTM_(totalTM), interTM_(interTM) {}

// The window goes before the line the base lets go.
UsDriver::~UsDriver() { view_.reset(); }

// ---------------------------------------------------------------------------------------------------- contract
std::optional<bool> UsDriver::InterDelay(OvSensor& snr) { return ApplyTimeouts(snr, totalTM_, interTM_); }

void UsDriver::ViewDev(OvSensor& snr) { drv::ShowView(view_, code_, *this, snr); }

void UsDriver::ShowExchangeError(const char* title, bool reading) const {
  std::string text = reading ? "Ошибка при чтении из прибора." : "Ошибка при записи в прибор.";
  text += ui::vbCrLf;
  text += ui::vbCrLf;
  if (CommDev()) text += CommDev()->ErrMsg();
  ui::MsgBox(text, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, title);
}

}  // namespace us
