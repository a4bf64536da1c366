/*
 * Shows one channel's set-up, as read from the meter, in a form that can be completed by hand and
 * printed. Open creates or reuses the window and passes its editor to MakeEditPrm, which reads the
 * meter through ReadPassport, lays out the rows and lets ShowPassport fill them. ReadPassport
 * gathers registers in local maps and copies them to the fields after the whole chain of reads has
 * succeeded, so ShowPassport paints either a complete new set or the previous one. The editor is
 * borrowed: its command handler captures this object and has to be detached before the object
 * goes.
 */
#include "drivers/multichannel/common/mc_passport.h"

#include <array>
#include <map>
#include <span>

#include "base/splpubv.h"
#include "drivers/multichannel/common/mc_driver.h"
#include "link/device/dev_globals.h"
#include "link/device/ovsensor.h"
#include "link/windows/editprmf.h"
#include "platform/basic/format.h"
#include "platform/basic/variant.h"
#include "platform/ui/services.h"

namespace ui = stx::ui;
using stx::Variant;

namespace mc {

namespace {

Variant Texts(std::initializer_list<const char*> t) {
  Variant::Array a;
  for (const char* s : t) a.emplace_back(std::string(s));
  return Variant(std::move(a));
}
// The position in each list is the register value that ShowPassport passes to the row: scheme 5
// selects "U-колено", the same 5 that is tested as the elbow below. Reordering the texts would
// mislabel the readings.
const Variant kSchemes = Texts({"Отключен", "Z-схема", "V-схема", "Диаметр", "Хорда", "U-колено"});
const Variant kSnrTypes = Texts({"Накладной", "Врезной"});
const Variant kSectTypes = Texts({"Фланцевый", "Вварной"});
const Variant kSensList = Texts({"Высокая", "Низкая"});
const Variant kInvList = Texts({"Отключена", "Включена"});

// The firmware variant from which the sensitivity has a register of its own.
constexpr int32_t kOwnSensitivity = 132;

}  // namespace

Passport::Passport(McDriver& d, bool full) : d_(d), full_(full) {}

Passport::~Passport() {
  // The body runs before window_ is destroyed, so an editor owned by the window still exists when
  // its handler is detached.
  if (ed_) ed_->OnCmdPress = nullptr;
}

void Passport::Open(int32_t slot) {
  if (!window_) window_ = std::make_unique<EditPrmF>();
  window_->Load();
  window_->FrmObjNum(slot);
  // The window must exist before this call, because ShowPassport also sets its caption, and the
  // rows must exist before FitToEditor sizes the window to them.
  MakeEditPrm(&window_->EditPrm);
  window_->FitToEditor();
  window_->Show();
}

std::string Passport::Title() const { return ident_ + ",  зав.№ " + std::to_string(serial_); }

void Passport::MakeEditPrm(RowPad::EditCtl* ed) {
  if (ed_) ed_->OnCmdPress = nullptr;
  ed_ = nullptr;
  if (!ed) return;
  ed_ = ed;
  ed_->OnCmdPress = [this](int16_t i) { CmdPress(i); };
  // Without a current device the last channel and section stay, channel 1 at first.
  if (const auto& dev = CurDev()) {
    channel_ = dev->Link();
    section_ = dev->SnrNum();
  }
  // The result is not needed here: after a failed read ShowPassport paints the fields as they
  // were.
  ReadPassport(channel_);
  const Variant kLong = Variant::FromLong(QRNItemC::kLong), kSng = Variant::FromLong(QRNItemC::kSingle),
                kText = Variant::FromLong(QRNItemC::kText);
  RowPad::EditCtl& t = *ed_;
  t.Clear();
  t.Caption(Title());
  // Rows are added in the order of the Row enum, whose values are used as row indexes everywhere
  // else. A row inserted here needs its enumerator at the same place.
  t.AddItem("№ канала", Variant::FromLong(0), kLong);
  t.AddItem("№ изм. участка", Variant(std::string()), kText);
  t.AddItem("Схема подключения", Variant::FromLong(0), kSchemes);
  t.AddItem("Тип датчика", Variant::FromLong(0), kSnrTypes);
  t.AddItem("Тип изм. участка", Variant::FromLong(0), kSectTypes);
  t.AddItem("№ первого датчика", Variant(std::string()), kText);
  t.AddItem("№ второго датчика", Variant(std::string()), kText);
  t.AddItem("Рабочее давление", Variant(), kSng);
  t.AddItem("Дополнительные устройства", Variant(std::string("Нет")), kText);
  for (const char* n : {"Диаметр внутренний", "Длина окружности", "Диаметр наружный", "Диаметр в плоскости ПЭА",
                        "Толщина стенки", "База прибора", "Осевая база", "Шероховатость", "Дополнительная задержка",
                        "Смещение нуля dT0", "Калибровочный коэффициент", "К1", "К2", "К3"})
    t.AddItem(n, Variant(0.0f), kSng);
  if (full_) {
    t.AddItem("Фазовая скорость", Variant(0.0f), kSng);
    t.AddItem("Амплитуда ЗИ", Variant(0.0f), kSng);
    t.AddItem("Чувствительность", Variant::FromLong(0), kSensList);
    t.AddItem("Инверсия", Variant::FromLong(0), kInvList);
    t.AddItem("Компаратор", Variant(0.0f), kSng);
  }
  // The rows the operator fills before printing.
  for (int16_t i = 0; i < t.ItemCount(); ++i) {
    // Rows 4 to 8 are open for typing and have red titles. ShowPassport never writes them, so a
    // repeated "Читать" keeps what the operator has typed.
    const bool hand = i >= kSectType && i <= kDevices;
    t.CanEdit(i, hand);
    if (hand) t.ItemColorTtl(i, 255);
  }
  t.AddCmd("Читать");
  t.AddCmd("Печать");
  t.AddCmd("Закрыть");
  ShowPassport();
}

bool Passport::ReadPassport(int32_t k) {
  const int32_t last = full_ ? 4 : 2;
  // An out-of-range channel ends here before any exchange and leaves the fields untouched.
  if (k < 1 || k > last) return false;
  const int32_t j = k - 1;
  DevCoreCall::ShowMsg("\r\n Ожидаем завершения операции чтения прибора \r\n");
  std::string ident;
  std::map<int32_t, float> f;
  std::map<int32_t, int16_t> w;
  auto words = [&](int32_t reg, int32_t n) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    if (d_.ReadWInt(reg, n, v) <= 0) return false;
    for (int32_t i = 0; i < n; ++i) w[reg + i] = v[static_cast<size_t>(i)];
    return true;
  };
  auto floats = [&](int32_t reg, int32_t n) {
    std::vector<float> v(static_cast<size_t>(n));
    if (d_.ReadWSng(reg, n, v) <= 0) return false;
    // A float takes two registers, so the keys step by 2: 12 floats from 49264 get the keys 49264,
    // 49266 up to 49286.
    for (int32_t i = 0; i < n; ++i) f[reg + 2 * i] = v[static_cast<size_t>(i)];
    return true;
  };
  const int32_t serialReg = full_ ? 32774 : 389;
  // The && chain stops the exchange at the first failure, since later reads are skipped once ok is
  // false.
  bool ok = d_.ReadIdent(ident, -1) > 0 && !ident.empty() && words(serialReg, 2);
  if (full_) {
    const int32_t variant = CurDev() ? CurDev()->DevVer() : 0;
    ok = ok && words(96 + 32 * j, 2);
    // Both branches fetch register 103 + 32j; they differ in where the sensitivity comes from, 316
    // + j or 102 + 32j. With no current device the variant is 0 and the second branch runs.
    if (variant > kOwnSensitivity) {
      ok = ok && words(316 + j, 1) && words(103 + 32 * j, 1);
    } else {
      ok = ok && words(102 + 32 * j, 2);
    }
    ok = ok && words(116 + 32 * j, 1) && floats(49264 + 96 * j, 12) && floats(49290 + 96 * j, 1) &&
         floats(49296 + 96 * j, 6);
  } else {
    ok = ok && words(111, 4) && words(269, 2);
    for (auto [reg, n] : std::array<std::pair<int32_t, int32_t>, 9>{
             {{131, 2}, {143, 4}, {151, 4}, {159, 4}, {167, 3}, {173, 3}, {179, 4}, {187, 4}, {211, 4}}})
      ok = ok && floats(reg, n);
  }
  if (ok) {
    ident_ = ident;
    // The high word comes first. Going through uint16_t stops a negative low word from spreading
    // its sign: the words 1 and -1 give 0x0001FFFF, that is 131071.
    serial_ = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(w[serialReg])) << 16 |
                                   static_cast<uint16_t>(w[serialReg + 1]));
    if (full_) {
      const int32_t b = 49264 + 96 * j;
      snrType_ = w[96 + 32 * j];
      scheme_ = w[97 + 32 * j];
      // Key 316 + j is in the map only if the branch for newer variants read it; the other
      // registers read here end well below it or start far above it.
      sens_ = w.count(316 + j) ? w[316 + j] : w[102 + 32 * j];
      inv_ = w[103 + 32 * j];
      amp_ = w[116 + 32 * j];
      circ_ = f[b], wall_ = f[b + 2], outer_ = f[b + 6], plane_ = f[b + 8], inner_ = f[b + 12], base_ = f[b + 14];
      axial_ = scheme_ == 5 ? f[b + 16] : f[b + 10];
      comparator_ = f[b + 18], rough_ = f[b + 22], phase_ = f[b + 26];
      calib_ = f[b + 32], k1_ = f[b + 34], k2_ = f[b + 36], k3_ = f[b + 38], delay_ = f[b + 40], dt0_ = f[b + 42];
    } else {
      // Floats of the two channels alternate, two registers apart: for channel 2 o is 2, so its
      // wall is at 133 and its circumference at 145.
      const int32_t o = 2 * j;
      snrType_ = w[111 + j];
      scheme_ = w[113 + j];
      wall_ = f[131 + o], circ_ = f[143 + o], outer_ = f[147 + o], plane_ = f[151 + o], inner_ = f[155 + o];
      base_ = f[159 + o];
      // The elbow has an axial base register of its own, which shares the row kAxial with the base
      // of the other schemes.
      axial_ = scheme_ == 5 ? f[175 + o] : f[163 + o];
      rough_ = f[167 + o], k1_ = f[179 + o], k2_ = f[183 + o], k3_ = f[187 + o], calib_ = f[191 + o];
      dt0_ = f[211 + o], delay_ = f[215 + o];
    }
  }
  DevCoreCall::ShowMsg("");
  return ok;
}

void Passport::ShowPassport() {
  if (!ed_) return;
  RowPad::EditCtl& t = *ed_;
  const bool elbow = scheme_ == 5;
  t.ItemCaption(kAxial, elbow ? "Аксиальная база" : "Осевая база");
  // The U-elbow calibrates by К1..К3, every other scheme by the calibration coefficient.
  t.ItemColorTtl(kCalib, elbow ? ui::vbGrayText : t.ColorTitle());
  for (int16_t r : {kK1, kK2, kK3}) t.ItemColorTtl(r, elbow ? t.ColorTitle() : ui::vbGrayText);
  t.Caption(Title());
  // The window is printed under its caption.
  if (window_) window_->Caption(Title());
  t.Value(kChannel, Variant::FromLong(channel_));
  t.Value(kSection, Variant(section_));
  t.Value(kSnrType, Variant::FromLong(snrType_));
  t.Value(kScheme, Variant::FromLong(scheme_));
  const char* five = "0.0####";
  auto text = [&t](int16_t r, const std::string& s) { t.Text(r, s); };
  text(kInner, stx::Format(inner_, five));
  text(kCirc, stx::Format(circ_, "0.0"));
  text(kOuter, stx::Format(outer_, five));
  text(kPlane, stx::Format(plane_, "0.0"));
  text(kWall, stx::Format(wall_, "0.0"));
  text(kBase, stx::Format(base_, "0.0"));
  text(kAxial, stx::Format(axial_, "0.0"));
  text(kRough, SplPubV::FormatSignif(rough_, 4));
  text(kDelay, stx::Format(delay_, five));
  text(kDt0, stx::Format(dt0_, full_ ? "0.0#####" : five));
  text(kCalib, stx::Format(calib_, five));
  text(kK1, stx::Format(k1_, five));
  text(kK2, stx::Format(k2_, five));
  text(kK3, stx::Format(k3_, five));
  if (full_) {
    // The register counts from 0 and the row from 1, so a stored 0 is shown as 1.
    t.Value(kAmp, Variant(static_cast<float>(amp_ + 1)));
    t.Value(kSens, Variant::FromLong(sens_));
    t.Value(kInv, Variant::FromLong(inv_));
    t.Value(kComparator, Variant(comparator_));
    t.Value(kPhase, Variant(phase_));
  }
  t.RePaint();
}

void Passport::CmdPress(int16_t index) {
  if (index == 0) {
    ReadPassport(channel_);
    ShowPassport();
  } else if (index == 1) {
    if (!ed_ || !window_) return;
    // The picture shows no selected row.
    const auto kept = ed_->ColorBkSlt();
    ed_->ColorBkSlt(ed_->ColorBack());
    // Lets the pending repaint happen, so that the new selection colour is on the screen before
    // the form is printed.
    ui::DoEvents();
    DevCoreCall::PrintForm(*window_);
    ed_->ColorBkSlt(kept);
  } else if (index == 2) {
    if (ed_) {
      // The edit is ended and the editor dropped while the window still exists, because in the
      // usual case the editor is a member of that window.
      ed_->EndEdit(false);
      ed_->OnCmdPress = nullptr;
      ed_ = nullptr;
    }
    if (window_) {
      window_->Unload();
      stx::ui::Release(std::move(window_));
    }
  }
}

}  // namespace mc
