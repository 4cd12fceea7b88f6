#include "interchange/formats/motion/KFbxMotionWriter.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/formats/motion/KMotionMarkerFile.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <string>
#include <vector>

namespace {

std::string MarkerExportOption(const char* name) {
  return std::string("Export|AdvOptGrp|FileFormat|Motion_Base|") + name;
}

// The kit's pivot conversion of a hierarchy for every animation stack at 30
// frames a second, in force while the object lives. The conversion resets
// the hierarchy's pivots and limits and resamples its curves in the caller's
// scene; what it changes there is kept aside first and put back at the end:
// each node's transform state, and the translation, rotation and scaling
// curve nodes of every stack's first layer (the ones it writes). Geometric
// terms, which place only geometry, are left out of the conversion, so no
// geometry is moved.
class MotionPivotConversion {
public:
  MotionPivotConversion(KFbxScene* scene, KFbxNode* start) : mScene(scene) {
    if (!scene || !start) return;
    KFbxKitManager* manager = scene->GetManager();
    std::vector<KFbxNode*> pending{start};
    while (!pending.empty()) {
      KFbxNode* node = pending.back();
      pending.pop_back();
      KFbxNode* kept = KFbxNode::Create(manager, "");
      if (!kept) continue;
      kept->CopyTransformState(*node);
      mNodes.push_back({node, kept});
      for (int i = node->GetChildCount() - 1; i >= 0; --i)
        if (KFbxNode* child = node->GetChild(i)) pending.push_back(child);
    }
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
    const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
    for (int i = 0; i < scene->GetSrcObjectCount(&stackClass); ++i) {
      KFbxObject* stack = scene->GetSrcObject(&stackClass, i);
      auto* layer =
          stack ? static_cast<KFbxAnimLayer*>(stack->RootProperty().GetSourceObject(&layerClass, 0)) : nullptr;
      for (size_t n = 0; layer && n < mNodes.size(); ++n)
        for (KFbxProperty* property :
             {&mNodes[n].node->LclTranslation, &mNodes[n].node->LclRotation, &mNodes[n].node->LclScaling})
          KeepCurves(manager, *property, layer);
    }
    const KFbxVector4 zero(0.0, 0.0, 0.0), one(1.0, 1.0, 1.0);
    for (const KeptNode& kept : mNodes)
      if (kept.node->GetGeometry())
        for (int set = 0; set < 2; ++set) {
          kept.node->SetGeometricTranslation(set, zero);
          kept.node->SetGeometricRotation(set, zero);
          kept.node->SetGeometricScaling(set, one);
        }
    KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
    mStack = evaluator ? evaluator->GetCurrentStack() : nullptr;
    start->BakePivotsIntoAnimation(30.0, nullptr, true, true);
  }

  ~MotionPivotConversion() {
    for (KeptNode& kept : mNodes) {
      kept.node->CopyTransformState(*kept.kept);
      kept.kept->Delete();
    }
    for (KeptCurves& kept : mCurves) {
      KFbxAnimCurveNode* node = kept.property->GetCurveNode(kept.layer, false);
      if (!node) continue;
      for (int c = 0; c < 3; ++c) {
        KFbxAnimCurve* curve = int(node->GetChannelsCount()) > c ? node->GetCurve(c, 0) : nullptr;
        if (curve && curve != kept.curves[c]) {
          // Made by the conversion.
          node->DisconnectFromChannel(curve, c);
          curve->Delete();
        }
        if (kept.curves[c] && curve != kept.curves[c]) node->ConnectToChannel(kept.curves[c], c, true);
        if (kept.copies[c]) {
          kept.curves[c]->CopyFrom(*kept.copies[c]);
          kept.copies[c]->Delete();
        }
      }
      if (!kept.existed) {
        node->Delete();
        continue;
      }
      for (int c = 0; c < 3 && c < int(node->GetChannelsCount()); ++c)
        node->SetChannelValue(c, kept.values[c]);
      node->SetQuaternionInterpolation(kept.mode);
    }
    if (KFbxAnimEvaluator* evaluator = mScene ? mScene->GetEvaluator() : nullptr) {
      evaluator->ClearState();
      if (mStack) evaluator->SetCurrentStack(mStack);
    }
  }

  MotionPivotConversion(const MotionPivotConversion&) = delete;
  MotionPivotConversion& operator=(const MotionPivotConversion&) = delete;

private:
  struct KeptNode {
    KFbxNode* node;
    KFbxNode* kept;
  };
  // A property's curve node in a layer: whether it existed, its channel
  // values and interpolation, and a copy of each channel's curve.
  struct KeptCurves {
    KFbxProperty* property;
    KFbxAnimLayer* layer;
    bool existed = false;
    double values[3] = {0.0, 0.0, 0.0};
    unsigned short mode = 0;
    KFbxAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
    KFbxAnimCurve* copies[3] = {nullptr, nullptr, nullptr};
  };

  void KeepCurves(KFbxKitManager* manager, KFbxProperty& property, KFbxAnimLayer* layer) {
    KeptCurves kept;
    kept.property = &property;
    kept.layer = layer;
    if (KFbxAnimCurveNode* node = property.GetCurveNode(layer, false)) {
      kept.existed = true;
      kept.mode = node->GetQuaternionInterpolation();
      for (int c = 0; c < 3 && c < int(node->GetChannelsCount()); ++c) {
        kept.values[c] = node->GetChannelValue(c, 0.0);
        kept.curves[c] = node->GetCurve(c, 0);
        if (!kept.curves[c]) continue;
        kept.copies[c] = KFbxAnimCurve::Create(manager, "");
        if (kept.copies[c]) kept.copies[c]->CopyFrom(*kept.curves[c]);
      }
    }
    mCurves.push_back(kept);
  }

  KFbxScene* mScene;
  KFbxObject* mStack = nullptr;
  std::vector<KeptNode> mNodes;
  std::vector<KeptCurves> mCurves;
};

}  // namespace

KFbxMotionWriter::KFbxMotionWriter(KFbxKitManager* manager, int writerId) : KFbxWriter(manager, writerId) {}

// A file never closed by CloseOutput is not placed.
KFbxMotionWriter::~KFbxMotionWriter() { AbandonOutput(); }

bool KFbxMotionWriter::OpenOutput(const char* fileName) {
  AbandonOutput();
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
  mMarkerFile.reset();
  return placed;
}

void KFbxMotionWriter::AbandonOutput() {
  if (mMarkerFile) mMarkerFile->Abandon();
  mMarkerFile.reset();
}

void KFbxMotionWriter::CollectMarkerNodes(KFbxNode* node, std::vector<KFbxNode*>& nodes) {
  if (!node) return;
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
  const auto flag = [&](const char* name, bool absent) {
    return settings ? settings->GetBoolOption(MarkerExportOption(name).c_str(), absent) : absent;
  };
  KFbxNode* start = scene->GetRootNode();
  if (flag("MotionFromGlobalPosition", true))
    if (auto* marked = static_cast<KFbxNode*>(FindMarkedChainNode(scene))) start = marked;

  // The markers are sampled from the hierarchy as the kit's pivot conversion
  // leaves it; the caller's scene is given back as it was.
  MotionPivotConversion conversion(scene, start);
  std::vector<KFbxNode*> nodes;
  CollectMarkerNodes(start, nodes);
  std::vector<KString> names;
  for (KFbxNode* node : nodes) {
    const std::string name = node->GetName();
    const size_t colon = name.rfind(':');
    names.emplace_back((colon == std::string::npos ? name : name.substr(colon + 1)).c_str());
  }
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

  const int count = settings ? settings->GetIntOption(MarkerExportOption("MotionFrameCount").c_str(), 0) : 0;
  KTime time = settings ? settings->GetTimeOption(MarkerExportOption("MotionStart").c_str(), KTime()) : KTime();
  const double rate = settings ? settings->GetDoubleOption(MarkerExportOption("MotionFrameRate").c_str(), 0.0) : 0.0;
  KTime period;
  if (settings) settings->GetExportMotionOptions().GetFramePeriod(period);
  const bool gaps = flag("MotionGapsAsValidData", false);
  const double pointScale = flag("MotionC3DRealFormat", false) ? -1.0 : 1.0;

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
  for (int n = 1; n <= count; ++n) {
    for (size_t m = 0; m < nodes.size(); ++m) {
      double t[3];
      KMotionGlobalTranslation(t, nodes[m], layer, time);
      const double hidden = occlusion[m] && occlusion[m]->Evaluate(time) > 0.5 ? 1.0 : 0.0;
      vectors[m] = KFbxVector4(t[0], t[1], t[2], hidden);
    }
    if (!mMarkerFile->WriteFrame(vectors.data(), int(nodes.size()), time, n)) return failed();
    time = time + period;
  }
  if (!mMarkerFile->WriteEnd()) return failed();
  return FinishScene(document);
}
