/*
 * Connects the motion formats to the reader and writer framework, from file objects and option
 * defaults to registration. The BVH and HTR readers keep the file made by CreateTextFile in mFile,
 * and OptionsPass and Import cast it back to the same type. Import then reads the hierarchy,
 * builds nodes under a parent, checks their names, reads the motion and stores a take, in that
 * order. For TRC, C3D, MCD and AOA the code supplies the marker file objects and the option values
 * each format needs. The IO settings may be null, in which case option changes are skipped and
 * defaults are used.
 */
#include "interchange/formats/motion/KFbxMotionFormats.h"

#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KAoaMarkerFile.h"
#include "interchange/formats/motion/KC3dMarkerFile.h"
#include "interchange/formats/motion/KFbxAsfAmcFormats.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/KHtrFile.h"
#include "interchange/formats/motion/KTrcMarkerFile.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Both paths end in the separator, so an option name can be appended as it is.
const char* const kFrontImportBase = "Import|AdvOptGrp|FileFormat|Motion_Base|";
const char* const kFrontExportBase = "Export|AdvOptGrp|FileFormat|Motion_Base|";

// Returns a temporary string. Callers take its c_str() inside the same full expression, where it
// is still alive; a pointer kept for a later statement would dangle.
std::string FrontOption(const char* base, const char* name) { return std::string(base) + name; }

// Walks the subtree parent first and counts how often each name occurs. A name enters order only
// at its first occurrence, because the map alone would sort the names and lose the order of the
// tree. A null node adds nothing.
void CollectFrontNames(KFbxNode* node, std::vector<std::string>& order, std::map<std::string, int>& counts) {
  if (!node) return;
  const std::string name = node->GetName();
  if (counts[name]++ == 0) order.push_back(name);
  for (int i = 0; i < node->GetChildCount(); ++i)
    CollectFrontNames(node->GetChild(i), order, counts);
}

}  // namespace

// Appends each repeated name to message once, on a line of its own, and returns false when there
// was one. Nodes named A, B, A, A give the order A, B with counts 3 and 1, so only A is appended.
// The text already in message stays in front as the caller's heading, and a tree without repeats
// leaves it untouched.
bool KMotionCheckNameClashes(KFbxNode* node, KString& message) {
  std::vector<std::string> order;
  std::map<std::string, int> counts;
  CollectFrontNames(node, order, counts);
  bool clean = true;
  for (const std::string& name : order)
    if (counts[name] > 1) {
      message += "\n    ";
      message += name.c_str();
      clean = false;
    }
  return clean;
}

// ---- BVH reader ----

std::unique_ptr<KMotionTextFile> KFbxBvhReader::CreateTextFile() {
  auto file = std::make_unique<KBvhFile>(false);
  file->SetSettings(GetIOSettings());
  return file;
}

// The import motion options are reset before the file's options are read, so values from an
// earlier import do not carry over. The cast relies on CreateTextFile having made a KBvhFile.
// Without settings only the reset is skipped.
bool KFbxBvhReader::OptionsPass() {
  if (KFbxIOSettings* settings = GetIOSettings()) settings->GetImportMotionOptions().Init(false);
  return static_cast<KBvhFile*>(mFile.get())->ReadOptions();
}

namespace {

// The parent of an imported skeleton: the scene's root, or a new node named
// reference under it when the format's reference option is on (default).
KFbxNode* FrontSkeletonParent(KFbxScene* scene, KFbxIOSettings* settings, const char* option, const char* reference) {
  KFbxNode* root = scene->GetRootNode();
  if (settings && !settings->GetBoolOption(option, true)) return root;
  KFbxNode* node = KFbxNode::Create(scene, reference);
  if (node) root->AddChild(node);
  return node;
}

// False, with the clashing names as the error text, when parent's subtree
// repeats a name.
bool FrontCheckClashes(KFbxReader& reader, KFbxNode* parent, const KString& fileName) {
  KString clashes = "Duplicate names found in ";
  clashes += KFbxGetFileName(fileName.Buffer(), true);
  clashes += ":";
  if (KMotionCheckNameClashes(parent, clashes)) return true;
  reader.GetStatus().SetLastErrorWithText(KFbxReader::eFileCorrupted, clashes.Buffer());
  return false;
}

}  // namespace

bool KFbxBvhReader::Import(KFbxScene* scene) {
  KFbxIOSettings* settings = GetIOSettings();
  auto* bvh = static_cast<KBvhFile*>(mFile.get());
  // Copied into a std::string so the name outlives the string returned by the call. The same name
  // goes to the skeleton and to the stored take, and the two must stay equal for the active stack
  // name to match.
  const std::string take = KFbxGetFileName(mFileName.Buffer(), false).Buffer();
  if (!bvh->ReadHierarchy()) return FailCorrupted("the hierarchy");
  KFbxNode* parent = FrontSkeletonParent(
      scene, settings, "Import|AdvOptGrp|FileFormat|Biovision_BVH|MotionCreateReferenceNode", "BVH:reference");
  if (!parent || !bvh->CreateSkeleton(scene, parent, take.c_str())) {
    GetStatus().SetLastError(eFileCorrupted);
    return false;
  }
  // The names can be checked only once the nodes exist, and a clash ends the import before any
  // motion is read.
  if (!FrontCheckClashes(*this, parent, mFileName)) return false;
  if (!bvh->ReadMotion()) return FailCorrupted("the motion");
  KMotionStoreTake(scene, settings, take.c_str());
  return true;
}

// ---- HTR reader ----

std::unique_ptr<KMotionTextFile> KFbxHtrReader::CreateTextFile() {
  auto file = std::make_unique<KHtrFile>(false);
  file->SetSettings(GetIOSettings());
  return file;
}

bool KFbxHtrReader::OptionsPass() {
  if (KFbxIOSettings* settings = GetIOSettings()) settings->GetImportMotionOptions().Init(false);
  return static_cast<KHtrFile*>(mFile.get())->ReadOptions();
}

// Follows the same steps as the BVH import, but the motion is read with the parent node given, and
// a rest pose is added once the take is stored.
bool KFbxHtrReader::Import(KFbxScene* scene) {
  KFbxIOSettings* settings = GetIOSettings();
  auto* htr = static_cast<KHtrFile*>(mFile.get());
  const std::string take = KFbxGetFileName(mFileName.Buffer(), false).Buffer();
  if (!htr->ReadHierarchy()) return FailCorrupted("the segment hierarchy");
  KFbxNode* parent = FrontSkeletonParent(
      scene, settings, "Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionCreateReferenceNode", "HTR:reference");
  if (!parent || !htr->CreateSkeleton(scene, parent, take.c_str())) {
    GetStatus().SetLastError(eFileCorrupted);
    return false;
  }
  if (!FrontCheckClashes(*this, parent, mFileName)) return false;
  if (!htr->ReadMotion(parent)) return FailCorrupted("the frame sections");
  KMotionStoreTake(scene, settings, take.c_str());
  // The pose is made under the parent's name because the HTR writer looks for a rest pose by the
  // name of the node above the skeleton, or of the scene's root.
  htr->CreateRestPose(scene, parent->GetName());
  return true;
}

// Records the imported time span as a take and makes it the active stack. The span comes from the
// start, frame count and frame period in the settings, so these must be set before the call.
// Without settings both ends keep the default time.
void KMotionStoreTake(KFbxScene* scene, KFbxIOSettings* settings, const char* take) {
  KTime start, stop;
  if (settings) {
    start = settings->GetTimeOption(FrontOption(kFrontImportBase, "MotionStart").c_str(), KTime());
    // A count of one or less leaves this zero-length span in place.
    stop = start;
    const int count = settings->GetIntOption(FrontOption(kFrontImportBase, "MotionFrameCount").c_str(), 0);
    if (count > 0) {
      KTime period;
      settings->GetImportMotionOptions().GetFramePeriod(period);
      // The stop is the time of the last frame, not the end of its period: 31 frames at 1/30 s
      // span 30 periods, so stop is start plus one second.
      stop = start + period * (count - 1);
    }
  }
  KFbxTakeEntry entry;
  entry.mName = take;
  entry.mLocalTime.Set(start, stop);
  entry.mReferenceTime.Set(start, stop);
  KFbxSetTakeInfo(scene, entry);
  // The property takes the address of a value together with its type tag, so the name has to be a
  // KString object and not a plain character pointer.
  const KString takeName(take);
  scene->ActiveAnimStackName.SetValue(&takeName, eKFbxString);
}

// ---- TRC ----

KFbxTrcReader::KFbxTrcReader(KFbxKitManager* manager, int readerId)
    : KFbxMotionReader(manager, readerId, "Motion Analysis TRC File Importer", "TRC") {}

// The unique_ptr deletes the file when it cannot be opened; on success release() passes ownership
// to the caller.
KMotionMarkerFile* KFbxTrcReader::CreateMarkerFile(const char* path) {
  auto file = std::make_unique<KTrcMarkerFile>();
  return file->Open(path, "r") ? file.release() : nullptr;
}

// Sets these options to true whatever value they held before.
void KFbxTrcReader::AdjustFormatOptions() {
  if (KFbxIOSettings* settings = GetIOSettings()) {
    settings->SetBoolOption(FrontOption(kFrontImportBase, "MotionAsOpticalSegments").c_str(), true);
    settings->SetBoolOption(FrontOption(kFrontImportBase, "MotionSetOccludedToLastValidPos").c_str(), true);
  }
}

KFbxTrcWriter::KFbxTrcWriter(KFbxKitManager* manager, int writerId)
    : KFbxMotionWriter(manager, writerId), mDescription("Motion Analysis TRC File Exporter") {}

KMotionMarkerFile* KFbxTrcWriter::CreateMarkerFile(const char* path) {
  auto file = std::make_unique<KTrcMarkerFile>();
  // On failure the reason is read from the file object, so it must be noted before the function
  // returns and the object is deleted.
  if (file->Open(path, "w")) return file.release();
  NoteOpenFailure(file->GetFailure());
  return nullptr;
}

void KFbxTrcWriter::AdjustFormatOptions() {
  if (KFbxIOSettings* settings = GetIOSettings()) {
    settings->SetBoolOption(FrontOption(kFrontExportBase, "MotionGapsAsValidData").c_str(), false);
    settings->SetBoolOption(FrontOption(kFrontExportBase, "MotionFromGlobalPosition").c_str(), false);
  }
}

// ---- C3D ----

KFbxC3dReader::KFbxC3dReader(KFbxKitManager* manager, int readerId)
    : KFbxMotionReader(manager, readerId, "Vicon C3D File Importer", "C3D") {}

KMotionMarkerFile* KFbxC3dReader::CreateMarkerFile(const char* path) {
  // mFile is a second, non-owning pointer to the file returned below. It is cleared first so that
  // a failed open does not leave it pointing at a file from an earlier call.
  mFile = nullptr;
  auto file = std::make_unique<KC3dMarkerFile>();
  // Handed over before Open, so the settings are in place while the file is being opened.
  file->SetSettings(GetIOSettings());
  if (!file->Open(path, "rb")) return nullptr;
  mFile = file.get();
  return file.release();
}

void KFbxC3dReader::AdjustFormatOptions() {
  if (KFbxIOSettings* settings = GetIOSettings())
    for (const char* name : {"MotionAsOpticalSegments", "MotionSetOccludedToLastValidPos", "MotionActorPrefix"})
      settings->SetBoolOption(FrontOption(kFrontImportBase, name).c_str(), true);
  // Runs even without settings. The borrowed pointer is used only while the reader reports an open
  // file, since this class does not control how long the object lives.
  if (mFile && IsFileOpen()) mFile->ApplyTimecode();
}

KFbxC3dWriter::KFbxC3dWriter(KFbxKitManager* manager, int writerId)
    : KFbxMotionWriter(manager, writerId), mDescription("Vicon C3D File Exporter") {}

KMotionMarkerFile* KFbxC3dWriter::CreateMarkerFile(const char* path) {
  auto file = std::make_unique<KC3dMarkerFile>();
  file->SetSettings(GetIOSettings());
  if (file->Open(path, "wb")) return file.release();
  NoteOpenFailure(file->GetFailure());
  return nullptr;
}

void KFbxC3dWriter::AdjustFormatOptions() {
  if (KFbxIOSettings* settings = GetIOSettings()) {
    settings->SetBoolOption(FrontOption(kFrontExportBase, "MotionGapsAsValidData").c_str(), false);
    settings->SetBoolOption(FrontOption(kFrontExportBase, "MotionC3DRealFormat").c_str(), true);
    settings->SetBoolOption(FrontOption(kFrontExportBase, "MotionFromGlobalPosition").c_str(), false);
  }
}

// Accepts or refuses the export by its frame range alone; the document is not looked at. Without
// settings the count is 0, so the export is refused.
bool KFbxC3dWriter::PrepareScene(KFbxDocument*) {
  KFbxIOSettings* settings = GetIOSettings();
  const int count = settings ? settings->GetIntOption(FrontOption(kFrontExportBase, "MotionFrameCount").c_str(), 0) : 0;
  const KTime start =
      settings ? settings->GetTimeOption(FrontOption(kFrontExportBase, "MotionStart").c_str(), KTime()) : KTime();
  const double rate =
      settings ? settings->GetDoubleOption(FrontOption(kFrontExportBase, "MotionFrameRate").c_str(), 0.0) : 0.0;
  const double x = start.GetSeconds() * rate;
  // Rounds the start to the nearest frame, with halves going up: 0.5 s at rate 25 gives 12.5 and
  // so frame 13, while -0.5 gives frame 0.
  const double first = x - std::floor(x) < 0.5 ? std::floor(x) : std::floor(x) + 1.0;
  // Both the first and the last frame must lie in 0 to 65535. Starting at 13 with 101 frames, the
  // last is 113 and passes; starting at 0, at most 65536 frames fit. The sum is formed in double,
  // so a large count cannot overflow an int.
  if (count >= 1 && first >= 0.0 && first <= 65535.0 && first + count - 1 <= 65535.0) return true;
  GetError().SetLastErrorWithText(eDocumentNotSupported, "Vicon C3D only support frame range [0, 65536]");
  return false;
}

// ---- MCD and AOA ----

KFbxMcdAoaReader::KFbxMcdAoaReader(KFbxKitManager* manager, int readerId, bool mcd)
    : KFbxMotionReader(manager, readerId, mcd ? "Superfluo MCD File Importer" : "Adaptive Optics AOA File Importer",
                       mcd ? "MCD" : "AOA") {}

// MCD and AOA share one file class; the mcd flag of the constructor changes only the description
// and the format name.
KMotionMarkerFile* KFbxMcdAoaReader::CreateMarkerFile(const char* path) {
  auto file = std::make_unique<KAoaMarkerFile>();
  return file->Open(path, "r") ? file.release() : nullptr;
}

void KFbxMcdAoaReader::AdjustFormatOptions() {
  if (KFbxIOSettings* settings = GetIOSettings())
    for (const char* name : {"MotionAsOpticalSegments", "MotionExactZeroAsOccluded", "MotionSetOccludedToLastValidPos"})
      settings->SetBoolOption(FrontOption(kFrontImportBase, name).c_str(), true);
}

KFbxMcdAoaWriter::KFbxMcdAoaWriter(KFbxKitManager* manager, int writerId, bool mcd)
    : KFbxMotionWriter(manager, writerId),
      mDescription(mcd ? "Superfluo MCD File Exporter" : "Adaptive Optics AOA File Exporter"),
      mFormatName(mcd ? "MCD" : "AOA") {}

KMotionMarkerFile* KFbxMcdAoaWriter::CreateMarkerFile(const char* path) {
  auto file = std::make_unique<KAoaMarkerFile>();
  if (file->Open(path, "w")) return file.release();
  NoteOpenFailure(file->GetFailure());
  return nullptr;
}

// ---- Registration ----

namespace {

KFbxReader* MakeMotionBvhReader(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxBvhReader>(manager, index);
}
KFbxWriter* MakeMotionBvhWriter(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxBvhWriter>(manager, index);
}
KFbxReader* MakeMotionHtrReader(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxHtrReader>(manager, index);
}
KFbxWriter* MakeMotionHtrWriter(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxHtrWriter>(manager, index);
}
KFbxReader* MakeMotionAsfReader(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxAsfReader>(manager, index);
}
KFbxReader* MakeMotionAmcReader(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxAmcReader>(manager, index);
}
KFbxWriter* MakeMotionAsfWriter(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxAsfWriter>(manager, index);
}
KFbxWriter* MakeMotionAmcWriter(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxAmcWriter>(manager, index);
}
KFbxReader* MakeMotionTrcReader(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxTrcReader>(manager, index);
}
KFbxWriter* MakeMotionTrcWriter(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxTrcWriter>(manager, index);
}

KFbxReader* MakeMotionC3dReader(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxC3dReader>(manager, index);
}

KFbxWriter* MakeMotionC3dWriter(KFbxKitManager* manager, int index, int) {
  return KFbxNew<KFbxC3dWriter>(manager, index);
}

// kind picks the format: 0 makes an AOA reader and any other value an MCD reader. The other
// makers, apart from the matching writer below, ignore this argument.
KFbxReader* MakeMotionMcdAoaReader(KFbxKitManager* manager, int index, int kind) {
  return KFbxNew<KFbxMcdAoaReader>(manager, index, kind != 0);
}
KFbxWriter* MakeMotionMcdAoaWriter(KFbxKitManager* manager, int index, int kind) {
  return KFbxNew<KFbxMcdAoaWriter>(manager, index, kind != 0);
}

}  // namespace

// Sets a reader maker and a writer maker for each format. AOA and MCD get the same pair, so only
// the kind passed to the makers tells them apart.
void KFbxMotionFormatsInitialize() {
  KFbxSetExtraFormatMakers(eKFbxExtraBvh, &MakeMotionBvhReader, &MakeMotionBvhWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraHtr, &MakeMotionHtrReader, &MakeMotionHtrWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraTrc, &MakeMotionTrcReader, &MakeMotionTrcWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraAsf, &MakeMotionAsfReader, &MakeMotionAsfWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraAmc, &MakeMotionAmcReader, &MakeMotionAmcWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraC3d, &MakeMotionC3dReader, &MakeMotionC3dWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraAoa, &MakeMotionMcdAoaReader, &MakeMotionMcdAoaWriter);
  KFbxSetExtraFormatMakers(eKFbxExtraMcd, &MakeMotionMcdAoaReader, &MakeMotionMcdAoaWriter);
}

// Registers a reader and a writer family for each format from eKFbxExtraBvh up to the end of the
// enumeration. A format added within that range is therefore registered without a change here, and
// the enumeration's order is the order of registration.
void KFbxRegisterMotionFormats(KFbxIOFormatRegistry& registry) {
  const KFbxExtraFormatRecord* records = KFbxGetExtraFormatRecords();
  for (int format = eKFbxExtraBvh; format < eKFbxExtraFormatCount; ++format) {
    const KFbxExtraFormatRecord& record = records[format];
    int first = -1, count = 0;
    registry.RegisterReaderFamily(record.createReader, record.info, first, count, record.fillReader);
    registry.RegisterWriterFamily(record.createWriter, record.info, first, count, record.fillWriter);
  }
}
