// The row editor's layout pass (RePaint) with 100 rows and three commands, the size of the largest service windows,
// on the headless backend. Figures are time per pass; one frame is 16 ms.
//   BM_RePaint        a pass that finds every label where it stands (a host calling RePaint again)
//   BM_ResizeRePaint  a pass after the host changed the width: every value label and command moves
//   BM_RefillRePaint  the window's refill: Clear, 100 AddItem, 3 AddCmd, then the pass
#include <benchmark/benchmark.h>

#include <string>

#include "controls/rowedit/qrnedit.h"
#include "platform/ui/form.h"
#include "platform/ui/headless.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;

class BenchF : public ui::Form {
 public:
  BenchF() : Form("BenchF") {}
  QRNEdit edt{this, "edtPrm"};

 protected:
  void Design() override {
    Move(0, 0, 12000, 40000);
    edt.Move(0, 0, 6000, 3000);
  }
};

void Fill(QRNEdit& e, int rows) {
  e.Clear();
  static const int32_t codes[] = {QRNItemC::kDouble, QRNItemC::kLong, QRNItemC::kWordHex, QRNItemC::kYesNo,
                                  QRNItemC::kText};
  for (int i = 0; i < rows; ++i) {
    const int32_t code = codes[i % 5];
    const Variant v = code == QRNItemC::kText ? Variant("Значение " + std::to_string(i)) : Variant(i * 3);
    e.AddItem("Параметр номер " + std::to_string(i), v, Variant::FromLong(code));
  }
  e.AddCmd("Читать");
  e.AddCmd("Записать");
  e.AddCmd("Закрыть");
}

struct Bench {
  Bench() {
    ui::UseHeadless();
    form.Show();
    Fill(form.edt, 100);
    form.edt.RePaint();
  }
  ~Bench() { ui::ResetUi(); }
  BenchF form;
};

void BM_RePaint(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.form.edt.RePaint();
  state.counters["rows"] = b.form.edt.ItemCount();
}
BENCHMARK(BM_RePaint)->Unit(benchmark::kMicrosecond);

void BM_ResizeRePaint(benchmark::State& state) {
  Bench b;
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    b.form.edt.Width(wide ? 6015 : 6000);  // the resize runs the pass
  }
}
BENCHMARK(BM_ResizeRePaint)->Unit(benchmark::kMicrosecond);

void BM_RefillRePaint(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    Fill(b.form.edt, 100);
    b.form.edt.RePaint();
  }
}
BENCHMARK(BM_RefillRePaint)->Unit(benchmark::kMicrosecond);

}  // namespace
