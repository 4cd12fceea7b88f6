/*
 * Takes the exporter from Initialize through Export to its status, warnings and cleanup, using
 * test writers steered by one shared control object. The control makes opening, writing or closing
 * fail, or holds a write until it is released, and it counts the writers and what became of their
 * output. Initialize picks the format index and clears what an earlier run left, but reports an
 * unusable name or index only when Export is called. Several tests reuse one exporter, so state
 * left over from one run would show in the next. A threaded export is collected either by polling
 * or by deleting the exporter.
 */
#include "interchange/io/KFbxExporter.h"

#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxLegacyFbxTransfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KitIOTestFormats.h"

namespace {

using KFbxExporterTest = KitIOTest;

// The handler is a plain function with no user data, so it reports through globals, and a test has
// to reset the counter itself.
int gProgressCalls = 0;
// Starts outside 0 to 100, so an untouched value cannot pass for a report.
float gLastPercent = -1.0f;
bool RecordProgress(float percent, KString) {
  ++gProgressCalls;
  gLastPercent = percent;
  return true;
}

// Before Initialize an exporter has format index -1 and no option tree. Made inside a document, it
// becomes a source object of that document and is found there by its class.
TEST_F(KFbxExporterTest, IsCreatedThroughTheManagerOrAContainer) {
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  ASSERT_NE(exporter, nullptr);
  EXPECT_TRUE(exporter->Is(KFbxIO::ClassId()));
  EXPECT_EQ(exporter->GetRuntimeClassId(), KFbxExporter::ClassId());
  EXPECT_EQ(exporter->GetFormatIndex(), -1);
  EXPECT_EQ(exporter->GetIOSettings(), nullptr);

  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  KFbxExporter* contained = KFbxExporter::Create(document, "inside");
  ASSERT_NE(contained, nullptr);
  KFbxClassHandle exporterClass = KFbxExporter::ClassId();
  EXPECT_EQ(document->GetSrcObject(&exporterClass, 0), contained);
  // The cast picks the overload that takes a container; a null container yields no exporter.
  EXPECT_EQ(KFbxExporter::Create(static_cast<KFbxObject*>(nullptr), "none"), nullptr);
  contained->Delete();
  exporter->Delete();
}

TEST_F(KFbxExporterTest, InitializeChoosesTheWriterByExtension) {
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  // An index of -1 asks for detection by extension, which ignores case ("OUT.DAE" gives 8) and
  // falls back to format 0 when there is no extension. Another index wins over the extension:
  // "out.obj" with 1 stays 1 and counts as FBX. Even 42 is stored and Initialize returns true.
  struct Case {
    const char* name;
    int index;
    int expected;
    bool fbx;
  } cases[] = {{"out.obj", -1, 7, false},
               {"out", -1, 0, true},
               {"OUT.DAE", -1, 8, false},
               {"out.obj", 1, 1, true},
               {"out.fbx", 42, 42, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(exporter->Initialize(c.name, c.index));
    EXPECT_EQ(exporter->GetFormatIndex(), c.expected);
    EXPECT_EQ(exporter->IsFbxFormat(), c.fbx);
    // The name is kept as given; "out" gets no extension added.
    EXPECT_EQ(exporter->GetFileName(), c.name);
  }
  // The last case left index 42, for which there are no version tags.
  EXPECT_EQ(exporter->GetWriterVersionTags(), nullptr);
  exporter->Initialize("out.fbx", 3);
  ASSERT_NE(exporter->GetWriterVersionTags(), nullptr);
  EXPECT_STREQ(exporter->GetWriterVersionTags()[0], "FBX201000");
  exporter->Delete();
}

TEST_F(KFbxExporterTest, ExportsADocumentThroughThePluggedWriter) {
  std::string path = TempPath("export.fbx");
  KFbxDocument* document = KFbxDocument::Create(manager, "Cube Scene");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  exporter->SetProgressHandler(&RecordProgress);
  // The counter is global, so it is cleared before the export whose calls are counted.
  gProgressCalls = 0;
  ASSERT_TRUE(exporter->Initialize(path.c_str(), 1, nullptr));
  // The 3 is expected to arrive at the writer as its output option, and the version string in the
  // written file.
  EXPECT_TRUE(exporter->SetOutputVersion("FBX201100", 3));
  KitIOTestControl::Get().warning = "texture.png could not be copied\n";
  EXPECT_TRUE(exporter->Export(document));

  EXPECT_EQ(ReadFile(path), "name=Cube Scene\nversion=FBX201100\n");
  EXPECT_EQ(KitIOTestControl::Get().lastSubIndex, 1);
  EXPECT_EQ(KitIOTestControl::Get().writersAlive.load(), 0) << "the writer lives for one export";
  EXPECT_NE(KitIOTestControl::Get().meter, nullptr) << "the writer reports through the exporter's meter";
  EXPECT_EQ(KitIOTestControl::Get().outputOptionValue, 3);
  // An id of -1 means that no error is set.
  EXPECT_EQ(exporter->GetLastErrorID(), -1);
  KString warnings;
  // The writer is already gone here, so the warning text has to outlive it in the exporter.
  exporter->GetWarningText(warnings);
  EXPECT_EQ(warnings, "texture.png could not be copied\n");
  EXPECT_EQ(gProgressCalls, 1);
  EXPECT_EQ(gLastPercent, 100.0f);
  // The text is preset so that the check shows it being overwritten with an empty one.
  KString status("x");
  EXPECT_EQ(exporter->GetProgressPercent(status), 100.0f);
  EXPECT_EQ(status, "");

  // The test attaches no document info, yet after the export there is one, with both URLs set to
  // the cleaned output path.
  KFbxDocumentInfo* info = document->GetDocumentInfo();
  ASSERT_NE(info, nullptr);
  KString cleaned = KFbxCleanPath(path.c_str());
  EXPECT_EQ(info->SrcDocumentUrl.GetString(), cleaned);
  EXPECT_EQ(info->DocumentUrl.GetString(), cleaned);

  // The next Initialize forgets the warnings; a removed handler is not called.
  exporter->SetProgressHandler(nullptr);
  exporter->Initialize(path.c_str(), 1, nullptr);
  exporter->GetWarningText(warnings);
  EXPECT_EQ(warnings, "");
  EXPECT_TRUE(exporter->Export(document));
  EXPECT_EQ(gProgressCalls, 1);
  exporter->Delete();
}

TEST_F(KFbxExporterTest, FailuresLeaveTheirStatus) {
  std::string path = TempPath("fail.fbx");
  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  KitIOTestControl& control = KitIOTestControl::Get();

  // The expected code depends on the stage that fails. Failures before a writer exists carry
  // KFbxIO codes and create no writer. When opening fails, "not created" and "corrupted" map to
  // their KFbxIO counterparts, and another code becomes eUnidentifiedError while its text
  // survives, as with "Out of disk space". Failures in writing or closing keep the writer's own
  // code.
  struct Case {
    const char* what;
    const char* name;
    int index;
    bool failOpen;
    int writerOpenCode;
    bool failWrite;
    bool nullDocument;
    int expectedCode;
    const char* expectedText;
    int writersCreated;
    // The last three fields have defaults because most cases never get as far as writing or
    // closing.
    bool failClose = false;
    int closes = 0;    // the output closed in a checked call
    int abandons = 0;  // the output of a failed write given up
  } cases[] = {
      {"empty name", "", 0, false, 0, false, false, KFbxIO::eUninitializedFilename,
       "Uninitialized filename, use method Initialize(char* pFilename) first", 0},
      {"index out of range", path.c_str(), 10, false, 0, false, false, KFbxIO::eFileNotCreated, "File not created", 0},
      {"index 99", path.c_str(), 99, false, 0, false, false, KFbxIO::eFileNotCreated, "File not created", 0},
      {"no writer for the format", path.c_str(), 6, false, 0, false, false, KFbxIO::eFileNotCreated,
       "the DXF writer creator (KFbxSetBuiltInWriterCreate) is not installed (the format's library installs it)", 0},
      {"output not created", path.c_str(), 0, true, KFbxWriter::eFileNotCreated, false, false, KFbxIO::eFileNotCreated,
       "File not created", 1},
      {"output corrupted", path.c_str(), 0, true, KFbxWriter::eFileCorrupted, false, false, KFbxIO::eFileCorrupted,
       "File is corrupted", 1},
      {"output refused otherwise", path.c_str(), 0, true, KFbxWriter::eOutOfDiskSpace, false, false,
       KFbxIO::eUnidentifiedError, "Out of disk space", 1},
      {"write fails", path.c_str(), 0, false, 0, true, false, KFbxWriter::eUnidentifiedError, "Unidentified error", 1,
       false, 0, 1},
      {"no document", path.c_str(), 0, false, 0, false, true, KFbxWriter::eInvalidDocumentHandle,
       "Invalid Document Handle", 1, false, 0, 1},
      {"close fails", path.c_str(), 0, false, 0, false, false, KFbxWriter::eOutOfDiskSpace, "No space left on device",
       1, true, 1, 0},
  };
  // One exporter runs through all the cases, so each must replace the status of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset has to come before the flags are set; it also keeps the counts of the previous case
    // out of this one.
    control.Reset();
    control.failOpen = c.failOpen;
    control.openErrorCode = c.writerOpenCode;
    control.failWrite = c.failWrite;
    control.failClose = c.failClose;
    // Succeeds even for the empty name and for index 99; the error appears in Export.
    EXPECT_TRUE(exporter->Initialize(c.name, c.index));
    EXPECT_FALSE(exporter->Export(c.nullDocument ? nullptr : document));
    EXPECT_EQ(exporter->GetLastErrorID(), c.expectedCode);
    EXPECT_STREQ(exporter->GetLastErrorText(), c.expectedText);
    EXPECT_EQ(control.writersCreated, c.writersCreated);
    EXPECT_EQ(control.writersAlive.load(), 0);
    // A failed write is abandoned and not closed (0 closes, 1 abandon), while a failed close
    // counts as a close (1 and 0) and still fails the export.
    EXPECT_EQ(control.closes, c.closes);
    EXPECT_EQ(control.abandons, c.abandons);
  }
  exporter->Delete();
}

TEST_F(KFbxExporterTest, WriterDefaultsVersionAndCameraResolution) {
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  // No DXF writer is installed here, so no writer can be made to supply defaults.
  exporter->Initialize("a.dxf");
  EXPECT_FALSE(exporter->ApplyWriterDefaults());
  EXPECT_EQ(exporter->GetLastErrorID(), KFbxIO::eFileNotCreated);
  exporter->Initialize("a.fbx");
  // Creates the writer ahead of the export and keeps it alive, as the count below shows; the
  // output version is then set while it exists.
  EXPECT_TRUE(exporter->ApplyWriterDefaults());
  EXPECT_EQ(KitIOTestControl::Get().writersAlive.load(), 1);
  EXPECT_TRUE(exporter->SetOutputVersion("FBX201200", 0));

  // Held as a reference so that it follows the record through every call below; this relies on the
  // record staying in place when Initialize runs again.
  KFbxCameraResolution& resolution = exporter->GetFileHeaderRecord()->cameraResolution;
  // An empty mode, a width of 0 and a height of -1 are each refused. The complete case comes last,
  // so the refusals are seen on a record that has not been filled yet.
  struct Case {
    const char* mode;
    double width, height;
    bool stored;
  } cases[] = {{"", 640, 480, false}, {"Fixed", 0, 480, false}, {"Fixed", 640, -1, false}, {"Fixed", 640, 480, true}};
  for (const Case& c : cases) {
    exporter->SetCameraResolutionInfo("Camera", c.mode, c.width, c.height);
    EXPECT_EQ(resolution.valid, c.stored) << c.mode << c.width << c.height;
  }
  EXPECT_EQ(resolution.resolutionMode, "Fixed");
  EXPECT_EQ(resolution.width, 640.0);

  // Initialize drops the early writer and the camera resolution.
  exporter->Initialize("a.fbx");
  EXPECT_EQ(KitIOTestControl::Get().writersAlive.load(), 0);
  EXPECT_FALSE(resolution.valid);
  exporter->Delete();
}

TEST_F(KFbxExporterTest, OwnOptionTreeGoesWithTheExporterTheCallersStays) {
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  // Taken after the exporter was created, so the count includes it but no option tree.
  int before = manager->GetObjectCount();
  exporter->Initialize("a.fbx");
  KFbxIOSettings* own = exporter->GetIOSettings();
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own->GetName(), "IOSRoot");
  exporter->Initialize("b.fbx");
  // The exporter and one tree: the first tree was deleted when the second Initialize made its own.
  EXPECT_EQ(manager->GetObjectCount(), before + 1) << "a second Initialize replaces its own tree";

  KFbxIOSettings* callers = KFbxIOSettings::Create(manager, "IOSRoot");
  // The caller's tree raises the count to before + 2, and Initialize drops the exporter's own
  // tree, which brings it back to before + 1.
  exporter->Initialize("c.fbx", -1, callers);
  EXPECT_EQ(exporter->GetIOSettings(), callers);
  EXPECT_EQ(manager->GetObjectCount(), before + 1);
  exporter->Delete();
  // Only the exporter left: before + 1 - 1. Had it deleted the caller's tree as well, the count
  // would be before - 1.
  EXPECT_EQ(manager->GetObjectCount(), before) << "the caller's tree survives";
  EXPECT_EQ(manager->GetObject(before - 1), callers);

  KFbxExporter* second = KFbxExporter::Create(manager, "");
  second->Initialize("d.fbx");
  second->Delete();
  // The second exporter added itself and its own tree, and its deletion removed both.
  EXPECT_EQ(manager->GetObjectCount(), before);
  callers->Delete();
}

TEST_F(KFbxExporterTest, ThreadedExportIsCollectedByPolling) {
  std::string path = TempPath("threaded.fbx");
  KFbxDocument* document = KFbxDocument::Create(manager, "Threaded");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  KitIOTestControl& control = KitIOTestControl::Get();
  // Holds the write until release is set, so the first poll is certain to find the export still
  // running.
  control.blockWrite = true;
  exporter->Initialize(path.c_str(), 0);
  ASSERT_TRUE(exporter->Export(document, true));
  bool result = false;
  // True means that the export is still running; the call that returns false delivers the result.
  EXPECT_TRUE(exporter->PollExport(result));
  control.release = true;
  while (exporter->PollExport(result))
    std::this_thread::yield();
  EXPECT_TRUE(result);
  EXPECT_EQ(ReadFile(path), "name=Threaded\nversion=\n");
  // The collected value was true, so a poll that delivered it again would show.
  result = false;
  EXPECT_FALSE(exporter->PollExport(result));
  EXPECT_FALSE(result) << "a second poll leaves the result alone";
  exporter->Delete();
}

TEST_F(KFbxExporterTest, DeletionWaitsForABackgroundExport) {
  std::string path = TempPath("background.fbx");
  KFbxDocument* document = KFbxDocument::Create(manager, "Background");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  KitIOTestControl& control = KitIOTestControl::Get();
  control.blockWrite = true;
  exporter->Initialize(path.c_str(), 0);
  ASSERT_TRUE(exporter->Export(document, true));
  // Waits until the background thread is inside the write, so that Delete meets a running export
  // and not one that has yet to start.
  while (!control.writing.load())
    std::this_thread::yield();
  // Released while (most likely) the deletion already waits.
  std::thread releaser([&control] {
    // The release comes from a second thread because Delete blocks this one until the write ends.
    // The delay only makes it likely that Delete is already waiting; the checks hold in either
    // order.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    control.release = true;
  });
  exporter->Delete();
  // Both checks run right after Delete returns, so the write must have ended and the writer must
  // be gone by then.
  EXPECT_TRUE(control.writeFinished.load());
  EXPECT_EQ(control.writersAlive.load(), 0);
  // Destroying a thread object that is still joinable would terminate the program.
  releaser.join();
  EXPECT_EQ(ReadFile(path), "name=Background\nversion=\n");
}

TEST_F(KFbxExporterTest, WriteIntoFieldFileGoesThroughTheLegacySeam) {
  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  // A null field file is refused with its own code, different from the one given when there is no
  // transfer to write with.
  EXPECT_FALSE(exporter->WriteIntoFieldFile(document, nullptr));
  EXPECT_EQ(exporter->GetLastErrorID(), KFbxIO::eFileNotCreated);
  // Never dereferenced by the exporter.
  auto* file = reinterpret_cast<KFbxFieldFile*>(document);
  // The test has not installed a transfer yet, so a valid call fails as well.
  EXPECT_FALSE(exporter->WriteIntoFieldFile(document, file));
  EXPECT_EQ(exporter->GetLastErrorID(), KFbxIO::eOutOfDiskSpace);

  // Static, so that the lambda below can reach both variables without capturing anything.
  static KFbxFieldFile* given = nullptr;
  static bool succeed = true;
  KFbxLegacyFbxTransfer transfer;
  transfer.writeIntoFieldFile = [](KFbxExporter*, KFbxDocument*, KFbxFieldFile* into, KString& warnings) {
    given = into;
    warnings = succeed ? "written" : "failed";
    return succeed;
  };
  // The transfer is a local variable passed by address, so it is uninstalled at the end of the
  // test, before it goes out of scope.
  KFbxSetLegacyFbxTransfer(&transfer);
  EXPECT_TRUE(exporter->WriteIntoFieldFile(document, file));
  EXPECT_EQ(given, file);
  KString warnings;
  exporter->GetWarningText(warnings);
  EXPECT_EQ(warnings, "written");
  succeed = false;
  EXPECT_FALSE(exporter->WriteIntoFieldFile(document, file));
  // The callback reports only success or failure; the exporter supplies this code and text, and
  // the callback's warnings are passed on in both cases.
  EXPECT_EQ(exporter->GetLastErrorID(), KFbxIO::eOutOfDiskSpace);
  EXPECT_STREQ(exporter->GetLastErrorText(), "Out of disk space");
  exporter->GetWarningText(warnings);
  EXPECT_EQ(warnings, "failed");
  KFbxSetLegacyFbxTransfer(nullptr);
  exporter->Delete();
}

}  // namespace
