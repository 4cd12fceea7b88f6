/*
 * Supplies the fixture, fake formats and memory stream with which tests drive import and export
 * code without real FBX files. A test sets switches in the shared control, runs an exporter or
 * importer, then reads back the counters and values that the writer and reader left there. The
 * fixture resets that control and installs the two create hooks before each test, and takes the
 * hooks out afterwards. Control and hooks are process-wide, so tests using them cannot overlap
 * within one process.
 */
#pragma once
// A writer and a reader for tests: the writer stores "name=<document name>"
// in its output file, the reader reads it back into a document's name. Both are
// plugged into the built-in FBX families through the create hooks; their
// behaviour is steered by the shared KitIOTestControl.

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/base/files/KFbxStream.h"
#include "interchange/io/KFbxReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The switches are plain fields, so they have to be set before a write starts on another thread.
// The atomics are the part that both threads may touch while WriteDocument runs.
struct KitIOTestControl {
  bool failOpen = false;
  int openErrorCode = KFbxWriter::eFileNotCreated;
  bool failWrite = false;
  bool failClose = false;  // CloseOutput reports a failed flush (a full disk)
  const char* warning = "";
  // Reader side.
  int major = 7, minor = 1, revision = 0;
  int timeMode = 0;
  bool withCameraResolution = false;
  bool provideFileInfo = false;    // document info and two takes from ReadOptions
  bool reportAxisAndUnit = false;  // Z up, metres
  bool blockWrite = false;         // WriteDocument waits for release
  std::atomic<bool> writing{false};
  std::atomic<bool> release{false};
  std::atomic<bool> writeFinished{false};
  // Raised in the writer's constructor and lowered in its destructor. Reset leaves it alone, since
  // clearing it while a writer lives would later take it to -1.
  std::atomic<int> writersAlive{0};
  int writersCreated = 0;
  int readersCreated = 0;
  int closes = 0;    // CloseOutput calls on an open output
  int abandons = 0;  // AbandonOutput calls on an open output
  int lastSubIndex = -1;
  std::string lastOpened;
  // What the exporter handed to the last writer before WriteDocument.
  KFbxProgress* meter = nullptr;
  int outputOptionValue = -1;

  static KitIOTestControl& Get() {
    static KitIOTestControl control;
    return control;
  }
  void Reset() {
    failOpen = failWrite = failClose = blockWrite = withCameraResolution = provideFileInfo = reportAxisAndUnit = false;
    closes = abandons = 0;
    openErrorCode = KFbxWriter::eFileNotCreated;
    warning = "";
    major = 7, minor = 1, revision = 0, timeMode = 0;
    writing = release = writeFinished = false;
    writersCreated = readersCreated = 0;
    lastSubIndex = -1;
    lastOpened.clear();
    meter = nullptr;
    outputOptionValue = -1;
  }
};

struct KitIOTestWriter : KFbxWriter {
  KitIOTestWriter(KFbxKitManager* manager, int id) : KFbxWriter(manager, id) { ++KitIOTestControl::Get().writersAlive; }
  // Closing here covers a writer destroyed with its output still open, and that counts as a close.
  // After an earlier CloseOutput or AbandonOutput the file pointer is null, so nothing is counted
  // twice.
  ~KitIOTestWriter() override {
    CloseOutput();
    --KitIOTestControl::Get().writersAlive;
  }
  bool OpenOutput(const char* fileName) override {
    KitIOTestControl& control = KitIOTestControl::Get();
    // Tested before fopen, because mode wb would create the file or empty an existing one; a
    // simulated failure leaves the disk as it was.
    if (control.failOpen) {
      GetError().SetLastError(control.openErrorCode);
      return false;
    }
    mFile = std::fopen(fileName, "wb");
    if (!mFile) GetError().SetLastError(eFileNotCreated);
    return mFile != nullptr;
  }
  bool CloseOutput() override {
    if (!mFile) return true;
    KitIOTestControl& control = KitIOTestControl::Get();
    ++control.closes;
    std::fclose(mFile);
    // The file is closed and forgotten before the simulated flush failure is reported, so a second
    // call finds nothing open and answers true.
    mFile = nullptr;
    if (!control.failClose) return true;
    GetError().SetLastErrorWithText(eOutOfDiskSpace, "No space left on device");
    return false;
  }
  void AbandonOutput() override {
    if (!mFile) return;
    ++KitIOTestControl::Get().abandons;
    std::fclose(mFile);
    mFile = nullptr;
  }
  bool IsOutputOpen() override { return mFile != nullptr; }
  void TakeOptions() override { ++optionsTaken; }
  bool WriteDocument(KFbxDocument* document) override {
    KitIOTestControl& control = KitIOTestControl::Get();
    control.writing = true;
    control.outputOptionValue = GetOutputOptionValue();
    // Handshake with the test thread: it waits for writing, does its checks while the write is
    // held here, then sets release. With blockWrite set and release never set, this loop does not
    // end.
    while (control.blockWrite && !control.release.load())
      std::this_thread::yield();
    GetMessageTextRef() = control.warning;
    // The error tells the causes apart: a null document gives eInvalidDocumentHandle, while
    // failWrite or an output that is not open gives eUnidentifiedError. writeFinished is set in
    // either case.
    bool ok = !control.failWrite && document && mFile;
    if (!ok)
      GetError().SetLastError(document ? eUnidentifiedError : eInvalidDocumentHandle);
    else
      std::fprintf(mFile, "name=%s\nversion=%s\n", document->GetName(), GetFileVersion().Text());
    control.writeFinished = true;
    return ok;
  }
  bool PrepareScene(KFbxDocument*) override { return true; }
  bool FinishScene(KFbxDocument*) override { return true; }
  void SetProgressMeter(KFbxProgress* meter) override { KitIOTestControl::Get().meter = meter; }

  int optionsTaken = 0;
  std::FILE* mFile = nullptr;
};

struct KitIOTestReader : KFbxReader {
  using KFbxReader::KFbxReader;
  // The reader owns the takes and the document info made in ReadOptions, so pointers obtained
  // through GetTakeEntries and GetDocumentInfo end with it.
  ~KitIOTestReader() override {
    CloseFile();
    for (int i = 0; i < takes.GetCount(); ++i)
      KFbxDelete(takes.GetAt(i));
    if (info) info->Delete();
  }
  bool OpenFileByName(const char* fileName) override {
    KitIOTestControl& control = KitIOTestControl::Get();
    control.lastOpened = fileName ? fileName : "";
    mFile = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!mFile) {
      GetStatus().SetLastError(eFileNotOpened);
      return false;
    }
    if (control.withCameraResolution) SetCameraResolutionInfo("Producer Perspective", "Fixed", 640.0, 480.0);
    return true;
  }
  bool CloseFile() override {
    if (mFile) std::fclose(mFile);
    mFile = nullptr;
    return true;
  }
  bool IsFileOpen() override { return mFile != nullptr; }
  void GetVersionNumbers(int& major, int& minor, int& revision) override {
    KitIOTestControl& control = KitIOTestControl::Get();
    major = control.major, minor = control.minor, revision = control.revision;
  }
  bool GetFileTimeMode(int& timeMode) override {
    timeMode = KitIOTestControl::Get().timeMode;
    return timeMode != 0;
  }
  bool GetAxisAndUnit(KFbxAxisConvention& axisSystem, KFbxUnitScale& unit) override {
    if (!KitIOTestControl::Get().reportAxisAndUnit) return false;
    axisSystem = KFbxAxisConvention(KFbxAxisConvention::eZUp);
    unit.scaleFactor = 100.0;
    return true;
  }
  bool GetObjectCounts(KFbxObjectTally& counts) override {
    counts.AddItem("Model", 3);
    counts.AddItem("Material", 1);
    return true;
  }
  bool ReadOptions(bool) override {
    // The test of info lets the takes be added once, however often the options are read.
    if (KitIOTestControl::Get().provideFileInfo && !info) {
      info = KFbxDocumentInfo::Create(GetManager(), "file info");
      info->mTitle = "From File";
      for (const char* name : {"Take 001", "Take 002"}) {
        auto* take = KFbxNew<KFbxTakeEntry>();
        take->mName = name;
        takes.Add(take);
      }
    }
    return mFile != nullptr;
  }
  KFbxDocumentInfo* GetDocumentInfo() override { return info; }
  KPtrArray<KFbxTakeEntry*>* GetTakeEntries() override { return info ? &takes : nullptr; }
  bool ReadDocument(KFbxDocument* document) override {
    char line[256] = {};
    // Rewinding lets a document be read more than once from the same open file. fgets takes at
    // most 255 characters, so with the five of the prefix a longer name is cut after 250.
    if (mFile) std::rewind(mFile);
    if (!document || !mFile || !std::fgets(line, sizeof(line), mFile)) {
      GetStatus().SetLastError(document ? eFileCorrupted : eInvalidDocumentHandle);
      return false;
    }
    std::string text(line);
    if (text.rfind("name=", 0) != 0) {
      GetStatus().SetLastError(eFileCorrupted);
      return false;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    // A first line of name=Scene with its line end becomes Scene; a line holding just name= gives
    // an empty name, since substr(5) is still valid at the end of the text.
    document->SetName(text.substr(5).c_str());
    GetWarningTextObject() = "\n    read by the test reader";
    return true;
  }

  std::FILE* mFile = nullptr;
  KFbxDocumentInfo* info = nullptr;
  KPtrArray<KFbxTakeEntry*> takes;
};

inline KFbxWriter* KitCreateTestWriter(KFbxKitManager* manager, KFbxExporter*, int subIndex, int index) {
  KitIOTestControl& control = KitIOTestControl::Get();
  ++control.writersCreated;
  control.lastSubIndex = subIndex;
  return KFbxNew<KitIOTestWriter>(manager, index);
}

inline KFbxReader* KitCreateTestReader(KFbxKitManager* manager, KFbxImporter*, int subIndex, int index) {
  KitIOTestControl& control = KitIOTestControl::Get();
  ++control.readersCreated;
  control.lastSubIndex = subIndex;
  return KFbxNew<KitIOTestReader>(manager, index);
}

// A stream over bytes in memory that counts its reads.
struct KitMemoryStream : KFbxStream {
  explicit KitMemoryStream(std::vector<char> bytes, std::string name = "")
      : data(std::move(bytes)), fileName(std::move(name)) {}
  const char* GetFileName() const override { return fileName.c_str(); }
  // Keeps position between 0 and the data size, on which the subtraction in Read relies. With 10
  // bytes and position 4, eCurrent with -3 moves to 1, while eEnd with 1 answers -1 and moves
  // nothing. Any other origin counts from the start.
  int Seek(int origin, int64_t offset) override {
    int64_t base = origin == KFbxStdioFile::eCurrent ? int64_t(position)
                   : origin == KFbxStdioFile::eEnd   ? int64_t(data.size())
                                                     : 0;
    if (base + offset < 0 || base + offset > int64_t(data.size())) return -1;
    position = size_t(base + offset);
    return 0;
  }
  size_t Read(void* buffer, size_t size) override {
    // Near the end the read is short: 10 bytes, position 8 and a request for 4 give 2. At the end
    // it gives 0, and that call is recorded in reads as well.
    size_t n = std::min(size, data.size() - position);
    std::copy(data.begin() + long(position), data.begin() + long(position + n), static_cast<char*>(buffer));
    position += n;
    reads.push_back(n);
    return n;
  }

  std::vector<char> data;
  std::string fileName;
  size_t position = 0;
  std::vector<size_t> reads;
};

// Each test gets its own manager with the test formats plugged into the FBX
// families (reader 0, writers 0 to 5).
class KitIOTest : public testing::Test {
protected:
  void SetUp() override {
    KitIOTestControl::Get().Reset();
    KFbxSetBuiltInReaderCreate(eKFbxBuiltInFbxReaders, &KitCreateTestReader);
    KFbxSetBuiltInWriterCreate(eKFbxBuiltInFbx7Writers, &KitCreateTestWriter);
    manager = KFbxKitManager::Create();
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    // The manager goes first, while the hooks it was created with still stand; then the hooks are
    // cleared so that they do not reach into other tests.
    manager->Destroy();
    KFbxSetBuiltInReaderCreate(eKFbxBuiltInFbxReaders, nullptr);
    KFbxSetBuiltInWriterCreate(eKFbxBuiltInFbx7Writers, nullptr);
    for (const std::string& path : created)
      std::remove(path.c_str());
  }
  // A path in the temporary folder, removed after the test; unique per
  // process, since the test twins run side by side.
  std::string TempPath(const char* name) {
    std::string path = testing::TempDir() + "kitio_" + std::to_string(getpid()) + "_" + name;
    // Noted when the path is handed out, not when a file is made; std::remove on a path with no
    // file simply fails, and its result is ignored.
    created.push_back(path);
    return path;
  }
  static std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[512];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
      std::fclose(file);
    }
    return text;
  }

  KFbxKitManager* manager = nullptr;
  std::vector<std::string> created;
};
