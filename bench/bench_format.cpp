// Values per second of the number texts the program writes most: Format with "0.###" and CStr of a Double.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/basic/format.h"
#include "platform/basic/numeric.h"

namespace {

// Readings of a flow run: flows, volumes, errors and coefficients of every magnitude the program shows.
std::vector<double> Values() {
  std::vector<double> v;
  double x = 0.000123456789;
  for (int i = 0; i < 1024; ++i) {
    v.push_back((i % 2 ? -x : x));
    x *= 1.0371;
    if (x > 1e7) x = 0.000123456789 + i * 1e-9;
  }
  return v;
}

void BM_Format_0_hash3(benchmark::State& state) {
  const std::vector<double> values = Values();
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    std::string s = stx::Format(values[i++ & 1023], "0.###");
    bytes += s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["bytes_per_value"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Format_0_hash3);

void BM_CStr_Double(benchmark::State& state) {
  const std::vector<double> values = Values();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = stx::CStr(values[i++ & 1023]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CStr_Double);

void BM_Format_Date(benchmark::State& state) {
  double d = 45000.123456;
  for (auto _ : state) {
    std::string s = stx::Format(d, "dd.mm.yyyy");
    benchmark::DoNotOptimize(s);
    d += 0.37;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Format_Date);

}  // namespace
