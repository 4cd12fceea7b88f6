#include "translators/dwg/CDWGExporter.h"

#include "documents/scene/generated/CdnmlElements.h"
#include "framework/CdnPath.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/document/KFbxScene.h"
#include "translators/base/TranslatorMatrices.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

using namespace zp;

namespace {

PkGePoint3d DwgExportPoint(const std::array<double, 3>& p) { return {p[0], p[1], p[2]}; }

bool DwgFinite(const std::array<double, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// "(x y z)" in the C number format ("nan", "inf" and "-inf" as such).
std::string DwgPointText(const std::array<double, 3>& p) {
  std::string text = "(";
  for (std::size_t k = 0; k < 3; ++k) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, p[k]);
    text += (k ? " " : "") + std::string(buffer, written.ptr);
  }
  return text + ")";
}

// Destroys the kit manager (and the scene in it) on every way out.
struct DwgKitOwner {
  KFbxKitManager* manager = nullptr;
  ~DwgKitOwner() {
    if (manager) manager->Destroy();
  }
};

}  // namespace

bool CDWGExporter::IsLabelled(std::size_t i) const {
  const CdnmlLocator* l = GetGroupLocator(0, i);
  return l && HasLocatorPosition(i, 0) && l->GetKind() == 3 && DwgFinite(GetLocatorPosition(i, 0));
}

void CDWGExporter::WarnUnplacedLocators() {
  for (std::size_t i = 0; i < GetGroupLocatorCount(0); ++i) {
    const CdnmlLocator* l = GetGroupLocator(0, i);
    if (!l || !HasLocatorPosition(i, 0) || l->GetKind() != 3) continue;
    const auto p = GetLocatorPosition(i, 0);
    if (!DwgFinite(p))
      AddWarning("reference point \"" + l->GetName().ToUtf8() + "\": position " + DwgPointText(p) +
                 " is not finite; the point and its label are left out");
  }
}

int CDWGExporter::Export(CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent& content) {
  SetErrorText(CdnString());
  Prepare(document, outputPath, content);
  WarnUnplacedLocators();
  PkDbDatabase db(true, false);
  if (CreateLayer(db, CdnString(kModelingLayer), 90) != eOk) {
    std::printf("\nERROR: Couldn't create modeling layer.");
    SetErrorText(CdnString(u"cannot create the layer \"Reference Points and Lines\""));
    return 1;
  }
  if (CreateLayer(db, CdnString(kLabelLayer), 223) != eOk) {
    std::printf("\nERROR: Couldn't create mesure layer.");
    SetErrorText(CdnString(u"cannot create the layer \"Reference Point Labels\""));
    return 1;
  }
  db.setPdmode(2);
  db.setPdsize(-2.0);
  db.setInsunits(0);

  PkDbBlockTable* blocks = nullptr;
  if (db.getSymbolTable(blocks, PkDbOpenMode::kForRead) == eOk) {
    PkDbBlockTableRecord* modelSpace = nullptr;
    if (blocks->getAt(CdnString(u"*Model_Space"), modelSpace, PkDbOpenMode::kForWrite) == eOk) {
      if (content.meshes) {
        for (std::size_t i = 0; i < GetObjectCount(); ++i)
          if (HasMesh(i) && ExportMesh(modelSpace, i) != 0) {
            modelSpace->close();
            blocks->close();
            return 1;
          }
        if (ExportModelFile(modelSpace) != 0) {
          modelSpace->close();
          blocks->close();
          return 1;
        }
      }
      if (content.geometry) {
        ExportPoints(modelSpace);
        ExportLines(modelSpace);
      }
      modelSpace->close();
    }
    blocks->close();
    ExportLabels(db);
  }

  // The extents enclose what the drawing shows, so that a drawing program
  // zooms to it: every entity written, beside the positioned locators.
  PkGePoint3d minimum, maximum;
  GetLocatorBounds(minimum, maximum);
  WidenByModelSpace(db, minimum, maximum);
  db.setExtmin(minimum);
  db.setExtmax(maximum);

  PkDbViewportTable* viewports = nullptr;
  if (db.getSymbolTable(viewports, PkDbOpenMode::kForRead) == eOk) {
    PkDbViewportTableRecord* active = nullptr;
    if (viewports->getAt(CdnString(u"*ACTIVE"), active, PkDbOpenMode::kForWrite) == eOk) {
      active->setCenterPoint({0.5, 0.5});
      active->setHeight(1.0);
      active->setWidth(1.0);
      active->close();
    }
    viewports->close();
  }

  // The drawing goes to the path exactly as given, whatever its extension. A
  // failed save is a failure of the translation (exit -3), not a success.
  std::string reason;
  const std::string path = CdnFsPath(outputPath);
  int version = kPkDbDwgVersionAc1024;
  PlwkVersionInfo::getDwgVersion(&version);
  if (db.saveAs(outputPath, true, version, nullptr, &reason) != eOk) {
    std::printf("error writing %s\n", path.c_str());
    std::fflush(stdout);
    SetErrorText(CdnString::FromUtf8("cannot write the drawing: " + reason));
    return 2;
  }
  std::printf("wrote %s\n", path.c_str());
  std::fflush(stdout);
  return 0;
}

PkStatus CDWGExporter::CreateLayer(PkDbDatabase& db, const CdnString& name, std::uint16_t color) {
  PkDbLayerTable* layers = nullptr;
  PkStatus status = db.getSymbolTable(layers, PkDbOpenMode::kForRead);
  if (status != eOk) return status;
  PkDbObjectId id = 0;
  if (layers->getAt(name, id) == eOk) {
    layers->close();
    return eOk;
  }
  auto record = std::make_unique<PkDbLayerTableRecord>();
  record->setName(name);
  status = layers->upgradeOpen();
  if (status == eOk) status = layers->add(record.get());
  if (status == eOk) {
    PkDbLayerTableRecord* added = record.release();
    PkCmColor c;
    c.setColorIndex(color);
    added->setColor(c);
    added->close();
  }
  layers->close();
  return status;
}

int CDWGExporter::ExportMesh(PkDbBlockTableRecord* modelSpace, std::size_t object) {
  const CdnMatrix44 m = GetObjectMatrix(object);
  const CdnmlSceneObject* owner = GetGroupObject(object + 1);
  const std::string name = owner ? owner->GetName().ToUtf8() : std::string();
  constexpr std::size_t kNamed = 10;
  // Points that are not finite (in the document or through the object's
  // matrix) are not written; the others are numbered anew.
  std::vector<PkGePoint3d> vertices;
  std::vector<std::int32_t> written;  // per mesh point, its number in vertices or -1
  std::vector<std::string> unplaced;
  const std::vector<CdnmlVertex*> meshVertices = GetMeshVertices(object);
  for (std::size_t k = 0; k < meshVertices.size(); ++k) {
    const CdnmlVertex* v = meshVertices[k];
    const auto p = TranslatorPoint(m, v->GetX(), v->GetY(), v->GetZ());
    // Named without coordinates: through the object's matrix one that is
    // not finite spreads to the others.
    if (!DwgFinite(p)) {
      written.push_back(-1);
      unplaced.push_back("point " + std::to_string(k + 1));
      continue;
    }
    written.push_back(static_cast<std::int32_t>(vertices.size()));
    vertices.push_back({p[0], p[1], p[2]});
  }
  if (!unplaced.empty()) {
    std::string text = "mesh \"" + name + "\": " + std::to_string(unplaced.size()) + " of " +
                       std::to_string(meshVertices.size()) + " points are not finite and are left out: ";
    for (std::size_t k = 0; k < unplaced.size() && k < kNamed; ++k)
      text += (k ? ", " : "") + unplaced[k];
    if (unplaced.size() > kNamed) text += " and " + std::to_string(unplaced.size() - kNamed) + " more";
    AddWarning(text);
  }
  // Faces the drawing cannot hold (fewer than three corners, a corner that is
  // no point of the mesh or one left out) are left out, each named in the
  // warning.
  std::vector<std::int32_t> faces;
  std::vector<std::string> leftOut;
  const std::vector<CdnmlFace*> meshFaces = GetMeshFaces(object);
  for (std::size_t n = 0; n < meshFaces.size(); ++n) {
    const std::vector<int> corners = meshFaces[n]->GetVertexIndexList();
    std::string reason;
    if (corners.size() < 3) reason = std::to_string(corners.size()) + (corners.size() == 1 ? " corner" : " corners");
    for (int index : corners) {
      if (!reason.empty()) break;
      // The document's numbers stop at the int range: an index read as its
      // end may have been any beyond it.
      if (index == INT_MAX || index == INT_MIN)
        reason = "refers to point " + std::string(index > 0 ? "2147483647 or beyond" : "-2147483648 or below") +
                 " (past what the document's numbers hold), of " + std::to_string(meshVertices.size());
      else if (index < 1 || static_cast<std::size_t>(index) > meshVertices.size())
        reason = "refers to point " + std::to_string(index) + " of " + std::to_string(meshVertices.size());
      else if (written[static_cast<std::size_t>(index - 1)] < 0)
        reason = "point " + std::to_string(index) + " is not finite";
    }
    if (!reason.empty()) {
      leftOut.push_back("face " + std::to_string(n + 1) + " (" + reason + ")");
      continue;
    }
    faces.push_back(static_cast<std::int32_t>(corners.size()));
    for (int index : corners)
      faces.push_back(written[static_cast<std::size_t>(index - 1)]);
  }
  if (!leftOut.empty()) {
    std::string text = "mesh \"" + name + "\": " + std::to_string(leftOut.size()) + " of " +
                       std::to_string(meshFaces.size()) + " faces left out: ";
    for (std::size_t k = 0; k < leftOut.size() && k < kNamed; ++k)
      text += (k ? ", " : "") + leftOut[k];
    if (leftOut.size() > kNamed) text += " and " + std::to_string(leftOut.size() - kNamed) + " more";
    if (faces.empty()) text += "; the mesh has no face left and is not written";
    AddWarning(text);
    if (faces.empty()) return 0;
  }
  auto mesh = std::make_unique<PkDbSubDMesh>();
  if (mesh->setSubDMesh(vertices, faces, 0) != eOk || modelSpace->appendPkDbEntity(mesh.get()) != eOk) {
    SetErrorText(CdnString::FromUtf8("cannot write mesh \"" + name + "\""));
    return 1;
  }
  mesh.release();
  return 0;
}

int CDWGExporter::ExportModelFile(PkDbBlockTableRecord* modelSpace) {
  const std::string path = CdnFsPath(GetOutputFolder() + GetOutputTitle() + CdnString(u".obj"));
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    // The scene's model is held by reference: without its mesh file the
    // drawing would pass for the whole scene.
    WarnOfMissingModels("drawing", path);
    return 0;
  }
  if (!CheckMeshFileValues(path)) return 1;
  DwgKitOwner owner;
  owner.manager = KFbxKitManager::Create();
  KFbxScene* scene = owner.manager ? KFbxScene::Create(owner.manager, "") : nullptr;
  KFbxImporter* importer = scene ? KFbxImporter::Create(owner.manager, "") : nullptr;
  if (!importer) {
    SetErrorText(CdnString(u"cannot create the mesh file reader"));
    return 1;
  }
  const bool read = importer->Initialize(path.c_str(), -1, nullptr) && importer->Import(scene, false);
  KString warnings;
  importer->GetWarningText(warnings);
  for (std::string_view rest = warnings.Text() ? warnings.Text() : ""; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    if (end > 0) AddWarning(path + ": " + std::string(rest.substr(0, end)));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if (!read) {
    SetErrorText(CdnString::FromUtf8(path + ": cannot read the mesh file: " + importer->GetLastErrorText()));
    importer->Delete();
    return 1;
  }
  importer->Delete();
  // One subdivision mesh per mesh of the file (the reader makes one per
  // group and material), its faces as written.
  std::size_t written = 0;
  for (int g = 0; g < scene->GetGeometryCount(); ++g) {
    const auto* mesh = dynamic_cast<const KFbxMesh*>(scene->GetGeometry(g));
    if (!mesh || mesh->GetPolygonCount() == 0) continue;
    std::vector<PkGePoint3d> vertices;
    vertices.reserve(std::size_t(mesh->GetControlPointsCount()));
    const KFbxVector4* points = mesh->GetControlPoints();
    for (int k = 0; k < mesh->GetControlPointsCount(); ++k)
      vertices.push_back({points[k][0], points[k][1], points[k][2]});
    std::vector<std::int32_t> faces;
    for (int f = 0; f < mesh->GetPolygonCount(); ++f) {
      const int size = mesh->PolygonSize(f);
      faces.push_back(size);
      for (int k = 0; k < size; ++k)
        faces.push_back(mesh->PolygonVertexAt(f, k));
    }
    auto entity = std::make_unique<PkDbSubDMesh>();
    if (entity->setSubDMesh(vertices, faces, 0) != eOk || modelSpace->appendPkDbEntity(entity.get()) != eOk) {
      SetErrorText(CdnString::FromUtf8(path + ": cannot write mesh \"" + std::string(mesh->GetName()) + "\""));
      return 1;
    }
    entity.release();
    ++written;
  }
  if (written == 0) {
    // A file that is there but gave nothing is damaged.
    SetErrorText(CdnString::FromUtf8(path + ": cannot read the mesh file: no mesh in it"));
    return 1;
  }
  return 0;
}

void CDWGExporter::ExportPoints(PkDbBlockTableRecord* modelSpace) {
  for (std::size_t i = 0; i < GetGroupLocatorCount(0); ++i) {
    if (!IsLabelled(i)) continue;
    auto point = std::make_unique<PkDbPoint>(DwgExportPoint(GetLocatorPosition(i, 0)));
    point->setNormal({0, 1, 0});
    point->setLayer(CdnString(kModelingLayer), true, false);
    modelSpace->appendPkDbEntity(point.release());
  }
}

void CDWGExporter::ExportLines(PkDbBlockTableRecord* modelSpace) {
  for (std::size_t n = 0; n < GetLines().size(); ++n) {
    const CdnmlLine* line = GetLines()[n];
    std::vector<PkGePoint3d> points;
    std::string unplaced;
    for (std::size_t i = 0; i < line->GetVertexCount() && unplaced.empty(); ++i) {
      const CdnmlVertex* v = line->GetVertex(i);
      const std::array<double, 3> p{v->GetX(), v->GetY(), v->GetZ()};
      if (!DwgFinite(p)) unplaced = "vertex " + std::to_string(i + 1) + " " + DwgPointText(p);
      points.push_back(DwgExportPoint(p));
    }
    if (!unplaced.empty()) {
      std::string name;
      for (std::size_t k = 0; m_project && k < m_project->GetSceneObjectCount(); ++k)
        if (m_project->GetSceneObject(k)->GetLine() == line) name = m_project->GetSceneObject(k)->GetName().ToUtf8();
      AddWarning("line " + std::to_string(n + 1) + (name.empty() ? std::string() : " \"" + name + "\"") + ": " +
                 unplaced + " is not finite; the line is left out");
      continue;
    }
    auto polyline = std::make_unique<PkDb3dPolyline>(0, points, false);
    polyline->setLayer(CdnString(kModelingLayer), true, false);
    modelSpace->appendPkDbEntity(polyline.release());
  }
}

double CDWGExporter::GetSceneRadius() const {
  std::array<double, 3> reference{0, 0, 0};
  for (std::size_t i = 0; i < GetGroupLocatorCount(0); ++i)
    if (HasLocatorPosition(i, 0) && DwgFinite(GetLocatorPosition(i, 0))) {
      reference = GetLocatorPosition(i, 0);
      break;
    }
  double r = 1.0;
  for (std::size_t i = 0; i < GetGroupLocatorCount(0); ++i) {
    if (!HasLocatorPosition(i, 0)) continue;
    const auto p = GetLocatorPosition(i, 0);
    if (!DwgFinite(p)) continue;
    r = std::max(
        r, std::sqrt((p[0] - reference[0]) * (p[0] - reference[0]) + (p[1] - reference[1]) * (p[1] - reference[1]) +
                     (p[2] - reference[2]) * (p[2] - reference[2])));
  }
  return r;
}

void CDWGExporter::GetLocatorBounds(PkGePoint3d& minimum, PkGePoint3d& maximum) const {
  minimum = {9999999, 9999999, 9999999};
  maximum = {-9999999, -9999999, -9999999};
  for (std::size_t i = 0; i < GetGroupLocatorCount(0); ++i) {
    if (!HasLocatorPosition(i, 0)) continue;
    const auto p = GetLocatorPosition(i, 0);
    if (!DwgFinite(p)) continue;
    minimum = {std::min(minimum.x, p[0]), std::min(minimum.y, p[1]), std::min(minimum.z, p[2])};
    maximum = {std::max(maximum.x, p[0]), std::max(maximum.y, p[1]), std::max(maximum.z, p[2])};
  }
}

void CDWGExporter::WidenByModelSpace(PkDbDatabase& db, PkGePoint3d& minimum, PkGePoint3d& maximum) const {
  auto widen = [&](const PkGePoint3d& p) {
    if (!DwgFinite({p.x, p.y, p.z})) return;
    minimum = {std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z)};
    maximum = {std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z)};
  };
  PkDbBlockTable* blocks = nullptr;
  if (db.getSymbolTable(blocks, PkDbOpenMode::kForRead) != eOk) return;
  PkDbBlockTableRecord* modelSpace = nullptr;
  if (blocks->getAt(CdnString(u"*Model_Space"), modelSpace, PkDbOpenMode::kForRead) != eOk) {
    blocks->close();
    return;
  }
  PkDbBlockTableRecordIterator* iterator = nullptr;
  modelSpace->newIterator(iterator, true, true);
  std::unique_ptr<PkDbBlockTableRecordIterator> owned(iterator);
  for (iterator->start(true, true); !iterator->done(); iterator->step(true, true)) {
    PkDbEntity* entity = nullptr;
    if (iterator->getEntity(entity, PkDbOpenMode::kForRead, false) != eOk) continue;
    if (const auto* mesh = dynamic_cast<const PkDbSubDMesh*>(entity)) {
      for (const PkGePoint3d& p : mesh->vertices())
        widen(p);
    } else if (const auto* point = dynamic_cast<const PkDbPoint*>(entity)) {
      widen(point->position());
    } else if (const auto* polyline = dynamic_cast<const PkDb3dPolyline*>(entity)) {
      for (const PkGePoint3d& p : polyline->vertices())
        widen(p);
    } else if (const auto* reference = dynamic_cast<const PkDbBlockReference*>(entity)) {
      // A label at its insertion point: its text's extent needs the font.
      widen(reference->position());
    }
    entity->close();
  }
  modelSpace->close();
  blocks->close();
}

void CDWGExporter::ExportLabels(PkDbDatabase& db) {
  const double h = GetSceneRadius() / 150.0;
  const PkDbObjectId block = CreateLabelBlock(db, {0, 0, 0}, h, 0.0);
  for (std::size_t i = 0; i < GetGroupLocatorCount(0); ++i)
    if (IsLabelled(i)) AddLabel(db, block, DwgExportPoint(GetLocatorPosition(i, 0)), GetLocatorName(i, 0), {0, -1, 0});
}

PkDbObjectId CDWGExporter::CreateLabelBlock(PkDbDatabase& db, const PkGePoint3d& origin, double height,
                                            double rotation) {
  PkDbBlockTable* blocks = nullptr;
  if (db.getSymbolTable(blocks, PkDbOpenMode::kForWrite) != eOk) return 0;
  auto record = std::make_unique<PkDbBlockTableRecord>();
  record->setName(CdnString(kLabelBlock));
  record->setOrigin(origin);
  PkDbObjectId id = 0;
  if (blocks->add(id, record.get()) != eOk) {
    blocks->close();
    return 0;
  }
  PkDbBlockTableRecord* added = record.release();
  auto definition = std::make_unique<PkDbAttributeDefinition>();
  definition->setPosition({height / 4, 0, height / 4});
  definition->setHeight(height);
  definition->setRotation(rotation);
  definition->setHorizontalMode(0);
  definition->setVerticalMode(0);
  definition->setPrompt(CdnString(u"Prompt"));
  definition->setTextString(CdnString(u"DEFAULT"));
  definition->setTag(CdnString(u"Tag"));
  definition->setInvisible(false);
  definition->setVerifiable(false);
  definition->setPreset(false);
  definition->setConstant(false);
  definition->setFieldLength(25);
  added->appendPkDbEntity(definition.release());
  added->close();
  blocks->close();
  return id;
}

void CDWGExporter::AddLabel(PkDbDatabase& db, PkDbObjectId block, const PkGePoint3d& point, const CdnString& name,
                            const PkGeVector3d& normal) {
  PkDbObject* object = nullptr;
  if (pkdbOpenPkDbObject(object, &db, block, PkDbOpenMode::kForRead) != eOk) return;
  auto* record = dynamic_cast<PkDbBlockTableRecord*>(object);
  PkDbBlockTable* blocks = nullptr;
  PkDbBlockTableRecord* modelSpace = nullptr;
  if (!record || db.getSymbolTable(blocks, PkDbOpenMode::kForRead) != eOk ||
      blocks->getAt(CdnString(u"*Model_Space"), modelSpace, PkDbOpenMode::kForWrite) != eOk)
    return;
  auto reference = std::make_unique<PkDbBlockReference>(point, block);
  reference->setRotation(0.0);
  PkDbBlockReference* placed = reference.get();
  modelSpace->appendPkDbEntity(reference.release());
  modelSpace->close();
  blocks->close();

  PkDbBlockTableRecordIterator* iterator = nullptr;
  record->newIterator(iterator, true, true);
  std::unique_ptr<PkDbBlockTableRecordIterator> owned(iterator);
  for (iterator->start(true, true); !iterator->done(); iterator->step(true, true)) {
    PkDbEntity* entity = nullptr;
    if (iterator->getEntity(entity, PkDbOpenMode::kForRead, false) != eOk) continue;
    const auto* definition = dynamic_cast<const PkDbAttributeDefinition*>(entity);
    if (definition && !definition->isConstant()) {
      auto attribute = std::make_unique<PkDbAttribute>();
      attribute->setPropertiesFrom(definition);
      attribute->setInvisible(definition->isInvisible());
      const PkGePoint3d& d = definition->position();
      attribute->setPosition({d.x + point.x, d.y + point.y, d.z + point.z});
      attribute->setNormal(normal);
      attribute->setHeight(definition->height());
      attribute->setRotation(definition->rotation());
      attribute->setTag(definition->tag());
      attribute->setFieldLength(definition->fieldLength());
      attribute->setTextString(name);
      attribute->setLayer(CdnString(kLabelLayer), true, false);
      placed->appendAttribute(attribute.release());
    }
    entity->close();
  }
  record->close();
  placed->close();
}
