// Readers of the 3D side of a scene document (materials and their textures,
// scene objects with their transforms, meshes, lines and compact meshes,
// mapping groups) and of the simple kinds: point relations, camera
// constraints, reference and calibration systems and rulers. Scene nodes
// and materials are made through the database's scene content.
#include "database/elements/CdnCalibElement.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnEntity.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnLoadReaders.h"
#include "database/io/CdnReferencedFile.h"
#include "database/io/CdnSafeFile.h"
#include "database/io/CdnSceneContent.h"
#include "documents/scene/CdnmlDocument.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnPath.h"
#include "imaging/model/CdnImage.h"

#include <climits>
#include <string>
#include <functional>
#include <cmath>
#include <memory>

namespace zp {
inline namespace database {

namespace {

using Content = CdnSceneContent_Itf;

constexpr double kSceneDegrees = 0.017453292519943295;

// A texture's file, judged by the texture handler
// (CdnTextureCheckFileHandler): each candidate is set as the texture's file
// and its image asked for; asking publishes a CdnFileNotFoundNotifier;
// Restore gives back the stored path.
class CdnTextureFileCheck : public CdnReferencedFileCheck, private CdnFileTextureTarget {
public:
  CdnTextureFileCheck(Content& content, CsgTexture* texture, const CdnString& stored)
      : m_content(content), m_texture(texture), m_stored(stored), m_handler(nullptr, this) {}
  bool Check(const CdnString& path) override { return m_handler.TryFile(path); }
  bool Ask(const CdnString& path) override { return m_handler.AskUser(path); }
  CdnString GetPath() const override { return m_handler.GetPath(); }
  std::int32_t GetFetchKind() const override { return 0; }
  void Restore() override { SetTextureFileName(m_stored); }

private:
  void SetTextureFileName(const CdnString& path) override {
    m_content.SetTextureFileName(m_texture, path);
    m_content.InvalidateTexture(m_texture);
  }
  bool LoadTextureImage() override { return m_content.GetTextureImage(m_texture) != nullptr; }

  Content& m_content;
  CsgTexture* m_texture;
  CdnString m_stored;
  CdnTextureCheckFileHandler m_handler;
};

std::int32_t LocatorIdOf(const CdnLoadContext& load, int stored) {
  return stored > 0 ? CdnLoadContext::Shift(stored, load.locatorOffset, KindLocator) : -1;
}

// The node id of a scene object: its stored id when free, else a new one.
bool InsertNode(CdnLoadContext& load, CdnEntity* node, int stored, bool keepStored) {
  CdnDatabase& db = load.database;
  const std::int32_t id = MakeElementId(KindEntity, stored & kElementSerialMask);
  if (keepStored && (stored & kElementSerialMask) != 0 && !db.GetEntity(id)) return db.AddEntityWithId(node, id, true);
  return db.AddEntity(node, true) != -1;
}

// The database material of a document material id, when it is one of the
// scene's materials.
CdnMaterial* SceneMaterialOf(CdnLoadContext& load, std::int32_t documentId) {
  if (documentId == 0) return nullptr;
  const auto it = load.materialIds.find(documentId);
  CdnMaterial* material = it == load.materialIds.end() ? nullptr : load.database.GetMaterial(it->second);
  return material && load.content->IsSceneMaterial(material) ? material : nullptr;
}

void ReadProperties(const CdnmlSceneObject* object, CdnEntity* node) {
  for (std::size_t i = 0; i < object->GetChildCount(); ++i) {
    const CxmlElement* child = object->GetChild(i);
    if (const auto* b = dynamic_cast<const CdnmlBooleanValue*>(child)) {
      auto* p = new CdnBoolProperty(b->GetName());
      p->SetValue(b->GetValue());
      node->AddOwnedProperty(p, true);
    } else if (const auto* n = dynamic_cast<const CdnmlIntegerValue*>(child)) {
      auto* p = new CdnIntProperty(n->GetName());
      p->SetValue(n->GetValue());
      node->AddOwnedProperty(p, true);
    } else if (const auto* r = dynamic_cast<const CdnmlRealValue*>(child)) {
      auto* p = new CdnDoubleProperty(r->GetName());
      p->SetValue(r->GetValue());
      node->AddOwnedProperty(p, true);
    } else if (const auto* s = dynamic_cast<const CdnmlStringValue*>(child)) {
      auto* p = new CdnStringProperty(s->GetName());
      p->SetValue(s->GetValue());
      node->AddOwnedProperty(p, true);
    }
  }
}

// A new line or compact mesh: named, transformed, under its stored id when
// free, attached to the parent. False (the node deleted) on failure.
bool PlaceNode(CdnLoadContext& load, CdnEntity* node, const CdnmlSceneObject* object, CdnEntity* parent) {
  if (!node) return false;
  node->SetName(object->GetName());
  if (!cdn_load::ApplyTransform(load, node, object->GetTransform(0)) ||
      !InsertNode(load, node, object->GetId(), true)) {
    delete node;
    return false;
  }
  if (parent) load.content->AddChild(parent, node);
  return true;
}

bool ReadSceneObject(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* parent);
bool ReadLine(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* parent);
bool ReadCompactMeshReference(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* parent);

// The faces of a mesh's material group: numbers from 1 to the face count.
std::vector<std::int32_t> FacesInRange(const std::vector<int>& numbers, int count) {
  std::vector<std::int32_t> faces;
  for (int n : numbers)
    if (n >= 1 && n <= count) faces.push_back(n);
  return faces;
}

void ReadMaterialGroups(CdnLoadContext& load, const CdnmlMesh* mesh, CdnEntity* node) {
  Content& content = *load.content;
  CsgMaterialMgr* manager = load.database.GetSceneLink();
  const int count = content.GetFaceCount(node);
  for (std::size_t i = 0; i < mesh->GetMaterialGroupCount(); ++i) {
    const CdnmlMaterialGroup* element = mesh->GetMaterialGroup(i);
    CdnMaterial* material = SceneMaterialOf(load, element->GetMaterialId());
    const std::int32_t id = content.CreateMappingGroup(manager, node, material);
    CdnMappingGroup* group = id == -1 ? nullptr : load.database.GetMappingGroup(id);
    if (!group) continue;
    if (material) {
      group->SetMode(2);
      CdnColorMaterialDesc desc;
      float ratio = 1.0f;
      if (content.GetMaterialKind(material) == Content::MaterialTexturableColor &&
          content.GetColorMaterial(material, desc) && desc.texture &&
          content.GetTextureKind(desc.texture) == Content::TextureFile)
        if (const CdnImage* image = content.GetTextureImage(desc.texture))
          if (image->GetHeight() > 0) ratio = static_cast<float>(image->GetWidth()) / image->GetHeight();
      group->SetUVRatio(ratio);
    } else {
      group->SetMode(0);
    }
    // Outside input: face numbers 0 or past the face count name no face.
    const std::vector<int>& numbers = element->GetFaceIndexList();
    const std::vector<std::int32_t> faces = FacesInRange(numbers, count);
    if (!faces.empty()) content.SetFacesOwner(node, faces, id);
    if (faces.size() < numbers.size()) {
      int first = 0;
      for (int n : numbers)
        if (n < 1 || n > count) {
          first = n;
          break;
        }
      load.database.AddLoadWarning(CdnString::FromUtf8(
          "material group " + std::to_string(i + 1) + ": " + std::to_string(numbers.size() - faces.size()) + " of " +
          std::to_string(numbers.size()) + " face numbers name no face of the mesh and were left out (face " +
          std::to_string(first) + " of " + std::to_string(count) + ")"));
    }
  }
}

bool ReadChildren(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* node) {
  for (std::size_t i = 0; i < object->GetSceneObjectCount(); ++i) {
    const CdnmlSceneObject* child = object->GetSceneObject(i);
    bool ok;
    if (child->GetLine())
      ok = ReadLine(load, child, node);
    else if (!child->GetMesh() && child->GetCompactMesh())
      ok = ReadCompactMeshReference(load, child, node);
    else
      ok = ReadSceneObject(load, child, node);
    if (!ok) return false;
  }
  return true;
}

// Names a scene object's node after it and inserts it under the object's
// stored id (from 1.3.3 on) and under the parent, if any; the node is freed
// when it cannot be inserted.
bool InsertObjectNode(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* node, CdnEntity* parent) {
  node->SetName(object->GetName());
  const bool before133 = load.version < CdnStringVer(u"1.3.3");
  if (!InsertNode(load, node, object->GetId(), !before133)) {
    delete node;
    return false;
  }
  if (!before133) load.objectIds[object->GetId()] = node->GetId();
  if (parent) load.content->AddChild(parent, node);
  return true;
}
bool ReadSceneObject(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* parent) {
  CdnDatabase& db = load.database;
  Content& content = *load.content;
  const CdnmlMesh* mesh = object->GetMesh();
  CdnEntity* node;
  const std::size_t warnings = db.GetLoadWarnings().size();
  if (mesh) {
    if (mesh->GetFaceCount() == 0) return true;
    node = db.ReadMesh(mesh, load.materialOffset);
  } else {
    node = content.CreateGroup();
  }
  if (!node || !InsertObjectNode(load, object, node, parent)) return false;
  if (mesh && db.GetSceneLink()) ReadMaterialGroups(load, mesh, node);
  // The warnings of the mesh and its groups name the object they came from.
  db.PrefixLoadWarningsSince(warnings, CdnString(u"mesh \"") + object->GetName() + CdnString(u"\": "));
  ReadProperties(object, node);
  if (!cdn_load::ApplyTransform(load, node, object->GetTransform(0))) return false;
  return ReadChildren(load, object, node);
}

bool ReadLine(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* parent) {
  const CdnmlLine* line = object->GetLine();
  if (!line || line->GetVertexCount() < 2) return true;
  std::vector<CdnVect3<double>> points;
  for (std::size_t i = 0; i < line->GetVertexCount(); ++i)
    points.push_back({line->GetVertex(i)->GetX(), line->GetVertex(i)->GetY(), line->GetVertex(i)->GetZ()});
  return PlaceNode(load, load.content->CreateLine(points), object, parent);
}

// A compact mesh names its file through a cross-reference: looks for the
// file (fetching it when missing) and announces it to its reader.
bool ReadCompactMeshReference(CdnLoadContext& load, const CdnmlSceneObject* object, CdnEntity* parent) {
  CdnDatabase& db = load.database;
  const CdnmlCompactMesh* element = object->GetCompactMesh();
  CdnCompactMeshDesc desc;
  desc.quality = element->GetQ();
  desc.baseName = element->GetB();
  CdnString url;
  for (auto it = db.GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetRefProject() == element->GetXrefId()) {
      url = it.Current()->GetUrl();
      desc.xreferenceId = it.Current()->GetId();
    }
  // A compact mesh that names no cross-reference is left out, and said so.
  if (desc.xreferenceId == -1) {
    db.AddLoadWarning(CdnString(u"compact mesh \"") + object->GetName() +
                      CdnString(u"\": it names no mesh file of the project (\"") + element->GetXrefId() +
                      CdnString(u"\") and was left out"));
    return true;
  }
  if (!PlaceNode(load, load.content->CreateCompactMesh(desc), object, parent)) return false;

  const CdnString expected =
      JoinPath(GetDirectoryPart(load.documentPath),
               JoinPath(GetFileTitle(load.documentPath), ToFileNameComponent(GetFileTitle(url), CdnString(u"mesh"))));
  if (url.Find(CdnString(u"/")) < 0) url = CdnString(u"2.1.0/XREF/") + url;
  CdnXrefFileCheck check(expected, 3);
  CdnString found;
  if (db.FindReferencedFile(check, load.internalPath, load.root->GetPath(), expected, &found, true, url)) {
    CdnFileUpdatedNotifier notifier;
    notifier.files.insert(found);
    notifier.code = 99;
    CdnPublisher::Publish(&notifier);
  }
  return true;
}

void ReportMissingContentOnLoad(const CdnLoadContext& load) {
  // A database that only checks a document reads it without content.
  if (!load.database.IsChecking())
    CdnReportMissingHook(CdnDatabase::kSceneContentHook, "the scene graph installs it at start");
}

// The reference axes of a reference or calibration system: (l1, l2, l3, a).
struct AxisIds {
  int l1, l2, l3, axis;
};

bool ReadTriedronAndEdges(CdnLoadContext& load, const std::vector<AxisIds>& axes, int origin, double scale,
                          bool hasScale, std::size_t triedronAxes, const std::function<CdnLocator*(int)>& locatorOf,
                          const std::function<std::int32_t(int)>& idOf) {
  CdnDatabase& db = load.database;
  if (axes.size() < triedronAxes) return false;
  const int corners[4] = {origin, axes[0].l1, axes[1].l1, axes[2].l1};
  auto triedron = std::make_unique<CdnCalibTriedron>();
  for (int corner : corners) {
    CdnLocator* locator = locatorOf(corner);
    if (!locator) return false;
    triedron->AddId(idOf(corner));
    triedron->AddPoint(locator->position.x, locator->position.y, locator->position.z);
  }
  if (hasScale) triedron->SetScale(scale);
  if (db.AddCalibElement(triedron.get(), true) == -1) return false;
  triedron.release();
  for (std::size_t i = triedronAxes; i < axes.size(); ++i) {
    CdnLocator* a = locatorOf(axes[i].l1);
    CdnLocator* b = locatorOf(axes[i].l2);
    if (!a || !b) return false;
    a->type = 0;
    b->type = 0;
    auto edge = std::make_unique<CdnCalibEdge>();
    edge->AddId(idOf(axes[i].l1));
    edge->AddId(idOf(axes[i].l2));
    edge->AddPoint(a->position.x, a->position.y, a->position.z);
    edge->AddPoint(b->position.x, b->position.y, b->position.z);
    edge->axis = axes[i].axis >= 1 && axes[i].axis <= 3 ? axes[i].axis : 0;
    if (db.AddCalibElement(edge.get(), true) == -1) return false;
    edge.release();
  }
  return true;
}

// The camera of a photo is saved as a scene object named after the photo,
// holding no content (a group without children to a reader that does not
// know it). The still shot of that name not yet shown by a camera of this
// load; null when there is none, with *shown set when the only shots of
// that name already have their camera.
CdnShot* ShotOfCameraObject(CdnLoadContext& load, const CdnmlSceneObject* object, bool* shown) {
  *shown = false;
  const CdnString& name = object->GetName();
  if (!load.open || name.IsEmpty() || object->GetSceneObjectCount() > 0) return nullptr;
  for (auto it = load.database.GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot || (shot->GetKind() != ShotPlain && shot->GetKind() != ShotPlane) || shot->GetFrameCount() >= 2) continue;
    if (GetFileTitle(shot->GetName()) != name && GetFileTitle(shot->GetImageFile()) != name) continue;
    if (!load.shotsWithCamera.count(shot->GetId())) return shot;
    *shown = true;
  }
  return nullptr;
}

// The shot's camera, made from the shot (its saved transform is the pose the
// shot holds, or an older one), under the object's stored id and name.
bool ReadShotCamera(CdnLoadContext& load, const CdnmlSceneObject* object, CdnShot& shot, CdnEntity* camera,
                    CdnEntity* parent) {
  if (!InsertObjectNode(load, object, camera, parent)) return false;
  ReadProperties(object, camera);
  load.shotsWithCamera.insert(shot.GetId());
  return true;
}

}  // namespace

namespace cdn_load {

bool ApplyTransform(CdnLoadContext& load, CdnEntity* node, const CdnmlTransform* xf) {
  Content& content = *load.content;
  CdnSceneTransform t;
  if (xf) {
    content.GetTransform(node, t);
    auto take = [](const auto* e, CdnVect3<double>& out, double factor) {
      if (e) out = {e->GetX() * factor, e->GetY() * factor, e->GetZ() * factor};
    };
    take(xf->GetScalingPivot(), t.scalingPivot, 1.0);
    take(xf->GetScalingCompensation(), t.scalingCompensation, 1.0);
    take(xf->GetScaling(), t.scaling, 1.0);
    take(xf->GetRotationAxis(), t.rotationAxis, kSceneDegrees);
    take(xf->GetRotationPivot(), t.rotationPivot, 1.0);
    t.rotationCompensation = {0, 0, 0};
    take(xf->GetRotationCompensation(), t.rotationCompensation, 1.0);
    take(xf->GetRotation(), t.rotation, kSceneDegrees);
    take(xf->GetTranslation(), t.translation, 1.0);
  }
  return content.SetTransform(node, t);
}

bool ReadPointConstraint(CdnLoadContext& load, const CdnmlPointRelation* element) {
  std::unique_ptr<CdnPointConstraint> constraint;
  switch (element->GetKind()) {
    case 1:
    case 2:
    case 3:
      constraint = std::make_unique<CdnPointConstraint>(CdnPointConstraint::AxisPlane);
      constraint->SetAxisPlane(element->GetKind(), element->GetValue());
      break;
    case 5:
      constraint = std::make_unique<CdnPointConstraint>(CdnPointConstraint::Angle);
      constraint->SetAngle(element->GetValue());
      break;
    case 6:
      constraint = std::make_unique<CdnPointConstraint>(CdnPointConstraint::Point);
      if (const CdnmlPosition* p = element->GetPosition()) constraint->SetPoint(p->GetX(), p->GetY(), p->GetZ());
      break;
    case 7:
      constraint = std::make_unique<CdnPointConstraint>(CdnPointConstraint::Distance);
      constraint->SetDistance(element->GetValue());
      break;
    default: constraint = std::make_unique<CdnPointConstraint>(CdnPointConstraint::None); break;
  }
  constraint->SetName(element->GetName());
  // Locator ids (kind 5), turned into locator-node ids once the nodes exist
  // (CdnDatabase::ResolveLocatorNodeIds).
  for (int stored : element->GetLocatorIdList())
    constraint->AddLocator(CdnLoadContext::Shift(stored, load.locatorOffset, KindLocator));
  if (load.database.AddGeometricConstraint(constraint.get(), true) == -1) return false;
  constraint.release();
  return true;
}

bool ReadCameraConstraint(CdnLoadContext& load, const CdnmlCameraConstraint* element) {
  auto constraint = std::make_unique<CdnCameraConstraint>();
  constraint->SetName(element->GetName());
  constraint->SetCameraId(element->GetCameraId());
  if (const CdnmlPosition* p = element->GetPosition()) constraint->SetPosition(p->GetX(), p->GetY(), p->GetZ());
  constraint->SetUVector(element->GetUx(), element->GetUy(), element->GetUz());
  if (load.database.AddGeometricConstraint(constraint.get(), true) == -1) return false;
  constraint.release();
  return true;
}

bool ReadReferenceSystem(CdnLoadContext& load, const CdnmlReferenceSystem* element, std::size_t index, bool withIds) {
  CdnDatabase& db = load.database;
  std::vector<AxisIds> axes;
  for (std::size_t i = 0; i < element->GetReferenceAxisCount(); ++i) {
    const CdnmlReferenceAxis* a = element->GetReferenceAxis(i);
    axes.push_back({a->GetLocator1(), a->GetLocator2(), a->GetLocator3(), a->GetAxis()});
  }
  // The world space of the first reference system, with locator ids.
  if (index == 0) {
    if (!load.content) {
      ReportMissingContentOnLoad(load);
    } else {
      CdnWorldSpaceDesc desc;
      desc.origin = LocatorIdOf(load, element->GetOrigin());
      for (std::size_t i = 0; i < axes.size() && i < 2; ++i) {
        const bool first = i == 0 || axes[i].axis == axes[0].axis;
        std::int32_t* axisIds = first ? desc.firstAxis : desc.secondAxis;
        axisIds[0] = LocatorIdOf(load, axes[i].l1);
        axisIds[1] = LocatorIdOf(load, axes[i].l2);
        axisIds[2] = LocatorIdOf(load, axes[i].l3);
        (first ? desc.firstAxisCode : desc.secondAxisCode) = axes[i].axis;
      }
      desc.hasAxes = desc.origin != -1 || desc.firstAxis[0] != -1 || desc.secondAxis[0] != -1;
      if (const CdnmlReferenceDistance* distance = element->GetReferenceDistance()) {
        desc.referenceDistance = distance->GetDistance();
        const int l1 = distance->GetLocator1(), l2 = distance->GetLocator2();
        if (load.root->GetLocatorCount() > 1 && l1 > 0 && l2 > 0) {
          const CdnmlLocator* a = load.document.FindLocator(l1);
          const CdnmlLocator* b = load.document.FindLocator(l2);
          if (a && b && a->GetPosition(0) && b->GetPosition(0)) {
            const CdnmlPosition* p = a->GetPosition(0);
            const CdnmlPosition* q = b->GetPosition(0);
            desc.referenceDistance = std::sqrt((p->GetX() - q->GetX()) * (p->GetX() - q->GetX()) +
                                               (p->GetY() - q->GetY()) * (p->GetY() - q->GetY()) +
                                               (p->GetZ() - q->GetZ()) * (p->GetZ() - q->GetZ()));
          }
        }
        desc.referenceEntities[0] = LocatorIdOf(load, l1);
        desc.referenceEntities[1] = LocatorIdOf(load, l2);
        desc.hasReferenceDistance = desc.referenceEntities[0] != -1 && desc.referenceEntities[1] != -1 &&
                                    desc.referenceEntities[0] != desc.referenceEntities[1];
      }
      if (CdnEntity* space = load.content->CreateWorldSpace(desc)) {
        space->SetName(element->GetName());
        // Kept under its stored id when free, as scene objects are, so that
        // a saved and loaded project names it alike.
        if (!InsertNode(load, space, element->GetId(), true))
          delete space;
        else
          db.AddPendingWorldSpace(space->GetId());
      }
    }
  }
  // The manipulator's six locators: origin, x, y, z, then a second x axis.
  int manipIds[6] = {element->GetOrigin(), 0, 0, 0, 0, 0};
  for (const AxisIds& a : axes) {
    if (a.axis == 1) {
      if (manipIds[1] == 0) {
        manipIds[1] = a.l1;
      } else {
        manipIds[4] = a.l1;
        manipIds[5] = a.l2;
      }
    } else if (a.axis == 2) {
      manipIds[2] = a.l1;
    } else if (a.axis == 3) {
      manipIds[3] = a.l1;
    }
  }
  bool complete = true;
  for (int s : manipIds)
    complete = complete && s != 0;
  if (complete) {
    auto manip = std::make_unique<CdnMonoCalibrationManip>();
    manip->SetName(element->GetName());
    std::int32_t ids[6];
    for (int i = 0; i < 6; ++i)
      ids[i] = CdnLoadContext::Shift(manipIds[i], load.locatorOffset, KindLocator);
    manip->SetLocators(ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]);
    const bool added =
        withIds ? db.AddMonoCalibrationManipWithId(
                      manip.get(), CdnLoadContext::Shift(element->GetId(), load.manipOffset, KindMonoCalibrationManip),
                      true)
                : db.AddMonoCalibrationManip(manip.get(), true) != -1;
    if (added) manip.release();
  }
  if (element->GetName() == CdnString(u"CalibSystem")) {
    auto idOf = [&](int stored) { return CdnLoadContext::Shift(stored, load.locatorOffset, KindLocator); };
    auto locatorOf = [&](int stored) { return stored > 0 ? db.GetLocator(idOf(stored)) : nullptr; };
    const CdnmlReferenceDistance* distance = element->GetReferenceDistance();
    // The result is not used: a triedron naming missing locators is left out.
    ReadTriedronAndEdges(load, axes, element->GetOrigin(), distance ? distance->GetDistance() : 1.0,
                         distance != nullptr, 3, locatorOf, idOf);
    if (load.root->GetCalibrationSystemCount() > 0 && load.version >= CdnStringVer(u"1.4.1"))
      db.SetDocumentKind(CdnDatabase::kVirtualTourDocument);
  }
  return true;
}

bool ReadCalibrationSystem(CdnLoadContext& load, const CdnmlCalibrationSystem* element) {
  std::vector<AxisIds> axes;
  for (std::size_t i = 0; i < element->GetReferenceAxisCount(); ++i) {
    const CdnmlReferenceAxis* a = element->GetReferenceAxis(i);
    axes.push_back({a->GetLocator1(), a->GetLocator2(), a->GetLocator3(), a->GetAxis()});
  }
  // The system's own L children, by their stored ids; their positions are
  // copied into temporary locators.
  std::map<int, std::unique_ptr<CdnLocator>> points;
  for (std::size_t i = 0; i < element->GetLocatorCount(); ++i) {
    const CdnmlLocator* l = element->GetLocator(i);
    auto locator = std::make_unique<CdnLocator>();
    if (const CdnmlPosition* p = l->GetPosition(0)) locator->position = {p->GetX(), p->GetY(), p->GetZ()};
    points[l->GetId()] = std::move(locator);
  }
  auto locatorOf = [&](int stored) -> CdnLocator* {
    const auto it = points.find(stored);
    return it == points.end() ? nullptr : it->second.get();
  };
  auto idOf = [](int stored) { return static_cast<std::int32_t>(stored); };
  const CdnmlReferenceDistance* distance = element->GetReferenceDistance();
  return ReadTriedronAndEdges(load, axes, element->GetOrigin(), distance ? distance->GetDistance() : 1.0,
                              distance != nullptr, 3, locatorOf, idOf);
}

bool ReadRuler(CdnLoadContext& load, const CdnmlRuler* element) {
  if (!load.content) {
    ReportMissingContentOnLoad(load);
    return true;
  }
  std::vector<CdnVect3<double>> points;
  for (std::size_t i = 0; i < element->GetVertexCount(); ++i)
    points.push_back({element->GetVertex(i)->GetX(), element->GetVertex(i)->GetY(), element->GetVertex(i)->GetZ()});
  if (points.size() != 2 && points.size() != 3)
    return load.database.FailLoad(
        cdn_load::Named("the ruler ", element->GetName(), " does not have 2 or 3 points (it has ") +
        cdn_load::Numbered("", static_cast<std::int64_t>(points.size()), ")"));
  CdnEntity* node = load.content->CreateRuler(points);
  if (!node) return false;
  node->SetName(element->GetName());
  if ((element->GetTransform() && !ApplyTransform(load, node, element->GetTransform())) ||
      load.database.AddEntity(node, true) == -1) {
    delete node;
    return false;
  }
  return true;
}

bool ReadMaterial(CdnLoadContext& load, const CdnmlMaterial* element) {
  if (!load.content) {
    ReportMissingContentOnLoad(load);
    return true;
  }
  Content& content = *load.content;
  CdnDatabase& db = load.database;
  CdnColorMaterialDesc desc;
  desc.transparency = 1.0 - element->GetOpacity();
  if (const CdnmlColor* colour = element->GetColor()) {
    desc.red = colour->GetRed();
    desc.green = colour->GetGreen();
    desc.blue = colour->GetBlue();
    desc.hasColor = true;
  }
  desc.hasTexture = element->GetTextureMap() != nullptr;
  std::unique_ptr<CdnMaterial> material(content.CreateColorMaterial(desc));
  if (!material) return false;
  material->SetName(element->GetName());
  if (const CdnmlTextureMap* map = element->GetTextureMap()) {
    CsgTexture* texture = nullptr;
    if (!map->GetShotIdList().empty() && load.open && load.root->GetShotCount() > 0) {
      std::vector<CdnShot*> shots;
      for (int stored : map->GetShotIdList()) {
        CdnShot* shot = db.GetShot(CdnLoadContext::Shift(stored, load.shotOffset, KindShot));
        if (!shot) {
          shots.clear();
          break;
        }
        shots.push_back(shot);
      }
      if (!shots.empty()) texture = content.CreateExtractedTexture(shots);
    }
    if (!texture) texture = content.CreateFileTexture();
    if (texture) {
      content.SetTextureFileName(texture, map->GetImage());
      CdnTextureFileCheck check(content, texture, map->GetImage());
      db.FindReferencedFile(check, load.internalPath, load.root->GetPath(), map->GetImage(), nullptr, true,
                            CdnString());
      content.SetMaterialTexture(material.get(), texture);
      load.textures.push_back(texture);
    }
  } else if (element->GetColor()) {
    // A material holds a colour or a texture map, the first of them: a map
    // after the colour is only a plain child, and its texture is not used.
    for (std::size_t i = 0; i < element->GetChildCount(); ++i)
      if (const auto* map = dynamic_cast<const CdnmlTextureMap*>(element->GetChild(i))) {
        db.AddLoadWarning(cdn_load::Named("material ", element->GetName(), ": its texture map (\"") + map->GetImage() +
                          CdnString(u"\") comes after its colour, and a material holds one of the two: the texture "
                                    u"is not shown, and saving the project writes the material with its colour "
                                    u"alone"));
        break;
      }
  }
  const std::int32_t id = db.AddMaterial(material.get(), true);
  if (id == -1) return false;
  material.release();
  if (element->GetId() != 0) load.materialIds[element->GetId()] = id;
  return true;
}

bool ReadTopLevelSceneObject(CdnLoadContext& load, const CdnmlSceneObject* object) {
  if (!load.content) {
    ReportMissingContentOnLoad(load);
    return true;
  }
  CdnEntity* parent = load.group ? load.content->GetGroupNode(load.group) : nullptr;
  if (object->GetLine()) return ReadLine(load, object, parent);
  if (object->GetMesh()) return ReadSceneObject(load, object, parent);
  if (object->GetCompactMesh()) {
    if (load.version < CdnStringVer(u"1.4.9")) return true;
    return ReadCompactMeshReference(load, object, parent);
  }
  bool shown = false;
  if (CdnShot* shot = ShotOfCameraObject(load, object, &shown)) {
    if (CdnEntity* camera = load.content->CreateShotCamera(*shot))
      return ReadShotCamera(load, object, *shot, camera, parent);
  } else if (shown) {
    // A second camera of a photo that has one: a copy that earlier saves
    // added (the camera's object was read as a group and the photo got a
    // camera anew); it holds nothing and is left out.
    return true;
  }
  // A group, with its children.
  return ReadSceneObject(load, object, parent);
}

void ReadMappingGroups(CdnLoadContext& load) {
  CdnDatabase& db = load.database;
  CsgMaterialMgr* manager = db.GetSceneLink();
  if (!manager || !load.content) return;
  Content& content = *load.content;
  for (std::size_t g = 0; g < load.root->GetMappingGroupCount(); ++g) {
    const CdnmlMappingGroup* element = load.root->GetMappingGroup(g);
    CdnMaterial* material = SceneMaterialOf(load, element->GetMaterialId());
    for (std::size_t f = 0; f < element->GetFaceGroupCount(); ++f) {
      const CdnmlFaceGroup* faces = element->GetFaceGroup(f);
      if (faces->GetFaceIndexList().empty() || faces->GetObject() < 0) continue;
      const auto it = load.objectIds.find(faces->GetObject());
      CdnEntity* node = it == load.objectIds.end() ? nullptr : db.GetEntity(it->second);
      // Every mesh takes mapping groups (the 3D primitives derive from it).
      if (!node || content.GetNodeKind(node) != Content::NodeMesh) continue;
      const std::int32_t id = content.CreateMappingGroup(manager, node, material);
      CdnMappingGroup* group = id == -1 ? nullptr : db.GetMappingGroup(id);
      if (!group) continue;
      const double dv = element->GetDv();
      group->SetVScale(static_cast<float>(dv));
      group->SetUVRatio(dv != 0 ? static_cast<float>(element->GetDu() / dv) : 1.0f);
      if (!element->GetName().IsEmpty()) group->SetName(element->GetName());
      group->SetMode(element->GetFlag() ? 1 : material ? 2 : 0);
      // One ascending walk: a number not above the one before stops it, a
      // number past the face count (or below 1) owns nothing.
      const int count = content.GetFaceCount(node);
      std::vector<std::int32_t> owned;
      long long previous = LLONG_MIN;
      for (int n : faces->GetFaceIndexList()) {
        if (n <= previous) break;
        previous = n;
        if (n >= 1 && n <= count) owned.push_back(n);
      }
      if (!owned.empty()) content.SetFacesOwner(node, owned, id);
    }
  }
}

}  // namespace cdn_load

}  // namespace database
}  // namespace zp
