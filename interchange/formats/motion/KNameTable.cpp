/*
 * Keeps names under integer keys and hands back a text that differs from the others in its bucket.
 * AddUnique cleans the name, then tries numbered candidates with Find until one is free for Store;
 * Remove undoes a Store. Buckets hold slot indexes, so a slot and its bucket entry have to change
 * together. Key 0 marks a free slot and cannot serve as a real key.
 */
#include "interchange/formats/motion/KNameTable.h"

#include <cctype>
#include <cstring>
#include <strings.h>

KNameTable::KNameTable(int bits, int /*growthStep*/)
    : mMask(bits < 1 ? 1u : (bits >= 16 ? 0xFFFFu : (1u << bits) - 1u)), mBuckets(size_t(mMask) + 1) {}

unsigned KNameTable::SumOf(const std::string& text) {
  unsigned sum = 0;
  for (char c : text)
    sum += static_cast<unsigned char>(c);
  return sum;
}

// "a" and "A" have sums 32 apart, so they share a bucket, and clash, only with bits up to 5.
int KNameTable::Find(const std::string& text) const {
  for (int slot : mBuckets[SumOf(text) & mMask]) {
    const std::string& other = mSlots[size_t(slot)].text;
    if (other.size() == text.size() && strcasecmp(other.c_str(), text.c_str()) == 0) return slot;
  }
  return -1;
}

const char* KNameTable::Store(const std::string& text, int key) {
  size_t slot = 0;
  while (slot < mSlots.size() && mSlots[slot].key != 0)
    ++slot;
  if (slot == mSlots.size()) mSlots.emplace_back();
  mSlots[slot].key = key;
  mSlots[slot].text = text;
  mBuckets[SumOf(text) & mMask].push_back(int(slot));
  return mSlots[slot].text.c_str();
}

const char* KNameTable::AddUnique(const char* name, int key) {
  if (!name || !name[0]) return nullptr;
  std::string text(name);
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (text.empty()) text = "Default";
  size_t numberStart = text.size();
  while (numberStart > 0 && isdigit(static_cast<unsigned char>(text[numberStart - 1])))
    --numberStart;
  // The digit of an ending such as ".mp3" is kept out of the number: a second "a.mp3" becomes
  // "a.mp3 1", not "a.mp4".
  if (numberStart < text.size() && numberStart >= 3) {
    const std::string before = text.substr(0, numberStart);
    for (const char* ext : {".mpg", ".mp", ".sd"}) {
      const size_t n = strlen(ext);
      if (before.size() >= n && before.compare(before.size() - n, n, ext) == 0) {
        ++numberStart;
        break;
      }
    }
  }
  if (Find(text) < 0) return Store(text, key);
  std::string base;
  long long n = 1;
  if (numberStart < text.size()) {
    long long value = 0;
    // The limit keeps value within ten digits, so it cannot overflow. Leading zeros are lost: a
    // second "A007" becomes "A8".
    for (size_t i = numberStart; i < text.size() && value < 1000000000LL; ++i)
      value = value * 10 + (text[i] - '0');
    n = value + 1;
    base = text.substr(0, numberStart);
  } else {
    base = text + " ";
  }
  for (;; ++n) {
    const std::string candidate = base + std::to_string(n);
    if (Find(candidate) < 0) return Store(candidate, key);
  }
}

const char* KNameTable::NameOfKey(int key) const {
  for (size_t i = mSlots.size(); i-- > 0;)
    if (mSlots[i].key == key && key != 0) return mSlots[i].text.c_str();
  return nullptr;
}

int KNameTable::KeyOfName(const char* name) const {
  if (!name) return 0;
  const int slot = Find(name);
  return slot < 0 ? 0 : mSlots[size_t(slot)].key;
}

const char* KNameTable::NameAt(int slot) const {
  if (slot < 0 || size_t(slot) >= mSlots.size()) return nullptr;
  return mSlots[size_t(slot)].key == 0 ? "Empty Space" : mSlots[size_t(slot)].text.c_str();
}

bool KNameTable::Remove(const char* name) {
  if (!name) return false;
  const int slot = Find(name);
  if (slot < 0) return false;
  // The bucket is found from the stored text, so its entry has to go before the text is cleared.
  auto& bucket = mBuckets[SumOf(mSlots[size_t(slot)].text) & mMask];
  for (size_t i = 0; i < bucket.size(); ++i)
    if (bucket[i] == slot) {
      bucket.erase(bucket.begin() + long(i));
      break;
    }
  mSlots[size_t(slot)].key = 0;
  mSlots[size_t(slot)].text.clear();
  // Free slots are dropped only at the end; one in the middle waits for Store, so the other slot
  // numbers hold.
  while (!mSlots.empty() && mSlots.back().key == 0)
    mSlots.pop_back();
  return true;
}

void KNameTable::Clear() {
  mSlots.clear();
  for (auto& bucket : mBuckets)
    bucket.clear();
}
