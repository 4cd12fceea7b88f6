#pragma once
// Front ends of the ASF skeleton and AMC motion readers and writers. An ASF
// import builds the skeleton's nodes and hands the skeleton to the import
// motion options (KFbxAsfSkeletonHolder), where a following AMC import
// through the same IO settings finds it and keys its bones in a stack named
// after the AMC file; the writers hand it on the same way on export.

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/formats/motion/KFbxMotionTextIO.h"

#include <memory>

class KAsfSkeleton;

// The kit object the motion options hold: it owns one ASF skeleton, which
// ends with it.
class KFbxAsfSkeletonHolder : public KFbxObject {
public:
  KFbxAsfSkeletonHolder(KFbxKitManager* manager, const char* name);
  ~KFbxAsfSkeletonHolder() override;
  // A holder registered with the manager (which deletes it at its end when
  // nothing else did), owning skeleton; null when it cannot be made.
  static KFbxAsfSkeletonHolder* Create(KFbxKitManager* manager, std::unique_ptr<KAsfSkeleton> skeleton);
  KAsfSkeleton* GetSkeleton() const { return mSkeleton.get(); }

private:
  std::unique_ptr<KAsfSkeleton> mSkeleton;
};

class KFbxAsfReader : public KFbxMotionTextReader {
public:
  KFbxAsfReader(KFbxKitManager* manager, int readerId) : KFbxMotionTextReader(manager, readerId) {}

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;
  bool OptionsPass() override;
  bool Import(KFbxScene* scene) override;
};

class KFbxAmcReader : public KFbxMotionTextReader {
public:
  KFbxAmcReader(KFbxKitManager* manager, int readerId) : KFbxMotionTextReader(manager, readerId) {}

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;
  bool OptionsPass() override;
  bool Import(KFbxScene* scene) override;
};

// The ASF writer builds a skeleton from the node tree below the scene's root
// chain, writes it and hands it to the export motion options, where a
// following AMC export through the same IO settings finds it.
class KFbxAsfWriter : public KFbxMotionTextWriter {
public:
  KFbxAsfWriter(KFbxKitManager* manager, int writerId) : KFbxMotionTextWriter(manager, writerId) {}
  void TakeOptions() override;
  bool WriteDocument(KFbxDocument* document) override;

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;
};

class KFbxAmcWriter : public KFbxMotionTextWriter {
public:
  KFbxAmcWriter(KFbxKitManager* manager, int writerId) : KFbxMotionTextWriter(manager, writerId) {}
  void TakeOptions() override;
  bool WriteDocument(KFbxDocument* document) override;

protected:
  std::unique_ptr<KMotionTextFile> CreateTextFile() override;
};
