#pragma once
// Front ends of the motion-capture formats for the kit's importer and
// exporter: the BVH and HTR readers and writers (skeleton, keys and take of a
// file; a sampled node tree), and the TRC, C3D and MCD/AOA marker readers and
// writers (ASF and AMC: KFbxAsfAmcFormats). KFbxMotionFormatsInitialize
// installs their makers in the IO library; KFbxRegisterMotionFormats adds the
// motion families to a format registry (formats whose classes are not
// installed create nothing and report their missing maker).

#include "interchange/base/strings/KString.h"
#include "interchange/base/time/KTime.h"
#include "interchange/formats/motion/KFbxMotionReader.h"
#include "interchange/formats/motion/KFbxMotionTextIO.h"
#include "interchange/formats/motion/KFbxMotionWriter.h"
#include "interchange/io/KFbxReader.h"

#include <memory>

class KBvhFile;
class KFbxIOFormatRegistry;
class KFbxIOSettings;
class KFbxNode;
class KFbxScene;

class KFbxBvhReader : public KFbxMotionTextReader {
public:
  KFbxBvhReader(KFbxKitManager* manager, int readerId) : KFbxMotionTextReader(manager, readerId) {}

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;
  bool OptionsPass() override;
  bool Import(KFbxScene* scene) override;
};

// HTR: skeleton under "HTR:reference", keys in the stack named after the
// file, and the rest pose of the bases.
class KFbxHtrReader : public KFbxMotionTextReader {
public:
  KFbxHtrReader(KFbxKitManager* manager, int readerId) : KFbxMotionTextReader(manager, readerId) {}

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;
  bool OptionsPass() override;
  bool Import(KFbxScene* scene) override;
};

// BVH export: the joint tree below the root found by the writer base, its
// pivots baked into the animation, one frame line per exported frame.
class KFbxBvhWriter : public KFbxMotionTextWriter {
public:
  KFbxBvhWriter(KFbxKitManager* manager, int writerId) : KFbxMotionTextWriter(manager, writerId) {}
  void TakeOptions() override;
  bool WriteDocument(KFbxDocument* document) override;

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;

private:
  void WriteHierarchy(KFbxNode* node, int level);
  void WriteFrame(KFbxNode* node, KTime time);

  KFbxNode* mRoot = nullptr;  // during one export
  bool mFromGlobal = true;
  bool mRotationOnly = false;
};

// HTR export: segments in millimetres and degrees, bases from the rotation
// offsets and pre-rotations (restored from the rest pose an HTR import made).
class KFbxHtrWriter : public KFbxMotionTextWriter {
public:
  KFbxHtrWriter(KFbxKitManager* manager, int writerId) : KFbxMotionTextWriter(manager, writerId) {}
  void TakeOptions() override;
  bool WriteDocument(KFbxDocument* document) override;

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;

private:
  double mLengthFactor = 0.1;  // file unit in centimetres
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

class KC3dMarkerFile;

// C3D files, through KC3dMarkerFile.
class KFbxC3dReader : public KFbxMotionReader {
public:
  KFbxC3dReader(KFbxKitManager* manager, int readerId);

protected:
  KMotionMarkerFile* CreateMarkerFile(const char* path) override;
  void AdjustFormatOptions() override;

private:
  KC3dMarkerFile* mFile = nullptr;  // the file CreateMarkerFile made (owned by the base)
};

class KFbxC3dWriter : public KFbxMotionWriter {
public:
  KFbxC3dWriter(KFbxKitManager* manager, int writerId);
  const KString& GetDescription() const { return mDescription; }
  // The frames to write must lie in 0..65535: error 6 otherwise.
  bool PrepareScene(KFbxDocument* document) override;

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

// The take of an import: named take, from the import "MotionStart" over
// "MotionFrameCount" frames; it becomes the scene's active stack name.
void KMotionStoreTake(KFbxScene* scene, KFbxIOSettings* settings, const char* take);

// Installs the makers of the front ends (readers and writers of BVH, HTR,
// ASF, AMC, TRC, C3D, MCD and AOA) with KFbxSetExtraFormatMakers.
void KFbxMotionFormatsInitialize();
// Registers the eight motion families (readers and writers, with their option
// groups) in registry, in the order BVH, HTR, TRC, ASF, AMC, C3D, AOA, MCD.
void KFbxRegisterMotionFormats(KFbxIOFormatRegistry& registry);
