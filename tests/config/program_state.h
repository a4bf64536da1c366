#pragma once
// Every global of the configuration module and its neighbours back to its start value, as a fresh program has them:
// shared by the configuration tests and the settings file's fuzz target, which must start each input alike.
#include <memory>
#include <string>
#include <vector>

#include "base/appstate.h"
#include "base/handlewb.h"
#include "base/lists.h"
#include "base/water.h"
#include "config/devrows.h"
#include "config/drives.h"
#include "config/prtclfun.h"
#include "config/registration.h"
#include "config/settings.h"
#include "config/skiavec.h"
#include "link/counter/rs232c.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/rs232qrn.h"
#include "rig/impcntc.h"
#include "rig/rig_settings.h"
#include "runs/run_globals.h"

// Every global that the configuration module and its neighbours keep, back to its start value.
inline void ResetProgramState() {
  CfgLinks::ResetLinks();
  ResetDeviceGlobals();
  DevBinding::ResetBinding();
  ResetRunGlobals();
  ResetDevLine();
  ResetCounterLine();
  ResetCounterUnit();
  TmWaitStop() = 5000;
  Cfg() = CfgGlobals{};
  TabViews() = {};
  WinPos() = {};
  DevRowSaveStr() = std::vector<std::string>(1);
  SetDevRowIo({});
  SplPubV::Drives() = SplPubV::DriveState{};
  SplPubV::SetDriveFactory({});
  SplPubV::SetDrivePanel({});
  SplPubV::Water() = SplPubV::WaterState{};
  SplPubV::Ambient() = SplPubV::AmbientState{};
  SplPubV::Inputs() = SplPubV::InputsState{};
  SplPubV::Lists() = SplPubV::SharedLists{};
  SplPubV::SetWaterFormulas({});
  SplMainM::ViewOnlyMode() = false;
  PrtclFun::SetMenuEnabler({});
  PrtclFun::ClearProtocol();
  PrtclFun::SetRunGroupsSource({});
  RunAverage().reset();
  WorkbookWrapper().reset();
}
