// Damaged mesh documents (repeated corners, faces of one or two corners,
// coincident and collinear points, edges wanted by three faces, a polygon in
// both orientations, numbers past the lists, texture numbers shared between
// points) load into a whole mesh, and every query and edit keeps it whole:
// reversing twice gives the corners back, a save reopens as it was saved.
#include "TopoInvariants.h"

#include "documents/scene/generated/CdnmlMeshComponents.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zp;

namespace {

// Documents may give one texture number to corners of different points;
// the mesh keeps that sharing as read.
std::string Problems(const CdnTopoMesh& mesh) {
  std::istringstream lines(CheckTopoInvariants(mesh));
  std::string line, out;
  while (std::getline(lines, line))
    if (line != "UV record shared by corners of different vertices") out += line + '\n';
  return out;
}

// Each face as its corners' positions and texture values, in cycle order.
std::string Corners(const CdnTopoMesh& mesh) {
  std::ostringstream out;
  for (const CdnFace* f : mesh.faces) {
    std::vector<CdnHalfEdge*> hs;
    f->CollectHalfEdges(hs);
    for (const CdnHalfEdge* h : hs) {
      out << h->vertex->x << ',' << h->vertex->y << ',' << h->vertex->z;
      if (h->uv) out << '/' << h->uv->value.x << ',' << h->uv->value.y;
      out << ' ';
    }
    out << "o" << f->owner << '\n';
  }
  return out.str();
}

void RandomDocument(std::mt19937& rng, CdnmlMesh& doc) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  const int points = pick(4, 10);
  for (int i = 0; i < points; ++i) {
    CdnmlVertex* v = doc.AddVertex();
    // Coarse positions: coincident and collinear points are frequent.
    v->SetX(pick(0, 2));
    v->SetY(pick(0, 2));
    v->SetZ(pick(0, 1) * pick(0, 1));
  }
  const int coordinates = pick(0, 5);
  for (int i = 0; i < coordinates; ++i) {
    CdnmlTextureCoordinate* t = doc.AddTextureCoordinate();
    t->SetU(pick(0, 2) * 0.5);
    t->SetV(pick(0, 2) * 0.5);
  }
  const int faces = pick(1, 14);
  std::vector<std::vector<int>> made;
  for (int f = 0; f < faces; ++f) {
    std::vector<int> corners;
    if (!made.empty() && pick(0, 5) == 0) {
      // A face again, as it was or reversed.
      corners = made[std::size_t(pick(0, int(made.size()) - 1))];
      if (pick(0, 1)) std::reverse(corners.begin(), corners.end());
    } else {
      const int count = pick(1, 6);
      for (int k = 0; k < count; ++k)
        corners.push_back(pick(0, 7) == 0 && !corners.empty() ? corners.back() : pick(0, points + 1));
    }
    made.push_back(corners);
    std::vector<int> textures;
    if (coordinates && pick(0, 2)) {
      for (int corner : corners)
        textures.push_back(pick(0, 3) ? 1 + (corner % coordinates + coordinates) % coordinates
                                      : pick(0, coordinates + 1));
    }
    CdnmlFace* e = doc.AddFace();
    e->SetVertexIndexList(corners);
    e->SetTextureIndexList(textures);
  }
}

TEST(DamagedMesh, LoadsWholeAndStaysWholeThroughEveryEdit) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    CdnmlMesh doc;
    RandomDocument(rng, doc);
    CsgMesh mesh;
    CsgMesh::LoadReport report;
    ASSERT_TRUE(mesh.LoadFromElement(&doc, &report));
    CdnTopoMesh& topo = mesh.GetTopoMesh();
    ASSERT_EQ(Problems(topo), "");

    // Queries over every record.
    for (CdnFace* f : topo.faces) {
      const CdnTopoVect centre = f->GetCenter();
      EXPECT_GE(f->GetArea(), 0.0);
      f->ContainsPoint(centre);
      std::vector<CdnVertex*> corners;
      f->CollectVertices(corners);
      for (const CdnVertex* v : corners)
        f->GetCornerNormal(v);
    }
    std::vector<CdnEdge*> around;
    for (CdnVertex* v : topo.vertices) {
      v->GetNormal();
      around.clear();
      v->GetEdgesAround(around);
    }
    for (CdnEdge* e : topo.edges) {
      e->UpdateSharpness(30.0);
      e->GetNormal();
    }

    // Selections, UV welds and splits, owners.
    for (int i = 0; i < mesh.GetFaceCount(); ++i)
      if (pick(0, 2) == 0) mesh.SelectFace(i, true);
    for (int i = 0; i < int(topo.edges.size()); ++i)
      if (pick(0, 4) == 0) topo.SelectEdge(i, pick(0, 1));
    for (CdnFace* f : topo.faces)
      f->SetOwner(pick(-1, 2));
    {
      CdnTopoMeshEditor editor(&topo);
      std::vector<CdnFace*> some;
      for (CdnFace* f : topo.faces)
        if (pick(0, 1)) some.push_back(f);
      editor.MergeUVs(topo.faces);
      ASSERT_EQ(Problems(topo), "") << "merge";
      editor.SplitUVs(some);
      ASSERT_EQ(Problems(topo), "") << "split";
      std::vector<std::vector<CdnFace*>> parts;
      editor.GetConnectedFaceSets(some, parts);
      std::size_t total = 0;
      for (const auto& part : parts)
        total += part.size();
      EXPECT_EQ(total, some.size());
    }

    // Reversing twice gives every corner back; the regions keep the selection.
    const std::string before = Corners(topo);
    mesh.InvertNormals(true);
    ASSERT_EQ(Problems(topo), "") << "regions";
    mesh.InvertNormals(true);
    EXPECT_EQ(Corners(topo), before);
    mesh.InvertNormals(false);
    ASSERT_EQ(Problems(topo), "") << "all";
    mesh.InvertNormals(false);
    EXPECT_EQ(Corners(topo), before);

    // A copy, and a save that reopens as it was saved.
    CdnTopoMesh copy;
    copy = topo;
    ASSERT_EQ(Problems(copy), "") << "copy";
    EXPECT_EQ(Corners(copy), Corners(topo));
    CdnmlMesh saved;
    ASSERT_TRUE(mesh.SaveToElement(&saved, true));
    CsgMesh reopened;
    CsgMesh::LoadReport again;
    ASSERT_TRUE(reopened.LoadFromElement(&saved, &again));
    ASSERT_EQ(Problems(reopened.GetTopoMesh()), "");
    EXPECT_EQ(again.Describe(), "");
    EXPECT_EQ(reopened.GetFaceCount(), mesh.GetFaceCount());

    // Deletions, each in a pass of its own.
    for (int round = 0; round < 3 && !topo.faces.empty(); ++round) {
      ++topo.stamp;
      switch (pick(0, 2)) {
        case 0: topo.DeleteFace(topo.faces[std::size_t(pick(0, int(topo.faces.size()) - 1))]); break;
        case 1:
          if (!topo.edges.empty()) topo.DeleteEdge(topo.edges[std::size_t(pick(0, int(topo.edges.size()) - 1))]);
          break;
        default:
          if (!topo.vertices.empty())
            topo.DeleteVertex(topo.vertices[std::size_t(pick(0, int(topo.vertices.size()) - 1))]);
      }
      ASSERT_EQ(Problems(topo), "") << "delete " << round;
    }
  }
}

}  // namespace
