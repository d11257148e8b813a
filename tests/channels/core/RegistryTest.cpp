#include <gtest/gtest.h>

#include <string>

#include "channels/prt/ChnPrt.h"
#include "tests/support/Codes.h"
#include "tests/support/StackFixture.h"

namespace wirelab {
namespace {

using Registry = RegistryFixture;

TEST_F(Registry, StartUpGivesTheFixedClassNumbers) {
    const char* names[] = {"VIRT", "PRT", "COM", "CHN", "LECOM", "MBOX", "MOD2", "SMS", "NET"};
    ASSERT_EQ(ChnCollection->Count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ChnCollection->ClassNumOfName(names[i]), (i + 1) << 8) << names[i];
        EXPECT_EQ(ChnCollection->NameOfClassNum(static_cast<ClassNum>(((i + 1) << 8) | 0xE2)),
                  names[i]);
        ChnPtr layer(ChnCollection->CreateByName(names[i]));
        ASSERT_NE(layer, nullptr) << names[i];
        EXPECT_EQ(layer->TypeName(), names[i]);
        EXPECT_EQ(layer->ClassNumber(), (i + 1) << 8);
    }
    EXPECT_EQ(ChnCollection->ClassNumOfName("mbox"), 0);
    EXPECT_EQ(ChnCollection->NameOfClassNum(0x0A00), "");
}

TEST_F(Registry, CreateByNameMakesNewLayersOrGivesTheNamedOne) {
    ChnPtr a(ChnCollection->CreateByName("PRT"));
    ChnPtr b(ChnCollection->CreateByName("PRT"));
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(ChnCollection->CreateByName("NOSUCH"), nullptr);
    a->ChSetParam("DNA=SHARED");
    ASSERT_EQ(a->ChResult(), 0);
    EXPECT_EQ(ChnCollection->CreateByName("SHARED"), a.get());
    EXPECT_EQ(ChnCollection->CreateByName("SHARED"), a.get());
    EXPECT_EQ(ChnCollection->ClassNumOfName("SHARED"), kPrt);
}

TEST_F(Registry, NewTypeGetsTheNextOrAFreedNumberAndDuplicatesAreRefused) {
    struct TTenth : TChnVirt {
        TTenth() { SetTypeName("TENTH"); }
    };
    struct TTen : TChnVirt {
        TTen() { SetTypeName("TEN"); }
    };
    ChnCollection->Insert(new TAddLayer<TTenth>());
    EXPECT_EQ(ChnCollection->ClassNumOfName("TENTH"), 0x0A00);
    ChnCollection->Insert(new TAddLayer<TTenth>());  // same name: refused
    EXPECT_EQ(ChnCollection->Count(), 10);
    // Freeing the number of MBOX hands it to the next type registered.
    TCollectionItem* mbox = ChnCollection->ItemAt(5);
    ChnCollection->Remove(mbox);
    ChnCollection->DisposeItem(mbox);
    ChnCollection->Insert(new TAddLayer<TTen>());
    EXPECT_EQ(ChnCollection->ClassNumOfName("TEN"), kMBox);
}

TEST_F(Registry, NamedInstanceIsRegisteredOnceAndLeavesWithItsLayer) {
    auto* first = new TChnVirt();
    first->ChSetParam("DNA=LINK");
    ChnPtr second(new TChnVirt());
    second->ChSetParam("DNA=LINK");  // name taken: kept, not registered
    EXPECT_EQ(second->ChResult(), 0);
    EXPECT_EQ(second->Name(), "LINK");
    EXPECT_EQ(ChnCollection->CreateByName("LINK"), first);
    second->ChSetParam("CNA");  // must not take the other layer's entry
    EXPECT_EQ(ChnCollection->CreateByName("LINK"), first);
    first->ChFree();
    EXPECT_EQ(ChnCollection->CreateByName("LINK"), nullptr);
    EXPECT_EQ(ChnCollection->Count(), 9);
}

TEST(Collection, GrowsByDeltaAndKeepsOrder) {
    TCollection list(10, 10);
    EXPECT_EQ(list.Limit(), 10);
    std::vector<TCollectionItem*> items;
    for (int i = 0; i < 11; ++i) {
        items.push_back(new TCollectionItem());
        list.Insert(items.back());
        EXPECT_EQ(list.Limit(), i < 10 ? 10 : 20);
    }
    EXPECT_EQ(list.Count(), 11);
    EXPECT_EQ(list.ItemAt(11), nullptr);
    EXPECT_EQ(list.ItemAt(-1), nullptr);
    EXPECT_EQ(list.IndexOf(items[7]), 7);
    list.DeleteAt(0);
    EXPECT_EQ(list.ItemAt(0), items[1]);
    TCollectionItem stranger;
    list.Remove(&stranger);
    EXPECT_EQ(list.Count(), 10);
    list.InsertAt(0, items[0]);
    EXPECT_EQ(list.IndexOf(items[0]), 0);
    EXPECT_FALSE(list.InsertAt(12, &stranger));
    list.SetLimit(5);  // never below Count
    EXPECT_EQ(list.Limit(), 11);
    list.SetLimit(100000);
    EXPECT_EQ(list.Limit(), TCollection::kMaxLimit);
}

}  // namespace
}  // namespace wirelab
