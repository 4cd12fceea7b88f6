/*
 * Exports the marked nodes of a scene as marker positions, one frame at a time, through a
 * format-specific KMotionMarkerFile. OpenOutput creates that file through the subclass and then
 * takes the options, WriteDocument fills it, and CloseOutput places it or AbandonOutput drops it.
 * WriteDocument converts the scene's pivots, gathers nodes, names and occlusion curves into
 * parallel lists, writes the header and names, then samples every marker per frame. It leaves the
 * file open, on success and on failure alike, so a close or an abandon must follow.
 */
#include "interchange/formats/motion/KFbxMotionWriter.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KMotionMarkerFile.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/formats/obj/KFbxWriterSceneKeeper.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <string>
#include <vector>

namespace {

// Full settings path of an export option: "MotionStart" gives
// "Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart".
std::string MarkerExportOption(const char* name) {
  return std::string("Export|AdvOptGrp|FileFormat|Motion_Base|") + name;
}

}  // namespace

KFbxMotionWriter::KFbxMotionWriter(KFbxKitManager* manager, int writerId) : KFbxWriter(manager, writerId) {}

// A file never closed by CloseOutput is not placed.
KFbxMotionWriter::~KFbxMotionWriter() { AbandonOutput(); }

bool KFbxMotionWriter::OpenOutput(const char* fileName) {
  AbandonOutput();
  // CreateMarkerFile may leave a new reason through NoteOpenFailure. Without the clear, a failure
  // that gives no reason would report the one from an earlier open.
  mOpenFailure.clear();
  mMarkerFile.reset(fileName ? CreateMarkerFile(fileName) : nullptr);
  if (mMarkerFile) {
    // The kit's exporter does not ask writers for their option settings.
    TakeOptions();
    return true;
  }
  const std::string text = mOpenFailure.empty()
                               ? std::string("Cannot open file \"") + (fileName ? fileName : "") + "\" for writing."
                               : "Cannot open file for writing: " + mOpenFailure;
  GetError().SetLastErrorWithText(eFileNotOpened, text.c_str());
  return false;
}

bool KFbxMotionWriter::CloseOutput() {
  if (!mMarkerFile) {
    GetError().SetLastError(eFileNotOpened);
    return false;
  }
  const bool placed = mMarkerFile->Close();
  if (!placed)
    GetError().SetLastErrorWithText(eFileNotCreated,
                                    ("Cannot write the marker file: " + mMarkerFile->GetFailure()).c_str());
  // The reset comes after GetFailure, since the reason lives in the file object. The file is
  // dropped on failure too, so a second CloseOutput reports eFileNotOpened.
  mMarkerFile.reset();
  return placed;
}

void KFbxMotionWriter::AbandonOutput() {
  if (mMarkerFile) mMarkerFile->Abandon();
  mMarkerFile.reset();
}

void KFbxMotionWriter::CollectMarkerNodes(KFbxNode* node, std::vector<KFbxNode*>& nodes) {
  if (!node) return;
  // Parents come before their children, and this order fixes each marker's index in the file. A
  // node that is left out still has its children searched.
  if (node->GetMarked() && !node->GetOpticalReference()) nodes.push_back(node);
  for (int i = 0; i < node->GetChildCount(); ++i)
    CollectMarkerNodes(node->GetChild(i), nodes);
}

bool KFbxMotionWriter::WriteDocument(KFbxDocument* document) {
  if (!document) {
    GetError().SetLastError(eEmbeddedOutOfSpace);
    return false;
  }
  if (!document->Is(KFbxScene::ClassId())) {
    GetError().SetLastError(eInvalidDocumentHandle);
    return false;
  }
  auto* scene = static_cast<KFbxScene*>(document);
  if (!PrepareScene(document)) return false;
  if (!mMarkerFile) {
    GetError().SetLastError(eFileNotOpened);
    return false;
  }
  KFbxIOSettings* settings = GetIOSettings();
  // Without settings, or when the option is missing, a flag takes its `absent` value.
  const auto flag = [&](const char* name, bool absent) {
    return settings ? settings->GetBoolOption(MarkerExportOption(name).c_str(), absent) : absent;
  };
  KFbxNode* start = scene->GetRootNode();
  if (flag("MotionFromGlobalPosition", true))
    if (auto* marked = static_cast<KFbxNode*>(FindMarkedChainNode(scene))) start = marked;

  // The markers are sampled from the hierarchy as the kit's pivot conversion
  // for every stack at 30 frames a second leaves it (geometric terms, which
  // place only geometry, left out); the caller's scene is given back as it
  // was.
  KFbxWriterSceneKeeper keeper(scene, start);
  // Must follow the keeper's construction, which needs the scene still unchanged. The keeper lasts
  // until the function returns, so all sampling below sees the converted pivots.
  keeper.ClearGeometricTerms();
  start->BakePivotsIntoAnimation(30.0, nullptr, true, true);
  std::vector<KFbxNode*> nodes;
  CollectMarkerNodes(start, nodes);
  std::vector<KString> names;
  for (KFbxNode* node : nodes) {
    const std::string name = node->GetName();
    // The last colon counts, so nested namespaces go as well: "A:B:LHIP" gives "LHIP".
    const size_t colon = name.rfind(':');
    names.emplace_back((colon == std::string::npos ? name : name.substr(colon + 1)).c_str());
  }
  // Taken only once `names` is complete, because a growing vector would move its strings and leave
  // the pointers dangling.
  std::vector<KString*> namePointers;
  for (KString& name : names)
    namePointers.push_back(&name);

  // The active stack, else the first; its first layer holds the occlusion curves.
  KString active;
  scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, active.Buffer());
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  if (!stack && scene->GetSrcObjectCount(&stackClass) > 0)
    stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, 0));
  KFbxAnimLayer* layer = stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;

  // A count of 0, also the value without settings, writes the header, the names and the end but no
  // frames. The unset period is then never used.
  const int count = settings ? settings->GetIntOption(MarkerExportOption("MotionFrameCount").c_str(), 0) : 0;
  KTime time = settings ? settings->GetTimeOption(MarkerExportOption("MotionStart").c_str(), KTime()) : KTime();
  const double rate = settings ? settings->GetDoubleOption(MarkerExportOption("MotionFrameRate").c_str(), 0.0) : 0.0;
  KTime period;
  if (settings) settings->GetExportMotionOptions().GetFramePeriod(period);
  const bool gaps = flag("MotionGapsAsValidData", false);
  // In C3D a negative point scale marks coordinates stored as floating point, so the sign carries
  // the choice.
  const double pointScale = flag("MotionC3DRealFormat", false) ? -1.0 : 1.0;

  // Indexed like `nodes`. A null entry means the marker is never hidden, which holds for all of
  // them when gaps count as valid data or there is no layer.
  std::vector<KFbxAnimCurve*> occlusion(nodes.size(), nullptr);
  for (size_t m = 0; layer && !gaps && m < nodes.size(); ++m) {
    auto* marker = dynamic_cast<KFbxMarker*>(nodes[m]->GetMarker());
    KFbxProperty* property = marker ? marker->GetOcclusionProperty() : nullptr;
    if (property) occlusion[m] = KMotionChannelCurve(*property, layer, nullptr, false);
  }

  // A failed write fails the export.
  const auto failed = [&]() {
    const std::string failure = mMarkerFile->GetFailure();
    GetError().SetLastErrorWithText(eOutOfDiskSpace, failure.empty()
                                                         ? "Cannot write the marker file."
                                                         : ("Cannot write the marker file: " + failure).c_str());
    return false;
  };
  if (!mMarkerFile->WriteHeader(int(nodes.size()), time, count, rate, pointScale) ||
      !mMarkerFile->WriteMarkerNames(namePointers.data(), int(nodes.size())))
    return failed();
  std::vector<KFbxVector4> vectors(nodes.size());
  // Frame numbers start at 1, and frame n is sampled at the start time plus (n - 1) periods. The
  // rate option goes only into the header; the step comes from the period.
  for (int n = 1; n <= count; ++n) {
    for (size_t m = 0; m < nodes.size(); ++m) {
      double t[3];
      KMotionGlobalTranslation(t, nodes[m], layer, time);
      // The fourth component carries the occlusion as 0 or 1: a curve value of 0.75 gives 1, and
      // exactly 0.5 still gives 0.
      const double hidden = occlusion[m] && occlusion[m]->Evaluate(time) > 0.5 ? 1.0 : 0.0;
      vectors[m] = KFbxVector4(t[0], t[1], t[2], hidden);
    }
    if (!mMarkerFile->WriteFrame(vectors.data(), int(nodes.size()), time, n)) return failed();
    time = time + period;
  }
  if (!mMarkerFile->WriteEnd()) return failed();
  // Runs before the keeper is destroyed, so an override of FinishScene still sees the converted
  // scene.
  return FinishScene(document);
}
