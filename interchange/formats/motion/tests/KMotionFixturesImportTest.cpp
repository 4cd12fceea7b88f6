// The BVH, HTR and TRC fixtures of the file-class tests, read through the
// kit's importer and the registered readers, give the scenes the file
// classes give; the marker writer writes the scene's global positions.
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/formats/motion/KBvhFile.h"
#include "interchange/formats/motion/KHtrFile.h"
#include "interchange/formats/motion/KMotionNodeSampler.h"
#include "interchange/formats/motion/KTrcMarkerFile.h"
#include "interchange/formats/motion/tests/MotionKitFixture.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string FixtureTakeName(const char* path) {
  std::string name = path;
  name = name.substr(name.rfind('/') + 1);
  return name.substr(0, name.rfind('.'));
}

// The first layer of the stack the scene's evaluator works on.
KFbxAnimLayer* FixtureLayer(KFbxScene* scene) {
  auto* stack = static_cast<KFbxAnimStack*>(scene->GetEvaluator()->GetCurrentStack());
  return stack ? static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0)) : nullptr;
}

// What a skeleton below a start node looks like: per node (depth first) its
// path from the start, the key counts of its translation and rotation
// curves, and its global matrix at every sample time.
struct FixtureNodeRecord {
  std::string path;
  std::vector<int> keys;
  std::vector<double> globals;
};

void FixtureRecord(KFbxNode* node, const std::string& prefix, KFbxAnimLayer* layer, const std::vector<KTime>& times,
                   std::vector<FixtureNodeRecord>& out) {
  for (int i = 0; i < node->GetChildCount(); ++i) {
    KFbxNode* child = node->GetChild(i);
    FixtureNodeRecord record;
    record.path = prefix + "/" + child->GetName();
    for (KFbxProperty* property : {&child->LclTranslation, &child->LclRotation})
      for (const char* channel : {"X", "Y", "Z"}) {
        KFbxAnimCurve* curve = KMotionChannelCurve(*property, layer, channel, false);
        record.keys.push_back(curve ? curve->GetKeyCount() : -1);
      }
    for (const KTime& time : times) {
      const KFbxAffineMat44& global = child->EvaluateGlobalTransform(time);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          record.globals.push_back(global.Get(r, c));
    }
    out.push_back(record);
    FixtureRecord(child, record.path, layer, times, out);
  }
}

std::vector<FixtureNodeRecord> FixtureSkeleton(KFbxScene* scene, KFbxNode* start, const std::vector<KTime>& times) {
  std::vector<FixtureNodeRecord> out;
  FixtureRecord(start, "", FixtureLayer(scene), times, out);
  return out;
}

void FixtureExpectSame(const std::vector<FixtureNodeRecord>& direct, const std::vector<FixtureNodeRecord>& imported) {
  ASSERT_EQ(direct.size(), imported.size());
  for (size_t n = 0; n < direct.size(); ++n) {
    SCOPED_TRACE(direct[n].path);
    EXPECT_EQ(direct[n].path, imported[n].path);
    EXPECT_EQ(direct[n].keys, imported[n].keys);
    ASSERT_EQ(direct[n].globals.size(), imported[n].globals.size());
    for (size_t v = 0; v < direct[n].globals.size(); ++v)
      EXPECT_NEAR(direct[n].globals[v], imported[n].globals[v], 1e-9) << "value " << v;
  }
}

// Frame times and the times halfway between them.
std::vector<KTime> FixtureTimes(int frames, double rate) {
  std::vector<KTime> times;
  for (int h = 0; h < 2 * frames - 1; ++h) {
    KTime time;
    time.SetSeconds(h / (2.0 * rate));
    times.push_back(time);
  }
  return times;
}

class KMotionFixturesImportTest : public MotionKitTest {
protected:
  KFbxNode* ImportedUnder(KFbxScene* scene, const char* reference) {
    KFbxNode* node = scene->GetRootNode()->FindChild(reference, false);
    EXPECT_NE(node, nullptr) << reference;
    return node;
  }
};

TEST_F(KMotionFixturesImportTest, BvhSampleImportsToTheFileClassScene) {
  MotionTempFile file(kMotionBvhSample, ".bvh");
  KFbxScene* direct = KFbxScene::Create(manager, "direct");
  KBvhFile bvh;
  bvh.SetSettings(settings);
  ASSERT_TRUE(bvh.Open(file.Path(), "r") && bvh.ReadOptions() && bvh.ReadHierarchy());
  ASSERT_TRUE(bvh.CreateSkeleton(direct, direct->GetRootNode(), FixtureTakeName(file.Path()).c_str()));
  ASSERT_TRUE(bvh.ReadMotion());
  bvh.Close();

  KFbxScene* imported = Import(file.Path());
  KFbxNode* reference = ImportedUnder(imported, "BVH:reference");
  ASSERT_NE(reference, nullptr);
  const std::vector<KTime> times = FixtureTimes(4, 30.0);
  const auto expected = FixtureSkeleton(direct, direct->GetRootNode(), times);
  ASSERT_EQ(expected.size(), 4u) << "Hips, Spine, Head and Head_End";
  FixtureExpectSame(expected, FixtureSkeleton(imported, reference, times));
}

TEST_F(KMotionFixturesImportTest, HtrFixturesImportToTheFileClassScenes) {
  const struct {
    const char* name;
    std::string text;
  } rows[] = {{"cm with scale 2", HtrText("cm", "2", "Degrees")},
              {"mm", HtrText("mm", "1.0", "Degrees")},
              {"radians", HtrText("cm", "1", "Radians")}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MotionTempFile file(row.text, ".htr");
    KFbxScene* direct = KFbxScene::Create(manager, "direct");
    KHtrFile htr;
    htr.SetSettings(settings);
    ASSERT_TRUE(htr.Open(file.Path(), "r") && htr.ReadOptions() && htr.ReadHierarchy());
    ASSERT_TRUE(htr.CreateSkeleton(direct, direct->GetRootNode(), FixtureTakeName(file.Path()).c_str()));
    ASSERT_TRUE(htr.ReadMotion(direct->GetRootNode()));
    ASSERT_TRUE(htr.CreateRestPose(direct, direct->GetRootNode()->GetName()));
    htr.Close();

    KFbxScene* imported = Import(file.Path());
    KFbxNode* reference = ImportedUnder(imported, "HTR:reference");
    ASSERT_NE(reference, nullptr);
    const std::vector<KTime> times = FixtureTimes(2, 30.0);
    const auto expected = FixtureSkeleton(direct, direct->GetRootNode(), times);
    ASSERT_EQ(expected.size(), 3u) << "Hips, Chest and Chest_End";
    FixtureExpectSame(expected, FixtureSkeleton(imported, reference, times));

    // The same rest pose, named after the node the skeleton hangs under.
    KFbxPose* directPose = KHtrFile::FindRestPose(direct, direct->GetRootNode()->GetName());
    KFbxPose* importedPose = KHtrFile::FindRestPose(imported, "HTR:reference");
    ASSERT_TRUE(directPose && importedPose);
    ASSERT_EQ(directPose->GetCount(), importedPose->GetCount());
    for (int i = 0; i < directPose->GetCount(); ++i) {
      const char* name = directPose->GetNode(i)->GetName();
      const int at = importedPose->Find(reference->FindChild(name, true));
      ASSERT_GE(at, 0) << name;
      EXPECT_EQ(KFbxAffineMat44::Compare(KFbxAffineMat44(directPose->GetMatrix(i)),
                                         KFbxAffineMat44(importedPose->GetMatrix(at)), 1e-9),
                0)
          << name;
    }
  }
}

std::string FixtureReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The line rules of the motion text files hold through the importer: CR LF
// line ends, blank lines, comment lines (HTR), a 25,000-character line and a
// last line without line feed give the scene of the plain file; a file of
// blank and comment lines only is refused as corrupted.
TEST_F(KMotionFixturesImportTest, TextLineVariantsImportToThePlainScene) {
  const struct {
    const char* extension;
    const char* reference;
    std::string plain;
    int frames;
    const char* padded;  // a data line made 25,000 characters longer
  } files[] = {{"bvh", "BVH:reference", kMotionBvhSample, 4, "1 2 4 90 0 0 10 0 0 0 0 0"},
               {"htr", "HTR:reference", HtrText("mm", "1.0", "Degrees"), 2, "Hips 10 20 30 0 0 0 4"}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.extension);
    const std::string suffix = std::string(".") + file.extension;
    MotionTempFile plainFile(file.plain, suffix.c_str());
    KFbxScene* plain = Import(plainFile.Path());
    const std::vector<KTime> times = FixtureTimes(file.frames, 30.0);
    const auto expected = FixtureSkeleton(plain, ImportedUnder(plain, file.reference), times);
    ASSERT_FALSE(expected.empty());

    std::string longLine = file.plain;
    const size_t padded = longLine.find(file.padded);
    ASSERT_NE(padded, std::string::npos);
    longLine.insert(padded + std::strlen(file.padded), std::string(25000, ' '));
    std::string noFinalLf = file.plain;
    noFinalLf.pop_back();
    std::vector<std::pair<const char*, std::string>> variants = {
        {"CR LF line ends", FixtureReplaceAll(file.plain, "\n", "\r\n")},
        {"blank lines between lines", FixtureReplaceAll(file.plain, "\n", "\n\n \t\n")},
        {"a 25,000-character line", longLine},
        {"last line without line feed", noFinalLf}};
    if (std::string(file.extension) == "htr")
      variants.push_back({"comment lines",
                          FixtureReplaceAll(file.plain, "[BasePosition]\n", "[BasePosition]\n# note\n  # indented\n")});
    for (const auto& [name, text] : variants) {
      SCOPED_TRACE(name);
      MotionTempFile variantFile(text, suffix.c_str());
      KFbxScene* scene = Import(variantFile.Path());
      KFbxNode* reference = ImportedUnder(scene, file.reference);
      ASSERT_NE(reference, nullptr);
      FixtureExpectSame(expected, FixtureSkeleton(scene, reference, times));
    }

    MotionTempFile empty("\n   \n# note\n\t# x\n\n", suffix.c_str());
    KFbxScene* nothing = Import(empty.Path(), false);
    EXPECT_EQ(nothing->GetRootNode()->GetChildCount(), 0);
  }
}

// A TRC file as read by its file class: the header, the names and, per
// frame, one vector per marker in centimetres (a missing marker is (0, 0, 0)
// occluded).
struct FixtureTrc {
  int markers = 0, frames = 0;
  KTime start;
  double rate = 0.0;
  std::vector<KString> names;
  std::vector<std::vector<KFbxVector4>> positions;
  std::vector<int> sizes;  // vectors read per frame
};

bool FixtureReadTrc(const char* path, FixtureTrc& out) {
  KTrcMarkerFile trc;
  double scale = 0.0;
  if (!trc.Open(path, "r") || !trc.ReadHeader(out.markers, out.start, out.frames, out.rate, scale)) return false;
  out.names.assign(size_t(out.markers), KString());
  if (!trc.ReadMarkerNames(out.names.data(), true)) return false;
  for (int f = 0; f < out.frames; ++f) {
    KFbxVector4Array frame;
    KTime time;
    int number = 0;
    if (!trc.ReadFrame(frame, out.markers, time, number, KTime(), true)) return false;
    std::vector<KFbxVector4> row(size_t(out.markers), KFbxVector4(0, 0, 0, 1));
    for (int m = 0; m < out.markers && m < frame.GetCount(); ++m) {
      KFbxVector4 v;
      frame.GetAt(m, v);
      row[size_t(m)] = KFbxVector4(v[0] * scale, v[1] * scale, v[2] * scale, v[3]);
    }
    out.positions.push_back(row);
    out.sizes.push_back(frame.GetCount());
  }
  return trc.Close();
}

// Markers: one node per name under "TRC:optical"; at every frame the node's
// global position is the file's (in centimetres), held at the last seen
// position through a gap, and (0, 0, 0) for a marker missing from a frame;
// the occlusion keys follow the file's gaps.
TEST_F(KMotionFixturesImportTest, TrcFixturesImportToTheFilePositions) {
  const struct {
    const char* name;
    const char* text;
    std::vector<std::string> names;
  } rows[] = {{"100 fps from 1 s, a short last frame", kMotionTrcSample, {"Left_Hip", "RFWT", "*Unnamed_3"}},
              {"30 fps with a gap", kMarkerTrc, {"LHIP", "Left_Hip", "*Unnamed_3"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MotionTempFile file(row.text, ".trc");
    FixtureTrc read;
    ASSERT_TRUE(FixtureReadTrc(file.Path(), read));
    const int markers = read.markers, frames = read.frames;
    // Occluded markers hold the last position seen.
    std::vector<std::vector<KFbxVector4>> expected = read.positions;
    for (int f = 1; f < frames; ++f)
      for (int m = 0; m < markers; ++m) {
        KFbxVector4& at = expected[size_t(f)][size_t(m)];
        const KFbxVector4& held = expected[size_t(f) - 1][size_t(m)];
        if (at[3] == 1.0 && m < read.sizes[size_t(f)] && m < read.sizes[size_t(f) - 1])
          at = KFbxVector4(held[0], held[1], held[2], 1.0);
      }

    KFbxScene* scene = Import(file.Path());
    KFbxNode* root = ImportedUnder(scene, "TRC:optical");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), markers);
    KFbxAnimLayer* layer = FixtureLayer(scene);
    ASSERT_NE(layer, nullptr);
    KString active;
    scene->ActiveAnimStackName.GetValue(&active, eKFbxString);
    EXPECT_EQ(std::string(active.Buffer()), FixtureTakeName(file.Path()));
    KTime period;
    period.SetSeconds(1.0 / read.rate);
    for (int m = 0; m < markers; ++m) {
      KFbxNode* node = root->GetChild(m);
      EXPECT_EQ(std::string(node->GetName()), row.names[size_t(m)]);
      EXPECT_STREQ(node->GetName(), read.names[size_t(m)].Buffer());
      auto* marker = dynamic_cast<KFbxMarker*>(node->GetNodeAttribute());
      ASSERT_NE(marker, nullptr);
      KFbxAnimCurve* occlusion = KMotionChannelCurve(*marker->GetOcclusionProperty(), layer, nullptr, false);
      ASSERT_NE(occlusion, nullptr);
      for (int f = 0; f < frames; ++f) {
        SCOPED_TRACE("marker " + std::to_string(m) + " frame " + std::to_string(f));
        const KTime time = read.start + period * f;
        const KFbxVector4& want = expected[size_t(f)][size_t(m)];
        const KFbxAffineMat44& global = node->EvaluateGlobalTransform(time);
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(global.Get(3, c), want[c], 1e-5);
        EXPECT_EQ(occlusion->Evaluate(time), float(want[3]));
      }
    }
  }
}

// The marker writer samples the scene as the kit's pivot conversion (every
// stack, 30 frames a second) leaves it: a marker under a parent with a
// rotation offset and pivot, a pre-rotation, a scaling pivot and an animated
// rotation is written at 120 fps where the scene shows it on every frame of
// the conversion and, between them, off by less than the marker moves in one
// such frame (the resampled keys, not the scene's curve); whichever stack is
// active. The caller's scene is given back as it was: curves of every stack,
// pivots, their states and limits - with the parent's pivot sets never
// enabled, with its source set enabled, and with both enabled and the
// destination holding other pivots.
TEST_F(KMotionFixturesImportTest, MarkerWriterWritesGlobalPositionsUnderAPivotedParent) {
  const struct {
    const char* name;
    bool sourceEnabled;
    bool destinationEnabled;
    const char* active;
  } rows[] = {{"sets not enabled", false, false, "take"},
              {"source set enabled", true, false, "take"},
              {"both sets enabled, other destination pivots", true, true, "take"},
              {"source set enabled, second stack active", true, false, "other"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxNode* body = KFbxNode::Create(scene, "Body");
    KFbxNode* hip = KFbxNode::Create(scene, "Actor:LHIP");
    scene->GetRootNode()->AddChild(body);
    body->AddChild(hip);
    KFbxMarker* marker = KFbxMarker::Create(manager, "");
    marker->SetType(eKFbxMarkerOptical);
    hip->SetNodeAttribute(marker);
    hip->SetMarked(true);
    const double at[3] = {2, 3, 4}, offset[3] = {10, 0, 0}, scaling[3] = {1.5, 1.5, 1.5};
    body->LclTranslation.SetValue(at, eKFbxVector);
    body->LclScaling.SetValue(scaling, eKFbxVector);
    hip->LclTranslation.SetValue(offset, eKFbxVector);
    body->SetRotationActive(true);
    body->SetRotationOffset(0, KFbxVector4(1, 2, 3));
    body->SetRotationPivot(0, KFbxVector4(0, 5, 0));
    body->SetScalingPivot(0, KFbxVector4(2, 0, 1));
    body->SetPreRotation(0, KFbxVector4(0, 30, 0));
    body->SetRotationPivot(1, KFbxVector4(3, 0, 0));
    body->GetLimits().SetTranslationActive(true);
    // A mesh placed by a geometric translation, which the conversion leaves out.
    KFbxNode* shell = KFbxNode::Create(scene, "Shell");
    body->AddChild(shell);
    KFbxMesh* mesh = KFbxMesh::Create(scene, "");
    mesh->InitControlPoints(1);
    mesh->SetControlPointAt(KFbxVector4(1, 1, 1), 0);
    shell->SetNodeAttribute(mesh);
    shell->SetGeometricTranslation(0, KFbxVector4(0, 0, 2));
    KFbxNode::SetPivotStateRecursive(shell, 0, KFbxNode::ePivotActive);
    if (row.sourceEnabled) KFbxNode::SetPivotStateRecursive(scene->GetRootNode(), 0, KFbxNode::ePivotActive);
    if (row.destinationEnabled) KFbxNode::SetPivotStateRecursive(scene->GetRootNode(), 1, KFbxNode::ePivotActive);
    KTime one;
    one.SetSeconds(1.0);
    // Two stacks turning the parent two ways; the marker rises in the first.
    KFbxAnimCurve* turns[2] = {};
    KFbxAnimLayer* layers[2] = {};
    const char* names[2] = {"take", "other"};
    const double ends[2] = {90.0, -60.0};
    for (int s = 0; s < 2; ++s) {
      ASSERT_TRUE(KFbxCreateAnimStack(scene, names[s]));
      layers[s] =
          static_cast<KFbxAnimLayer*>(KFbxFindAnimStack(scene, names[s])->GetMember(KFbxAnimLayer::ClassId(), 0));
      turns[s] = KMotionChannelCurve(body->LclRotation, layers[s], "Z", true);
      turns[s]->KeySet(turns[s]->KeyAdd(KTime()), KTime(), 0.0);
      turns[s]->KeySet(turns[s]->KeyAdd(one), one, ends[s]);
    }
    KFbxAnimCurve* lift = KMotionChannelCurve(hip->LclTranslation, layers[0], "Y", true);
    lift->KeySet(lift->KeyAdd(KTime()), KTime(), 0.0);
    lift->KeySet(lift->KeyAdd(one), one, 8.0);
    const KString active(row.active);
    scene->ActiveAnimStackName.SetValue(&active, eKFbxString);
    KFbxAnimEvaluator* evaluator = scene->GetEvaluator();
    evaluator->SetCurrentStack(KFbxFindAnimStack(scene, row.active));
    // Where the scene shows the marker before the export, and the curves'
    // values halfway.
    std::vector<KFbxVector4> shown;
    for (int f = 0; f <= 120; ++f) {
      KTime when;
      when.SetSeconds(f / 120.0);
      shown.push_back(hip->EvaluateGlobalTransform(when).GetTranslation());
    }
    KTime half;
    half.SetSeconds(0.5);
    const double halfway[2] = {turns[0]->Evaluate(half), turns[1]->Evaluate(half)};

    settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 120.0);
    settings->GetExportMotionOptions().SetTimeMode(0, 120.0);
    MotionTempFile out("", ".trc");
    std::string error;
    ASSERT_TRUE(ExportTo(scene, out.Path(), 121, &error)) << error;
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(turns[s]->GetKeyCount(), 2);
      EXPECT_EQ(turns[s]->Evaluate(half), halfway[s]);
      EXPECT_EQ(KMotionChannelCurve(body->LclRotation, layers[s], "X", false), nullptr);
      EXPECT_EQ(KMotionChannelCurve(body->LclTranslation, layers[s], "X", false), nullptr);
    }
    EXPECT_EQ(lift->GetKeyCount(), 2);
    EXPECT_EQ(body->GetPivotVector(0, KFbxPivotSet::eRotationPivot)[1], 5.0);
    EXPECT_EQ(body->GetPivotVector(0, KFbxPivotSet::eRotationOffset)[2], 3.0);
    EXPECT_EQ(body->GetPivotVector(0, KFbxPivotSet::ePreRotation)[1], 30.0);
    EXPECT_EQ(body->GetPivotVector(1, KFbxPivotSet::eRotationPivot)[0], 3.0);
    EXPECT_TRUE(body->GetLimits().GetTranslationActive());
    EXPECT_EQ(mesh->GetControlPoints()[0][2], 1.0);
    EXPECT_FALSE(mesh->HasPivot());
    EXPECT_EQ(shell->GetPivotVector(0, KFbxPivotSet::eGeometricTranslation)[2], 2.0);
    int state = -1;
    body->GetPivotState(0, state);
    EXPECT_EQ(state, row.sourceEnabled ? KFbxNode::ePivotActive : KFbxNode::ePivotReference);
    body->GetPivotState(1, state);
    EXPECT_EQ(state, row.destinationEnabled ? KFbxNode::ePivotActive : KFbxNode::ePivotReference);
    EXPECT_EQ(evaluator->GetCurrentStack(), KFbxFindAnimStack(scene, row.active));

    FixtureTrc read;
    ASSERT_TRUE(FixtureReadTrc(out.Path(), read));
    ASSERT_EQ(read.markers, 1);
    ASSERT_EQ(read.frames, 121);
    EXPECT_STREQ(read.names[0].Buffer(), "LHIP");
    double onSamples = 0.0, between = 0.0, moved = 0.0;
    for (int f = 0; f < read.frames; ++f) {
      ASSERT_EQ(read.sizes[size_t(f)], 1);
      const KFbxVector4& written = read.positions[size_t(f)][0];
      KTime when;
      when.SetSeconds(f / 120.0);
      const KFbxVector4 now = hip->EvaluateGlobalTransform(when).GetTranslation();
      // The conversion's samples around frame f (four frames apart).
      const KFbxVector4 &before = shown[size_t(f / 4 * 4)], &after = shown[size_t(std::min(f / 4 * 4 + 4, 120))];
      const double step =
          std::sqrt((after[0] - before[0]) * (after[0] - before[0]) + (after[1] - before[1]) * (after[1] - before[1]) +
                    (after[2] - before[2]) * (after[2] - before[2]));
      double off = 0.0;
      for (int c = 0; c < 3; ++c) {
        off = std::max(off, std::fabs(written[c] - shown[size_t(f)][c]));
        moved = std::max(moved, std::fabs(now[c] - shown[size_t(f)][c]));
      }
      if (f % 4 == 0) {
        onSamples = std::max(onSamples, off);
      } else {
        EXPECT_LT(off, step) << "frame " << f;
        between = std::max(between, off);
      }
    }
    EXPECT_LT(onSamples, 1e-5) << "on the conversion's frames the markers are where the scene shows them";
    EXPECT_GT(between, 1e-4) << "between them the markers follow the resampled keys";
    EXPECT_EQ(moved, 0.0) << "the scene shows them where it did";
    const double travel = std::fabs(shown[120][0] - shown[0][0]) + std::fabs(shown[120][1] - shown[0][1]);
    EXPECT_GT(travel, 10.0) << "the parent's turn moves the marker";
  }
}

}  // namespace
