/*
 * Checks a dictionary with text keys kept in sorted order, then a translation table with its pool
 * of texts and the manager that holds such tables by language. The dictionary tests cover growth
 * by blocks, order with and without regard to case, and lookups that miss. The table tests look at
 * which text an entry is found under and at when stored text is shared.
 */
#include "interchange/base/strings/KFbxTranslationTable.h"
#include "interchange/base/strings/KStringDictionary.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {
void* DictValue(intptr_t value) { return reinterpret_cast<void*>(value); }

TEST(KStringDictionaryTest, GrowsByWholeBlocks) {
  KitCountingHooks hooks;
  {
    KStringDictionary dictionary(20);
    for (int i = 0; i < 20; ++i)
      dictionary.Add((KString("k") + i).Text(), DictValue(i));
    EXPECT_EQ(dictionary.GetCapacity(), 20);
    // Twenty pairs fill the first block exactly, so this one brings in a whole second block for a
    // single pair.
    dictionary.Add("k20", DictValue(20));
    EXPECT_EQ(dictionary.GetCapacity(), 40);
    EXPECT_EQ(dictionary.GetCount(), 21);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KStringDictionaryTest, CaseInsensitiveOrderAndLookup) {
  KitCountingHooks hooks;
  KStringDictionary dictionary(4);
  dictionary.Add("Beta", DictValue(2));
  dictionary.Add("alpha", DictValue(1));
  const char* key = nullptr;
  EXPECT_EQ(dictionary.GetAt(0, &key), DictValue(1));
  EXPECT_STREQ(key, "alpha");
  int index = 7;
  EXPECT_EQ(dictionary.Find("ALPHA", &index), DictValue(1));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(dictionary.Find("gamma", &index), nullptr);
  EXPECT_EQ(index, -1);

  // An index outside the range must leave the caller's key pointer alone; a null written there
  // would be noticed.
  const char* untouched = "keep";
  EXPECT_EQ(dictionary.GetAt(-1, &untouched), nullptr);
  EXPECT_EQ(dictionary.GetAt(2, &untouched), nullptr);
  EXPECT_STREQ(untouched, "keep");

  *dictionary.GetValueSlot(1) = DictValue(22);
  // Index 1 is "Beta", which sorts after "alpha" although it was added first. The write through
  // the slot changes the stored value in place.
  EXPECT_EQ(dictionary.Find("beta"), DictValue(22));
  EXPECT_FALSE(dictionary.Remove("gamma"));
  EXPECT_EQ(dictionary.GetCount(), 2);
  dictionary.RemoveAt(0);
  EXPECT_EQ(dictionary.Find("BETA", &index), DictValue(22));
  EXPECT_EQ(index, 0);
  dictionary.Clear();
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KStringDictionaryTest, EqualKeysGoBeforeTheirEquals) {
  KStringDictionary dictionary(2);
  dictionary.Add("same", DictValue(1));
  dictionary.Add("SAME", DictValue(2));
  dictionary.Add("a", DictValue(3));
  // Ignoring case, the order is "a", "SAME", "same": the later of two equal keys went in front of
  // the earlier one.
  EXPECT_EQ(dictionary.GetAt(1), DictValue(2));
  EXPECT_EQ(dictionary.GetAt(2), DictValue(1));
  // The switch has to sort the stored pairs again. By bytes the order is "SAME", "a", "same", so
  // the first key changes from "a" to "SAME".
  dictionary.SetCaseSensitive(true);
  const char* key = nullptr;
  dictionary.GetAt(0, &key);
  EXPECT_STREQ(key, "SAME");  // byte order: upper case first
}

TEST(KFbxTranslationTableTest, EntriesAndTextPool) {
  KitCountingHooks hooks;
  {
    KFbxTranslationTableHolder* holder = KFbxTranslationTableHolder::Create("fr");
    ASSERT_NE(holder, nullptr);
    KFbxTranslationTable& table = *holder->Get();
    EXPECT_STREQ(table.GetName().Text(), "fr");
    // With the first text empty, the entry is found under the second. Below, "Save" comes first
    // and the second text is empty.
    EXPECT_TRUE(table.AddEntry("", "Open", "Ouvrir"));
    ASSERT_NE(table.FindEntry("Open"), nullptr);
    EXPECT_STREQ(table.FindEntry("Open")->value, "Ouvrir");
    EXPECT_TRUE(table.AddEntry("", "", "Rien"));
    // The call with both texts empty reported success but stored nothing.
    EXPECT_EQ(table.GetEntryCount(), 1);
    EXPECT_FALSE(table.AddEntry("Close", "", nullptr));
    EXPECT_TRUE(table.AddEntry("Save", "", "Ouvrir"));
    // Equal pointers, not just equal texts: the pool keeps one copy of "Ouvrir" for both entries.
    EXPECT_EQ(table.FindEntry("Save")->value, table.FindEntry("Open")->value);
    int poolBefore = table.GetPoolSize();
    EXPECT_TRUE(table.AddEntry("Save", "", "Enregistrer"));
    EXPECT_STREQ(table.FindEntry("Save")->value, "Enregistrer");
    // The pool size counts texts, not characters: replacing the value of "Save" adds one.
    EXPECT_EQ(table.GetPoolSize(), poolBefore + 1);
    KitCountingHooks::FailAfter(0);
    EXPECT_FALSE(table.AddEntry("New", "", "Nouveau"));
    KitCountingHooks::FailAfter(-1);
    // A refused allocation must not leave an entry without its value behind.
    EXPECT_EQ(table.FindEntry("New"), nullptr);
    KFbxTranslationTableHolder::Destroy(holder);
  }
  {
    KFbxLocalizationManager* manager = KFbxLocalizationManager::Create();
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->Extension().Text(), "xlf");
    std::lock_guard<std::recursive_mutex> guard(manager->GetLock());
    // The test does not destroy this holder itself, so the manager has to release it for the block
    // count to return to zero. The key is stored as "DE" and looked up as "de", which shows that
    // the map ignores case.
    manager->Tables()[KString("DE")] = KFbxTranslationTableHolder::Create("de");
    EXPECT_EQ(manager->Tables().count(KString("de")), 1u);
    manager->Current() = manager->Tables()[KString("de")];
    KFbxLocalizationManager::Destroy(manager);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
