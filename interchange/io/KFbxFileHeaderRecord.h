#pragma once
// The file header facts passed between the exporter or importer, their writer
// or reader, and the FBX field file (KFbxFieldFile).

#include "interchange/base/strings/KString.h"
#include "interchange/io/KFbxTimeStamp.h"

// A file's default camera resolution.
struct KFbxCameraResolution {
  bool valid = false;
  KString cameraName;
  KString resolutionMode;
  double width = 0.0;
  double height = 0.0;

  void Reset() { *this = KFbxCameraResolution(); }
  // False (outputs untouched) while not valid; else copies the four values.
  bool CopyTo(KString& name, KString& mode, double& outWidth, double& outHeight) const {
    if (!valid) return false;
    name = cameraName;
    mode = resolutionMode;
    outWidth = width;
    outHeight = height;
    return true;
  }
};

class KFbxFieldFile;

struct KFbxFileHeaderRecord {
  KFbxCameraResolution cameraResolution;
  // "FBXVersion" on read; the version to write on create (mapped to a
  // writable one by the field file).
  int fileVersion = 0;
  // "CreationTimeStamp": the seven fields hold data when valid.
  bool timeStampValid = false;
  KFbxTimeStamp timeStamp;
  KString creator;
  // "OtherFlags": "FlagIOPlugin" and "FlagPLE" were 1.
  bool writtenByPlugin = false;
  bool pleFlag = false;

  virtual ~KFbxFileHeaderRecord() = default;
  // Every field to its empty value.
  virtual void Reset() {
    cameraResolution.Reset();
    fileVersion = 0;
    timeStampValid = false;
    timeStamp = KFbxTimeStamp();
    creator.Clear();
    writtenByPlugin = false;
    pleFlag = false;
  }
  // Called with the field file at the end of a successful header-extension
  // read; its result becomes the open's result.
  virtual bool ReadExtraData(KFbxFieldFile*) { return true; }
  // Called with the field file at the end of the "FBXHeaderExtension" block
  // being written (after "Creator"): writers add their own fields there.
  virtual void WriteExtraData(KFbxFieldFile*) {}
};
