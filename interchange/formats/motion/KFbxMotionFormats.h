#pragma once
// Front ends of the motion-capture formats for the kit's importer and
// exporter: the BVH reader (skeleton, keys and take of a BVH file) and the TRC
// marker reader and writer. KFbxMotionFormatsInitialize installs their makers
// in the IO library; KFbxRegisterMotionFormats adds the motion families to a
// format registry (formats whose classes are not installed create nothing and
// report their missing maker).

#include "interchange/base/strings/KString.h"
#include "interchange/formats/motion/KFbxMotionReader.h"
#include "interchange/formats/motion/KFbxMotionWriter.h"
#include "interchange/io/KFbxReader.h"

#include <memory>

class KBvhFile;
class KFbxIOFormatRegistry;
class KFbxNode;
class KFbxScene;

class KFbxBvhReader : public KFbxReader {
public:
  KFbxBvhReader(KFbxKitManager* manager, int readerId);
  ~KFbxBvhReader() override;

  bool OpenFileByName(const char* fileName) override;
  bool CloseFile() override;
  bool IsFileOpen() override { return mFile != nullptr; }
  bool ReadOptions(bool parseFile) override;
  bool ReadDocument(KFbxDocument* document) override;

private:
  bool Import(KFbxScene* scene);

  std::unique_ptr<KBvhFile> mFile;
  KString mFileName;
  bool mOptionsRead = false;  // the options pass ran since the open
};

class KFbxTrcReader : public KFbxMotionReader {
public:
  KFbxTrcReader(KFbxKitManager* manager, int readerId);

protected:
  KMotionMarkerFile* CreateMarkerFile(const char* path) override;
  void AdjustFormatOptions() override;
};

class KFbxTrcWriter : public KFbxMotionWriter {
public:
  KFbxTrcWriter(KFbxKitManager* manager, int writerId);
  const KString& GetDescription() const { return mDescription; }

protected:
  KMotionMarkerFile* CreateMarkerFile(const char* path) override;
  void AdjustFormatOptions() override;

private:
  KString mDescription;
};

// MCD (kind true) and AOA (kind false) marker files: one class pair, the kind
// choosing the description and the format word.
class KFbxMcdAoaReader : public KFbxMotionReader {
public:
  KFbxMcdAoaReader(KFbxKitManager* manager, int readerId, bool mcd);

protected:
  KMotionMarkerFile* CreateMarkerFile(const char* path) override;
  void AdjustFormatOptions() override;
};

class KFbxMcdAoaWriter : public KFbxMotionWriter {
public:
  KFbxMcdAoaWriter(KFbxKitManager* manager, int writerId, bool mcd);
  const KString& GetDescription() const { return mDescription; }
  const KString& GetFormatName() const { return mFormatName; }

protected:
  KMotionMarkerFile* CreateMarkerFile(const char* path) override;
  void AdjustFormatOptions() override {}

private:
  KString mDescription;
  KString mFormatName;
};

// Names of the subtree below (and including) node that occur more than once,
// each once, after message ("\n    " before each). True when there is none.
bool KMotionCheckNameClashes(KFbxNode* node, KString& message);

// Installs the makers of the built front ends (BVH reader, TRC, MCD and AOA
// readers and writers) with KFbxSetExtraFormatMakers.
void KFbxMotionFormatsInitialize();
// Registers the eight motion families (readers and writers, with their option
// groups) in registry, in the order BVH, HTR, TRC, ASF, AMC, C3D, AOA, MCD.
void KFbxRegisterMotionFormats(KFbxIOFormatRegistry& registry);
