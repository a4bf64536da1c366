// The controls made by their ProgIDs, as the program's windows host them: created without a container, placed on
// a form, and used there.
#include <gtest/gtest.h>

#include <string>

#include "controls/panel/oveditpr.h"
#include "controls/panel/ovvalbox.h"
#include "panel_testing.h"
#include "platform/ui/ui.h"

namespace {

namespace ui = stx::ui;
using stx::Variant;

class FactoryTest : public stx::uitest::UiTest {
 protected:
  void SetUp() override {
    OvEditPr::RegisterClasses();
    OvValBox::RegisterClasses();
  }
  void TearDown() override {
    stx::com::UnregisterClass(OvEditPr::kProgIdEditPrm);
    stx::com::UnregisterClass(OvValBox::kProgIdPButton);
    stx::com::UnregisterClass(OvValBox::kProgIdValBox);
  }
};

class HostF : public ui::Form {
 public:
  HostF() : Form("HostF") {}

 protected:
  void Design() override { Move(0, 0, 6000, 4000); }
};

TEST_F(FactoryTest, TheThreeControlsAreMadeByName) {
  HostF f;
  f.Show();
  std::string error;
  auto prm = stx::com::CreateObjectAs<OvEditPr::EditPrm>("oveditpr.editprm", &error);
  ASSERT_TRUE(prm) << error;
  auto btn = stx::com::CreateObjectAs<OvValBox::PButton>("OvValBox.PButton", &error);
  ASSERT_TRUE(btn) << error;
  auto box = stx::com::CreateObjectAs<OvValBox::ValBox>("OvValBox.ValBox", &error);
  ASSERT_TRUE(box) << error;
  EXPECT_FALSE(stx::com::CreateObjectAs<OvValBox::ValBox>("OvValBox.PButton", &error));
  EXPECT_FALSE(stx::com::CreateObject("OvValBox.Knob", &error));
  EXPECT_NE(error.find("OvValBox.Knob"), std::string::npos);

  // A panel made by name is a whole control before it is placed; the host places it and builds it.
  EXPECT_EQ(prm->Caption(), "EditPrm");
  prm->SetContainer(f);
  prm->Move(0, 0, 3000, 500);
  prm->Caption("");
  prm->Clear();
  prm->AddPrm("Адрес", Variant(300), OvEditPr::kRowByte);
  prm->AddCmd("Записать");
  prm->RePaint();
  EXPECT_EQ(prm->Text(0), "&H2C");
  EXPECT_GT(prm->Height(), 0);
  int pressed = 0;
  prm->OnCmdPress = [&](int16_t) { ++pressed; };
  ASSERT_TRUE(ui::input::Click(prm->lblCommand[0]));
  EXPECT_EQ(pressed, 1);

  btn->SetContainer(f);
  btn->Move(0, 1000, 1500, 450);
  int clicks = 0;
  btn->OnClick = [&] { ++clicks; };
  ASSERT_TRUE(ui::input::Click(btn->lblCaption));
  EXPECT_EQ(clicks, 1);

  box->SetContainer(f);
  box->Move(0, 2000, 3000, 810);
  EXPECT_EQ(box->P(), 345);
  ASSERT_TRUE(ui::input::Click(box->lMark));
  EXPECT_EQ(box->Mark(), 1);
}

}  // namespace
