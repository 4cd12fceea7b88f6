// The classic evaluator on static scenes: composition with the parent,
// inherit types, pivots with rotation order and pre/post-rotation against a
// direct product of the transform's terms, a degenerate look-at, and which
// records a property change recomputes.

#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/geometry/KFbxRotationFunctions.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cmath>

namespace {

// Gives each test a new scene made with the base fixture's manager, which is why the base SetUp
// runs first.
class KitEvaluatorTest : public KitSceneTest {
protected:
  void SetUp() override {
    KitSceneTest::SetUp();
    mScene = KFbxScene::Create(mManager, "scene");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use mScene
    // without checking it.
    ASSERT_NE(mScene, nullptr);
  }
  // Without a parent the node hangs below the scene's root node, not loose. That adds one more
  // level to what an evaluation covers, which the counts in the property change test include.
  KFbxNode* AddNode(const char* name, KFbxNode* parent = nullptr) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    (parent ? parent : mScene->GetRootNode())->AddChild(node);
    return node;
  }
  KFbxScene* mScene = nullptr;
};

// Row-vector 4x4 helpers for the reference products.
struct EvalTestMatrix {
  double m[4][4];
  EvalTestMatrix() { KFbxMatrixSetIdentity(m); }
  static EvalTestMatrix Translation(double x, double y, double z) {
    EvalTestMatrix t;
    // Points are row vectors, so the translation sits in the last row, the same place the tests
    // read with Get(3, c).
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
  }
  static EvalTestMatrix Scaling(double x, double y, double z) {
    EvalTestMatrix s;
    s.m[0][0] = x;
    s.m[1][1] = y;
    s.m[2][2] = z;
    return s;
  }
  // Angles are in degrees. The code is the matrix function's own numbering, not the node's: node
  // order n is passed as 2 * n, so order 3 becomes code 6, and 0 is the same in both.
  static EvalTestMatrix Rotation(const double angles[3], int code) {
    EvalTestMatrix r;
    KFbxOrderCodeToMatrix(r.m, angles, code);
    return r;
  }
  EvalTestMatrix Inverse() const {
    EvalTestMatrix out;
    KFbxMat44 full;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        full.Set(r, c, m[r][c]);
    const KFbxMat44 inverse = full.Inverse();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        out.m[r][c] = inverse.Get(r, c);
    return out;
  }
  // this first, then other.
  EvalTestMatrix Then(const EvalTestMatrix& other) const {
    EvalTestMatrix out;
    // The operands are handed over swapped, because the product applies its last argument first.
    // Exchanging them would reverse each chain built with Then.
    KFbxMatrixProduct(out.m, other.m, m);
    return out;
  }
};

// Compares the three meaningful columns of the four rows, twelve values in all; the fourth column
// is not checked.
void ExpectMatrixNear(const KFbxAffineMat44& actual, const EvalTestMatrix& expected, double tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual.Get(r, c), expected.m[r][c], tolerance) << r << "," << c;
}

TEST_F(KitEvaluatorTest, SceneMakesOneClassicEvaluator) {
  KFbxAnimEvaluator* evaluator = mScene->GetEvaluator();
  ASSERT_NE(evaluator, nullptr);
  EXPECT_TRUE(evaluator->Is(KFbxAnimEvalClassic::ClassId()));
  EXPECT_STREQ(evaluator->GetName(), "VozIdeDefaultEvaluator");
  EXPECT_EQ(mScene->GetEvaluator(), evaluator);
  // Setting null does not detach the evaluator or cause a new one to be made: the next call
  // returns the same pointer.
  mScene->SetEvaluator(nullptr);
  EXPECT_EQ(mScene->GetEvaluator(), evaluator);
}

TEST_F(KitEvaluatorTest, StaticNodeComposesWithItsParent) {
  KFbxNode* parent = AddNode("parent");
  KitSetVector(parent->LclTranslation, 10, 0, 0);
  KitSetVector(parent->LclRotation, 0, 45, 0);
  KFbxNode* child = AddNode("child", parent);
  KitSetVector(child->LclTranslation, 1, 2, 3);
  KitSetVector(child->LclRotation, 10, 20, 30);
  KitSetVector(child->LclScaling, 2, 2, 2);
  const double parentAngles[3] = {0, 45, 0}, childAngles[3] = {10, 20, 30};
  const EvalTestMatrix parentGlobal =
      EvalTestMatrix::Rotation(parentAngles, 0).Then(EvalTestMatrix::Translation(10, 0, 0));
  const EvalTestMatrix childLocal = EvalTestMatrix::Scaling(2, 2, 2)
                                        .Then(EvalTestMatrix::Rotation(childAngles, 0))
                                        .Then(EvalTestMatrix::Translation(1, 2, 3));
  // The child is scaled, rotated and moved in its own space before the parent's rotation and
  // translation apply. Its global y stays 2, for example, since the parent turns about Y and moves
  // along X. The global transform is requested first, so the local one is also checked after a
  // composed evaluation.
  ExpectMatrixNear(child->EvaluateGlobalTransform(), childLocal.Then(parentGlobal), 1e-12);
  ExpectMatrixNear(child->EvaluateLocalTransform(), childLocal, 1e-12);
  EXPECT_DOUBLE_EQ(child->EvaluateLocalRotation()[2], 30.0);
  EXPECT_DOUBLE_EQ(child->EvaluateLocalScaling()[1], 2.0);
}

// Every term of the transform, in its order: the evaluator against the
// product of translation, offsets, pivots, pre-rotation, rotation in each
// order, inverse post-rotation and scaling.
TEST_F(KitEvaluatorTest, PivotsOffsetsAndRotationOrdersMatchTheTermProduct) {
  // Runs the six rotation orders, each on a new node, so no setting carries over from the order
  // before. The expected chain lists the terms in the order a point meets them, the reverse of the
  // column-vector formula. It starts with the negated scaling pivot: the point (1, -1, 3) goes to
  // the origin, is unaffected by scaling there and is moved back, so scaling leaves the pivot in
  // place.
  for (int order = 0; order < 6; ++order) {
    SCOPED_TRACE(order);
    KFbxNode* node = AddNode("node");
    KitSetVector(node->LclTranslation, 1, -2, 3);
    KitSetVector(node->LclRotation, 30, -40, 75);
    KitSetVector(node->LclScaling, 1.5, 0.5, 2);
    // Only the main rotation follows the loop's order. Pre- and post-rotation are built with code
    // 0 throughout, and the post-rotation enters inverted.
    const double pre[3] = {10, 20, -30}, post[3] = {-15, 5, 25}, angles[3] = {30, -40, 75};
    // The expected product contains the order and the pre- and post-rotation with rotation made
    // active; the inactive state is not covered here.
    node->SetRotationActive(true);
    node->SetRotationOrder(0, order);
    node->SetPreRotation(0, KFbxVector4(pre[0], pre[1], pre[2]));
    node->SetPostRotation(0, KFbxVector4(post[0], post[1], post[2]));
    node->SetRotationOffset(0, KFbxVector4(0.5, 0.25, -1));
    node->SetRotationPivot(0, KFbxVector4(2, 1, 0.5));
    node->SetScalingOffset(0, KFbxVector4(-0.5, 1, 0));
    node->SetScalingPivot(0, KFbxVector4(1, -1, 3));
    // Column-vector reading: T Roff Rp Rpre R Rpost^-1 Rp^-1 Soff Sp S Sp^-1.
    const EvalTestMatrix expected = EvalTestMatrix::Translation(-1, 1, -3)
                                        .Then(EvalTestMatrix::Scaling(1.5, 0.5, 2))
                                        .Then(EvalTestMatrix::Translation(1, -1, 3))
                                        .Then(EvalTestMatrix::Translation(-0.5, 1, 0))
                                        .Then(EvalTestMatrix::Translation(-2, -1, -0.5))
                                        .Then(EvalTestMatrix::Rotation(post, 0).Inverse())
                                        .Then(EvalTestMatrix::Rotation(angles, 2 * order))
                                        .Then(EvalTestMatrix::Rotation(pre, 0))
                                        .Then(EvalTestMatrix::Translation(2, 1, 0.5))
                                        .Then(EvalTestMatrix::Translation(0.5, 0.25, -1))
                                        .Then(EvalTestMatrix::Translation(1, -2, 3));
    ExpectMatrixNear(node->EvaluateGlobalTransform(), expected, 1e-12);
    node->Delete();
  }
}

TEST_F(KitEvaluatorTest, InheritTypesTreatTheParentScaling) {
  KFbxNode* parent = AddNode("parent");
  KitSetVector(parent->LclScaling, 2, 2, 2);
  KitSetVector(parent->LclRotation, 0, 0, 30);
  KFbxNode* child = AddNode("child", parent);
  KitSetVector(child->LclTranslation, 1, 0, 0);
  const struct {
    int inherit;
    double rowLength;
  } cases[] = {{2, 1.0}, {1, 2.0}, {0, 2.0}};
  // Row lengths of the global matrix show the scale that reached the child. Its own scaling is 1,
  // so type 2 gives 1, dropping the parent's 2, while types 1 and 0 give 2. The parent's scaling
  // is uniform, so these lengths do not tell types 1 and 0 apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inherit);
    // The same child is evaluated under each type, so a change of type must also make its cached
    // transform stale; otherwise the second case would still find length 1.
    child->SetInheritType(c.inherit);
    const KFbxAffineMat44& global = child->EvaluateGlobalTransform();
    for (int r = 0; r < 3; ++r) {
      const KFbxVector4 row = global.GetRow(r);
      EXPECT_NEAR(std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]), c.rowLength, 1e-12);
    }
    // The position is the parent's image of the local translation.
    EXPECT_NEAR(global.Get(3, 0), 2 * std::cos(M_PI / 6), 1e-12);
    // The parent's scaling applies to the position under all three types: (1, 0, 0) doubles to (2,
    // 0, 0) and turns by 30 degrees to about (1.732, 1, 0).
    EXPECT_NEAR(global.Get(3, 1), 2 * std::sin(M_PI / 6), 1e-12);
  }
}

TEST_F(KitEvaluatorTest, LookAtAlongTheUpVectorStaysFinite) {
  KFbxNode* target = AddNode("target");
  KitSetVector(target->LclTranslation, 0, 5, 0);
  KFbxNode* node = AddNode("camera");
  node->SetLookAtTarget(target);
  // The direction from the origin to the target is (0, 5, 0), normalised to (0, 1, 0), parallel to
  // the up vector. Their cross product is zero, and dividing it by its own length would put NaN
  // into the matrix, which the loop below would catch.
  const KFbxAffineMat44& global = node->EvaluateGlobalTransform(KTime(), 0, true);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_TRUE(std::isfinite(global.Get(r, c))) << r << "," << c;
  // The aim row is the direction; side and up collapse to zero.
  EXPECT_NEAR(global.Get(0, 1), 1.0, 1e-12);
  EXPECT_EQ(global.Get(1, 0), 0.0);
  EXPECT_EQ(global.Get(2, 2), 0.0);
}

TEST_F(KitEvaluatorTest, PropertyChangeRecomputesItsNodeAndWhatHangsBelow) {
  KFbxNode* top = AddNode("top");
  KFbxNode* middle = AddNode("middle", top);
  KFbxNode* leaf = AddNode("leaf", middle);
  KFbxNode* other = AddNode("other");
  KFbxAnimEvaluator* evaluator = mScene->GetEvaluator();
  for (KFbxNode* node : {top, middle, leaf, other})
    node->EvaluateGlobalTransform();
  // Later expectations are relative to this count, so it does not matter how many evaluations the
  // first pass needed, the root node's included.
  const int64_t first = evaluator->GetNodeEvaluationCount();
  for (KFbxNode* node : {top, middle, leaf, other})
    node->EvaluateGlobalTransform();
  EXPECT_EQ(evaluator->GetNodeEvaluationCount(), first);  // all from the cache

  KitSetVector(leaf->LclTranslation, 0, 0, 1);
  for (KFbxNode* node : {top, middle, leaf, other})
    node->EvaluateGlobalTransform();
  // Moving the leaf makes one record stale; its ancestors and the sibling branch are still
  // answered from the cache.
  EXPECT_EQ(evaluator->GetNodeEvaluationCount(), first + 1);
  EXPECT_EQ(leaf->EvaluateGlobalTransform().Get(3, 2), 1.0);

  KitSetVector(middle->LclTranslation, 0, 3, 0);
  // Asking for the leaf alone has to bring the changed middle node up to date first, which adds
  // two evaluations to the one before.
  EXPECT_EQ(leaf->EvaluateGlobalTransform().Get(3, 1), 3.0);
  EXPECT_EQ(evaluator->GetNodeEvaluationCount(), first + 3);  // middle and leaf
  other->EvaluateGlobalTransform();
  EXPECT_EQ(evaluator->GetNodeEvaluationCount(), first + 3);

  // Another time evaluates the chain again: root node, top, middle, leaf.
  leaf->EvaluateGlobalTransform(KTime(100));
  // The count goes from 3 to 7 above the baseline: four nodes on the leaf's chain, while the node
  // outside that chain is not asked for at this time and adds nothing.
  EXPECT_EQ(evaluator->GetNodeEvaluationCount(), first + 7);
}

TEST_F(KitEvaluatorTest, DeepChainEvaluatesWithoutRecursion) {
  // The whole body runs on a small stack, so an evaluation that called itself once per level would
  // overflow it on a chain this long.
  ASSERT_TRUE(KitRunOnSmallStack([&] {
    // Built from the leaf up, so that each link is made under a parent-less node.
    KFbxNode* leaf = KFbxNode::Create(mScene, "");
    KitSetVector(leaf->LclTranslation, 1, 0, 0);
    KFbxNode* top = leaf;
    // Starts at 1 because the leaf is already the first link. Each link moves by 1 in x, so a
    // chain of 3 would put the leaf at 3, and the full chain at kKitDeepChain.
    for (int i = 1; i < kKitDeepChain; ++i) {
      KFbxNode* above = KFbxNode::Create(mScene, "");
      KitSetVector(above->LclTranslation, 1, 0, 0);
      ASSERT_TRUE(above->AddChild(top));
      top = above;
    }
    mScene->GetRootNode()->AddChild(top);
    EXPECT_DOUBLE_EQ(leaf->EvaluateGlobalTransform().Get(3, 0), double(kKitDeepChain));
    // Destroying the manager here puts the teardown of the deep chain under the same stack limit.
    // The member outlives this block, so it is cleared.
    mManager->Destroy();
    mManager = nullptr;
  }));
}

TEST_F(KitEvaluatorTest, LocalFromGlobalUndoesTheEvaluation) {
  KFbxNode* parent = AddNode("parent");
  KitSetVector(parent->LclRotation, 20, 0, 10);
  KitSetVector(parent->LclTranslation, 4, 5, 6);
  KFbxNode* node = AddNode("node", parent);
  node->SetRotationActive(true);
  node->SetRotationOrder(0, 3);
  node->SetPreRotation(0, KFbxVector4(0, 30, 0));
  node->SetRotationPivot(0, KFbxVector4(1, 2, 3));
  KitSetVector(node->LclTranslation, 7, 8, 9);
  KitSetVector(node->LclRotation, 15, 25, 35);
  KitSetVector(node->LclScaling, 2, 3, 4);
  // Held by value, so the matrix given to the inverse computation stays fixed whatever the
  // evaluator does with its cache.
  const KFbxAffineMat44 global = node->EvaluateGlobalTransform();
  KFbxVector4 t, r, s;
  mScene->GetEvaluator()->ComputeLocalFromGlobal(t, r, s, node, global, KTime());
  // The expected values are the ones set above: translation 7, 8, 9, rotation 15, 25, 35 and
  // scaling 2, 3, 4. Parent, pre-rotation, pivot and rotation order must all be undone to get back
  // to them.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(t[c], 7.0 + c, 1e-9);
    EXPECT_NEAR(r[c], 15.0 + 10 * c, 1e-9);
    EXPECT_NEAR(s[c], 2.0 + c, 1e-9);
  }
}

}  // namespace

namespace {

TEST_F(KitEvaluatorTest, SolverVectorsAndPivotStates) {
  KFbxNode* node = AddNode("node");
  node->SetRotationStiffness(KFbxVector4(1, 2, 3, 4));
  const KFbxVector4 stiffness = node->GetRotationStiffness();
  EXPECT_EQ(stiffness[0], 1.0);
  EXPECT_EQ(stiffness[2], 3.0);
  // The fourth component is not kept: 4 went in and 0 comes back.
  EXPECT_EQ(stiffness[3], 0.0);
  node->SetPreferedAngle(KFbxVector4(5, 6, 7));
  EXPECT_EQ(node->GetPreferedAngle()[1], 6.0);
  node->SetTransformInheritType(2);
  // Starts at a value outside the expected result, so a getter that left it unwritten would fail
  // the comparison.
  int inherit = -1;
  EXPECT_TRUE(node->GetTransformInheritType(inherit));
  EXPECT_EQ(inherit, 2);

  KFbxNode* child = AddNode("child", node);
  KFbxNode* grandchild = AddNode("grandchild", child);
  KFbxNode::SetPivotStateRecursive(node, 0, 1);
  for (KFbxNode* n : {node, child, grandchild}) {
    int state = -1;
    n->GetPivotState(0, state);
    EXPECT_EQ(state, 1);  // untouched: still the constructed state
  }
  // The state changes from 1 to 0 here, so this call shows the walk reaching the child and the
  // grandchild as well as the node it starts from.
  KFbxNode::SetPivotStateRecursive(node, 0, 0);
  for (KFbxNode* n : {node, child, grandchild}) {
    int state = -1;
    n->GetPivotState(0, state);
    EXPECT_EQ(state, 0);
  }
}

}  // namespace
