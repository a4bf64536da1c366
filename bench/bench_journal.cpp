// Loading the protocol journal: a generated journal of 10 000 and 100 000 records read into memory (time, memory
// held by the records, peak resident size), beside reading the same file line by line without parsing. The load
// should stay within 3x of the plain read (the counter read_ratio: the processor time of the load against that of
// a plain read of the same file in the same iteration, so that a busy machine skews neither) and grow linearly from
// 10k to 100k. Beside them, the rig's flows over the journal in memory, as the judged writes look them up.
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
#include "link/device/kpchange.h"
#include "link/device/ovsensor.h"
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

// The flows the rig returns to, looked up over the whole journal in memory at every judged write of a pair: n records
// of 50 mm meters at flows scattered over 20 to 520 l/min, in runs of eight meters at a moment each (second
// argument 1) or with one moment on every line (0: one run to the reader, as lines that carry none). Both should take
// about as long, and grow as the sort does.
void BM_RigFlows(benchmark::State& state) {
  const int64_t n = state.range(0);
  const bool moments = state.range(1) != 0;
  auto& records = PrtclFun::ProtRecords();
  records.clear();
  records.reserve(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    ProtRecord rec;
    rec.Diameter = 50;
    rec.WorkTime = 60;
    rec.TmlVolume = 20 + static_cast<double>(i * 7919 % 5000) * 0.1;
    if (moments) {
      rec.RunDate = 46000 + static_cast<double>(i / 800);
      rec.RunTime = static_cast<double>(i / 8 % 100) / 1440;
    }
    records.push_back(std::move(rec));
  }
  PrtclFun::RegisterRigFlows();
  OvSensor dev;
  dev.DiameterVal(50);
  dev.DevName("ОВ-ГТ-77");
  dev.DevNumTxt("1");
  for (auto _ : state) {
    double lo = 0, hi = 0;
    const bool known = KPChange::MeterRange(dev, lo, hi);
    benchmark::DoNotOptimize(known);
    benchmark::DoNotOptimize(lo);
    if (moments && !(lo * 60 < 21)) state.SkipWithError("the rig's slow runs not found");
  }
  state.SetItemsProcessed(state.iterations() * n);
  KPChange::SetRigFlows(nullptr);
  records.clear();
  records.shrink_to_fit();
}
BENCHMARK(BM_RigFlows)->Args({10000, 1})->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
