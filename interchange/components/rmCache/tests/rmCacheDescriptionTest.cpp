/*
 * Writes cache descriptions as XML, reads them back, and pins down what each direction accepts.
 * The save tests compare the exact text, then check that a refused or failed save leaves the
 * folder as it was. The load tests feed handwritten documents to separate the errors that fail a
 * load from the oddities that fall back to a default. Each test works in its own scratch folder,
 * and xmllint, where installed, gives a second opinion on whether the output is well formed.
 */
#include "interchange/components/rmCache/rmCacheDescription.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/components/iff/tests/IffTestSupport.h"

namespace {

namespace fs = std::filesystem;

class CacheDescriptionTest : public ::testing::Test {
protected:
  std::string Path(const char* name) const { return scratch_.path(name); }
  std::string Write(const char* name, const std::string& text) const {
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the path is returned.
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
  static std::string Slurp(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void ExpectWellFormed(const std::string& p) {
    // GTEST_SKIP returns from this helper alone, so the calling test goes on with its remaining
    // checks.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
    EXPECT_EQ(std::system(("xmllint --noout --nonet '" + p + "'").c_str()), 0) << p;
  }

  IffScratch scratch_;
};

TEST_F(CacheDescriptionTest, SaveAndLoadRoundTrip) {
  const std::string p = Path("c.xml");
  rmCacheDescription d(p);
  d.setLayout(kRmCacheOneFile);
  d.setTimeRange(250, 1000);
  d.setTimePerFrame(200);
  d.setVersion("2.0");
  // Holds <, & and quotes, which the writer has to escape and the reader has to turn back.
  d.addExtra("a < b & \"c\"");
  d.addExtra("second");
  d.addChannelInfo("pts", kRmCacheFloatVectorArray, "Points", kRmCacheRegular, 250, 250, 1000);
  d.addChannelInfo("odd", kRmCacheFloatArray, "Weights", kRmCacheIrregular, 0, 300, 900);
  ASSERT_TRUE(d.save());
  ExpectWellFormed(p);
  const std::string text = Slurp(p);
  EXPECT_NE(text.find("<Brinmark_Cache_File>"), std::string::npos);
  EXPECT_NE(text.find("<cacheType Type=\"OneFile\"/>"), std::string::npos);
  EXPECT_NE(text.find("<time Range=\"250-1000\"/>"), std::string::npos);
  // Channel elements are numbered from 0, so the second one is channel1. The whole element is
  // matched as text, which makes attribute order part of the check.
  EXPECT_NE(text.find("<channel1 ChannelName=\"odd\" ChannelType=\"UnknownData\" ChannelInterpretation=\"Weights\" "
                      "SamplingType=\"Irregular\" SamplingRate=\"0\" StartTime=\"300\" EndTime=\"900\"/>"),
            std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(p + ".part"));

  rmCacheDescription r(p);
  ASSERT_TRUE(r.load());
  EXPECT_EQ(r.layout(), kRmCacheOneFile);
  EXPECT_TRUE(r.rangeSet());
  EXPECT_EQ(r.rangeStart(), 250);
  EXPECT_EQ(r.rangeEnd(), 1000);
  EXPECT_EQ(r.timePerFrame(), 200);
  EXPECT_EQ(r.version(), "2.0");
  ASSERT_EQ(r.extraCount(), 2);
  EXPECT_EQ(r.extra(0), "a < b & \"c\"");
  // Valid indices are 0 and 1; the one past the end gives an empty optional and not an empty
  // string.
  EXPECT_FALSE(r.extra(2).has_value());
  ASSERT_EQ(r.channelCount(), 2);
  std::string s;
  int k = -1;
  EXPECT_TRUE(r.channelName(0, s));
  EXPECT_EQ(s, "pts");
  EXPECT_TRUE(r.channelKind(0, k));
  EXPECT_EQ(k, kRmCacheFloatVectorArray);
  EXPECT_TRUE(r.channelKind(1, k));
  EXPECT_EQ(k, kRmCacheUnknownData);  // kind 5 is written as UnknownData
  EXPECT_EQ(r.channelSamplingType(1), kRmCacheIrregular);
  EXPECT_EQ(r.channelSamplingRate(0), 250);
  EXPECT_EQ(r.channelStartTime(1), 300);
  EXPECT_EQ(r.channelEndTime(1), 900);
  // Out of range answers.
  EXPECT_FALSE(r.channelName(2, s));
  EXPECT_FALSE(r.channelKind(-1, k));
  EXPECT_FALSE(r.channelInterpretation(2, s));
  // A bad index is not reported the same way everywhere: the getters with an output argument
  // return false, the sampling type answers 1, and the rate and times answer -1.
  EXPECT_EQ(r.channelSamplingType(2), 1);
  EXPECT_EQ(r.channelSamplingRate(2), -1);
  EXPECT_EQ(r.channelStartTime(2), -1);
  EXPECT_EQ(r.channelEndTime(2), -1);
}

TEST_F(CacheDescriptionTest, SaveEdgeCases) {
  rmCacheDescription empty(Path("e.xml"));
  ASSERT_TRUE(empty.save());
  ExpectWellFormed(Path("e.xml"));
  const std::string text = Slurp(Path("e.xml"));
  EXPECT_EQ(text.find("<time"), std::string::npos);  // no range set
  EXPECT_NE(text.find("<Channels/>"), std::string::npos);
  // The default of 250 is written even though it was never set, unlike the time range, which is
  // left out.
  EXPECT_NE(text.find("TimePerFrame=\"250\""), std::string::npos);

  rmCacheDescription badLayout(Path("l.xml"));
  // 3 is not a known layout. The save is refused and no file appears.
  badLayout.setLayout(3);
  EXPECT_FALSE(badLayout.save());
  EXPECT_FALSE(fs::exists(Path("l.xml")));

  rmCacheDescription badSampling(Path("s.xml"));
  // The fourth argument, the sampling type, is 2 here, which the writer refuses in the same way.
  badSampling.addChannelInfo("c", 1, "x", 2, 1, 0, 0);
  EXPECT_FALSE(badSampling.save());
  EXPECT_FALSE(fs::exists(Path("s.xml")));

  // A failed write fails the save and leaves nothing behind.
  rmCacheDescription noFolder(Path("missing/d.xml"));
  // A missing folder is not created by the save.
  EXPECT_FALSE(noFolder.save());
}

// What is beside the description stays: a file of the user's at the name
// the save used to write under first ("<path>.part") and a link there to a
// file elsewhere are neither written nor removed. A save that cannot be
// written whole (past the file size limit) keeps the description that was
// there and leaves nothing beside it.
TEST_F(CacheDescriptionTest, SaveKeepsWhatIsBesideTheFile) {
  const std::string victim = Write("victim.txt", "the user's");
  Write("c.xml.part", "notes");
  // Writing through this link would change victim.txt, and removing it would drop the link itself;
  // both are checked below.
  fs::create_symlink(victim, Path("d.xml.part"));
  const auto listing = [this] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.dir()))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  };
  // c.xml has a plain file at its .part name and d.xml has a link, so both kinds of neighbour are
  // exercised.
  for (const char* name : {"c.xml", "d.xml"}) {
    rmCacheDescription d(Path(name));
    d.setVersion("2.0");
    d.addChannelInfo("pts", kRmCacheFloatVectorArray, "Points", kRmCacheRegular, 250, 250, 1000);
    ASSERT_TRUE(d.save()) << name;
    rmCacheDescription r(Path(name));
    ASSERT_TRUE(r.load()) << name;
    EXPECT_EQ(r.channelCount(), 1) << name;
  }
  EXPECT_EQ(Slurp(Path("c.xml.part")), "notes");
  EXPECT_EQ(Slurp(victim), "the user's");
  EXPECT_TRUE(fs::is_symlink(Path("d.xml.part")));
  const std::vector<std::string> names = {"c.xml", "c.xml.part", "d.xml", "d.xml.part", "victim.txt"};
  // Comparing the full listing also catches a temporary file left under a name the test does not
  // know.
  EXPECT_EQ(listing(), names);

  const std::string before = Slurp(Path("c.xml"));
  rmCacheDescription large(Path("c.xml"));
  // 256 KiB against the 16 KiB limit set below, so the write has to fail part of the way through.
  large.addExtra(std::string(256 * 1024, 'x'));
  struct rlimit unlimited {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  // Only the soft limit is lowered. Keeping the hard limit lets the process raise the soft one
  // again without privileges.
  const struct rlimit small = {16 * 1024, unlimited.rlim_max};
  // Crossing the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns into a
  // write error that save() can report.
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = large.save();
  // Limit and signal handling are restored before anything is checked, so that test output is not
  // itself cut by the limit. That is why the result waits in a variable.
  setrlimit(RLIMIT_FSIZE, &unlimited);
  std::signal(SIGXFSZ, previousSignal);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Slurp(Path("c.xml")), before);
  EXPECT_EQ(listing(), names);
}

// One document and its outcome. The channel count is checked for failed loads too, since a failure
// does not empty the description.
struct LoadCase {
  const char* name;
  const char* body;  // children of the root
  const char* root;
  bool loads;
  int channels;
};

TEST_F(CacheDescriptionTest, LoadRows) {
  const char* kChannel = R"(<c ChannelName="n" ChannelType="Double" ChannelInterpretation="i" SamplingType="Regular" )"
                         R"(SamplingRate="1" StartTime="2" EndTime="3"/>)";
  // The table keeps the pointer from c_str(), so this string has to outlive the rows.
  const std::string channels = std::string("<Channels>") + kChannel + "</Channels>";
  // An unknown element is skipped, but a known one lacking its attribute fails the load. In the
  // last row the first channel is complete and stays, while b lacks its name, so the load fails
  // with one channel in place.
  const LoadCase cases[] = {
      {"other root name", "<cacheType Type=\"OneFile\"/>", "Varrel_Cache_File", true, 0},
      {"wrong root", "", "Cache", false, 0},
      {"unknown layout", "<cacheType Type=\"Many\"/>", "Brinmark_Cache_File", false, 0},
      {"cacheType without Type", "<cacheType/>", "Brinmark_Cache_File", false, 0},
      {"time without Range", "<time/>", "Brinmark_Cache_File", false, 0},
      {"version missing", "<cacheVersion/>", "Brinmark_Cache_File", false, 0},
      {"unknown elements ignored", "<other a=\"1\"/>", "Brinmark_Cache_File", true, 0},
      {"any channel element name", channels.c_str(), "Brinmark_Cache_File", true, 1},
      {"channel attribute missing",
       "<Channels><a ChannelName=\"n\" ChannelType=\"Double\" ChannelInterpretation=\"i\" SamplingType=\"Regular\" "
       "SamplingRate=\"1\" StartTime=\"2\" EndTime=\"3\"/><b ChannelType=\"Double\"/></Channels>",
       "Brinmark_Cache_File", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p =
        Write("l.xml", std::string("<?xml version=\"1.0\"?><") + c.root + ">" + c.body + "</" + c.root + ">");
    rmCacheDescription d(p);
    EXPECT_EQ(d.load(), c.loads);
    EXPECT_EQ(d.channelCount(), c.channels);
  }
  rmCacheDescription missing(Path("none.xml"));
  EXPECT_FALSE(missing.load());
  // The text ends inside a tag, so the parser itself fails before any element can be judged.
  rmCacheDescription malformed(Write("m.xml", "<Brinmark_Cache_File><cacheType"));
  EXPECT_FALSE(malformed.load());
}

TEST_F(CacheDescriptionTest, LoadValues) {
  const std::string p = Write("v.xml", R"(<?xml version="1.0"?>
<Brinmark_Cache_File>
  <cacheType Type="OneFilePerFrame"/>
  <cacheVersion Version="2.0"/>
  <extra>x &amp; y</extra>
  <cacheType Type="OneFile"/>
  <Channels>
    <channel0 ChannelName="a" ChannelType="Strange" ChannelInterpretation="p" SamplingType="regular"
              SamplingRate="250" StartTime="0" EndTime="x"/>
  </Channels>
</Brinmark_Cache_File>)");
  rmCacheDescription d(p);
  // Values that make no sense do not fail the load as long as the attributes are present: Strange,
  // regular and x all pass and are replaced by the defaults checked below.
  ASSERT_TRUE(d.load());
  EXPECT_EQ(d.layout(), kRmCacheOneFile);  // the last cacheType wins
  EXPECT_FALSE(d.rangeSet());
  // timePerFrame() falls back to the default, so hasTimePerFrame() is what tells a stored value
  // from an absent one.
  EXPECT_FALSE(d.hasTimePerFrame());
  EXPECT_EQ(d.timePerFrame(), kRmCacheDefaultTimePerFrame);
  EXPECT_EQ(d.extra(0), "x & y");
  int k = -1;
  ASSERT_TRUE(d.channelKind(0, k));
  EXPECT_EQ(k, kRmCacheUnknownData);                       // unknown name reads as 0
  EXPECT_EQ(d.channelSamplingType(0), kRmCacheIrregular);  // lower case is not "Regular"
  EXPECT_EQ(d.channelEndTime(0), 0);                       // did not scan: unchanged
}

TEST_F(CacheDescriptionTest, LoadExpandsNoExternalEntities) {
  const std::string secret = Write("secret.txt", "SECRET");
  // The DOCTYPE declares s as an external entity naming the file above, and the extra refers to
  // it. Expanding it would bring that file's text into the description.
  const std::string p =
      Write("x.xml", "<?xml version=\"1.0\"?><!DOCTYPE Brinmark_Cache_File [<!ENTITY s SYSTEM \"" + secret +
                         "\">]><Brinmark_Cache_File><extra>&s;</extra></Brinmark_Cache_File>");
  rmCacheDescription d(p);
  // The result is ignored because refusing the document and loading it without the text are both
  // acceptable; with no extras the loop has nothing to check.
  d.load();
  for (int i = 0; i < d.extraCount(); ++i)
    EXPECT_EQ(d.extra(i)->find("SECRET"), std::string::npos);
}

}  // namespace
