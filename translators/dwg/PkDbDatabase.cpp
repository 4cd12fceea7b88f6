#include "translators/dwg/PkDbDatabase.h"

#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"
#include "translators/dwg/writer/CDwgFile.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

PkStatus PkDbObject::upgradeOpen() {
  m_forWrite = true;
  return eOk;
}
PkStatus PkDbObject::close() {
  m_forWrite = false;
  return eOk;
}

PkStatus PkDbEntity::setLayer(const CdnString& name, bool, bool) {
  if (name.IsEmpty()) return eInvalidInput;
  m_layer = name;
  return eOk;
}

PkStatus PkDbSubDMesh::setSubDMesh(const std::vector<PkGePoint3d>& vertices, const std::vector<std::int32_t>& faces,
                                   int level) {
  if (level != 0) return eInvalidInput;
  for (std::size_t i = 0; i < faces.size();) {
    const std::int32_t n = faces[i++];
    if (n < 3 || static_cast<std::size_t>(n) > faces.size() - i) return eInvalidInput;
    for (std::int32_t k = 0; k < n; ++k, ++i)
      if (faces[i] < 0 || static_cast<std::size_t>(faces[i]) >= vertices.size()) return eInvalidInput;
  }
  m_vertices = vertices;
  m_faces = faces;
  return eOk;
}

PkStatus PkDbBlockReference::appendAttribute(PkDbAttribute* attribute) {
  if (!attribute) return eInvalidInput;
  m_attributes.emplace_back(attribute);
  return eOk;
}

bool PkDbBlockTableRecordIterator::done() const { return !m_record || m_i >= m_record->entities().size(); }

PkStatus PkDbBlockTableRecordIterator::getEntity(PkDbEntity*& entity, PkDbOpenMode, bool) const {
  if (done()) return eInvalidInput;
  entity = m_record->entities()[m_i].get();
  return eOk;
}

PkStatus PkDbBlockTableRecord::appendPkDbEntity(PkDbEntity* entity) {
  if (!entity) return eInvalidInput;
  m_entities.emplace_back(entity);
  return eOk;
}

PkStatus PkDbBlockTableRecord::newIterator(PkDbBlockTableRecordIterator*& iterator, bool, bool) const {
  iterator = new PkDbBlockTableRecordIterator;
  iterator->m_record = this;
  return eOk;
}

PkStatus PkDbLayerTable::getAt(const CdnString& name, PkDbObjectId& id, bool) const {
  for (const auto& r : m_records)
    if (r->getName().EqualsNoCase(name)) {
      id = r->objectId();
      return eOk;
    }
  return eKeyNotFound;
}

PkStatus PkDbLayerTable::add(PkDbLayerTableRecord* record) {
  if (!record || record->getName().IsEmpty()) return eInvalidInput;
  PkDbObjectId existing = 0;
  if (getAt(record->getName(), existing) == eOk) return eDuplicateRecordName;
  m_db->assignId(record);
  m_records.emplace_back(record);
  return eOk;
}

PkStatus PkDbBlockTable::getAt(const CdnString& name, PkDbBlockTableRecord*& record, PkDbOpenMode, bool) const {
  for (const auto& r : m_records)
    if (r->getName().EqualsNoCase(name)) {
      record = r.get();
      return eOk;
    }
  return eKeyNotFound;
}

PkStatus PkDbBlockTable::add(PkDbObjectId& id, PkDbBlockTableRecord* record) {
  if (!record || record->getName().IsEmpty()) return eInvalidInput;
  PkDbBlockTableRecord* existing = nullptr;
  if (getAt(record->getName(), existing, PkDbOpenMode::kForRead) == eOk) return eDuplicateRecordName;
  id = m_db->assignId(record);
  m_records.emplace_back(record);
  return eOk;
}

PkStatus PkDbViewportTable::getAt(const CdnString& name, PkDbViewportTableRecord*& record, PkDbOpenMode) const {
  if (!m_active || !name.EqualsNoCase(CdnString(u"*Active"))) return eKeyNotFound;
  record = m_active.get();
  return eOk;
}

PkDbDatabase::PkDbDatabase(bool buildDefaultDrawing, bool) {
  m_layers.m_db = this;
  m_blocks.m_db = this;
  if (!buildDefaultDrawing) return;
  auto* zero = new PkDbLayerTableRecord;
  zero->setName(CdnString(u"0"));
  m_layers.add(zero);
  for (const char16_t* name : {u"*Model_Space", u"*Paper_Space"}) {
    auto* block = new PkDbBlockTableRecord;
    block->setName(CdnString(name));
    PkDbObjectId id = 0;
    m_blocks.add(id, block);
  }
  m_viewports.m_active = std::make_unique<PkDbViewportTableRecord>();
  assignId(m_viewports.m_active.get());
}

PkDbDatabase::~PkDbDatabase() = default;

PkDbObjectId PkDbDatabase::assignId(PkDbObject* object) {
  object->m_id = m_nextId++;
  m_all.push_back(object);
  return object->m_id;
}

PkDbObject* PkDbDatabase::find(PkDbObjectId id) const {
  return id >= 1 && id <= m_all.size() ? m_all[id - 1] : nullptr;
}

PkStatus PkDbDatabase::getSymbolTable(PkDbLayerTable*& table, PkDbOpenMode) {
  table = &m_layers;
  return eOk;
}
PkStatus PkDbDatabase::getSymbolTable(PkDbBlockTable*& table, PkDbOpenMode) {
  table = &m_blocks;
  return eOk;
}
PkStatus PkDbDatabase::getSymbolTable(PkDbViewportTable*& table, PkDbOpenMode) {
  table = &m_viewports;
  return eOk;
}

PkStatus pkdbOpenPkDbObject(PkDbObject*& object, PkDbDatabase* db, PkDbObjectId id, PkDbOpenMode) {
  object = db ? db->find(id) : nullptr;
  return object ? eOk : eKeyNotFound;
}

// ---- writing

namespace {

CDwgPoint3 DwgPoint(const PkGePoint3d& p) { return {p.x, p.y, p.z}; }

// The entity coordinate system of a normal (the format's arbitrary axis
// rule): a WCS point p has OCS coordinates (p·Ax, p·Ay, p·N).
CDwgPoint3 ToEntityCoordinates(const PkGePoint3d& p, const PkGeVector3d& n) {
  PkGeVector3d ax;
  if (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64) {
    ax = {n.z, 0, -n.x};  // Wy x N
  } else {
    ax = {-n.y, n.x, 0};  // Wz x N
  }
  const double len = std::sqrt(ax.x * ax.x + ax.y * ax.y + ax.z * ax.z);
  ax = {ax.x / len, ax.y / len, ax.z / len};
  const PkGeVector3d ay{n.y * ax.z - n.z * ax.y, n.z * ax.x - n.x * ax.z, n.x * ax.y - n.y * ax.x};
  return {p.x * ax.x + p.y * ax.y + p.z * ax.z, p.x * ay.x + p.y * ay.y + p.z * ay.z,
          p.x * n.x + p.y * n.y + p.z * n.z};
}

// An ATTRIB or ATTDEF with the text's settings, its position in the text's
// own coordinate system.
std::unique_ptr<CDwgAttributeEntity> MakeAttribute(const PkDbAttributeText& text, std::uint16_t type,
                                                   std::uint64_t style) {
  auto a = std::make_unique<CDwgAttributeEntity>(type);
  const CDwgPoint3 ocs = ToEntityCoordinates(text.position(), text.normal());
  a->position = {ocs.x, ocs.y};
  a->elevation = ocs.z;
  a->normal = DwgPoint(text.normal());
  a->height = text.height();
  a->rotation = text.rotation();
  a->horizontal = static_cast<std::uint16_t>(text.horizontalMode());
  a->vertical = static_cast<std::uint16_t>(text.verticalMode());
  a->text = text.textString().ToUtf8();
  a->tag = text.tag().ToUtf8();
  a->fieldLength = static_cast<std::uint16_t>(text.fieldLength());
  a->flags = text.isInvisible() ? 1 : 0;
  a->style = CDwgRef{kDwgHardPointer, style};
  return a;
}

// Builds the file's objects from the database.
class CDwgBuilder {
public:
  explicit CDwgBuilder(CDwgFile& file) : m_file(file) {}

  template <class T> T* Add(std::unique_ptr<T> o) { return m_file.Add(std::move(o)); }
  CDwgTableControl* Control(std::uint16_t type) {
    auto* c = Add(std::make_unique<CDwgTableControl>(type));
    return c;
  }
  static void Own(CDwgTableControl* control, CDwgObject* record) {
    record->owner = CDwgRef{kDwgSoftPointer, control->handle};
    control->entries.push_back(CDwgRef{kDwgSoftOwner, record->handle});
  }

  // Links entities of one owner into its chain.
  static void Chain(const std::vector<CDwgEntity*>& chain) {
    for (std::size_t i = 0; i < chain.size(); ++i) {
      chain[i]->previous = CDwgRef{kDwgSoftPointer, i > 0 ? chain[i - 1]->handle : 0};
      chain[i]->next = CDwgRef{kDwgSoftPointer, i + 1 < chain.size() ? chain[i + 1]->handle : 0};
    }
  }

  CDwgFile& m_file;
};

}  // namespace

PkStatus PkDbDatabase::saveAs(const CdnString& path, bool, int version, const void*, std::string* reason) {
  std::string ignored;
  if (!reason) reason = &ignored;
  if (version != kPkDbDwgVersionAc1024) {
    *reason = "drawing format " + std::to_string(version) + " is not supported";
    return eNotApplicable;
  }
  CDwgFile file;
  CDwgBuilder b(file);
  CDwgHeader& h = file.header;

  auto* blockControl = b.Control(kDwgBlockControl);
  auto* layerControl = b.Control(kDwgLayerControl);
  auto* styleControl = b.Control(kDwgStyleControl);
  auto* linetypeControl = b.Control(kDwgLinetypeControl);
  auto* viewControl = b.Control(kDwgViewControl);
  auto* ucsControl = b.Control(kDwgUcsControl);
  auto* vportControl = b.Control(kDwgVportControl);
  auto* appIdControl = b.Control(kDwgAppIdControl);
  auto* dimStyleControl = b.Control(kDwgDimStyleControl);
  auto* viewportEntityControl = b.Control(kDwgViewportEntityControl);
  h.blockControl.value = blockControl->handle;
  h.layerControl.value = layerControl->handle;
  h.styleControl.value = styleControl->handle;
  h.linetypeControl.value = linetypeControl->handle;
  h.viewControl.value = viewControl->handle;
  h.ucsControl.value = ucsControl->handle;
  h.vportControl.value = vportControl->handle;
  h.appIdControl.value = appIdControl->handle;
  h.dimStyleControl.value = dimStyleControl->handle;
  h.viewportEntityControl.value = viewportEntityControl->handle;

  // Linetypes: ByBlock and ByLayer are held apart from the entries.
  std::map<std::string, CDwgLinetype*> linetypes;
  for (const char* name : {"ByBlock", "ByLayer", "Continuous"}) {
    auto lt = std::make_unique<CDwgLinetype>();
    lt->name = name;
    if (std::string(name) == "Continuous") lt->description = "Solid line";
    linetypes[name] = b.Add(std::move(lt));
  }
  CDwgBuilder::Own(linetypeControl, linetypes["Continuous"]);
  for (const char* name : {"ByBlock", "ByLayer"}) {
    linetypes[name]->owner = CDwgRef{kDwgSoftPointer, linetypeControl->handle};
    linetypeControl->extra.push_back(CDwgRef{kDwgHardOwner, linetypes[name]->handle});
  }
  h.linetypeByBlock.value = linetypes["ByBlock"]->handle;
  h.linetypeByLayer.value = linetypes["ByLayer"]->handle;
  h.linetypeContinuous.value = linetypes["Continuous"]->handle;
  h.currentLinetype.value = linetypes["ByLayer"]->handle;

  // Layers.
  std::map<std::u16string, std::uint64_t> layerHandles;
  std::uint64_t layerZero = 0;
  for (const auto& record : m_layers.records()) {
    auto layer = std::make_unique<CDwgLayer>();
    layer->name = record->getName().ToUtf8();
    layer->color = static_cast<std::int16_t>(record->color().colorIndex());
    layer->linetype = CDwgRef{kDwgHardPointer, linetypes["Continuous"]->handle};
    CDwgLayer* added = b.Add(std::move(layer));
    CDwgBuilder::Own(layerControl, added);
    CdnString key = record->getName();
    layerHandles[key.MakeLower().Text()] = added->handle;
    if (record->getName() == CdnString(u"0")) layerZero = added->handle;
  }
  if (!layerZero) {
    *reason = "the drawing has no layer \"0\"";
    return eInvalidInput;
  }
  h.currentLayer.value = layerZero;
  auto layerOf = [&](const PkDbEntity& e) {
    CdnString key = e.layer();
    auto it = layerHandles.find(key.MakeLower().Text());
    return CDwgRef{kDwgHardPointer, it == layerHandles.end() ? layerZero : it->second};
  };

  auto style = std::make_unique<CDwgStyle>();
  style->name = "Standard";
  CDwgStyle* standard = b.Add(std::move(style));
  CDwgBuilder::Own(styleControl, standard);
  h.textStyle.value = standard->handle;

  auto appId = std::make_unique<CDwgAppId>();
  appId->name = "ACAD";
  CDwgBuilder::Own(appIdControl, b.Add(std::move(appId)));

  auto dimStyle = std::make_unique<CDwgDimStyle>();
  dimStyle->name = "Standard";
  dimStyle->textStyle.value = standard->handle;
  CDwgDimStyle* dimStandard = b.Add(std::move(dimStyle));
  CDwgBuilder::Own(dimStyleControl, dimStandard);
  h.dimensionStyle.value = dimStandard->handle;

  auto vport = std::make_unique<CDwgVport>();
  vport->name = "*Active";
  if (m_viewports.m_active) {
    vport->center = {m_viewports.m_active->centerPoint().x, m_viewports.m_active->centerPoint().y};
    vport->height = m_viewports.m_active->height();
    vport->aspect = vport->height != 0 ? m_viewports.m_active->width() / vport->height : 1.0;
  }
  CDwgBuilder::Own(vportControl, b.Add(std::move(vport)));

  // The named-object dictionary and its entries.
  auto nod = std::make_unique<CDwgDictionary>();
  CDwgDictionary* named = b.Add(std::move(nod));
  h.namedObjects.value = named->handle;
  auto subDictionary = [&](const char* name) {
    CDwgDictionary* d = b.Add(std::make_unique<CDwgDictionary>());
    d->owner = CDwgRef{kDwgSoftPointer, named->handle};
    named->items.push_back({name, CDwgRef{kDwgSoftOwner, d->handle}});
    return d;
  };
  h.groupDictionary.value = subDictionary("ACAD_GROUP")->handle;
  h.layoutDictionary.value = subDictionary("ACAD_LAYOUT")->handle;
  CDwgDictionary* mlineStyles = subDictionary("ACAD_MLINESTYLE");
  h.multilineStyleDictionary.value = mlineStyles->handle;
  h.plotStyleDictionary.value = subDictionary("ACAD_PLOTSTYLENAME")->handle;
  auto mline = std::make_unique<CDwgMlineStyle>();
  mline->name = "Standard";
  CDwgMlineStyle* mlineStandard = b.Add(std::move(mline));
  mlineStandard->owner = CDwgRef{kDwgSoftPointer, mlineStyles->handle};
  mlineStyles->items.push_back({"Standard", CDwgRef{kDwgSoftOwner, mlineStandard->handle}});
  h.multilineStyle.value = mlineStandard->handle;

  // Blocks: headers first, so that references find them.
  std::map<PkDbObjectId, CDwgBlockHeader*> headers;
  for (const auto& record : m_blocks.records()) {
    auto header = std::make_unique<CDwgBlockHeader>();
    header->name = record->getName().ToUtf8();
    header->base = DwgPoint(record->origin());
    CDwgBlockHeader* added = b.Add(std::move(header));
    headers[record->objectId()] = added;
    const bool model = record->getName().EqualsNoCase(CdnString(u"*Model_Space"));
    const bool paper = record->getName().EqualsNoCase(CdnString(u"*Paper_Space"));
    if (model || paper) {
      added->owner = CDwgRef{kDwgSoftPointer, blockControl->handle};
      (model ? h.modelSpace : h.paperSpace).value = added->handle;
    } else {
      CDwgBuilder::Own(blockControl, added);
    }
  }
  if (!h.modelSpace.value || !h.paperSpace.value) {
    *reason = "the drawing has no model or paper space";
    return eInvalidInput;
  }
  blockControl->extra = {CDwgRef{kDwgHardOwner, h.modelSpace.value}, CDwgRef{kDwgHardOwner, h.paperSpace.value}};

  for (const auto& record : m_blocks.records()) {
    CDwgBlockHeader* header = headers[record->objectId()];
    const bool model = header->handle == h.modelSpace.value;
    const bool paper = header->handle == h.paperSpace.value;
    auto placed = [&](CDwgEntity* e, const PkDbEntity* source) {
      e->layer = source ? layerOf(*source) : CDwgRef{kDwgHardPointer, layerZero};
      if (model || paper) {
        e->ownerMode = model ? 2 : 1;
      } else {
        e->ownerMode = 0;
        e->owner = CDwgRef{kDwgSoftPointer, header->handle};
      }
    };
    auto begin = std::make_unique<CDwgBlockBegin>();
    begin->name = header->name;
    CDwgBlockBegin* blockBegin = b.Add(std::move(begin));
    blockBegin->layer = CDwgRef{kDwgHardPointer, layerZero};
    blockBegin->owner = CDwgRef{kDwgSoftPointer, header->handle};
    header->block.value = blockBegin->handle;

    std::vector<CDwgEntity*> chain;
    // A complex entity's children (vertices, attributes) and its SEQEND,
    // owned by the parent.
    auto children = [&](CDwgEntity* parent, std::vector<CDwgEntity*> items, CDwgRef& first, CDwgRef& last,
                        std::vector<CDwgRef>& owned, CDwgRef& seqEnd) {
      for (CDwgEntity* item : items)
        owned.push_back(CDwgRef{kDwgHardOwner, item->handle});
      for (CDwgEntity* item : items) {
        item->ownerMode = 0;
        item->owner = CDwgRef{kDwgSoftPointer, parent->handle};
        if (item->layer.IsNull()) item->layer = parent->layer;
      }
      CDwgBuilder::Chain(items);
      auto* end = b.Add(std::make_unique<CDwgMarkerEntity>(kDwgSeqEnd));
      end->owner = CDwgRef{kDwgSoftPointer, parent->handle};
      end->layer = parent->layer;
      first.value = items.empty() ? 0 : items.front()->handle;
      last.value = items.empty() ? 0 : items.back()->handle;
      seqEnd.value = end->handle;
    };

    for (const auto& entity : record->entities()) {
      if (auto* point = dynamic_cast<const PkDbPoint*>(entity.get())) {
        auto p = std::make_unique<CDwgPointEntity>();
        p->position = DwgPoint(point->position());
        p->normal = DwgPoint(point->normal());
        placed(p.get(), point);
        chain.push_back(b.Add(std::move(p)));
      } else if (auto* line = dynamic_cast<const PkDb3dPolyline*>(entity.get())) {
        auto p = std::make_unique<CDwgPolylineEntity>(kDwgPolyline3d);
        p->closed = line->isClosed();
        placed(p.get(), line);
        CDwgPolylineEntity* poly = b.Add(std::move(p));
        chain.push_back(poly);
        std::vector<CDwgEntity*> vertices;
        for (const PkGePoint3d& v : line->vertices()) {
          auto vertex = std::make_unique<CDwgVertexEntity>(kDwgVertex3d);
          vertex->position = DwgPoint(v);
          vertices.push_back(b.Add(std::move(vertex)));
        }
        children(poly, vertices, poly->firstVertex, poly->lastVertex, poly->owned, poly->seqEnd);
      } else if (auto* mesh = dynamic_cast<const PkDbSubDMesh*>(entity.get())) {
        auto m = std::make_unique<CDwgMeshEntity>();
        m->vertices.reserve(mesh->vertices().size());
        for (const PkGePoint3d& v : mesh->vertices())
          m->vertices.push_back(DwgPoint(v));
        m->faces.assign(mesh->faces().begin(), mesh->faces().end());
        placed(m.get(), mesh);
        chain.push_back(b.Add(std::move(m)));
      } else if (auto* text = dynamic_cast<const PkDbAttributeText*>(entity.get())) {
        const auto* definition = dynamic_cast<const PkDbAttributeDefinition*>(text);
        auto a = MakeAttribute(*text, definition ? kDwgAttdef : kDwgAttrib, standard->handle);
        if (definition) {
          a->flags |= (definition->isConstant() ? 2 : 0) | (definition->isVerifiable() ? 4 : 0) |
                      (definition->isPreset() ? 8 : 0);
          a->prompt = definition->prompt().ToUtf8();
          header->hasAttributes = true;
        }
        placed(a.get(), text);
        chain.push_back(b.Add(std::move(a)));
      } else if (auto* reference = dynamic_cast<const PkDbBlockReference*>(entity.get())) {
        auto it = headers.find(reference->blockTableRecord());
        if (it == headers.end()) {
          *reason = "a block reference names no block";
          return eInvalidInput;
        }
        auto insert = std::make_unique<CDwgInsertEntity>();
        insert->position = DwgPoint(reference->position());
        insert->rotation = reference->rotation();
        insert->blockHeader = CDwgRef{kDwgHardPointer, it->second->handle};
        insert->hasAttributes = !reference->attributes().empty();
        placed(insert.get(), reference);
        CDwgInsertEntity* added = b.Add(std::move(insert));
        it->second->inserts.push_back(CDwgRef{kDwgSoftPointer, added->handle});
        chain.push_back(added);
        if (added->hasAttributes) {
          std::vector<CDwgEntity*> attributes;
          for (const auto& attribute : reference->attributes()) {
            auto a = MakeAttribute(*attribute, kDwgAttrib, standard->handle);
            a->layer = layerOf(*attribute);
            attributes.push_back(b.Add(std::move(a)));
          }
          children(added, attributes, added->firstAttribute, added->lastAttribute, added->owned, added->seqEnd);
        }
      }
    }
    CDwgBuilder::Chain(chain);
    header->firstEntity.value = chain.empty() ? 0 : chain.front()->handle;
    header->lastEntity.value = chain.empty() ? 0 : chain.back()->handle;
    for (CDwgEntity* e : chain)
      header->entities.push_back(CDwgRef{kDwgHardOwner, e->handle});
    auto end = std::make_unique<CDwgMarkerEntity>(kDwgEndBlock);
    end->owner = CDwgRef{kDwgSoftPointer, header->handle};
    end->layer = CDwgRef{kDwgHardPointer, layerZero};
    header->endBlock.value = b.Add(std::move(end))->handle;
  }

  h.pointDisplayMode = static_cast<std::uint16_t>(m_pdmode);
  h.pointDisplaySize = m_pdsize;
  h.insertionUnits = static_cast<std::uint16_t>(m_insunits);
  h.extentsMin = DwgPoint(m_extmin);
  h.extentsMax = DwgPoint(m_extmax);

  const std::vector<std::uint8_t> bytes = file.Write(kDwgAc1024);
  CdnReplacedFile out;
  if (!out.Create(path, CdnReplacedFile::Fallback::Fail)) {
    *reason = "cannot create the file " + out.GetFailure();
    return eFileAccessErr;
  }
  if (!out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
    *reason = "cannot write the file " + out.GetFailure();
    return eFileAccessErr;
  }
  return eOk;
}
