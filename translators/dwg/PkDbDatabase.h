// A small drawing database in place of the CAD product's database library:
// exactly the calls the DWG exporter makes (tables and records, entities,
// block iteration, drawing variables, saveAs), kept in memory and written
// as an AC1024 drawing by the project's own writer (translators/dwg/writer).
// Objects are owned by the database once added or appended; a record or
// entity that was not added belongs to its creator. Opening and closing
// only check and mark the object's state.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum PkStatus : int {
  eOk = 0,
  eKeyNotFound = 1,
  eDuplicateRecordName = 2,
  eInvalidInput = 3,
  eNotApplicable = 4,
  eFileAccessErr = 5
};
enum class PkDbOpenMode { kForRead, kForWrite };

// The drawing format code of AC1024 drawings, the first form that holds
// subdivision meshes.
inline constexpr int kPkDbDwgVersionAc1024 = 29;

// The version answers the host program gives the database library: its
// release's minor version, and the drawing format to save (stored through
// the pointer when there is one) with the maintenance release it returns.
struct PlwkVersionInfo {
  static int releaseMinorVersion() { return 1; }
  static int getDwgVersion(int* version) {
    if (version) *version = kPkDbDwgVersionAc1024;
    return 37;
  }
};

struct PkGePoint3d {
  double x = 0, y = 0, z = 0;
};
using PkGeVector3d = PkGePoint3d;
struct PkGePoint2d {
  double x = 0, y = 0;
};

class PkDbDatabase;
using PkDbObjectId = std::uint64_t;  // 0: null

class PkDbObject {
public:
  virtual ~PkDbObject() = default;
  PkDbObjectId objectId() const { return m_id; }
  PkStatus upgradeOpen();
  PkStatus close();

private:
  friend class PkDbDatabase;
  PkDbObjectId m_id = 0;
  bool m_forWrite = false;
};

class PkCmColor {
public:
  void setColorIndex(std::uint16_t index) { m_index = index; }
  std::uint16_t colorIndex() const { return m_index; }

private:
  std::uint16_t m_index = 7;
};

class PkDbEntity : public PkDbObject {
public:
  // The layer by name; the further arguments are the library's (do-subents,
  // allow hidden) and unused here.
  PkStatus setLayer(const CdnString& name, bool = true, bool = false);
  const CdnString& layer() const { return m_layer; }
  void setPropertiesFrom(const PkDbEntity* other) { m_layer = other->m_layer; }

private:
  CdnString m_layer{u"0"};
};

// A mesh of faces given as counts followed by 0-based vertex numbers.
class PkDbSubDMesh : public PkDbEntity {
public:
  // eInvalidInput for a face list that does not fit the vertices (a count
  // below 3, a number outside them) or a level other than 0.
  PkStatus setSubDMesh(const std::vector<PkGePoint3d>& vertices, const std::vector<std::int32_t>& faces, int level);
  const std::vector<PkGePoint3d>& vertices() const { return m_vertices; }
  const std::vector<std::int32_t>& faces() const { return m_faces; }

private:
  std::vector<PkGePoint3d> m_vertices;
  std::vector<std::int32_t> m_faces;
};

class PkDbPoint : public PkDbEntity {
public:
  explicit PkDbPoint(const PkGePoint3d& position) : m_position(position) {}
  void setNormal(const PkGeVector3d& n) { m_normal = n; }
  const PkGePoint3d& position() const { return m_position; }
  const PkGeVector3d& normal() const { return m_normal; }

private:
  PkGePoint3d m_position;
  PkGeVector3d m_normal{0, 0, 1};
};

class PkDb3dPolyline : public PkDbEntity {
public:
  // type 0: simple; closed: whether the last vertex joins the first.
  PkDb3dPolyline(int type, const std::vector<PkGePoint3d>& vertices, bool closed)
      : m_vertices(vertices), m_closed(closed) {
    (void)type;
  }
  const std::vector<PkGePoint3d>& vertices() const { return m_vertices; }
  bool isClosed() const { return m_closed; }

private:
  std::vector<PkGePoint3d> m_vertices;
  bool m_closed;
};

// The text part of attributes and their definitions.
class PkDbAttributeText : public PkDbEntity {
public:
  void setPosition(const PkGePoint3d& p) { m_position = p; }
  void setNormal(const PkGeVector3d& n) { m_normal = n; }
  void setHeight(double h) { m_height = h; }
  void setRotation(double r) { m_rotation = r; }
  void setHorizontalMode(int m) { m_horizontal = m; }
  void setVerticalMode(int m) { m_vertical = m; }
  void setTextString(const CdnString& s) { m_text = s; }
  void setTag(const CdnString& s) { m_tag = s; }
  void setFieldLength(int n) { m_fieldLength = n; }
  void setInvisible(bool v) { m_invisible = v; }
  const PkGePoint3d& position() const { return m_position; }
  const PkGeVector3d& normal() const { return m_normal; }
  double height() const { return m_height; }
  double rotation() const { return m_rotation; }
  int horizontalMode() const { return m_horizontal; }
  int verticalMode() const { return m_vertical; }
  const CdnString& textString() const { return m_text; }
  const CdnString& tag() const { return m_tag; }
  int fieldLength() const { return m_fieldLength; }
  bool isInvisible() const { return m_invisible; }

private:
  PkGePoint3d m_position;
  PkGeVector3d m_normal{0, 0, 1};
  double m_height = 1, m_rotation = 0;
  int m_horizontal = 0, m_vertical = 0, m_fieldLength = 0;
  CdnString m_text, m_tag;
  bool m_invisible = false;
};

class PkDbAttributeDefinition : public PkDbAttributeText {
public:
  void setPrompt(const CdnString& s) { m_prompt = s; }
  void setVerifiable(bool v) { m_verifiable = v; }
  void setPreset(bool v) { m_preset = v; }
  void setConstant(bool v) { m_constant = v; }
  const CdnString& prompt() const { return m_prompt; }
  bool isVerifiable() const { return m_verifiable; }
  bool isPreset() const { return m_preset; }
  bool isConstant() const { return m_constant; }

private:
  CdnString m_prompt;
  bool m_verifiable = false, m_preset = false, m_constant = false;
};

class PkDbAttribute : public PkDbAttributeText {};

class PkDbBlockReference : public PkDbEntity {
public:
  PkDbBlockReference(const PkGePoint3d& position, PkDbObjectId block) : m_position(position), m_block(block) {}
  void setRotation(double r) { m_rotation = r; }
  // Takes the attribute.
  PkStatus appendAttribute(PkDbAttribute* attribute);
  const PkGePoint3d& position() const { return m_position; }
  double rotation() const { return m_rotation; }
  PkDbObjectId blockTableRecord() const { return m_block; }
  const std::vector<std::unique_ptr<PkDbAttribute>>& attributes() const { return m_attributes; }

private:
  PkGePoint3d m_position;
  PkDbObjectId m_block;
  double m_rotation = 0;
  std::vector<std::unique_ptr<PkDbAttribute>> m_attributes;
};

class PkDbBlockTableRecord;

class PkDbBlockTableRecordIterator {
public:
  void start(bool = true, bool = true) { m_i = 0; }
  bool done() const;
  void step(bool = true, bool = true) { ++m_i; }
  PkStatus getEntity(PkDbEntity*& entity, PkDbOpenMode mode, bool = false) const;

private:
  friend class PkDbBlockTableRecord;
  const PkDbBlockTableRecord* m_record = nullptr;
  std::size_t m_i = 0;
};

class PkDbBlockTableRecord : public PkDbObject {
public:
  void setName(const CdnString& name) { m_name = name; }
  void setOrigin(const PkGePoint3d& p) { m_origin = p; }
  const CdnString& getName() const { return m_name; }
  const PkGePoint3d& origin() const { return m_origin; }
  // Takes the entity (on success).
  PkStatus appendPkDbEntity(PkDbEntity* entity);
  PkStatus newIterator(PkDbBlockTableRecordIterator*& iterator, bool = true, bool = true) const;
  const std::vector<std::unique_ptr<PkDbEntity>>& entities() const { return m_entities; }

private:
  CdnString m_name;
  PkGePoint3d m_origin;
  std::vector<std::unique_ptr<PkDbEntity>> m_entities;
};

class PkDbLayerTableRecord : public PkDbObject {
public:
  void setName(const CdnString& name) { m_name = name; }
  void setColor(const PkCmColor& color) { m_color = color; }
  const CdnString& getName() const { return m_name; }
  const PkCmColor& color() const { return m_color; }

private:
  CdnString m_name;
  PkCmColor m_color;
};

class PkDbViewportTableRecord : public PkDbObject {
public:
  void setCenterPoint(const PkGePoint2d& c) { m_center = c; }
  void setHeight(double h) { m_height = h; }
  void setWidth(double w) { m_width = w; }
  const PkGePoint2d& centerPoint() const { return m_center; }
  double height() const { return m_height; }
  double width() const { return m_width; }

private:
  PkGePoint2d m_center{0, 0};
  double m_height = 1, m_width = 1;
};

class PkDbLayerTable : public PkDbObject {
public:
  PkStatus getAt(const CdnString& name, PkDbObjectId& id, bool = false) const;
  // Takes the record on success; needs the table open for writing.
  PkStatus add(PkDbLayerTableRecord* record);
  const std::vector<std::unique_ptr<PkDbLayerTableRecord>>& records() const { return m_records; }

private:
  friend class PkDbDatabase;
  PkDbDatabase* m_db = nullptr;
  std::vector<std::unique_ptr<PkDbLayerTableRecord>> m_records;
};

class PkDbBlockTable : public PkDbObject {
public:
  PkStatus getAt(const CdnString& name, PkDbBlockTableRecord*& record, PkDbOpenMode mode, bool = false) const;
  PkStatus add(PkDbObjectId& id, PkDbBlockTableRecord* record);
  const std::vector<std::unique_ptr<PkDbBlockTableRecord>>& records() const { return m_records; }

private:
  friend class PkDbDatabase;
  PkDbDatabase* m_db = nullptr;
  std::vector<std::unique_ptr<PkDbBlockTableRecord>> m_records;
};

class PkDbViewportTable : public PkDbObject {
public:
  PkStatus getAt(const CdnString& name, PkDbViewportTableRecord*& record, PkDbOpenMode mode) const;

private:
  friend class PkDbDatabase;
  std::unique_ptr<PkDbViewportTableRecord> m_active;
};

class PkDbDatabase {
public:
  // A drawing with the default content (layer "0", the standard linetypes,
  // styles, *Model_Space, *Paper_Space, the active viewport).
  explicit PkDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
  ~PkDbDatabase();

  PkStatus getSymbolTable(PkDbLayerTable*& table, PkDbOpenMode mode);
  PkStatus getSymbolTable(PkDbBlockTable*& table, PkDbOpenMode mode);
  PkStatus getSymbolTable(PkDbViewportTable*& table, PkDbOpenMode mode);

  void setPdmode(int mode) { m_pdmode = mode; }
  void setPdsize(double size) { m_pdsize = size; }
  void setInsunits(int units) { m_insunits = units; }
  void setExtmin(const PkGePoint3d& p) { m_extmin = p; }
  void setExtmax(const PkGePoint3d& p) { m_extmax = p; }

  // Writes the drawing to path in the given format (only
  // kPkDbDwgVersionAc1024); the file appears only when it was written
  // completely. On failure *reason (when given) tells why.
  PkStatus saveAs(const CdnString& path, bool = true, int version = kPkDbDwgVersionAc1024, const void* = nullptr,
                  std::string* reason = nullptr);

  // Object by id (as pkdbOpenPkDbObject); null when none.
  PkDbObject* find(PkDbObjectId id) const;
  PkDbObjectId assignId(PkDbObject* object);

private:
  PkDbLayerTable m_layers;
  PkDbBlockTable m_blocks;
  PkDbViewportTable m_viewports;
  int m_pdmode = 0, m_insunits = 0;
  double m_pdsize = 0;
  PkGePoint3d m_extmin{1e20, 1e20, 1e20}, m_extmax{-1e20, -1e20, -1e20};
  PkDbObjectId m_nextId = 1;
  std::vector<PkDbObject*> m_all;
};

PkStatus pkdbOpenPkDbObject(PkDbObject*& object, PkDbDatabase* db, PkDbObjectId id, PkDbOpenMode mode);
