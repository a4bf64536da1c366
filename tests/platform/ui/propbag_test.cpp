// The stored properties of a control: what equals its default is not kept, a name in any case is one entry that
// keeps the place where it was first written, a read of what is missing (or of another kind) gives the default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/propbag.h"

namespace stx::ui {
namespace {

using Names = std::vector<std::string>;

Font FontOfSize(double size) {
  Font f;
  f.size = size;
  return f;
}

TEST(PropertyBag, KeepsOnlyWhatDiffersFromTheDefault) {
  PropertyBag bag;
  bag.WriteProperty("Caption", Variant("Пуск"), Variant(""));
  bag.WriteProperty("Enabled", Variant(true), Variant(true));
  // Equal means the same kind and value: a Long 0 written for a default of False is kept.
  bag.WriteProperty("Mark", Variant(0), Variant(false));
  bag.WriteFont("Font", FontOfSize(12), Font{});
  bag.WriteFont("FontCap", Font{}, Font{});
  Picture icon;
  icon.file = "pen.ico";
  bag.WritePicture("MouseIcon", icon, Picture{});
  EXPECT_EQ(bag.Names(), (Names{"Caption", "Mark", "Font", "MouseIcon"}));
  // Writing the default later drops the entry that was kept.
  bag.WriteProperty("Caption", Variant(""), Variant(""));
  bag.WritePicture("MouseIcon", Picture{}, Picture{});
  EXPECT_EQ(bag.Names(), (Names{"Mark", "Font"}));
  EXPECT_FALSE(bag.Has("Caption"));
  EXPECT_EQ(bag.Size(), 2u);
  bag.Clear();
  EXPECT_TRUE(bag.Empty());
  EXPECT_TRUE(bag.Order().empty());
}

TEST(PropertyBag, ReadsGiveTheDefaultForWhatIsMissingOrOfAnotherKind) {
  PropertyBag bag;
  bag.Put("BackColor", Variant(0xC0C0C0));
  bag.PutFont("FontTitle", FontOfSize(14));
  EXPECT_TRUE(bag.ReadProperty("BackColor", Variant(0)).Same(Variant(0xC0C0C0)));
  EXPECT_TRUE(bag.ReadProperty("ForeColor", Variant(7)).Same(Variant(7)));
  EXPECT_EQ(bag.ReadFont("FontTitle", Font{}), FontOfSize(14));
  // A font is no plain value and a plain value no font or picture.
  EXPECT_TRUE(bag.ReadProperty("FontTitle", Variant("x")).Same(Variant("x")));
  EXPECT_EQ(bag.ReadFont("BackColor", FontOfSize(9)), FontOfSize(9));
  EXPECT_EQ(bag.ReadPicture("BackColor", Picture{}), Picture{});
}

TEST(PropertyBag, ANameInAnyCaseIsOneEntryInItsFirstPlace) {
  PropertyBag bag;
  bag.Put("BackColor", Variant(1));
  bag.Put("Подпись", Variant("А"));
  bag.WriteProperty("BACKCOLOR", Variant(2), Variant(0));
  bag.Put("подпись", Variant("Б"));
  EXPECT_EQ(bag.Names(), (Names{"BackColor", "Подпись"}));
  EXPECT_TRUE(bag.ReadProperty("backcolor", Variant(0)).Same(Variant(2)));
  EXPECT_TRUE(bag.ReadProperty("ПОДПИСЬ", Variant("")).Same(Variant("Б")));
  // Another kind of entry under the same name replaces the first.
  bag.WriteFont("backColor", FontOfSize(10), Font{});
  EXPECT_EQ(bag.Size(), 2u);
  EXPECT_TRUE(bag.ReadProperty("BackColor", Variant(0)).Same(Variant(0)));
}

TEST(PropertyBag, OrderListsEveryReadAndWriteButNotWhatWasPut) {
  PropertyBag bag;
  bag.Put("Delimiter", Variant(";"));
  bag.WriteProperty("SpaceFld", Variant(120.0f), Variant(120.0f));
  bag.ReadProperty("Delimiter", Variant("|"));
  bag.ReadFont("FontValue", Font{});
  bag.WriteFont("FontValue", FontOfSize(12), Font{});
  EXPECT_EQ(bag.Order(), (Names{"SpaceFld", "Delimiter", "FontValue", "FontValue"}));
}

}  // namespace
}  // namespace stx::ui
