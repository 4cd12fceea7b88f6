/*
 * Drives an importer from creation to deletion against the shared test formats. A test writes a
 * small "name=..." file, or has the exporter write one, and sets fields of KitIOTestControl that
 * steer what the test reader reports. Initialize then picks a format and opens the file or stream,
 * after which the queries and Import can be used, Import setting the document's name from the
 * file. The control is shared state that keeps its values between steps, so a field has to be set
 * before the Initialize that should see it.
 */
#include "interchange/io/KFbxImporter.h"

#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxLegacyFbxTransfer.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <thread>

#include "KitIOTestFormats.h"

namespace {

// Extends the shared fixture, which supplies the manager and the temporary paths. The name given
// to WriteSample is what an imported document ends up with, so a test can tell a real read from an
// untouched target.
class KFbxImporterTest : public KitIOTest {
protected:
  // A file in the test writer's form.
  std::string WriteSample(const char* file, const char* name) {
    std::string path = TempPath(file);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fprintf(out, "name=%s\n", name);
    // Closing flushes the line to disk, which has to happen before the importer opens the file by
    // its path.
    std::fclose(out);
    return path;
  }
};

// The callback receives only a number and a text, with no place for a context pointer, so the
// count is a global. The test that uses it must zero it first.
int gProgressCalls = 0;
bool CountProgress(float, KString) {
  ++gProgressCalls;
  return true;
}

TEST_F(KFbxImporterTest, IsCreatedThroughTheManagerOrAContainer) {
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  ASSERT_NE(importer, nullptr);
  EXPECT_EQ(importer->GetRuntimeClassId(), KFbxImporter::ClassId());
  EXPECT_TRUE(importer->Is(KFbxIO::ClassId()));
  // -1 stands for "no format chosen yet". It cannot be 0, because 0 is a real index, the one .fbx
  // files get in the tests below.
  EXPECT_EQ(importer->GetFormatIndex(), -1);
  EXPECT_EQ(importer->GetStream(), nullptr);
  importer->SetReaderFlags(5);
  EXPECT_EQ(importer->GetReaderFlags(), 5);

  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  KFbxImporter* contained = KFbxImporter::Create(document, "inside");
  ASSERT_NE(contained, nullptr);
  KFbxClassHandle importerClass = KFbxImporter::ClassId();
  // The class handle filters the sources, so index 0 counts importers only. Finding the importer
  // there shows that creating it in a container also connects it to that container.
  EXPECT_EQ(document->GetSrcObject(&importerClass, 0), contained);
  // The cast selects the container overload, since a bare nullptr would fit the manager overload
  // as well. Without a container nothing is created.
  EXPECT_EQ(KFbxImporter::Create(static_cast<KFbxObject*>(nullptr), "none"), nullptr);
  contained->Delete();
  importer->Delete();
}

TEST_F(KFbxImporterTest, NativeExtensionFollowsTheFileName) {
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  // The cases fix three rules: letter case is ignored, only the last dot counts ("a.b.Fbx" is
  // native), and a dot in a directory does not count ("dir.fbx/scene" has no extension).
  struct Case {
    const char* name;
    bool native;
  } cases[] = {{"scene.fbx", true}, {"SCENE.FBX", true},      {"scene.obj", false},
               {"scene", false},    {"dir.fbx/scene", false}, {"a.b.Fbx", true}};
  for (const Case& c : cases) {
    importer->Initialize(c.name);  // opening fails, the name stays
    EXPECT_EQ(importer->IsNativeExtension(), c.native) << c.name;
  }
  importer->Delete();
}

TEST_F(KFbxImporterTest, ImportsAFileWrittenByTheExporter) {
  std::string path = TempPath("roundtrip.fbx");
  KFbxDocument* original = KFbxDocument::Create(manager, "Round Trip");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  ASSERT_TRUE(exporter->Initialize(path.c_str()));
  ASSERT_TRUE(exporter->Export(original));
  exporter->Delete();

  // These must be set before Initialize: they are the source of the camera, time mode, axis and
  // unit values expected further down.
  KitIOTestControl::Get().withCameraResolution = true;
  KitIOTestControl::Get().timeMode = 6;
  KitIOTestControl::Get().reportAxisAndUnit = true;
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  importer->SetProgressCallback(&CountProgress);
  gProgressCalls = 0;
  KFbxAxisConvention axis;
  KFbxUnitScale unit;
  // An importer that has opened nothing still answers true, with the default axis and a scale of
  // 1.0. The same two variables are reused after Initialize, where Z-up and 100.0 show that they
  // were overwritten.
  EXPECT_TRUE(importer->GetAxisAndUnit(&axis, &unit));
  EXPECT_EQ(axis, KFbxAxisConvention()) << "the defaults before any file";
  EXPECT_EQ(unit.scaleFactor, 1.0);
  ASSERT_TRUE(importer->Initialize(path.c_str()));
  EXPECT_TRUE(importer->GetAxisAndUnit(&axis, &unit));
  EXPECT_EQ(axis, KFbxAxisConvention(KFbxAxisConvention::eZUp));
  EXPECT_EQ(unit.scaleFactor, 100.0);
  // Both outputs are required: a single null pointer turns the answer into false even though the
  // file has the data.
  EXPECT_FALSE(importer->GetAxisAndUnit(&axis, nullptr));
  EXPECT_EQ(importer->GetFormatIndex(), 0);
  EXPECT_TRUE(importer->IsFbxFormat());
  EXPECT_EQ(KitIOTestControl::Get().lastOpened, path);
  int major = 0, minor = 0, revision = -1;
  importer->GetVersionNumbers(major, minor, revision);
  EXPECT_EQ(major, 7);
  EXPECT_EQ(minor, 1);
  int timeMode = 0;
  EXPECT_TRUE(importer->GetFileTimeMode(timeMode));
  EXPECT_EQ(timeMode, 6);
  KString camera, mode;
  double width = 0, height = 0;
  ASSERT_TRUE(importer->GetCameraResolutionInfo(camera, mode, width, height));
  EXPECT_EQ(camera, "Producer Perspective");
  EXPECT_EQ(height, 480.0);
  KFbxCountingObjectTally counts;
  EXPECT_TRUE(importer->GetObjectCounts(&counts));
  EXPECT_EQ(counts.GetCount(), 2);
  EXPECT_FALSE(importer->GetObjectCounts(nullptr));
  EXPECT_EQ(importer->GetTakeEntryCount(), 0);

  KFbxDocument* target = KFbxDocument::Create(manager, "target");
  EXPECT_TRUE(importer->Import(target));
  EXPECT_STREQ(target->GetName(), "Round Trip");
  ASSERT_NE(target->GetDocumentInfo(), nullptr);
  // The document records the cleaned form of the path, so the expectation sends the raw path
  // through the same function instead of comparing it directly.
  EXPECT_EQ(target->GetDocumentInfo()->SrcDocumentUrl.GetString(), KFbxCleanPath(path.c_str()));
  KString warnings;
  importer->GetWarningText(warnings);
  // The leading line break and four spaces belong to the text the importer hands out. The
  // comparison is exact, so a change of that layout shows up here.
  EXPECT_EQ(warnings, "\n    read by the test reader");
  // The counter was zeroed before Initialize, so opening the file and importing it account for one
  // call together.
  EXPECT_EQ(gProgressCalls, 1);
  KString status;
  EXPECT_EQ(importer->GetProgress(&status), 100.0f);

  // Without a callback the progress is only polled.
  importer->SetProgressCallback(nullptr);
  // A second Import needs no new Initialize. The count staying at 1 shows that the cleared
  // callback is really out of use.
  EXPECT_TRUE(importer->Import(target));
  EXPECT_EQ(gProgressCalls, 1);
  importer->Delete();
}

TEST_F(KFbxImporterTest, OpeningFailuresAndVersions) {
  std::string path = WriteSample("versions.fbx", "v");
  KitIOTestControl& control = KitIOTestControl::Get();
  KFbxImporter* importer = KFbxImporter::Create(manager, "");

  control.major = 8;
  EXPECT_FALSE(importer->Initialize(path.c_str()));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eFileVersionNotSupportedYet);
  EXPECT_STREQ(importer->GetLastErrorText(), "FBX File version 8 is not supported in this product");
  // A refused version leaves no reader behind, so code that runs after a failed Initialize must be
  // ready for a null reader.
  EXPECT_EQ(importer->GetReader(), nullptr);

  control.major = 3;
  ASSERT_TRUE(importer->Initialize(path.c_str()));
  // A file of major 3 opens but is reported as 5.0.0. The starting values 0, 1, 1 all differ from
  // that, so an output that was left unwritten would fail the test.
  int major = 0, minor = 1, revision = 1;
  importer->GetVersionNumbers(major, minor, revision);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(revision, 0);
  int timeMode = 9;
  EXPECT_FALSE(importer->GetFileTimeMode(timeMode));

  EXPECT_FALSE(importer->Initialize(""));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eUninitializedFilename);

  // A path that names nothing says so, whatever the format's reader answers.
  const std::string missing = TempPath("missing.fbx");
  EXPECT_FALSE(importer->Initialize(missing.c_str()));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eFileNotOpened);
  EXPECT_EQ(std::string(importer->GetLastErrorText()), "\"" + missing + "\" not found");

  // No DXF reader is plugged in: the DXF format is chosen but cannot read,
  // and the status names the missing creator.
  EXPECT_FALSE(importer->Initialize("drawing.DXF"));
  EXPECT_EQ(importer->GetFormatIndex(), 1);
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eFileCorrupted);
  EXPECT_STREQ(importer->GetLastErrorText(),
               "the DXF reader creator (KFbxSetBuiltInReaderCreate) is not installed (the format's library installs "
               "it)");
  EXPECT_EQ(importer->GetTakeEntryCount(), 0);
  // The text starts as "x" so that the test can tell a cleared output from an untouched one.
  KString take("x");
  importer->GetActiveTakeName(take);
  EXPECT_EQ(take, "");

  // The cast selects the stream overload. A null stream gives the same error as an empty file
  // name.
  EXPECT_FALSE(importer->Initialize(static_cast<KFbxStream*>(nullptr)));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eUninitializedFilename);

  // A failed read copies the reader's status.
  std::string bad = TempPath("bad.fbx");
  std::FILE* out = std::fopen(bad.c_str(), "wb");
  std::fputs("garbage\n", out);
  std::fclose(out);
  // The control still holds 3 from the earlier step, so it has to be put back. The file then
  // opens, because its content is judged only by Import, which finds no "name=" line.
  control.major = 7;
  ASSERT_TRUE(importer->Initialize(bad.c_str()));
  KFbxDocument* target = KFbxDocument::Create(manager, "t");
  EXPECT_FALSE(importer->Import(target));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxReader::eFileCorrupted);
  importer->Delete();
}

TEST_F(KFbxImporterTest, TakeQueriesReadTheOptionsOnce) {
  std::string path = WriteSample("takes.fbx", "takes");
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  settings->SetStringOption("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "Take 001");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1, settings));
  EXPECT_EQ(importer->GetTakeEntryCount(), 0);
  KString take;
  // The file lists no takes, so the name can only come from the option set above. The importer
  // reports it without checking it against the take list.
  importer->GetActiveTakeName(take);
  EXPECT_EQ(take, "Take 001");
  EXPECT_EQ(importer->GetFileDocumentInfo(), nullptr);
  importer->Delete();
  // Reading the tree after the importer is gone works only because the importer does not own
  // settings passed in by the caller, who deletes them.
  EXPECT_NE(settings->GetName(), nullptr) << "the caller's tree stays";
  settings->Delete();
}

TEST_F(KFbxImporterTest, FileDocumentInfoAndTakesReachTheDocument) {
  std::string path = WriteSample("info.fbx", "With Info");
  KitIOTestControl::Get().provideFileInfo = true;
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str()));
  EXPECT_EQ(importer->GetTakeEntryCount(), 2);
  ASSERT_NE(importer->GetTakeEntry(1), nullptr);
  EXPECT_EQ(importer->GetTakeEntry(1)->mName, "Take 002");
  EXPECT_EQ(importer->GetTakeEntry(2), nullptr);
  EXPECT_NE(importer->GetTakeEntry(0), importer->GetReader()->GetTakeEntries()->GetAt(0)) << "owned copies";
  KFbxDocumentInfo* fileInfo = importer->GetFileDocumentInfo();
  ASSERT_NE(fileInfo, nullptr);
  EXPECT_EQ(fileInfo->mTitle, "From File");

  KFbxDocument* target = KFbxDocument::Create(manager, "target");
  KFbxDocumentInfo* info = target->GetDocumentInfo();
  ASSERT_NE(info, nullptr);
  // Set before the import to show what survives it. The file's title is written into the
  // document's existing information object, the one "info" already points to, while this URL keeps
  // its value.
  KString embedded("keep.fbm");
  info->EmbeddedUrl.SetValue(&embedded, eKFbxString);
  ASSERT_TRUE(importer->Import(target));
  EXPECT_EQ(info->mTitle, "From File");
  EXPECT_EQ(info->EmbeddedUrl.GetString(), "keep.fbm");
  EXPECT_EQ(info->SrcDocumentUrl.GetString(), KFbxCleanPath(path.c_str()));

  // A new Initialize forgets the takes and the file's information.
  int objects = manager->GetObjectCount();
  // Switched off before reopening, so that information supplied by a new reader cannot hide the
  // two objects released with the old one.
  KitIOTestControl::Get().provideFileInfo = false;
  ASSERT_TRUE(importer->Initialize(path.c_str()));
  EXPECT_EQ(manager->GetObjectCount(), objects - 2) << "the copy and the reader's own information";
  EXPECT_EQ(importer->GetTakeEntryCount(), 0);
  EXPECT_EQ(importer->GetFileDocumentInfo(), nullptr);
  importer->Delete();
}

TEST_F(KFbxImporterTest, StreamsAreCopiedOrOpenedByName) {
  std::string path = WriteSample("stream.fbx", "From Stream");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");

  auto* named = KFbxNew<KitMemoryStream>(std::vector<char>{}, path);
  ASSERT_TRUE(importer->Initialize(named));
  EXPECT_EQ(importer->GetStream(), named);
  EXPECT_EQ(importer->GetFormatIndex(), 0);
  EXPECT_EQ(KitIOTestControl::Get().lastOpened, path);
  EXPECT_TRUE(named->reads.empty()) << "a named file is opened directly";
  // The importer already holds this very stream, so replacing the old stream with the new one must
  // not destroy it on the way.
  ASSERT_TRUE(importer->Initialize(named)) << "the same stream again";
  EXPECT_EQ(importer->GetStream(), named);

  std::vector<char> bytes(100000, 'x');
  std::string text = "name=Memory\n";
  // Only the first 12 bytes are overwritten. The rest stays "x", which makes the data span several
  // reads while the name line remains intact at the front.
  std::copy(text.begin(), text.end(), bytes.begin());
  auto* memory = KFbxNew<KitMemoryStream>(bytes);
  ASSERT_TRUE(importer->Initialize(memory));
  // The copy is made in blocks of 32768 bytes: three full ones are 98304, the remaining 1696 make
  // 100000, and the read returning 0 marks the end.
  EXPECT_EQ(memory->reads, (std::vector<size_t>{32768, 32768, 32768, 1696, 0}));
  std::string copy = KitIOTestControl::Get().lastOpened;
  created.push_back(copy);
  EXPECT_NE(copy.find("kfbxreader"), std::string::npos);
  EXPECT_EQ(ReadFile(copy), std::string(bytes.begin(), bytes.end()));
  KFbxDocument* target = KFbxDocument::Create(manager, "t");
  EXPECT_TRUE(importer->Import(target));
  EXPECT_STREQ(target->GetName(), "Memory");
  EXPECT_TRUE(KFbxFileExists(copy.c_str())) << "the copy lives as long as its reader";
  importer->Delete();
  EXPECT_FALSE(KFbxFileExists(copy.c_str())) << "the reader's temporary copy goes with it";
}

TEST_F(KFbxImporterTest, LegacyFieldFileTransfersNeedTheirSeam) {
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  KFbxScene* scene = KFbxScene::Create(manager, "s");
  EXPECT_FALSE(importer->ReadFromFieldFile(scene, nullptr));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eFileNotCreated);
  EXPECT_FALSE(importer->ReadOptionsFromFieldFile(nullptr));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eFileNotCreated);

  // Never dereferenced: the seam is missing or the document is no scene.
  auto* file = reinterpret_cast<KFbxFieldFile*>(scene);
  EXPECT_FALSE(importer->ReadFromFieldFile(scene, file));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eUnidentifiedError);
  EXPECT_NE(std::string(importer->GetLastErrorText()).find("KFbxSetLegacyFbxTransfer"), std::string::npos);
  KFbxDocument* document = KFbxDocument::Create(manager, "d");
  EXPECT_FALSE(importer->ReadFromFieldFile(document, file));
  // The transfer is still missing at this point, yet the text does not name it: the document's
  // type is checked first.
  EXPECT_STREQ(importer->GetLastErrorText(), "Unidentified error");

  KFbxLegacyFbxTransfer transfer;
  transfer.readFromFieldFile = [](KFbxImporter*, KFbxScene* read, KFbxFieldFile*, KString& warnings) {
    warnings = "legacy warning";
    read->SetName("Legacy");
    return true;
  };
  transfer.readOptionsFromFieldFile = [](KFbxImporter*, KFbxFieldFile*) { return false; };
  KFbxSetLegacyFbxTransfer(&transfer);
  EXPECT_TRUE(importer->ReadFromFieldFile(scene, file));
  EXPECT_STREQ(scene->GetName(), "Legacy");
  KString warnings;
  importer->GetWarningText(warnings);
  // Warnings from the transfer arrive as written, without the line break and indent seen on the
  // reader's text in the round trip.
  EXPECT_EQ(warnings, "legacy warning");
  EXPECT_FALSE(importer->ReadOptionsFromFieldFile(file));
  EXPECT_EQ(importer->GetLastErrorID(), KFbxIO::eUnidentifiedError);
  // The first half of this test expects no transfer to be installed, so leaving one behind would
  // break a repeated run in the same process.
  KFbxSetLegacyFbxTransfer(nullptr);
  importer->Delete();
}

TEST_F(KFbxImporterTest, ThreadedImportIsCollectedByPolling) {
  std::string path = WriteSample("threaded.fbx", "Threaded");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str()));
  KFbxDocument* target = KFbxDocument::Create(manager, "t");
  ASSERT_TRUE(importer->Import(target, true));
  bool result = false;
  // PollImport answers true while the worker runs and fills in the result when it ends. The target
  // belongs to the worker until then, so its name is read only after the loop.
  while (importer->PollImport(result))
    std::this_thread::yield();
  EXPECT_TRUE(result);
  EXPECT_STREQ(target->GetName(), "Threaded");
  result = false;
  // The outcome is handed out once. A further poll finds nothing running and does not report the
  // earlier success again.
  EXPECT_FALSE(importer->PollImport(result));
  EXPECT_FALSE(result);

  // A threaded import after a failed open reopens on the worker.
  importer->Initialize(TempPath("gone.fbx").c_str());
  // True means only that the worker was started, not that the file could be read. The outcome is
  // left uncollected to cover deletion without a poll.
  ASSERT_TRUE(importer->Import(target, true));
  importer->Delete();  // waits for the worker
}

}  // namespace
