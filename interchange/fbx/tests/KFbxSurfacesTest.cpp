// NURBS surfaces and curves, patches, trimmed surfaces with their boundaries,
// older NURBs, lines and subdivision surfaces: written by the FBX 7 and 6.1
// writers (ASCII and binary) and read back through the importer; the swapped
// copies of the writers; the readers' checks of counts, weights, forms and
// knots as tables of small hand-written blocks read by each generation's rules.

#include "KFbx6WriterFixture.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/KFbxTrimNurbsSurface.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/deformers/KFbxDeformer.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks how curved and line geometry survives writing and reading, from whole files down to
// single fields. SurfMakeScene builds a scene with one node per body kind, a writer turns it into
// a file, Import reads that back and SurfExpectSameScene compares the two by node name. Other
// tests search the written ASCII text for exact fields or compare cut-out blocks with golden
// files. The reading rules are tested without a writer: a table of small bodies goes through
// ReadBody, and each row states the result, the error code and what the object holds afterwards.
// Legacy files get their own round trip with a material and a skin.
struct SurfCase {
  const char* label;
  bool fbx6;
  int format;
  const char* tag;
};

// Gives each point distinct, reproducible values, so a lost or reordered point is noticed. Point
// 5, for example, is (2.5, sin 1.25, 1) with weight 1.125 when weighted and 1 otherwise. The
// control points must have been allocated for count first; for a surface, count is the U count
// times the V count.
void SurfFillGrid(KFbxGeometryBase* geometry, int count, bool weighted) {
  for (int i = 0; i < count; ++i)
    geometry->SetControlPointAt(
        KFbxVector4(0.5 * i, std::sin(0.25 * i), i % 3 - 1.0, weighted ? 1.0 + 0.125 * (i % 4) : 1.0), i);
}

// Writes evenly rising knots 0, 0.25, 0.5 and so on. A null vector is left alone, so callers can
// pass the getter's result directly.
void SurfFillKnots(double* knots, int count) {
  for (int i = 0; knots && i < count; ++i)
    knots[i] = 0.25 * i;
}

// Returns the node so that a caller can hang more on it, as the subdivision surface does with its
// second attribute and the legacy test with its bone.
KFbxNode* SurfAddNode(KFbxScene* scene, const char* name, KFbxNodeAttribute* attribute) {
  KFbxNode* node = KFbxNode::Create(scene, name);
  node->SetNodeAttribute(attribute);
  scene->GetRootNode()->AddChild(node);
  return node;
}

// A straight two-point curve from (x0, 0) to (x1, 1). An open curve needs points plus order knots,
// here 2 + 2 = 4, which is the number copied in below.
KFbxNurbsCurve* SurfMakeCurve(KFbxScene* scene, const char* name, int dimension, double x0, double x1) {
  KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(scene, name);
  curve->SetOrder(2);
  curve->SetDimension(dimension);
  // The order is set before this call because the knot vector is sized from it; the copy of four
  // knots relies on that room.
  curve->InitControlPoints(2, KFbxNurbsCurve::eOpen);
  curve->SetControlPointAt(KFbxVector4(x0, 0.0, 0.0, 1.0), 0);
  curve->SetControlPointAt(KFbxVector4(x1, 1.0, 0.0, 1.0), 1);
  const double knots[] = {0, 0, 1, 1};
  std::copy_n(knots, 4, curve->GetKnotVector());
  return curve;
}

// One node per body kind: a periodic NURBS surface, an open rational curve,
// a Bezier/cardinal patch, a trimmed surface whose boundary holds two curves,
// an older NURB with a closed direction, and (6.1) a subdivision surface with
// a level mesh beside it on its node or (7.x) a line.
KFbxScene* SurfMakeScene(KFbxKitManager* manager, bool fbx6) {
  KFbxScene* scene = KFbxScene::Create(manager, "surfaces");

  KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(scene, "PeriodicSurface");
  // Orders, steps and point counts differ between U and V here, so a writer or reader that mixes
  // up the directions can't pass.
  surface->SetOrder(4, 3);
  surface->SetStep(5, 6);
  surface->SetSurfaceMode(2);
  // This gives 13 knots in the periodic U direction and 4 + 3 = 7 in the open V direction, the
  // counts the comparison uses later. The grid holds 6 x 4 = 24 points.
  surface->InitControlPoints(6, KFbxNurbsSurface::ePeriodic, 4, KFbxNurbsSurface::eOpen);
  SurfFillGrid(surface, 24, true);
  SurfFillKnots(surface->GetUKnotVector(), surface->GetUKnotCount());
  SurfFillKnots(surface->GetVKnotVector(), surface->GetVKnotCount());
  surface->SetFlipNormals(true);
  SurfAddNode(scene, "Periodic", surface);

  KFbxNurbsCurve* curve = KFbxNurbsCurve::Create(scene, "RationalCurve");
  curve->SetOrder(3);
  curve->SetDimension(3);
  curve->InitControlPoints(5, KFbxNurbsCurve::eOpen);
  SurfFillGrid(curve, 5, false);
  // Replaces one filled point by one with weight 1.5. This single weight other than 1 is what
  // makes the curve rational, which is checked after reading. The five points of order 3 take 5 +
  // 3 = 8 knots.
  curve->SetControlPointAt(KFbxVector4(1.0, 2.0, 3.0, 1.5), 2);
  const double curveKnots[] = {0, 0, 0, 1, 2, 3, 3, 3};
  std::copy_n(curveKnots, 8, curve->GetKnotVector());
  SurfAddNode(scene, "Curve", curve);

  KFbxPatch* patch = KFbxPatch::Create(scene, "BezierPatch");
  // Closing and capping below are set differently for each direction and each end, so every flag
  // can be told from its neighbour when it comes back.
  patch->InitControlPoints(4, KFbxPatch::eBezier, 4, KFbxPatch::eCardinal);
  patch->SetStep(3, 4);
  patch->SetClosed(true, false);
  patch->SetUCapped(true, false);
  patch->SetVCapped(false, true);
  patch->SetSurfaceMode(1);
  SurfFillGrid(patch, 16, false);
  SurfAddNode(scene, "Patch", patch);

  KFbxTrimNurbsSurface* trim = KFbxTrimNurbsSurface::Create(scene, "Trim");
  // The base surface gets no node of its own; it is reached only through the trimmed surface, and
  // the reader must restore that link.
  KFbxNurbsSurface* base = KFbxNurbsSurface::Create(scene, "TrimBase");
  base->SetOrder(2, 2);
  base->InitControlPoints(2, KFbxNurbsSurface::eOpen, 2, KFbxNurbsSurface::eOpen);
  SurfFillGrid(base, 4, false);
  SurfFillKnots(base->GetUKnotVector(), base->GetUKnotCount());
  SurfFillKnots(base->GetVKnotVector(), base->GetVKnotCount());
  trim->SetNurbsSurface(base);
  KFbxBoundary* boundary = KFbxBoundary::Create(scene, "Loop");
  // The curves start at different x values, 0 and 1, so the comparison can tell from the first
  // point of the second curve that their order was kept.
  boundary->AddCurve(SurfMakeCurve(scene, "Edge1", 2, 0.0, 1.0));
  boundary->AddCurve(SurfMakeCurve(scene, "Edge2", 2, 1.0, 0.0));
  // The boundary is added between the begin and end calls, which makes it part of one region; the
  // comparison expects exactly one region with one boundary.
  trim->BeginTrimRegion();
  trim->AddBoundary(boundary);
  trim->EndTrimRegion();
  trim->SetFlipNormals(true);
  SurfAddNode(scene, "Trimmed", trim);

  KFbxNurb* nurb = KFbxNurb::Create(scene, "OldNurb");
  nurb->SetOrder(3, 3);
  nurb->SetStep(2, 7);
  nurb->SetSurfaceMode(3);
  // U is open with 3 + 3 = 6 knots. V is closed and has one knot more than an open direction
  // would, 4 + 3 + 1 = 8.
  nurb->InitControlPoints(3, KFbxNurb::eOpen, 4, KFbxNurb::eClosed);
  SurfFillGrid(nurb, 12, true);
  SurfFillKnots(nurb->GetUKnotVector(), nurb->GetUKnotCount());
  SurfFillKnots(nurb->GetVKnotVector(), nurb->GetVKnotCount());
  // An untouched multiplicity is 1 per control point, so the 2 and the 3 stand out. Index 3 is the
  // last of the four V entries.
  nurb->GetUMultiplicity()[1] = 2;
  nurb->GetVMultiplicity()[3] = 3;
  SurfAddNode(scene, "Nurb", nurb);

  if (fbx6) {
    KFbxSubdiv* subdiv = KFbxSubdiv::Create(scene, "Subdivision");
    subdiv->InitLevels(2, 0, 0);
    subdiv->SetCurrentLevel(1);
    subdiv->SetSmoothness(3);
    KFbxMesh* level = kitfbx::MakeCube(scene, "LevelMesh");
    subdiv->SetBaseMesh(level);
    // The level mesh becomes the node's second attribute, after the subdivision surface, so it is
    // found at attribute index 1 when read back.
    SurfAddNode(scene, "Subdiv", subdiv)->AddNodeAttribute(level);
  } else {
    KFbxLine* line = KFbxLine::Create(scene, "Polyline");
    line->InitControlPoints(4);
    SurfFillGrid(line, 4, false);
    // Marks points 1 and 3 as ends, which gives two separate segments, 0 to 1 and 2 to 3.
    for (int i = 0; i < 4; ++i)
      line->AddPointIndex(i, i == 1 || i == 3);
    SurfAddNode(scene, "Line", line);
  }
  return scene;
}

// Returns null for a missing node, a node without an attribute and an attribute of another class
// alike, so one null check by the caller covers all three.
template <typename T> T* SurfAttribute(KFbxScene* scene, const char* node) {
  KFbxNode* found = scene->FindNode(KString(node));
  KFbxNodeAttribute* attribute = found ? found->GetNodeAttribute() : nullptr;
  return attribute && attribute->Is(T::ClassId()) ? static_cast<T*>(attribute) : nullptr;
}

// ASCII keeps the digits of its number format: 1e-12 at most.
void SurfExpectPoints(const KFbxGeometryBase* expected, const KFbxGeometryBase* actual, bool weights) {
  // A fatal check here leaves only this helper; it protects the indexing below, and the calling
  // test goes on with its next comparison.
  ASSERT_EQ(actual->ControlPointCount(), expected->ControlPointCount()) << expected->GetName();
  for (int i = 0; i < expected->ControlPointCount(); ++i)
    for (int c = 0; c < (weights ? 4 : 3); ++c)
      EXPECT_NEAR(actual->GetControlPoints()[i][c], expected->GetControlPoints()[i][c], 1e-12)
          << expected->GetName() << " point " << i << "." << c;
}

void SurfExpectKnots(const double* expected, const double* actual, int count, const char* what) {
  // Both vectors must be present or both absent. The loop trusts count, so callers pass a number
  // that fits both vectors.
  ASSERT_EQ(expected == nullptr, actual == nullptr) << what;
  for (int i = 0; expected && i < count; ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " " << i;
}

// lines: 7200 files (7100 files leave lines out).
void SurfExpectSameScene(KFbxScene* written, KFbxScene* read, bool fbx6, bool lines) {
  {
    // Each block has its own trace, which names the body in a failure message. A fatal check
    // inside a block leaves the whole function, so the bodies after it are not compared in that
    // run.
    SCOPED_TRACE("NURBS surface");
    auto* a = SurfAttribute<KFbxNurbsSurface>(written, "Periodic");
    auto* b = SurfAttribute<KFbxNurbsSurface>(read, "Periodic");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetUOrder(), 4);
    EXPECT_EQ(b->GetVOrder(), 3);
    EXPECT_EQ(b->GetUType(), KFbxNurbsSurface::ePeriodic);
    EXPECT_EQ(b->GetVType(), KFbxNurbsSurface::eOpen);
    EXPECT_EQ(b->GetUStep(), 5);
    EXPECT_EQ(b->GetVStep(), 6);
    EXPECT_EQ(b->GetSurfaceMode(), 2);
    EXPECT_TRUE(b->GetFlipNormals());
    EXPECT_EQ(b->GetUKnotCount(), 13);
    SurfExpectPoints(a, b, true);
    SurfExpectKnots(a->GetUKnotVector(), b->GetUKnotVector(), 13, "U knots");
    SurfExpectKnots(a->GetVKnotVector(), b->GetVKnotVector(), 7, "V knots");
  }
  {
    SCOPED_TRACE("NURBS curve");
    auto* a = SurfAttribute<KFbxNurbsCurve>(written, "Curve");
    auto* b = SurfAttribute<KFbxNurbsCurve>(read, "Curve");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetOrder(), 3);
    EXPECT_EQ(b->GetDimension(), 3);
    EXPECT_EQ(b->GetType(), KFbxNurbsCurve::eOpen);
    // Follows from the one weight of 1.5 given to point 2 when the scene was made.
    EXPECT_TRUE(b->GetRationalFlag());
    SurfExpectPoints(a, b, true);
    ASSERT_EQ(b->GetKnotCount(), 8);
    SurfExpectKnots(a->GetKnotVector(), b->GetKnotVector(), 8, "knots");
  }
  {
    SCOPED_TRACE("patch");
    auto* a = SurfAttribute<KFbxPatch>(written, "Patch");
    auto* b = SurfAttribute<KFbxPatch>(read, "Patch");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPatchUType(), KFbxPatch::eBezier);
    EXPECT_EQ(b->GetPatchVType(), KFbxPatch::eCardinal);
    EXPECT_EQ(b->GetUCount(), 4);
    EXPECT_EQ(b->GetVStep(), 4);
    EXPECT_TRUE(b->GetUClosed());
    EXPECT_FALSE(b->GetVClosed());
    EXPECT_TRUE(b->GetUCappedFirst());
    EXPECT_FALSE(b->GetUCappedSecond());
    EXPECT_TRUE(b->GetVCappedSecond());
    EXPECT_EQ(b->GetSurfaceMode(), 1);
    // Weights are compared too. The patch was filled with weight 1, and the points must still have
    // it after reading.
    SurfExpectPoints(a, b, true);
  }
  {
    SCOPED_TRACE("trimmed surface");
    auto* b = SurfAttribute<KFbxTrimNurbsSurface>(read, "Trimmed");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->GetFlipNormals());
    ASSERT_NE(b->GetNurbsSurface(), nullptr);
    EXPECT_STREQ(b->GetNurbsSurface()->GetName(), "TrimBase");
    EXPECT_EQ(b->GetNurbsSurface()->ControlPointCount(), 4);
    ASSERT_EQ(b->GetTrimRegionCount(), 1);
    ASSERT_EQ(b->GetBoundaryCount(0), 1);
    KFbxBoundary* boundary = b->GetBoundary(0, 0);
    ASSERT_NE(boundary, nullptr);
    ASSERT_EQ(boundary->GetCurveCount(), 2);
    EXPECT_EQ(boundary->GetCurve(1)->GetDimension(), 2);
    // Edge2 starts at x = 1 and Edge1 at x = 0, so this fails if the two curves change places.
    EXPECT_EQ(boundary->GetCurve(1)->GetControlPoints()[0][0], 1.0);
  }
  {
    SCOPED_TRACE("NURB");
    auto* a = SurfAttribute<KFbxNurb>(written, "Nurb");
    auto* b = SurfAttribute<KFbxNurb>(read, "Nurb");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetNurbUType(), KFbxNurb::eOpen);
    EXPECT_EQ(b->GetNurbVType(), KFbxNurb::eClosed);
    EXPECT_EQ(b->GetVStep(), 7);
    EXPECT_EQ(b->GetSurfaceMode(), 3);
    SurfExpectPoints(a, b, true);
    EXPECT_EQ(b->GetUMultiplicity()[1], 2);
    EXPECT_EQ(b->GetVMultiplicity()[3], 3);
    // Six knots for the open direction and eight for the closed one, as laid out when the scene
    // was made.
    SurfExpectKnots(a->GetUKnotVector(), b->GetUKnotVector(), 6, "U knots");
    SurfExpectKnots(a->GetVKnotVector(), b->GetVKnotVector(), 8, "V knots");
  }
  if (fbx6) {
    SCOPED_TRACE("subdivision");
    auto* b = SurfAttribute<KFbxSubdiv>(read, "Subdiv");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetLevelCount(), 2);
    EXPECT_EQ(b->GetCurrentLevel(), 1);
    EXPECT_EQ(b->GetSmoothness(), 3);
    // The level mesh beside it, an object of its own in the file.
    KFbxNode* node = read->FindNode(KString("Subdiv"));
    // Index 0 holds the subdivision surface and index 1 the mesh, in the order they were attached.
    ASSERT_EQ(node->GetNodeAttributeCount(), 2);
    KFbxNodeAttribute* level = node->GetNodeAttributeByIndex(1);
    ASSERT_TRUE(level && level->Is(KFbxMesh::ClassId()));
    // The level mesh was made as a cube, hence six polygons.
    EXPECT_EQ(static_cast<KFbxMesh*>(level)->GetPolygonCount(), 6);
  } else if (lines) {
    SCOPED_TRACE("line");
    auto* a = SurfAttribute<KFbxLine>(written, "Line");
    auto* b = SurfAttribute<KFbxLine>(read, "Line");
    ASSERT_NE(b, nullptr);
    // The weights are left out because line points are stored as triples without a fourth number.
    SurfExpectPoints(a, b, false);
    ASSERT_EQ(b->GetIndexArraySize(), 4);
    ASSERT_EQ(b->GetEndPointCount(), 2);
    // End points are positions in the index array: the second and the fourth entry close a segment
    // each.
    EXPECT_EQ(b->GetEndPointAt(0), 1);
    EXPECT_EQ(b->GetEndPointAt(1), 3);
    EXPECT_EQ(b->GetPointIndexAt(3), 3);
  }
}

// Opens the file in binary mode so that line ends are kept as written; some searches below include
// the newline.
std::string SurfFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

class KitFbxSurfacesTest : public KitFbx6WriterTest {
protected:
  // Registers the FBX readers and the 6.x reader after the base set-up, so Import can be used for
  // files of either generation.
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    KFbxFbxReadersInitialize();
    KFbxFbx6ReaderInitialize();
  }

  // The same call serves files of all generations, as no format is named: -1 leaves it to the
  // importer. Failures are reported with non-fatal checks, because a function that returns a value
  // can't use the fatal ones; the scene is returned even then, and the caller's own checks decide.
  KFbxScene* Import(const std::string& path) {
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "IOSRoot");
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    EXPECT_TRUE(importer->Initialize(path.c_str(), -1, settings)) << importer->GetError().GetLastErrorText();
    KFbxScene* read = KFbxScene::Create(mManager, "read");
    EXPECT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
    // The scene was created from the manager and not from the importer, so it can be returned
    // after the importer is gone.
    importer->Delete();
    return read;
  }
};

class KitFbxSurfacesRoundTrip : public KitFbxSurfacesTest, public ::testing::WithParamInterface<SurfCase> {};

TEST_P(KitFbxSurfacesRoundTrip, EveryBodyComesBack) {
  // The fbx6 flag steers three things that must agree: which last body the scene gets, which
  // writer is used and which branch the comparison takes.
  const SurfCase& c = GetParam();
  KFbxScene* written = SurfMakeScene(mManager, c.fbx6);
  const std::string path =
      c.fbx6 ? Write6(written, "surfaces.fbx", c.format, c.tag) : WriteWith(written, "surfaces.fbx", c.format, c.tag);
  KFbxScene* read = Import(path);
  // Only the FBX201100 form turns the line comparison off. The tag is wrapped in a std::string so
  // that the text is compared and not the pointer.
  SurfExpectSameScene(written, read, c.fbx6, std::string(c.tag) != "FBX201100");
}

INSTANTIATE_TEST_SUITE_P(Forms, KitFbxSurfacesRoundTrip,
                         ::testing::Values(SurfCase{"Fbx7Ascii", false, KFbx7Writer::eASCII, "FBX201200"},
                                           SurfCase{"Fbx7Binary", false, KFbx7Writer::eBINARY, "FBX201200"},
                                           SurfCase{"Fbx7100Ascii", false, KFbx7Writer::eASCII, "FBX201100"},
                                           SurfCase{"Fbx6Ascii", true, KFbx6Writer::eASCII, ""},
                                           SurfCase{"Fbx6Binary", true, KFbx6Writer::eBINARY, ""}),
                         [](const ::testing::TestParamInfo<SurfCase>& info) { return std::string(info.param.label); });

// The swap-UV flag writes the transposed copy; the scene keeps its own NURB
// and its node its single attribute.
TEST_F(KitFbxSurfacesTest, SwappedCopiesAreWrittenAndDropped) {
  KFbxScene* scene = KFbxScene::Create(mManager, "swapped");
  // Order 2,3 on a 3 x 5 grid. Transposed, the file must show order 3,2 and dimensions 5,3.
  KFbxNurb* nurb = KFbxNurb::Create(scene, "Swapped");
  nurb->SetOrder(2, 3);
  nurb->InitControlPoints(3, KFbxNurb::eOpen, 5, KFbxNurb::eOpen);
  SurfFillGrid(nurb, 15, true);
  nurb->SetTransposeUV(true);
  KFbxNode* nurbNode = SurfAddNode(scene, "SwappedNurb", nurb);
  // Both orders are 2, so here only the dimensions reveal the swap: 2 x 3 has to appear as 3,2.
  KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(scene, "Flipped");
  surface->SetOrder(2, 2);
  surface->InitControlPoints(2, KFbxNurbsSurface::eOpen, 3, KFbxNurbsSurface::eOpen);
  SurfFillGrid(surface, 6, true);
  surface->SetFlipUVOnWrite(true);
  KFbxNode* surfaceNode = SurfAddNode(scene, "FlippedSurface", surface);

  const std::string text7 = SurfFileText(WriteWith(scene, "swapped7.fbx", KFbx7Writer::eASCII, "FBX201200"));
  const std::string text6 = SurfFileText(Write6(scene, "swapped6.fbx", KFbx6Writer::eASCII, ""));
  // Looks at both texts after both writes are done, so the second writer has worked on a scene the
  // first one had already used.
  for (const std::string* text : {&text7, &text6}) {
    EXPECT_NE(text->find("NurbOrder: 3,2"), std::string::npos);
    EXPECT_NE(text->find("Dimensions: 5,3"), std::string::npos);
    EXPECT_NE(text->find("Dimensions: 3,2"), std::string::npos);
  }
  // The counts in memory must still be the untransposed ones. The attribute counts further down
  // show that no temporary copy stayed attached to a node.
  EXPECT_EQ(nurb->GetUCount(), 3);
  EXPECT_EQ(nurb->GetVCount(), 5);
  EXPECT_EQ(surface->GetUCount(), 2);
  EXPECT_EQ(nurbNode->GetNodeAttributeCount(), 1);
  EXPECT_EQ(surfaceNode->GetNodeAttributeCount(), 1);
  EXPECT_EQ(surfaceNode->GetNodeAttribute(), surface);
}

// Field lists of the 7.x and 6.1 bodies: forms, rational flag, patch types,
// line ends and multiplicities; knot vectors of the knot count even when the
// kit's vector is shorter (every writer, the legacy one too).
TEST_F(KitFbxSurfacesTest, WrittenFieldsOfEachGeneration) {
  KFbxScene* scene = KFbxScene::Create(mManager, "fields");
  KFbxNurb* bare = KFbxNurb::Create(scene, "Bare");
  // No order is set here on purpose: with order 0 the knot count is just the number of control
  // points.
  bare->InitControlPoints(2, KFbxNurb::eOpen, 2, KFbxNurb::eOpen);
  SurfFillGrid(bare, 4, false);
  SurfAddNode(scene, "BareNurb", bare);
  // Orders given after the knot vectors were made: the knots past them are 0.
  KFbxNurb* reordered = KFbxNurb::Create(scene, "Reordered");
  // The call order is deliberate. The vectors are made while no order is set, so they hold 2 knots
  // per direction, and setting order 2 afterwards raises the required count to 2 + 2 = 4.
  reordered->InitControlPoints(2, KFbxNurb::eOpen, 2, KFbxNurb::eOpen);
  reordered->SetOrder(2, 2);
  SurfFillGrid(reordered, 4, false);
  SurfAddNode(scene, "ReorderedNurb", reordered);
  KFbxNurbsCurve* periodic = KFbxNurbsCurve::Create(scene, "PeriodicCurve");
  periodic->SetOrder(2);
  periodic->InitControlPoints(3, KFbxNurbsCurve::ePeriodic);
  SurfFillGrid(periodic, 3, false);
  SurfAddNode(scene, "Periodic", periodic);
  KFbxPatch* linear = KFbxPatch::Create(scene, "LinearPatch");
  // The V type is given as the bare number 7. The field expected below then holds the U name
  // alone, with the line ending right after it.
  linear->InitControlPoints(2, KFbxPatch::eLinear, 2, 7);
  SurfFillGrid(linear, 4, false);
  SurfAddNode(scene, "Linear", linear);
  KFbxLine* line = KFbxLine::Create(scene, "Segments");
  line->InitControlPoints(4);
  for (int i = 0; i < 4; ++i)
    line->AddPointIndex(i, i == 1 || i == 3);
  SurfAddNode(scene, "Line", line);

  const std::string text7 = SurfFileText(WriteWith(scene, "fields7.fbx", KFbx7Writer::eASCII, "FBX201200"));
  const std::string text6 = SurfFileText(Write6(scene, "fields6.fbx", KFbx6Writer::eASCII, ""));
  const std::string legacyPath = (mDir / "fields5800.fbx").string();
  // The legacy writer is driven directly, in the order open, write, close. The file must be closed
  // before its text is read, or buffered output could be absent from it.
  KFbxLegacyWriter legacy(mManager, nullptr, 0);
  legacy.SetFileFormat(KFbxLegacyWriter::eASCII);
  ASSERT_TRUE(legacy.OpenOutput(legacyPath.c_str()));
  ASSERT_TRUE(legacy.WriteDocument(scene)) << legacy.GetLastErrorText();
  ASSERT_TRUE(legacy.CloseOutput());
  const std::string text5 = SurfFileText(legacyPath);
  // A NURB without orders has knot counts of its control points only: 2 each.
  EXPECT_NE(text7.find("KnotVectorU: *2"), std::string::npos);
  EXPECT_NE(text7.find("KnotVectorU: *4"), std::string::npos);
  // The newline in the search text matters: it proves that the vector has exactly four entries and
  // that no fifth knot follows.
  EXPECT_NE(text6.find("KnotVectorU: 0,0,0,0\n"), std::string::npos);
  EXPECT_NE(text5.find("KnotVectorU: 0,0,0,0\n"), std::string::npos);
  EXPECT_NE(text6.find("MultiplicityU: 1,1"), std::string::npos);
  for (const std::string* text : {&text7, &text6}) {
    EXPECT_NE(text->find("Form: \"Periodic\""), std::string::npos);
    // The weights of the periodic curve are all 1, so it counts as non-rational.
    EXPECT_NE(text->find("Rational: 0"), std::string::npos);
    EXPECT_NE(text->find("PatchType: \"Linear\"\n"), std::string::npos);
  }
  // An index that ends a segment is written as the negative of itself plus one, so that 0 can be
  // marked as well. Points 0, 1, 2, 3 with ends at 1 and 3 thus become 0, -2, 2, -4.
  EXPECT_NE(text7.find("a: 0,-2,2,-4"), std::string::npos);
  // The 6.1 writer puts out no line indices, which is why the round trip compares lines for FBX 7
  // files only.
  EXPECT_EQ(text6.find("PointsIndex"), std::string::npos);
}

// ---- Reading rules ---------------------------------------------------------------------------

namespace {

enum SurfKind { eSurfNurb, eSurfSurface, eSurfCurve, eSurfPatch, eSurfLine };

// One row of the reading table. The body is the raw field text placed inside the Geometry block,
// and rules selects the generation whose reading rules apply to it. An empty check function means
// that the result and the error code say enough.
struct SurfReadCase {
  const char* label;
  int rules;
  SurfKind kind;
  std::string body;
  bool result;
  int errorCode;  // -1: none
  // What the object holds afterwards.
  std::function<void(KFbxObject*)> check;
};

}  // namespace

class KitFbxSurfaceRules : public KitFbxSurfacesTest {
protected:
  // Reads the body of one "Geometry" object with the reader's content
  // readers under the generation's rules; the field file's error code.
  bool ReadBody(const SurfReadCase& c, KFbxObject* object, int& errorCode) {
    const std::string path = (mDir / "body.fbx").string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when it is opened below. The header says 7200 for each row; the generation under test comes
    // from c.rules alone.
    std::ofstream(path, std::ios::binary) << "; FBX 7.2.0 project file\nFBXHeaderExtension:  {\n"
                                          << "\tFBXHeaderVersion: 1003\n\tFBXVersion: 7200\n}\nObjects:  {\n"
                                          << "\tGeometry: 5, \"Geometry::G\", \"X\" {\n"
                                          << c.body << "\n\t}\n}\n";
    KFbxFieldFile file;
    // Needed for bodies that use the counted array form, such as "Points: *24" with its values in
    // a block of their own.
    file.SetArraysAllowed(true);
    EXPECT_TRUE(file.Open(path.c_str()));
    // The file has to stand inside the Geometry block before the content reader is called, so both
    // levels are entered here by hand.
    EXPECT_TRUE(file.SelectField("Objects") && file.EnterBlock());
    EXPECT_TRUE(file.SelectField("Geometry") && file.EnterBlock());
    KFbxError error;
    KFbx7ReaderImpl impl(mManager, nullptr, nullptr, &error);
    // The reader borrows this local file for a single call; the pointer is cleared again right
    // after it.
    impl.file = &file;
    const bool result = impl.ReadSurfaceContent(object, c.rules, KFbx7ReaderImpl::SurfaceHooks());
    impl.file = nullptr;
    // Taken before the block is left and the file closed, so that it tells about reading the body
    // and nothing later.
    errorCode = file.GetLastErrorCode();
    file.LeaveBlock();
    file.LeaveField();
    file.Close();
    return result;
  }

  // Objects are created on the manager without a scene or node, since the content reader only
  // needs something to fill.
  KFbxObject* Make(SurfKind kind) {
    switch (kind) {
      case eSurfNurb: return KFbxNurb::Create(mManager, "G");
      case eSurfSurface: return KFbxNurbsSurface::Create(mManager, "G");
      case eSurfCurve: return KFbxNurbsCurve::Create(mManager, "G");
      case eSurfPatch: return KFbxPatch::Create(mManager, "G");
      case eSurfLine: return KFbxLine::Create(mManager, "G");
    }
    return nullptr;
  }
};

TEST_F(KitFbxSurfaceRules, CountsWeightsFormsAndKnots) {
  constexpr int r7 = KFbx7ReaderImpl::eSurfaceRules7;
  constexpr int r6 = KFbx7ReaderImpl::eSurfaceRules6;
  constexpr int rL = KFbx7ReaderImpl::eSurfaceRulesLegacy;
  auto nurb = [](KFbxObject* o) { return static_cast<KFbxNurb*>(o); };
  // Builds a check for a pair of NURB types, where 0 is periodic, 1 closed and 2 open, as the rows
  // below show. It captures by value because the returned function is stored in the table and runs
  // after this call has ended. The rows pin one difference between generations: with NurbVersion
  // 100, the FBX 7 rules read "Closed" as periodic, while the 6.1 and legacy rules read it as
  // closed; from 101 on, the FBX 7 rules do too.
  auto types = [nurb](int u, int v) {
    return [nurb, u, v](KFbxObject* o) {
      EXPECT_EQ(nurb(o)->GetNurbUType(), u);
      EXPECT_EQ(nurb(o)->GetNurbVType(), v);
    };
  };
  // The smallest useful grid: 2 x 2 points of order 2. Rows that use it without a form get
  // periodic directions.
  const std::string grid = "NurbOrder: 2,2\nDimensions: 2,2\n";
  // Four points of four numbers each. The two weight rows repeat this text with another last
  // weight: 0.00001 is refused and 0.0000101 accepted, so the limit itself is excluded. The
  // refused point still keeps its coordinates.
  const std::string points16 = "Points: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,1\n";
  // Builds 63 numbers, one short of the 4 x 4 x 4 = 64 that a 4 x 4 grid of weighted points needs.
  std::string points63 = "Points: 0";
  for (int i = 1; i < 63; ++i)
    points63 += ",1";
  // Open 2 x 2 of order 2: four knots per direction (without "Form" both
  // directions are periodic).
  const std::string open = "Form: \"Open\",\"Open\"\n";
  // Five knots where four are needed. The 6.1 rules for a NURB keep the first four and succeed,
  // while the FBX 7 and legacy NURB rules and the 6.1 rules for a NURBS surface refuse the body.
  const std::string knots5 = "KnotVectorU: 0,0,1,1,1\n";
  // Among these rows, code 9 goes with counts that are wrong or too large, and code 10 with a
  // refused weight, an unknown form and a curve with too few knots. A grid of 100000 x 100000
  // would need 10^10 points, more than a 32-bit int can count, and must be refused with no points
  // allocated. Seven numbers for a line are refused too, since they don't divide into triples.
  const SurfReadCase cases[] = {
      {"NurbPointCountWrong", r7, eSurfNurb, "Dimensions: 4,4\n" + points63, false, 9,
       [nurb](KFbxObject* o) {
         // The points are allocated from the dimensions before the count is compared, so all 16
         // exist after the failure.
         EXPECT_EQ(nurb(o)->ControlPointCount(), 16);
         // The weight is still 0, which shows that none of the 63 numbers was copied.
         EXPECT_EQ(nurb(o)->GetControlPoints()[5][3], 0.0);
       }},
      {"WeightAtLimitRefused", r7, eSurfNurb, grid + "Points: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,0.00001\n", false, 10,
       [nurb](KFbxObject* o) { EXPECT_EQ(nurb(o)->GetControlPoints()[3][0], 1.0); }},
      {"WeightAboveLimit", r7, eSurfNurb, grid + "Points: 0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,0.0000101\n", true, -1,
       nullptr},
      {"Fbx6NurbTruncatesKnots", r6, eSurfNurb, open + grid + points16 + knots5, true, -1,
       [nurb](KFbxObject* o) { EXPECT_EQ(nurb(o)->GetUKnotVector()[3], 1.0); }},
      {"Fbx7NurbRefusesSurplusKnots", r7, eSurfNurb, open + grid + points16 + knots5, false, 9, nullptr},
      {"LegacyNurbRefusesSurplusKnots", rL, eSurfNurb, open + grid + points16 + knots5, false, 9, nullptr},
      {"MultiplicityCount", r6, eSurfNurb, grid + "MultiplicityV: 1,1,1\n", false, 9, nullptr},
      {"Fbx7ClosedAtVersion100IsPeriodic", r7, eSurfNurb, "NurbVersion: 100\nForm: \"Closed\",\"Closed\"\n" + grid,
       true, -1, types(0, 0)},
      {"Fbx7ClosedAtVersion101", r7, eSurfNurb, "NurbVersion: 101\nForm: \"Closed\",\"Closed\"\n" + grid, true, -1,
       types(1, 1)},
      {"Fbx6ClosedAtVersion100", r6, eSurfNurb, "NurbVersion: 100\nForm: \"Closed\",\"Closed\"\n" + grid, true, -1,
       types(1, 1)},
      {"LegacyClosedAtVersion100", rL, eSurfNurb, "NurbVersion: 100\nForm: \"Closed\",\"Closed\"\n" + grid, true, -1,
       types(1, 1)},
      {"NurbFormUnknown", r7, eSurfNurb, "Form: \"Periodic\",\"Spiral\"\n" + grid, false, 10, types(0, 0)},
      {"NurbFormAnyCase", r7, eSurfNurb, "Form: \"OPEN\",\"periodic\"\n" + grid, true, -1, types(2, 0)},
      {"SurfaceFormAnyCase", r7, eSurfSurface, "Form: \"OPEN\",\"closed\"\n" + grid, true, -1,
       [](KFbxObject* o) {
         // Form names are matched without regard to case, for surfaces as for NURBs.
         EXPECT_EQ(static_cast<KFbxNurbsSurface*>(o)->GetUType(), KFbxNurbsSurface::eOpen);
         EXPECT_EQ(static_cast<KFbxNurbsSurface*>(o)->GetVType(), KFbxNurbsSurface::eClosed);
       }},
      {"Fbx6SurfaceRefusesSurplusKnots", r6, eSurfSurface, open + "NurbsSurfaceOrder: 2,2\nDimensions: 2,2\n" + knots5,
       false, 9, nullptr},
      {"GridTooLarge", r7, eSurfSurface, "Dimensions: 100000,100000\n", false, 9,
       [](KFbxObject* o) { EXPECT_EQ(static_cast<KFbxNurbsSurface*>(o)->ControlPointCount(), 0); }},
      {"CurveClosedKnotCount", r7, eSurfCurve,
       "Order: 4\nForm: \"closed\"\nPoints: *24 {\na: 0,0,0,1,1,0,0,1,2,0,0,1,3,0,0,1,4,0,0,1,5,0,0,1\n}\n"
       "KnotVector: *11 {\na: 0,1,2,3,4,5,6,7,8,9,10\n}\n",
       true, -1,
       [](KFbxObject* o) {
         // Here 24 numbers make 6 points, and a closed curve of order 4 needs 6 + 4 + 1 = 11
         // knots. The last of them, at index 10, is 10.
         auto* curve = static_cast<KFbxNurbsCurve*>(o);
         EXPECT_EQ(curve->GetType(), KFbxNurbsCurve::eClosed);
         EXPECT_EQ(curve->GetKnotCount(), 11);
         EXPECT_EQ(curve->GetKnotVector()[10], 10.0);
       }},
      {"CurveFormUnknownReadsNothing", r6, eSurfCurve,
       "Order: 2\nForm: \"Spiral\"\nPoints: 0,0,0,1,1,0,0,1\nKnotVector: 0,0,1,1\n", false, 10,
       [](KFbxObject* o) {
         // An unknown form stops a curve before its points and knots are read, although both are
         // well formed in this body.
         EXPECT_EQ(static_cast<KFbxNurbsCurve*>(o)->ControlPointCount(), 0);
         EXPECT_EQ(static_cast<KFbxNurbsCurve*>(o)->GetKnotVector(), nullptr);
       }},
      {"CurveKnotCountWrong", r7, eSurfCurve, "Order: 2\nForm: \"Open\"\nPoints: 0,0,0,1,1,0,0,1\nKnotVector: 0,1\n",
       false, 10, nullptr},
      {"CurvePointsNotFours", r7, eSurfCurve, "Order: 2\nPoints: 0,0,0,1,1\n", false, 9, nullptr},
      {"PatchShortPoints", r6, eSurfPatch, "PatchType: \"Linear\"\nDimensions: 2,2\nPoints: 1,2,3,4,5,6,7\n", true, -1,
       [](KFbxObject* o) {
         // Only one type name is given, and it applies to both directions.
         auto* patch = static_cast<KFbxPatch*>(o);
         EXPECT_EQ(patch->GetPatchUType(), KFbxPatch::eLinear);
         EXPECT_EQ(patch->GetPatchVType(), KFbxPatch::eLinear);
         // Patch points are read as triples here: 1,2,3 fills point 0 and 4,5,6 fills point 1,
         // with the weight set to 1. The seventh number starts a point that is incomplete, and a
         // short list is no error under these rules.
         EXPECT_EQ(patch->GetControlPoints()[1][2], 6.0);
         EXPECT_EQ(patch->GetControlPoints()[1][3], 1.0);
         // A point the list doesn't reach stays at the origin with weight 1.
         EXPECT_EQ(patch->GetControlPoints()[3][0], 0.0);
         EXPECT_EQ(patch->GetControlPoints()[3][3], 1.0);
       }},
      {"PatchTypesAnyCase", r7, eSurfPatch, "PatchType: \"bspline\",\"BezierQuadric\"\nDimensions: 1,1\n", true, -1,
       [](KFbxObject* o) {
         EXPECT_EQ(static_cast<KFbxPatch*>(o)->GetPatchUType(), KFbxPatch::eBSpline);
         EXPECT_EQ(static_cast<KFbxPatch*>(o)->GetPatchVType(), KFbxPatch::eBezierQuadric);
       }},
      {"LineEnds", r7, eSurfLine,
       "Points: *15 {\na: 0,0,0,1,0,0,2,0,0,3,0,0,4,0,0\n}\nPointsIndex: *5 {\na: 0,1,-3,3,-5\n}\n", true, -1,
       [](KFbxObject* o) {
         // Negative entries are decoded as minus the value minus one: -3 gives index 2 and -5
         // gives index 4, and both close a segment. The plain indices therefore read 0 to 4 in
         // sequence, with ends at positions 2 and 4.
         auto* line = static_cast<KFbxLine*>(o);
         ASSERT_EQ(line->GetEndPointCount(), 2);
         EXPECT_EQ(line->GetEndPointAt(0), 2);
         EXPECT_EQ(line->GetEndPointAt(1), 4);
         for (int i = 0; i < 5; ++i)
           EXPECT_EQ(line->GetPointIndexAt(i), i);
       }},
      {"LinePointsNotTriples", r7, eSurfLine, "Points: *7 {\na: 0,0,0,1,0,0,2\n}\n", false, 9,
       [](KFbxObject* o) { EXPECT_EQ(static_cast<KFbxLine*>(o)->ControlPointCount(), 0); }},
  };
  for (const SurfReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    KFbxObject* object = Make(c.kind);
    // Starts at a value that no row expects, so a code that was not filled in can't pass for the
    // -1 that means no error.
    int errorCode = -2;
    EXPECT_EQ(ReadBody(c, object, errorCode), c.result);
    EXPECT_EQ(errorCode, c.errorCode);
    // Runs after failed reads as well, since many rows state what a refused body leaves in the
    // object.
    if (c.check) c.check(object);
  }
}

// ---- Legacy files ------------------------------------------------------------------------------

// The legacy writer's NURB and patch blocks (model layout) read back by the
// legacy reader: every field, the closed direction of a NURB of version 100,
// the surface's material and its skin, linked to a bone read after it.
class KitFbxSurfacesLegacy : public KitFbxSurfacesTest, public ::testing::WithParamInterface<int> {};

TEST_P(KitFbxSurfacesLegacy, NurbAndPatchComeBack) {
  KFbxLegacyReaderInitialize();
  KFbxScene* written = SurfMakeScene(mManager, true);
  KFbxNode* nurbNode = written->FindNode(KString("Nurb"));
  nurbNode->AddMaterial(KFbxSurfacePhong::Create(written, "NurbMaterial"));
  // A skin whose bone is written after the surface.
  KFbxNode* bone = SurfAddNode(written, "Bone", KFbxNull::Create(written, "BoneNull"));
  KFbxSkin* skin = KFbxSkin::Create(written, "");
  KFbxCluster* cluster = KFbxCluster::Create(written, "");
  cluster->SetLink(bone);
  cluster->AddControlPointIndex(4, 0.5);
  skin->AddCluster(cluster);
  SurfAttribute<KFbxNurb>(written, "Nurb")->AttachDeformer(skin);
  const std::string path = (mDir / "surfaces5800.fbx").string();
  {
    // The inner scope ends the writer's life before the file is imported.
    KFbxLegacyWriter writer(mManager, nullptr, 0);
    writer.SetFileFormat(GetParam());
    ASSERT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    ASSERT_TRUE(writer.WriteDocument(written)) << writer.GetLastErrorText();
    ASSERT_TRUE(writer.CloseOutput());
  }
  KFbxScene* read = Import(path);
  auto* a = SurfAttribute<KFbxNurb>(written, "Nurb");
  auto* b = SurfAttribute<KFbxNurb>(read, "Nurb");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetUOrder(), 3);
  EXPECT_EQ(b->GetNurbUType(), KFbxNurb::eOpen);
  EXPECT_EQ(b->GetNurbVType(), KFbxNurb::eClosed);
  EXPECT_EQ(b->GetUStep(), 2);
  EXPECT_EQ(b->GetVStep(), 7);
  EXPECT_EQ(b->GetSurfaceMode(), 3);
  SurfExpectPoints(a, b, true);
  EXPECT_EQ(b->GetVMultiplicity()[3], 3);
  SurfExpectKnots(a->GetVKnotVector(), b->GetVKnotVector(), 8, "V knots");
  KFbxNode* readNode = read->FindNode(KString("Nurb"));
  ASSERT_EQ(readNode->GetMaterialCount(), 1);
  EXPECT_STREQ(readNode->GetMaterial(0)->GetName(), "NurbMaterial");
  ASSERT_GE(b->GetLayerCount(), 1);
  // A material layer is optional, but when there is one it must assign a single material to the
  // whole surface directly.
  if (KFbxLayerElementMaterial* materials = b->GetLayer(0)->GetMaterials()) {
    EXPECT_EQ(materials->GetMappingMode(), KFbxLayerElement::eAllSame);
    EXPECT_EQ(materials->GetReferenceMode(), KFbxLayerElement::eDirect);
  }

  // From here on the test follows the skin down to the bone, which proves that the late link was
  // resolved and that control point 4 is still the one influenced.
  ASSERT_EQ(b->GetDeformerCount(KFbxDeformer::eSkin), 1);
  auto* readSkin = static_cast<KFbxSkin*>(b->GetDeformer(0, KFbxDeformer::eSkin));
  ASSERT_EQ(readSkin->GetClusterCount(), 1);
  KFbxCluster* readCluster = readSkin->GetCluster(0);
  ASSERT_NE(readCluster->GetLink(), nullptr);
  EXPECT_STREQ(readCluster->GetLink()->GetName(), "Bone");
  ASSERT_EQ(readCluster->GetControlPointIndexCount(), 1);
  EXPECT_EQ(readCluster->GetControlPointIndices()[0], 4);

  auto* patchA = SurfAttribute<KFbxPatch>(written, "Patch");
  auto* patchB = SurfAttribute<KFbxPatch>(read, "Patch");
  ASSERT_NE(patchB, nullptr);
  EXPECT_EQ(patchB->GetPatchVType(), KFbxPatch::eCardinal);
  EXPECT_TRUE(patchB->GetUClosed());
  EXPECT_TRUE(patchB->GetVCappedSecond());
  EXPECT_EQ(patchB->GetSurfaceMode(), 1);
  SurfExpectPoints(patchA, patchB, true);
}

// The enumerators are cast because the test parameter is a plain int.
INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, KitFbxSurfacesLegacy,
                         ::testing::Values(int(KFbxLegacyWriter::eASCII), int(KFbxLegacyWriter::eBINARY)));

// ---- Goldens -----------------------------------------------------------------------------------

// One body per writer, its object block cut from the ASCII file (ids and
// time stamps left out): a 7.2 NURBS surface, a 6.1 NURBS curve, a legacy NURB.
TEST_F(KitFbxSurfacesTest, BodiesMatchGoldens) {
  // Two scenes are needed because the last body depends on the generation; the 6.1 scene also
  // serves the legacy writer below.
  KFbxScene* scene7 = SurfMakeScene(mManager, false);
  const std::string text7 = SurfFileText(WriteWith(scene7, "golden7.fbx", KFbx7Writer::eASCII, "FBX201200"));
  kitfbx::ExpectGolden(kitfbx6::BlockOf(text7, "\"Geometry::PeriodicSurface\"") + "\n", "surfaces/surface7200.txt");
  KFbxScene* scene6 = SurfMakeScene(mManager, true);
  const std::string text6 = SurfFileText(Write6(scene6, "golden6.fbx", KFbx6Writer::eASCII, ""));
  kitfbx::ExpectGolden(kitfbx6::BlockOf(text6, "\"Geometry::RationalCurve\"") + "\n", "surfaces/curve6100.txt");
  const std::string path = (mDir / "golden5800.fbx").string();
  KFbxLegacyWriter writer(mManager, nullptr, 0);
  writer.SetFileFormat(KFbxLegacyWriter::eASCII);
  ASSERT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
  ASSERT_TRUE(writer.WriteDocument(scene6)) << writer.GetLastErrorText();
  ASSERT_TRUE(writer.CloseOutput());
  // The legacy block is found by the node's name, as this layout keeps the geometry inside the
  // model, while the newer files are searched by the geometry's own name.
  kitfbx::ExpectGolden(kitfbx6::BlockOf(SurfFileText(path), "\"Model::Nurb\"") + "\n", "surfaces/nurb5800.txt");
}
