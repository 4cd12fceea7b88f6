// The generic scene translator: output paths, version order, object groups
// and pivots, mapping groups and the default material, shots and locators.
#include "documents/scene/generated/CdnmlElements.h"
#include "translators/base/CGenericTranslator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zp;

namespace {

class ProbeTranslator : public CGenericTranslator {
public:
  int Export(CdnmlDocument* document, const CdnString& path, const TranslatorContent& content) override {
    return Init(document, path, content);
  }
  CdnString GetExtension() const override { return CdnString(u".fbx"); }
  using CGenericTranslator::CheckMeshFileValues;
};

TEST(GenericTranslatorPaths, ForceExtensionReplacesOnlyADifferentExtension) {
  const struct {
    const char16_t* path;
    const char16_t* expected;
  } cases[] = {
      {u"scene.FBX", u"scene.fbx"},
      {u"scene", u"scene.fbx"},
      {u"scene.fbx", u"scene.fbx"},
      {u"/a/b.c/scene", u"/a/b.c/scene.fbx"},
      {u"/out/model.tar.gz", u"/out/model.tar.fbx"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CGenericTranslator::ForceExtension(CdnString(c.path), CdnString(u".fbx")).ToUtf8(),
              CdnString(c.expected).ToUtf8());
}

TEST(GenericTranslatorVersions, CompareByNumericComponents) {
  const struct {
    const char16_t *a, *b;
    int order;
  } cases[] = {{u"1.3.10", u"1.3.3", 1}, {u"1.3.2", u"1.3.3", -1}, {u"1.4.10", u"1.3.3", 1},
               {u"1.3.3", u"1.3.3", 0},  {u"1.3", u"1.3.0", 0},    {u"", u"1.3.3", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(CGenericTranslator::CompareVersions(CdnString(c.a), CdnString(c.b)), c.order)
        << CdnString(c.a).ToUtf8() << " vs " << CdnString(c.b).ToUtf8();
}

CdnmlSceneObject* MeshObject(CdnmlSceneObject* o, int id, int faces) {
  o->SetId(id);
  CdnmlMesh* mesh = o->AddMesh();
  CdnmlVertex* v = mesh->AddVertex();
  v->SetX(1);
  v->SetY(2);
  v->SetZ(3);
  for (int f = 0; f < faces; ++f)
    mesh->AddFace()->SetVertexIndexList({1, 1, 1});
  return o;
}

TEST(GenericTranslatorContent, InitKeepsTheContentAskedFor) {
  CdnmlDocument doc;
  doc.CreateProject();
  ProbeTranslator t;
  EXPECT_FALSE(t.GetContent().meshes);
  t.Export(&doc, CdnString(u"x.fbx"), {.meshes = false, .cameras = false, .reserved6 = false});
  const TranslatorContent& c = t.GetContent();
  EXPECT_FALSE(c.meshes);
  EXPECT_TRUE(c.reserved2);
  EXPECT_TRUE(c.geometry);
  EXPECT_FALSE(c.cameras);
  EXPECT_TRUE(c.reserved5);
  EXPECT_FALSE(c.reserved6);
}

TEST(GenericTranslatorScene, GroupsArePreOrderAndPivotsKeepWorldPositions) {
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  CdnmlSceneObject* a = MeshObject(p->AddSceneObject(), 1, 1);
  a->SetName(CdnString(u"a"));
  CdnmlRotationPivot* rp = a->AddTransform()->AddRotationPivot();
  rp->SetX(5);
  rp->SetY(0);
  rp->SetZ(0);
  CdnmlSceneObject* child = MeshObject(a->AddSceneObject(), 2, 1);
  child->AddTransform()->AddTranslation()->SetY(10);
  p->AddSceneObject()->SetName(CdnString(u"b"));
  ProbeTranslator t;
  t.Export(&doc, CdnString(u"/out/x"), TranslatorContent{});
  EXPECT_EQ(t.GetOutputPath().ToUtf8(), "/out/x.fbx");
  ASSERT_EQ(t.GetGroupCount(), 4u);  // document, a, a's child, b
  EXPECT_EQ(t.GetGroupName(0).ToUtf8(), "Root");
  EXPECT_EQ(t.GetGroupName(1).ToUtf8(), "a");
  EXPECT_EQ(t.GetGroupObject(2), child);
  EXPECT_EQ(t.GetGroupName(3).ToUtf8(), "b");
  EXPECT_EQ(t.GetChildGroups(0), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(t.GetChildGroups(1), (std::vector<std::size_t>{2}));
  // The pivot moves the vertices by -rp and the matrix by +rp.
  EXPECT_EQ(a->GetMesh()->GetVertex(0)->GetX(), 1 - 5);
  const auto world = t.GetWorldVertices();
  ASSERT_EQ(world.size(), 2u);
  EXPECT_EQ(world[0], (std::array<double, 3>{1, 2, 3}));
  // The child's vertex: its translation, and the parent's pivot correction
  // cancelled by the parent's matrix.
  EXPECT_EQ(world[1], (std::array<double, 3>{1, 12, 3}));
  EXPECT_EQ(t.GetMeshObjectCount(), 2u);
  EXPECT_EQ(t.GetObjectCount(), 3u);
  EXPECT_TRUE(t.HasMesh(0));
  EXPECT_FALSE(t.HasMesh(2));
}

template <class T> void SetXyz(T* e, double x, double y, double z) {
  e->SetX(x);
  e->SetY(y);
  e->SetZ(z);
}

// The whole transform chain: translation, rotation compensation, the
// rotation (or the rotation axis) about the rotation pivot carried through
// the scaling part, scaling compensation and scaling about its pivot. A
// vertex (3, 0, 0) of the object: (5, 1, 0) after the scaling part, turned a
// quarter about z round the carried pivot (1, 3, 0) to (3, 7, 0), then moved
// by (0, 0, 4) and (10, 0, 0). A child without transform inherits the chain
// without the parent's trailing pivot terms, so its vertex (3, 0, 0) ends
// at the same place.
TEST(GenericTranslatorScene, TheTransformChainOfPivotsAndCompensations) {
  for (bool axis : {false, true}) {
    SCOPED_TRACE(axis ? "rotation axis" : "rotation");
    CdnmlDocument doc;
    CdnmlProject* p = doc.CreateProject();
    CdnmlSceneObject* o = p->AddSceneObject();
    CdnmlMesh* mesh = o->AddMesh();
    SetXyz(mesh->AddVertex(), 3, 0, 0);
    CdnmlTransform* xf = o->AddTransform();
    SetXyz(xf->AddTranslation(), 10, 0, 0);
    if (axis)
      SetXyz(xf->AddRotationAxis(), 0, 0, 90);
    else
      SetXyz(xf->AddRotation(), 0, 0, 90);
    SetXyz(xf->AddScaling(), 2, 2, 2);
    SetXyz(xf->AddRotationPivot(), 1, 1, 0);
    SetXyz(xf->AddRotationCompensation(), 0, 0, 4);
    SetXyz(xf->AddScalingPivot(), 1, 0, 0);
    SetXyz(xf->AddScalingCompensation(), 0, 1, 0);
    CdnmlSceneObject* child = o->AddSceneObject();
    SetXyz(child->AddMesh()->AddVertex(), 3, 0, 0);
    ProbeTranslator t;
    t.Export(&doc, CdnString(u"x.fbx"), TranslatorContent{});
    const auto world = t.GetWorldVertices();
    ASSERT_EQ(world.size(), 2u);
    for (const auto& v : world) {
      EXPECT_NEAR(v[0], 13, 1e-9);
      EXPECT_NEAR(v[1], 7, 1e-9);
      EXPECT_NEAR(v[2], 4, 1e-9);
    }
    // The object's vertex relative to its rotation pivot, turned back by the
    // rotation axis; the child's stays as written.
    const CdnmlVertex* own = mesh->GetVertex(0);
    EXPECT_NEAR(own->GetX(), axis ? -1 : 2, 1e-9);
    EXPECT_NEAR(own->GetY(), axis ? -2 : -1, 1e-9);
    EXPECT_NEAR(own->GetZ(), 0, 1e-9);
    EXPECT_EQ(child->GetMesh()->GetVertex(0)->GetX(), 3);
  }
}

// Mesh objects: the top-level ones first, then per top-level object the mesh
// objects below it, the children of one object before their own children.
// Object ids name a top-level object or a direct child of one (each
// top-level object before its children); deeper objects are not found.
TEST(GenericTranslatorScene, MeshObjectOrderAndIdLookUp) {
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  CdnmlSceneObject* a = MeshObject(p->AddSceneObject(), 1, 1);
  CdnmlSceneObject* b = MeshObject(p->AddSceneObject(), 7, 1);
  CdnmlSceneObject* a1 = MeshObject(a->AddSceneObject(), 7, 1);
  CdnmlSceneObject* a2 = MeshObject(a->AddSceneObject(), 3, 1);
  CdnmlSceneObject* a1a = MeshObject(a1->AddSceneObject(), 9, 1);
  CdnmlSceneObject* b1 = MeshObject(b->AddSceneObject(), 4, 1);
  ProbeTranslator t;
  t.Export(&doc, CdnString(u"x.fbx"), TranslatorContent{});
  const std::vector<CdnmlSceneObject*> meshObjects{a, b, a1, a2, a1a, b1};
  ASSERT_EQ(t.GetMeshObjectCount(), meshObjects.size());
  for (std::size_t i = 0; i < meshObjects.size(); ++i)
    EXPECT_EQ(t.GetMeshObject(i), meshObjects[i]) << i;
  const std::vector<CdnmlSceneObject*> groups{nullptr, a, a1, a1a, a2, b, b1};
  ASSERT_EQ(t.GetGroupCount(), groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g)
    EXPECT_EQ(t.GetGroupObject(g), groups[g]) << g;
  EXPECT_EQ(t.FindSceneObjectById(7), a1);
  EXPECT_EQ(t.FindSceneObjectById(4), b1);
  EXPECT_EQ(t.FindSceneObjectById(9), nullptr);
  // Before 1.3.3 an id is a position in the mesh-object list.
  p->SetVersion(CdnString(u"1.3.2"));
  EXPECT_EQ(t.FindSceneObjectById(4), a1a);
  EXPECT_EQ(t.FindSceneObjectById(6), nullptr);
}

TEST(GenericTranslatorScene, RotationsTurnAboutXThenYThenZ) {
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  CdnmlSceneObject* o = MeshObject(p->AddSceneObject(), 1, 1);
  CdnmlRotation* r = o->AddTransform()->AddRotation();
  r->SetX(90);
  r->SetZ(90);
  ProbeTranslator t;
  t.Export(&doc, CdnString(u"x.fbx"), TranslatorContent{});
  // (1, 2, 3): about X by 90 -> (1, -3, 2); about Z by 90 -> (3, 1, 2).
  const auto v = t.GetWorldVertices()[0];
  EXPECT_NEAR(v[0], 3, 1e-9);
  EXPECT_NEAR(v[1], 1, 1e-9);
  EXPECT_NEAR(v[2], 2, 1e-9);
}

// Mapping group 7 names faces 1 and 2 of one object: by its id from 1.3.3 on,
// by its 1-based mesh-object position before.
struct MappingCase {
  const char16_t* version;
  int objectReference;
};

TEST(GenericTranslatorMaterials, MappingGroupsAndTheDefaultMaterial) {
  const MappingCase cases[] = {{u"1.3.2", 2}, {u"1.3.3", 20}, {u"1.4.10", 20}};
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(CdnString(c.version).ToUtf8());
    CdnmlDocument doc;
    CdnmlProject* p = doc.CreateProject();
    p->SetVersion(CdnString(c.version));
    MeshObject(p->AddSceneObject(), 10, 3);
    CdnmlSceneObject* second = MeshObject(p->AddSceneObject(), 20, 2);
    CdnmlMaterial* m = p->AddMaterial();
    m->SetId(7);
    doc.RegisterMaterial(7, m);
    CdnmlMappingGroup* g = p->AddMappingGroup();
    g->SetMaterialId(7);
    CdnmlFaceGroup* fg = g->AddFaceGroup();
    fg->SetObject(c.objectReference);
    fg->SetFaceIndexList({1, 2});
    ProbeTranslator t;
    t.Export(&doc, CdnString(u"x.fbx"), TranslatorContent{});
    // The second mesh is covered by material 7; the first gets the default
    // material (id 8) for all three faces.
    ASSERT_EQ(second->GetMesh()->GetMaterialGroupCount(), 1u);
    EXPECT_EQ(second->GetMesh()->GetMaterialGroup(0)->GetMaterialId(), 7);
    const CdnmlMesh* first = p->GetSceneObject(0)->GetMesh();
    ASSERT_EQ(first->GetMaterialGroupCount(), 1u);
    EXPECT_EQ(first->GetMaterialGroup(0)->GetMaterialId(), 8);
    EXPECT_EQ(first->GetMaterialGroup(0)->GetFaceIndexList(), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(p->GetMaterialCount(), 2u);
    EXPECT_EQ(p->GetMaterial(1)->GetName().ToUtf8(), "Default Material");
    EXPECT_EQ(p->GetMaterial(1)->GetColor()->GetRed(), 128);
    EXPECT_EQ(t.GetUsedMaterials().size(), 2u);
  }
}

TEST(GenericTranslatorScene, AccessorsAnswerDefaultsOutOfRange) {
  CdnmlDocument doc;
  CdnmlProject* p = doc.CreateProject();
  CdnmlLocator* l = p->AddLocator();
  l->SetName(CdnString(u"no position"));
  p->AddShot()->AddCameraFrame()->SetFov(90);
  ProbeTranslator t;
  t.Export(&doc, CdnString(u"x.fbx"), TranslatorContent{});
  EXPECT_EQ(t.GetGroupLocatorCount(0), 1u);
  EXPECT_FALSE(t.HasLocatorPosition(0, 0));
  EXPECT_EQ(t.GetLocatorPosition(0, 0), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(t.GetGroupLocator(0, 5), nullptr);
  EXPECT_EQ(t.GetGroupLocatorCount(9), 0u);
  EXPECT_EQ(t.GetFrameCount(1), -1);
  EXPECT_EQ(t.GetFrameCount(0), 1);
  EXPECT_EQ(t.GetCameraName(0).ToUtf8(), "dnCamera");
  EXPECT_EQ(t.GetCameraImageSize(0), (std::array<double, 2>{640, 480}));
  EXPECT_EQ(t.GetCameraFilmBack(0), (std::array<double, 2>{32, 24}));
  EXPECT_NEAR(t.GetFrameFocalLength(0, 0), 16, 1e-9);  // film back 32 mm, 90 degrees
  EXPECT_EQ(t.GetFrameRate(), 0.0);
  EXPECT_EQ(t.GetLinearUnit(), 0);
  EXPECT_EQ(t.GetUpAxis(), 0);
}

TEST(GenericTranslatorShots, ClipRangeAlongTheFirstFramesViewingAxis) {
  struct Case {
    const char* name;
    std::vector<double> locatorZ;  // project locators at (0, 0, z)
    std::vector<double> shotZ;     // one single-frame shot per entry, at (0, 0, z)
    double nearDistance, farDistance;
  };
  const Case cases[] = {
      {"locators widen by half the range", {-2, -10}, {0}, 0, 14},
      {"nothing to measure", {}, {0}, 0, 10000000000.0},
      {"the other shot's position", {}, {0, -4}, 4, 4},
      {"locators and another shot", {-6}, {0, -2}, 0, 8},
  };
  for (const Case& c : cases) {
    CdnmlDocument doc;
    CdnmlProject* p = doc.CreateProject();
    for (double z : c.locatorZ) {
      CdnmlLocator* l = p->AddLocator();
      l->AddPosition()->SetZ(z);
    }
    for (double z : c.shotZ)
      p->AddShot()->AddCameraFrame()->AddTranslation()->SetZ(z);
    ProbeTranslator t;
    t.Export(&doc, CdnString(u"x.fbx"), TranslatorContent{});
    double nearDistance = 0.01, farDistance = 1000;
    t.ComputeClipRange(0, nearDistance, farDistance);
    EXPECT_DOUBLE_EQ(nearDistance, c.nearDistance) << c.name;
    EXPECT_DOUBLE_EQ(farDistance, c.farDistance) << c.name;
  }
}

// The mesh file's faces against the texture coordinates and normals read
// before them: a reference past them, of zero or counted back past the first
// is refused naming the corner; a face the reader drops itself (a corner
// without its point, fewer than three corners, a corner of another form)
// and references within the counts pass. Three points, one texture
// coordinate and one normal precede each face.
TEST(GenericTranslatorMeshFile, AFaceReferenceToNothingIsRefusedNamingTheCorner) {
  const struct {
    const char* face;
    const char* said;  // after the line's text; "" when the file passes
  } cases[] = {
      {"f 1/1/1 2/1/1 3/-1/-1", ""},
      {"f 1//1 2//1 3//1", ""},
      {"f 1/+1 2/1 3/1", ""},
      {"f 1 2 3", ""},
      {"f 1/2 2/1 3/1", "corner 1 refers to texture coordinate 2 of the 1 read before the face"},
      {"f 1/1 2/1 3/1/2", "corner 3 refers to normal 2 of the 1 read before the face"},
      {"f\t1/1\t2/0 3/1", "corner 2 refers to texture coordinate 0 (indices count from 1)"},
      {"f 1/-2 2/1 3/1", "corner 1 refers to texture coordinate -2 of the 1 read before the face"},
      {"f 1/99999999999999999999 2/1 3/1",
       "corner 1 refers to texture coordinate 99999999999999999999 of the 1 read before the face"},
      {"f 1/1 \\\n 2/5 3/1", "corner 2 refers to texture coordinate 5 of the 1 read before the face"},
      // Faces the reader drops or judges itself.
      {"f 1/2 9/1 3/1", ""},
      {"f 1/2 2/2", ""},
      {"f 1/2/3/4 2/1 3/1", ""},
      {"f 1/x 2/5 3/1", ""},
      {"f 1/- 2/5 3/1", ""},
      {"f 0/1 2/5 3/1", ""},
  };
  char folder[] = "/tmp/translator-mesh-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/mesh.obj";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    const std::string text = std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n") + c.face + "\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    ProbeTranslator translator;
    const bool passed = translator.CheckMeshFileValues(path);
    EXPECT_EQ(passed, *c.said == '\0') << translator.GetErrorText().ToUtf8();
    if (*c.said) {
      const std::string error = translator.GetErrorText().ToUtf8();
      EXPECT_EQ(error.rfind(path + ": cannot read the mesh file: line 6 (\"", 0), 0u) << error;
      EXPECT_EQ(error.substr(error.size() - std::string(c.said).size()), c.said) << error;
    }
  }
  std::remove(path.c_str());
  ::rmdir(folder);
}

}  // namespace
