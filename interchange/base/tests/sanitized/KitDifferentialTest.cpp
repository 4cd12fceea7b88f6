// Randomised differential tests of the kit's containers and strings against the
// standard library, built under AddressSanitizer, with counting allocation hooks
// that must balance to zero at the end of every test.

#include "interchange/base/memory/KOrderedSet.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KIntDictionary.h"
#include "interchange/base/strings/KStringDictionary.h"
#include "interchange/base/tests/KitCountingHooks.h"
#include "interchange/base/tests/KitRedBlackCheck.h"
#include "interchange/base/tests/KitStringEdgeCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {
// The key is the pointer's own bits, so nothing is dereferenced. Comparing instead of subtracting
// keeps the sign right for far-apart values, whose difference might not fit an int.
int CompareIntegers(const void* a, const void* b) {
  auto x = reinterpret_cast<intptr_t>(a);
  auto y = reinterpret_cast<intptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Packs an integer into a pointer. Callers pass values of 1 or more, so a stored item is not
// mistaken for the null that stands for "not found".
void* V(intptr_t value) { return reinterpret_cast<void*>(value); }

TEST(KitAsanDifferential, OrderedSetAgainstStdSet) {
  // Declared outside the inner braces, so the set is destroyed before the final count of live
  // blocks is taken.
  KitCountingHooks hooks;
  {
    std::mt19937 random(1234);
    KOrderedSet set(&CompareIntegers, 48);
    std::set<intptr_t> model;
    for (int step = 0; step < 4000; ++step) {
      // With 300 possible keys over 4000 steps, duplicate inserts and erases of missing keys both
      // come up often.
      intptr_t key = intptr_t(random() % 300) + 1;
      switch (random() % 4) {
        case 0:
        case 1: {
          // Inserting a key that is already there must still return a node, with the flag false,
          // just as std::set reports it.
          auto [node, inserted] = set.Insert(V(key));
          ASSERT_NE(node, nullptr);
          ASSERT_EQ(inserted, model.insert(key).second);
          ASSERT_EQ(node->value, V(key));
          break;
        }
        case 2: ASSERT_EQ(set.Erase(V(key)), model.erase(key) == 1); break;
        default: {
          auto* node = set.Find(V(key));
          ASSERT_EQ(node != nullptr, model.count(key) == 1);
          break;
        }
      }
      // The checker's result has to equal the model's size, so a lost or surplus node shows at the
      // step that caused it.
      ASSERT_EQ(KitCheckRedBlack(set, &CompareIntegers), int(model.size()));
      // One block per element and none for the set itself: 120 keys mean 120 live blocks, and an
      // empty set means 0.
      ASSERT_EQ(KitCountingHooks::LiveBlocks(), long(model.size()));
      if (step % 500 == 0) {
        auto expected = model.begin();
        for (auto* node = set.First(); node; node = KOrderedSet::Next(node), ++expected)
          ASSERT_EQ(node->value, V(*expected));
      }
      // 2500 is also a multiple of 500, so the ordered walk above sees the full set just before it
      // is emptied. The remaining steps show that a cleared set can be filled again.
      if (step == 2500) {
        set.Clear();
        model.clear();
      }
    }
  }
  // Whatever the set still held at the closing brace must have been freed by its destructor.
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

// The capacity word after each operation, from the array's documented rules.
template <typename T> void RunPtrArrayDifferential(unsigned seed) {
  std::mt19937 random(seed);
  KPtrArray<T> array;
  std::vector<T> model;
  // Expected capacity in groups of four slots: a word of 3 means room for 12 items. It is tracked
  // apart from the model because the capacity depends on the history of calls, not just on the
  // count.
  int32_t word = 0;
  // Rounds up to whole groups, with a minimum of one: 0 to 4 items give 1, 5 to 8 give 2, 9 gives
  // 3.
  auto groupsFor = [](int n) { return n <= 4 ? 1 : (n + 3) / 4; };
  for (int step = 0; step < 3000; ++step) {
    const int count = int(model.size());
    switch (random() % 7) {
      case 0:
      case 1: {
        // The index can lie up to two past the end. The array must then append and return the
        // position really used: with 3 items, index 5 gives 3.
        int index = int(random() % (count + 3));
        // Items run from 1 to 50, so they fit the narrowest element type tested and differ from
        // the zero of a cleared slot.
        T item = T(random() % 50 + 1);
        // Insertion grows only when every slot is taken, and then doubles: the word goes 0, 1, 2,
        // 4. With 8 items and a word of 2, the next insert makes it 4, or 16 slots.
        if (count == 4 * word) word = word == 0 ? 1 : 2 * word;
        int used = std::min(index, count);
        ASSERT_EQ(array.InsertAt(index, item), used);
        model.insert(model.begin() + used, item);
        break;
      }
      case 2: {
        T item = T(random() % 50 + 1);
        // With duplicates, the first match is the one to go. The word stays as it was, since
        // removal does not give capacity back.
        auto found = std::find(model.begin(), model.end(), item);
        ASSERT_EQ(array.RemoveItem(item), found != model.end());
        if (found != model.end()) model.erase(found);
        break;
      }
      case 3: {
        int n = int(random() % 40);
        ASSERT_NE(array.Resize(n), nullptr);
        // Resize sets the word exactly, so it can shrink as well as grow. Resize(0) still leaves
        // one group, hence the non-null result asserted above.
        word = groupsFor(n);
        model.resize(size_t(n), T(0));
        // Looks past the count, up to the end of the block, because slots in use before a shrink
        // must be zeroed too.
        for (int i = n; i < 4 * word; ++i) {
          ASSERT_EQ(array.GetArray()[i], T(0)) << "position beyond the count not cleared";
        }
        break;
      }
      case 4: {
        int n = int(random() % 40);
        int capacity = array.SetCapacity(n);
        // A request for 0 changes nothing and reports the present capacity. Any other request is
        // exact and may cut items off: with 10 items, SetCapacity(5) keeps 5, sets the word to 2
        // and returns 8.
        if (n != 0) {
          word = groupsFor(n);
          if (n < count) model.resize(size_t(n));
        }
        ASSERT_EQ(capacity, 4 * word);
        break;
      }
      case 5: {
        int k = int(random() % 9);
        int result = array.Grow(k);
        // Grow(0) returns 0, not the count. Otherwise the new count is returned and the added
        // items are zero.
        if (k == 0) {
          ASSERT_EQ(result, 0);
        } else {
          // Growing never lowers the word: 6 items plus 3 need 3 groups, but a word already at 5
          // stays at 5.
          word = std::max(word, groupsFor(count + k));
          model.resize(model.size() + size_t(k), T(0));
          ASSERT_EQ(result, int(model.size()));
        }
        break;
      }
      default: {
        int n = int(random() % 30);
        // Raising the count reserves room when needed and zeroes the new items; lowering it leaves
        // the capacity alone.
        if (n > count) {
          word = std::max(word, groupsFor(n));
          model.resize(size_t(n), T(0));
        } else {
          model.resize(size_t(n));
        }
        array.SetCount(n);
        break;
      }
    }
    ASSERT_EQ(array.GetCount(), int(model.size()));
    ASSERT_EQ(array.GetCapacityWord(), word) << "step " << step;
    for (int i = 0; i < array.GetCount(); ++i)
      ASSERT_EQ(array.GetAt(i), model[size_t(i)]);
    // All items share one block, which exists exactly when the word is above zero, even if the
    // array is empty.
    ASSERT_EQ(KitCountingHooks::LiveBlocks(), word > 0 ? 1 : 0);
  }
  // The copy and the original are both destroyed on return, so the caller's check for zero live
  // blocks covers the assignment too.
  KPtrArray<T> copy;
  copy = array;
  ASSERT_EQ(copy.GetCount(), array.GetCount());
}

TEST(KitAsanDifferential, PtrArrayCapacityRuleAgainstVector) {
  KitCountingHooks hooks;
  // Element sizes of 4, 8 and 1 bytes exercise the same rules. Checking for zero after each run
  // ties a leak to one size.
  RunPtrArrayDifferential<int32_t>(7);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
  RunPtrArrayDifferential<int64_t>(8);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
  RunPtrArrayDifferential<uint8_t>(9);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string text) {
  for (char& c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(KitAsanDifferential, IntDictionaryAgainstMultimap) {
  KitCountingHooks hooks;
  {
    std::mt19937 random(7);
    KIntDictionary dictionary(5);
    std::multimap<uint32_t, intptr_t> model;
    for (int step = 0; step < 4000; ++step) {
      // Keys on both sides of the signed range, so the unsigned order shows.
      const uint32_t key = uint32_t(int32_t(random() % 64) - 32);
      // Just 16 values are spread over 64 keys, so one value often sits under several keys, which
      // the RemoveValue case needs.
      const intptr_t value = intptr_t(random() % 16) + 1;
      switch (random() % 5) {
        case 0:
        case 1:
          ASSERT_TRUE(dictionary.Add(key, V(value)));
          model.emplace(key, value);
          break;
        case 2: {
          int index = -2;
          void* found = dictionary.Find(key, &index);
          // A key may hold several values and the test does not prescribe which one Find picks:
          // any value stored under the key passes. For an absent key only null does.
          auto range = model.equal_range(key);
          ASSERT_EQ(index >= 0, range.first != range.second);
          bool among = range.first == range.second && found == nullptr;
          for (auto it = range.first; it != range.second; ++it)
            among = among || V(it->second) == found;
          ASSERT_TRUE(among);
          break;
        }
        case 3: {
          // Find runs before Remove to learn which of several duplicates is expected to go, so
          // that the model can drop the same value.
          void* found = dictionary.Find(key);
          auto range = model.equal_range(key);
          ASSERT_EQ(dictionary.Remove(key), range.first != range.second);
          for (auto it = range.first; it != range.second; ++it)
            if (V(it->second) == found) {
              // Erasing invalidates the iterator, so the loop must stop here. That also limits the
              // removal to one entry when the same pair was added twice.
              model.erase(it);
              break;
            }
          break;
        }
        // RemoveValue takes out every entry with the value, whatever its key. The model steps on
        // through the iterator erase returns, as the erased one is no longer usable.
        default: {
          bool any = false;
          for (auto it = model.begin(); it != model.end();)
            if (it->second == value) {
              it = model.erase(it);
              any = true;
            } else {
              ++it;
            }
          ASSERT_EQ(dictionary.RemoveValue(V(value)), any);
          break;
        }
      }
      ASSERT_EQ(dictionary.GetCount(), int(model.size()));
      // Entries must come out in unsigned key order: -32 is stored as 4294967264 and so follows
      // 31. Just the keys are compared, since the order among duplicates is left open.
      auto expected = model.begin();
      for (int i = 0; i < dictionary.GetCount(); ++i, ++expected) {
        uint32_t at = 0;
        dictionary.GetAt(i, &at);
        ASSERT_EQ(at, expected->first);
      }
    }
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KitAsanDifferential, StringDictionaryAgainstMultimap) {
  KitCountingHooks hooks;
  {
    std::mt19937 random(99);
    KStringDictionary dictionary(3);
    std::multimap<std::string, intptr_t> model;  // keyed by lower case
    // Ten spellings make eight keys, as "alpha" and "gamma" each appear in two cases. "a" and "B"
    // are also prefixes of longer words, which a comparison that stops too early would confuse.
    const char* words[] = {"alpha", "Alpha", "beta", "GAMMA", "gamma", "delta", "Epsilon", "zeta", "a", "B"};
    for (int step = 0; step < 3000; ++step) {
      std::string word = words[random() % 10];
      switch (random() % 4) {
        case 0:
        case 1: {
          // The step number makes each value unique, so a found value identifies a single entry.
          intptr_t value = intptr_t(step + 1);
          ASSERT_TRUE(dictionary.Add(word.c_str(), V(value)));
          model.emplace(Lower(word), value);
          break;
        }
        case 2: {
          // Starting at -2 shows that a miss really writes -1 and does not just leave the variable
          // alone.
          int index = -2;
          void* value = dictionary.Find(word.c_str(), &index);
          auto range = model.equal_range(Lower(word));
          if (range.first == range.second) {
            ASSERT_EQ(value, nullptr);
            ASSERT_EQ(index, -1);
          } else {
            bool among = false;
            for (auto it = range.first; it != range.second; ++it)
              among = among || V(it->second) == value;
            ASSERT_TRUE(among);
            ASSERT_GE(index, 0);
          }
          break;
        }
        default: {
          int index = -1;
          // The value found first names the entry the model has to drop after the removal.
          void* value = dictionary.Find(word.c_str(), &index);
          bool removed = dictionary.Remove(word.c_str());
          auto range = model.equal_range(Lower(word));
          ASSERT_EQ(removed, range.first != range.second);
          for (auto it = range.first; it != range.second; ++it)
            if (V(it->second) == value) {
              model.erase(it);
              break;
            }
          break;
        }
      }
      ASSERT_EQ(dictionary.GetCount(), int(model.size()));
      const char* previous = nullptr;
      for (int i = 0; i < dictionary.GetCount(); ++i) {
        const char* key = nullptr;
        dictionary.GetAt(i, &key);
        if (previous) {
          // Neighbours may compare equal, because duplicates and spellings that differ only in
          // case sit side by side.
          ASSERT_LE(KFbxCompareIgnoreCase(previous, key), 0);
        }
        previous = key;
      }
      // One block for the entries plus one key copy per entry.
      ASSERT_EQ(KitCountingHooks::LiveBlocks(), long(model.size()) + (dictionary.GetCapacity() > 0 ? 1 : 0));
    }
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

// Reference replacement: scan left to right, resume after the inserted text.
std::string ReplaceAllReference(std::string text, const std::string& from, const std::string& to, bool& replaced) {
  replaced = false;
  // An empty pattern matches at every position, so without this return the loop below would not
  // end.
  if (from.empty()) return text;
  size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    // Skipping the inserted text keeps it from being matched again; replacing "a" by "aa" would
    // otherwise go on forever.
    position += to.size();
    replaced = true;
  }
  return text;
}

TEST(KitAsanDifferential, StringEdgeCasesAndRandomisedOperations) {
  KitCountingHooks hooks;
  // Run under the same hooks, so the allocation total checked at the end includes these fixed
  // cases.
  KitCheckStringEdgeCases();
  KitCheckStringReplacement();

  std::mt19937 random(42);
  // Few characters make matches frequent. The modulus of 5 used below leaves out the terminating
  // zero.
  const char alphabet[] = "ab ,\t";
  // The length limit is inclusive and 0 is possible, so empty texts, patterns and replacements all
  // occur.
  auto randomText = [&](int maximum) {
    std::string text;
    int length = int(random() % (maximum + 1));
    for (int i = 0; i < length; ++i)
      text += alphabet[random() % 5];
    return text;
  };
  for (int step = 0; step < 3000; ++step) {
    std::string text = randomText(12);
    std::string from = randomText(2);
    std::string to = randomText(3);
    KString kit(text.c_str());
    bool expectedReplaced = false;
    std::string expected = ReplaceAllReference(text, from, to, expectedReplaced);
    ASSERT_EQ(kit.ReplaceAll(from.c_str(), to.c_str()), expectedReplaced);
    ASSERT_EQ(std::string(kit.Text()), expected);

    // Starts reach 14 while texts end at 12 characters, so searches from beyond the end are
    // covered.
    int start = int(random() % 15);
    size_t found = text.find(from, size_t(start));
    int kitFound = KString(text.c_str()).Find(from.c_str(), start);
    if (start > int(text.size())) {
      ASSERT_EQ(kitFound, -1);
    } else {
      // An empty pattern is found at the start itself, even at the very end: in "ab" from 2 the
      // answer is 2, while from 3 it is -1.
      ASSERT_EQ(kitFound, found == std::string::npos ? -1 : int(found));
    }

    int count = int(random() % 15);
    KString source(text.c_str());
    // substr throws when the start is past the end, so the model supplies the empty string that
    // Mid must return there.
    std::string mid = start <= int(text.size()) ? text.substr(size_t(start), size_t(count)) : "";
    ASSERT_EQ(std::string(source.Mid(start, count).Text()), mid);
    ASSERT_EQ(std::string(source.Left(count).Text()), text.substr(0, size_t(count)));
    // The count is clamped first, as the subtraction is unsigned: 3 characters with a count of 5
    // must give the whole text.
    ASSERT_EQ(std::string(source.Right(count).Text()), text.substr(text.size() - std::min(text.size(), size_t(count))));
    // Empty pieces are not tokens: "a,,b" may not yield an empty one between the commas. Asking
    // for the token one past the last gives an empty string.
    int tokens = source.CountTokens(",");
    int nonEmpty = 0;
    for (int i = 0; i < tokens; ++i)
      nonEmpty += source.GetToken(i, ",").IsEmpty() ? 0 : 1;
    ASSERT_EQ(nonEmpty, tokens);
    ASSERT_TRUE(source.GetToken(tokens, ",").IsEmpty());
  }
  // KString storage is the standard allocator's: the kit hooks saw nothing.
  EXPECT_EQ(KitCountingHooks::TotalAllocations(), 0);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
