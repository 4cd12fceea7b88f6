#include "interchange/formats/motion/KFbxMotionTextIO.h"

#include "interchange/formats/motion/KFbxMotionReader.h"
#include "interchange/formats/motion/KMotionTextFile.h"

#include <string>

KFbxMotionTextReader::KFbxMotionTextReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {}

KFbxMotionTextReader::~KFbxMotionTextReader() = default;

bool KFbxMotionTextReader::OpenFileByName(const char* fileName) {
  if (mFile) CloseFile();
  mFile = CreateTextFile();
  if (!fileName || !mFile || !mFile->Open(fileName, "r")) {
    mFile.reset();
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mFileName = fileName;
  mOptionsRead = false;
  return true;
}

bool KFbxMotionTextReader::CloseFile() {
  if (!mFile) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mFile.reset();
  mFileName = "";
  return true;
}

bool KFbxMotionTextReader::ReadOptions(bool) {
  if (!mFile) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  if (!OptionsPass()) {
    GetStatus().SetLastError(eFileCorrupted);
    return false;
  }
  mOptionsRead = true;
  return true;
}

bool KFbxMotionTextReader::ReadDocument(KFbxDocument* document) {
  KFbxScene* scene = KMotionImportScene(*this, document, mFile != nullptr);
  return scene && (mOptionsRead || ReadOptions(true)) && Import(scene);
}

KFbxMotionTextWriter::KFbxMotionTextWriter(KFbxKitManager* manager, int writerId) : KFbxWriter(manager, writerId) {}

KFbxMotionTextWriter::~KFbxMotionTextWriter() = default;

bool KFbxMotionTextWriter::OpenOutput(const char* fileName) {
  mFile = CreateTextFile();
  if (fileName && mFile && mFile->Open(fileName, "w")) {
    // The kit's exporter does not ask writers for their option settings.
    TakeOptions();
    return true;
  }
  mFile.reset();
  const std::string text = std::string("Cannot open file \"") + (fileName ? fileName : "") + "\" for writing.";
  GetError().SetLastErrorWithText(eFileNotOpened, text.c_str());
  return false;
}

bool KFbxMotionTextWriter::CloseOutput() {
  if (!mFile) {
    GetError().SetLastError(eFileNotOpened);
    return false;
  }
  mFile.reset();
  return true;
}
