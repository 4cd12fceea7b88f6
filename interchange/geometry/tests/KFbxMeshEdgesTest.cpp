// Mesh edges: building, ends and searches, assignment, removal with the
// by-edge layer elements, connectivity; and the edge set of a random mesh
// against a reference computed by a script from the same polygons.

#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

KFbxMesh* KitEdgeMesh(KFbxKitManager* manager, int points, const std::vector<std::vector<int>>& polygons) {
  KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
  mesh->InitControlPoints(points);
  for (const auto& polygon : polygons) {
    mesh->BeginPolygon();
    for (int point : polygon)
      mesh->AddPolygon(point);
    mesh->FinishPolygon();
  }
  return mesh;
}

}  // namespace

using KitMeshEdgesTest = KitGeometryTest;

TEST_F(KitMeshEdgesTest, QuadAndTwoTriangles) {
  KFbxMesh* quad = KitEdgeMesh(mManager, 4, {{0, 1, 2, 3}});
  quad->RebuildEdges();
  ASSERT_EQ(quad->EdgeCount(), 4);
  for (int e = 0; e < 4; ++e)
    EXPECT_EQ(quad->GetEdgeData()[e], e);
  int s = 0, t = 0;
  quad->EdgeEnds(3, s, t);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(t, 0);
  quad->EdgeEnds(4, s, t);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(quad->EdgePolygon(2), 0);
  EXPECT_EQ(quad->EdgePolygon(4), -1);

  KFbxMesh* pair = KitEdgeMesh(mManager, 4, {{0, 1, 2}, {2, 1, 3}});
  pair->RebuildEdges();
  ASSERT_EQ(pair->EdgeCount(), 5);
  const int expected[5] = {0, 1, 2, 4, 5};
  for (int e = 0; e < 5; ++e)
    EXPECT_EQ(pair->GetEdgeData()[e], expected[e]);
  int reversed = -1;
  EXPECT_EQ(pair->FindEdge(2, 1, reversed), 1);
  EXPECT_EQ(reversed, 1);
  EXPECT_EQ(pair->FindEdge(1, 2, reversed), 1);
  EXPECT_EQ(reversed, 0);
  EXPECT_EQ(pair->FindEdge(0, 3, reversed), -1);
  EXPECT_EQ(pair->FindEdge(0, 9, reversed), -1);
  EXPECT_EQ(pair->FindEdge(0, 1, reversed, 6), -1);
  EXPECT_EQ(pair->FindSideEdge(1, 0), 1);
  EXPECT_EQ(pair->FindSideEdge(1, 3), -1);

  // The wrap cache gives the same ends.
  pair->BuildWrapCache();
  pair->EdgeEnds(2, s, t);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(t, 0);
  pair->DropWrapCache();

  KFbxGeometryArray<int32_t> edgePolygons, edgeOffsets, polygonEdges, polygonOffsets;
  pair->BuildEdgeConnectivity(edgePolygons, edgeOffsets, polygonEdges, polygonOffsets);
  ASSERT_EQ(edgeOffsets.GetCount(), 6);
  EXPECT_EQ(edgeOffsets[2] - edgeOffsets[1], 2);  // the shared side
  EXPECT_EQ(polygonOffsets[2], 6);
  EXPECT_FALSE(pair->IsEdgeEditingOpen());
}

TEST_F(KitMeshEdgesTest, AssignAndAppend) {
  for (bool editing : {false, true}) {
    KFbxMesh* pair = KitEdgeMesh(mManager, 5, {{0, 1, 2}, {2, 1, 3}});
    pair->RebuildEdges();
    if (editing) pair->OpenEdgeEditing();
    // The editing caches keep the other end of the last edge from each point:
    // 0-1 is known to both forms.
    EXPECT_EQ(pair->AssignEdge(0, 0, 1, true), -2) << editing;
    EXPECT_EQ(pair->AssignEdge(0, 1, 9, false), -1) << editing;
    EXPECT_EQ(pair->AssignEdge(7, 1, 2, false), -1) << editing;
    // 0-3 is no polygon side.
    EXPECT_EQ(pair->AppendEdge(0, 3, false), -1) << editing;
    EXPECT_EQ(pair->EdgeCount(), 5);
    EXPECT_EQ(pair->AppendEdge(0, 1, true), -1) << editing;
    EXPECT_EQ(pair->AppendSideEdge(0, 0), -1) << editing;
    // Re-pointing edge 0 to side 1-0 of the first triangle.
    EXPECT_EQ(pair->AssignEdge(0, 1, 0, false), 0) << editing;
    EXPECT_EQ(pair->GetEdgeData()[0], 0);
    pair->CloseEdgeEditing();
    pair->ResizeEdges(2);
    EXPECT_EQ(pair->AppendSideEdge(1, 2), 2);
    EXPECT_EQ(pair->GetEdgeData()[2], 5);
  }
}

// Removal lists are sorted and freed of repeats; every by-edge element of
// layer 0 loses the same entries.
TEST_F(KitMeshEdgesTest, RemoveEdgesFromByEdgeElements) {
  const std::vector<std::vector<int32_t>> lists = {{1, 3}, {3, 1}, {3, 1, 3}};
  for (const auto& list : lists) {
    KFbxMesh* pair = KitEdgeMesh(mManager, 4, {{0, 1, 2}, {2, 1, 3}});
    pair->RebuildEdges();
    KFbxLayer* layer = pair->GetLayer(0);
    KFbxLayerElementSmoothing* smoothing = pair->CreateElementSmoothing();
    smoothing->SetMappingMode(KFbxLayerElement::eByEdge);
    KFbxLayerElementCrease* crease = pair->CreateElementEdgeCrease();
    crease->SetMappingMode(KFbxLayerElement::eByEdge);
    crease->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    const KFbxDataType types[2] = {KFbxGetBuiltInDataType(eDTInteger), KFbxGetBuiltInDataType(eDTNumber)};
    const char* names[2] = {"id", "weight"};
    KFbxLayerElementUserData* user = KFbxLayerElementUserData::Create(pair, "user", 7, 2, types, names);
    user->SetMappingMode(KFbxLayerElement::eByEdge);
    layer->SetUserData(user);
    for (int e = 0; e < 5; ++e) {
      const int32_t value = 10 + e;
      smoothing->GetDirectArray().Add(&value, 10);
      crease->GetIndexArray().Add(&value, 10);
      user->GetColumn(0)->Add(&value, 10);
      const double weight = e * 0.5;
      user->GetColumn(1)->Add(&weight, 12);
    }
    ASSERT_EQ(pair->RemoveEdges(list.data(), int(list.size())), 2);
    ASSERT_EQ(pair->EdgeCount(), 3);
    const int kept[3] = {0, 2, 4};
    for (int e = 0; e < 3; ++e) {
      EXPECT_EQ(smoothing->GetDirectArray().GetIntAt(e), 10 + kept[e]);
      EXPECT_EQ(crease->GetIndexArray().GetIntAt(e), 10 + kept[e]);
      EXPECT_EQ(user->GetInt(0, e), 10 + kept[e]);
      EXPECT_EQ(user->GetDouble(1, e), kept[e] * 0.5);
    }
    EXPECT_EQ(pair->GetEdgeData()[1], 2);
  }
  KFbxMesh* pair = KitEdgeMesh(mManager, 4, {{0, 1, 2}, {2, 1, 3}});
  pair->RebuildEdges();
  const int32_t beyond[1] = {5};
  EXPECT_EQ(pair->RemoveEdges(beyond, 1), -1);
  KFbxMesh* bare = KFbxMesh::Create(mManager, "bare");
  EXPECT_EQ(bare->RemoveEdges(beyond, 0), -1);
}

// 2,000 random polygons of 3 to 6 corners over 500 points: the edge set
// equals the reference script's, in order of first appearance.
TEST_F(KitMeshEdgesTest, RandomMeshMatchesReferenceScript) {
  std::mt19937 random(1234);
  std::vector<std::vector<int>> polygons;
  for (int p = 0; p < 2000; ++p) {
    const int size = 3 + int(random() % 4);
    std::vector<int> polygon;
    while (int(polygon.size()) < size) {
      const int point = int(random() % 500);
      if (std::find(polygon.begin(), polygon.end(), point) == polygon.end()) polygon.push_back(point);
    }
    polygons.push_back(polygon);
  }
  KFbxMesh* mesh = KitEdgeMesh(mManager, 500, polygons);
  mesh->RebuildEdges();

  // The two files live in a new folder of the test's own, so that a file or
  // link of the same name made beforehand by someone else is neither written
  // through nor removed.
  std::string folder = testing::TempDir() + "kit_edges_XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string base = folder + "/edges";
  {
    std::ofstream out(base + ".in");
    for (const auto& polygon : polygons) {
      for (int point : polygon)
        out << point << ' ';
      out << '\n';
    }
  }
  const std::string command = DN_PYTHON3 " " DN_TEST_DATA_DIR "/undirected_edges.py " + base + ".in " + base + ".out";
  const int status = std::system(command.c_str());
  std::vector<std::array<int, 3>> reference;
  {
    std::ifstream in(base + ".out");
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      std::istringstream fields(line);
      std::array<int, 3> row{};
      fields >> row[0] >> row[1] >> row[2];
      reference.push_back(row);
    }
  }
  std::remove((base + ".in").c_str());
  std::remove((base + ".out").c_str());
  ::rmdir(folder.c_str());
  ASSERT_EQ(status, 0);
  ASSERT_EQ(mesh->EdgeCount(), int(reference.size()));
  for (int e = 0; e < mesh->EdgeCount(); ++e) {
    int s, t;
    mesh->EdgeEnds(e, s, t);
    ASSERT_EQ(mesh->GetEdgeData()[e], reference[size_t(e)][0]) << e;
    ASSERT_EQ(s, reference[size_t(e)][1]) << e;
    ASSERT_EQ(t, reference[size_t(e)][2]) << e;
  }
}
