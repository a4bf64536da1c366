/*
 * Applies a model's time-outs, opens its service window and runs its range-table reads, handing
 * each job to a shared helper. The code and time-outs fixed in the constructor feed those calls.
 * The window and the range-table looks belong to the driver and last between calls.
 */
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

void UsDriver::ShowWriteError(const char* title) const {
  std::string text = "Ошибка при записи в прибор.";
  text += ui::vbCrLf;
  text += ui::vbCrLf;
  // Without a line the box ends after the empty line and gives no reason.
  if (CommDev()) text += CommDev()->ErrMsg();
  ui::MsgBox(text, ui::vbOKOnly | ui::vbExclamation | ui::vbSystemModal, title);
}

bool UsDriver::ReadRangeTable(QRNEdit& ed, const std::function<bool()>& read) {
  return drv::ViewRead(CommDev(), read, {}, &rangeLooks_.Of(ed), drv::ReasonPlace::After, "ReadRange");
}

}  // namespace us
