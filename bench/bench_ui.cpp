// The window model and its displays: building a form of 300 labels (a full device table page) and showing it,
// one layout-and-paint pass over it, beside an empty turn of the event loop. Headless figures are the model alone;
// Qt figures include the widgets and their painting (offscreen platform unless a display is set).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/ui.h"
#ifdef STX_BENCH_QT
#include <QCoreApplication>
#include <QImage>

#include "platform/qt/qt_backend.h"
#endif

namespace {
using namespace stx::ui;

constexpr int kLabels = 300;

// A device table page: 20 columns of 15 rows of labels.
class PageF : public Form {
 public:
  PageF() : Form("PageF") {}
  ControlArray<Label> cells{this, "lblCell", 1};
  void Fill(int round) {
    for (int i = 0; i < kLabels; ++i) {
      Label& l = cells.Exists(i) ? cells[i] : cells.Load(i);
      l.Move(60 + (i % 20) * 900, 60 + (i / 20) * 300, 870, 270);
      l.Caption("Прибор " + std::to_string(i + round));
      l.Alignment(i % 3 == 0 ? vbRightJustify : vbLeftJustify);
      l.Visible(true);
    }
  }

 protected:
  void Design() override {
    Move(0, 0, 18300, 4800);
    cells[0].FontName("Arial");
    cells[0].FontSize(9.75);
    cells[0].BackColor(0xC0FFC0);
  }
};

void BM_BuildAndShow300Labels_Headless(benchmark::State& state) {
  UseHeadless();
  for (auto _ : state) {
    auto f = std::make_unique<PageF>();
    f->Fill(0);
    f->Show();
    benchmark::DoNotOptimize(f->Controls().size());
    f->UnloadSilently();
  }
  ResetUi();
}
BENCHMARK(BM_BuildAndShow300Labels_Headless)->Unit(benchmark::kMillisecond);

void BM_LayoutPass300Labels_Headless(benchmark::State& state) {
  UseHeadless();
  PageF f;
  f.Fill(0);
  f.Show();
  int round = 0;
  for (auto _ : state) {
    f.Fill(++round);
    DoEvents();
  }
  ResetUi();
}
BENCHMARK(BM_LayoutPass300Labels_Headless)->Unit(benchmark::kMicrosecond);

void BM_DoEvents_Headless(benchmark::State& state) {
  UseHeadless();
  for (auto _ : state) DoEvents();
}
BENCHMARK(BM_DoEvents_Headless);

#ifdef STX_BENCH_QT
void EnsureQt() {
  if (stx::qt::Active()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_ui";
  static char* argv[] = {name, nullptr};
  stx::qt::UseQt(argc, argv);
}

// Building the form, showing it and rendering every widget once.
void BM_BuildAndRender300Labels_Qt(benchmark::State& state) {
  EnsureQt();
  for (auto _ : state) {
    auto f = std::make_unique<PageF>();
    f->Fill(0);
    f->Show();
    QImage img = stx::qt::GrabForm(*f);
    benchmark::DoNotOptimize(img.width());
    f->UnloadSilently();
    DoEvents();
  }
  ResetUi();
}
BENCHMARK(BM_BuildAndRender300Labels_Qt)->Unit(benchmark::kMillisecond);

// Every label moved and retitled, the widgets brought up to date and the form painted.
void BM_LayoutAndPaintPass300Labels_Qt(benchmark::State& state) {
  EnsureQt();
  PageF f;
  f.Fill(0);
  f.Show();
  stx::qt::SyncNow();
  int round = 0;
  for (auto _ : state) {
    f.Fill(++round);
    QImage img = stx::qt::GrabForm(f);
    benchmark::DoNotOptimize(img.width());
  }
  ResetUi();
  DoEvents();
}
BENCHMARK(BM_LayoutAndPaintPass300Labels_Qt)->Unit(benchmark::kMillisecond);

// An empty turn of the Qt event loop, for scale.
void BM_EmptyEventLoopTurn_Qt(benchmark::State& state) {
  EnsureQt();
  for (auto _ : state) QCoreApplication::processEvents();
}
BENCHMARK(BM_EmptyEventLoopTurn_Qt);

void BM_DoEvents_Qt(benchmark::State& state) {
  EnsureQt();
  for (auto _ : state) DoEvents();
}
BENCHMARK(BM_DoEvents_Qt);
#endif

}  // namespace
