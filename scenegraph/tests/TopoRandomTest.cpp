// Seeded random sequences of building, deleting and editing steps, with the
// invariant checker run after every step.
#include "TopoInvariants.h"
#include "scenegraph/halfedge/CdnTopoMeshEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <unordered_set>

using namespace zp;

namespace {

class RandomSteps {
public:
  explicit RandomSteps(unsigned seed) : m_rng(seed) {}

  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_rng); }
  double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_rng); }

  template <class T> std::vector<T*> Some(const std::vector<T*>& list, int most) {
    std::vector<T*> out;
    if (list.empty()) return out;
    const int count = 1 + Pick(most);
    for (int i = 0; i < count; ++i)
      out.push_back(list[Pick(static_cast<int>(list.size()))]);
    return out;
  }

  // One step on the mesh; returns its description.
  std::string Step(CdnTopoMesh& mesh) {
    std::ostringstream what;
    CdnTopoMeshEditor editor(&mesh);
    const std::size_t vertexCount = mesh.vertices.size();
    const CdnTopoVect shift(Real(-5, 5), Real(-5, 5), Real(-5, 5));
    auto moveNew = [&] {
      for (std::size_t i = vertexCount; i < mesh.vertices.size(); ++i) {
        mesh.vertices[i]->x += shift.x;
        mesh.vertices[i]->y += shift.y;
        mesh.vertices[i]->z += shift.z;
      }
    };
    switch (Pick(16)) {
      case 0: {
        const int c = 1 + Pick(4), r = 1 + Pick(4);
        what << "grid " << c << "x" << r;
        EXPECT_TRUE(CdnTopoMeshCreator(&mesh).CreateGrid(static_cast<float>(Real(0.5, 3)), c, r));
        moveNew();
        break;
      }
      case 1: {
        const int a = 1 + Pick(3), b = 1 + Pick(3), c = 1 + Pick(3);
        what << "box " << a << " " << b << " " << c;
        EXPECT_TRUE(CdnTopoMeshCreator(&mesh).CreateBox(static_cast<float>(Real(0.5, 3)), a, b, c));
        moveNew();
        break;
      }
      case 2:
        what << "cube";
        CdnTopoMeshCreator(&mesh).CreateCube(1.0f, 2.0f, 3.0f);
        moveNew();
        break;
      case 3:
        what << "face over vertices";
        AddFace(mesh, Pick(2) == 0);
        break;
      case 4: {
        what << "face deletions";
        ++mesh.stamp;
        auto doomed = Some(mesh.faces, 4);
        std::unordered_set<CdnFace*> unique(doomed.begin(), doomed.end());
        if (Pick(2)) {
          mesh.DeleteFaces(doomed);
        } else {
          // One by one: a deleted face is not touched again.
          for (CdnFace* f : std::vector<CdnFace*>(unique.begin(), unique.end()))
            mesh.DeleteFace(f);
        }
        break;
      }
      case 5: {
        what << "edge deletions";
        ++mesh.stamp;
        auto doomed = Some(mesh.edges, 3);
        if (Pick(2)) {
          mesh.DeleteEdges(doomed);
        } else {
          // A deleted edge may take others along: look each one up again.
          std::unordered_set<CdnEdge*> unique(doomed.begin(), doomed.end());
          for (CdnEdge* e : unique)
            if (mesh.IndexOfEdge(e) >= 0) mesh.DeleteEdge(e);
        }
        break;
      }
      case 6: {
        what << "vertex deletions";
        ++mesh.stamp;
        auto doomed = Some(mesh.vertices, 3);
        if (Pick(2)) {
          mesh.DeleteVertices(doomed);
        } else {
          std::unordered_set<CdnVertex*> unique(doomed.begin(), doomed.end());
          for (CdnVertex* v : unique)
            if (mesh.IndexOfVertex(v) >= 0) mesh.DeleteVertex(v);
        }
        break;
      }
      case 7: {
        what << "flip all";
        std::vector<CdnTopoVect> normals;
        for (const CdnFace* f : mesh.faces)
          normals.push_back(f->GetNormal());
        EXPECT_EQ(editor.FlipAllFaces(), 0);
        for (std::size_t i = 0; i < normals.size(); ++i) {
          const CdnTopoVect n = mesh.faces[i]->GetNormal();
          EXPECT_NEAR(n.Dot(normals[i]), -normals[i].Dot(normals[i]), 1e-9);
        }
        break;
      }
      case 8: {
        what << "flip selected regions";
        for (CdnFace* f : Some(mesh.faces, 2))
          mesh.SelectFace(mesh.IndexOfFace(f), 1);
        EXPECT_EQ(editor.FlipSelectedRegions(), 0);
        mesh.ClearSelection();
        break;
      }
      case 9:
        what << "merge uvs";
        EXPECT_EQ(editor.MergeUVs(Some(mesh.faces, 8)), 0);
        break;
      case 10:
        what << "split uvs";
        EXPECT_EQ(editor.SplitUVs(Some(mesh.faces, 4)), 0);
        break;
      case 11: {
        what << "connected sets";
        auto some = Some(mesh.faces, 10);
        std::sort(some.begin(), some.end());
        some.erase(std::unique(some.begin(), some.end()), some.end());
        std::vector<std::vector<CdnFace*>> sets;
        EXPECT_TRUE(editor.GetConnectedFaceSets(some, sets));
        std::vector<CdnFace*> all;
        for (const auto& set : sets)
          all.insert(all.end(), set.begin(), set.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, some);
        for (const CdnFace* f : mesh.faces)
          EXPECT_EQ(f->stamp, mesh.stamp);
        break;
      }
      case 12: {
        what << "copy";
        CdnTopoMesh copy;
        copy = mesh;
        EXPECT_EQ(CheckTopoInvariants(copy), "");
        EXPECT_EQ(copy.faces.size(), mesh.faces.size());
        mesh = copy;
        break;
      }
      case 13:
        what << "sharpness";
        for (CdnEdge* e : Some(mesh.edges, 10))
          e->UpdateSharpness(Real(0, 90));
        break;
      case 14: {
        // A face-less edge between two vertices, as a line has.
        what << "bare edge";
        std::vector<CdnVertex*> used;
        for (CdnVertex* v : mesh.vertices)
          if (!v->halfEdges.empty()) used.push_back(v);
        if (used.size() >= 2) {
          CdnVertex *a = used[Pick(static_cast<int>(used.size()))], *b = used[Pick(static_cast<int>(used.size()))];
          if (a != b) CdnTopoMeshAPI(&mesh).MakeEdge(a, b);
        }
        break;
      }
      default: {
        what << "selection";
        for (int i = 0; i < 3; ++i) {
          mesh.SelectFace(Pick(static_cast<int>(mesh.faces.size()) + 1) - 1, static_cast<std::uint8_t>(Pick(2)));
          mesh.SelectEdge(Pick(static_cast<int>(mesh.edges.size()) + 1) - 1, static_cast<std::uint8_t>(Pick(2)));
        }
        break;
      }
    }
    return what.str();
  }

private:
  // A triangle or quad over fresh corners and corners already in the mesh;
  // fresh corners no face took are freed here.
  void AddFace(CdnTopoMesh& mesh, bool withUVs) {
    std::vector<CdnVertex*> used;
    for (CdnVertex* v : mesh.vertices)
      if (!v->halfEdges.empty()) used.push_back(v);
    const int sides = 3 + Pick(2);
    std::vector<CdnVertex*> corners, fresh;
    for (int i = 0; i < sides; ++i) {
      if (!used.empty() && Pick(2)) {
        corners.push_back(used[Pick(static_cast<int>(used.size()))]);
      } else {
        fresh.push_back(new CdnVertex(Real(-3, 3), Real(-3, 3), Real(-3, 3)));
        corners.push_back(fresh.back());
      }
    }
    CdnTopoMeshAPI api(&mesh);
    if (withUVs) {
      std::vector<CdnUV*> uvs;
      for (CdnVertex* v : corners)
        uvs.push_back(new CdnUV({v->x, v->y, 0}));
      if (api.MakeFace(corners, uvs)) {
        mesh.uvs.insert(mesh.uvs.end(), uvs.begin(), uvs.end());
      } else {
        for (CdnUV* uv : uvs)
          delete uv;
      }
    } else {
      api.MakeFace(corners);
    }
    for (CdnVertex* v : fresh)
      if (mesh.IndexOfVertex(v) < 0) delete v;
  }

  std::mt19937 m_rng;
};

}  // namespace

class TopoRandomSequence : public ::testing::TestWithParam<unsigned> {};

TEST_P(TopoRandomSequence, InvariantsHoldAfterEveryStep) {
  const std::size_t liveBefore = LiveTopoRecords();
  {
    RandomSteps steps(GetParam());
    CdnTopoMesh mesh;
    CdnTopoMeshCreator(&mesh).CreateBox(2.0f, 2, 1, 1);
    for (int i = 0; i < 150; ++i) {
      const std::string what = steps.Step(mesh);
      const std::string broken = CheckTopoInvariants(mesh);
      ASSERT_EQ(broken, "") << "after step " << i << ": " << what;
    }
  }
  EXPECT_EQ(LiveTopoRecords(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TopoRandomSequence, ::testing::Range(1u, 13u));
