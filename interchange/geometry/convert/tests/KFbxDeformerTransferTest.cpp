// Correspondence between a triangle mesh and a target mesh, deformers carried
// through it, and control points split per corner.

#include "interchange/geometry/convert/tests/KitConvertTestMeshes.h"
#include "interchange/base/animation/KFbxWeightedIndexMap.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/geometry/convert/KFbxGeometryConversion.h"
#include "interchange/geometry/convert/KFbxGeometrySupport.h"
#include "interchange/scene/nodes/KFbxCamera.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

// The tests pair a base mesh of triangles with a target mesh and check how the converter links
// target points to base points. ComputeMeshCorrespondence follows the line through a target point
// along its normal and stores the barycentric weights of the triangle it crosses in a weighted
// index table. ComputeGeometryCorrespondence builds on such a table to carry skins and shapes from
// base to target, and SplitControlPointsPerCorner gives a mesh one control point per polygon
// corner. The helpers build meshes with normals and read the table back as a map from source point
// to weight. The converter and the manager come from the parent fixture.
class KitDeformerTransferTest : public KitGeometryConversionFixture {
protected:
  KFbxMesh* MakeMesh(const std::vector<Vec>& points, const std::vector<std::vector<int>>& polygons) {
    return KitMakeConvertMesh(mManager, "mesh", points, polygons);
  }

  // Puts a new direct normal element on layer 0 in place of the one there, creating the layer
  // first when the geometry has none. The element is returned so that a test can change its
  // reference mode or fill its index array afterwards.
  static KFbxLayerElementNormal* SetNormals(KFbxGeometryBase* geometry, int mapping, const std::vector<Vec>& normals) {
    if (geometry->GetLayerCount() == 0) geometry->CreateLayer();
    KFbxLayerElementNormal* element = KFbxLayerElementNormal::Create(geometry, "");
    element->SetMappingMode(mapping);
    element->SetReferenceMode(KFbxLayerElement::eDirect);
    for (const Vec& n : normals) {
      KFbxVector4 v(n[0], n[1], n[2], 0);
      element->GetDirectArray().Add(&v, 15);
    }
    geometry->GetLayer(0)->SetNormals(element);
    return element;
  }

  // Base: triangle 0 at z = 0 and triangle 1 above it at z = 2.
  KFbxMesh* MakeBase() {
    // Triangle 0 uses points 0 to 2 and triangle 1 points 3 to 5, so a source index in the table
    // tells which triangle was hit. The two have the same outline in x and y, so a vertical line
    // that crosses one crosses the other too.
    return MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}, {3, 4, 5}});
  }

  // A target whose points are given with their normals, in one polygon.
  KFbxMesh* MakeTarget(const std::vector<Vec>& points, const std::vector<Vec>& normals) {
    // Corner k is point k. A target of one point gets a polygon with a single corner.
    std::vector<int> polygon;
    for (size_t i = 0; i < points.size(); ++i)
      polygon.push_back(int(i));
    KFbxMesh* target = MakeMesh(points, {polygon});
    SetNormals(target, KFbxLayerElement::eByControlPoint, normals);
    return target;
  }

  // Weights of a destination point summed per source point.
  static std::map<int, double> LinksOf(const KFbxWeightedIndexMap& table, int point) {
    // Links with the same source are added up, so duplicates do not show here; a test that cares
    // about them has to read GetLinkCount.
    std::map<int, double> links;
    for (int k = 0; k < table.GetLinkCount(KFbxWeightedIndexMap::eDestination, point); ++k) {
      const auto* link = table.GetLink(KFbxWeightedIndexMap::eDestination, point, k);
      links[link->mIndex] += link->mWeight;
    }
    return links;
  }

  static void ExpectLinks(const std::map<int, double>& actual, const std::map<int, double>& expected,
                          const char* name) {
    // Comparing the sizes first catches unexpected extra sources, which the loop over the expected
    // ones would miss. The presence check must come before at(), which throws on a missing key. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (const auto& [source, weight] : expected) {
      ASSERT_TRUE(actual.count(source)) << name << " source " << source;
      EXPECT_NEAR(actual.at(source), weight, 1e-12) << name << " source " << source;
    }
  }
};

TEST_F(KitDeformerTransferTest, MeshCorrespondenceLinksTheFirstCrossedTriangle) {
  struct Case {
    const char* name;
    Vec point, normal;
    std::map<int, double> links;
  };
  // The triangle that comes first in polygon order wins, whatever its distance and on whichever
  // side of the point it lies. In the second case the line starts at z = 5 and points up, so both
  // triangles are behind it; triangle 1 is nearer, yet triangle 0 is linked. The slanted line
  // passes z = 2 inside triangle 1 and reaches z = 0 at (0.25 + 0.25, 0.25), which gives 1 - 0.5 -
  // 0.25 = 0.25, 0.5 and 0.25.
  const Case cases[] = {
      {"on triangle 0 at (0.2, 0.3, 0.5)", {0.3, 0.5, 0}, {0, 0, 1}, {{0, 0.2}, {1, 0.3}, {2, 0.5}}},
      {"normal pointing away, triangle 1 nearer", {0.3, 0.5, 5}, {0, 0, 1}, {{0, 0.2}, {1, 0.3}, {2, 0.5}}},
      {"0.9999995 stored as 1, 0.0000005 dropped", {5e-7, 0, 1}, {0, 0, -1}, {{0, 1.0}}},
      {"slanted line", {0.25, 0.25, 8}, {0.25, 0, -8}, {{0, 0.25}, {1, 0.5}, {2, 0.25}}},
  };
  for (const Case& c : cases) {
    KFbxMesh* target = MakeTarget({c.point}, {c.normal});
    // The table is sized up front: six base points as sources and one target point as destination.
    KFbxWeightedIndexMap table(6, 1);
    ASSERT_TRUE(mConverter->ComputeMeshCorrespondence(MakeBase(), target, &table)) << c.name;
    ExpectLinks(LinksOf(table, 0), c.links, c.name);
  }
}

// Compares the converter's choice with a plain scan over all triangles, so any faster search
// inside it must still give the lowest polygon index and not the nearest hit.
TEST_F(KitDeformerTransferTest, FirstHitMatchesAScanInPolygonOrder) {
  // A soup of overlapping triangles and points looking in random directions.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::vector<Vec> basePoints;
  std::vector<std::vector<int>> triangles;
  for (int t = 0; t < 300; ++t) {
    for (int k = 0; k < 3; ++k)
      basePoints.push_back({coordinate(random), coordinate(random), coordinate(random)});
    // Triangles share no points, which makes source / 3 the number of the triangle a link came
    // from.
    triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2});
  }
  KFbxMesh* base = MakeMesh(basePoints, triangles);
  std::vector<Vec> points, normals;
  for (int o = 0; o < 200; ++o) {
    points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    normals.push_back({coordinate(random), coordinate(random), coordinate(random)});
  }
  KFbxMesh* target = MakeTarget(points, normals);
  KFbxWeightedIndexMap table(int(basePoints.size()), int(points.size()));
  ASSERT_TRUE(mConverter->ComputeMeshCorrespondence(base, target, &table));
  for (size_t o = 0; o < points.size(); ++o) {
    const double origin[3] = {points[o][0], points[o][1], points[o][2]};
    const double direction[3] = {normals[o][0], normals[o][1], normals[o][2]};
    int first = -1;
    // The scan ends at the first hit and ignores the distance, so hits behind the point count as
    // well.
    for (size_t t = 0; t < triangles.size() && first < 0; ++t) {
      double distance = 0, u = 0, v = 0;
      if (KFbxRayTriangleIntersect(origin, direction, basePoints[3 * t].data(), basePoints[3 * t + 1].data(),
                                   basePoints[3 * t + 2].data(), distance, u, v))
        first = int(t);
    }
    if (first < 0) continue;  // missed points borrow links; checked elsewhere
    // All links of a hit point must come from that one triangle; a link into another would give a
    // different quotient.
    for (const auto& [source, weight] : LinksOf(table, int(o)))
      EXPECT_EQ(source / 3, first) << "point " << o << " weight " << weight;
  }
}

// A missed point takes the links of its neighbours in the polygon, scaled by each neighbour's
// distance over the sum of distances. Here S = 1 + 3 = 4, so point 1 counts 1/4 and point 2 counts
// 3/4. Source 0 gets 0.25 * 0.5 + 0.75 * 0.25 = 0.3125, source 1 gets 0.25 * 0.25 + 0.75 * 0.5 =
// 0.4375, and source 2 gets 0.25.
TEST_F(KitDeformerTransferTest, MissedPointsBorrowTheirNeighboursLinks) {
  // Point 0 looks sideways and misses; its neighbours at distances 1 and 3
  // hit triangle 0; point 3 lies on point 4 and misses too (S = 0: no link).
  KFbxMesh* target =
      MakeMesh({{0.25, 0.25, 11}, {0.25, 0.25, 10}, {0.25, 0.25, 8}, {5, 5, 5}, {5, 5, 5}}, {{0, 1, 2}, {3, 4}});
  SetNormals(target, KFbxLayerElement::eByControlPoint, {{1, 0, 0}, {0, 0, 1}, {0.25, 0, -8}, {1, 0, 0}, {1, 0, 0}});
  KFbxWeightedIndexMap table(6, 5);
  ASSERT_TRUE(mConverter->ComputeMeshCorrespondence(MakeBase(), target, &table));
  ExpectLinks(LinksOf(table, 1), {{0, 0.5}, {1, 0.25}, {2, 0.25}}, "neighbour at 1");
  ExpectLinks(LinksOf(table, 2), {{0, 0.25}, {1, 0.5}, {2, 0.25}}, "neighbour at 3");
  // 0.25 of point 1's links and 0.75 of point 2's, one link per source.
  ExpectLinks(LinksOf(table, 0), {{0, 0.3125}, {1, 0.4375}, {2, 0.25}}, "missed point");
  // Read straight from the table because LinksOf would merge duplicates: sources 0, 1 and 2 reach
  // the point through both neighbours and must still end up as one link apiece.
  EXPECT_EQ(table.GetLinkCount(KFbxWeightedIndexMap::eDestination, 0), 3);
  // Points 3 and 4 coincide, so the sum of distances is zero and there is nothing to scale by.
  // They stay without links, and the call as a whole still succeeds.
  EXPECT_EQ(table.GetLinkCount(KFbxWeightedIndexMap::eDestination, 3), 0);
  EXPECT_EQ(table.GetLinkCount(KFbxWeightedIndexMap::eDestination, 4), 0);
}

TEST_F(KitDeformerTransferTest, MeshCorrespondenceRefusals) {
  // The meshes are given as functions, so they are built only when their case runs.
  struct Case {
    const char* name;
    std::function<KFbxMesh*()> base, target;
  };
  // The valid target has two points, matching the two destinations of the tables below.
  auto target = [this] { return MakeTarget({{0.3, 0.5, 1}, {0.2, 0.2, 1}}, {{0, 0, 1}, {0, 0, 1}}); };
  auto base = [this] { return MakeBase(); };
  const Case cases[] = {
      {"quad in the base",
       [this] {
         return MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
       },
       target},
      {"target without normals", base,
       [this] {
         return MakeMesh({{0.3, 0.5, 1}}, {{0}});
       }},
      {"fewer normals than points", base,
       [this] {
         KFbxMesh* t = MakeMesh({{0.3, 0.5, 1}, {0.2, 0.2, 1}}, {{0, 1}});
         SetNormals(t, KFbxLayerElement::eByControlPoint, {{0, 0, 1}});
         return t;
       }},
      {"normal index past the normals", base,
       [this] {
         KFbxMesh* t = MakeMesh({{0.3, 0.5, 1}, {0.2, 0.2, 1}}, {{0, 1}});
         KFbxLayerElementNormal* normals = SetNormals(t, KFbxLayerElement::eByControlPoint, {{0, 0, 1}, {0, 0, 1}});
         // With indexed normals, point 1 asks for entry 7 while only entries 0 and 1 exist.
         normals->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
         for (int32_t index : {0, 7})
           normals->GetIndexArray().Add(&index, 10);
         return t;
       }},
      {"empty target", base, [this] { return KFbxMesh::Create(mManager, "empty"); }},
  };
  for (const Case& c : cases) {
    KFbxWeightedIndexMap table(6, 2);
    EXPECT_FALSE(mConverter->ComputeMeshCorrespondence(c.base(), c.target(), &table)) << c.name;
  }
  KFbxWeightedIndexMap table(6, 2);
  EXPECT_FALSE(mConverter->ComputeMeshCorrespondence(nullptr, target(), &table));
  EXPECT_FALSE(mConverter->ComputeMeshCorrespondence(MakeBase(), target(), nullptr));
  // A table sized for another target is filled but not accepted.
  KFbxWeightedIndexMap small(6, 1);
  // The target has two points, but the table has room for one destination.
  EXPECT_FALSE(mConverter->ComputeMeshCorrespondence(
      MakeBase(), MakeTarget({{0.3, 0.5, 1}, {0.2, 0.2, 1}}, {{0, 0, 1}, {0, 0, 1}}), &small));
  // A valid index array is followed.
  KFbxMesh* indexed = MakeMesh({{0.3, 0.5, 1}}, {{0}});
  // Entry 0 points sideways and would miss both triangles; entry 1 points up. The index array
  // sends point 0 to entry 1, so the expected links appear only if the indices are used.
  KFbxLayerElementNormal* normals = SetNormals(indexed, KFbxLayerElement::eByControlPoint, {{1, 0, 0}, {0, 0, 1}});
  normals->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int32_t second = 1;
  normals->GetIndexArray().Add(&second, 10);
  KFbxWeightedIndexMap one(6, 1);
  ASSERT_TRUE(mConverter->ComputeMeshCorrespondence(MakeBase(), indexed, &one));
  ExpectLinks(LinksOf(one, 0), {{0, 0.2}, {1, 0.3}, {2, 0.5}}, "indexed normal");
}

TEST_F(KitDeformerTransferTest, GeometryCorrespondenceCarriesSkinAndShapes) {
  KFbxMesh* base = MakeBase();
  // Mode 0: both clusters weigh 2 on every base point.
  KFbxSkin* skin = KFbxSkin::Create(mManager, "skin");
  for (const char* name : {"a", "b"}) {
    KFbxCluster* cluster = KFbxCluster::Create(mManager, name);
    // Under this mode the weights of a point are relative to their total: 2 of 2 + 2 becomes 0.5
    // in each cluster once carried over, and the carried clusters are marked as already summing to
    // 1.
    cluster->SetLinkMode(KFbxCluster::eNormalize);
    for (int i = 0; i < 6; ++i)
      cluster->AddControlPointIndex(i, 2.0);
    skin->AddCluster(cluster);
  }
  base->AttachDeformer(skin);
  KFbxShape* shape = KFbxShape::Create(mManager, "lift");
  shape->InitControlPoints(6);
  for (int i = 0; i < 6; ++i) {
    // A shape stores full positions, not offsets, so the lift is added to the base point.
    KFbxVector4 p = base->GetControlPoints()[i];
    p[2] += 2.0;
    shape->SetControlPointAt(p, i);
  }
  ASSERT_GE(base->AttachShape(shape, "lift"), 0);

  // Each target point sits over a corner of triangle 0.
  KFbxMesh* target = MakeTarget({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  KFbxWeightedIndexMap table(6, 3);
  ASSERT_TRUE(mConverter->ComputeGeometryCorrespondence(base, target, &table, false));
  // The cast gives null both for a missing deformer and for one of another type, and the ASSERT
  // stops before it is used.
  KFbxSkin* carried = dynamic_cast<KFbxSkin*>(target->GetDeformer(0, 1));
  ASSERT_NE(carried, nullptr);
  ASSERT_EQ(carried->GetClusterCount(), 2);
  for (int c = 0; c < 2; ++c) {
    const KFbxCluster* cluster = carried->GetCluster(c);
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eTotal1);
    // Each target point lies over one corner, so it has a single link of weight 1 and appears once
    // per cluster. Base points 3 to 5 contribute nothing.
    ASSERT_EQ(cluster->GetControlPointIndexCount(), 3);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(cluster->GetControlPointWeights()[k], 0.5, 1e-12);
  }
  ASSERT_EQ(target->CountShapes(), 1);
  const KFbxShape* mapped = target->ShapeAt(0);
  ASSERT_EQ(mapped->GetControlPointsCount(), 3);
  // The height is 2, the blended position of the base shape, and not the target's own height of 1
  // plus the lift.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(mapped->GetControlPoints()[i][2], 2.0, 1e-12) << i;

  // Neither a camera, another geometry as base nor a missing table is accepted.
  KFbxWeightedIndexMap other(6, 3);
  EXPECT_FALSE(
      mConverter->ComputeGeometryCorrespondence(KFbxCamera::Create(mManager, "camera"), target, &other, false));
  EXPECT_FALSE(mConverter->ComputeGeometryCorrespondence(KFbxLine::Create(mManager, "line"), target, &other, false));
  EXPECT_FALSE(mConverter->ComputeGeometryCorrespondence(base, target, nullptr, false));
}

TEST_F(KitDeformerTransferTest, SplitControlPointsPerCorner) {
  struct Case {
    const char* name;
    std::vector<Vec> points;
    std::vector<std::vector<int>> polygons;
    int expected;
  };
  const Case cases[] = {
      {"quad on points 0..3", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, 4},
      {"two triangles sharing two points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}, 6},
  };
  for (const Case& c : cases) {
    KFbxMesh* mesh = MakeMesh(c.points, c.polygons);
    // Lists the original point of each corner before the split renumbers the polygons. For the two
    // triangles it is 0, 1, 2, 2, 1, 3.
    std::vector<int> corners;
    for (const auto& polygon : c.polygons)
      corners.insert(corners.end(), polygon.begin(), polygon.end());
    const int n = int(corners.size());
    // Normal j has z = j, so the entries differ from one another, and there is one per corner as
    // the split requires.
    std::vector<Vec> normals;
    for (int j = 0; j < n; ++j)
      normals.push_back({0, 0, double(j)});
    KFbxLayerElementNormal* element = SetNormals(mesh, KFbxLayerElement::eByPolygonVertex, normals);
    // A skin on point 1 and a target lifting every point by its index.
    KFbxSkin* skin = KFbxSkin::Create(mManager, "skin");
    KFbxCluster* cluster = KFbxCluster::Create(mManager, "bone");
    cluster->SetLinkMode(KFbxCluster::eTotal1);
    cluster->AddControlPointIndex(1, 0.5);
    skin->AddCluster(cluster);
    mesh->AttachDeformer(skin);
    KFbxShape* shape = KFbxShape::Create(mManager, "shape");
    // The shape has as many points as the mesh, and z holds the point's old index, so the split
    // shape shows which point a corner came from.
    shape->InitControlPoints(int(c.points.size()));
    for (int i = 0; i < int(c.points.size()); ++i)
      shape->SetControlPointAt(KFbxVector4(0, 0, i, 1), i);
    // The shape needs per-corner normals of its own; without them the split is refused, as the end
    // of this test shows.
    SetNormals(shape, KFbxLayerElement::eByPolygonVertex, normals);
    ASSERT_GE(mesh->AttachShape(shape, "shape"), 0);

    ASSERT_TRUE(mConverter->SplitControlPointsPerCorner(mesh)) << c.name;
    ASSERT_EQ(mesh->GetControlPointsCount(), c.expected) << c.name;
    // With one point per corner, corner j and point j are the same, so the per-corner normals can
    // now be read by control point.
    EXPECT_EQ(element->GetMappingMode(), KFbxLayerElement::eByControlPoint);
    const KFbxShape* target = mesh->ShapeAt(0);
    ASSERT_EQ(target->GetControlPointsCount(), c.expected);
    std::vector<int> skinned;
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(mesh->PolygonVertexData()[j], j) << c.name;
      for (int a = 0; a < 3; ++a)
        EXPECT_EQ(mesh->GetControlPoints()[j][a], c.points[size_t(corners[size_t(j)])][size_t(a)]) << c.name << j;
      EXPECT_EQ(target->GetControlPoints()[j][2], corners[size_t(j)]) << c.name << j;
      // Collects the new points that stem from point 1: only 1 for the quad, 1 and 4 for the two
      // triangles.
      if (corners[size_t(j)] == 1) skinned.push_back(j);
    }
    // The cluster's one entry becomes one entry per copy of the point, with the full weight 0.5 on
    // each rather than a share of it.
    ASSERT_EQ(skin->GetClusterCount(), 1);
    const KFbxCluster* carried = skin->GetCluster(0);
    ASSERT_EQ(carried->GetControlPointIndexCount(), int(skinned.size())) << c.name;
    for (size_t k = 0; k < skinned.size(); ++k) {
      EXPECT_EQ(carried->GetControlPointIndices()[k], skinned[k]);
      EXPECT_DOUBLE_EQ(carried->GetControlPointWeights()[k], 0.5);
    }
  }

  // Normals not per corner, or a target short of normals: refused, unchanged.
  KFbxMesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
  SetNormals(mesh, KFbxLayerElement::eByControlPoint, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  EXPECT_FALSE(mConverter->SplitControlPointsPerCorner(mesh));
  // Replaces the normals with six per-corner ones, so the shape without normals is the only reason
  // left for the second refusal.
  SetNormals(mesh, KFbxLayerElement::eByPolygonVertex, std::vector<Vec>(6, Vec{0, 0, 1}));
  KFbxShape* shape = KFbxShape::Create(mManager, "bare");
  shape->InitControlPoints(4);
  ASSERT_GE(mesh->AttachShape(shape, "bare"), 0);
  EXPECT_FALSE(mConverter->SplitControlPointsPerCorner(mesh));
  // A split would have given six points, and the second triangle would start at corner 3 instead
  // of point 2.
  EXPECT_EQ(mesh->GetControlPointsCount(), 4);
  EXPECT_EQ(mesh->PolygonVertexAt(1, 0), 2);
}

}  // namespace
