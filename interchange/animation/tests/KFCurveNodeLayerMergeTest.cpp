// Layer arithmetic on curve nodes and the layer merge.

#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/KFCurveNodeLayerMath.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using KFCurveNodeLayerMergeTest = KFCurvePoolsTest;

const KTime kFrame30(46186158000LL / 30);
const KTime kStep120(46186158000LL / 120);

KFCurveNode* MergeLeaf(int layerType) {
  KFCurveNode* node = KFCurveNode::Create("N", KFCurveValueTypeRegistry::Find("Number"), layerType, 0);
  node->SetKFCurve(KFCurve::New());
  return node;
}

TEST_F(KFCurveNodeLayerMergeTest, ComposeWithTheInverseIsNeutral) {
  const double a[4][4] = {{3, -2, 0.5, 0}, {10, 20, 30, 0}, {2, -4, 0.25, 0}, {0.2, 0.3, 0.4, 0}};
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    KFCurveNode* node = KFCurveNode::CreateWithComponents(KFCurveValueTypeRegistry::Find("Lcl Rotation"), "R");
    node->CreateMissingCurves();
    node->SetRotationOrder(4);
    node->SetLayerType(mode, nullptr);
    double value[4];
    for (int i = 0; i < 4; ++i)
      value[i] = a[mode == 4 ? 3 : mode % 3][i];
    if (mode == 4) {
      const double length = std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2] + 0.71);
      value[3] = std::sqrt(0.71);
      for (double& v : value)
        v /= length;
    }
    double inverse[4], out[4], neutral[4];
    KFCurveNodeInverse(*node, inverse, value);
    KFCurveNodeCompose(*node, out, value, inverse);
    const int count = node->GetNeutralValue(neutral);
    ASSERT_EQ(count, KFCurveNodeChannelCount(*node));
    for (int i = 0; i < count; ++i)
      EXPECT_NEAR(out[i], neutral[i], 1e-9) << i;
    KFCurveNode::Destroy(node);
  }
}

TEST_F(KFCurveNodeLayerMergeTest, AllKeysInterpolationAndChosenLayers) {
  KFCurveNode* node = MergeLeaf(0);
  EXPECT_FALSE(KFCurveNodeAllKeysInterpolation(*node, KFCURVE_INTERPOLATION_CONSTANT, true)) << "no key";
  AddKeys(*node->GetKFCurve(), {{0, 1.0f}, {1, 2.0f}}, KFCURVE_INTERPOLATION_CONSTANT, 0);
  KFCurveNode* layer = node->CreateLayer(1, true);
  AddKeys(*layer->GetKFCurve(), {{0, 5.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  node->EnsureLayer(3);
  node->FindLayer(3)->GetKFCurve()->SetValue(100.0f);
  EXPECT_TRUE(KFCurveNodeAllKeysInterpolation(*node, KFCURVE_INTERPOLATION_CONSTANT, false));
  EXPECT_FALSE(KFCurveNodeAllKeysInterpolation(*node, KFCURVE_INTERPOLATION_CONSTANT, true));
  const int ids[] = {0, 2, 3};
  double value = 0;
  KFCurveNodeEvaluateLayers(*node, &value, KTime(0), ids, 3);
  EXPECT_DOUBLE_EQ(value, 101.0) << "layer 1 is not listed, 2 does not exist";
  value = 0;
  KFCurveNodeEvaluateLayers(*node, &value, KTime(0), nullptr, 0);
  EXPECT_DOUBLE_EQ(value, 1.0 + 5.0 + 100.0);
  KPtrArray<KFCurveNode*> below, above;
  KFCurveNodeSplitLayers(*node, nullptr, 0, 1, below, above);
  EXPECT_EQ(below.GetCount(), 1);
  EXPECT_EQ(above.GetCount(), 1);
  double solved = 0;
  const double target = 50.0;
  KFCurveNodeSolveLayerValue(*node, &solved, &target, KTime(0), below, above, nullptr);
  EXPECT_DOUBLE_EQ(solved, 50.0 - 1.0 - 100.0);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayerMergeTest, AdditiveLayerMergesIntoTheBase) {
  KFCurveNode* node = MergeLeaf(0);
  AddKeys(*node->GetKFCurve(), {{0, 0.0f}, {1, 10.0f}, {2, 5.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  KFCurveNode* layer = node->CreateLayer(1, true);
  AddKeys(*layer->GetKFCurve(), {{0.5, 1.0f}, {1.5, 3.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("kitlayermerge-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(data);
    out << "0:0 1:10 2:5\n0.5:1 1.5:3\n";
  }
  ASSERT_TRUE(
      KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), kFrame30));
  KFCurve* merged = node->GetKFCurve();
  ASSERT_EQ(merged->GetKeyCount(), 62) << "every period up to the first sample after stop";
  EXPECT_EQ(merged->GetKeyTime(61), Sec(2) + kFrame30);
  {
    std::ofstream out(data, std::ios::app);
    out.precision(17);
    for (int k = 0; k < merged->GetKeyCount(); ++k) {
      EXPECT_EQ(merged->GetKeyTime(k), kFrame30 * k);
      out << merged->GetKeyTime(k).GetSeconds() << ' ' << merged->GetKeyValue(k) << '\n';
    }
  }
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "data" / "check_layer_merge.py").string();
  const std::string command = std::string(DN_PYTHON3 " ") + script + " " + data.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove(data);
  // Zero and negative periods are refused.
  EXPECT_FALSE(
      KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), KTime(0)));
  EXPECT_FALSE(
      KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), KTime(-5)));
  EXPECT_EQ(node->GetKFCurve(), merged);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayerMergeTest, KeyDrivenMergeKeepsLayerKeyTimes) {
  KFCurveNodeMergeOptions options;
  options.keyDriven = true;
  options.fitTangents = false;
  options.refine = 0;
  struct Case {
    bool dense;
    std::set<int64_t> expected;
  } cases[] = {
      {false, {0, Sec(1).Get(), Sec(2).Get()}},
      {true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dense ? "dense" : "kept");
    KFCurveNode* node = MergeLeaf(0);
    AddKeys(*node->GetKFCurve(), {{0, 0.0f}, {2, 4.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
    AddKeys(*node->CreateLayer(1, true)->GetKFCurve(), {{1, 1.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
    options.takeDenseResult = c.dense;
    ASSERT_TRUE(KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2),
                                       Sec(0.5), nullptr, nullptr, true, &options));
    KFCurve* merged = node->GetKFCurve();
    std::set<int64_t> times;
    for (int k = 0; k < merged->GetKeyCount(); ++k)
      times.insert(merged->GetKeyTime(k).Get());
    if (c.dense) {
      EXPECT_TRUE(times.count((Sec(1) - kStep120).Get()));
      EXPECT_TRUE(times.count((Sec(1) + kStep120).Get()));
      EXPECT_TRUE(times.count(Sec(1).Get()));
      EXPECT_GT(*times.rbegin(), Sec(2).Get()) << "the walk ends past stop";
    } else {
      EXPECT_EQ(times, c.expected);
      EXPECT_NEAR(merged->Evaluate(Sec(1)), 3.0f, 1e-6);
    }
    KFCurveNode::Destroy(node);
  }
}

TEST_F(KFCurveNodeLayerMergeTest, StepKeysAreReplotted) {
  KFCurveNode* node = MergeLeaf(0);
  AddKeys(*node->GetKFCurve(), {{0, 1.0f}, {1, 2.0f}}, KFCURVE_INTERPOLATION_CONSTANT, 0);
  AddKeys(*node->CreateLayer(1, true)->GetKFCurve(), {{1, 10.0f}}, KFCURVE_INTERPOLATION_CONSTANT, 0);
  KFCurveNodeMergeOptions options;
  options.keyDriven = true;
  ASSERT_TRUE(KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), kFrame30,
                                     nullptr, nullptr, true, &options));
  KFCurve* merged = node->GetKFCurve();
  ASSERT_EQ(merged->GetKeyCount(), 3) << "0 s (base only: plus one 120th), 1 s";
  EXPECT_EQ(merged->GetKeyTime(0), KTime(0));
  EXPECT_EQ(merged->GetKeyTime(1), kStep120);
  EXPECT_EQ(merged->GetKeyTime(2), Sec(1));
  EXPECT_EQ(merged->GetKeyValue(2), 12.0f);
  EXPECT_EQ(merged->GetKeyInterpolation(2), uint32_t(KFCURVE_INTERPOLATION_CONSTANT));
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayerMergeTest, RefineAndFitTangents) {
  KFCurve reference, curve;
  AddKeys(reference, {{0, 0.0f}, {0.5, 10.0f}, {1, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  AddKeys(curve, {{0, 0.0f}, {1, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  // Shorter than two 120ths: nothing is added.
  KFCurveRefine(KTime(0), kStep120 * 2 - KTime(1), &curve, &reference, 0.25, 2, 1, kStep120, 1.0, false, nullptr,
                nullptr, 0);
  EXPECT_EQ(curve.GetKeyCount(), 2);
  KFCurveRefine(KTime(0), Sec(1), &curve, &reference, 0.25, 2, 0, kStep120, 1.0, false, nullptr, nullptr, 0);
  ASSERT_GE(curve.GetKeyCount(), 3);
  EXPECT_EQ(curve.GetKeyTime(1), Sec(0.5));
  EXPECT_EQ(curve.GetKeyValue(1), 10.0f);
  // Fitting: the key at 0.5 s takes the reference's one-sided slopes.
  KFCurveKey key;
  KFCurve cubic;
  key.Set(KTime(0), 0.0f);
  cubic.AddKey(KTime(0), key);
  key.Set(Sec(0.5), 10.0f);
  cubic.AddKey(Sec(0.5), key);
  key.Set(Sec(1), 0.0f);
  cubic.AddKey(Sec(1), key);
  KFCurveFitKeyTangents(&cubic, 1, &reference, kStep120, 1.0);
  EXPECT_EQ(cubic.GetKeyTangentMode(1), uint32_t(KFCURVE_TANGEANT_BREAK));
  EXPECT_NEAR(cubic.GetKeyLeftSlope(1), 20.0f, 1e-3);
  EXPECT_NEAR(cubic.GetKeyRightSlope(1), -20.0f, 1e-3);
  KFCurveFitKeyTangents(&cubic, 5, &reference, kStep120, 1.0);  // out of range: nothing
  KFCurveFitKeyTangents(&cubic, 1, &reference, KTime(0), 1.0);  // no step: nothing
}

// A filter counting its visits, for the node forms of the base.
class NodeProbeFilter : public KFCurveFilter {
public:
  NodeProbeFilter() : KFCurveFilter("Node Probe", nullptr, 0) { Reset(); }
  bool NeedApply(KFCurve&) override { return ++mAsked > 0; }
  using KFCurveFilter::NeedApply;
  bool Apply(KFCurve&) override { return ++mApplied > 0; }
  bool Apply(KFCurve** curves, int count) override { return ApplyToCurves(curves, count); }
  bool Apply(KFCurveNode& node, bool recursive) override { return ApplyToNode(node, recursive); }
  int mAsked = 0, mApplied = 0;
};

TEST_F(KFCurveNodeLayerMergeTest, FilterBaseWalksNodeTrees) {
  KFCurveNode* node = KFCurveNode::CreateWithComponents(KFCurveValueTypeRegistry::Find("Lcl Rotation"), "R");
  node->CreateMissingCurves();
  node->SetKFCurve(KFCurve::New());
  struct Case {
    bool recursive;
    int visits;
  } cases[] = {{true, 4}, {false, 1}};
  for (const Case& c : cases) {
    NodeProbeFilter filter;
    EXPECT_TRUE(filter.NeedApply(*node, c.recursive));
    EXPECT_TRUE(filter.Apply(*node, c.recursive));
    EXPECT_EQ(filter.mAsked, c.visits);
    EXPECT_EQ(filter.mApplied, c.visits);
  }
  KFCurveNode::Destroy(node);
}

}  // namespace
