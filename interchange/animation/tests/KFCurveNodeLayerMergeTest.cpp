// Layer arithmetic on curve nodes and the layer merge.

#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/KFCurveNodeLayerMath.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/base/math/KFbxRotation.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

using KFCurveNodeLayerMergeTest = KFCurvePoolsTest;

// Checks that merging a node's layers yields the values the layered node evaluates to, and that
// the arithmetic beneath the merge (compose, inverse, solve) agrees with itself. The tests build
// small nodes in two ways: MergeLeaf with CreateLayer for a single curve, or LayeredNode with
// AddChannelLayer when a layer's channels must differ from the base's in number or order. They
// then call KFCurveNodeMergeLayers and read keys and values back from the node. Key times are
// integer tick counts, so they are compared exactly, while most values are compared within a
// tolerance.
const KTime kFrame30(46186158000LL / 30);
// One second is 46186158000 ticks, which divides by both 30 and 120 without remainder. That makes
// kFrame30 * 60 exactly Sec(2) and kFrame30 exactly four of these steps; a rate that left a
// remainder would break the exact key time comparisons below.
const KTime kStep120(46186158000LL / 120);

KFCurveNode* MergeLeaf(int layerType) {
  // The id 0 makes this node the base of its layer chain. Its curve starts without keys, so a test
  // can add keys or rely on the curve's default value.
  KFCurveNode* node = KFCurveNode::Create("N", KFCurveValueTypeRegistry::Find("Number"), layerType, 0);
  node->SetKFCurve(KFCurve::New());
  return node;
}

TEST_F(KFCurveNodeLayerMergeTest, ComposeWithTheInverseIsNeutral) {
  // One row of operands for each kind of layer. The fourth column stays 0 because only mode 4 has
  // a fourth component, and that one is filled in below.
  const double a[4][4] = {{3, -2, 0.5, 0}, {10, 20, 30, 0}, {2, -4, 0.25, 0}, {0.2, 0.3, 0.4, 0}};
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(mode);
    KFCurveNode* node = KFCurveNode::CreateWithComponents(KFCurveValueTypeRegistry::Find("Lcl Rotation"), "R");
    node->CreateMissingCurves();
    // An order other than the default makes the matrix modes prove that inverse and compose both
    // read the order from the node.
    node->SetRotationOrder(4);
    // The layer type must be set before any channel is counted: mode 4 gives the rotation node a
    // fourth channel, W, so the neutral value then has four components instead of three.
    node->SetLayerType(mode, nullptr);
    double value[4];
    for (int i = 0; i < 4; ++i)
      value[i] = a[mode == 4 ? 3 : mode % 3][i];
    // Mode 4 needs a unit quaternion. The row gives 0.04 + 0.09 + 0.16 = 0.29, and 0.71 completes
    // it to 1, so W becomes the square root of 0.71 and the division by length only removes
    // rounding error.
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
    // The comparison loop runs over count, so a wrong count would either skip components or read
    // past those that were written; hence the assertion before it.
    ASSERT_EQ(count, KFCurveNodeChannelCount(*node));
    for (int i = 0; i < count; ++i)
      EXPECT_NEAR(out[i], neutral[i], 1e-9) << i;
    KFCurveNode::Destroy(node);
  }
}

// The base holds constant keys, layer 1 a linear key and layer 3 no key but a default of 100.
// Leaving out layer 2 gives the chain a gap, which the id lists below must cope with.
TEST_F(KFCurveNodeLayerMergeTest, AllKeysInterpolationAndChosenLayers) {
  KFCurveNode* node = MergeLeaf(0);
  EXPECT_FALSE(KFCurveNodeAllKeysInterpolation(*node, KFCURVE_INTERPOLATION_CONSTANT, true)) << "no key";
  AddKeys(*node->GetKFCurve(), {{0, 1.0f}, {1, 2.0f}}, KFCURVE_INTERPOLATION_CONSTANT, 0);
  KFCurveNode* layer = node->CreateLayer(1, true);
  AddKeys(*layer->GetKFCurve(), {{0, 5.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  node->EnsureLayer(3);
  node->FindLayer(3)->GetKFCurve()->SetValue(100.0f);
  // The last argument decides whether the layers count. The base alone has only constant keys, so
  // the answer is true; with layers included, the linear key on layer 1 turns it to false.
  EXPECT_TRUE(KFCurveNodeAllKeysInterpolation(*node, KFCURVE_INTERPOLATION_CONSTANT, false));
  EXPECT_FALSE(KFCurveNodeAllKeysInterpolation(*node, KFCURVE_INTERPOLATION_CONSTANT, true));
  // Id 2 has no layer and must be passed over rather than stop the walk: the base gives 1, layer 3
  // gives 100, and the 5 of layer 1 stays out.
  const int ids[] = {0, 2, 3};
  double value = 0;
  KFCurveNodeEvaluateLayers(*node, &value, KTime(0), ids, 3);
  EXPECT_DOUBLE_EQ(value, 101.0) << "layer 1 is not listed, 2 does not exist";
  value = 0;
  // A null list with count 0 selects the whole chain, so layer 1 now adds its 5.
  KFCurveNodeEvaluateLayers(*node, &value, KTime(0), nullptr, 0);
  EXPECT_DOUBLE_EQ(value, 1.0 + 5.0 + 100.0);
  KPtrArray<KFCurveNode*> below, above;
  // Splitting around layer 1 puts the base in below and layer 3 in above. The pivot layer itself
  // is in neither list, so its present value cannot influence the solve that follows.
  KFCurveNodeSplitLayers(*node, nullptr, 0, 1, below, above);
  EXPECT_EQ(below.GetCount(), 1);
  EXPECT_EQ(above.GetCount(), 1);
  double solved = 0;
  const double target = 50.0;
  // Solving removes the contributions on both sides from the target: 50 - 1 - 100 = -51. The value
  // 5 that layer 1 holds is ignored.
  KFCurveNodeSolveLayerValue(*node, &solved, &target, KTime(0), below, above, nullptr);
  EXPECT_DOUBLE_EQ(solved, 50.0 - 1.0 - 100.0);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayerMergeTest, AdditiveLayerMergesIntoTheBase) {
  KFCurveNode* node = MergeLeaf(0);
  AddKeys(*node->GetKFCurve(), {{0, 0.0f}, {1, 10.0f}, {2, 5.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  KFCurveNode* layer = node->CreateLayer(1, true);
  AddKeys(*layer->GetKFCurve(), {{0.5, 1.0f}, {1.5, 3.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  // The process id in the name keeps test processes running at the same time from writing to one
  // file.
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("kitlayermerge-" + std::to_string(::getpid()) + ".txt");
  {
    // The first line repeats the base keys and the second the layer keys, as time:value pairs, so
    // the script can work out the expected sums on its own. These literals must change together
    // with the AddKeys calls above.
    std::ofstream out(data);
    out << "0:0 1:10 2:5\n0.5:1 1.5:3\n";
  }
  ASSERT_TRUE(
      KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), kFrame30));
  KFCurve* merged = node->GetKFCurve();
  // Two seconds at 30 samples a second are the steps 0 to 60, which makes 61 keys. The sampling
  // goes one step beyond stop, to step 61, which gives 62.
  ASSERT_EQ(merged->GetKeyCount(), 62) << "every period up to the first sample after stop";
  EXPECT_EQ(merged->GetKeyTime(61), Sec(2) + kFrame30);
  {
    // The file is reopened in append mode, since the two key lines must stay ahead of the samples.
    // The enclosing scope closes the stream, so the data is flushed before the script reads it.
    std::ofstream out(data, std::ios::app);
    // Seventeen significant digits let a double survive the trip through text unchanged, so the
    // script sees no error from formatting.
    out.precision(17);
    for (int k = 0; k < merged->GetKeyCount(); ++k) {
      EXPECT_EQ(merged->GetKeyTime(k), kFrame30 * k);
      out << merged->GetKeyTime(k).GetSeconds() << ' ' << merged->GetKeyValue(k) << '\n';
    }
  }
  // The script is found relative to this source file, so the test does not depend on the working
  // directory.
  const std::string script = (std::filesystem::path(__FILE__).parent_path() / "data" / "check_layer_merge.py").string();
  const std::string command = std::string(DN_PYTHON3 " ") + script + " " + data.string();
  // The script reports through its exit status, and zero means that the samples agree. The command
  // is printed on failure so it can be run by hand.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove(data);
  // Zero and negative periods are refused.
  EXPECT_FALSE(
      KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), KTime(0)));
  EXPECT_FALSE(
      KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), KTime(-5)));
  // A refused merge must leave the node alone, so it still holds the curve produced by the first
  // merge.
  EXPECT_EQ(node->GetKFCurve(), merged);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayerMergeTest, KeyDrivenMergeKeepsLayerKeyTimes) {
  KFCurveNodeMergeOptions options;
  // Key-driven merging takes its times from the keys of the layers. Tangent fitting and refinement
  // are switched off so that the keys checked below come from this walk alone.
  options.keyDriven = true;
  options.fitTangents = false;
  options.refine = 0;
  // The expected set is compared only in the kept case. The dense case has more keys than are
  // worth listing, so it checks for particular times instead.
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
    // The base runs from 0 to 4 over two seconds and so is 2 at 1 s, where the layer adds its 1.
    // The merged curve must give 3 there, at a time where only the layer has a key.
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
      // The dense result still has the samples placed one 120th of a second to either side of the
      // key at 1 s. The kept result has dropped them and holds only the union of the layers' key
      // times.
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

// Both curves hold constant keys, so the merge has to reproduce steps. Sampling at kFrame30 would
// leave 62 keys, and the three found here show that the times come from the keys instead.
TEST_F(KFCurveNodeLayerMergeTest, StepKeysAreReplotted) {
  KFCurveNode* node = MergeLeaf(0);
  AddKeys(*node->GetKFCurve(), {{0, 1.0f}, {1, 2.0f}}, KFCURVE_INTERPOLATION_CONSTANT, 0);
  AddKeys(*node->CreateLayer(1, true)->GetKFCurve(), {{1, 10.0f}}, KFCURVE_INTERPOLATION_CONSTANT, 0);
  KFCurveNodeMergeOptions options;
  options.keyDriven = true;
  ASSERT_TRUE(KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), kFrame30,
                                     nullptr, nullptr, true, &options));
  KFCurve* merged = node->GetKFCurve();
  // Only the base has a key at 0 s, and that time gets a companion key one 120th later. At 1 s
  // both curves have a key and one merged key is enough, with the value 2 + 10 = 12.
  ASSERT_EQ(merged->GetKeyCount(), 3) << "0 s (base only: plus one 120th), 1 s";
  EXPECT_EQ(merged->GetKeyTime(0), KTime(0));
  EXPECT_EQ(merged->GetKeyTime(1), kStep120);
  EXPECT_EQ(merged->GetKeyTime(2), Sec(1));
  EXPECT_EQ(merged->GetKeyValue(2), 12.0f);
  EXPECT_EQ(merged->GetKeyInterpolation(2), uint32_t(KFCURVE_INTERPOLATION_CONSTANT));
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayerMergeTest, RefineAndFitTangents) {
  // The reference peaks at 10 halfway, whereas the curve is flat at 0 and so misses it by 10
  // there. The refinement should put its key at this point.
  KFCurve reference, curve;
  AddKeys(reference, {{0, 0.0f}, {0.5, 10.0f}, {1, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  AddKeys(curve, {{0, 0.0f}, {1, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  // Shorter than two 120ths: nothing is added.
  KFCurveRefine(KTime(0), kStep120 * 2 - KTime(1), &curve, &reference, 0.25, 2, 1, kStep120, 1.0, false, nullptr,
                nullptr, 0);
  EXPECT_EQ(curve.GetKeyCount(), 2);
  // Over the full second the first new key lands exactly on the peak at 0.5 s and takes the
  // reference's value. The count is only bounded from below, since further keys may be added.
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
  // Each side is measured separately: the reference climbs 10 in 0.5 s, a slope of 20, then falls
  // at -20. A corner like this needs a broken tangent, since a shared one could not hold both
  // slopes.
  KFCurveFitKeyTangents(&cubic, 1, &reference, kStep120, 1.0);
  EXPECT_EQ(cubic.GetKeyTangentMode(1), uint32_t(KFCURVE_TANGEANT_BREAK));
  EXPECT_NEAR(cubic.GetKeyLeftSlope(1), 20.0f, 1e-3);
  EXPECT_NEAR(cubic.GetKeyRightSlope(1), -20.0f, 1e-3);
  // The curve has three keys, so index 5 names none. This call and the next have no expectation on
  // their result; they pass by returning normally.
  KFCurveFitKeyTangents(&cubic, 5, &reference, kStep120, 1.0);  // out of range: nothing
  KFCurveFitKeyTangents(&cubic, 1, &reference, KTime(0), 1.0);  // no step: nothing
}

// A curve holding value from 0 s to 2 s.
KFCurve* FlatCurve(float value) {
  KFCurve* curve = KFCurve::New();
  // Two equal linear keys keep the value constant while giving the curve real keys at both ends of
  // the span that the merges cover.
  AddKeys(*curve, {{0, value}, {2, value}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  return curve;
}

using LayerChannels = std::vector<std::pair<const char*, float>>;

// Appends to node's layer chain a layer of id holding the named channels, as
// a file's layer may.
void AddChannelLayer(KFCurveNode* node, int id, const LayerChannels& channels) {
  // The layer is built by hand because CreateLayer gives it the base's own channels, while these
  // tests need missing, extra and reordered ones. It takes the data type and layer type from node,
  // so node must already have its final layer type.
  KFCurveNode* layer = KFCurveNode::Create("T", node->GetDataType(), node->GetLayerType(), id);
  for (const auto& [name, value] : channels) {
    KFCurveNode* child = KFCurveNode::Create(name, nullptr, 0, id);
    child->SetKFCurve(FlatCurve(value));
    layer->AddChild(child);
  }
  layer->SetLayerOwner(node);
  KFCurveNode* last = node;
  // The layer goes to the tail of the chain without any sorting, so callers must add layers in
  // ascending id order, as the tests do with 1 and then 2.
  while (last->GetNextLayer())
    last = last->GetNextLayer();
  last->SetLayer(layer, true);
}

// A compound node X, Y, Z (and W for mode 4) of layer type mode holding
// values, with a layer 1 holding the named channels.
KFCurveNode* LayeredNode(int mode, const std::vector<double>& values, const LayerChannels& layerChannels) {
  KFCurveNode* node = KFCurveNode::CreateWithComponents(
      KFCurveValueTypeRegistry::Find(mode == 2 || mode == 4 ? "Lcl Rotation" : "Lcl Translation"), "T");
  // This must come before the loop over the channels: mode 4 adds W, and the loop has to give it a
  // curve too. Values therefore needs one entry for each resulting channel, four of them for mode
  // 4.
  node->SetLayerType(mode, nullptr);
  for (int c = 0; c < node->GetChildCount(); ++c)
    node->GetChildAt(c)->SetKFCurve(FlatCurve(float(values[size_t(c)])));
  AddChannelLayer(node, 1, layerChannels);
  return node;
}

// The values a node of layer type mode evaluates to when its channels hold
// channels: a quaternion base gives its Euler angles.
std::vector<double> EvaluatedForm(int mode, const std::vector<double>& channels) {
  if (mode != 4) return channels;
  KFbxDouble44 m;
  // The matrix starts as identity, so any element the quaternion conversion does not write still
  // has a defined value.
  KFbxMatrixSetIdentity(m);
  KFbxQuaternionToMatrix(m, channels.data());
  std::vector<double> angles(3);
  KFbxMatrixToEuler(angles.data(), m);
  return angles;
}

TEST_F(KFCurveNodeLayerMergeTest, LayerChannelsMeetTheBaseChannelsOfTheirName) {
  // Half of 30 degrees is pi / 12, so (0, 0, s, c) is the unit quaternion that turns 30 degrees
  // about Z.
  const double s = std::sin(M_PI / 12), c = std::cos(M_PI / 12);
  // Layer channels must find their base channel by name, not position. In the first case Z comes
  // first in the layer, so pairing by index would add 30 to X and give 31; by name the result is 1
  // + 10, 2 and 3 + 30. Channels the base lacks contribute nothing and are listed in unmatched as
  // layer id and name. The secondLayer has a default so that cases with one layer can omit it.
  struct Case {
    const char* what;
    int mode;
    std::vector<double> base;
    LayerChannels layer;
    std::vector<double> expected;
    std::vector<std::pair<int, std::string>> unmatched;
    LayerChannels secondLayer = {};
  } cases[] = {
      {"add, a subset", 1, {1, 2, 3}, {{"Z", 30}, {"X", 10}}, {11, 2, 33}, {}},
      {"add, reordered", 1, {1, 2, 3}, {{"Z", 30}, {"Y", 20}, {"X", 10}}, {11, 22, 33}, {}},
      {"add, an extra channel",
       1,
       {1, 2, 3},
       {{"X", 10}, {"Extra", 1000}, {"Y", 20}, {"Z", 30}},
       {11, 22, 33},
       {{1, "Extra"}}},
      {"add, the base's channels", 1, {1, 2, 3}, {{"X", 10}, {"Y", 20}, {"Z", 30}}, {11, 22, 33}, {}},
      {"add, a second layer holding a subset",
       1,
       {1, 2, 3},
       {{"X", 10}, {"Y", 20}, {"Z", 30}},
       {11, 22, 333},
       {},
       {{"Z", 300}}},
      {"multiply, a subset", 3, {2, 3, 4}, {{"Z", 5}, {"Y", 7}}, {2, 21, 20}, {}},
      {"multiply, an extra channel", 3, {2, 3, 4}, {{"W", 100}, {"X", 0.5f}}, {1, 3, 4}, {{1, "W"}}},
      {"multiply, two layers reordered",
       3,
       {2, 3, 4},
       {{"Z", 5}},
       {6, 6, 20},
       {{2, "Extra"}},
       {{"Extra", 9}, {"Y", 2}, {"X", 3}}},
      {"rotation, a subset", 2, {0, 0, 20}, {{"Z", 30}, {"Y", 0}}, {0, 0, 50}, {}},
      {"rotation, reordered", 2, {0, 0, 20}, {{"Z", 30}, {"Y", 0}, {"X", 0}}, {0, 0, 50}, {}},
      {"quaternion, a subset", 4, {0, 0, 0, 1}, {{"W", float(c)}, {"Z", float(s)}}, {0, 0, s, c}, {}},
  };
  const double times[] = {0.0, 1.0, 2.0};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KFCurveNode* node = LayeredNode(k.mode, k.base, k.layer);
    if (!k.secondLayer.empty()) AddChannelLayer(node, 2, k.secondLayer);
    std::vector<std::pair<int, KString>> unmatched;
    KFCurveNodeUnmatchedLayerChannels(*node, nullptr, 0, unmatched);
    ASSERT_EQ(unmatched.size(), k.unmatched.size());
    for (size_t i = 0; i < unmatched.size(); ++i) {
      EXPECT_EQ(unmatched[i].first, k.unmatched[i].first);
      EXPECT_STREQ(unmatched[i].second.Text(), k.unmatched[i].second.c_str());
    }
    // The node's own evaluation over its layers, with and without the cache.
    const std::vector<double> expectedEvaluated = EvaluatedForm(k.mode, k.expected);
    std::vector<std::vector<double>> evaluated;
    for (double t : times)
      for (bool cached : {false, true}) {
        double out[8] = {};
        // Evaluate returns a pointer just past its last output, so the difference is the number of
        // values written. It is three for mode 4 as well, because a quaternion base gives Euler
        // angles.
        const int written = int(node->Evaluate(out, Sec(t), nullptr, cached) - out);
        ASSERT_EQ(written, int(expectedEvaluated.size()));
        // Each time adds two entries, first the uncached result and then the cached one, so time n
        // owns the entries 2n and 2n + 1. The comparison after the merge relies on this order.
        evaluated.emplace_back(out, out + written);
        for (int i = 0; i < written; ++i)
          EXPECT_NEAR(out[i], expectedEvaluated[size_t(i)], 1e-4)
              << "evaluated value " << i << " at " << t << " s" << (cached ? " through the cache" : "");
      }
    // The merge rewrites the base curves, so the layered evaluation had to be recorded before it.
    ASSERT_TRUE(
        KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), kFrame30));
    ASSERT_EQ(node->GetChildCount(), int(k.expected.size()));
    for (size_t n = 0; n < std::size(times); ++n) {
      const double t = times[n];
      std::vector<double> merged;
      for (int i = 0; i < node->GetChildCount(); ++i) {
        merged.push_back(node->GetChildAt(i)->GetKFCurve()->Evaluate(Sec(t)));
        EXPECT_NEAR(merged.back(), k.expected[size_t(i)], 1e-4)
            << node->GetChildAt(i)->GetName() << " at " << t << " s";
      }
      // For mode 4 the merged channels are quaternion components, so they go through the same
      // conversion before being compared with the recorded angles.
      const std::vector<double> mergedEvaluated = EvaluatedForm(k.mode, merged);
      for (const std::vector<double>& values : {evaluated[2 * n], evaluated[2 * n + 1]})
        for (size_t i = 0; i < values.size(); ++i)
          EXPECT_NEAR(values[i], mergedEvaluated[i], 1e-4)
              << "evaluation against the merge, value " << i << " at " << t << " s";
    }
    KFCurveNode::Destroy(node);
  }
}

TEST_F(KFCurveNodeLayerMergeTest, KeyDrivenMergeKeepsLayerKeysOnTheirChannel) {
  KFCurveNode* node = LayeredNode(1, {1, 2, 3}, {{"Z", 30}});
  // The layer's only channel is Z at index 0, whereas the base keeps Z at index 2. Matching by
  // index would put the extra key time on X.
  AddKeys(*node->GetNextLayer()->GetChildAt(0)->GetKFCurve(), {{1, 40.0f}}, KFCURVE_INTERPOLATION_LINEAR, 0);
  KFCurveNodeMergeOptions options;
  options.keyDriven = true;
  options.fitTangents = false;
  options.refine = 0;
  ASSERT_TRUE(KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES, KTime(0), Sec(2), Sec(0.5),
                                     nullptr, nullptr, true, &options));
  auto keyTimes = [](const KFCurve* curve) {
    std::set<int64_t> times;
    for (int k = 0; k < curve->GetKeyCount(); ++k)
      times.insert(curve->GetKeyTime(k).Get());
    return times;
  };
  KFCurve* x = node->GetChildAt(0)->GetKFCurve();
  KFCurve* z = node->GetChildAt(2)->GetKFCurve();
  EXPECT_EQ(keyTimes(x), (std::set<int64_t>{0, Sec(2).Get()}));
  // The added key at 1 s appears on Z only, where it gives 3 + 40 = 43. X keeps just the two key
  // times of its own curve.
  EXPECT_EQ(keyTimes(z), (std::set<int64_t>{0, Sec(1).Get(), Sec(2).Get()}));
  EXPECT_NEAR(x->Evaluate(Sec(1)), 1.0, 1e-5);
  EXPECT_NEAR(z->Evaluate(Sec(1)), 43.0, 1e-5);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayerMergeTest, ResetAndTargetLayerFollowChannelNames) {
  // Reset: each layer channel returns to the neutral value of its own channel.
  const double s = std::sin(M_PI / 12), c = std::cos(M_PI / 12);
  // W comes first in this layer, so resetting by position would give it the neutral value of X,
  // which is 0, instead of 1.
  KFCurveNode* node = LayeredNode(4, {0, 0, 0, 1}, {{"W", float(c)}, {"Z", float(s)}});
  ASSERT_TRUE(KFCurveNodeMergeLayers(*node, nullptr, 0, 0, KFCURVENODE_MERGE_REPLACE_CURVES | KFCURVENODE_MERGE_RESET,
                                     KTime(0), Sec(2), kFrame30));
  KFCurveNode* layer = node->GetNextLayer();
  EXPECT_NEAR(layer->GetChildAt(0)->GetKFCurve()->Evaluate(Sec(1)), 1.0, 1e-6) << "W";
  EXPECT_NEAR(layer->GetChildAt(1)->GetKFCurve()->Evaluate(Sec(1)), 0.0, 1e-6) << "Z";
  EXPECT_NEAR(node->GetChildAt(2)->GetKFCurve()->Evaluate(Sec(1)), s, 1e-6);
  EXPECT_NEAR(node->GetChildAt(3)->GetKFCurve()->Evaluate(Sec(1)), c, 1e-6);
  KFCurveNode::Destroy(node);

  // Into a layer: its channels take the sums of their name; the one it lacks
  // is added to it.
  node = LayeredNode(1, {1, 2, 3}, {{"Z", 30}, {"X", 10}});
  const int ids[] = {0, 1};
  // The result goes to layer 1 rather than the base. X becomes 1 + 10 and Z 3 + 30, while Y, which
  // the layer lacked, receives the base's 2 in a new channel that carries the layer's id.
  ASSERT_TRUE(KFCurveNodeMergeLayers(*node, ids, 2, 1, KFCURVENODE_MERGE_REPLACE_SPAN, KTime(0), Sec(2), kFrame30));
  layer = node->GetNextLayer();
  ASSERT_EQ(layer->GetChildCount(), 3);
  const std::pair<const char*, double> expected[] = {{"X", 11}, {"Y", 2}, {"Z", 33}};
  for (const auto& [name, value] : expected) {
    // The channel is looked up by name because the layer was built with Z first and gained Y
    // during the merge.
    KFCurveNode* channel = layer->GetChildAt(layer->FindChildIndexByName(name));
    ASSERT_TRUE(channel && channel->GetKFCurve()) << name;
    EXPECT_EQ(channel->GetLayerId(), 1) << name;
    EXPECT_NEAR(channel->GetKFCurve()->Evaluate(Sec(1)), value, 1e-5) << name;
  }
  EXPECT_NEAR(node->GetChildAt(1)->GetKFCurve()->Evaluate(Sec(1)), 2.0, 1e-6) << "the base keeps its keys";
  KFCurveNode::Destroy(node);
}

// A filter counting its visits, for the node forms of the base.
class NodeProbeFilter : public KFCurveFilter {
public:
  NodeProbeFilter() : KFCurveFilter("Node Probe", nullptr, 0) { Reset(); }
  // Counting and answering in one expression gives true on each visit, so the base class sees a
  // filter that wants to run and succeeds.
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
  // The compound node gets a curve of its own so that it counts as a visit: three channels plus
  // the node make 4 with recursion, and the node alone makes 1 without it.
  node->SetKFCurve(KFCurve::New());
  struct Case {
    bool recursive;
    int visits;
  } cases[] = {{true, 4}, {false, 1}};
  for (const Case& c : cases) {
    // A new filter for each case starts both counters at zero.
    NodeProbeFilter filter;
    // The first curve already answers true, yet mAsked must reach the full number of visits, so
    // the walk may not stop early.
    EXPECT_TRUE(filter.NeedApply(*node, c.recursive));
    EXPECT_TRUE(filter.Apply(*node, c.recursive));
    EXPECT_EQ(filter.mAsked, c.visits);
    EXPECT_EQ(filter.mApplied, c.visits);
  }
  KFCurveNode::Destroy(node);
}

}  // namespace
