/*
 * Turns an optical marker file into scene nodes with translation and occlusion curves. Opening the
 * file runs an options pass that publishes the header's start, frame count and rate as import
 * options, and the import later takes its start and frame count from those options rather than
 * from the header. The import reads the names and all frames into memory first, block by block of
 * markers, so that a file that fails to read leaves the scene untouched. Only then does it build
 * the nodes, the take and the keys, releasing each block once its curves are filled.
 */
#include "interchange/formats/motion/KFbxMotionReader.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KMotionCurves.h"
#include "interchange/formats/motion/KMotionMarkerFile.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/formats/motion/KNameTable.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxOpticalReference.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

// Prefix of the option paths; "MotionStart" is looked up as
// "Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart".
const char* const kMarkerImportBase = "Import|AdvOptGrp|FileFormat|Motion_Base|";

std::string MarkerOption(const char* name) { return std::string(kMarkerImportBase) + name; }

// The frames of a marker file by blocks of kMarkers markers: per block and
// frame, x, y, z times the unit scale and the occlusion of each marker, as the
// floats their keys store (a marker missing from a frame: 0, 0, 0, occluded).
class MarkerBlocks {
public:
  // Import computes block numbers and value offsets from these two constants, so the layout
  // written by AddFrame and the reading loop must change together. A frame takes 64 floats in a
  // block, even when the block has fewer markers in use.
  static constexpr size_t kMarkers = 16;
  static constexpr size_t kFrameFloats = 4 * kMarkers;

  // Appends a frame of `markers` markers (a block that first appears starts
  // with the earlier frames missing).
  void AddFrame(const KFbxVector4Array& frame, int markers, double unitScale) {
    // Rounds up: 16 markers need one block, 17 need two, since (17 + 15) / 16 is 2.
    const size_t needed = (size_t(markers) + kMarkers - 1) / kMarkers;
    while (mBlocks.size() < needed) {
      mBlocks.emplace_back();
      mBlocks.back().reserve(mFrames * kFrameFloats);
      // Backfilling keeps every block at mFrames * kFrameFloats values, so that frame f begins at
      // the same offset in each block.
      for (size_t f = 0; f < mFrames; ++f)
        AppendMissing(mBlocks.back());
    }
    // Runs over all existing blocks and not just the needed ones: a frame with fewer markers than
    // an earlier one must still extend each block by one full frame.
    for (size_t b = 0; b < mBlocks.size(); ++b) {
      std::vector<float>& block = mBlocks[b];
      for (size_t k = 0; k < kMarkers; ++k) {
        KFbxVector4 v;
        if (frame.GetAt(int(b * kMarkers + k), v)) {
          for (int a = 0; a < 3; ++a)
            block.push_back(float(v[a] * unitScale));
          // The fourth component is the occlusion, not a length, so the unit scale is left out.
          block.push_back(float(v[3]));
        } else {
          block.insert(block.end(), {0.0f, 0.0f, 0.0f, 1.0f});
        }
      }
    }
    ++mFrames;
  }
  // Block b's values, kFrameFloats per frame (null without frames).
  const float* Block(size_t b) const { return b < mBlocks.size() ? mBlocks[b].data() : nullptr; }
  // Swapping with an empty vector gives the memory back, which clear() would not do. The block
  // keeps its place in mBlocks, so later block numbers stay valid.
  void Release(size_t b) {
    if (b < mBlocks.size()) std::vector<float>().swap(mBlocks[b]);
  }

private:
  static void AppendMissing(std::vector<float>& block) {
    for (size_t k = 0; k < kMarkers; ++k)
      block.insert(block.end(), {0.0f, 0.0f, 0.0f, 1.0f});
  }

  std::vector<std::vector<float>> mBlocks;
  size_t mFrames = 0;
};

}  // namespace

KFbxMotionReader::KFbxMotionReader(KFbxKitManager* manager, int readerId, const char* description,
                                   const char* formatName)
    : KFbxReader(manager, readerId), mDescription(description), mFormatName(formatName) {}

// Defined here, where KMotionMarkerFile is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete the file.
KFbxMotionReader::~KFbxMotionReader() { mMarkerFile.reset(); }

bool KFbxMotionReader::OpenFileByName(const char* fileName) {
  if (mMarkerFile) CloseFile();
  mMarkerFile.reset(fileName ? CreateMarkerFile(fileName) : nullptr);
  if (!mMarkerFile) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mFileName = fileName;
  mOptionsRead = false;
  // The header fills the options here, so that the importer's caller finds
  // the file's start, frame count and rate, and what it changes then is
  // what the import reads. A header that cannot be read fails the import.
  if (!ReadOptions(true)) GetStatus().ClearLastError();
  return true;
}

bool KFbxMotionReader::CloseFile() {
  if (!mMarkerFile) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mMarkerFile.reset();
  mFileName = "";
  return true;
}

// Takes the header's values into the options. If the header cannot be read, the options are not
// touched and mOptionsRead stays as it was, so ReadDocument tries again after a failed pass at
// opening.
bool KFbxMotionReader::ReadOptions(bool) {
  if (!mMarkerFile) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  int markers = 0, frames = 0;
  KTime start;
  double rate = 0.0, scale = 1.0;
  if (!mMarkerFile->ReadHeader(markers, start, frames, rate, scale))
    return FailCorrupted(mMarkerFile->GetReadFailure());
  if (KFbxIOSettings* settings = GetIOSettings()) {
    settings->SetTimeOption(MarkerOption("MotionStart").c_str(), start);
    settings->SetIntOption(MarkerOption("MotionFrameCount").c_str(), frames);
    settings->SetDoubleOption(MarkerOption("MotionFrameRate").c_str(), rate);
  }
  // Runs after the header values are stored, so a format's adjustments have the last word.
  AdjustFormatOptions();
  mOptionsRead = true;
  return true;
}

KFbxScene* KMotionImportScene(KFbxReader& reader, KFbxDocument* document, bool fileOpen) {
  if (!document) {
    reader.GetStatus().SetLastError(KFbxReader::eStreamOptionsNotSet);
    return nullptr;
  }
  if (!document->Is(KFbxScene::ClassId())) {
    reader.GetStatus().SetLastError(KFbxReader::eInvalidDocumentHandle);
    return nullptr;
  }
  if (!fileOpen) {
    reader.GetStatus().SetLastError(KFbxReader::eFileNotOpened);
    return nullptr;
  }
  return static_cast<KFbxScene*>(document);
}

bool KFbxMotionReader::ReadDocument(KFbxDocument* document) {
  if (!KMotionImportScene(*this, document, mMarkerFile != nullptr)) return false;
  // "MotionStart" and "MotionFrameCount" are taken as the caller left them
  // after the options pass of the open.
  if (!mOptionsRead && !ReadOptions(true)) return false;
  std::string reason;
  if (!Import(static_cast<KFbxScene*>(document), reason)) return FailCorrupted(reason);
  return true;
}

// Returns false in each case, so callers can return its result directly.
bool KFbxMotionReader::FailCorrupted(const std::string& reason) {
  if (reason.empty()) {
    GetStatus().SetLastError(eFileCorrupted);
  } else {
    GetStatus().SetLastErrorWithText(eFileCorrupted, ("File is corrupted: " + reason).c_str());
  }
  return false;
}

// Calls the marker file in a fixed sequence: header, names, frames, end. The header is read again
// here because the marker count and unit scale are not kept from the options pass.
bool KFbxMotionReader::Import(KFbxScene* scene, std::string& reason) {
  // A failure of the file's reading says why it stopped.
  const auto fileFailed = [&]() {
    reason = mMarkerFile->GetReadFailure();
    return false;
  };
  KFbxIOSettings* settings = GetIOSettings();
  // The second argument is the value to use when there are no settings, and it is also passed on
  // as the option's default.
  const auto flag = [&](const char* name, bool absent) {
    return settings ? settings->GetBoolOption(MarkerOption(name).c_str(), absent) : absent;
  };
  int markerCount = 0, fileFrames = 0;
  KTime headerStart;
  double rate = 0.0, unitScale = 1.0;
  if (!mMarkerFile->ReadHeader(markerCount, headerStart, fileFrames, rate, unitScale)) return fileFailed();
  // A file without markers succeeds and adds nothing: no root node, no take.
  if (markerCount <= 0) return true;

  const std::string countOption = MarkerOption("MotionFrameCount");
  KTime start, period;
  int count = 0;
  if (settings) {
    // The count is only ever lowered to what the header announces; a smaller one set by the caller
    // stands and imports just the leading frames. Without settings the count stays 0, which gives
    // marker nodes without keys.
    if (settings->GetIntOption(countOption.c_str(), 0) > fileFrames)
      settings->SetIntOption(countOption.c_str(), fileFrames);
    start = settings->GetTimeOption(MarkerOption("MotionStart").c_str(), KTime());
    settings->GetImportMotionOptions().GetFramePeriod(period);
    count = settings->GetIntOption(countOption.c_str(), 0);
  }
  // The last key's time, not the end of the last frame: 100 frames end 99 periods after the start.
  const KTime stop = count <= 0 ? start : start + period * (count - 1);

  std::vector<KString> names(static_cast<size_t>(markerCount));
  if (!mMarkerFile->ReadMarkerNames(names.data(), flag("MotionActorPrefix", true))) return fileFailed();
  // Each name is entered under its index plus one and read back under the same key, in whatever
  // form the table stored it. With the option off, duplicates stay and are refused by the check
  // further down.
  if (flag("MotionRenameDuplicateNames", true)) {
    KNameTable table(8, 64);
    for (int i = 0; i < markerCount; ++i)
      table.AddUnique(names[size_t(i)].Buffer(), i + 1);
    for (int i = 0; i < markerCount; ++i)
      if (const char* stored = table.NameOfKey(i + 1)) names[size_t(i)] = stored;
  }

  // Frames are kept as they are read (a lying frame count allocates nothing),
  // as the values their keys take, in blocks of markers.
  MarkerBlocks blocks;
  KFbxVector4Array previous;
  int extra = 0;
  const bool holdLast = flag("MotionSetOccludedToLastValidPos", true);
  const bool exactZero = flag("MotionExactZeroAsOccluded", true);
  for (int i = 0; i < count; ++i) {
    KFbxVector4Array frame;
    KTime time;
    int number = 0;
    if (!mMarkerFile->ReadFrame(frame, markerCount, time, number, period, exactZero)) return fileFailed();
    // Frames may carry more points than the header's marker count. The largest surplus decides how
    // many unnamed nodes are added; a shorter frame never lowers it.
    extra = std::max(extra, frame.GetCount() - markerCount);
    if (i > 0 && holdLast) {
      KFbxVector4 v, p;
      // An occluded marker takes the position from the frame before but stays marked as occluded.
      // As previous holds the already corrected frame, a position carries through a whole gap: (1,
      // 2, 3) followed by two occluded frames gives (1, 2, 3) in both. The first frame has nothing
      // to take over and stays as read.
      for (int j = 0; j < frame.GetCount() && j < previous.GetCount(); ++j)
        if (frame.GetAt(j, v) && v[3] == 1.0 && previous.GetAt(j, p)) frame.SetAt(j, p[0], p[1], p[2], v[3]);
    }
    blocks.AddFrame(frame, std::max(markerCount, frame.GetCount()), unitScale);
    if (holdLast) previous = frame;
  }
  if (!mMarkerFile->ReadEnd()) return fileFailed();

  std::vector<std::string> nodeNames;
  for (const KString& name : names)
    nodeNames.emplace_back(name.Buffer());
  // With 20 markers in the header and 22 points in some frame, this adds "*Unnamed_21" and
  // "*Unnamed_22".
  for (int e = 1; e <= extra; ++e)
    nodeNames.push_back("*Unnamed_" + std::to_string(markerCount + e));
  // Duplicate node names refuse the file before anything joins the scene.
  std::set<std::string> unique;
  for (const std::string& name : nodeNames)
    if (!unique.insert(name).second) {
      reason = "two markers are named \"" + name + "\"";
      return false;
    }

  const std::string rootName =
      std::string(mFormatName.Buffer()) + (flag("MotionAsOpticalSegments", true) ? ":optical" : ":reference");
  KFbxNode* root = KFbxNode::Create(scene, rootName.c_str());
  if (!root) return false;
  root->SetNodeAttribute(KFbxOpticalReference::Create(scene, ""));
  std::vector<KFbxNode*> nodes;
  for (const std::string& name : nodeNames) {
    KFbxNode* node = KFbxNode::Create(scene, name.c_str());
    KFbxMarker* marker = KFbxMarker::Create(scene, "");
    if (!node || !marker) return false;
    marker->SetType(eKFbxMarkerOptical);
    node->SetNodeAttribute(marker);
    root->AddChild(node);
    nodes.push_back(node);
  }
  // The root is attached only when all its marker nodes are in place.
  scene->GetRootNode()->AddChild(root);

  const std::string take = KFbxGetFileName(mFileName.Buffer(), false).Buffer();
  // A stack that already bears the take's name is reused, along with its first layer; "Layer0" is
  // made only when the stack has none.
  if (!KFbxFindAnimStack(scene, take.c_str())) KFbxCreateAnimStack(scene, take.c_str());
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, take.c_str());
  KFbxAnimLayer* layer = nullptr;
  if (stack) {
    layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
    if (!layer && (layer = KFbxAnimLayer::Create(scene, "Layer0"))) stack->AddMember(layer);
  }
  static const char* const kAxes[3] = {"X", "Y", "Z"};
  // Markers in blocks, frames within a block: each block's values are read in
  // the order they are stored, and its curves are finished before the next
  // block starts. Curves are independent: the keys are those of a
  // marker-by-marker pass.
  for (size_t first = 0; layer && first < nodes.size(); first += MarkerBlocks::kMarkers) {
    const size_t last = std::min(nodes.size(), first + MarkerBlocks::kMarkers);
    // Slots 0 to 2 hold the X, Y and Z translation curves, slot 3 the occlusion curve. A slot
    // stays null when there is no such curve, and the loops that begin and end the key changes
    // skip it.
    std::vector<std::array<KFbxAnimCurve*, 4>> curves(last - first);
    for (size_t m = first; m < last; ++m) {
      std::array<KFbxAnimCurve*, 4>& own = curves[m - first];
      own.fill(nullptr);
      for (int a = 0; a < 3; ++a)
        own[size_t(a)] = KMotionChannelCurve(nodes[m]->LclTranslation, layer, kAxes[a], true);
      auto* marker = static_cast<KFbxMarker*>(nodes[m]->GetNodeAttribute());
      if (KFbxProperty* occlusion = marker ? marker->GetOcclusionProperty() : nullptr)
        own[3] = KMotionChannelCurve(*occlusion, layer, nullptr, true);
      for (KFbxAnimCurve* curve : own)
        if (curve) {
          curve->ReserveKeys(count);
          // Paired with the EndKeyChanges after the block's last frame; every curve begun here
          // must reach it.
          curve->BeginKeyChanges();
        }
    }
    // Positions are interpolated smoothly, while the occlusion is held constant from one key to
    // the next so that it switches instead of blending.
    static const KFCurveKey positionKey = KMotionKeyRecord(KFCURVE_INTERPOLATION_CUBIC, float(1.0 / 3.0));
    static const KFCurveKey occlusionKey = KMotionKeyRecord(KFCURVE_INTERPOLATION_CONSTANT, float(1.0 / 3.0));
    const float* values = blocks.Block(first / MarkerBlocks::kMarkers);
    for (int f = 0; f < count; ++f, values += MarkerBlocks::kFrameFloats) {
      // Key times come from the start and the period, not from the time ReadFrame returned.
      // Multiplying by f also avoids adding up rounding: at 30 frames a second, frame 45 lies 1.5
      // seconds after the start.
      const KTime t = start + period * f;
      for (size_t m = first; m < last; ++m) {
        const std::array<KFbxAnimCurve*, 4>& own = curves[m - first];
        // Four floats per marker within the block: marker 18 is slot 2 of the second block, so its
        // values start 8 floats into the frame.
        const float* v = values + 4 * (m - first);
        for (int a = 0; a < 3; ++a)
          KMotionAddKey(own[size_t(a)], positionKey, t, v[a]);
        KMotionAddKey(own[3], occlusionKey, t, v[3]);
      }
    }
    for (const std::array<KFbxAnimCurve*, 4>& own : curves)
      for (KFbxAnimCurve* curve : own)
        if (curve) curve->EndKeyChanges();
    blocks.Release(first / MarkerBlocks::kMarkers);
  }

  KFbxTakeEntry entry;
  entry.mName = take.c_str();
  entry.mLocalTime.Set(start, stop);
  entry.mReferenceTime.Set(start, stop);
  KFbxSetTakeInfo(scene, entry);
  const KString takeName(take.c_str());
  scene->ActiveAnimStackName.SetValue(&takeName, eKFbxString);
  // A time mode of 0 leaves the scene's own setting unchanged.
  if (settings && settings->GetImportMotionOptions().GetTimeMode() != 0)
    if (KFbxGlobalSettings* global = scene->GetGlobalSettings())
      global->SetTimeMode(settings->GetImportMotionOptions().GetTimeMode());
  return true;
}
