// The link's windows drawn by the Qt display under the offscreen platform: the extra-parameter window with a few
// rows as a driver fills it, and the range window with a device's range table. The grabbed pictures stay in the
// test's folder as editprmf.png and rangef.png.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "config/settings.h"
#include "link/device/dev_globals.h"
#include "link/device/devicedriver.h"
#include "link/device/ovsensor.h"
#include "link/windows/editprmf.h"
#include "link/windows/rangef.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/testing/qt_testing.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("linkwindows_qt_test");

using LinkWindowsQtTest = stx::qttest::QtTest;

ui::Color PixelAt(const QImage& img, double x, double y) {
  const QColor c = img.pixelColor(int(x / ui::TwipsPerPixelX()), int(y / ui::TwipsPerPixelY()));
  return ui::RGB(c.red(), c.green(), c.blue());
}

QImage Grab(ui::Form& w, const char* file) {
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(w).convertToFormat(QImage::Format_RGB32);
  EXPECT_FALSE(img.isNull());
  EXPECT_TRUE(img.save(file));
  EXPECT_EQ(img.width(), int(w.ScaleWidth() / ui::TwipsPerPixelX()));
  EXPECT_EQ(img.height(), int(w.ScaleHeight() / ui::TwipsPerPixelY()));
  return img;
}

// A driver with a fixed table of two ranges; it never reaches a line.
class TableDriver : public DeviceDriver {
 public:
  int32_t DevVer(std::string&) override { return 0; }
  int16_t CheckConnect(OvSensor&, const std::string&) override { return -1; }
  int32_t GetDevNum(OvLbMod::PrmValue&) override { return 0; }
  bool TestVer(int32_t&, bool&, bool&, int32_t&, std::string&) override { return false; }
  bool ReadRSV(OvSensor&, bool, bool) override { return false; }
  bool StandartSet(OvSensor&, bool) override { return false; }
  bool WriteStd(OvSensor&) override { return false; }
  void ViewDev(OvSensor&) override {}
  int32_t WrtSts() override { return -1; }
  bool MakeRangePrm(QRNEdit& ed, bool) override {
    ed.Clear();
    ed.Caption("Диапазоны");
    const auto dbl = Variant::FromLong(QRNItemC::kDouble);
    ed.AddItem("Qmax 1, м3/ч", 12.5, dbl);
    ed.AddItem("K 1", 1.0012, dbl);
    ed.AddItem("Qmax 2, м3/ч", 40.0, dbl);
    ed.AddItem("K 2", 0.9987, dbl);
    return true;
  }
};

TEST_F(LinkWindowsQtTest, ExtraParameterWindow) {
  WinPos()[28] = {};
  EditPrmF w;
  w.Load();
  w.FrmObjNum(28);
  w.EditPrm.Clear();
  w.EditPrm.Caption("Паспорт прибора");
  w.EditPrm.AddItem("Заводской номер", Variant("104233"));
  w.EditPrm.AddItem("Ду, мм", Variant::FromLong(50), Variant::FromLong(QRNItemC::kLong));
  w.EditPrm.AddItem("Дата выпуска", Variant("12.03.2025"));
  w.EditPrm.AddCmd("Читать");
  w.EditPrm.AddCmd("Закрыть");
  w.EditPrm.RePaint();
  w.Show();
  ASSERT_NE(stx::qt::ViewOf(w), nullptr);
  const QImage img = Grab(w, "editprmf.png");
  EXPECT_DOUBLE_EQ(w.Height(), w.EditPrm.Height() + 2 * w.EditPrm.Top() + (w.Height() - w.ScaleHeight()));
  // The white margin around the editor.
  EXPECT_EQ(PixelAt(img, 30, 30), EditPrmF::kBackColor);
  EXPECT_EQ(PixelAt(img, w.ScaleWidth() - 30, w.ScaleHeight() - 30), EditPrmF::kBackColor);
  w.Unload();
  WinPos()[28] = {};
}

TEST_F(LinkWindowsQtTest, RangeWindow) {
  ResetDeviceGlobals();
  DevBinding::ResetBinding();
  DevBinding::SetDriver(10, std::make_shared<TableDriver>());
  auto dev = std::make_shared<OvSensor>();
  dev->Connected(10);
  CurDev() = dev;
  WinPos()[RangeF::kSlot] = {};
  RangeF w;
  w.Show();
  ASSERT_NE(stx::qt::ViewOf(w), nullptr);
  ASSERT_EQ(w.RangePrm.ItemCount(), 4);
  const QImage img = Grab(w, "rangef.png");
  // The grey frame around the editor, the editor's own back colour inside it.
  EXPECT_EQ(PixelAt(img, 15, 15), RangeF::kBackColor);
  EXPECT_EQ(PixelAt(img, w.RangePrm.Left() + 2 * ui::TwipsPerPixelX(), w.RangePrm.Top() + 2 * ui::TwipsPerPixelY()),
            ui::Color(8421376));
  w.Unload();
  CurDev().reset();
  DevBinding::ResetBinding();
  ResetDeviceGlobals();
  WinPos()[RangeF::kSlot] = {};
}

}  // namespace
