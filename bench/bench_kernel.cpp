// The value kernel on the path of every row shown: number text with significant digits, and the row item turning
// values and typed texts into row texts. Figures are values per second (items_per_second).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/splpubv.h"
#include "controls/rowedit/qrnitemc.h"

namespace {

const std::vector<double>& Values() {
  static const std::vector<double> values = {1234.5678, 12.345, 10.0, 0.012345, -0.5, 9.99, 123456789.0,
                                             0.0,       1e-7,   3.1415926535, 250.0, -17.25, 0.5, 99999.5};
  return values;
}

void BM_FormatSignif(benchmark::State& state) {
  const auto& values = Values();
  const int digits = static_cast<int>(state.range(0));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SplPubV::FormatSignif(values[i], digits));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatSignif)->Arg(3)->Arg(7);

// A value set on a row of a kind (FloatFormat as given): its text is built.
void BM_RowValueText(benchmark::State& state) {
  QRNItemC item;
  item.SetVarDsc(static_cast<int32_t>(state.range(0)));
  item.SetFloatFormat(static_cast<int32_t>(state.range(1)));
  const auto& values = Values();
  std::vector<stx::Variant> given(values.begin(), values.end());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(item.SetValue(given[i]));
    benchmark::DoNotOptimize(item.Text().data());
    if (++i == given.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowValueText)
    ->ArgNames({"code", "digits"})
    ->Args({5, -1})
    ->Args({5, 4})
    ->Args({4, -1})
    ->Args({3, -1})
    ->Args({38, -1})
    ->Args({11, -1});

// A typed text parsed by a row of a kind.
void BM_RowTypedText(benchmark::State& state) {
  QRNItemC item;
  item.SetVarDsc(static_cast<int32_t>(state.range(0)));
  const std::vector<std::string> texts = {"1234.5678", "12", "&H1F", " 0.5 ", "-17.25", "300", "да", "1e3"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(item.SetText(texts[i]));
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RowTypedText)->ArgName("code")->Arg(2)->Arg(5)->Arg(17)->Arg(11);

}  // namespace
