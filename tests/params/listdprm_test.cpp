// The parameter list, and both classes created by name through the factory.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "params/ovlbmod.h"
#include "platform/com/factory.h"

namespace {

using OvLbMod::ListDPrm;
using OvLbMod::ParamC;
using OvLbMod::PrmValue;
using stx::Variant;

// Tests the parameter list: positions that count from 1, appending, removal, copying, and
// switching all items between cleared and freshly read device values. Each list test starts from
// its own empty list and checks results through the shared items, since the list holds references
// and not copies. Failures come back as a return value plus an error number, which the next
// successful call sets to 0 again. The factory tests then create the same classes by name and
// check the registration rules; the registry is shared by the whole process, so classes must be
// registered before they are created.
class ListDPrmTest : public ::testing::Test {
 protected:
  std::shared_ptr<ListDPrm> list = std::make_shared<ListDPrm>();
};

TEST_F(ListDPrmTest, ItemIsOneBasedAndNothingOutside) {
  auto a = list->CreatePrm(1, 2);
  auto b = list->CreatePrm(2, 5);
  ASSERT_EQ(list->Count(), 2);
  struct Case {
    int32_t index;
    std::shared_ptr<ParamC> item;
  } cases[] = {{0, nullptr}, {1, a}, {2, b}, {3, nullptr}, {-1, nullptr}, {INT32_MAX, nullptr}};
  // Positions outside 1 to Count give a null pointer; INT32_MAX is there to catch index arithmetic
  // that overflows.
  for (const auto& c : cases) EXPECT_EQ(list->Item(c.index), c.item) << c.index;
}

// An unknown type and an oversized one are treated differently. 99 fits 16 bits, so the parameter
// is still created and its type stays -1; 40000 doesn't fit, so no parameter is created.
TEST_F(ListDPrmTest, CreatePrmSetsIdAndAllowedTypeOnly) {
  struct Case {
    int32_t id, type;
    int32_t wantId;
    int16_t wantType;
  } cases[] = {
      {-1, -1, -1, -1},
      {2, 99, 2, -1},    // 99 is no allowed type
      {7, 36, 7, 36},
      {-1, 11, -1, 11},
      {5, 6, 5, -1},
      {100000, 8, 100000, 8},
  };
  for (const auto& c : cases) {
    auto p = list->CreatePrm(c.id, c.type);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Id(), c.wantId);
    EXPECT_EQ(p->VType(), c.wantType) << c.type;
    EXPECT_EQ(p->Key(), -1);
    EXPECT_TRUE(p->Value().IsEmpty());
    // The new parameter is appended, so it sits at the position equal to the count.
    EXPECT_EQ(list->Item(list->Count()), p);
  }
  auto defaults = list->CreatePrm();
  EXPECT_EQ(defaults->Id(), -1);
  EXPECT_EQ(defaults->VType(), -1);

  // A type beyond 16 bits is an overflow: nothing is added.
  const int16_t before = list->Count();
  EXPECT_EQ(list->CreatePrm(1, 40000), nullptr);
  EXPECT_EQ(list->ErrNumber(), OvLbMod::errOverflow);
  EXPECT_EQ(list->ErrMsg(), "Overflow");
  EXPECT_EQ(list->Count(), before);
  EXPECT_EQ(list->CreatePrm(1, -40000), nullptr);
  EXPECT_NE(list->CreatePrm(1, 2), nullptr);
  // The success just above has cleared the overflow left by the call with -40000.
  EXPECT_EQ(list->ErrNumber(), 0);
}

// Add returns the position of the new item, or -1 for a null pointer. The list doesn't look for
// duplicates, so one object may hold several positions.
TEST_F(ListDPrmTest, AddAppendsAndRefusesNoObject) {
  auto p = std::make_shared<ParamC>();
  EXPECT_EQ(list->Add(nullptr), -1);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Add(p), 1);
  EXPECT_EQ(list->Add(p), 2);  // the same item a second time
  EXPECT_EQ(list->Item(1), list->Item(2));

  auto other = std::make_shared<ListDPrm>();
  EXPECT_EQ(other->Add(p), 1);  // and in another list
  // Both lists refer to the same object, so a change made through p shows at every position.
  p->SetId(9);
  EXPECT_EQ(other->Item(1)->Id(), 9);
  EXPECT_EQ(list->Item(2)->Id(), 9);
}

TEST_F(ListDPrmTest, RemoveMovesTheRestUpAndRefusesBadPositions) {
  for (int i = 1; i <= 4; ++i) list->CreatePrm(i * 10);
  // A position must be a number: the text "1" is refused although it would convert, and so are
  // Empty and Null. 1e12 lies far beyond any position.
  struct Bad {
    Variant index;
  } bad[] = {{Variant(0)}, {Variant(5)}, {Variant(-1)}, {Variant("1")}, {Variant()}, {Variant::Null()},
             {Variant(1e12)}};
  for (const auto& b : bad) {
    EXPECT_FALSE(list->Remove(b.index)) << stx::CStr(b.index);
    EXPECT_EQ(list->ErrNumber(), OvLbMod::errInvalidArgument);
    EXPECT_EQ(list->Count(), 4);
  }
  EXPECT_TRUE(list->Remove(Variant(2)));
  EXPECT_EQ(list->ErrNumber(), 0);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Item(1)->Id(), 10);
  EXPECT_EQ(list->Item(2)->Id(), 30);
  EXPECT_EQ(list->Item(3)->Id(), 40);
  // The list holds 10, 30, 40 here. Removing position 3 leaves 10, 30; then 1.4 rounds to 1 and
  // removes 10, so 30 remains.
  EXPECT_TRUE(list->Remove(Variant(int16_t{3})));
  EXPECT_TRUE(list->Remove(Variant(1.4)));  // a position in any number kind, rounded
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Item(1)->Id(), 30);
}

TEST_F(ListDPrmTest, CountBeyond16BitsIsAnOverflow) {
  auto p = std::make_shared<ParamC>();
  // One object added over and over is enough to reach 32767, the largest count 16 bits can hold.
  for (int i = 0; i < 32767; ++i) list->Add(p);
  EXPECT_EQ(list->Count(), 32767);
  EXPECT_EQ(list->ErrNumber(), 0);
  // Add returns a wider number than Count, so it can still name position 32768 while Count has to
  // report -1.
  EXPECT_EQ(list->Add(p), 32768);
  EXPECT_EQ(list->Count(), -1);
  EXPECT_EQ(list->ErrNumber(), OvLbMod::errOverflow);
  EXPECT_EQ(list->Item(32768), p);  // the items themselves are still there
}

TEST_F(ListDPrmTest, DuplicateCopiesIdAndTypeOnly) {
  EXPECT_EQ(list->Duplicate()->Count(), 0);
  auto a = list->CreatePrm(3, 5);
  // Value, key and edit flag are set away from their defaults, so that the copy shows the defaults
  // only if they were left out.
  a->SetValue(Variant(1.5));
  a->SetKey(8);
  a->SetCanEdit(false);
  list->CreatePrm(4);
  auto copy = list->Duplicate();
  ASSERT_NE(copy, list);
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_NE(copy->Item(1), a);
  EXPECT_EQ(copy->Item(1)->Id(), 3);
  EXPECT_EQ(copy->Item(1)->VType(), 5);
  EXPECT_TRUE(copy->Item(1)->Value().IsEmpty());
  EXPECT_EQ(copy->Item(1)->Key(), -1);
  EXPECT_TRUE(copy->Item(1)->CanEdit());
  EXPECT_EQ(copy->Item(2)->Id(), 4);
  EXPECT_EQ(copy->Item(2)->VType(), -1);
}

TEST_F(ListDPrmTest, ClearAndReleaseDropTheListsReferences) {
  auto kept = list->CreatePrm(1, 2);
  list->CreatePrm(2, 2);
  // One reference is held by the test and one by the list.
  EXPECT_EQ(kept.use_count(), 2);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(kept.use_count(), 1);
  list->Add(kept);
  list.reset();
  EXPECT_EQ(kept.use_count(), 1);
}

TEST_F(ListDPrmTest, UpdateSwitchesEveryItem) {
  auto read = list->CreatePrm(1, 5);
  auto unread = list->CreatePrm(2, 5);
  read->SetValue(Variant(1.0));
  unread->SetValue(Variant(2.0));

  // The order matters: false empties the device values, the device is then read, and true takes
  // over what arrived. Only the first item gets a reading here.
  list->SetUpdate(false);  // clears every device snapshot
  EXPECT_TRUE(read->NotUpdated());
  read->SetValueDev(PrmValue{Variant(1.25), "1.25"});
  list->SetUpdate(true);   // takes what was read
  EXPECT_TRUE(read->Value().Same(Variant(1.25)));
  EXPECT_EQ(read->Text(), "1.25");
  EXPECT_FALSE(read->NotUpdated());
  EXPECT_TRUE(unread->Value().Same(Variant(2.0)));  // never read: the current value stays
  EXPECT_TRUE(unread->NotUpdated());

  auto fresh = std::make_shared<ListDPrm>();
  auto p = fresh->CreatePrm(1, 3);
  // Type 3 stores the number as a Long, which is why the check below compares with FromLong.
  p->SetValue(Variant(5));
  fresh->SetUpdate(true);  // items never read keep their values
  EXPECT_TRUE(p->Value().Same(Variant::FromLong(5)));
}

TEST(Factory, CreatesTheLibraryClassesByProgId) {
  OvLbMod::RegisterClasses();
  std::string error;
  auto obj = stx::com::CreateObject("OvLbMod.ListDPrm", &error);
  ASSERT_NE(obj, nullptr) << error;
  EXPECT_EQ(error, "");
  // The factory returns a general object reference, so the concrete class has to be recovered by a
  // cast.
  auto list = std::dynamic_pointer_cast<ListDPrm>(obj);
  ASSERT_NE(list, nullptr);
  auto prm = list->CreatePrm(1, 3);
  ASSERT_NE(prm, nullptr);

  // A variant holds the objects, as the program's variant values do.
  Variant held(list);
  EXPECT_TRUE(held.IsObject());
  // Asking for the wrong class gives a null pointer, not an exception.
  EXPECT_EQ(held.ObjectAs<ListDPrm>(), list);
  EXPECT_EQ(held.ObjectAs<ParamC>(), nullptr);

  auto p = stx::com::CreateObjectAs<ParamC>("ovlbmod.paramc", &error);  // ProgIDs ignore case
  ASSERT_NE(p, nullptr) << error;
  EXPECT_EQ(p->VType(), -1);
  EXPECT_EQ(list->Add(p), 2);

  // The class exists and can be created, but it isn't a ParamC, so the result is null with an
  // error text.
  EXPECT_EQ(stx::com::CreateObjectAs<ParamC>("OvLbMod.ListDPrm", &error), nullptr);
  EXPECT_NE(error, "");
  EXPECT_EQ(stx::com::CreateObject("OvLbMod.Nothing", &error), nullptr);
  EXPECT_NE(error.find("OvLbMod.Nothing"), std::string::npos);
  EXPECT_EQ(stx::com::CreateObject("OvLbMod.Nothing"), nullptr);  // no error text wanted
}

TEST(Factory, RegistrationRules) {
  EXPECT_FALSE(stx::com::RegisterClass("", [] { return stx::ObjectRef(); }));
  EXPECT_FALSE(stx::com::RegisterClass("Test.Empty", nullptr));
  // Registration only asks for a name and a creator; that this creator returns nothing is noticed
  // when an object is requested.
  EXPECT_TRUE(stx::com::RegisterClass("Test.Null", [] { return stx::ObjectRef(); }));
  std::string error;
  EXPECT_EQ(stx::com::CreateObject("Test.Null", &error), nullptr);  // a creator that gives nothing
  EXPECT_NE(error, "");
  EXPECT_TRUE(stx::com::IsRegistered("TEST.NULL"));
  // Takes the test entry out of the shared registry again; a second removal finds nothing and
  // returns false.
  EXPECT_TRUE(stx::com::UnregisterClass("test.null"));
  EXPECT_FALSE(stx::com::IsRegistered("Test.Null"));
  EXPECT_FALSE(stx::com::UnregisterClass("Test.Null"));
}

}  // namespace
