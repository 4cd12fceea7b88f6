// Loading the database from a scene document: the file branches (gzip,
// plain UTF-16LE, byte-order mark) and the temporary file, the round trip
// through a save, the version rules on fixtures made UTF-16LE by iconv, id
// shifting between two loads, merging, side files and outside input, and the
// search for missing referenced files with a small cloud receiver.
#include "TestFolder.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnReferencedFile.h"
#include "database/io/CdnSaveWriters.h"
#include "framework/CdnTempFiles.h"

#include <QtCore/QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace zp;

namespace database_load_test {
namespace {

namespace fs = std::filesystem;
using database_test::TempFolder;

// Widens byte by byte, so only ASCII text comes out as the same characters. The names and paths
// the tests build are meant to stay within that; CloudReceiver::Narrow goes the other way.
CdnString S(const std::string& text) { return CdnString(std::u16string(text.begin(), text.end())); }

// A file that cannot be opened gives an empty string instead of an exception, so a missing file
// shows up as a failed comparison in the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Replaces an existing file. The parent folder has to exist already, because ofstream creates
// none; callers that write into a new folder create it first.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A fixture text file made UTF-16LE (no byte-order mark) by iconv.
std::string Utf16Fixture(const TempFolder& folder, const std::string& name) {
  const std::string target = folder / name;
  const std::string command =
      "iconv -f UTF-8 -t UTF-16LE '" + std::string(DN_TEST_DATA_DIR) + "/" + name + "' > '" + target + "'";
  // EXPECT and not ASSERT, here and in SaveText: the fatal form returns without a value and so
  // compiles only in functions returning void. A failed conversion still returns the path, and the
  // load that follows then fails too.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return target;
}

// Saves a copy of the temporary folder setting and points it at a private
// folder, so that the loader's temporaries can be counted.
struct PrivateTemp {
  explicit PrivateTemp(const std::string& folder) : path(folder) {
    // The folder has to exist before the setting names it, and Leftovers would throw on a missing
    // one.
    fs::create_directories(folder);
    SetTempDirectory(S(folder));
  }
  // Puts in an empty string, not the value from before construction, so only one PrivateTemp
  // should be alive at a time.
  ~PrivateTemp() { SetTempDirectory(CdnString()); }
  // Counts files that still have content rather than files as such, since the names handed out
  // remain as empty files. Looks only at the top level of the folder.
  std::size_t Leftovers() const {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(path))
      n += entry.file_size() > 0 ? 1 : 0;
    return n;
  }
  std::string path;
};

// The locator has no id yet; it can be looked up by one after AddLocator. Only x varies between
// the fixture's locators, and colour decides whether hasColour and the three components are set at
// all.
CdnLocator* NewLocator(const std::string& name, double x, bool colour) {
  auto* locator = new CdnLocator;
  locator->SetName(S(name));
  locator->type = 2;
  locator->origin = CdnLocator::UserMade;
  locator->hasPosition = true;
  locator->position = CdnVect3<double>(x, 2.5, -1);
  if (colour) {
    locator->hasColour = true;
    locator->colour[0] = 10;
    locator->colour[1] = 20;
    locator->colour[2] = 30;
  }
  return locator;
}

// The order of the calls matters: tests find "Corner" as kFirstElementId and the second key frame
// as serial 2. A new element put in front of these would shift both look-ups.
void FillFixture(CdnDatabase& db) {
  db.AddLocator(NewLocator("Corner", 1, true), false);
  db.AddLocator(NewLocator("Door", 2, false), false);
  db.AddLocator(NewLocator("Roof", 3, true), false);
  // Key frames whose orientation survives the degrees of the document.
  db.AddKeyFrame(new CdnKeyFrame(0, CdnVect3<double>(1, 2, 3), 45, CdnVect4<double>(0, 0, 0, 1)), false);
  // A unit quaternion, as 0.36 + 0.64 = 1, turning about the y axis alone.
  db.AddKeyFrame(new CdnKeyFrame(25, CdnVect3<double>(-1, 0.5, 7), 60, CdnVect4<double>(0, 0.6, 0, 0.8)), false);
}

// With copyMode false the file on disk is gzip, with true it is plain UTF-16LE. The returned text
// comes from the save itself and not from the file, so callers can compare two saves without
// unpacking them. Narrowing each unit to one char keeps ASCII only.
std::string SaveText(CdnDatabase& db, const std::string& path, bool copyMode, bool sideFiles = false) {
  CdnString text;
  EXPECT_TRUE(db.SaveToFile(S(path), TexturePng, -1, copyMode, false, &text, sideFiles));
  std::string narrow;
  for (char16_t c : text.Text())
    narrow.push_back(static_cast<char>(c));
  return narrow;
}

// The document text with the path attribute reduced to its file name, so
// that saves to two places compare.
std::vector<std::int32_t> LocatorIds(CdnDatabase& db) {
  std::vector<std::int32_t> ids;
  // Ids come in iterator order and are not sorted, so comparing two of these lists also compares
  // the order of the locators.
  for (auto it = db.GetLocatorIterator(); !it.IsDone(); it.Next())
    ids.push_back(it.Current()->GetId());
  return ids;
}

// One fixture is brought into four forms on disk, and each must load to the same three locators.
// The private temporary folder has to be set before the first load, or the loader's files would
// land where Leftovers does not look.
TEST(DatabaseLoad, FileBranchesAndTheTemporaryFileIsDeleted) {
  TempFolder folder;
  PrivateTemp temp(folder / "tmp");
  CdnDatabase source(false);
  FillFixture(source);
  const std::string gz = folder / "gz.prj";
  const std::string plain = folder / "plain.dnml";
  SaveText(source, gz, false);
  SaveText(source, plain, true);
  ASSERT_EQ(ReadFile(gz).substr(0, 2), std::string("\x1f\x8b", 2));
  // The explicit length is needed because the text holds zero bytes; without it the string would
  // end after "<". The pattern shows two-byte units, low byte first, with no byte-order mark in
  // front.
  ASSERT_EQ(ReadFile(plain).substr(0, 4), std::string("<\0?\0", 4));
  const std::string bom = folder / "bom.dnml";
  WriteFile(bom, std::string("\xff\xfe", 2) + ReadFile(plain));
  const std::string utf8 = folder / "utf8.dnml";
  // The encoding named in the XML declaration is changed along with the bytes; otherwise the
  // document would announce UTF-16 while holding UTF-8.
  ASSERT_EQ(
      std::system(("iconv -f UTF-16LE -t UTF-8 '" + plain + "' | sed 's/UTF-16/UTF-8/' > '" + utf8 + "'").c_str()), 0);

  for (const std::string& path : {gz, plain, bom, utf8}) {
    SCOPED_TRACE(path);
    CdnDatabase db(false);
    ASSERT_TRUE(db.LoadDocument(S(path), -1, nullptr));
    EXPECT_EQ(LocatorIds(db).size(), 3u);
    EXPECT_EQ(db.GetDocumentPath(), S(path));
    // Every name handed out stays as an empty file; none keeps content.
    EXPECT_EQ(temp.Leftovers(), 0u);
  }
  CdnDatabase db(false);
  const std::string damaged = folder / "damaged.prj";
  // Forty bytes keep the gzip signature but cut the compressed data short, so the file is taken
  // for gzip and fails while being unpacked. That is the case where a half-written temporary could
  // be left behind, hence the count afterwards.
  WriteFile(damaged, ReadFile(gz).substr(0, 40));
  EXPECT_FALSE(db.LoadDocument(S(damaged), -1, nullptr));
  EXPECT_FALSE(db.LoadDocument(S(folder / "missing.prj"), -1, nullptr));
  EXPECT_EQ(temp.Leftovers(), 0u);
}

// Both saves go to the same path and use the same application name, because the root element
// carries both as attributes and the texts would differ there for no other reason.
TEST(DatabaseLoad, SavedLoadedAndSavedAgainIsByteIdentical) {
  TempFolder folder;
  const std::string path = folder / "round.prj";
  CdnDatabase source(false);
  FillFixture(source);
  source.SetApplicationName(S("Test 1"));
  const std::string first = SaveText(source, path, false);
  CdnDatabase loaded(false);
  loaded.SetApplicationName(S("Test 1"));
  ASSERT_TRUE(loaded.LoadDocument(S(path), -1, nullptr));
  const std::string second = SaveText(loaded, path, false);
  EXPECT_EQ(first, second);
  EXPECT_EQ(LocatorIds(source), LocatorIds(loaded));
  const CdnLocator* corner = loaded.GetLocator(kFirstElementId);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->colour[2], 30);
  EXPECT_EQ(corner->origin, CdnLocator::UserMade);
  const CdnKeyFrame* key = loaded.GetKeyFrame(MakeElementId(KindKeyFrame, 2));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->time, 25);
  // The sign is dropped because a quaternion and its negative are the same rotation, and the
  // tolerance allows for the rounding on the way through degrees.
  EXPECT_NEAR(std::abs(key->orientation.y), 0.6, 1e-5);
}

TEST(DatabaseLoad, SideFilesAreFoundThroughTheirCrossReferences) {
  TempFolder folder;
  const std::string path = folder / "side.prj";
  CdnDatabase source(false);
  FillFixture(source);
  // Automatically matched locators go to "loc.tmp".
  source.GetLocator(kFirstElementId)->origin = CdnLocator::AutoMatched;
  // The kernel records the side files as cross-references.
  for (std::int32_t kind : {3, 5}) {
    // Kind 3 stands for the locator side file and kind 5 for the colour side file. The url is
    // given without a folder so that the check on the storage prefix further down has something to
    // act on.
    auto* xref = new CdnXreference(kind);
    xref->SetUrl(S(kind == 3 ? "loc.tmp" : "color.tmp"));
    xref->SetRefProject(xref->GetUrl());
    source.AddXreference(xref, false);
  }
  SaveText(source, path, false, true);
  // The side-file folder is the project's name without its extension, beside the project:
  // "side.prj" gives "side/".
  ASSERT_TRUE(fs::exists(folder / "side/loc.tmp"));
  CdnDatabase loaded(false);
  ASSERT_TRUE(loaded.LoadDocument(S(path), -1, nullptr));
  // "Corner" was moved to the side file by its AutoMatched origin, so equal lists prove that file
  // was read: without it only "Door" and "Roof" would come back.
  EXPECT_EQ(LocatorIds(loaded), LocatorIds(source));
  // A url without "/" gets the storage prefix, except for kind 1.
  for (auto it = loaded.GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetKind() != 1) {
      // Find gives the position of the match, so 0 means the url begins with the prefix.
      EXPECT_EQ(it.Current()->GetUrl().Find(S("2.1.0/XREF/")), 0);
    }
}

// What one fixture must give after loading. The version, kind and coordinate flag are checked for
// a failed load as well, so they have to be set before the loader gives up.
struct VersionCase {
  std::string file;
  bool loads;
  std::string version;
  std::int32_t kind;
  bool oldCoordinates;
};

TEST(DatabaseLoad, VersionFixtures) {
  // The expected version is what the database reports and need not match the file name:
  // "version-1.1.dnml" gives "1.1.1". The two csys fixtures mark a boundary, with kind 5 at 1.4.1
  // but 0 at 1.4.0.
  const std::vector<VersionCase> cases = {
      {"version-1.1.dnml", true, "1.1.1", 0, false},
      {"version-1.4.1-csys.dnml", true, "1.4.1", 5, false},
      {"version-1.4.0-csys.dnml", true, "1.4.0", 0, false},
      {"pantrel-app.dnml", true, "1.4.9", 5, false},
      {"hotspots-without-stitch.dnml", false, "1.4.9", 0, false},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder folder;
    const std::string path = Utf16Fixture(folder, c.file);
    CdnDatabase db(false);
    EXPECT_EQ(db.LoadDocument(S(path), -1, nullptr), c.loads);
    EXPECT_EQ(db.GetDocumentVersion(), S(c.version));
    EXPECT_EQ(db.GetDocumentKind(), c.kind);
    EXPECT_EQ(db.IsOldCoordinates(), c.oldCoordinates);
    if (!c.loads) {
      EXPECT_EQ(db.GetLoadError(), 1);
    }
  }
}

TEST(DatabaseLoad, SecondDocumentIdsGoAboveTheFirstAndMergeReadsNoLocators) {
  TempFolder folder;
  const std::string path = folder / "twice.prj";
  CdnDatabase source(false);
  FillFixture(source);
  SaveText(source, path, false);
  CdnDatabase db(false);
  ASSERT_TRUE(db.LoadDocument(S(path), -1, nullptr));
  ASSERT_TRUE(db.LoadDocument(S(path), -1, nullptr));
  const std::vector<std::int32_t> ids = LocatorIds(db);
  ASSERT_EQ(ids.size(), 6u);
  // With three locators in the document, the first load gives serials 1 to 3 and the second 4 to
  // 6, so every later id is its counterpart plus 3.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(ids[i + 3], ids[i] + 3);

  CdnDatabase merged(false);
  // The second argument is 1 here where the other loads pass -1. The load still succeeds, but the
  // document's locators are left out.
  ASSERT_TRUE(merged.LoadDocument(S(path), 1, nullptr));
  EXPECT_TRUE(LocatorIds(merged).empty());
}

TEST(DatabaseLoad, OutsideReferenceIdsStayInTheSideFileFolder) {
  TempFolder folder;
  // A reference id that climbs out of the project's folder names, at most,
  // a file of that name in the side-file folder.
  fs::create_directories(folder / "evil");
  // This file lies exactly where "../secret.tmp" would lead from the side-file folder "evil".
  // Reduced to its last part, the id names "evil/secret.tmp" instead, which does not exist.
  WriteFile(folder / "secret.tmp", "not a scene");
  const std::string doc = folder / "evil.dnml";
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<DNML v=\"1.4.9\" app=\"Test\">\n"
      "<XREF url=\"../x\" t=\"locators\" id=\"../secret.tmp\"/>\n"
      "<XREF url=\"/abs\" t=\"locators\" id=\"/etc/passwd\"/>\n"
      "<XREF/>\n"
      "</DNML>\n";
  WriteFile(doc, text);
  CdnDatabase db(false);
  // Side files that cannot be found do not fail the load, and neither does a cross-reference
  // without attributes; the document just ends up with no locators.
  EXPECT_TRUE(db.LoadDocument(S(doc), -1, nullptr));
  EXPECT_TRUE(LocatorIds(db).empty());
}

// The cloud-fetch receiver of the tests: records the requests and answers
// with a fixed reply, running an action first (writing the file).
class CloudReceiver : public CdnSubscriber {
public:
  CloudReceiver() {
    Subscribe(CdnGetFromS3Notifier::Type);
    Subscribe(kFileNotFoundNotifierType);
  }
  void OnNotify(CdnNotifier* notifier) override {
    if (auto* request = dynamic_cast<CdnGetFromS3Notifier*>(notifier)) {
      ++fetches;
      // The second member of a request is the path on disk the file is to be written to. It is
      // recorded before the action runs and before any early return, so targets has one entry per
      // fetch, empty if nothing was requested.
      targets.push_back(request->requests.empty() ? std::string() : Narrow(request->requests.begin()->second));
      if (onFetch) onFetch(*request);
      // Leaves the request untouched, which to the search is the same as having no receiver at
      // all. With -1 the code goes on and sets the reply but leaves answered false.
      if (answeredFetch == 0) return;
      request->answered = answeredFetch > 0;
      request->reply = reply;
    } else if (auto* ask = dynamic_cast<CdnFileNotFoundNotifier*>(notifier)) {
      ++asked;
      askedFor = ask->path;
      // With no located path the notifier goes back unchanged, as if the user had not picked a
      // file.
      if (!located.empty()) {
        ask->path = S(located);
        ask->found = true;
      }
    }
  }
  static std::string Narrow(const CdnString& s) { return std::string(s.Text().begin(), s.Text().end()); }
  // As the tests below use it: 1 searches once more, 2 lets the user locate the file, 3 gives up.
  std::int32_t reply = 0;
  // 1 answered, -1 the fetch failed (reply set, not answered), 0 no answer.
  int answeredFetch = 1;
  int fetches = 0;
  int asked = 0;
  CdnString askedFor;
  std::vector<std::string> targets;
  std::string located;
  std::function<void(CdnGetFromS3Notifier&)> onFetch;
};

// A shot image: Check applies the candidate to the owner, Restore puts the
// stored path back.
class PhotoCheck : public CdnXrefFileCheck {
public:
  // The names in the initialisers mean the parameter, not the member, so owner gets its value
  // although it is declared before stored. The 1 handed to the base is the fetch kind; LocalCheck
  // below passes 0 for a file without a cloud copy.
  explicit PhotoCheck(const std::string& stored) : CdnXrefFileCheck(S(stored), 1), owner(stored), stored(stored) {}
  bool Check(const CdnString& path) override {
    // The candidate is applied before it is tested, so a rejected one stays in owner until Restore
    // runs. The tests rely on this: owner equal to the stored path after a failed search shows
    // that Restore was called.
    owner = CloudReceiver::Narrow(path);
    return CdnXrefFileCheck::Check(path);
  }
  void Restore() override { owner = stored; }
  std::string owner, stored;
};

// All blocks share one database, so a block that checks the changed flag has to clear it first.
// Each block has its own receiver, which starts its counters at zero. The project file is never
// created; only its path is used.
TEST(DatabaseLoad, MissingReferencedFiles) {
  TempFolder folder;
  fs::create_directories(folder / "moved");
  const std::string project = folder / "moved/project.prj";
  WriteFile(folder / "moved/photo.jpg", "jpeg");
  CdnDatabase db(false);
  CdnString found;
  {
    SCOPED_TRACE("a photo beside a moved project is found by its name (candidate 4)");
    PhotoCheck check("/old/place/Photos/photo.jpg");
    CloudReceiver receiver;
    EXPECT_TRUE(db.FindReferencedFile(check, S(project), S("/old/place/project.prj"), S("Photos/photo.jpg"), &found,
                                      true, S("IMAGES/photo.jpg")));
    EXPECT_EQ(found, S(folder / "moved/photo.jpg"));
    EXPECT_EQ(receiver.fetches, 0);
  }
  {
    SCOPED_TRACE("reply 1: the receiver writes the file, which is then found");
    PhotoCheck check("sub/fetched.jpg");
    CloudReceiver receiver;
    receiver.reply = 1;
    receiver.onFetch = [&](CdnGetFromS3Notifier& request) {
      const std::string target = CloudReceiver::Narrow(request.requests.begin()->second);
      // The folder "moved/sub" does not exist yet and WriteFile would not create it, so the
      // receiver has to make it before writing.
      fs::create_directories(fs::path(target).parent_path());
      WriteFile(target, "jpeg");
    };
    EXPECT_TRUE(db.FindReferencedFile(check, S(project), CdnString(), S("sub/fetched.jpg"), &found, true,
                                      S("IMAGES/fetched.jpg")));
    EXPECT_EQ(receiver.fetches, 1);
    EXPECT_EQ(found, S(folder / "moved/sub/fetched.jpg"));
  }
  {
    SCOPED_TRACE("reply 1 without a file: one more search, no endless repetition; stored path restored");
    PhotoCheck check("nowhere.jpg");
    CloudReceiver receiver;
    receiver.reply = 1;
    EXPECT_FALSE(
        db.FindReferencedFile(check, S(project), CdnString(), S("nowhere.jpg"), &found, true, S("IMAGES/nowhere.jpg")));
    EXPECT_EQ(receiver.fetches, 1);
    EXPECT_EQ(check.owner, "nowhere.jpg");
  }
  {
    SCOPED_TRACE("reply 2: the user locates the file; the database counts as changed");
    WriteFile(folder / "elsewhere.jpg", "jpeg");
    PhotoCheck check("lost.jpg");
    CloudReceiver receiver;
    receiver.reply = 2;
    receiver.located = folder / "elsewhere.jpg";
    // Cleared so that the check below sees only what this search did.
    db.SetChangedWhileLoading(false);
    EXPECT_TRUE(
        db.FindReferencedFile(check, S(project), CdnString(), S("lost.jpg"), &found, true, S("IMAGES/lost.jpg")));
    EXPECT_EQ(found, S(folder / "elsewhere.jpg"));
    EXPECT_TRUE(db.IsChangedWhileLoading());
  }
  {
    SCOPED_TRACE("reply 3 gives up");
    PhotoCheck check("lost.jpg");
    CloudReceiver receiver;
    receiver.reply = 3;
    db.SetChangedWhileLoading(false);
    EXPECT_FALSE(
        db.FindReferencedFile(check, S(project), CdnString(), S("lost.jpg"), &found, true, S("IMAGES/lost.jpg")));
    EXPECT_FALSE(db.IsChangedWhileLoading());
    EXPECT_EQ(check.owner, "lost.jpg");
  }
  {
    SCOPED_TRACE("a side file nobody answered for is asked for; a failed fetch leaves the receiver's choice");
    WriteFile(folder / "found.loc", "locators");
    // Both rounds offer the same located file and differ only in the fetch. With 0 nobody answers,
    // so the user is asked, the file is found and the database counts as changed. With -1 the
    // reply 1 stands although the fetch failed: the search runs again, nobody is asked and the
    // file stays missing.
    for (const int fetch : {0, -1}) {
      PhotoCheck check("side.loc");
      CloudReceiver receiver;
      receiver.reply = 1;
      receiver.answeredFetch = fetch;
      receiver.located = folder / "found.loc";
      db.SetChangedWhileLoading(false);
      const bool asking = fetch == 0;
      EXPECT_EQ(
          db.FindReferencedFile(check, S(project), CdnString(), S("side.loc"), &found, true, S("2.1.0/XREF/side")),
          asking);
      EXPECT_EQ(receiver.asked, asking ? 1 : 0);
      if (asking) { EXPECT_EQ(found, S(folder / "found.loc")); }
      EXPECT_EQ(db.IsChangedWhileLoading(), asking);
    }
  }
  {
    SCOPED_TRACE("a file without a cloud copy (fetch kind 0) is asked for at once; nobody answering keeps it missing");
    struct LocalCheck : CdnXrefFileCheck {
      LocalCheck() : CdnXrefFileCheck(CdnString(), 0) {}
    };
    for (const bool answering : {true, false}) {
      LocalCheck check;
      CloudReceiver receiver;
      if (answering) receiver.located = folder / "found.loc";
      const bool result =
          db.FindReferencedFile(check, S(project), CdnString(), S("gone/wall.png"), &found, true, CdnString());
      EXPECT_EQ(result, answering);
      EXPECT_EQ(receiver.fetches, 0) << "nothing is fetched";
      EXPECT_EQ(receiver.asked, 1);
      // The user is asked for the bare name beside the project: "gone/wall.png" becomes
      // "moved/wall.png".
      EXPECT_EQ(receiver.askedFor, S(folder / "moved/wall.png"));
    }
  }
  {
    SCOPED_TRACE("outside paths and keys: the target stays in the project's folder; '..' and '/' keys refused");
    CloudReceiver receiver;
    // Giving up at once ends each search after its single fetch, so exactly one target is recorded
    // per path. The results of the first two searches are not looked at, since only the targets
    // matter.
    receiver.reply = 3;
    PhotoCheck climbing("../../etc/x.jpg");
    db.FindReferencedFile(climbing, S(project), CdnString(), S("../../etc/x.jpg"), &found, true, S("IMAGES/x.jpg"));
    PhotoCheck absolute("/etc/y.jpg");
    db.FindReferencedFile(absolute, S(project), CdnString(), S("/etc/y.jpg"), &found, true, S("IMAGES/y.jpg"));
    // Fatal, because with an empty list the loop below would pass without checking anything.
    ASSERT_EQ(receiver.targets.size(), 2u);
    for (const std::string& target : receiver.targets)
      EXPECT_EQ(target.rfind(folder / "moved/", 0), 0u) << target;
    PhotoCheck badKey("z.jpg");
    EXPECT_FALSE(db.FindReferencedFile(badKey, S(project), CdnString(), S("z.jpg"), &found, true, S("../other/z.jpg")));
    EXPECT_FALSE(db.FindReferencedFile(badKey, S(project), CdnString(), S("z.jpg"), &found, true, S("/root/z.jpg")));
    // Still two: both keys were refused before any request reached the receiver.
    EXPECT_EQ(receiver.targets.size(), 2u);
  }
}

}  // namespace
}  // namespace database_load_test

namespace database_load_test {
namespace {

// Documents from other users and the service: each loads or fails, never
// crashes (run under the sanitizers too).
TEST(DatabaseLoad, HostileDocumentsNeverCrash) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Each document is paired with whether it must load. In the first, the low 24 bits of -1,
  // 16777215 and 2147483647 are all 0xFFFFFF, so the ids collide; in the second, -1 and 7 stay
  // apart. The damaged gzip text needs its explicit length because it contains a zero byte.
  const std::vector<std::pair<std::string, bool>> cases = {
      // Ids that land on one serial: the second cannot be inserted.
      {head + "<DNML v=\"1.4.9\"><L i=\"-1\"/><L i=\"16777215\"/><L i=\"2147483647\"/></DNML>", false},
      {head + "<DNML v=\"1.4.9\"><L i=\"-1\"/><L i=\"7\"/></DNML>", true},
      {head + "<DNML v=\"x.y.z\"><L/><L><P/><P/></L><L v=\"1-99999999\"/></DNML>", true},
      {head + "<DNML><XREF t=\"99\" url=\"\"/><XREF t=\"locators\" id=\"\"/><XREF t=\"l_colors\" id=\"..\"/></DNML>",
       true},
      {head + "<DNML><ANIM><CFRM/><CFRM t=\"-5\" fovx=\"nan\"><R x=\"1e308\"/></CFRM></ANIM><ANIM/></DNML>", true},
      {head + "<DNML><MOSAIC><HS/><HS/></MOSAIC></DNML>", false},
      {head + "<DNML v=\"1.4.9\"><L i=\"1\"></DNML>", false},
      {head + "<OTHER/>", false},
      {std::string("\x1f\x8b\x08\x00garbage", 12), false},
      {std::string(), false},
  };
  TempFolder folder;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // All cases share one folder, so the index keeps their files apart; each gets a fresh
    // database, so no ids carry over.
    const std::string path = folder / ("hostile" + std::to_string(i) + ".dnml");
    WriteFile(path, cases[i].first);
    CdnDatabase db(false);
    EXPECT_EQ(db.LoadDocument(S(path), -1, nullptr), cases[i].second);
  }
}

}  // namespace
}  // namespace database_load_test

namespace database_load_test {
namespace {

// A side file the user locates (reply 2) leaves the database changed after
// the load, so that the kernel reports it modified: reading the side file
// cleared the flag its search had just set (and with it what the search of
// a photo had set before). Found where the project says, nothing changes.
TEST(DatabaseLoad, SideFileLocatedByTheUserLeavesTheDatabaseChanged) {
  TempFolder folder;
  const std::string path = folder / "side.prj";
  {
    CdnDatabase source(false);
    FillFixture(source);
    source.GetLocator(kFirstElementId)->origin = CdnLocator::AutoMatched;
    auto* xref = new CdnXreference(3);
    xref->SetUrl(S("loc.tmp"));
    xref->SetRefProject(xref->GetUrl());
    source.AddXreference(xref, false);
    SaveText(source, path, false, true);
  }
  ASSERT_TRUE(fs::exists(folder / "side/loc.tmp"));
  {
    SCOPED_TRACE("found in place");
    CdnDatabase loaded(false);
    ASSERT_TRUE(loaded.LoadDocument(S(path), -1, nullptr));
    EXPECT_FALSE(loaded.IsChangedWhileLoading());
  }
  fs::create_directories(folder / "kept");
  // With the file moved, the search in the project's own place comes up empty and has to turn to
  // the receiver.
  fs::rename(folder / "side/loc.tmp", folder / "kept/loc.tmp");
  {
    SCOPED_TRACE("located by the user");
    // Has to exist before LoadDocument, because the search for the side file, and with it the
    // question to the user, happens during the load.
    CloudReceiver receiver;
    receiver.reply = 2;
    receiver.located = folder / "kept/loc.tmp";
    CdnDatabase loaded(false);
    ASSERT_TRUE(loaded.LoadDocument(S(path), -1, nullptr));
    EXPECT_EQ(receiver.asked, 1);
    EXPECT_EQ(loaded.GetLocator(kFirstElementId)->origin, CdnLocator::AutoMatched) << "read from the located file";
    EXPECT_TRUE(loaded.IsChangedWhileLoading());
  }
}

}  // namespace
}  // namespace database_load_test

namespace database_load_test {
namespace {

// The last place looked in is the folder "Tutorial" beside the program's
// folder (the program's folder + "../Tutorial/"), not inside it.
TEST(DatabaseLoad, FileOnlyInTheTutorialFolderBesideTheProgramIsFound) {
  // The link leads to the running test program, so the folder is the real one whatever the working
  // directory is. This works on Linux only.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path tutorial = program.parent_path() / "Tutorial";
  // Remembered so that the clean-up removes the folder only if this run created it.
  const bool made = !fs::exists(tutorial);
  std::error_code error;
  if (made) fs::create_directory(tutorial, error);
  // The process id keeps runs going on at the same time from using, or deleting, each other's
  // file.
  const fs::path file = tutorial / ("tutorial-" + std::to_string(::getpid()) + ".jpg");
  if (error || !std::ofstream(file).good()) GTEST_SKIP() << "the folder beside the program cannot be written";
  // Neither "/old/place" nor the "moved" folder of the project exists, so the earlier places have
  // nothing to offer and the search must reach the last one.
  PhotoCheck check("/old/place/" + file.filename().string());
  CdnString found;
  CdnDatabase db(false);
  TempFolder folder;
  const bool result = db.FindReferencedFile(check, S(folder / "moved/project.prj"), CdnString(),
                                            S("/old/place/" + file.filename().string()), &found, false, CdnString());
  // Only what this test made goes; a folder another run still uses stays.
  fs::remove(file, error);
  // Removing a folder fails while it still holds something, and this form reports that through
  // error instead of throwing, so another run's file keeps the folder in place.
  if (made) fs::remove(tutorial, error);
  EXPECT_TRUE(result);
  // The path found still contains the "../Tutorial/" step, so it is normalised before it is
  // compared with the direct path.
  EXPECT_EQ(fs::path(CloudReceiver::Narrow(found)).lexically_normal(), file);
}

}  // namespace
}  // namespace database_load_test
