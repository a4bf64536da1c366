// Loading the protocol journal: a generated journal of 10 000 and 100 000 records read into memory (time, memory
// held by the records, peak resident size), beside reading the same file line by line without parsing. The load
// should stay within 3x of the plain read (the counter read_ratio: the processor time of the load against that of
// a plain read of the same file in the same iteration, so that a busy machine skews neither) and grow linearly from
// 10k to 100k.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "config/prtclfun.h"
#include "config/settings.h"
#include "platform/basic/datetime.h"
#include "platform/files/files.h"
#include "platform/text/codepage.h"

namespace {

// The journals written by this run, in a folder of its own that goes with the process (some 20 MB).
struct JournalFiles {
  std::string dir;
  std::map<int64_t, std::string> paths;
  JournalFiles() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "stx-bench-journal-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir = tmpl;
  }
  ~JournalFiles() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// A journal of n records as a rig writes it: a few dozen devices, runs over many days, Cyrillic texts.
const std::string& JournalFile(int64_t n) {
  static JournalFiles journals;
  auto& files = journals.paths;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  const std::string path = journals.dir + "/journal_" + std::to_string(n) + ".txt";
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(n) * 220);
  PrtclFun::ProtRun run;
  run.Operator = "Иванов";
  run.AirTemp = "21.5";
  run.AirHumidity = "55";
  run.AirPressure = "100.9";
  run.RigCode = "СТ-1";
  run.TmlName = "ОВ-ГТ-77 №1 ДУ50";
  run.WaterPart = "21.30|0.232";
  run.WorkTime = 60.02;
  for (int64_t i = 0; i < n; ++i) {
    PrtclFun::ProtSource d;
    d.DevName = i % 3 ? "ОВ-ГТ-77" : "ОВ-ДК-510";
    d.DevNumTxt = std::to_string(10000 + i % 40);
    d.Link = static_cast<int32_t>(1 + i % 4);
    d.DiameterVal = 50;
    d.Direction = 1;
    d.MainK = "1.0125";
    d.MainP = "0.00231";
    d.KVal = 1.0125f + static_cast<float>(i % 7) * 0.0001f;
    d.PVal = 0.00231f;
    d.Volume = 99.5 + static_cast<double>(i % 11) * 0.01;
    d.DMode = "ИСП. 1";
    d.OverPrm = "F=1000|U=2";
    d.MaxQ = 36;
    d.UseRangeDev = 1;
    run.Now = *stx::DateSerial(2026, 1, 1) + static_cast<double>(i) / 500.0;
    run.TmlVolume = 100 + static_cast<double>(i % 5) * 0.1;
    bytes += stx::Utf8ToCp1251(PrtclFun::RecordLine(d, run));
    bytes += "\r\n";
  }
  stx::files::WriteFileAtomic(path, bytes);
  return files.emplace(n, path).first->second;
}

double MaxRssMb() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The file read line by line, nothing parsed; the number of lines.
int64_t ReadLines(const std::string& path) {
  stx::files::SharedFile file;
  file.Open(path, stx::files::OpenMode::Read, stx::files::kShareReadWrite);
  std::string line;
  int64_t lines = 0;
  while (file.ReadLine(line)) ++lines;
  return lines;
}

// Processor time of this thread, in seconds.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_JournalLoad(benchmark::State& state) {
  const int64_t n = state.range(0);
  Cfg().ProtocolFile = JournalFile(n);
  PrtclFun::ClearProtocol();
  auto allocated = [] {
    struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;  // small blocks and mapped ones
  };
  const std::size_t before = allocated();
  std::size_t held = 0;
  double loadSeconds = 0, readSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    PrtclFun::LoadProtocol();
    loadSeconds += ThreadSeconds() - start;
    state.PauseTiming();
    held = allocated() - before;
    if (PrtclFun::ProtLast() + 1 != n) state.SkipWithError("wrong record count");
    PrtclFun::ClearProtocol();
    PrtclFun::ProtRecords().shrink_to_fit();
    PrtclFun::ProtIndex().shrink_to_fit();
    const double readStart = ThreadSeconds();
    if (ReadLines(Cfg().ProtocolFile) != n) state.SkipWithError("wrong line count");
    readSeconds += ThreadSeconds() - readStart;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
  state.counters["bytes_per_record"] = static_cast<double>(held) / static_cast<double>(n);
  state.counters["maxrss_MB"] = MaxRssMb();
  state.counters["read_ratio"] = readSeconds > 0 ? loadSeconds / readSeconds : 0;
}
BENCHMARK(BM_JournalLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_JournalReadLines(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string& path = JournalFile(n);
  for (auto _ : state) {
    const int64_t lines = ReadLines(path);
    benchmark::DoNotOptimize(lines);
    if (lines != n) state.SkipWithError("wrong line count");
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_JournalReadLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
