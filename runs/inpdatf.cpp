#include "runs/inpdatf.h"

#include <algorithm>
#include <utility>

#include "config/settings.h"
#include "platform/basic/variant.h"

namespace ui = stx::ui;

namespace InpDatF {

namespace {

constexpr double kPanelOffset = 120;  // the panel's left and top in the window (twips)
constexpr double kDesignClientWidth = 5400, kDesignClientHeight = 1800;

WindowSlot& SlotFn() {
  static WindowSlot fn;
  return fn;
}

std::shared_ptr<ui::Form>& OwnSlot() {
  static std::shared_ptr<ui::Form> win;
  return win;
}

// The dialog held for the length of one question: the shell may empty its slot meanwhile (the program closing),
// and the window must outlive the modal show it is in.
std::shared_ptr<Window> Hold() {
  std::shared_ptr<ui::Form>& slot = SlotFn() ? SlotFn()() : OwnSlot();
  auto win = std::dynamic_pointer_cast<Window>(slot);
  if (!win) {
    win = std::make_shared<Window>();
    slot = win;
  }
  return win;
}

}  // namespace

Window::Window() : Form("InpDatF") {
  OnLoad = [this] { FormLoad(); };
  OnResize = [this] { FormResize(); };
  OnQueryUnload = [this](int&, int) {
    if (WindowState() != ui::vbMinimized) StorePlace(kSlot, *this);
  };
  OnUnload = [this](int&) { drag_.Stop(); };
  EditItem.OnEditFinished = [this](int16_t index) { EditFinished(index); };
  EditItem.OnCmdPress = [this](int16_t index) { CmdPress(index); };
  drag_.Attach();
}

Window::~Window() = default;

void Window::Design() {
  BorderStyle(ui::vbSizable);
  ControlBox(false);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  Caption("");
  StartUpPosition(2);
  BackColor(kBackColor);
  SetFont(ui::MakeFont("Arial", 9.75, true));
  ClientSize(kDesignClientWidth, kDesignClientHeight);

  EditItem.Move(kPanelOffset, kPanelOffset, kDesignClientWidth - 2 * kPanelOffset,
                kDesignClientHeight - 2 * kPanelOffset);
  EditItem.FontCommand(ui::MakeFont("Arial", 12, true));
  EditItem.FontTitle(ui::MakeFont("Courier New", 12, true));
  EditItem.FontValue(ui::MakeFont("Arial", 12, true));
  EditItem.BackColor(kPanelBack);
  EditItem.ForeColor(kPanelFore);
  EditItem.ColorCommand(kCommandColor);
  EditItem.ColorCommandBack(kCommandBack);
  EditItem.ColorTitle(kTitleColor);
  EditItem.ColorValue(kValueColor);
}

void Window::FormLoad() {
  marginX_ = 2 * EditItem.Left() + (Width() - ScaleWidth());
  marginY_ = 2 * EditItem.Top() + (Height() - ScaleHeight());
  if (WindowState() != ui::vbMinimized) {
    if (const WinPosRec* saved = SavedPlace(kSlot, *this)) {
      // A place kept on a larger screen, or a window grown since, must not leave the dialog out of reach.
      const double w = std::min<double>(saved->Width, ui::ScreenWidth());
      const double left = std::max(0.0, std::min<double>(saved->Left, ui::ScreenWidth() - w));
      const double top = std::max(0.0, std::min<double>(saved->Top, ui::ScreenHeight() - Height()));
      StartUpPosition(0);
      Move(left, top, w);
    }
  }
  Topmost(true);
}

void Window::FormResize() {
  if (inResize_ || WindowState() != ui::vbNormal) return;
  inResize_ = true;
  const double w = std::max(0.0, Width() - marginX_);
  if (EditItem.Width() != w) EditItem.Width(w);
  const double h = EditItem.Height() + marginY_;
  if (Height() != h) Height(h);
  if (Top() + Height() > ui::ScreenHeight()) Top(std::max(0.0, ui::ScreenHeight() - Height()));
  inResize_ = false;
}

void Window::EditFinished(int16_t index) {
  if (index >= 0 && index < static_cast<int16_t>(values_.size())) {
    // A row of 64-bit floats takes only finite numbers, so the panel always has one here.
    if (const auto v = stx::CDbl(EditItem.Value(index))) values_[static_cast<std::size_t>(index)] = *v;
  }
  EditItem.MarkClear();
}

void Window::CmdPress(int16_t index) {
  accepted_ = index == kCmdAccept;
  // Hidden here and unloaded once the modal show has returned: the panel still repaints the pressed command
  // after this handler, which would load an unloaded window again.
  Hide();
}

bool Window::Ask(const std::string& caption, std::initializer_list<Row> rows) {
  // A question from an event that the open dialog lets run would refill the rows the operator is editing; it is
  // refused, its variables untouched.
  if (asking_) return false;
  asking_ = true;
  // A dialog closed without a command (the program closing it) is no acceptance, whatever the last one was.
  accepted_ = false;
  std::size_t i = 0;
  for (const Row& r : rows) values_[i++] = *r.value;

  EditItem.Clear();
  EditItem.Caption(caption);
  i = 0;
  for (const Row& r : rows) EditItem.AddPrm(r.title, stx::Variant(values_[i++]), OvEditPr::kRowDouble);
  EditItem.AddCmd("Принять");
  EditItem.AddCmd("Отмена");
  EditItem.RePaint();
  Height(EditItem.Height() + marginY_);
  Show(ui::vbModal);
  Unload();
  asking_ = false;

  if (!accepted_) return false;
  i = 0;
  for (const Row& r : rows) *r.value = values_[i++];
  return true;
}

bool Window::GetNewData(double& br, double& bu, double& w, const std::string& cap) {
  return Ask(cap, {{"Объем", &w}, {"Расход", &bu}, {"Делитель", &br}});
}

bool Window::GetCalibr(double& br, double& bu) {
  return Ask("Измерение закончено", {{"Напряжение (mV)", &bu}, {"Сопротивление (Ом)", &br}});
}

void Register(WindowSlot slot) {
  SlotFn() = std::move(slot);
  SetGetCalibr([](double& br, double& bu) { return Hold()->GetCalibr(br, bu); });
}

Window& Instance() { return *Hold(); }

bool GetNewData(double& br, double& bu, double& w, const std::string& cap) {
  return Hold()->GetNewData(br, bu, w, cap);
}

}  // namespace InpDatF
