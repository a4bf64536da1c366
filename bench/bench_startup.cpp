// Start-up to the main window shown, on the headless window model: the defaults and global objects, a settings
// file of 56 device rows, the login and the ambient conditions answered at once, a protocol journal of 10 000
// records loaded, the main window opened on its devices page. Time per start; peak memory of the process (the
// resident set's high-water mark, which only grows) as a counter.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/dialogs.h"
#include "app/core/orvantgf.h"
#include "app/core/splmain_app.h"
#include "app/core/splmainf.h"
#include "config/cfgsavem.h"
#include "config/devrows.h"
#include "config/prtclfun.h"
#include "platform/files/files.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;

std::string MakeFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "stx-bench-startup-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return {};
  const std::string dir = tmpl;
  CfgSaveM::SetAppFolder(dir);
  // The settings file as the program writes it, with 56 rows.
  SplMainM::RegisterCore();
  CfgSaveM::SetDefaults();
  SplMainM::SetRowsCount(56);
  CfgSaveM::SaveConfig();
  SplMainM::ResetProgramState();
  // 10 000 journal records of 56 devices.
  std::vector<std::string> journal;
  for (int i = 0; i < 10000; ++i) {
    std::vector<std::string> p(31);
    p[0] = std::to_string(1 + i % 28) + ".0" + std::to_string(1 + i % 9) + ".2024";
    p[1] = "12:" + std::to_string(10 + i % 50) + ":00";
    p[2] = "ЭМ-" + std::to_string(i % 56);
    p[3] = std::to_string(100000 + i % 56);
    p[5] = "1";
    p[6] = "50";
    p[7] = "1";
    p[8] = p[24] = "1.0023";
    p[9] = p[25] = "0.001";
    p[10] = "60";
    p[11] = "100";
    p[12] = std::to_string(100 + i % 7);
    p[13] = "Иванов";
    p[21] = "0";
    std::string line;
    for (size_t k = 0; k < 30; ++k) line += p[k] + ",";
    journal.push_back(std::move(line));
  }
  stx::files::WriteFileAtomic(stx::files::JoinPath(dir, "Protocol.txt"), stx::files::JoinLinesCrLf1251(journal));
  return dir;
}

void BM_StartToMainWindow(benchmark::State& state) {
  ui::HeadlessBackend& backend = ui::UseHeadless();
  backend.SetFailureHandler([](const std::string&) {});
  backend.SetPrinters({}, -1);
  OrvantGf::SetDecimalSeparatorSource([] { return "."; });
  const std::string dir = MakeFolder();
  if (dir.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    backend.ExpectModal("ExecutorF", [](ui::Form& f) {
      auto& login = static_cast<ExecutorF&>(f);
      login.InpExecutor.Text("Иванов");
      ui::input::KeyOn(login.InpExecutor, ui::vbKeyReturn);
    });
    backend.ExpectModal("InpPrmF", [](ui::Form& f) { static_cast<InpPrmF&>(f).EdBox.lblCommand_Click(0); });
    const bool shown = SplMainM::Main("");
    state.PauseTiming();
    if (!shown || !MainWin() || !MainWin()->Visible() || PrtclFun::ProtLast() != 9999) {
      state.SkipWithError("the main window did not come up with the journal");
      break;
    }
    SplMainM::ResetProgramState();
    backend.ClearScript();
    state.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  SplMainM::ResetProgramState();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_StartToMainWindow)->Unit(benchmark::kMillisecond);

}  // namespace
