// StendixR: the operator program of the flow-meter calibration rig. The windows are shown on the display through
// Qt; the start sequence, the windows and the end are the application core's.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "app/program.h"
#include "platform/qt/qt_backend.h"
#include "platform/ui/ui.h"
#include "rig/drive/drivec.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnEndSignal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

bool HaveDisplay() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

// The session ends (SIGTERM, SIGHUP, SIGINT): the program closes as at the window system's shutdown, so the pump is
// stopped, the settings and the journal are written and everything is released, with no box left waiting.
void WatchEndSignals() {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  stx::ui::WatchFd(gSignalPipe[0], [] {
    char buf[16];
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
    }
    SplMainM::EndSession();
  });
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
  WatchEndSignals();
  RegisterProgram();
  int rc = 0;
  if (SplMainM::Main(commandLine)) rc = stx::qt::Exec();
  SplMainM::ReleaseRetiredWindows();
  stx::ui::ShutdownUi();
  return rc;
}
