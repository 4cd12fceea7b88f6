// The FBX 7 reader: the writer's "tree" fixture read back through the
// importer (7200 ASCII and binary, 7100 ASCII), property templates, and the
// edge cases of the reader's sections as tables of small hand-written files.

#include "KitFbxRoadFixture.h"
#include "KitFbxWriterFixture.h"

#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxEvent.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/common/KFbxReaderServices.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOEvents.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/KFbxXRefManager.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/io/KFbxFieldScope.h"
#include "interchange/base/files/KFbxStream.h"

#include <nettle/twofish.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>

#include <unistd.h>

namespace {

// Counts the events of one type emitted by an object.
class R7CountingListener : public KFbxListener {
public:
  // The counter is borrowed, not owned: the listener keeps a raw pointer and adds one on a
  // matching event, so the integer has to exist for as long as the document can still emit.
  R7CountingListener(uint32_t type, int* count) : mType(type), mCount(count) {}
  uint32_t GetEventTypeId() const override { return mType; }
  void HandleEvent(const KFbxEventRecord&) override { ++*mCount; }

private:
  uint32_t mType;
  int* mCount;
};

// Holds the two tallies a test checks after a read. A completed import leaves 1 and 1. One that
// fails or is cancelled after it began leaves pre at 1 and post at 0.
struct R7EventCounts {
  int pre = 0;
  int post = 0;
};

// A listener reports a single event type id, so the two events need two listeners. Call this
// before the read starts: the pre-import event is emitted during the read, and a listener added
// later would miss it.
void R7ListenForImports(KFbxObject* document, R7EventCounts& counts) {
  document->AddListener(KFbxNew<R7CountingListener>(KFbxEventPreImport::TypeId(), &counts.pre));
  document->AddListener(KFbxNew<R7CountingListener>(KFbxEventPostImport::TypeId(), &counts.post));
}

// Asks for a vector when count is 3 and for a single number otherwise, so with another count only
// the first value comes from the property and the rest stay 0. The count must not exceed the 16
// slots.
std::vector<double> R7Values(const KFbxProperty& property, int count) {
  double values[16] = {};
  property.GetValue(values, count == 3 ? eKFbxVector : eKFbxNumber);
  return std::vector<double>(values, values + count);
}

// ---- Scene comparer -------------------------------------------------------------------

void R7ExpectSameProperty(KFbxObject* expected, KFbxObject* actual, const char* name) {
  // Looks the property up by name on both objects and compares through the property's own
  // CompareValue, so one helper serves different value types.
  KFbxProperty a = expected->FindProperty(name);
  KFbxProperty b = actual->FindProperty(name);
  // A fatal assertion in a helper leaves only that helper. The caller carries on with its next
  // property, which is why validity is tested here before anything is compared.
  ASSERT_TRUE(a.IsValid()) << name;
  ASSERT_TRUE(b.IsValid()) << actual->GetName() << "." << name;
  EXPECT_TRUE(a.CompareValue(b)) << actual->GetName() << "." << name;
}

// Walks both trees together, parent before children, pairing children by index. The order of
// siblings therefore counts: the same children in another order are reported as name mismatches.
void R7ExpectSameNode(KFbxNode* expected, KFbxNode* actual) {
  // Has to be fatal, because the name and the properties of the actual node are read straight
  // afterwards.
  ASSERT_NE(actual, nullptr) << expected->GetName();
  EXPECT_STREQ(actual->GetName(), expected->GetName());
  for (const char* name : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"})
    R7ExpectSameProperty(expected, actual, name);
  KFbxNodeAttribute* a = expected->GetNodeAttribute();
  KFbxNodeAttribute* b = actual->GetNodeAttribute();
  // Accepts two nodes that both have an attribute or both lack one. After this check a test of the
  // expected side alone is enough to dereference both pointers.
  ASSERT_EQ(a == nullptr, b == nullptr) << expected->GetName();
  if (a) {
    // Only the attribute's class and name are compared, not its property values. Tests that care
    // about an attribute's value look at that property themselves.
    EXPECT_EQ(a->GetClassId(), b->GetClassId()) << expected->GetName();
    EXPECT_STREQ(a->GetName(), b->GetName());
  }
  // Stops at a differing child count, since the loop below uses the expected count to index the
  // actual children.
  ASSERT_EQ(actual->GetChildCount(), expected->GetChildCount()) << expected->GetName();
  for (int i = 0; i < expected->GetChildCount(); ++i)
    R7ExpectSameNode(expected->GetChild(i), actual->GetChild(i));
}

void R7ExpectSameTree(KFbxScene* expected, KFbxScene* actual) {
  // Adds to the node walk the things that hang off the scene rather than its nodes: user
  // properties, document info, thumbnail and global settings. The literal values below are those
  // of the tree fixture, so this helper suits no other scene.
  R7ExpectSameNode(expected->GetRootNode(), actual->GetRootNode());
  // User properties of "A": the animatable Number with its limits, the enum with its items.
  ASSERT_NO_FATAL_FAILURE(kitfbx::ExpectTreeUserProperties(actual, true));
  // Document info with its thumbnail.
  KFbxDocumentInfo* info = actual->GetDocumentInfo();
  // Document info can be absent from a scene, so the pointer is tested before its title, author
  // and thumbnail are used.
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->mTitle.Text(), "Tree");
  EXPECT_STREQ(info->mAuthor.Text(), "Kit tests");
  KFbxThumbnail* thumbnail = info->GetThumbnail();
  KFbxThumbnail* original = expected->GetDocumentInfo()->GetThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  // The sizes must match before the bytes are compared: std::equal takes its length from the
  // original image and would read past the end of a shorter copy.
  ASSERT_EQ(thumbnail->GetSizeInBytes(), original->GetSizeInBytes());
  EXPECT_TRUE(std::equal(original->GetThumbnailImage(), original->GetThumbnailImage() + original->GetSizeInBytes(),
                         thumbnail->GetThumbnailImage()));
  // Global settings.
  KFbxGlobalSettings* settings = actual->GetGlobalSettings();
  EXPECT_EQ(settings->GetAxisSystem(), KFbxAxisConvention(KFbxAxisConvention::eZUp));
  // Compared exactly, without a tolerance, so the scale factor must come back from text and from
  // binary as precisely the same double.
  EXPECT_EQ(settings->GetSystemUnit().scaleFactor, 100.0);
  EXPECT_EQ(settings->GetTimeMode(), int(KTime::Frames30));
}

// The object counts of an ASCII file's "Definitions".
std::map<std::string, int> R7DefinitionCounts(const std::string& text) {
  // Scans the text with a regular expression instead of the reader under test, so the expected
  // counts don't depend on the code being checked. The pattern needs "Count" to be the first field
  // of its block. For example, ObjectType: "Model" { Count: 2 gives the entry Model = 2.
  std::map<std::string, int> counts;
  const std::regex entry("ObjectType: \"([^\"]+)\" \\{\\s*Count: (\\d+)");
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
    counts[(*it)[1]] = std::stoi((*it)[2]);
  return counts;
}

// Turns the reader's tally into the same map form as R7DefinitionCounts, so that the two can be
// compared with one equality and neither side's order matters.
std::map<std::string, int> R7TallyCounts(const KFbxObjectTally& tally) {
  std::map<std::string, int> counts;
  for (int i = 0; i < tally.GetCount(); ++i) {
    KString name;
    int32_t count = 0;
    tally.GetItem(i, name, count);
    // The map is keyed by type name, so if a name were listed twice the later count would replace
    // the earlier one.
    counts[name.Text()] = count;
  }
  return counts;
}

// The smallest header the hand-written files start with. It ends in a newline because a test's
// body is appended directly after it and must begin on a line of its own.
const char R7kAsciiHead[] =
    "; FBX 7.2.0 project file\n"
    "FBXHeaderExtension:  {\n"
    "\tFBXHeaderVersion: 1003\n"
    "\tFBXVersion: 7200\n"
    "}\n";

}  // namespace

namespace kitfbx {
// The head of a take file (a field file of its own).
inline constexpr const char kTakeFileHead[] =
    "; FBX 7.2.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7200\n}\n";
}  // namespace kitfbx

// Base of the reader tests. It writes small files into the test folder, reads them through
// KFbx7Reader without the importer, and remembers the last error code so that a test can check why
// a read was refused.
class KitFbx7ReaderTest : public KitFbx7ReaderFixture {
protected:
  std::string WriteText(const char* name, const std::string& text) {
    const std::string path = (mDir / name).string();
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // flushed and closed before the path is handed out. Binary mode keeps the newlines exactly as
    // the test wrote them.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Reads a hand-written body (after the standard header) into a new scene.
  KFbxScene* ReadBody(const std::string& body, bool* ok = nullptr, R7EventCounts* events = nullptr,
                      KFbx7Reader** kept = nullptr) {
    // The file name is the same for each call, so a second call replaces the first file. Tests of
    // embedded media depend on this name too: the default media folder for it is "case.fbm" beside
    // it.
    const std::string path = WriteText("case.fbx", R7kAsciiHead + body);
    KFbx7Reader* reader = KFbxNew<KFbx7Reader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    // The steps have a fixed order: settings first, then opening, then ReadOptions, and only then
    // the document. Opening is expected to succeed even for bodies whose sections are bad, since
    // those are judged in ReadDocument.
    EXPECT_TRUE(reader->OpenFile(path.c_str(), KFbxReader::eReadObjectCounts)) << reader->GetLastErrorText();
    reader->ReadOptions(true);
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    // The listeners go on between creating the scene and reading into it, because both events are
    // emitted from within ReadDocument.
    if (events) R7ListenForImports(scene, *events);
    const bool read = reader->ReadDocument(scene);
    // A caller that passes ok judges the result itself, which is how expected failures are tested.
    // Without it a failed read is a test failure, so tests that pass nothing also assert that
    // their body reads successfully.
    if (ok)
      *ok = read;
    else
      EXPECT_TRUE(read) << reader->GetLastErrorText();
    // Copied while the reader still exists, as the error code lives in the reader and the reader
    // may be deleted just below.
    mLastError = reader->GetLastErrorCode();
    // Passing kept hands the reader to the caller, who must release it with KFbxDelete. It is
    // needed where results such as the take entries are owned by the reader rather than the scene.
    if (kept)
      *kept = reader;
    else
      KFbxDelete(reader);
    // The scene is returned even when the read failed, so a non-null result doesn't mean success.
    return scene;
  }

  // Error code of the latest ReadBody call. It is -1 until a first read has been made.
  int mLastError = -1;
};

// ---- Round trip of the writer's "tree" fixture -----------------------------------------

struct R7RoundTripCase {
  // Becomes the suffix of the generated test name, so it may hold only letters, digits and
  // underscores and must be unique among the cases.
  const char* label;
  int format;
  const char* tag;
  // The minor version expected from the importer, 2 for the 7200 files and 1 for the 7100 one.
  int minor;
};

// Joins the file helpers of the base fixture to a parameter, so a test written once runs for each
// file form listed in the instantiation below.
class KitFbx7ReaderRoundTrip : public KitFbx7ReaderTest, public ::testing::WithParamInterface<R7RoundTripCase> {};

// Writes the tree, then checks the importer in the order an application would use it: version
// numbers and object counts from the opened file first, then the full import with its events and
// content.
TEST_P(KitFbx7ReaderRoundTrip, ImporterReadsTheTreeBack) {
  const R7RoundTripCase& c = GetParam();
  KFbxScene* written = kitfbx::MakeTreeScene(mManager);
  const std::string path = WriteWith(written, "tree.fbx", c.format, c.tag);
  // The counts the writer put in its "Definitions", from the ASCII form of the same scene.
  const std::string text = kitfbx::ReadText(WriteWith(written, "tree-text.fbx", KFbx7Writer::eASCII, c.tag));
  // A binary file can't be scanned with the regular expression, so its expected counts come from
  // an ASCII write of the same scene with the same version tag.
  const std::map<std::string, int> writerCounts = R7DefinitionCounts(text);
  // Guards the comparison below: if the pattern matched nothing, two empty maps would compare
  // equal and prove nothing.
  ASSERT_FALSE(writerCounts.empty());

  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1)) << importer->GetError().GetLastErrorText();
  // The revision starts at -1 and is expected to be 0, so an output that was left untouched would
  // be noticed.
  int major = 0, minor = 0, revision = -1;
  importer->GetVersionNumbers(major, minor, revision);
  EXPECT_EQ(major, 7);
  EXPECT_EQ(minor, c.minor);
  EXPECT_EQ(revision, 0);
  KFbxCountingObjectTally counts;
  // Asked for before Import, which shows that the counts are available from the opened file
  // without building a scene.
  ASSERT_TRUE(importer->GetObjectCounts(&counts));
  EXPECT_EQ(R7TallyCounts(counts), writerCounts);

  KFbxScene* read = KFbxScene::Create(mManager, "read");
  R7EventCounts events;
  R7ListenForImports(read, events);
  ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
  EXPECT_EQ(events.pre, 1);
  EXPECT_EQ(events.post, 1);
  // The target was created as "read", so finding "tree" here means the import renamed the scene
  // after the document stored in the file.
  EXPECT_STREQ(read->GetName(), "tree");
  R7ExpectSameTree(written, read);
  importer->Delete();
}

// The importer given a stream reads the file from the stream itself: a
// memory stream and a file stream give the tree back, and no temporary copy
// of the content appears in the temporary folder.
TEST_P(KitFbx7ReaderRoundTrip, ImporterReadsTheTreeFromAStreamWithoutACopy) {
  const R7RoundTripCase& c = GetParam();
  KFbxScene* written = kitfbx::MakeTreeScene(mManager);
  const std::string path = WriteWith(written, "tree.fbx", c.format, c.tag);
  const std::string content = kitfbx::ReadText(path);
  // A fresh, empty folder stands in as the temporary folder, so any file found in it later must
  // have been made during the import.
  const std::filesystem::path temporary = mDir / "tmp";
  std::filesystem::create_directory(temporary);
  const char* previous = std::getenv("TMPDIR");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned.
  // After that the pointer is used only to tell whether the variable was set at all.
  const std::string kept = previous ? previous : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  // A separate buffer that outlives the loop. The memory stream is opened on this data, so the
  // vector must neither be resized nor destroyed while a stream reads from it.
  std::vector<char> bytes(content.begin(), content.end());
  for (const bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "memory stream" : "file stream");
    KFbxStream* stream = KFbxNew<KFbxStream>();
    // The same content goes in twice, once from memory and once from disk, so a difference between
    // the two passes points at the stream and not at the file.
    ASSERT_TRUE(memory ? stream->OpenMemory(bytes.data(), bytes.size(), false) : stream->Open(path.c_str(), "rb"));
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    ASSERT_TRUE(importer->Initialize(stream)) << importer->GetError().GetLastErrorText();
    int major = 0, minor = 0, revision = -1;
    importer->GetVersionNumbers(major, minor, revision);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, c.minor);
    KFbxScene* read = KFbxScene::Create(mManager, "read");
    ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
    EXPECT_STREQ(read->GetName(), "tree");
    R7ExpectSameTree(written, read);
    // Checked while the importer still exists. A copy that was removed only together with the
    // importer would therefore still be found.
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "no temporary copy of the stream";
    importer->Delete();
  }
  // Puts the environment back for the tests that follow in this process. An unset variable is
  // removed again, because setting it to an empty string would be a different state.
  if (previous)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// Runs both parameterised tests for the three forms, six tests in all. The lambda uses the label
// as the name, which gives names ending in /Ascii7200, /Binary7200 and /Ascii7100.
INSTANTIATE_TEST_SUITE_P(Forms, KitFbx7ReaderRoundTrip,
                         ::testing::Values(R7RoundTripCase{"Ascii7200", KFbx7Writer::eASCII, "FBX201200", 2},
                                           R7RoundTripCase{"Binary7200", KFbx7Writer::eBINARY, "FBX201200", 2},
                                           R7RoundTripCase{"Ascii7100", KFbx7Writer::eASCII, "FBX201100", 1}),
                         [](const ::testing::TestParamInfo<R7RoundTripCase>& info) { return info.param.label; });

// ---- Templates ---------------------------------------------------------------------------

TEST_F(KitFbx7ReaderTest, OmittedPropertiesTakeTheTemplateValueElseTheClassDefault) {
  // Starts from a file the writer produced and edits its text, so that the templates have the
  // writer's own form and only the value under test differs.
  KFbxScene* written = kitfbx::MakeTreeScene(mManager);
  std::string text = kitfbx::ReadText(WriteWith(written, "tree.fbx", KFbx7Writer::eASCII, "FBX201200"));
  // The null's "Size" is left out of every null (it equals the template); the template is edited to 42.
  const std::string sizeRecord = "P: \"Size\", \"double\", \"Number\", \"\",100";
  // The record has to occur exactly once. If an object also wrote it, the edit could land on that
  // object's own value and the test would no longer be about the template.
  const size_t at = text.find(sizeRecord);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(text.find(sizeRecord, at + 1), std::string::npos);
  // 42 differs from the class default of 100, so the value read later tells which of the two
  // sources was used.
  text.replace(at, sizeRecord.size(), "P: \"Size\", \"double\", \"Number\", \"\",42");
  const std::string templated = WriteText("templated.fbx", text);
  // The same file without templates.
  const std::string stripped =
      WriteText("stripped.fbx",
                std::regex_replace(text, std::regex("PropertyTemplate: \"\\w+\" \\{"), "IgnoredTemplate: \"none\" {"));
  // Both files contain the edited 42. With templates recognised the omitted property becomes 42.
  // With the template records renamed the same 42 is ignored and the class default 100 remains.
  // The rows refer to the two strings above, which must outlive the loop.
  const struct {
    const std::string& path;
    double size;
  } cases[] = {{templated, 42.0}, {stripped, 100.0}};
  for (const auto& c : cases) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    ASSERT_TRUE(importer->Initialize(c.path.c_str(), -1));
    KFbxScene* read = KFbxScene::Create(mManager, "read");
    ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
    KFbxNode* group = read->FindNode(KString("Group"));
    ASSERT_NE(group, nullptr);
    // The property belongs to the node's attribute, not the node, so the attribute has to exist
    // before the property is looked up.
    ASSERT_NE(group->GetNodeAttribute(), nullptr);
    EXPECT_EQ(group->GetNodeAttribute()->FindProperty("Size").GetDouble(), c.size) << c.path;
    importer->Delete();
  }
}

// ---- Sections ----------------------------------------------------------------------------

TEST_F(KitFbx7ReaderTest, FileWithoutSectionsGivesAnEmptySceneAndBothEvents) {
  // Starts at the opposite of the expected result, so the check can pass only if ReadBody really
  // stored the outcome.
  bool ok = false;
  R7EventCounts events;
  KFbxScene* scene = ReadBody("", &ok, &events);
  EXPECT_TRUE(ok);
  EXPECT_EQ(events.pre, 1);
  EXPECT_EQ(events.post, 1);
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
}

TEST_F(KitFbx7ReaderTest, DocumentsWithCountZeroFailAsCorrupted) {
  bool ok = true;
  R7EventCounts events;
  // An empty document list is refused, although a missing "Documents" section, as in the test
  // above, is accepted.
  ReadBody("Documents:  {\n\tCount: 0\n}\n", &ok, &events);
  EXPECT_FALSE(ok);
  EXPECT_EQ(mLastError, KFbxReader::eFileCorrupted);
  // The failure comes after the import has been announced, so the pre event is counted and the
  // post event is not.
  EXPECT_EQ(events.pre, 1);
  EXPECT_EQ(events.post, 0);
}

// Holds definitions and objects but no "Connections" section, so a test can append its own. The
// two property records differ in their flag text, "AU" against an empty string, which is what the
// flag checks compare.
const char R7kTwoNullsBody[] =
    "Definitions:  {\n"
    "\tObjectType: \"Model\" {\n\t\tCount: 2\n\t}\n"
    "\tObjectType: \"NodeAttribute\" {\n\t\tCount: 1\n\t}\n"
    "}\n"
    "Objects:  {\n"
    "\tModel: 11, \"Model::Parent\", \"Null\" {\n"
    "\t\tProperties70:  {\n"
    "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"AU\",1,2,3\n"
    "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"\",0,0,0\n"
    "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n"
    "\t\t}\n"
    "\t\tObjectFlags: 5\n"
    "\t}\n"
    "\tModel: 12, \"Model::Child\", \"Null\" {\n\t}\n"
    "\tNodeAttribute: 13, \"NodeAttribute::ParentNull\", \"Null\" {\n\t}\n"
    "}\n";

TEST_F(KitFbx7ReaderTest, PropertyRecordsSetAndClearFlagsAndObjectFlagsKeepTheTopBits) {
  // Id 0 has no object of its own and means the root. The records hang 11 under it, give the
  // attribute 13 to node 11, and then put node 12 below 11.
  KFbxScene* scene = ReadBody(std::string(R7kTwoNullsBody) +
                              "Connections:  {\n\tC: \"OO\",11,0\n\tC: \"OO\",13,11\n\tC: \"OO\",12,11\n}\n");
  KFbxNode* parent = scene->FindNode(KString("Parent"));
  ASSERT_NE(parent, nullptr);
  const struct {
    const char* property;
    bool keyable, user;
  } rows[] = {{"Lcl Translation", true, true}, {"Lcl Rotation", false, false}};
  // The "AU" record must leave the property both keyable and custom made, while the record with
  // empty flag text must leave it with neither flag.
  for (const auto& row : rows) {
    KFbxProperty property = parent->FindProperty(row.property);
    EXPECT_EQ(property.HasFlag(eKFbxKeyable), row.keyable) << row.property;
    EXPECT_EQ(property.HasFlag(eKFbxCustomMade), row.user) << row.property;
  }
  EXPECT_EQ(R7Values(parent->FindProperty("Lcl Translation"), 3), (std::vector<double>{1, 2, 3}));
  // The file's value 5 is expected in the low 20 bits. Higher bits are masked out, because they
  // may hold flags that didn't come from the file.
  EXPECT_EQ(parent->GetFlags() & 0xFFFFFu, 5u);
  // "OO" to id 0 reaches the root node; the attribute went to its node.
  EXPECT_EQ(parent->GetParent(), scene->GetRootNode());
  // Fatal, since child 0 is used next. Exactly one child also shows that the attribute connected
  // to the same node wasn't counted as a child.
  ASSERT_EQ(parent->GetChildCount(), 1);
  EXPECT_STREQ(parent->GetChild(0)->GetName(), "Child");
  ASSERT_NE(parent->GetNodeAttribute(), nullptr);
  EXPECT_TRUE(parent->GetNodeAttribute()->Is(KFbxNull::ClassId()));
}

TEST_F(KitFbx7ReaderTest, ConnectionKindsAndRepeats) {
  const std::string body =
      "Definitions:  {\n"
      "\tObjectType: \"Model\" {\n\t\tCount: 2\n\t}\n"
      "\tObjectType: \"LayeredTexture\" {\n\t\tCount: 1\n\t}\n"
      "\tObjectType: \"Texture\" {\n\t\tCount: 1\n\t}\n"
      "}\n"
      "Objects:  {\n"
      "\tModel: 11, \"Model::One\", \"Null\" {\n\t}\n"
      "\tModel: 12, \"Model::Two\", \"Null\" {\n\t}\n"
      "\tLayeredTexture: 20, \"LayeredTexture::Stack\", \"\" {\n\t}\n"
      "\tTexture: 21, \"Texture::Wood\", \"\" {\n\t}\n"
      "}\n"
      "Connections:  {\n"
      "\tC: \"XY\",11,0\n"
      "\tC: \"OO\",11,0\n"
      "\tC: \"OO\",12,11\n"
      "\tC: \"OO\",12,11\n"
      "\tC: \"OO\",21,20\n"
      "\tC: \"OO\",21,20\n"
      "\tC: \"OP\",21,11,\"NoSuchProperty\"\n"
      "\tC: \"OO\",999,11\n"
      "}\n";
  // The connections hold an unknown kind, repeats, a property that doesn't exist and an id that no
  // object has. Passing no ok pointer makes ReadBody assert that none of them fails the read.
  KFbxScene* scene = ReadBody(body);
  KFbxNode* one = scene->FindNode(KString("One"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetParent(), scene->GetRootNode());  // the "XY" record was skipped, the next one read
  EXPECT_EQ(one->GetChildCount(), 1);                 // a repeated node connection is made once
  // Searched by name with no class filter, since the stack isn't a node and can't be found with
  // FindNode.
  KFbxObject* stack = scene->FindSourceObjectByName(nullptr, "Stack");
  ASSERT_NE(stack, nullptr);
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  // The count goes the other way than for nodes: 21 is connected to 20 twice and both connections
  // stay, whereas the repeated 12 to 11 gave a single child.
  EXPECT_EQ(stack->GetSrcObjectCount(&textureClass), 2);  // a layered texture takes a texture twice
}

TEST_F(KitFbx7ReaderTest, CharacterTypeReadsAsConstraintAndUnknownTypesBecomeClassesOnce) {
  const std::string body =
      "Definitions:  {\n"
      "\tObjectType: \"Character\" {\n\t\tCount: 1\n\t}\n"
      "\tObjectType: \"Widget\" {\n\t\tCount: 2\n\t}\n"
      "}\n"
      "Objects:  {\n"
      "\tConstraint: 30, \"Constraint::Rig\", \"NoSuchConstraint\" {\n\t}\n"
      "\tWidget: 31, \"Widget::W1\", \"Foo\" {\n"
      "\t\tProperties70:  {\n"
      "\t\t\tP: \"Level\", \"int\", \"Integer\", \"U\",7\n"
      "\t\t\tP: \"Odd\", \"NoSuchType\", \"\", \"\",1\n"
      "\t\t}\n"
      "\t}\n"
      "\tWidget: 32, \"Widget::W2\", \"Foo\" {\n\t}\n"
      "}\n";
  KFbxScene* scene = ReadBody(body);
  // The subtype "NoSuchConstraint" is unknown, yet the object is still created and can be found by
  // its name without the "Constraint::" prefix.
  EXPECT_NE(scene->FindSourceObjectByName(nullptr, "Rig"), nullptr);
  KFbxObject* w1 = scene->FindSourceObjectByName(nullptr, "W1");
  KFbxObject* w2 = scene->FindSourceObjectByName(nullptr, "W2");
  ASSERT_NE(w1, nullptr);
  ASSERT_NE(w2, nullptr);
  // The run-time class name is built from type and subtype, here "Widget" and "Foo" joined by an
  // underscore.
  EXPECT_STREQ(w1->GetRuntimeClassId().GetName(), "Widget_Foo");
  // Equal handles mean that the second object reused the class registered for the first one
  // instead of adding another of the same name.
  EXPECT_EQ(w1->GetRuntimeClassId(), w2->GetRuntimeClassId());
  // This record follows the same path as "Odd" but has a known type, so it shows that skipping one
  // record doesn't lose the other properties of the object.
  EXPECT_EQ(w1->FindProperty("Level").GetInt(), 7);
  EXPECT_FALSE(w1->FindProperty("Odd").IsValid());  // an unknown type is skipped
}

// Objects of an unknown type read from a file keep their static class and
// gain a run-time class "type_subtype": the exact-class criterion takes them
// by the run-time class, not by the static one they share with other objects.
TEST_F(KitFbx7ReaderTest, ExactClassCriteriaTakeObjectsOfAnUnknownTypeByTheirRuntimeClass) {
  const std::string body =
      "Definitions:  {\n"
      "\tObjectType: \"Widget\" {\n\t\tCount: 3\n\t}\n"
      "}\n"
      "Objects:  {\n"
      "\tWidget: 31, \"Widget::W1\", \"Foo\" {\n\t}\n"
      "\tWidget: 32, \"Widget::W2\", \"Foo\" {\n\t}\n"
      "\tWidget: 33, \"Widget::W3\", \"Bar\" {\n\t}\n"
      "}\n";
  // Two subtypes are used so that the run-time classes differ, while the objects have the same
  // static class underneath.
  KFbxScene* scene = ReadBody(body);
  KFbxObject* w1 = scene->FindSourceObjectByName(nullptr, "W1");
  KFbxObject* w3 = scene->FindSourceObjectByName(nullptr, "W3");
  ASSERT_NE(w1, nullptr);
  ASSERT_NE(w3, nullptr);
  ASSERT_TRUE(w1->HasRuntimeClass());
  // Establishes what the table relies on: if the static classes differed, the expected count of 0
  // for the static class would say nothing about how the criterion chooses.
  ASSERT_EQ(w1->GetClassId(), w3->GetClassId());
  const struct {
    const char* name;
    KFbxClassHandle classId;
    int objects;
  } cases[] = {{"Widget_Foo", w1->GetRuntimeClassId(), 2},
               {"Widget_Bar", w3->GetRuntimeClassId(), 1},
               {"the static class", w1->GetClassId(), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxExactClassMatch* exact = KFbxMatchCriterion::CreateExactClass(c.classId);
    // Counts over the scene's root property: 2 objects for Foo, 1 for Bar, and 0 for the static
    // class although all three widgets have it.
    EXPECT_EQ(scene->RootProperty().GetSrcPropertyCount(exact), c.objects);
    // The criterion comes from a Create call and is released in each pass, once the count that
    // needs it has been taken.
    exact->Release();
  }
}

// Uses a manager of its own rather than the fixture's, so the class is certain not to have been
// registered by an earlier read.
TEST(KitFbx7ReaderClasses, UnknownTypeAndSubTypeRegisterOneClass) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  const KFbxClassHandle first = KFbxResolveObjectClass(manager, "", "Model", "Foo");
  const KFbxClassHandle second = KFbxResolveObjectClass(manager, "", "Model", "Foo");
  ASSERT_TRUE(first.IsValid());
  EXPECT_STREQ(first.GetName(), "Model_Foo");
  EXPECT_EQ(first, second);
  // The counterpart of the unknown pair: a known type and subtype resolve to the built-in class
  // and don't produce a "NodeAttribute_Camera".
  EXPECT_EQ(KFbxResolveObjectClass(manager, "", "NodeAttribute", "Camera"), KFbxCamera::ClassId());
  // Comes last, after the handles have been compared, as the classes they refer to were registered
  // with this manager.
  manager->Destroy();
}

TEST_F(KitFbx7ReaderTest, ProducerCameraAtTheTopMovesIntoTheDefaultCameras) {
  const std::string body =
      "Definitions:  {\n"
      "\tObjectType: \"Model\" {\n\t\tCount: 1\n\t}\n"
      "\tObjectType: \"NodeAttribute\" {\n\t\tCount: 1\n\t}\n"
      "}\n"
      "Objects:  {\n"
      "\tNodeAttribute: 40, \"NodeAttribute::TopCam\", \"Camera\" {\n"
      "\t\tProperties70:  {\n\t\t\tP: \"FocalLength\", \"double\", \"Number\", \"\",77\n\t\t}\n"
      "\t}\n"
      "\tModel: 41, \"Model::Producer Top\", \"Camera\" {\n"
      "\t\tProperties70:  {\n\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n\t\t}\n"
      "\t}\n"
      "}\n"
      "Connections:  {\n\tC: \"OO\",41,0\n\tC: \"OO\",40,41\n}\n";
  // The camera node sits directly under the root and has the name of a default camera. Both the
  // node and its attribute are in the file, so the reader sees an ordinary camera node until it
  // has handled the connections.
  KFbxScene* scene = ReadBody(body);
  // The node must be gone from the tree altogether, not merely renamed or left without its
  // attribute.
  EXPECT_EQ(scene->FindNode(KString("Producer Top")), nullptr);
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
  KFbxCamera* top = scene->GetCameraSettings()->GetCameraProducerTop();
  ASSERT_NE(top, nullptr);
  // The focal length of 77 comes from the file, so finding it on the scene's own top camera shows
  // that the values were carried over and not just the node dropped.
  EXPECT_EQ(top->FindProperty("FocalLength").GetDouble(), 77.0);
}

TEST_F(KitFbx7ReaderTest, SubDocumentPrefixesAreStripped) {
  const std::string body =
      "Documents:  {\n"
      "\tCount: 2\n"
      "\tDocument: 1, \"Main\", \"Scene\" {\n\t\tRootNode: 0\n\t}\n"
      "\tDocument: 2, \"Lib\", \"NoSuchClass\" {\n\t}\n"
      "}\n"
      "Definitions:  {\n\tObjectType: \"Model\" {\n\t\tCount: 1\n\t}\n}\n"
      "Objects:  {\n\tModel: 50, \"Model::Lib::Chair\", \"Null\", \"Doc\", 2 {\n\t}\n}\n"
      "Connections:  {\n\tC: \"OO\",2,1\n}\n";
  // The chair is named "Model::Lib::Chair": first the class prefix goes, then the name of the
  // document that owns it. No connection record places it, and its link to the library comes from
  // the object record itself, which ends in "Doc" and id 2.
  KFbxScene* scene = ReadBody(body);
  EXPECT_STREQ(scene->GetName(), "Main");
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  // Exactly one sub-document is expected, connected by the record from 2 to 1. The check is fatal
  // because source 0 is cast next.
  ASSERT_EQ(scene->GetSrcObjectCount(&documentClass), 1);
  KFbxDocument* lib = static_cast<KFbxDocument*>(scene->GetSrcObject(&documentClass, 0));
  EXPECT_STREQ(lib->GetName(), "Lib");
  EXPECT_FALSE(lib->Is(KFbxScene::ClassId()));  // no root node: a plain document
  // Counts without a class filter, so the chair must be the only object in the library.
  ASSERT_EQ(lib->GetSrcObjectCount(), 1);
  EXPECT_STREQ(lib->GetSrcObject(nullptr, 0)->GetName(), "Chair");
}

TEST_F(KitFbx7ReaderTest, CurrentTakeNamingNoTakePicksTheFirst) {
  const std::string body =
      "Takes:  {\n"
      "\tCurrent: \"Missing\"\n"
      "\tTake: \"Walk\" {\n\t\tComments: \"slow\"\n\t\tLocalTime: 0,46186158000\n\t}\n"
      "\tTake: \"Run\" {\n\t}\n"
      "}\n";
  // The take entries belong to the reader, so the reader is kept here and deleted once they have
  // been checked.
  KFbx7Reader* reader = nullptr;
  ReadBody(body, nullptr, nullptr, &reader);
  KPtrArray<KFbxTakeEntry*>* takes = reader->GetTakeEntries();
  ASSERT_EQ(takes->GetCount(), 2);
  EXPECT_STREQ(takes->GetAt(0)->mComments.Text(), "slow");
  // "LocalTime" holds a start and a stop, and the second number must arrive unchanged as the stop
  // in the time type's own units.
  EXPECT_EQ(takes->GetAt(0)->mLocalTime.GetStop().Get(), 46186158000LL);
  KFbxDelete(reader);
  // The same body is written again under another name, because the active take is asked for
  // through the importer and not through the reader.
  const std::string path = WriteText("takes.fbx", R7kAsciiHead + body);
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1));
  KString current;
  importer->GetActiveTakeName(current);
  // "Missing" matches neither take, so the first one in file order, "Walk", becomes the active
  // take.
  EXPECT_STREQ(current.Text(), "Walk");
  importer->Delete();
}

TEST_F(KitFbx7ReaderTest, OptionsSkipOnlyTheirSteps) {
  // The shape class has no implementation yet, so "Shape" off shows only that
  // the other steps still run.
  const std::string body =
      "Version5:  {\n\tRendererSetting:  {\n\t\tDefaultCamera: \"Model::Producer Front\"\n\t}\n}\n"
      "Definitions:  {\n\tObjectType: \"Geometry\" {\n\t\tCount: 1\n\t}\n}\n"
      "Objects:  {\n\tGeometry: 60, \"Geometry::Blob\", \"Shape\" {\n\t}\n}\n"
      "Takes:  {\n\tCurrent: \"Walk\"\n\tTake: \"Walk\" {\n\t}\n}\n";
  const char* const options[] = {"Global_Settings", "Animation", "Shape"};
  // Pass -1 leaves all three options on and serves as the baseline. Passes 0 to 2 each turn one
  // off.
  for (int off = -1; off < 3; ++off) {
    SCOPED_TRACE(off < 0 ? "none off" : options[off]);
    // Sets all three options in each pass, not only the one being tested. The settings object is
    // shared between passes, so an option turned off in the pass before must be turned on again.
    for (int i = 0; i < 3; ++i)
      mSettings->SetBoolOption((KString("Import|AdvOptGrp|FileFormat|Fbx|") + options[i]).Text(), i != off);
    KFbxScene* scene = ReadBody(body);
    // Both lines compare a result with whether its option was on. With "Animation" off (pass 1)
    // the camera is still expected, but no take. With "Shape" off (pass 2) both are expected.
    EXPECT_EQ(std::strcmp(scene->GetGlobalSettings()->GetDefaultCamera().Text(), "Producer Front") == 0, off != 0);
    EXPECT_EQ(scene->GetTakeInfoCount() == 1, off != 1);
  }
}

// The "Version5" block the 6.1 writer writes, read by the FBX 7 reader:
// fog, shadow planes, the frame rate and the timeline with its markers.
TEST_F(KitFbx7ReaderTest, Version5BlockGivesLightingAndTimelineSettings) {
  // Fills the settings with values chosen for the test, lets KFbx6Writer write them, and then
  // hands only the resulting text block to the other reader.
  KFbxScene* written = KFbxScene::Create(mManager, "settings");
  KFbxSceneLightSettings* lights = written->GetLightSettings();
  lights->SetFogEnable(true);
  lights->SetFogDensity(0.25);
  lights->SetFogStart(2.0);
  KFbxShadowPlane plane;
  plane.mOrigin = KFbxVector4(0.0, 3.0, 0.0, 0.0);
  lights->AddShadowPlane(plane);
  lights->SetShadowEnable(true);
  lights->SetShadowIntensity(40.0);
  // The frame rate is set on the global settings and again on the time settings below, so the two
  // objects agree whichever one the writer consults.
  written->GetGlobalSettings()->SetTimeMode(KTime::Cinema);
  KFbxSceneTimeSettings* times = written->GetTimeSettings();
  times->SetTimeMode(KTime::Cinema);
  times->SetSnapOnFrames(true);
  KTime start, stop;
  start.SetSeconds(1.0);
  stop.SetSeconds(3.0);
  written->GetGlobalSettings()->SetTimelineDefaultTimeSpan(KTimeInterval(start, stop));
  KFbxTimeMarker first, second;
  first.mName = "Start";
  first.mTime = start;
  first.mLoop = true;
  second.mName = "End";
  second.mTime = stop;
  second.mLoop = true;
  times->AddTimeMarker(first);
  times->AddTimeMarker(second);
  // The index counts from zero, so 1 selects "End", the second marker added.
  times->SetCurrentTimeMarker(1);
  const std::string text =
      kitfbx::ReadText(WriteThrough<KFbx6Writer>(written, "v5.fbx", KFbx6Writer::eASCII, "", nullptr, nullptr));
  // The leading newline makes the match start at the beginning of a line, so the name inside an
  // indented field or a comment isn't taken. It is skipped again when the text is cut, one
  // character further on, and everything up to the end of the text is kept.
  const size_t at = text.find("\nVersion5:");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string version5 = text.substr(at + 1);

  // The first row feeds back what the writer produced. The second is a bare block with a frame
  // rate of 24 and no timeline, for which the stop is expected at 1 second.
  const struct {
    const char* label;
    std::string block;
    double seconds;  // the timeline's stop
  } cases[] = {{"written", version5, 3.0},
               {"no stop time",
                "Version5:  {\n\tSettings:  {\n\t\tFrameRate: \"24\"\n\t}\n"
                "\tRendererSetting:  {\n\t\tDefaultCamera: \"Model::Model::Producer Top\"\n\t}\n}\n",
                1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    KFbxScene* scene = ReadBody(c.block);
    EXPECT_EQ(scene->GetGlobalSettings()->GetTimeMode(), KTime::Cinema);
    KTimeInterval span;
    // The stop time is checked in two places, the global settings here and the time settings
    // below, because the reader must fill both from the one block.
    scene->GetGlobalSettings()->GetTimelineDefaultTimeSpan(span);
    EXPECT_DOUBLE_EQ(span.GetStop().GetSeconds(), c.seconds);
    KFbxSceneTimeSettings* readTimes = scene->GetTimeSettings();
    KTime readStart, readStop;
    readTimes->GetDefaultTimeSpan(readStart, readStop);
    EXPECT_DOUBLE_EQ(readStop.GetSeconds(), c.seconds);
    // The stop value also tells the rows apart: only the hand-written block has 1.0. That block
    // has no markers, fog or shadow planes, so the checks further down don't apply to it.
    if (c.seconds == 1.0) {
      // The class prefix and a "Model::" before a default camera's name go.
      EXPECT_STREQ(scene->GetGlobalSettings()->GetDefaultCamera().Text(), "Producer Top");
      continue;
    }
    EXPECT_TRUE(readTimes->GetSnapOnFrames());
    // Fatal, as marker 1 is dereferenced next. The second marker is the one examined, which shows
    // that the whole list was read and kept its order.
    ASSERT_EQ(readTimes->GetTimeMarkerCount(), 2);
    EXPECT_STREQ(readTimes->GetTimeMarker(1)->mName.Text(), "End");
    EXPECT_TRUE(readTimes->GetTimeMarker(1)->mLoop);
    EXPECT_EQ(readTimes->GetCurrentTimeMarker(), 1);
    KFbxSceneLightSettings* readLights = scene->GetLightSettings();
    EXPECT_TRUE(readLights->GetFogEnable());
    EXPECT_DOUBLE_EQ(readLights->GetFogDensity(), 0.25);
    ASSERT_EQ(readLights->GetShadowPlaneCount(), 1);
    // Component 1 is the only one that was set to something other than zero, so a swapped or lost
    // component would show up here.
    EXPECT_DOUBLE_EQ(readLights->GetShadowPlane(0)->mOrigin[1], 3.0);
    EXPECT_TRUE(readLights->GetShadowEnable());
    EXPECT_DOUBLE_EQ(readLights->GetShadowIntensity(), 40.0);
  }
}

TEST_F(KitFbx7ReaderTest, CancellingStopsAfterTheCurrentObjectWithoutThePostEvent) {
  KFbxScene* written = kitfbx::MakeTreeScene(mManager);
  const std::string path = WriteWith(written, "tree.fbx", KFbx7Writer::eASCII, "FBX201200");
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1));
  // The handler asks to stop at its first call. It has to be installed before Import, which is
  // where progress is reported.
  importer->SetProgressHandler([](float, KString) { return false; });
  KFbxScene* read = KFbxScene::Create(mManager, "read");
  R7EventCounts events;
  R7ListenForImports(read, events);
  // A cancelled import returns false like a failed one. What has already begun isn't undone for
  // the listeners: the pre event stays counted, and no post event follows.
  EXPECT_FALSE(importer->Import(read));
  EXPECT_EQ(events.pre, 1);
  EXPECT_EQ(events.post, 0);
  importer->Delete();
}

// ---- Hostile input -------------------------------------------------------------------------

TEST_F(KitFbx7ReaderTest, HostileRecordsAreSkippedOrRefused) {
  // Each row supplies object records only, and the loop wraps them in the sections around them.
  // The ok column is the expected result of the whole read: for these rows the bad record is
  // dropped and the read still succeeds.
  const struct {
    const char* label;
    const char* objects;
    bool ok;
  } rows[] = {
      {"blob larger than its data",
       "\tWidget: 1, \"Widget::W\", \"\" {\n\t\tProperties70:  {\n"
       "\t\t\tP: \"Data\", \"Blob\", \"\", \"U\",1000000000 {\n\t\t\t\tBinaryData: \"AAAA\"\n\t\t\t}\n"
       "\t\t}\n\t}\n",
       true},
      {"negative blob size",
       "\tWidget: 1, \"Widget::W\", \"\" {\n\t\tProperties70:  {\n"
       "\t\t\tP: \"Data\", \"Blob\", \"\", \"U\",-5\n\t\t}\n\t}\n",
       true},
      {"unknown ids and property names",
       "\tWidget: 1, \"Widget::W\", \"\" {\n\t\tProperties70:  {\n"
       "\t\t\tP: \"No|Parent\", \"int\", \"\", \"\",1\n\t\t\tP: \"\", \"int\", \"\", \"\",1\n\t\t}\n\t}\n",
       true},
      {"object without values", "\tWidget:  {\n\t}\n", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    bool ok = false;
    // The connections add two more bad cases to each row: ids 77 and 88, which no object has, and
    // a property connection between names that don't exist.
    const std::string body = std::string("Definitions:  {\n\tObjectType: \"Widget\" {\n\t\tCount: 1\n\t}\n}\n") +
                             "Objects:  {\n" + row.objects +
                             "}\nConnections:  {\n\tC: \"OO\",77,88\n\tC: \"PP\",1,\"x\",1,\"y\"\n}\n";
    ReadBody(body, &ok);
    EXPECT_EQ(ok, row.ok);
  }
}

TEST_F(KitFbx7ReaderTest, ConnectionsThatWouldNestADocumentInItselfAreSkipped) {
  const std::string body =
      "Documents:  {\n\tCount: 3\n"
      "\tDocument: 1, \"Main\", \"Scene\" {\n\t\tRootNode: 0\n\t}\n"
      "\tDocument: 2, \"A\", \"Document\" {\n\t}\n"
      "\tDocument: 3, \"B\", \"Document\" {\n\t}\n}\n"
      "Connections:  {\n\tC: \"OO\",2,1\n\tC: \"OO\",3,2\n\tC: \"OO\",2,3\n\tC: \"OO\",1,3\n"
      "\tC: \"OO\",3,3\n}\n";
  // The records are taken in file order. The first two build the chain Main, A, B. After that, 2
  // into 3 and 1 into 3 would close a loop, and 3 into 3 would hold itself, so these three must
  // have no effect.
  KFbxScene* scene = ReadBody(body);
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  ASSERT_EQ(scene->GetSrcObjectCount(&documentClass), 1);
  KFbxObject* a = scene->GetSrcObject(&documentClass, 0);
  // The single entry is B, reached through A. Had the loop been closed, the innermost document
  // would have a source of its own instead of the 0 checked last.
  ASSERT_EQ(a->GetSrcObjectCount(&documentClass), 1);
  KFbxObject* b = a->GetSrcObject(&documentClass, 0);
  EXPECT_STREQ(b->GetName(), "B");
  EXPECT_EQ(b->GetSrcObjectCount(&documentClass), 0);
}

// ---- Services --------------------------------------------------------------------------------

TEST(KitFbxReaderServices, ReplacePathToken) {
  // Parts are counted from zero and separated by "|". Index 1 of a|b|c replaces the b, while 3 and
  // -1 lie outside and leave the text as it was. An empty text counts as one empty part, so index
  // 0 turns it into "x".
  const struct {
    const char* text;
    int index;
    const char* expected;
  } rows[] = {
      {"a|b|c", 1, "a|x|c"}, {"a|b|c", 3, "a|b|c"}, {"a|b|c", 0, "x|b|c"}, {"", 0, "x"}, {"a|b|c", -1, "a|b|c"}};
  for (const auto& row : rows)
    EXPECT_STREQ(KFbxReplacePathToken(row.text, row.index, "x").Text(), row.expected) << row.text << " " << row.index;
}

TEST_F(KitFbx7ReaderTest, CopyByteArrayClipsAndZeroFills) {
  // Five bytes are stored, so the requests for 8, 3 and 0 bytes cover asking for more than there
  // is, for less, and for nothing.
  const std::string path = WriteText("bytes.fbx", std::string(R7kAsciiHead) + "Bytes: *5 {\n\ta: 1,2,3,4,5\n}\n");
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str()));
  const struct {
    int count;
    std::vector<uint8_t> expected;
  } rows[] = {{8, {1, 2, 3, 4, 5, 0, 0, 0}}, {3, {1, 2, 3}}, {0, {}}};
  for (const auto& row : rows) {
    // The fill value 0xEE appears in neither the data nor the zero fill, so a byte that wasn't
    // written can be recognised. At least one byte is allocated so that the request for 0 has
    // something to leave untouched.
    std::vector<uint8_t> buffer(size_t(std::max(row.count, 1)), 0xEE);
    // The field is selected and left again in each pass, so that every copy starts at the
    // beginning of the array.
    ASSERT_TRUE(file.SelectFieldInstance("Bytes", 0));
    KFbxCopyByteArray(file, row.count, buffer.data());
    file.LeaveField();
    if (row.count > 0) {
      EXPECT_EQ(buffer, row.expected) << row.count;
    } else {
      EXPECT_EQ(buffer[0], 0xEE);
    }
  }
  file.Close();
}

TEST(KitFbxReaderServices, MemoryTargetRefusesMoreThanPrepared) {
  KFbxMemoryTarget target;
  // The prepared size is a hard limit, not a hint. The write of 11 bytes is refused as a whole and
  // uses up nothing, which is why 10 bytes still fit afterwards. One more byte is then too many.
  ASSERT_TRUE(target.Prepare(10));
  const char bytes[11] = {};
  EXPECT_FALSE(target.Write(bytes, 11));
  EXPECT_TRUE(target.Write(bytes, 10));
  EXPECT_FALSE(target.Write(bytes, 1));
  EXPECT_FALSE(target.Prepare(-1));
}

TEST(KitFbxReaderServices, MediaNamesStayOneComponent) {
  // Both slash forms separate folders and only the last component is kept. A colon or a newline
  // becomes "_". A name with nothing usable left, such as ".." or an empty one, turns into a
  // single "_", so there is always a file name to write.
  const struct {
    const char* name;
    const char* expected;
  } rows[] = {{"wood.png", "wood.png"}, {"/etc/passwd", "passwd"}, {"..\\..\\x.jpg", "x.jpg"}, {"..", "_"}, {"", "_"},
              {"a:b\n.png", "a_b_.png"}};
  for (const auto& row : rows)
    EXPECT_STREQ(KFbxSanitizeMediaName(row.name).Text(), row.expected) << row.name;
}

// ---- Embedded media and take files ------------------------------------------------------

TEST_F(KitFbx7ReaderTest, EmbeddedFilesStayInsideTheMediaFolder) {
  namespace fs = std::filesystem;
  // This is the media folder the reader uses for "case.fbx", the name ReadBody writes. Making it
  // beforehand lets the test place a file and a link exactly where two of the embedded names will
  // land.
  const fs::path media = mDir / "case.fbm";
  fs::create_directory(media);
  std::ofstream(media / "keep.png") << "old";
  std::ofstream(mDir / "target.txt") << "target";
  // The link leads from inside the media folder to a file outside it. Writing through it would
  // change target.txt, whose content is checked below.
  fs::create_symlink(mDir / "target.txt", media / "link.png");
  // Builds one "File" record whose content is the same four bytes, 0 to 3, for each name. The
  // consumer text goes inside the record and may be empty.
  auto file = [](const char* name, const char* consumer) {
    return std::string("\tFile: \"f\" {\n\t\tFilename: \"") + name +
           "\"\n\t\tContent: 4 {\n\t\t\tBinaryData: \"AAECAw==\"\n\t\t}\n" + consumer + "\t}\n";
  };
  // The consumer names object 71, its property "Paths" and part 1, so of "a|b|c" only the b may be
  // replaced by the path of the extracted file.
  const std::string body = std::string("Definitions:  {\n\tObjectType: \"Widget\" {\n\t\tCount: 1\n\t}\n}\n") +
                           "Objects:  {\n\tWidget: 71, \"Widget::W\", \"\" {\n\t\tProperties70:  {\n"
                           "\t\t\tP: \"Paths\", \"KString\", \"\", \"U\", \"a|b|c\"\n\t\t}\n\t}\n}\n"
                           "Embedding:  {\n" +
                           file("../../evil.png", "\t\tConsumers:  {\n\t\t\tConsumer: 71, \"Paths\", 1\n\t\t}\n") +
                           file("/tmp/absolute.png", "") + file("keep.png", "") + file("link.png", "") + "}\n";
  KFbxScene* scene = ReadBody(body);
  // "../../evil.png" became one name in the folder; the absolute name too.
  EXPECT_EQ(kitfbx::ReadText((media / "evil.png").string()), std::string("\x00\x01\x02\x03", 4));
  EXPECT_TRUE(fs::exists(media / "absolute.png"));
  EXPECT_FALSE(fs::exists(mDir.parent_path() / "evil.png"));
  // Neither an existing file nor a link's target is written.
  EXPECT_EQ(kitfbx::ReadText((media / "keep.png").string()), "old");
  EXPECT_EQ(kitfbx::ReadText((mDir / "target.txt").string()), "target");
  // The consumer's path part points at the extracted file.
  KFbxObject* widget = scene->FindSourceObjectByName(nullptr, "W");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(std::string(widget->FindProperty("Paths").GetString().Text()), "a|" + (media / "evil.png").string() + "|c");
  // Missing document info is turned into an empty string, so that case fails the comparison
  // instead of dereferencing null.
  EXPECT_EQ(std::string(scene->GetDocumentInfo() ? scene->GetDocumentInfo()->EmbeddedUrl.GetString().Text() : ""),
            media.string());
}

TEST_F(KitFbx7ReaderTest, TakeFilesResolveInTheFilesFolderOnly) {
  namespace fs = std::filesystem;
  // Lies in the same folder as the "case.fbx" that ReadBody writes, so the plain name "take.fbx"
  // can be found from there.
  WriteText("take.fbx", std::string(kitfbx::kTakeFileHead) + "Comments: \"from file\"\n");
  fs::create_directory(mDir / "folder.fbx");
  // The file must really exist outside the test folder, or a refusal couldn't be told from a file
  // that isn't there. Its name is built from the test folder's own name to keep it distinct from
  // those of other tests.
  const std::string outside = (mDir.parent_path() / (mDir.filename().string() + "-outside.fbx")).string();
  std::ofstream(outside) << kitfbx::kTakeFileHead << "Comments: \"outside\"\n";
  // The comment tells which source was used. Only a plain name of an existing file replaces
  // "inline". An absolute path is refused even though it leads to the same take.fbx, and so are a
  // path that climbs, a folder and a missing file.
  const struct {
    std::string fileName;
    const char* comments;
  } rows[] = {{"take.fbx", "from file"},
              {(mDir / "take.fbx").string(), "inline"},
              {"../" + fs::path(outside).filename().string(), "inline"},
              {"folder.fbx", "inline"},
              {"missing.fbx", "inline"}};
  for (const auto& row : rows) {
    const std::string body =
        "Takes:  {\n\tTake: \"T\" {\n\t\tFileName: \"" + row.fileName + "\"\n\t\tComments: \"inline\"\n\t}\n}\n";
    KFbx7Reader* reader = nullptr;
    ReadBody(body, nullptr, nullptr, &reader);
    ASSERT_EQ(reader->GetTakeEntries()->GetCount(), 1);
    EXPECT_STREQ(reader->GetTakeEntries()->GetAt(0)->mComments.Text(), row.comments) << row.fileName;
    // Each pass owns the reader it kept and deletes it before the next pass overwrites "case.fbx".
    KFbxDelete(reader);
  }
  // The file is outside the test folder, so it is removed here by name.
  fs::remove(outside);
}

// ---- Password-protected files -------------------------------------------------------------

class KitFbx7ProtectedTest : public KitFbx7ReaderTest {
protected:
  // Writes the document with the given format and export options.
  std::string WriteWithOptions(KFbxDocument* document, const char* name, int format,
                               const std::function<void(KFbxIOSettings&)>& options, bool* result = nullptr) {
    // New settings are created for each write, so options chosen for one file can't affect the
    // next. The callback fills them before the writer sees them.
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "export");
    options(*settings);
    const std::string path = (mDir / name).string();
    KFbx7Writer writer(mManager, nullptr, format, 0);
    writer.SetIOSettings(settings);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    KFbxProgress progress;
    // The progress object is a local that the writer only points to. Both live until the end of
    // this function, with the document written and the output closed in between.
    writer.SetProgressMeter(&progress);
    const bool written = writer.WriteDocument(document);
    // Whether the write succeeded and which error was recorded are kept apart, because a write can
    // go on to the end and still leave an error code, as with a missing embedded image.
    if (result) *result = written;
    mWriterError = writer.GetLastErrorID();
    // The output must be closed before the path is returned, since callers read the file straight
    // away.
    EXPECT_TRUE(writer.CloseOutput());
    return path;
  }

  // Reads a file with the given import password; the scene, or null.
  KFbxScene* ReadWithPassword(const std::string& path, const char* password, R7EventCounts& events, int& error) {
    // The password is placed in the shared import settings, where it stays until another call
    // replaces it. It has to be there before the reader opens the file.
    mSettings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Password", password);
    KFbx7Reader* reader = KFbxNew<KFbx7Reader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    EXPECT_TRUE(reader->OpenFile(path.c_str(), KFbxReader::eReadObjectCounts)) << reader->GetLastErrorText();
    reader->ReadOptions(true);
    // The fallback given is false, so this passes only if the option is on by now. That must hold
    // for an empty or wrong password too, as it depends on the file and not on what was typed.
    EXPECT_TRUE(mSettings->GetBoolOption("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", false));
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    R7ListenForImports(scene, events);
    const bool read = reader->ReadDocument(scene);
    // The error is read before the reader is deleted, and is handed out for successful reads as
    // well.
    error = reader->GetLastErrorCode();
    KFbxDelete(reader);
    return read ? scene : nullptr;
  }

  // Reads a file into a new scene with the reader's settings; null when the read fails.
  KFbxScene* ReadFile(const std::string& path) {
    // Failing to open and failing to read both end in a null scene and a recorded test failure, so
    // callers need only stop on null. The error text is fetched while the reader still exists.
    KFbx7Reader* reader = KFbxNew<KFbx7Reader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    KFbxScene* scene = nullptr;
    if (reader->OpenFile(path.c_str(), KFbxReader::eReadObjectCounts)) {
      reader->ReadOptions(true);
      scene = KFbxScene::Create(mManager, "read");
      if (!reader->ReadDocument(scene)) scene = nullptr;
    }
    EXPECT_NE(scene, nullptr) << reader->GetLastErrorText();
    KFbxDelete(reader);
    return scene;
  }

  int mWriterError = -1;
};

// The top-level field names of a protected file, deciphered with nettle.
std::vector<std::string> R7DecipheredTopLevel(const std::string& path) {
  // An independent check of the protected layout: it finds the key block, deciphers the rest with
  // a separate library and lists the field names, without using the FBX 7 reader.
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The four bytes read next occupy positions 27 to 30, so a shorter file can't be examined. An
  // empty result makes each of the caller's name checks fail.
  if (bytes.size() < 31) return {};
  // The first record of a binary file begins at byte 27 with the offset of its own end. If that
  // offset is 1000, the key block starts at 1013, the key itself at 1051 and the enciphered part
  // at 1173.
  const size_t keyBlock = size_t(KFbxLoadU32(bytes.data() + 27, false)) + 13;
  const size_t start = keyBlock + 160;
  // The start is compared with the size first, because the unsigned subtraction would wrap round
  // if it were larger. The cipher works on whole blocks of 16 bytes, so any other length is
  // refused.
  if (start > bytes.size() || (bytes.size() - start) % 16 != 0) return {};
  twofish_ctx reference;
  // The 128-bit key takes the 16 bytes from offset 38 of the key block. They end well before the
  // enciphered part, so deciphering in place doesn't overwrite them.
  twofish128_set_key(&reference, bytes.data() + keyBlock + 38);
  twofish_decrypt(&reference, bytes.size() - start, bytes.data() + start, bytes.data() + start);
  // The scope gets the whole buffer together with the start and end positions, not a pointer to
  // the deciphered part, so positions still count from the beginning of the file.
  KFbxFieldScope scope(bytes.data(), int64_t(bytes.size()), int64_t(start), int64_t(bytes.size()), true, false);
  if (!scope.ReadBlock()) return {};
  std::vector<std::string> names;
  for (int i = 0; i < scope.GetFieldCount(); ++i)
    names.push_back(scope.GetFieldName(i));
  return names;
}

TEST_F(KitFbx7ProtectedTest, ProtectedScenesReadOnlyWithTheirPassword) {
  const auto protect = [](KFbxIOSettings& settings) {
    settings.SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", true);
    settings.SetStringOption("Export|AdvOptGrp|Fbx|Password", "open sesame");
  };
  // The lambdas capture nothing and so convert to plain function pointers. The folder argument is
  // needed by the road scene only and is ignored by the tree.
  const struct {
    const char* name;
    KFbxScene* (*make)(KFbxKitManager*, const std::string&);
  } scenes[] = {
      {"tree", [](KFbxKitManager* m, const std::string&) { return kitfbx::MakeTreeScene(m); }},
      {"road", [](KFbxKitManager* m, const std::string& folder) { return kitfbx::MakeRoadScene(m, folder); }}};
  for (const auto& row : scenes) {
    SCOPED_TRACE(row.name);
    KFbxScene* written = row.make(mManager, mDir.string());
    const std::string path =
        WriteWithOptions(written, (std::string(row.name) + ".fbx").c_str(), KFbx7Writer::eENCRYPTED, protect);
    const std::string text = kitfbx::ReadText(path);
    EXPECT_EQ(text.find("Objects"), std::string::npos);  // nothing after the key block is plain
    EXPECT_EQ(text.find("open sesame"), std::string::npos);
    // The two searches above would also pass for an empty or damaged file. Finding the expected
    // section names after deciphering shows that the content is there.
    const std::vector<std::string> names = R7DecipheredTopLevel(path);
    for (const char* name :
         {"FileId", "CreationTime", "Creator", "GlobalSettings", "Definitions", "Objects", "NodeId", "Connections"})
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // Three near misses: no password, the right beginning only, and a different capital letter.
    // The comparison must cover the full text and respect case.
    for (const char* wrong : {"", "open", "Open sesame"}) {
      R7EventCounts events;
      int error = -1;
      EXPECT_EQ(ReadWithPassword(path, wrong, events, error), nullptr) << wrong;
      EXPECT_EQ(error, KFbxReader::eWrongPassword);
      // The password is judged after the import has been announced, so a refusal shows the same
      // pattern of events as other failed reads.
      EXPECT_EQ(events.pre, 1);
      EXPECT_EQ(events.post, 0);
    }
    R7EventCounts events;
    int error = -1;
    KFbxScene* read = ReadWithPassword(path, "open sesame", events, error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_EQ(events.post, 1);
    // The same scene as the plain file gives.
    const std::string plain = WriteWithOptions(written, (std::string(row.name) + "-plain.fbx").c_str(),
                                               KFbx7Writer::eBINARY, [](KFbxIOSettings&) {});
    KFbxScene* fromPlain = ReadFile(plain);
    ASSERT_NE(fromPlain, nullptr);
    // Comparing with the plain file read by the same reader isolates the effect of the protection.
    // The stricter comparison with the written scene follows for the tree only, as its expected
    // values belong to that fixture.
    R7ExpectSameNode(fromPlain->GetRootNode(), read->GetRootNode());
    EXPECT_EQ(read->GetSrcObjectCount(), fromPlain->GetSrcObjectCount());
    if (std::string(row.name) == "tree") R7ExpectSameTree(written, read);
  }

  // Password_Enable with an empty password: no "NodeId", nothing enciphered
  // in a plain binary file.
  const std::string open =
      WriteWithOptions(kitfbx::MakeTreeScene(mManager), "open.fbx", KFbx7Writer::eBINARY, [](KFbxIOSettings& settings) {
        settings.SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", true);
        settings.SetStringOption("Export|AdvOptGrp|Fbx|Password", "");
      });
  const std::string text = kitfbx::ReadText(open);
  // The file has no field for a password, while "Objects" can still be found as plain text, so the
  // enable option has no effect without a password.
  EXPECT_EQ(text.find("NodeId"), std::string::npos);
  EXPECT_NE(text.find("Objects"), std::string::npos);
}

// ---- Embedded media ------------------------------------------------------------------------

// The road scene with a video behind each of its two file textures, both of checker.png.
KFbxScene* R7RoadWithVideos(KFbxKitManager* manager, const std::string& folder) {
  KFbxScene* scene = kitfbx::MakeRoadScene(manager, folder);
  const std::string png = folder + "/checker.png";
  for (const char* name : {"Checker", "Stripes"}) {
    // The lookup returns a general object, and the cast relies on the road fixture using these two
    // names for file textures.
    auto* texture = static_cast<KFbxFileTexture*>(scene->FindSourceObjectByName(nullptr, name));
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded and the loop moves on to the next texture.
    EXPECT_NE(texture, nullptr) << name;
    if (!texture) continue;
    // The clip is named after its texture, "CheckerClip" and "StripesClip", and later tests look
    // the videos up by these names. Both clips refer to the same picture on purpose, so that it
    // can be seen whether its bytes are stored twice.
    KFbxVideo* video = KFbxVideo::Create(scene, (std::string(name) + "Clip").c_str());
    video->SetFileName(png.c_str());
    video->SetRelativeFileName("checker.png");
    texture->ConnectSrcObject(video);
  }
  return scene;
}

std::string R7Embedded(KFbxIOSettings& settings) {
  settings.SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true);
  return "";
}

TEST_F(KitFbx7ProtectedTest, EmbeddedMediaTravelOnceAndAreExtractedBesideTheFile) {
  namespace fs = std::filesystem;
  const std::string png = (mDir / "checker.png").string();
  for (int format : {KFbx7Writer::eASCII, KFbx7Writer::eBINARY}) {
    SCOPED_TRACE(format == KFbx7Writer::eASCII ? "ascii" : "binary");
    // Each format gets a folder of its own. Both files are called road.fbx, so otherwise they
    // would share one media folder and the second read could find the first one's copy.
    const fs::path out = mDir / (format == KFbx7Writer::eASCII ? "text" : "bin");
    fs::create_directory(out);
    KFbxScene* scene = R7RoadWithVideos(mManager, mDir.string());
    bool written = false;
    const std::string path = WriteWithOptions(
        scene, (out.filename().string() + "/road.fbx").c_str(), format,
        [](KFbxIOSettings& settings) { R7Embedded(settings); }, &written);
    EXPECT_TRUE(written);
    // -1 stands for no recorded error, as opposed to the embedding error expected at the end of
    // this test.
    EXPECT_EQ(mWriterError, -1);
    const std::string image = kitfbx::ReadText(png);
    // An empty picture would make the later content comparisons pass without showing anything.
    ASSERT_GT(image.size(), 0u);
    if (format == KFbx7Writer::eASCII) {
      const std::string text = kitfbx::ReadText(path);
      // Two "Content" fields, the second one empty: the bytes travel once.
      EXPECT_EQ(kitfbx::CountOf(text, "Content: ,\n \""), 1u);
      EXPECT_EQ(kitfbx::CountOf(text, "Content: \n"), 1u);
      // An independent reader extracts the image byte for byte.
      if (::access(kittool::kAssimp, X_OK) == 0) {
        const fs::path extracted = out / "assimp";
        fs::create_directory(extracted);
        std::string report;
        // The command changes into the extraction folder first, so files the tool places in its
        // working folder land there too and are covered by the search below.
        EXPECT_TRUE(kitfbx::RunTool("cd '" + extracted.string() + "' && " + kittool::kAssimp + " extract '" + path +
                                        "' '" + (extracted / "tex").string() + "'",
                                    report))
            << report;
        // The file is looked for by its content, since the names of the extracted files are up to
        // the tool.
        std::string found;
        for (const auto& entry : fs::directory_iterator(extracted))
          if (kitfbx::ReadText(entry.path().string()) == image) found = entry.path().string();
        EXPECT_FALSE(found.empty()) << report;
      }
    }
    // The FBX 7 reader extracts it beside the file and points video and texture at the copy.
    KFbxScene* read = ReadFile(path);
    ASSERT_NE(read, nullptr);
    const std::string copy = (out / "road.fbm" / "checker.png").string();
    EXPECT_EQ(kitfbx::ReadText(copy), image);
    // No numbered sub-folder may appear: the second clip has the same file name, and a second
    // extraction of it would need a place apart from the first.
    EXPECT_FALSE(fs::exists(out / "road.fbm" / "1"));
    // Only one of the two clips carries the bytes, yet both must end up pointing at the extracted
    // copy, and so must the two textures below.
    for (const char* name : {"CheckerClip", "StripesClip"}) {
      auto* video = static_cast<KFbxVideo*>(read->FindSourceObjectByName(nullptr, name));
      ASSERT_NE(video, nullptr) << name;
      EXPECT_EQ(std::string(video->GetFileName().Text()), copy) << name;
    }
    for (const char* name : {"Checker", "Stripes"}) {
      auto* texture = static_cast<KFbxFileTexture*>(read->FindSourceObjectByName(nullptr, name));
      ASSERT_NE(texture, nullptr) << name;
      EXPECT_EQ(std::string(texture->GetFileName()), copy) << name;
    }
  }

  // A missing image: writer error 7 (embedding), the write goes on.
  KFbxScene* scene = R7RoadWithVideos(mManager, mDir.string());
  auto* video = static_cast<KFbxVideo*>(scene->FindSourceObjectByName(nullptr, "StripesClip"));
  ASSERT_NE(video, nullptr);
  // Both names are changed, because the writer could otherwise still find the picture through the
  // relative one.
  video->SetFileName((mDir / "missing.png").string().c_str());
  video->SetRelativeFileName("missing.png");
  bool written = false;
  const std::string path = WriteWithOptions(
      scene, "missing.fbx", KFbx7Writer::eASCII, [](KFbxIOSettings& settings) { R7Embedded(settings); }, &written);
  // The write as a whole reports success, and the problem shows only in the error code. A caller
  // who wants to know that a picture was left out has to look at both.
  EXPECT_TRUE(written);
  EXPECT_EQ(mWriterError, KFbxWriter::eEmbeddedOutOfSpace);
  const std::string text = kitfbx::ReadText(path);
  EXPECT_NE(text.find("Connections:"), std::string::npos);
  EXPECT_EQ(kitfbx::CountOf(text, "Content:"), 1u);  // the checker clip still carries its image
}

// The readers extract through the manager's reference table: its
// "EmbeddedFileProject" holds the media folder, under a hashed sub-folder.
TEST_F(KitFbx7ProtectedTest, ManagersReferenceTableChoosesTheMediaFolder) {
  namespace fs = std::filesystem;
  KFbxXRefManager* table = mManager->GetXRefManager();
  ASSERT_NE(table, nullptr);
  for (const bool fbx6 : {false, true}) {
    SCOPED_TRACE(fbx6 ? "6.1" : "7.x");
    // The folder isn't created here, only registered. Each reader gets a different one, so copies
    // made in one pass can't be counted in the other.
    const fs::path project = mDir / (fbx6 ? "project6" : "project7");
    ASSERT_TRUE(table->AddProject(KFbxXRefManager::sEmbeddedFileProject, project.string().c_str()));
    KFbxScene* scene = R7RoadWithVideos(mManager, mDir.string());
    const std::string image = kitfbx::ReadText((mDir / "checker.png").string());
    ASSERT_FALSE(image.empty());
    const std::string path = (mDir / (fbx6 ? "projected6.fbx" : "projected7.fbx")).string();
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "export");
    R7Embedded(*settings);
    // Writer and reader are held through their base classes, so the steps below are the same code
    // for both file versions.
    std::unique_ptr<KFbxWriter> writer;
    if (fbx6)
      writer = std::make_unique<KFbx6Writer>(mManager, nullptr, KFbx6Writer::eBINARY, 0);
    else
      writer = std::make_unique<KFbx7Writer>(mManager, nullptr, KFbx7Writer::eBINARY, 0);
    writer->SetIOSettings(settings);
    KFbxProgress progress;
    writer->SetProgressMeter(&progress);
    ASSERT_TRUE(writer->OpenOutput(path.c_str()));
    ASSERT_TRUE(writer->WriteDocument(scene)) << writer->GetLastErrorText();
    writer->CloseOutput();
    std::unique_ptr<KFbxReader> reader;
    if (fbx6)
      reader = std::make_unique<KFbx6Reader>(mManager, nullptr, 0);
    else
      reader = std::make_unique<KFbx7Reader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    ASSERT_TRUE(reader->OpenFile(path.c_str(), KFbxReader::eReadObjectCounts));
    reader->ReadOptions(true);
    // The table entry must still be registered at this point, because the media folder is chosen
    // during the read.
    EXPECT_TRUE(reader->ReadDocument(KFbxScene::Create(mManager, "read"))) << reader->GetLastErrorText();
    reader->CloseFile();
    // The entry is removed at the end of each pass, since the next pass registers another folder
    // under the same project name. The table belongs to the manager and lasts beyond the loop.
    table->RemoveProject(KFbxXRefManager::sEmbeddedFileProject);
    std::vector<fs::path> copies;
    // Iterating over a folder that doesn't exist would throw. With this test the missing folder
    // shows up as a count of 0 below.
    if (fs::exists(project))
      for (const auto& entry : fs::recursive_directory_iterator(project))
        if (entry.path().filename() == "checker.png") copies.push_back(entry.path());
    // Two videos refer to the picture, and still only one copy is expected in the whole project
    // folder.
    ASSERT_EQ(copies.size(), 1u);
    const fs::path media = copies[0].parent_path();
    EXPECT_EQ(media.filename(), fbx6 ? "projected6.fbm" : "projected7.fbm");
    // Going up twice from the media folder must lead to the project, which fixes the layout as
    // project, sub-folder, media folder. The name of the sub-folder in between isn't checked.
    EXPECT_TRUE(fs::equivalent(media.parent_path().parent_path(), project));
    EXPECT_EQ(kitfbx::ReadText(copies[0].string()), image);
    // The usual place beside the file must stay unused when the table has supplied a folder.
    EXPECT_FALSE(fs::exists(mDir / (fbx6 ? "projected6.fbm" : "projected7.fbm")));
  }
}

TEST_F(KitFbx7ProtectedTest, HostileVideoNamesExtractInsideTheMediaFolderOnly) {
  namespace fs = std::filesystem;
  // The fuzz corpus's media seed: video names that climb, absolute ones, empty content.
  std::string seed = kitfbx::ReadText(std::string(KIT_FBX_GOLDEN_DIR) + "/../../fuzz/corpus/fbx7/media.fbx");
  // Everything before "Definitions:" is cut away, because ReadBody puts its own header in front
  // and a second one would otherwise follow it.
  const size_t body = seed.find("Definitions:");
  ASSERT_NE(body, std::string::npos);
  const fs::path media = mDir / "deep" / "media";
  fs::create_directories(media);
  // An explicit media folder replaces the default one beside the file. It lies two levels down, so
  // a name that climbs by one or two steps would still land inside the test folder and be found by
  // the search.
  mSettings->SetStringOption("Import|IncludeGrp|EmbedTexture|EmbededMediaFolder", media.string().c_str());
  KFbxScene* scene = ReadBody(seed.substr(body));
  std::vector<std::string> written;
  // Collects all regular files below the test folder except the input itself, so the comparison
  // notices files in wrong places as well as missing ones.
  for (const auto& entry : fs::recursive_directory_iterator(mDir))
    if (entry.is_regular_file() && entry.path().filename() != "case.fbx") written.push_back(entry.path().string());
  // A directory iterator gives no particular order, so the list is sorted. The expected list below
  // is written in the same byte order, with "_" before the lower-case letters.
  std::sort(written.begin(), written.end());
  // Video C's empty content leaves nothing.
  const std::vector<std::string> expected = {(media / "_").string(), (media / "a.png").string(),
                                             (media / "up.png").string(), (media / "x").string()};
  EXPECT_EQ(written, expected);
  // The length is passed explicitly because the first byte is zero, and a string built from the
  // literal alone would end there.
  EXPECT_EQ(kitfbx::ReadText((media / "a.png").string()), std::string("\x00\x01\x02\x03\x04\x05\x06", 7));
  auto* a = static_cast<KFbxVideo*>(scene->FindSourceObjectByName(nullptr, "A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a->GetFileName().Text()), (media / "a.png").string());
  auto* texture = static_cast<KFbxFileTexture*>(scene->FindSourceObjectByName(nullptr, "T"));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(std::string(texture->GetFileName()), (media / "a.png").string());
}

TEST_F(KitFbx7ProtectedTest, EmbeddingSectionWrittenThroughFieldCallsUpdatesItsConsumers) {
  namespace fs = std::filesystem;
  // Builds the file field by field instead of as text. The calls must pair up: a field is begun,
  // its values are written, then its block is opened, and block and field are closed again in
  // reverse order.
  const std::string path = (mDir / "embedding.fbx").string();
  {
    KFbxFieldFile out;
    out.SetArraysAllowed(true);
    ASSERT_TRUE(out.Create(path.c_str(), nullptr, true, false, nullptr));
    out.BeginField("Definitions");
    out.BeginBlock();
    out.BeginField("ObjectType");
    out.WriteString("Widget");
    out.BeginBlock();
    out.WriteIntField("Count", 1);
    // Closes the two levels still open here, "ObjectType" and then "Definitions".
    KFbxEndFieldBlocks(out, 2);
    out.BeginField("Objects");
    out.BeginBlock();
    out.BeginField("Widget");
    out.WriteInt64(71);
    out.WriteString("Widget::W");
    out.WriteString("");
    out.BeginBlock();
    out.BeginField("Properties70");
    out.BeginBlock();
    out.BeginField("P");
    for (const char* value : {"Paths", "KString", "", "U", "a|b|c"})
      out.WriteString(value);
    // A "P" record has values but no block, so ending the field is enough. The call after it
    // closes "Properties70", the widget and "Objects".
    out.EndField();
    KFbxEndFieldBlocks(out, 3);
    out.BeginField("Embedding");
    out.BeginBlock();
    out.BeginField("File");
    out.WriteString("f");
    out.BeginBlock();
    out.WriteStringField("Filename", "../pic.png");
    out.BeginField("Content");
    out.WriteInt(5);
    out.BeginBlock();
    // The content comes in two pieces of 3 and 2 bytes, which add up to the size of 5 given above.
    // The reader has to join them in order, and the test later expects the bytes 1 to 5 in one
    // file.
    out.WriteRawField("BinaryData", "\x01\x02\x03", 3);
    out.WriteRawField("BinaryData", "\x04\x05", 2);
    out.EndBlock();
    out.EndField();
    out.BeginField("Consumers");
    out.BeginBlock();
    out.BeginField("Consumer");
    out.WriteInt64(71);
    out.WriteString("Paths");
    out.WriteInt(1);
    out.EndField();
    // "Content" has already been closed by hand, so the three levels left are "Consumers", "File"
    // and "Embedding".
    KFbxEndFieldBlocks(out, 3);
    // Closing is asserted because the file is read right after this block and must be complete by
    // then.
    ASSERT_TRUE(out.Close()) << out.GetLastErrorText();
  }
  KFbxScene* scene = ReadFile(path);
  ASSERT_NE(scene, nullptr);
  const fs::path extracted = mDir / "embedding.fbm" / "pic.png";
  EXPECT_EQ(kitfbx::ReadText(extracted.string()), std::string("\x01\x02\x03\x04\x05", 5));
  // The stored name is "../pic.png", which counted from the media folder would be exactly this
  // place. The file must be in the media folder and not here.
  EXPECT_FALSE(fs::exists(mDir / "pic.png"));
  KFbxObject* widget = scene->FindSourceObjectByName(nullptr, "W");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(std::string(widget->FindProperty("Paths").GetString().Text()), "a|" + extracted.string() + "|c");
}

TEST_F(KitFbx7ProtectedTest, StereoPrecomputedFileTravelsEmbedded) {
  namespace fs = std::filesystem;
  const std::string precomp = (mDir / "precomp.txt").string();
  std::ofstream(precomp) << "stereo precomputation";
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxCameraStereo* stereo = KFbxCameraStereo::Create(scene, "Stereo");
  kitfbx::AddNode(scene, scene->GetRootNode(), "Rig", stereo);
  const KString absolute = precomp.c_str(), relative = "precomp.txt";
  // The property takes a pointer to a KString together with a type code, so the two strings have
  // to be named variables and not temporaries.
  stereo->PrecompFileName.SetValue(&absolute, eKFbxString);
  stereo->RelativePrecompFileName.SetValue(&relative, eKFbxString);
  // The FBX file goes into a sub-folder, so the extracted copy beside it can't be mistaken for the
  // original, which stays one level up.
  fs::create_directory(mDir / "st");
  const std::string path = WriteWithOptions(scene, "st/stereo.fbx", KFbx7Writer::eBINARY,
                                            [](KFbxIOSettings& settings) { R7Embedded(settings); });
  KFbxScene* read = ReadFile(path);
  ASSERT_NE(read, nullptr);
  auto* copy = static_cast<KFbxCameraStereo*>(read->FindSourceObjectByName(nullptr, "Stereo"));
  ASSERT_NE(copy, nullptr);
  const std::string extracted = (mDir / "st" / "stereo.fbm" / "precomp.txt").string();
  // The name read back must be that of the extracted copy, not the absolute path that was set
  // before writing.
  EXPECT_EQ(std::string(copy->PrecompFileName.GetString().Text()), extracted);
  EXPECT_EQ(kitfbx::ReadText(extracted), "stereo precomputation");
}

TEST_F(KitFbx7ProtectedTest, StereoPrecomputedNameWithParentStepsStaysInTheMediaFolder) {
  namespace fs = std::filesystem;
  std::ofstream((mDir / "precomp.txt").string()) << "stereo precomputation";
  // Must exist before the file is written: the absolute name goes through "st/..", and the system
  // can only resolve that if the folder is there.
  fs::create_directory(mDir / "st");
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxCameraStereo* stereo = KFbxCameraStereo::Create(scene, "Stereo");
  kitfbx::AddNode(scene, scene->GetRootNode(), "Rig", stereo);
  // Names that climb out of the folder they are joined to.
  const KString absolute = (mDir / "st" / ".." / "precomp.txt").c_str(), relative = "../../precomp.txt";
  stereo->PrecompFileName.SetValue(&absolute, eKFbxString);
  stereo->RelativePrecompFileName.SetValue(&relative, eKFbxString);
  const std::string path = WriteWithOptions(scene, "st/stereo.fbx", KFbx7Writer::eBINARY,
                                            [](KFbxIOSettings& settings) { R7Embedded(settings); });
  // The original is removed after its content has been embedded. If a file of that name is there
  // again after the read, the reader must have written it.
  fs::remove(mDir / "precomp.txt");
  KFbxScene* read = ReadFile(path);
  ASSERT_NE(read, nullptr);
  auto* copy = static_cast<KFbxCameraStereo*>(read->FindSourceObjectByName(nullptr, "Stereo"));
  ASSERT_NE(copy, nullptr);
  // One component inside the media folder; nothing lands where ".." points.
  const fs::path extracted = mDir / "st" / "stereo.fbm" / "precomp.txt";
  EXPECT_EQ(std::string(copy->PrecompFileName.GetString().Text()), extracted.string());
  EXPECT_EQ(kitfbx::ReadText(extracted.string()), "stereo precomputation");
  // Counted from the media folder, "../../precomp.txt" leads to this place. Counted from the FBX
  // file's folder, it leads one level higher, which is the next check.
  EXPECT_FALSE(fs::exists(mDir / "precomp.txt"));
  EXPECT_FALSE(fs::exists(mDir.parent_path() / "precomp.txt"));
}

namespace {

// With EMBEDDED on, a 7.x video carries its file's content whatever
// Embedded_Skipped_Properties lists, its file property ("Path") included.
TEST_F(KitFbx7ProtectedTest, VideosAreEmbeddedWhateverTheSkippedPropertiesList) {
  // The two passes differ only in the third listed name. That way "Path" is tested against a list
  // that is otherwise the same.
  for (bool listPath : {false, true}) {
    SCOPED_TRACE(listPath ? "Path listed" : "defaults");
    KFbxScene* scene = R7RoadWithVideos(mManager, mDir.string());
    bool written = false;
    const std::string path = WriteWithOptions(
        scene, listPath ? "skipped.fbx" : "listed.fbx", KFbx7Writer::eASCII,
        [listPath](KFbxIOSettings& settings) {
          R7Embedded(settings);
          KFbxProperty list = settings.FindOption("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties");
          // Inside the lambda a fatal assertion leaves only the lambda, so the write would still
          // take place, but the test is marked as failed.
          ASSERT_TRUE(list.IsValid());
          const char* const names[] = {"thumbnail", "DescAbsoluteURL", listPath ? "Path" : "DescRelativeURL"};
          for (int i = 0; i < 3; ++i) {
            KString value(names[i]);
            // The names are added as children of the list option, called "#0", "#1" and "#2", so
            // they need different names of their own beside their values.
            settings.AddOption(list, ("#" + std::to_string(i)).c_str(), KFbxGetBuiltInDataType(eDTKString), "", &value,
                               eKFbxString);
          }
        },
        &written);
    EXPECT_TRUE(written);
    EXPECT_EQ(mWriterError, -1);
    const std::string text = kitfbx::ReadText(path);
    // Two videos give two "Content" fields in both passes. The count is of fields and not of
    // pictures, so a field without bytes is included.
    EXPECT_EQ(kitfbx::CountOf(text, "Content:"), 2u);
  }
}

}  // namespace
