// StendixR: the operator program of the flow-meter calibration rig. The windows are shown on the display through
// Qt; the start sequence, the windows and the end are the application core's.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/program.h"
#include "platform/office/lo/lo.h"
#include "platform/qt/qt_backend.h"
#include "platform/ui/ui.h"

namespace {

bool HaveDisplay() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

// The serial ports that point elsewhere than the machine's own (pseudo-terminals of the simulated rig, adapters).
void TellPortMap() {
  const char* sim = std::getenv("STX_SIMULATED");
  for (int com = 1; com <= 256; ++com) {
    const std::string var = "STX_COM" + std::to_string(com);
    if (const char* path = std::getenv(var.c_str()); path && *path)
      std::printf("StendixR: COM%d = %s%s\n", com, path, sim && *sim ? " (имитация стенда)" : "");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!HaveDisplay()) {
    std::fprintf(stderr,
                 "StendixR: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY). Запустите программу в графическом "
                 "сеансе.\nStendixR: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it in a "
                 "graphical session.\n");
    return 2;
  }
  stx::qt::UseQt(argc, argv);
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  TellPortMap();
  // The office profiles of an earlier run that was killed (its own and those of offices that outlived it and have
  // since ended) are taken away from the temporary folder.
  stx::office::lo::RemoveLeftProfiles();
  // The session's end closes the program as the window system's shutdown does, whatever loop it comes in.
  WatchEndSignals(stx::qt::Quit);
  RegisterProgram();
  int rc = 0;
  if (SplMainM::Main(commandLine)) rc = stx::qt::Exec();
  LeftEventLoop();
  SplMainM::ReleaseRetiredWindows();
  stx::ui::ShutdownUi();
  return rc;
}
