/*
 * Imports and exports Acclaim skeletons (ASF) and the motion that goes with them (AMC). The ASF
 * side builds a KAsfSkeleton, from the file on import or from the scene on export, wraps it in a
 * KFbxAsfSkeletonHolder and stores that in the motion options of the IO settings. The AMC side
 * fetches the skeleton from there, so ASF has to run before AMC with the same settings object;
 * otherwise AMC stops with an error. Import and export keep their holders in separate motion
 * options. The text itself is parsed and written by KAsfFile and KAmcFile.
 */
#include "interchange/formats/motion/KFbxAsfAmcFormats.h"

#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KAmcFile.h"
#include "interchange/formats/motion/KAsfFile.h"
#include "interchange/formats/motion/KFbxMotionFormats.h"
#include "interchange/formats/motion/KFbxMotionReader.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The five skeleton options of the ASF or AMC import group.
struct AsfAmcImportOptions {
  // These defaults apply when there are no settings. They repeat the values that AsfAmcSetOptions
  // stores and the fallbacks that AsfAmcGetOptions passes, so a changed default has to be changed
  // in all three places.
  bool reference = true;
  bool dummies = false;
  bool limits = false;
  bool tInOffset = true;
  bool rInPrerotation = true;
};

// Joins the option path with '|': group "Acclaim_ASF" and name "MotionLimits" give
// "Import|AdvOptGrp|FileFormat|Acclaim_ASF|MotionLimits".
std::string AsfAmcOption(const char* group, const char* name) {
  return std::string("Import|AdvOptGrp|FileFormat|") + group + "|" + name;
}

// Overwrites whatever the group held, so a caller's own choices survive only if they are set after
// OptionsPass has run.
void AsfAmcSetOptions(KFbxIOSettings* settings, const char* group) {
  if (!settings) return;
  settings->SetBoolOption(AsfAmcOption(group, "MotionCreateReferenceNode").c_str(), true);
  settings->SetBoolOption(AsfAmcOption(group, "MotionDummyNodes").c_str(), false);
  settings->SetBoolOption(AsfAmcOption(group, "MotionLimits").c_str(), false);
  settings->SetBoolOption(AsfAmcOption(group, "MotionBaseTInOffset").c_str(), true);
  settings->SetBoolOption(AsfAmcOption(group, "MotionBaseRInPrerotation").c_str(), true);
}

AsfAmcImportOptions AsfAmcGetOptions(KFbxIOSettings* settings, const char* group) {
  AsfAmcImportOptions options;
  if (!settings) return options;
  options.reference = settings->GetBoolOption(AsfAmcOption(group, "MotionCreateReferenceNode").c_str(), true);
  options.dummies = settings->GetBoolOption(AsfAmcOption(group, "MotionDummyNodes").c_str(), false);
  options.limits = settings->GetBoolOption(AsfAmcOption(group, "MotionLimits").c_str(), false);
  options.tInOffset = settings->GetBoolOption(AsfAmcOption(group, "MotionBaseTInOffset").c_str(), true);
  options.rInPrerotation = settings->GetBoolOption(AsfAmcOption(group, "MotionBaseRInPrerotation").c_str(), true);
  return options;
}

// Both readers build the name here, which lets the AMC import find the node that the ASF import
// created. A skeleton without a name gives "ASF:reference".
std::string AsfReferenceName(const KAsfSkeleton& skeleton) {
  const std::string name = skeleton.GetName();
  return (name.empty() ? std::string("ASF") : name) + ":reference";
}

}  // namespace

// ---- KFbxAsfSkeletonHolder

KFbxAsfSkeletonHolder::KFbxAsfSkeletonHolder(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

// Defined in this file, where KAsfSkeleton is a complete type, which a unique_ptr needs in order
// to delete it.
KFbxAsfSkeletonHolder::~KFbxAsfSkeletonHolder() = default;

// Takes over the skeleton in every case: if the manager is null or the holder cannot be created,
// the skeleton is destroyed with the parameter and the caller gets null.
KFbxAsfSkeletonHolder* KFbxAsfSkeletonHolder::Create(KFbxKitManager* manager, std::unique_ptr<KAsfSkeleton> skeleton) {
  if (!manager || !skeleton) return nullptr;
  auto* holder = static_cast<KFbxAsfSkeletonHolder*>(
      KFbxCreateObjectOf<KFbxAsfSkeletonHolder>(manager, "ASF skeleton", nullptr, nullptr, nullptr));
  if (!holder) return nullptr;
  holder->mSkeleton = std::move(skeleton);
  manager->AddObject(holder);
  return holder;
}

// ---- ASF reader

std::unique_ptr<KMotionTextFile> KFbxAsfReader::CreateTextFile() { return std::make_unique<KAsfFile>(false); }

bool KFbxAsfReader::OptionsPass() {
  AsfAmcSetOptions(GetIOSettings(), "Acclaim_ASF");
  return true;
}

bool KFbxAsfReader::Import(KFbxScene* scene) {
  KFbxIOSettings* settings = GetIOSettings();
  const AsfAmcImportOptions options = AsfAmcGetOptions(settings, "Acclaim_ASF");
  auto skeleton = std::make_unique<KAsfSkeleton>();
  // The cast relies on CreateTextFile, which makes a KAsfFile for this reader. The dummies option
  // is passed inverted.
  if (!static_cast<KAsfFile*>(mFile.get())
           ->Read(skeleton.get(), !options.dummies, options.tInOffset, options.rInPrerotation))
    return FailCorrupted();
  KFbxNode* rootBone = skeleton->CreateNodes(scene, nullptr, options.limits, options.tInOffset, options.rInPrerotation);
  if (!rootBone) {
    GetStatus().SetLastError(eFileCorrupted);
    return false;
  }
  // The text starts as a heading with the file name and goes through the clash check before it
  // becomes the error message. The bones are hung under the scene's root node only once that check
  // has passed.
  KString clashes = "Duplicate names found in ";
  clashes += KFbxGetFileName(mFileName.Buffer(), true);
  clashes += ":";
  if (!KMotionCheckNameClashes(rootBone, clashes)) {
    GetStatus().SetLastErrorWithText(eFileCorrupted, clashes.Buffer());
    return false;
  }
  KFbxNode* parent = scene->GetRootNode();
  if (options.reference) {
    KFbxNode* reference = KFbxNode::Create(scene, AsfReferenceName(*skeleton).c_str());
    if (!reference) {
      GetStatus().SetLastError(eFileCorrupted);
      return false;
    }
    parent->AddChild(reference);
    parent = reference;
  }
  parent->AddChild(rootBone);
  // Moving the skeleton into the holder leaves the local pointer empty, so the reference name has
  // to be taken from it earlier. Without settings the skeleton is destroyed on return and a later
  // AMC import finds none.
  if (settings) {
    KFbxAsfSkeletonHolder* holder = KFbxAsfSkeletonHolder::Create(scene->GetManager(), std::move(skeleton));
    if (!holder) {
      GetStatus().SetLastError(eFileCorrupted);
      return false;
    }
    settings->GetImportMotionOptions().SetASFScene(holder, true);
  }
  return true;
}

// ---- AMC reader

std::unique_ptr<KMotionTextFile> KFbxAmcReader::CreateTextFile() {
  auto file = std::make_unique<KAmcFile>(false);
  file->SetSettings(GetIOSettings());
  return file;
}

// Resets the import motion options and stores the defaults before the file is scanned, and hands
// the file its settings first. The result of the scan decides whether the pass succeeds.
bool KFbxAmcReader::OptionsPass() {
  KFbxIOSettings* settings = GetIOSettings();
  if (settings) settings->GetImportMotionOptions().Init(false);
  AsfAmcSetOptions(settings, "Acclaim_AMC");
  auto* amc = static_cast<KAmcFile*>(mFile.get());
  amc->SetSettings(settings);
  return amc->Scan();
}

bool KFbxAmcReader::Import(KFbxScene* scene) {
  KFbxIOSettings* settings = GetIOSettings();
  // The dynamic_cast gives null both when nothing is stored and when the stored object is of
  // another type, so both cases end in the error below. The skeleton stays owned by the holder;
  // this import only borrows it.
  auto* holder =
      settings ? dynamic_cast<KFbxAsfSkeletonHolder*>(settings->GetImportMotionOptions().GetASFScene()) : nullptr;
  KAsfSkeleton* skeleton = holder ? holder->GetSkeleton() : nullptr;
  if (!skeleton || !skeleton->GetRoot()) {
    GetStatus().SetLastErrorWithText(eUnidentifiedError,
                                     "No skeleton to key: the AMC motion is read after an import of its ASF file");
    return false;
  }
  const AsfAmcImportOptions options = AsfAmcGetOptions(settings, "Acclaim_AMC");
  if (!static_cast<KAmcFile*>(mFile.get())->Read(scene, skeleton, options.tInOffset, options.rInPrerotation))
    return FailCorrupted();

  // Picks a take name that is still free, so existing takes are not touched: if "walk" and "walk
  // 1" exist, the new take is "walk 2".
  const std::string base = KFbxGetFileName(mFileName.Buffer(), false).Buffer();
  std::string take = base;
  for (int n = 1; KFbxHasAnimStack(scene, take.c_str()); ++n)
    take = base + " " + std::to_string(n);
  KFbxCreateAnimStack(scene, take.c_str());
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, take.c_str());
  // The keys go to the first layer of the new stack; a stack without a layer ends the import.
  auto* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
  if (!layer) {
    GetStatus().SetLastError(eUnidentifiedError);
    return false;
  }

  KFbxNode* root = scene->GetRootNode();
  KFbxNode* parent = root;
  if (options.reference) {
    const std::string name = AsfReferenceName(*skeleton);
    // Searches for the reference node before creating one, so importing several motions for one
    // skeleton does not add a node each time. A node that is new or sits elsewhere is put directly
    // under the root node.
    KFbxNode* reference = root->FindChild(name.c_str(), true);
    if (!reference) reference = KFbxNode::Create(scene, name.c_str());
    if (!reference) {
      GetStatus().SetLastError(eFileCorrupted);
      return false;
    }
    if (reference->GetParent() != root) root->AddChild(reference);
    parent = reference;
  }
  skeleton->UpdateNodes(scene, parent, layer, options.limits, options.tInOffset, options.rInPrerotation);
  KMotionStoreTake(scene, settings, take.c_str());
  return true;
}

// ---- Writers

namespace {

std::string AsfAmcExportOption(const char* group, const char* name) {
  return std::string("Export|AdvOptGrp|FileFormat|") + group + "|" + name;
}

// The value of absent is used when there are no settings or the option is missing. The callers
// here pass true, which for some options differs from what AsfAmcSetExportOptions stores:
// MotionFromGlobalPosition is false after TakeOptions but true without settings.
bool AsfAmcExportFlag(KFbxIOSettings* settings, const char* group, const char* name, bool absent) {
  return settings ? settings->GetBoolOption(AsfAmcExportOption(group, name).c_str(), absent) : absent;
}

void AsfAmcSetExportOptions(KFbxIOSettings* settings, const char* group) {
  if (!settings) return;
  settings->GetExportMotionOptions().Init(true);
  settings->SetBoolOption(AsfAmcExportOption("Motion_Base", "MotionFromGlobalPosition").c_str(), false);
  settings->SetBoolOption(AsfAmcExportOption(group, "MotionTranslation").c_str(), false);
  settings->SetBoolOption(AsfAmcExportOption(group, "MotionFrameRateUsed").c_str(), true);
  settings->SetBoolOption(AsfAmcExportOption(group, "MotionFrameRange").c_str(), false);
}

// Flags each bone whose node has a post-rotation component larger than 1e-6 in size, then
// descends. The flag is only ever set here, never cleared.
void AsfMarkPostRotations(KAsfBone* bone, KFbxNode* node) {
  const KFbxVector4& post = node->GetPivotVector(0, KFbxPivotSet::ePostRotation);
  for (int c = 0; c < 3; ++c)
    if (std::fabs(post[c]) > 1e-6) bone->postRotation = true;
  // Bones and nodes are paired by child index, so this depends on the skeleton having its children
  // in the same order as the scene. With lists of different length, the extra entries are left
  // out.
  const int count = std::min(int(bone->children.size()), node->GetChildCount());
  for (int i = 0; i < count; ++i)
    AsfMarkPostRotations(bone->children[size_t(i)].get(), node->GetChild(i));
}

}  // namespace

std::unique_ptr<KMotionTextFile> KFbxAsfWriter::CreateTextFile() { return std::make_unique<KAsfFile>(false); }

void KFbxAsfWriter::TakeOptions() { AsfAmcSetExportOptions(GetIOSettings(), "Acclaim_ASF"); }

bool KFbxAsfWriter::WriteDocument(KFbxDocument* document) {
  KFbxScene* scene = KMotionExportScene(*this, document, mFile != nullptr);
  if (!scene) return false;
  auto* root = static_cast<KFbxNode*>(FindMarkedChainNode(scene));
  if (!root) {
    GetError().SetLastErrorWithText(eFileNotCreated, "Scene must have a single root node.");
    return false;
  }
  KString names;
  if (!CheckNodeNames(root, names)) {
    GetError().SetLastErrorWithText(eFileNotCreated, "Spaces are not allowed in ASF node names.");
    return false;
  }
  // The search starts below the root node, so the root node itself may be called "root".
  if (root->FindChild("root", true)) {
    GetError().SetLastErrorWithText(eFileNotCreated, "Model name \"root\" is only allowed for the ASF root node.");
    return false;
  }
  KFbxIOSettings* settings = GetIOSettings();
  // Stays at 1 on all axes unless global positions are asked for and the root has a parent; then
  // the parent's local scaling is passed to the skeleton.
  double scale[3] = {1.0, 1.0, 1.0};
  if (AsfAmcExportFlag(settings, "Motion_Base", "MotionFromGlobalPosition", true) && root->GetParent()) {
    const KFbxVector4& s = root->GetParent()->EvaluateLocalScaling();
    for (int c = 0; c < 3; ++c)
      scale[c] = s[c];
  }
  auto skeleton = std::make_unique<KAsfSkeleton>();
  const bool translation = AsfAmcExportFlag(settings, "Acclaim_ASF", "MotionTranslation", true);
  if (!skeleton->BuildFromScene(root, KMotionCurrentLayer(scene), translation, scale)) {
    GetError().SetLastError(eDocumentNotSupported);
    return false;
  }
  // Has to follow BuildFromScene, which creates the bones, and comes before the skeleton is
  // written and moved into the holder for the AMC export.
  AsfMarkPostRotations(skeleton->GetRoot(), root);
  static_cast<KAsfFile*>(mFile.get())->Write(skeleton.get());
  if (settings) {
    KFbxAsfSkeletonHolder* holder = KFbxAsfSkeletonHolder::Create(scene->GetManager(), std::move(skeleton));
    if (!holder) {
      GetError().SetLastError(eDocumentNotSupported);
      return false;
    }
    settings->GetExportMotionOptions().SetASFScene(holder, true);
  }
  return true;
}

std::unique_ptr<KMotionTextFile> KFbxAmcWriter::CreateTextFile() {
  auto file = std::make_unique<KAmcFile>(false);
  file->SetSettings(GetIOSettings());
  return file;
}

void KFbxAmcWriter::TakeOptions() { AsfAmcSetExportOptions(GetIOSettings(), "Acclaim_AMC"); }

// Keys the skeleton left by the ASF export instead of building its own, so it fails when the
// export motion options hold none. The scene supplies the root node, its curves and its parent.
bool KFbxAmcWriter::WriteDocument(KFbxDocument* document) {
  KFbxScene* scene = KMotionExportScene(*this, document, mFile != nullptr);
  if (!scene) return false;
  auto* root = static_cast<KFbxNode*>(FindMarkedChainNode(scene));
  if (!root) {
    GetError().SetLastErrorWithText(eFileNotCreated, "Scene must have a single root node.");
    return false;
  }
  KFbxIOSettings* settings = GetIOSettings();
  auto* holder =
      settings ? dynamic_cast<KFbxAsfSkeletonHolder*>(settings->GetExportMotionOptions().GetASFScene()) : nullptr;
  KAsfSkeleton* skeleton = holder ? holder->GetSkeleton() : nullptr;
  if (!skeleton || !skeleton->GetRoot()) {
    GetError().SetLastError(eDocumentNotSupported);
    return false;
  }
  // The bake goes first, so TakeRootCurves reads the root's curves after it.
  KMotionBakeToOffsetAndPreRotation(root, 30.0);
  skeleton->TakeRootCurves(root, KMotionCurrentLayer(scene));

  // Without settings the count is 0: the header is still written, but the loop writes no frames
  // and the default period is not used.
  const int count =
      settings ? settings->GetIntOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0) : 0;
  KTime time =
      settings ? settings->GetTimeOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", KTime()) : KTime();
  const double rate =
      settings ? settings->GetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0) : 30.0;
  KTime period;
  if (settings) settings->GetExportMotionOptions().GetFramePeriod(period);
  // Rounds the start time to the nearest frame, with halves going up: 2.4 gives 2, 2.5 gives 3 and
  // -2.5 gives -2. A plain int cast would cut towards zero.
  const double x = time.GetSeconds() * rate;
  const int first = int(x - std::floor(x) < 0.5 ? std::floor(x) : std::floor(x) + 1.0);
  const bool fromGlobal = AsfAmcExportFlag(settings, "Motion_Base", "MotionFromGlobalPosition", true);
  auto* amc = static_cast<KAmcFile*>(mFile.get());
  // The last frame is inclusive: a first frame of 3 and a count of 10 give 12.
  amc->WriteHeader(AsfAmcExportFlag(settings, "Acclaim_AMC", "MotionFrameRateUsed", true), rate,
                   AsfAmcExportFlag(settings, "Acclaim_AMC", "MotionFrameRange", true), first, first + count - 1);
  for (int n = 1; n <= count; ++n) {
    if (fromGlobal) {
      // Evaluated again for each frame because the parent may be animated. A root without a parent
      // gets the identity matrix, while a null pointer is passed when global positions are off.
      KFbxDouble44 parent;
      KFbxMatrixSetIdentity(parent);
      if (KFbxNode* above = root->GetParent()) {
        const KFbxAffineMat44& global = above->EvaluateGlobalTransform(time);
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j)
            parent[i][j] = global.Get(i, j);
      }
      amc->WriteFrame(skeleton, time, n, &parent);
    } else {
      amc->WriteFrame(skeleton, time, n, nullptr);
    }
    time = time + period;
  }
  return true;
}
