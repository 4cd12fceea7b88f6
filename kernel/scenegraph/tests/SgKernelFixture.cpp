/*
 * Supplies the meshes, locators, scene and kernel that the scene-graph tests run on, and turns a
 * whole database into text so that two states can be compared. SgTestKernel connects the
 * scene-graph kernel to the main test kernel and gives it an SgTestScene over the same database.
 * Selection calls on that scene all end in SetFlags, which changes the elements' flags and the
 * database's selection together. DumpScene and CheckAllMeshes reach topology through the scene
 * interface, so they also work with a scene other than SgTestScene.
 */
#include "SgKernelFixture.h"

#include "TopoInvariants.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMaterial.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

using namespace zp;

// Raised in each constructor and lowered in each destructor, so a test can compare the numbers
// before and after to find leaks and double deletes.
int SgTestMesh::live = 0;
int SgTestLocator::live = 0;

// The first four properties are members of the mesh, while the named ones are allocated here and
// handed over. Their order is fixed, because tests fetch them by index: Weight 0, Count 1, Flag 2,
// Label 3.
SgTestMesh::SgTestMesh() {
  ++live;
  AddProperty(&opacity);
  AddProperty(&level);
  AddProperty(&visible);
  AddProperty(&note);
  AddOwnedProperty(new CdnDoubleProperty("Weight"), true);
  AddOwnedProperty(new CdnIntProperty("Count"), true);
  AddOwnedProperty(new CdnBoolProperty("Flag"), true);
  AddOwnedProperty(new CdnStringProperty("Label"), true);
}

SgTestMesh::~SgTestMesh() {
  --live;
  topo.DeleteAll();
  topo.ClearLists();
}

// Copies the name, transform and topology only. The properties of the copy keep the values its
// constructor gives them, so a duplicate doesn't carry over an edited opacity or note.
CdnEntity* SgTestMesh::Clone() const {
  auto* copy = new SgTestMesh;
  copy->SetName(GetName());
  copy->GetTransform() = GetTransform();
  copy->topo = const_cast<CdnTopoMesh&>(topo);
  return copy;
}

// Returns a mesh that belongs to the caller until it is handed to a database or a kernel.
SgTestMesh* MakeGridMesh(const char* name, int columns, int rows) {
  auto* mesh = new SgTestMesh;
  mesh->SetName(CdnString(name));
  CdnTopoMeshCreator creator(&mesh->topo);
  creator.CreateGrid(1.0f, columns, rows);
  std::vector<CdnHalfEdge*> corners;
  for (CdnFace* face : mesh->topo.faces) {
    corners.clear();
    face->CollectHalfEdges(corners);
    for (CdnHalfEdge* h : corners) {
      // Each corner gets a UV of its own, even where faces share a vertex, so merging has
      // something to join. The coordinates come from the vertex: x becomes u and z becomes v.
      auto* uv = new CdnUV(CdnTopoVect(h->vertex->x, h->vertex->z, 0));
      h->SetUV(uv);
      mesh->topo.uvs.push_back(uv);
    }
    // Runs once all corners of the face have their UV, since it rebuilds from them.
    face->RebuildCornerUVs();
  }
  return mesh;
}

SgTestLocator::SgTestLocator() { ++live; }
SgTestLocator::~SgTestLocator() { --live; }

// ------------------------------------------------------------------- scene

void SgTestScene::CollectSelectedEntities(std::vector<CdnEntity*>& out) {
  // Goes by each entity's own flag, not by the database's selection lists, and adds to out without
  // emptying it.
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (it.Current()->IsSelected()) out.push_back(it.Current());
}

void SgTestScene::SelectEntity(CdnEntity* node, bool notify) { SelectEntities({node}, notify); }

void SgTestScene::SelectEntities(const std::vector<CdnEntity*>& nodes, bool notify) {
  // Copied into a list of the common base type, because SetFlags serves entities, materials and
  // mapping groups alike.
  std::vector<CdnElementNamed*> elements(nodes.begin(), nodes.end());
  SetFlags(elements, true, notify);
}

void SgTestScene::DeselectEntities(const std::vector<CdnEntity*>& nodes, bool notify) {
  std::vector<CdnElementNamed*> elements(nodes.begin(), nodes.end());
  SetFlags(elements, false, notify);
}

void SgTestScene::SelectMaterials(const std::vector<CdnElementNamed*>& elements, bool notify) {
  SetFlags(elements, true, notify);
}

void SgTestScene::DeselectMaterials(const std::vector<CdnElementNamed*>& materials, bool notify) {
  SetFlags(materials, false, notify);
}

void SgTestScene::DeselectMappingGroups(const std::vector<CdnElementNamed*>& groups, bool notify) {
  SetFlags(groups, false, notify);
}

// The one place where selection changes. It keeps the flag on the element and the id in the
// database's selection in step; changing just one would make the dump and the collecting methods
// disagree.
void SgTestScene::SetFlags(const std::vector<CdnElementNamed*>& elements, bool on, bool notify) {
  // An empty list publishes nothing, even when notify is set.
  if (elements.empty()) return;
  CdnSelectionChangeNotifier change(on ? CdnSelectionChangeNotifier::Added : CdnSelectionChangeNotifier::Removed);
  // The notifier holds the selection before and after, so this snapshot has to come before the
  // loop and the other one after it.
  if (notify) change.TakeSnapshot(db, false);
  for (CdnElementNamed* e : elements) {
    if (auto* entity = dynamic_cast<CdnEntity*>(e)) entity->SetSelected(on);
    if (auto* material = dynamic_cast<CdnMaterial*>(e)) material->SetSelected(on);
    if (auto* group = dynamic_cast<CdnMappingGroup*>(e)) group->SetSelected(on);
    if (on)
      db.AddToSelection(e->GetId());
    else
      db.RemoveFromSelection(e->GetId());
  }
  if (!notify) return;
  change.TakeSnapshot(db, true);
  // The detailed change goes out first and the general notice second, both after flags and
  // database agree again.
  Publish(&change);
  CsgSelectionChangedNotifier changed;
  Publish(&changed);
}

std::vector<CdnElementNamed*> SgTestScene::GetSelectedMaterials() {
  std::vector<CdnElementNamed*> out;
  for (auto it = db.GetMaterialIterator(); !it.IsDone(); it.Next())
    if (it.Current()->IsSelected()) out.push_back(it.Current());
  return out;
}

std::vector<CdnElementNamed*> SgTestScene::GetSelectedMappingGroups() {
  std::vector<CdnElementNamed*> out;
  for (auto it = db.GetMappingGroupIterator(); !it.IsDone(); it.Next())
    if (it.Current()->IsSelected()) out.push_back(it.Current());
  return out;
}

// Gives null for anything but a test mesh, which is how the dump and the mesh check skip groups,
// locators and textures.
CdnTopoMesh* SgTestScene::GetTopoMesh(CdnEntity* node) {
  auto* mesh = dynamic_cast<SgTestMesh*>(node);
  return mesh ? &mesh->topo : nullptr;
}

// Only counts the calls, so a test can see that a reset was asked for.
void SgTestScene::InvalidateMeshCaches(CdnEntity* mesh) {
  if (auto* m = dynamic_cast<SgTestMesh*>(mesh)) ++m->cacheResets;
}

bool SgTestScene::IsLocatorNode(const CdnEntity* node) const {
  return dynamic_cast<const SgTestLocator*>(node) != nullptr;
}

// Returns false and leaves both outputs untouched when the node isn't a test world space. The
// ratio is reference over validated distance: 10 and 5 would give 2.
bool SgTestScene::GetWorldSpaceFrame(CdnEntity* worldSpace, CsgTransformParams& params, double& scaleRatio) {
  auto* ws = dynamic_cast<SgTestWorldSpace*>(worldSpace);
  if (!ws) return false;
  params = ws->GetTransform();
  scaleRatio = ws->referenceDistance / ws->validatedDistance;
  return true;
}

void SgTestScene::ReexpressInWorldSpace(CdnEntity* worldSpace, const CsgTransformParams&, double scaleRatio,
                                        bool undo) {
  // Logs the call, then moves every test mesh along x by the ratio, or back by the same amount on
  // undo. With ratio 2 a mesh goes from 0 to 2 and returns to 0, so a missing or doubled call
  // shows in the dump.
  reexpressed.push_back({worldSpace, scaleRatio, undo});
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<SgTestMesh*>(it.Current()))
      mesh->GetTransform().Translate(CdnVect3<double>(undo ? -scaleRatio : scaleRatio, 0, 0));
}

// ------------------------------------------------------------------ kernel

SgTestKernel::SgTestKernel(CdnPreferencesKernel* preferences) : TestApplicationKernel(preferences) {
  // The scene-graph kernel is joined to the main kernel and server first; then the scene is made
  // over the same database and installed.
  CsgKernel::Connect(&TestApplicationKernel::Main(), &Server(), preferences);
  m_testScene = std::make_unique<SgTestScene>(Db());
  SetScene(m_testScene.get());
}

SgTestKernel::~SgTestKernel() {
  // The history goes before the scene and the database it refers to.
  TestApplicationKernel::Main().ClearUndo();
}

std::vector<CdnString> SgTestKernel::UndoLabels() {
  std::vector<CdnString> labels;
  TestApplicationKernel::Main().GetActionManager().GetUndoLabels(labels);
  return labels;
}

// -------------------------------------------------------------------- dump

namespace {

std::string Utf8(const CdnString& s) { return s.ToUtf8(); }

std::string Num(double v) {
  char buffer[40];
  // Twelve significant digits hide the rounding left by doing and undoing an edit: 0.1 + 0.2
  // prints as 0.3. A negative zero still prints as -0 and so differs from 0.
  std::snprintf(buffer, sizeof buffer, "%.12g", v);
  return buffer;
}

// Writes faces by index and corners by vertex index, with no addresses, so equal meshes give equal
// text even after their elements were made anew.
void DumpMesh(std::ostringstream& out, const CdnTopoMesh& topo) {
  std::map<const CdnUV*, int> numbers;
  std::vector<CdnHalfEdge*> corners;
  for (std::size_t f = 0; f < topo.faces.size(); ++f) {
    const CdnFace* face = topo.faces[f];
    out << "  face " << f << " owner=" << face->GetOwner() << " sel=" << int(face->selected) << " :";
    corners.clear();
    face->CollectHalfEdges(corners);
    for (const CdnHalfEdge* h : corners) {
      out << ' ' << topo.IndexOfVertex(h->vertex);
      if (const CdnUV* uv = h->GetUV()) {
        // Numbers UVs in the order they are met, and one seen before keeps its number. Corners
        // using A, B, A print as uv0, uv1, uv0, so the text shows which corners share a UV and not
        // only its values.
        auto [it, added] = numbers.emplace(uv, static_cast<int>(numbers.size()));
        (void)added;
        out << "[uv" << it->second << ' ' << Num(uv->value.x) << ',' << Num(uv->value.y) << ',' << Num(uv->value.z)
            << " s" << int(uv->selected) << ']';
      }
    }
    out << '\n';
  }
  out << "  edges selected:";
  for (std::size_t e = 0; e < topo.edges.size(); ++e)
    if (topo.edges[e]->selected) out << ' ' << e;
  out << "\n  vertices selected:";
  for (std::size_t v = 0; v < topo.vertices.size(); ++v)
    if (topo.vertices[v]->selected) out << ' ' << v;
  out << '\n';
}

}  // namespace

std::string DumpScene(CdnDatabase& db, CsgKernelScene_Itf& scene) {
  std::ostringstream out;
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next()) {
    CdnEntity* e = it.Current();
    // The type name is that of the actual object, in a form each compiler chooses, so dumps are
    // for comparing within one build and not with stored text.
    out << "entity " << it.CurrentId() << ' ' << typeid(*e).name() << " \"" << Utf8(e->GetName())
        << "\" sel=" << e->IsSelected();
    if (auto* node = dynamic_cast<CsgTransformed*>(e)) {
      out << " parent=" << (node->GetParent() ? node->GetParent()->GetId() : 0) << " m=";
      const CdnMatrix44 m = node->GetLocalMatrix();
      for (int i = 0; i < 16; ++i)
        out << Num(m.Data()[i]) << (i < 15 ? "," : "");
    }
    if (auto* group = dynamic_cast<CsgGroup*>(e)) {
      out << " children=";
      for (int i = 0; i < group->GetChildCount(); ++i)
        out << group->GetChild(i)->GetId() << ';';
    }
    if (auto* mesh = dynamic_cast<SgTestMesh*>(e)) {
      out << " opacity=" << Num(mesh->opacity.GetValue()) << " level=" << mesh->level.GetValue()
          << " visible=" << mesh->visible.GetValue() << " note=\"" << Utf8(mesh->note.GetValue()) << '"';
      for (int i = 0; i < mesh->GetOwnedPropertyCount(); ++i) {
        CdnProperty* p = mesh->GetOwnedProperty(i);
        out << ' ' << Utf8(p->GetName()) << '=';
        // The value types exclude each other, so one of these casts at most succeeds and prints.
        if (auto* d = dynamic_cast<CdnDoubleProperty*>(p)) out << Num(d->GetValue());
        if (auto* n = dynamic_cast<CdnIntProperty*>(p)) out << n->GetValue();
        if (auto* b = dynamic_cast<CdnBoolProperty*>(p)) out << b->GetValue();
        if (auto* s = dynamic_cast<CdnStringProperty*>(p)) out << '"' << Utf8(s->GetValue()) << '"';
      }
    }
    // -1 stands for a texture without an image, and 0 for one without an owner.
    if (auto* texture = dynamic_cast<CsgFileTexture*>(e))
      out << " image=" << (texture->HasImage() ? texture->GetImage()->GetPixelKind() : -1)
          << " owner=" << (texture->GetOwner() ? texture->GetOwner()->GetId() : 0);
    out << '\n';
    // Asks the scene instead of casting to SgTestMesh, so the meshes of another scene are dumped
    // too.
    if (CdnTopoMesh* topo = scene.GetTopoMesh(e)) DumpMesh(out, *topo);
  }
  for (auto it = db.GetMaterialIterator(); !it.IsDone(); it.Next()) {
    CdnMaterial* m = it.Current();
    out << "material " << it.CurrentId() << " \"" << Utf8(m->GetName()) << "\" sel=" << m->IsSelected();
    if (auto* t = dynamic_cast<CsgTexturableColorMaterial*>(m)) {
      const CdnTexturableColor& c = t->GetTexturableColor();
      out << " colour=" << int(c.GetColor().red) << ',' << int(c.GetColor().green) << ',' << int(c.GetColor().blue)
          << " texture=" << (c.HasTexture() && c.GetTexture() ? c.GetTexture()->GetId() : 0);
    }
    out << '\n';
  }
  for (auto it = db.GetMappingGroupIterator(); !it.IsDone(); it.Next()) {
    CdnMappingGroup* g = it.Current();
    out << "group " << it.CurrentId() << " \"" << Utf8(g->GetName()) << "\" sel=" << g->IsSelected()
        << " mode=" << g->GetMode() << " mesh=" << g->GetMeshId() << " material=" << g->GetMaterialId()
        << " p=" << Num(g->GetVScale()) << ',' << Num(g->GetUVRatio()) << '\n';
  }
  for (int kind = 1; kind <= 14; ++kind) {
    // A kind with nothing selected prints no line, so a selection emptied by undo reads the same
    // as one never made.
    if (!db.HasSelection(kind)) continue;
    out << "selection " << kind << ':';
    std::vector<std::int32_t> ids;
    for (auto it = db.GetSelection(kind); !it.IsDone(); it.Next())
      ids.push_back(it.Current());
    // Undo restores the members of a selection, not the order of its deque.
    std::sort(ids.begin(), ids.end());
    for (std::int32_t id : ids)
      out << ' ' << id;
    out << '\n';
  }
  return out.str();
}

// Keeps the order in which the notifications were seen and leaves out those of other types.
std::vector<std::int32_t> SceneGraphSubIds(const NotificationRecorder& recorder) {
  std::vector<std::int32_t> out;
  for (const auto& [type, sub] : recorder.seen)
    if (type == CsgNotifier::kType) out.push_back(sub);
  return out;
}

// Returns an empty string when every mesh holds, which is what the tests compare with; otherwise
// one entry per broken mesh, led by its name.
std::string CheckAllMeshes(CdnDatabase& db, CsgKernelScene_Itf& scene) {
  std::string problems;
  for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
    if (CdnTopoMesh* topo = scene.GetTopoMesh(it.Current())) {
      const std::string found = CheckTopoInvariants(*topo);
      if (!found.empty()) problems += Utf8(it.Current()->GetName()) + ": " + found + "\n";
    }
  return problems;
}
