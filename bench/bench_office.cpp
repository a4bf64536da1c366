// The real office through UNO: a 20 x 9 block written and read in one Value call each, against the same cells one
// call per cell (every call is a round trip to the office process); and an office started up to its first
// workbook, with a seeded profile against a new, unseeded one (the first-start checks). One start each: more with
// --benchmark_repetitions.
#include <benchmark/benchmark.h>

#include "platform/office/lo/lo.h"

namespace {

using namespace stx::office;

std::shared_ptr<Application>& Office() {
  static std::shared_ptr<Application> app = [] {
    auto a = lo::Start({.headless = true});
    return a ? a.value() : nullptr;
  }();
  return app;
}

// Null when the office did not start or gave no workbook: each step's failure ends here, not in a null pointer.
std::shared_ptr<Worksheet> Sheet() {
  static std::shared_ptr<Worksheet> sheet = []() -> std::shared_ptr<Worksheet> {
    if (!Office()) return nullptr;
    auto wb = Office()->Add();
    if (!wb || !wb.value()) return nullptr;
    auto first = wb.value()->Sheet(1);
    return first ? first.value() : nullptr;
  }();
  return sheet;
}

Block Table() {
  Block b(20, 9);
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 9; ++c)
      b(r, c) = c == 1 ? stx::Variant("row " + std::to_string(r)) : stx::Variant(r * 0.5 + c);
  return b;
}

void BM_BlockOneCall(benchmark::State& state) {
  auto sheet = Sheet();
  if (!sheet) return state.SkipWithError("no office");
  const Block table = Table();
  auto span = sheet->Span(1, 1, 20, 9);
  if (!span) return state.SkipWithError("no range");
  auto range = span.value();
  for (auto _ : state) {
    if (!range->Value(table)) return state.SkipWithError("write failed");
    auto back = range->Value();
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations() * 180);
}

void BM_BlockCellByCell(benchmark::State& state) {
  auto sheet = Sheet();
  if (!sheet) return state.SkipWithError("no office");
  const Block table = Table();
  for (auto _ : state) {
    for (int r = 1; r <= 20; ++r)
      for (int c = 1; c <= 9; ++c) {
        auto found = sheet->Cells(r, c);
        if (!found) return state.SkipWithError("no cell");
        auto cell = found.value();
        if (!cell->Value(table(r, c))) return state.SkipWithError("write failed");
        auto back = cell->CellValue();
        benchmark::DoNotOptimize(back);
      }
  }
  state.SetItemsProcessed(state.iterations() * 180);
}

void StartToFirstWorkbook(benchmark::State& state, bool seeded) {
  for (auto _ : state) {
    auto app = lo::Start({.headless = true, .seededProfile = seeded});
    if (!app) return state.SkipWithError("no office");
    auto wb = app.value()->Add();
    if (!wb) return state.SkipWithError("no workbook");
    state.PauseTiming();
    app.value()->Quit();
    state.ResumeTiming();
  }
}

void BM_StartSeededProfile(benchmark::State& state) { StartToFirstWorkbook(state, true); }
void BM_StartUnseededProfile(benchmark::State& state) { StartToFirstWorkbook(state, false); }

BENCHMARK(BM_BlockOneCall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockCellByCell)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartSeededProfile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StartUnseededProfile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
