/*
 * Checks how the name server hands out unique names and how version strings compare. A free name
 * comes back unchanged, while a taken one gets a numbered suffix from a counter kept for that base
 * name, starting at 2. Used names and counters are separate state, so releasing a name does not
 * turn its counter back. Version strings are ordered by their numbers and not as text.
 */
#include "database/elements/CdnNameServer.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

TEST(NameServer, SuffixesFollowTheCounterOfTheBase) {
  CdnNameServer names;
  EXPECT_EQ(names.MakeUnique("Shot"), CdnString("Shot"));
  EXPECT_EQ(names.MakeUnique("Shot"), CdnString("Shot_2"));
  EXPECT_EQ(names.MakeUnique("Shot"), CdnString("Shot_3"));
  EXPECT_EQ(names.MakeUnique("shot"), CdnString("shot"));  // case matters
  // Shot_2 is taken by now, so it acts as a base of its own and its suffixes start at 2 again.
  EXPECT_EQ(names.MakeUnique("Shot_2"), CdnString("Shot_2_2"));
}

TEST(NameServer, TakenSuffixesAreSkippedAndTheCounterMovesPastThem) {
  CdnNameServer names;
  names.MakeUnique("Shot");
  names.MakeUnique("Shot_2");  // taken by hand, no counter for Shot yet
  EXPECT_EQ(names.GetCounter("Shot"), -1);
  // With no counter the search starts at 2, finds Shot_2 taken and settles on 3, which leaves 4 as
  // the next number to try.
  EXPECT_EQ(names.MakeUnique("Shot"), CdnString("Shot_3"));
  EXPECT_EQ(names.GetCounter("Shot"), 4);
}

TEST(NameServer, ReleasedSuffixComesBackOnlyAfterClearCounters) {
  CdnNameServer names;
  names.MakeUnique("Shot");
  names.MakeUnique("Shot");  // Shot_2, counter 3
  EXPECT_TRUE(names.Release("Shot_2"));
  EXPECT_FALSE(names.Release("Shot_2"));
  EXPECT_EQ(names.MakeUnique("Shot"), CdnString("Shot_3"));
  names.Release("Shot_3");
  // Only the counters go: Shot stays used, so the next request still needs a suffix but searches
  // from 2 again.
  names.ClearCounters();
  EXPECT_TRUE(names.IsUsed("Shot"));
  EXPECT_EQ(names.MakeUnique("Shot"), CdnString("Shot_2"));
}

TEST(NameServer, MakeSuffixedFromAGivenNumberDoesNotRecord) {
  CdnNameServer names;
  EXPECT_EQ(names.MakeSuffixed("Cam", 7), CdnString("Cam_7"));
  EXPECT_FALSE(names.IsUsed("Cam_7"));
  EXPECT_EQ(names.GetCounter("Cam"), 8);
}

struct VersionCase {
  const char* a;
  const char* b;
  bool less, equal;
};

TEST(VersionString, ComparesNumberByNumber) {
  // Text order would put 1.10.0 before 1.2.3 and 0.9.10 before 0.9.9. A missing last number counts
  // as 0, so 1.1 equals 1.1.0.
  const VersionCase cases[] = {
      {"1.2.3", "1.2.3", false, true}, {"1.2.3", "1.10.0", true, false}, {"2.0.0", "1.99.99", false, false},
      {"1.1", "1.1.0", false, true},   {"1.1.9", "1.2", true, false},    {"0.9.10", "0.9.9", false, false},
  };
  for (const VersionCase& c : cases) {
    const CdnStringVer a(CdnString(c.a)), b(CdnString(c.b));
    EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
    EXPECT_EQ(a == b, c.equal) << c.a << " == " << c.b;
    EXPECT_EQ(a <= b, c.less || c.equal) << c.a << " <= " << c.b;
    EXPECT_EQ(a > b, !c.less && !c.equal) << c.a << " > " << c.b;
    EXPECT_EQ(a >= b, !c.less) << c.a << " >= " << c.b;
  }
  int major = 0, minor = 0, patch = 0;
  // Comparison accepts two numbers, but Parse needs all three.
  EXPECT_FALSE(CdnStringVer(CdnString("3.4")).Parse(major, minor, patch));
  EXPECT_TRUE(CdnStringVer(CdnString("3.4.5")).Parse(major, minor, patch));
  EXPECT_EQ(patch, 5);
}

}  // namespace
