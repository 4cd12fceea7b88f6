/*
 * Checks a list of texts that carry an integer value each, and its conversion to and from one text
 * joined with tildes. The cases settle which empty pieces survive a split, what happens to values
 * when items move or change, and how indices past the end are treated.
 */
#include "interchange/base/strings/KStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Items(const KStringList& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.GetCount(); ++i)
    items.emplace_back(list.GetStringAt(i));
  return items;
}

struct SplitCase {
  const char* text;
  std::vector<std::string> items;
};

TEST(KStringListTest, SetTextSplitsAtEverySeparatorAndDropsAnEmptyTail) {
  // A piece ends at each tilde, and what follows the last one counts only if it is not empty. So
  // "~~" gives two empty items, "a~" gives one item, and "~a" keeps its empty first item.
  const SplitCase cases[] = {
      {"a~~b", {"a", "", "b"}}, {"a~", {"a"}}, {"", {}}, {"~a", {"", "a"}}, {"Null", {"Null"}}, {"~~", {"", ""}},
  };
  for (const SplitCase& c : cases) {
    KStringList list;
    // An old item with a value other than zero shows that SetText replaces the list and starts
    // every value at 0.
    list.Add("stale", 7);
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text;
    for (int i = 0; i < list.GetCount(); ++i)
      EXPECT_EQ(list.GetValueAt(i), 0);
  }
}

TEST(KStringListTest, GetTextAppendsWithSeparatorsBetweenItems) {
  KStringList list;
  list.Add("a");
  list.Add("b");
  KString out("x:");
  list.GetText(out);
  EXPECT_STREQ(out.Text(), "x:a~b");

  KStringList roundTrip;
  // This text survives the round trip because it does not end in a tilde; "a~" would come back as
  // "a".
  roundTrip.SetText("p~~q~r");
  KString text;
  roundTrip.GetText(text);
  EXPECT_STREQ(text.Text(), "p~~q~r");
}

TEST(KStringListTest, EditingKeepsValuesAndRefusesIndicesPastTheEnd) {
  KStringList list;
  EXPECT_EQ(list.InsertAt(0, "b", 2), 0);
  EXPECT_EQ(list.InsertAt(0, "a", 1), 0);
  EXPECT_EQ(list.InsertAt(99, "c", 3), 2);  // clipped to the count
  // Index 3 equals the count. InsertAt accepts that as an append, but SetStringAt has no item to
  // change and refuses.
  EXPECT_FALSE(list.SetStringAt(3, "x"));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(list.SetItemText(1, "B"));
  EXPECT_EQ(list.GetValueAt(1), 2);
  list.RemoveAt(0);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"B", "c"}));

  KStringList copy(list);
  {
    const auto& same = copy;  // self-assignment, past the compiler's check
    copy = same;
  }  // self-assignment keeps the items
  EXPECT_EQ(Items(copy), Items(list));
  EXPECT_EQ(copy.GetValueAt(0), 2);
  EXPECT_EQ(copy.GetValueAt(1), 3);
  // Emptying the source shows that the copy holds items of its own.
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(copy.GetCount(), 2);
}

}  // namespace
