/*
 * Turns a parsed scene document into numbered lists that exporters can query. Init binds the
 * document, has PrepareScene build the lists and rewrite mesh vertices and material groups, then
 * adds camera warnings and reads the preferences. Two numberings live side by side: groups in
 * pre-order, with a matrix each, and mesh objects with the top-level ones first. The getters look
 * into these lists and hand out pointers into the document, so they give useful results after Init
 * and while the document's structure stays unchanged.
 */
#include "translators/base/CGenericTranslator.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "framework/CdnPath.h"
#include "translators/base/TranslatorMatrices.h"

#include <algorithm>
#include <cmath>

using namespace zp;

namespace {

// Degrees to radians with the constant the translators have always used.
double TranslatorRadians(double degrees) { return degrees * 3.14159265359 / 180.0; }

// A missing element means no translation, so optional transform parts drop out of the chains as
// identity. A sign of -1 gives the inverse translation.
template <class T> CdnMatrix44 TranslationOf(const T* e, double sign = 1.0) {
  return e ? CdnMatrix44::Translation(sign * e->GetX(), sign * e->GetY(), sign * e->GetZ()) : CdnMatrix44::Identity();
}

}  // namespace

// Any of the three output pointers may be null when the caller does not want that part. The global
// function is called with its scope because this member hides its name.
void CGenericTranslator::SplitPath(const CdnString& path, CdnString* folder, CdnString* title, CdnString* extension) {
  CdnString drive, dir, name, ext;
  ::SplitPath(path, &drive, &dir, &name, &ext);
  if (folder) *folder = drive + dir;
  if (title) *title = name;
  if (extension) *extension = ext;
}

// The comparison is exact, so with ".dae" asked for, "out/a.obj" and "out/a.DAE" both become
// "out/a.dae", while "out/a.dae" comes back untouched.
CdnString CGenericTranslator::ForceExtension(const CdnString& path, const CdnString& extension) {
  CdnString folder, title, ext;
  SplitPath(path, &folder, &title, &ext);
  if (ext == extension) return path;
  return folder + title + extension;
}

int CGenericTranslator::Init(CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent& content) {
  m_document = document;
  m_project = document ? document->GetProject() : nullptr;
  // Cleared before the scene is prepared, since WarnUnusableCameras below already adds warnings
  // that must survive Init.
  m_warnings.clear();
  m_content = content;
  m_outputPath = ForceExtension(outputPath, GetExtension());
  SplitPath(m_outputPath, &m_outputFolder, &m_outputTitle, &m_outputExtension);
  PrepareScene();
  WarnUnusableCameras();
  // Reset to defaults first, so that a translator used again does not keep the preferences of the
  // previous document when the new one has none.
  m_animation = false;
  m_ipds = false;
  m_startFrame = 1;
  m_linearUnit = 0;
  m_upAxis = 0;
  if (m_project) {
    if (const CdnmlExportPreferences* p = m_project->GetExportPreferences()) {
      m_animation = p->GetAnim();
      m_startFrame = static_cast<int>(p->GetStart());
      m_ipds = p->GetIpds();
      m_linearUnit = p->GetLinearUnit();
      m_upAxis = p->GetUpAxis();
    }
  }
  return 0;
}

// The name is looked up among the top-level objects, the same ones m_compactMeshes was gathered
// from. When several objects share a model, the last of them gives the name.
void CGenericTranslator::WarnOfMissingModels(const std::string& output, const std::string& path) {
  for (const CdnmlCompactMesh* model : m_compactMeshes) {
    std::string name;
    for (std::size_t k = 0; m_project && k < m_project->GetSceneObjectCount(); ++k)
      if (m_project->GetSceneObject(k)->GetCompactMesh() == model)
        name = m_project->GetSceneObject(k)->GetName().ToUtf8();
    AddWarning("the model \"" + name + "\" (a compact mesh the document names by reference) is not in the " + output +
               ": no mesh file " + path + " beside the output");
  }
}

void CGenericTranslator::PrepareScene() {
  // Group 0 stands for the document and has a null object and an identity matrix. It exists even
  // without a project, and it is why scene object i is group i + 1.
  m_groups.assign(1, nullptr);
  m_matrices.assign(1, CdnMatrix44::Identity());
  m_lines.clear();
  m_meshObjects.clear();
  m_compactMeshes.clear();
  m_xrefs.clear();
  m_shots.clear();
  m_usedMaterials.clear();
  if (!m_project) return;
  // This pass puts all top-level mesh objects into m_meshObjects before the next loop adds nested
  // ones. Documents before 1.3.3 name objects by their place in this list, so the order matters.
  // For top-level A with child A1, then B, the list is A, B, A1.
  for (std::size_t i = 0; i < m_project->GetSceneObjectCount(); ++i) {
    CdnmlSceneObject* o = m_project->GetSceneObject(i);
    if (o->GetMesh()) m_meshObjects.push_back(o);
    if (o->GetLine()) m_lines.push_back(o->GetLine());
    if (o->GetCompactMesh() &&
        std::find(m_compactMeshes.begin(), m_compactMeshes.end(), o->GetCompactMesh()) == m_compactMeshes.end())
      m_compactMeshes.push_back(o->GetCompactMesh());
  }
  for (std::size_t i = 0; i < m_project->GetXrefCount(); ++i)
    m_xrefs.push_back(m_project->GetXref(i));
  for (std::size_t i = 0; i < m_project->GetSceneObjectCount(); ++i) {
    CollectMeshObjects(m_project->GetSceneObject(i));
    SetupPivots(m_project->GetSceneObject(i), CdnMatrix44::Identity(), CdnMatrix44::Identity());
  }
  for (std::size_t i = 0; i < m_project->GetShotCount(); ++i)
    m_shots.push_back(m_project->GetShot(i));
  // The order counts: mapping groups need the finished m_meshObjects, the default material must
  // see the faces they cover, and the list of used materials must include that default.
  MapMaterialGroups();
  AssignDefaultMaterial();
  for (std::size_t i = 0; i < m_meshObjects.size(); ++i)
    for (CdnmlMaterial* m : GetMeshObjectMaterials(i))
      if (std::find(m_usedMaterials.begin(), m_usedMaterials.end(), m) == m_usedMaterials.end())
        m_usedMaterials.push_back(m);
}

// Adds all direct children with a mesh before descending, so siblings stand together ahead of
// their own children. The object itself is not added; PrepareScene has done that for the top
// level.
void CGenericTranslator::CollectMeshObjects(CdnmlSceneObject* object) {
  for (std::size_t i = 0; i < object->GetSceneObjectCount(); ++i)
    if (object->GetSceneObject(i)->GetMesh()) m_meshObjects.push_back(object->GetSceneObject(i));
  for (std::size_t i = 0; i < object->GetSceneObjectCount(); ++i)
    CollectMeshObjects(object->GetSceneObject(i));
}

// The shorter version is padded with zeros, so "1.3" equals "1.3.0", and an empty version counts
// as before "1.3.3". Characters other than digits and dots are ignored.
int CGenericTranslator::CompareVersions(const CdnString& a, const CdnString& b) {
  auto parts = [](const CdnString& v) {
    std::vector<long> out;
    long n = 0;
    bool any = false;
    for (char16_t c : v.Text()) {
      if (c >= u'0' && c <= u'9') {
        // Further digits are dropped once the number reaches nine digits, so n stays at or below
        // 999999999 and fits even a 32-bit long.
        n = n < 100000000 ? n * 10 + (c - u'0') : n;
        any = true;
      } else if (c == u'.') {
        out.push_back(n);
        n = 0;
        any = false;
      }
    }
    // Adds the number after the last dot. "1." gives 1 and 0, while a text without digits or dots
    // gives an empty list.
    if (any || !out.empty()) out.push_back(n);
    return out;
  };
  std::vector<long> x = parts(a), y = parts(b);
  const std::size_t n = std::max(x.size(), y.size());
  x.resize(n, 0);
  y.resize(n, 0);
  return x < y ? -1 : x > y ? 1 : 0;
}

CdnmlSceneObject* CGenericTranslator::FindSceneObjectById(int id) const {
  if (!m_project) return nullptr;
  if (CompareVersions(m_project->GetVersion(), CdnString(u"1.3.3")) < 0)
    return id >= 0 && static_cast<std::size_t>(id) < m_meshObjects.size() ? m_meshObjects[static_cast<std::size_t>(id)]
                                                                          : nullptr;
  // Goes object by object, so a direct child of the first top-level object is found before the
  // second top-level object if both carry the id. Deeper descendants are not searched.
  for (std::size_t i = 0; i < m_project->GetSceneObjectCount(); ++i) {
    CdnmlSceneObject* o = m_project->GetSceneObject(i);
    if (o->GetId() == id) return o;
    for (std::size_t k = 0; k < o->GetSceneObjectCount(); ++k)
      if (o->GetSceneObject(k)->GetId() == id) return o->GetSceneObject(k);
  }
  return nullptr;
}

// Face assignments of the mapping groups become material groups of the
// meshes they name.
void CGenericTranslator::MapMaterialGroups() {
  const bool byPosition = CompareVersions(m_project->GetVersion(), CdnString(u"1.3.3")) < 0;
  for (std::size_t g = 0; g < m_project->GetMappingGroupCount(); ++g) {
    const CdnmlMappingGroup* group = m_project->GetMappingGroup(g);
    for (std::size_t f = 0; f < group->GetFaceGroupCount(); ++f) {
      const CdnmlFaceGroup* faces = group->GetFaceGroup(f);
      CdnmlSceneObject* target = nullptr;
      if (byPosition) {
        // Here the object number is a place in m_meshObjects counted from 1: number 1 names the
        // first mesh object, and 0 names none.
        const int o = faces->GetObject();
        if (o >= 1 && static_cast<std::size_t>(o) <= m_meshObjects.size())
          target = m_meshObjects[static_cast<std::size_t>(o - 1)];
      } else {
        target = FindSceneObjectById(faces->GetObject());
      }
      CdnmlMesh* mesh = target ? target->GetMesh() : nullptr;
      if (!mesh) continue;
      CdnmlMaterialGroup* materialGroup = nullptr;
      // Reuses the mesh's first group with this material id, so that several assignments of one
      // material to a mesh end up in a single group.
      for (std::size_t k = 0; k < mesh->GetMaterialGroupCount() && !materialGroup; ++k)
        if (mesh->GetMaterialGroup(k)->GetMaterialId() == group->GetMaterialId())
          materialGroup = mesh->GetMaterialGroup(k);
      if (!materialGroup) {
        materialGroup = mesh->AddMaterialGroup();
        materialGroup->SetMaterialId(group->GetMaterialId());
      }
      for (int face : faces->GetFaceIndexList())
        materialGroup->AddFaceIndex(face);
    }
  }
}

void CGenericTranslator::AssignDefaultMaterial() {
  if (!m_project || !m_document) return;
  // One past the highest id in use: materials 3 and 7 give 8, and no materials give 1. It is at
  // least 1, which lets a defaultId of 0 mean that the default has not been created yet.
  int nextId = 1;
  for (std::size_t i = 0; i < m_project->GetMaterialCount(); ++i)
    nextId = std::max(nextId, m_project->GetMaterial(i)->GetId() + 1);
  int defaultId = 0;
  for (CdnmlSceneObject* object : m_meshObjects) {
    CdnmlMesh* mesh = object->GetMesh();
    // By face number; numbers that name no face of the mesh cover nothing.
    const std::size_t faceCount = mesh->GetFaceCount();
    // Face numbers start at 1, so the vector has one entry more than there are faces and entry 0
    // stays unused.
    std::vector<bool> covered(faceCount + 1, false);
    for (std::size_t k = 0; k < mesh->GetMaterialGroupCount(); ++k) {
      const CdnmlMaterialGroup* g = mesh->GetMaterialGroup(k);
      // A group whose material the document does not know covers nothing, so its faces get the
      // default material as well.
      if (m_document->FindMaterial(g->GetMaterialId()))
        for (int face : g->GetFaceIndexList())
          if (face >= 1 && static_cast<std::size_t>(face) <= faceCount) covered[static_cast<std::size_t>(face)] = true;
    }
    CdnmlMaterialGroup* target = nullptr;
    for (int j = 1; static_cast<std::size_t>(j) <= faceCount; ++j) {
      if (covered[static_cast<std::size_t>(j)]) continue;
      // The grey material is created at the first uncovered face and then shared by all later
      // meshes; a document with every face covered gains no material.
      if (!defaultId) {
        CdnmlMaterial* material = m_project->AddMaterial();
        defaultId = nextId;
        material->SetId(defaultId);
        material->SetName(CdnString(u"Default Material"));
        CdnmlColor* color = material->AddColor();
        color->SetRed(128);
        color->SetGreen(128);
        color->SetBlue(128);
        // Makes the new id resolvable through FindMaterial, which GetMeshObjectMaterials relies on
        // when PrepareScene collects the used materials.
        m_document->RegisterMaterial(defaultId, material);
      }
      if (!target) {
        target = mesh->AddMaterialGroup();
        target->SetMaterialId(defaultId);
      }
      target->AddFaceIndex(j);
    }
  }
}

// In column-vector terms O = P · T · Roff · Qp · R · A · Qp' · Soff · Sp · S ·
// Sp' · Rp · A, and the children's pivot correction N = A' · Rp'; the mesh
// vertices become N·v. The chains list the same matrices in the order they
// apply.
void CGenericTranslator::SetupPivots(CdnmlSceneObject* object, const CdnMatrix44& pivotCorrection,
                                     const CdnMatrix44& parent) {
  const CdnMatrix44 I = CdnMatrix44::Identity();
  CdnMatrix44 T = I, R = I, S = I, Roff = I, Sp = I, SpInv = I, Soff = I, A = I, AInv = I, Rp = I, RpInv = I, Qp = I,
              QpInv = I;
  if (object->GetTransformCount() > 0) {
    const CdnmlTransform* xf = object->GetTransform(0);
    T = TranslationOf(xf->GetTranslation());
    if (const auto* r = xf->GetRotation())
      R = TranslatorEulerRotation(TranslatorRadians(r->GetX()), TranslatorRadians(r->GetY()),
                                  TranslatorRadians(r->GetZ()));
    if (const auto* s = xf->GetScaling()) S = CdnMatrix44::Scaling(s->GetX(), s->GetY(), s->GetZ());
    Roff = TranslationOf(xf->GetRotationCompensation());
    Sp = TranslationOf(xf->GetScalingPivot());
    SpInv = TranslationOf(xf->GetScalingPivot(), -1.0);
    Soff = TranslationOf(xf->GetScalingCompensation());
    if (const auto* ra = xf->GetRotationAxis()) {
      const double x = TranslatorRadians(ra->GetX()), y = TranslatorRadians(ra->GetY()),
                   z = TranslatorRadians(ra->GetZ());
      A = TranslatorEulerRotation(x, y, z);
      // Undoes A by turning back about the same axes in the opposite order: z first, then y, then
      // x.
      AInv = TranslatorChain(
          {TranslatorAxisRotation(2, -z), TranslatorAxisRotation(1, -y), TranslatorAxisRotation(0, -x)});
    }
    if (const auto* rp = xf->GetRotationPivot()) {
      Rp = TranslationOf(rp);
      RpInv = TranslationOf(rp, -1.0);
      // The rotation pivot is carried through the scaling, so that the rotation turns about where
      // the pivot ends up. A pivot at (1, 0, 0) with scaling 2 and no scaling pivot or
      // compensation gives q = (2, 0, 0).
      const CdnMatrix44 K = TranslatorChain({SpInv, S, Sp, Soff});
      const auto q = TranslatorPoint(K, rp->GetX(), rp->GetY(), rp->GetZ());
      Qp = CdnMatrix44::Translation(q[0], q[1], q[2]);
      QpInv = CdnMatrix44::Translation(-q[0], -q[1], -q[2]);
    }
  }
  // The leading A and Rp cancel the N applied to the mesh vertices below, so O applied to N·v
  // places the original vertex v. The trailing pivotCorrection is the parent's N and cancels the
  // start of the parent's matrix in the same way. Changing O or N alone would shift meshes and
  // children.
  const CdnMatrix44 O = TranslatorChain({A, Rp, SpInv, S, Sp, Soff, QpInv, A, R, Qp, Roff, T, pivotCorrection});
  const CdnMatrix44 N = TranslatorChain({RpInv, AInv});
  if (CdnmlMesh* mesh = object->GetMesh()) {
    // Overwrites the document's vertices, so an object must be visited once per preparation; a
    // second pass would apply N again.
    for (std::size_t i = 0; i < mesh->GetVertexCount(); ++i) {
      CdnmlVertex* v = mesh->GetVertex(i);
      const auto p = TranslatorPoint(N, v->GetX(), v->GetY(), v->GetZ());
      v->SetX(p[0]);
      v->SetY(p[1]);
      v->SetZ(p[2]);
    }
  }
  const CdnMatrix44 world = TranslatorChain({O, parent});
  // Object and matrix are pushed together so that they share one index, and before the recursion,
  // which gives the pre-order numbering.
  m_groups.push_back(object);
  m_matrices.push_back(world);
  for (std::size_t i = 0; i < object->GetSceneObjectCount(); ++i)
    SetupPivots(object->GetSceneObject(i), N, world);
}

CdnMatrix44 CGenericTranslator::GetGroupMatrix(std::size_t group) const {
  return group < m_matrices.size() ? m_matrices[group] : CdnMatrix44::Identity();
}

// Set 0 needs its own branch because group 0 has no object; its locators belong to the project.
std::size_t CGenericTranslator::GetGroupLocatorCount(std::size_t set) const {
  if (set == 0) return m_project ? m_project->GetLocatorCount() : 0;
  const CdnmlSceneObject* o = GetGroupObject(set);
  return o ? o->GetLocatorCount() : 0;
}

// The locator number is passed on without a range check here, so callers should stay below
// GetGroupLocatorCount, as GetGroupLocators does.
CdnmlLocator* CGenericTranslator::GetGroupLocator(std::size_t set, std::size_t i) const {
  if (set == 0) return m_project ? m_project->GetLocator(i) : nullptr;
  const CdnmlSceneObject* o = GetGroupObject(set);
  return o ? o->GetLocator(i) : nullptr;
}

std::vector<CdnmlLocator*> CGenericTranslator::GetGroupLocators(std::size_t set) const {
  std::vector<CdnmlLocator*> out;
  for (std::size_t i = 0; i < GetGroupLocatorCount(set); ++i)
    out.push_back(GetGroupLocator(set, i));
  return out;
}

// Takes the locator number first and the set second, the reverse of GetGroupLocator. Both are the
// same type, so the compiler does not notice a swap.
CdnString CGenericTranslator::GetLocatorName(std::size_t i, std::size_t set) const {
  const CdnmlLocator* l = GetGroupLocator(set, i);
  return l ? l->GetName() : CdnString();
}

bool CGenericTranslator::HasLocatorPosition(std::size_t i, std::size_t set) const {
  const CdnmlLocator* l = GetGroupLocator(set, i);
  return l && l->GetPositionCount() > 0;
}

// Zeros can also be a real position; HasLocatorPosition tells the two cases apart.
std::array<double, 3> CGenericTranslator::GetLocatorPosition(std::size_t i, std::size_t set) const {
  const CdnmlLocator* l = GetGroupLocator(set, i);
  if (!l || l->GetPositionCount() == 0) return {0, 0, 0};
  const CdnmlPosition* p = l->GetPosition(0);
  return {p->GetX(), p->GetY(), p->GetZ()};
}

bool CGenericTranslator::HasMesh(std::size_t i) const {
  const CdnmlSceneObject* o = GetGroupObject(i + 1);
  return o && o->GetMesh();
}

// Here i counts all scene objects, while GetMeshObjectVertices counts those with a mesh. If A has
// no mesh and the next object B has one, B's vertices are at 1 here and at 0 there.
std::vector<CdnmlVertex*> CGenericTranslator::GetMeshVertices(std::size_t i) const {
  std::vector<CdnmlVertex*> out;
  const CdnmlSceneObject* o = GetGroupObject(i + 1);
  if (const CdnmlMesh* mesh = o ? o->GetMesh() : nullptr)
    for (std::size_t k = 0; k < mesh->GetVertexCount(); ++k)
      out.push_back(mesh->GetVertex(k));
  return out;
}

std::vector<CdnmlFace*> CGenericTranslator::GetMeshFaces(std::size_t i) const {
  std::vector<CdnmlFace*> out;
  const CdnmlSceneObject* o = GetGroupObject(i + 1);
  if (const CdnmlMesh* mesh = o ? o->GetMesh() : nullptr)
    for (std::size_t k = 0; k < mesh->GetFaceCount(); ++k)
      out.push_back(mesh->GetFace(k));
  return out;
}

CdnmlMesh* CGenericTranslator::GetMeshObjectMesh(std::size_t object) const {
  const CdnmlSceneObject* o = GetMeshObject(object);
  return o ? o->GetMesh() : nullptr;
}

std::size_t CGenericTranslator::GetMeshObjectVertexCount(std::size_t object) const {
  const CdnmlMesh* mesh = GetMeshObjectMesh(object);
  return mesh ? mesh->GetVertexCount() : 0;
}

std::vector<CdnmlVertex*> CGenericTranslator::GetMeshObjectVertices(std::size_t object) const {
  std::vector<CdnmlVertex*> out;
  if (const CdnmlMesh* mesh = GetMeshObjectMesh(object))
    for (std::size_t k = 0; k < mesh->GetVertexCount(); ++k)
      out.push_back(mesh->GetVertex(k));
  return out;
}

std::size_t CGenericTranslator::GetTotalVertexCount() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < m_meshObjects.size(); ++i)
    n += GetMeshObjectVertexCount(i);
  return n;
}

// Mesh objects and groups are ordered differently, so the group is found by comparing pointers.
// The search starts at 1 because group 0 has no object, and each call may walk the whole list.
CdnMatrix44 CGenericTranslator::GetMeshObjectWorldMatrix(std::size_t object) const {
  const CdnmlSceneObject* o = GetMeshObject(object);
  for (std::size_t g = 1; o && g < m_groups.size(); ++g)
    if (m_groups[g] == o) return m_matrices[g];
  return CdnMatrix44::Identity();
}

std::vector<std::array<double, 3>> CGenericTranslator::GetWorldVertices() const {
  std::vector<std::array<double, 3>> out;
  for (std::size_t i = 0; i < m_meshObjects.size(); ++i) {
    // Fetched once per object, outside the vertex loop, because the lookup is a search. The matrix
    // fits the vertices as SetupPivots rewrote them.
    const CdnMatrix44 m = GetMeshObjectWorldMatrix(i);
    for (const CdnmlVertex* v : GetMeshObjectVertices(i))
      out.push_back(TranslatorPoint(m, v->GetX(), v->GetY(), v->GetZ()));
  }
  return out;
}

// Materials come in the order of the mesh's groups. Groups with an unknown material id are
// skipped, and two groups with the same material give one entry.
std::vector<CdnmlMaterial*> CGenericTranslator::GetMeshObjectMaterials(std::size_t object) const {
  std::vector<CdnmlMaterial*> out;
  const CdnmlMesh* mesh = GetMeshObjectMesh(object);
  for (std::size_t k = 0; mesh && m_document && k < mesh->GetMaterialGroupCount(); ++k) {
    CdnmlMaterial* m = m_document->FindMaterial(mesh->GetMaterialGroup(k)->GetMaterialId());
    if (m && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  }
  return out;
}

CdnString CGenericTranslator::GetGroupName(std::size_t group) const {
  if (group == 0) return CdnString(u"Root");
  const CdnmlSceneObject* o = GetGroupObject(group);
  return o ? o->GetName() : CdnString();
}

// Children are returned as group numbers. With top-level A, its child A1, then B, the groups are
// 1, 2 and 3, so group 0 has children 1 and 3. Leaf groups and numbers out of range give an empty
// list.
std::vector<std::size_t> CGenericTranslator::GetChildGroups(std::size_t group) const {
  std::vector<std::size_t> out;
  if (group >= m_groups.size()) return out;
  auto positionOf = [&](const CdnmlSceneObject* o) {
    for (std::size_t g = 1; g < m_groups.size(); ++g)
      if (m_groups[g] == o) return g;
    return std::size_t(0);
  };
  if (group == 0) {
    for (std::size_t i = 0; m_project && i < m_project->GetSceneObjectCount(); ++i)
      out.push_back(positionOf(m_project->GetSceneObject(i)));
  } else {
    const CdnmlSceneObject* o = m_groups[group];
    for (std::size_t i = 0; i < o->GetSceneObjectCount(); ++i)
      out.push_back(positionOf(o->GetSceneObject(i)));
  }
  return out;
}

// The limit itself is allowed: a side of 1000000 passes and 1000001 does not. A shot without a
// camera is judged by its own size alone.
bool CGenericTranslator::IsShotImageSizeUsable(std::size_t shot) const {
  const CdnmlShot* s = GetShot(shot);
  if (!s) return false;
  const CdnmlCameraInfo* c = GetShotCameraInfo(shot);
  auto within = [](long long side) { return side <= kMaxImageSide; };
  return within(s->GetWidth()) && within(s->GetHeight()) && (!c || (within(c->GetWidth()) && within(c->GetHeight())));
}

void CGenericTranslator::WarnUnusableCameras() {
  // Several shots can share a camera, so its function warnings are given once, whereas the size
  // warning is given for each shot.
  std::vector<const CdnmlCameraInfo*> told;
  for (std::size_t shot = 0; shot < m_shots.size(); ++shot) {
    const CdnmlShot* s = m_shots[shot];
    const CdnmlCameraInfo* c = GetShotCameraInfo(shot);
    if (!IsShotImageSizeUsable(shot)) {
      // Reports the size that broke the limit. When the shot's own size is within it, the camera's
      // must be the cause, so c is not null in that case.
      const bool own = s->GetWidth() > kMaxImageSide || s->GetHeight() > kMaxImageSide;
      const long long w = own ? s->GetWidth() : c->GetWidth(), h = own ? s->GetHeight() : c->GetHeight();
      AddWarning("shot \"" + s->GetName().ToUtf8() + "\": its image of " + std::to_string(w) + " x " +
                 std::to_string(h) + " pixels is past what a photo can be (" + std::to_string(kMaxImageSide) +
                 " a side at most); the shot is left out");
    }
    if (!c || std::find(told.begin(), told.end(), c) != told.end()) continue;
    told.push_back(c);
    const std::pair<const char*, const CdnmlFunc*> functions[] = {
        {"response", c->GetCameraResponse() ? c->GetCameraResponse()->GetFunc() : nullptr},
        {"distortion", c->GetCameraDistortion() ? c->GetCameraDistortion()->GetFunc() : nullptr}};
    for (const auto& [kind, f] : functions)
      if (f && f->GetDimension() > kMaxFunctionDimension)
        AddWarning("camera \"" + c->GetName().ToUtf8() + "\": its " + kind + " function states " +
                   std::to_string(f->GetDimension()) + " values a sample (" + std::to_string(kMaxFunctionDimension) +
                   " at most); the function is not used");
  }
}
