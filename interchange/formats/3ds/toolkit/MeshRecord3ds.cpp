/*
 * Converts mesh objects between the chunk tree of a database and the flat MeshRecord3ds. Reading
 * finds the N_TRI_OBJECT of a named object, resets the record and copies the known chunks into it,
 * so the record keeps no pointers into the tree. Storing finds or adds the named object under
 * MDATA and rebuilds its chunks from copies of the record's arrays. Array lengths come from the
 * count fields, so a count has to be set before ResizeMeshArrays3ds runs. Failures go to
 * ReportError3ds, and the longer loops stop once ErrorPending3ds is true.
 */
#include "interchange/formats/3ds/toolkit/MeshRecord3ds.h"

#include <cstring>

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/3ds/toolkit/ChunkIds3ds.h"

namespace {

// N is taken from the array itself, so the limit follows the field's declared size: a 17-byte
// field keeps at most 16 characters. Clearing the whole field first supplies the terminator and
// leaves no old characters behind a shorter name. Null text gives an empty name.
template <size_t N> void CopyMeshField3ds(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

// Resizes *array to count entries of size bytes; new entries of a fresh
// array are zero. Count 0 frees it.
bool ResizeArray3ds(void** array, size_t count, size_t size) {
  if (count == 0) {
    KFbxFree(*array);
    *array = nullptr;
    return true;
  }
  // Only a first allocation goes through the zeroing call; an array that already exists is
  // reallocated and keeps its contents.
  void* block = *array ? KFbxReallocate(*array, count * size) : KFbxAllocateZeroed(count, size);
  // On failure *array still holds the old block, so the record goes on owning it and can free it
  // later.
  if (!block) {
    ReportError3ds(ERR_NO_MEM);
    return false;
  }
  *array = block;
  return true;
}

// The caller owns the returned block. Null has two meanings: an empty source, which is no error,
// and a failed allocation, which is reported. Callers tell them apart through ErrorPending3ds.
void* CopyArray3ds(const void* from, size_t bytes) {
  if (!from || bytes == 0) return nullptr;
  void* block = KFbxAllocate(bytes);
  if (!block) {
    ReportError3ds(ERR_NO_MEM);
    return nullptr;
  }
  std::memcpy(block, from, bytes);
  return block;
}

// Searches the whole subtree, while ReadMeshFromObject3ds looks only among the object's direct
// children.
bool IsMesh3ds(ChunkNode3ds* object) {
  ChunkNode3ds* found = nullptr;
  FindInSubtree3ds(object, Chunk3ds::N_TRI_OBJECT, &found);
  return found != nullptr;
}

// Adds a child chunk and returns its data record, not its node; the node keeps the record. The
// cast is unchecked, so Record must be the type that AllocChunkDataRecord3ds makes for this id.
// Null means that either step failed.
template <typename Record> Record* NewMeshChunk3ds(ChunkNode3ds* parent, uint32_t id) {
  ChunkNode3ds* node = AddChildWithId3ds(id, parent);
  return node ? static_cast<Record*>(AllocChunkDataRecord3ds(node)) : nullptr;
}

// Parallel to the array in ObjectFlag3ds: index 2 is OBJ_MATTE here and m.matte there. A new flag
// must go into both at the same position, and the loops that run to 7 must grow with them.
constexpr uint32_t kObjectFlagIds3ds[] = {
    Chunk3ds::OBJ_HIDDEN, Chunk3ds::OBJ_VIS_LOFTER,     Chunk3ds::OBJ_MATTE, Chunk3ds::OBJ_DOESNT_CAST,
    Chunk3ds::OBJ_FAST,   Chunk3ds::OBJ_DONT_RCVSHADOW, Chunk3ds::OBJ_FROZEN};

// Gives access by index to the flag fields, so that reading and storing can loop over them. i must
// be below 7; there is no range check.
uint8_t* ObjectFlag3ds(MeshRecord3ds& m, size_t i) {
  uint8_t* flags[] = {&m.hidden, &m.visLofter, &m.matte, &m.doesntCast, &m.fast, &m.dontReceiveShadow, &m.frozen};
  return flags[i];
}

// Frees the face list of each group but not the groups array. It relies on groupCount still
// matching the array, so it has to run before the count is changed or the array dropped.
void FreeGroupLists3ds(MeshRecord3ds* mesh) {
  for (uint16_t i = 0; mesh->groups && i < mesh->groupCount; ++i) {
    KFbxFree(mesh->groups[i].faces);
    mesh->groups[i].faces = nullptr;
  }
}

}  // namespace

// Makes a new record when *mesh is null and otherwise resets the one given. *mesh must therefore
// be null or a valid record, never an uninitialised pointer, because its arrays are freed. Only
// the texture vertex, vertex flag and smoothing bits of mask have an effect.
void NewMeshRecord3ds(MeshRecord3ds** mesh, uint16_t vertexCount, uint16_t faceCount, uint32_t mask) {
  if (!mesh) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!*mesh) {
    *mesh = static_cast<MeshRecord3ds*>(KFbxAllocateZeroed(1, sizeof(MeshRecord3ds)));
    if (!*mesh) {
      ReportError3ds(ERR_NO_MEM);
      return;
    }
  }
  MeshRecord3ds& m = **mesh;
  // Arrays held before are freed: a reset record owns nothing stale.
  FreeMeshArrays3ds(&m, 0x7F);
  // Clears the counts, names and flags as well. It must come after the free above, since it
  // overwrites the array pointers and the groupCount needed to free the face lists.
  m = MeshRecord3ds{};
  m.vertexCount = vertexCount;
  m.faceCount = faceCount;
  m.tilingU = m.tilingV = 1.0f;
  m.iconScale = 1.0f;
  m.mapMatrix[0] = m.mapMatrix[4] = 1.0f;
  m.planeWidth = m.planeHeight = m.cylinderHeight = 1.0f;
  // Vertices and faces are sized whatever the mask says. A count of 0 simply leaves the array
  // null, which is how ReadMeshFromObject3ds gets an empty record.
  uint32_t sized = kMeshVertices3ds | kMeshFaces3ds;
  if (mask & kMeshTexVertices3ds) {
    m.texVertexCount = vertexCount;
    sized |= kMeshTexVertices3ds;
  }
  if (mask & kMeshVertexFlags3ds) {
    // Equal counts satisfy the limit that ResizeMeshArrays3ds sets on vertex flags.
    m.vertexFlagCount = vertexCount;
    sized |= kMeshVertexFlags3ds;
  }
  if (mask & kMeshSmoothing3ds) sized |= kMeshSmoothing3ds;
  ResizeMeshArrays3ds(&m, sized);
}

// Brings each selected array to the length its count field gives. The steps run in order and stop
// at the first failure, so later arrays may keep their old length; callers see this through the
// pending error.
void ResizeMeshArrays3ds(MeshRecord3ds* mesh, uint32_t mask) {
  if (!mesh) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  MeshRecord3ds& m = *mesh;
  if ((mask & kMeshVertices3ds) &&
      !ResizeArray3ds(reinterpret_cast<void**>(&m.vertices), m.vertexCount, sizeof(Point3ds)))
    return;
  if ((mask & kMeshTexVertices3ds) &&
      !ResizeArray3ds(reinterpret_cast<void**>(&m.texVertices), m.texVertexCount, sizeof(TexVert3ds)))
    return;
  if (mask & kMeshFaces3ds) {
    // Remembered before the resize, because the pointer is set afterwards. Only a fresh array gets
    // the starting value {0, 1, 2, 0} in each face; a resized one keeps the faces it had.
    bool fresh = !m.faces;
    if (!ResizeArray3ds(reinterpret_cast<void**>(&m.faces), m.faceCount, sizeof(Face3ds))) return;
    if (fresh)
      for (uint16_t i = 0; m.faces && i < m.faceCount; ++i)
        m.faces[i] = {0, 1, 2, 0};
  }
  if (mask & kMeshGroups3ds) {
    // With a count of 0 the next call frees the groups array, and the pointers to the face lists
    // would be lost with it. The loop in FreeGroupLists3ds is bounded by the same count.
    if (m.groupCount == 0) FreeGroupLists3ds(&m);
    if (!ResizeArray3ds(reinterpret_cast<void**>(&m.groups), m.groupCount, sizeof(MaterialGroup3ds))) return;
  }
  if ((mask & kMeshSmoothing3ds) &&
      !ResizeArray3ds(reinterpret_cast<void**>(&m.smoothing), m.faceCount, sizeof(uint32_t)))
    return;
  if ((mask & kMeshProcData3ds) && !ResizeArray3ds(reinterpret_cast<void**>(&m.procData), m.procDataSize, 1)) return;
  if (mask & kMeshVertexFlags3ds) {
    // A mesh of 8 vertices may have 0 to 8 flags; 9 is refused and the old flag array stays.
    if (m.vertexFlagCount > m.vertexCount) {
      ReportError3ds(ERR_INVALID_DATA);
      return;
    }
    ResizeArray3ds(reinterpret_cast<void**>(&m.vertexFlags), m.vertexFlagCount, sizeof(uint16_t));
  }
}

// Frees the selected arrays and sets their pointers to null, so a second call does no harm. The
// count fields are left alone: code that reads an array must test its pointer as well as its
// count.
void FreeMeshArrays3ds(MeshRecord3ds* mesh, uint32_t mask) {
  if (!mesh) return;
  auto drop = [](auto*& p) {
    KFbxFree(p);
    p = nullptr;
  };
  if (mask & kMeshVertices3ds) drop(mesh->vertices);
  if (mask & kMeshTexVertices3ds) drop(mesh->texVertices);
  if (mask & kMeshFaces3ds) drop(mesh->faces);
  if (mask & kMeshGroups3ds) {
    // The lists hang off the groups array, so they go first.
    FreeGroupLists3ds(mesh);
    drop(mesh->groups);
  }
  if (mask & kMeshSmoothing3ds) drop(mesh->smoothing);
  if (mask & kMeshProcData3ds) drop(mesh->procData);
  if (mask & kMeshVertexFlags3ds) drop(mesh->vertexFlags);
}

void FreeMeshRecord3ds(MeshRecord3ds** mesh) {
  if (!mesh || !*mesh) return;
  // 0x7F is the sum of the seven MeshArray3ds bits. A new array needs its own bit, a line in
  // FreeMeshArrays3ds and a wider mask here and in NewMeshRecord3ds.
  FreeMeshArrays3ds(*mesh, 0x7F);
  KFbxFree(*mesh);
  *mesh = nullptr;
}

// Replaces the face list of one group with a zeroed one. Faces and groups must already exist, and
// with groupCount 3 the valid groups are 0 to 2. The group's own faceCount is not written here, so
// the caller sets it to match.
void NewGroupFaceList3ds(MeshRecord3ds* mesh, uint16_t group, uint16_t faceCount) {
  if (!mesh || faceCount == 0) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!mesh->faces || group >= mesh->groupCount || !mesh->groups) {
    ReportError3ds(ERR_INVALID_DATA);
    return;
  }
  KFbxFree(mesh->groups[group].faces);
  mesh->groups[group].faces = static_cast<uint16_t*>(KFbxAllocateZeroed(faceCount, sizeof(uint16_t)));
  if (!mesh->groups[group].faces) ReportError3ds(ERR_NO_MEM);
}

uint32_t CountMeshes3ds(ChunkDatabase3ds* db) {
  if (!db) {
    ReportError3ds(ERR_INVALID_ARG);
    return 0;
  }
  // The index is refreshed before db->objects is read, so the loop sees the current objects. The
  // pointer may still be null, which counts as no meshes.
  RefreshObjectIndex3ds(db);
  uint32_t n = 0;
  for (uint32_t i = 0; db->objects && i < db->objects->count; ++i)
    n += IsMesh3ds(db->objects->entries[i].node);
  return n;
}

void ListMeshNames3ds(ChunkDatabase3ds* db, StringList3ds** list) {
  if (!db || !list) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  NewStringList3ds(list, 0);
  RefreshObjectIndex3ds(db);
  // The pending error is tested on each pass, so a failed append ends the listing and leaves a
  // partial list.
  for (uint32_t i = 0; db->objects && i < db->objects->count && !ErrorPending3ds(); ++i)
    if (IsMesh3ds(db->objects->entries[i].node)) AppendToStringList3ds(list, db->objects->entries[i].name);
}

void GetMeshByIndex3ds(ChunkDatabase3ds* db, uint32_t index, MeshRecord3ds** mesh) {
  if (!db || !mesh) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* object = FindObjectOfKind3ds(db, Chunk3ds::N_TRI_OBJECT, index);
  // When no object is found, *mesh stays as the caller passed it, so it should be null beforehand
  // if the caller wants to detect this.
  if (object) ReadMeshFromObject3ds(object, mesh);
}

void GetMeshByName3ds(ChunkDatabase3ds* db, const char* name, MeshRecord3ds** mesh) {
  if (!db || !name || !mesh) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  ChunkNode3ds* object = nullptr;
  FindObjectByName3ds(db, name, &object);
  // A camera or light of this name is passed over here, and *mesh is left unchanged.
  if (object && IsMesh3ds(object)) ReadMeshFromObject3ds(object, mesh);
}

void ReadMeshFromObject3ds(ChunkNode3ds* object, MeshRecord3ds** mesh) {
  if (!object || !mesh) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  ChunkNode3ds* tri = nullptr;
  FindInSiblings3ds(object->child, Chunk3ds::N_TRI_OBJECT, &tri);
  if (!tri) {
    ReportError3ds(ERR_WRONG_OBJECT);
    return;
  }
  // Zero counts give a record with default values and no arrays; each array is then made at the
  // size its chunk holds. A record passed in for reuse loses its old arrays here.
  NewMeshRecord3ds(mesh, 0, 0, 0);
  if (ErrorPending3ds()) return;
  MeshRecord3ds& m = **mesh;
  auto* name = static_cast<StringRecord3ds*>(LoadChunkData3ds(object));
  CopyMeshField3ds(m.name, name ? name->text : nullptr);
  for (ChunkNode3ds* c = tri->child; c && !ErrorPending3ds(); c = c->next) {
    void* data = LoadChunkData3ds(c);
    if (!data) continue;
    switch (c->id) {
      case Chunk3ds::POINT_ARRAY: {
        auto* r = static_cast<CountedRecord3ds<Point3ds>*>(data);
        // The old array is dropped before the new pointer is stored, so a repeated chunk replaces
        // the earlier one without leaking it. The other array chunks do the same.
        FreeMeshArrays3ds(&m, kMeshVertices3ds);
        m.vertexCount = r->count;
        m.vertices = static_cast<Point3ds*>(CopyArray3ds(r->items, r->count * sizeof(Point3ds)));
        break;
      }
      case Chunk3ds::POINT_FLAG_ARRAY: {
        auto* r = static_cast<CountedRecord3ds<uint16_t>*>(data);
        FreeMeshArrays3ds(&m, kMeshVertexFlags3ds);
        m.vertexFlagCount = r->count;
        m.vertexFlags = static_cast<uint16_t*>(CopyArray3ds(r->items, r->count * sizeof(uint16_t)));
        break;
      }
      case Chunk3ds::TEX_VERTS: {
        auto* r = static_cast<CountedRecord3ds<TexVert3ds>*>(data);
        FreeMeshArrays3ds(&m, kMeshTexVertices3ds);
        m.texVertexCount = r->count;
        m.texVertices = static_cast<TexVert3ds*>(CopyArray3ds(r->items, r->count * sizeof(TexVert3ds)));
        break;
      }
      case Chunk3ds::FACE_ARRAY: {
        auto* r = static_cast<CountedRecord3ds<Face3ds>*>(data);
        // Groups and smoothing values belong to one face array, so they are dropped along with it.
        // This also makes the groups array below a fresh, zeroed one.
        FreeMeshArrays3ds(&m, kMeshFaces3ds | kMeshGroups3ds | kMeshSmoothing3ds);
        m.faceCount = r->count;
        m.faces = static_cast<Face3ds*>(CopyArray3ds(r->items, r->count * sizeof(Face3ds)));
        uint16_t groups = 0;
        // Groups are counted first so that the array is allocated once at its final size.
        for (ChunkNode3ds* g = c->child; g; g = g->next)
          groups += g->id == Chunk3ds::MSH_MAT_GROUP;
        m.groupCount = groups;
        if (groups) ResizeMeshArrays3ds(&m, kMeshGroups3ds);
        uint16_t gi = 0;
        for (ChunkNode3ds* g = c->child; g && !ErrorPending3ds(); g = g->next) {
          if (g->id == Chunk3ds::MSH_MAT_GROUP && gi < groups) {
            auto* group = static_cast<MaterialGroupRecord3ds*>(LoadChunkData3ds(g));
            // The slot is taken before the data is checked. A group whose data can't be loaded
            // thus keeps an empty name and no faces, and the groups after it keep their positions.
            MaterialGroup3ds& out = m.groups[gi++];
            if (!group) continue;
            CopyMeshField3ds(out.name, group->name);
            out.faceCount = group->count;
            out.faces = static_cast<uint16_t*>(CopyArray3ds(group->faces, group->count * sizeof(uint16_t)));
          } else if (g->id == Chunk3ds::SMOOTH_GROUP) {
            auto* smooth = static_cast<CountedRecord3ds<uint32_t>*>(LoadChunkData3ds(g));
            if (smooth && smooth->items) {
              KFbxFree(m.smoothing);
              // One value for each face, whatever the chunk's own count: with 8 faces and 5 stored
              // values the last 3 stay 0, and with 10 stored values the last 2 are ignored. The
              // minimum of 1 avoids a request for zero entries.
              m.smoothing = static_cast<uint32_t*>(KFbxAllocateZeroed(m.faceCount ? m.faceCount : 1, sizeof(uint32_t)));
              if (m.smoothing)
                std::memcpy(m.smoothing, smooth->items,
                            sizeof(uint32_t) * (smooth->count < m.faceCount ? smooth->count : m.faceCount));
            }
          } else if (g->id == Chunk3ds::MSH_BOXMAP) {
            if (auto* box = static_cast<BoxMapRecord3ds*>(LoadChunkData3ds(g))) {
              for (int i = 0; i < 6; ++i)
                CopyMeshField3ds(m.boxMap[i], box->names[i]);
              m.usesBoxMap = 1;
            }
          }
          ReleaseChunkData3ds(g);
        }
        break;
      }
      case Chunk3ds::MESH_MATRIX: {
        auto* r = static_cast<MeshMatrixRecord3ds*>(data);
        std::memcpy(m.localAxes, r->axes, sizeof(r->axes));
        // The origin follows the axes in the same array, as entries 9 to 11; StoreMesh3ds splits
        // it off again.
        m.localAxes[9] = r->origin.x;
        m.localAxes[10] = r->origin.y;
        m.localAxes[11] = r->origin.z;
        break;
      }
      case Chunk3ds::MESH_COLOR: m.meshColor = static_cast<ByteRecord3ds*>(data)->value; break;
      case Chunk3ds::MESH_TEXTURE_INFO: {
        auto* r = static_cast<MeshTextureInfoRecord3ds*>(data);
        m.usesMapping = 1;
        m.mapType = r->mapType;
        m.tilingU = r->tilingX;
        m.tilingV = r->tilingY;
        m.iconPosition = r->iconPosition;
        m.iconScale = r->iconScaling;
        std::memcpy(m.mapMatrix, r->matrix, sizeof(m.mapMatrix));
        m.planeWidth = r->planeWidth;
        m.planeHeight = r->planeHeight;
        m.cylinderHeight = r->cylinderHeight;
        break;
      }
      case Chunk3ds::PROC_NAME: CopyMeshField3ds(m.procName, static_cast<StringRecord3ds*>(data)->text); break;
      case Chunk3ds::PROC_DATA: {
        auto* r = static_cast<ByteBlockRecord3ds*>(data);
        FreeMeshArrays3ds(&m, kMeshProcData3ds);
        m.procDataSize = r->count;
        m.procData = static_cast<uint8_t*>(CopyArray3ds(r->bytes, r->count));
        break;
      }
      default: break;
    }
    // The record holds copies: the arrays are decoded again when asked for.
    ReleaseChunkData3ds(c);
  }
  // These flags have no data: the mere presence of the chunk beside the N_TRI_OBJECT sets the
  // flag.
  for (size_t i = 0; i < 7; ++i) {
    ChunkNode3ds* flag = nullptr;
    FindInSiblings3ds(object->child, kObjectFlagIds3ds[i], &flag);
    *ObjectFlag3ds(m, i) = flag ? 1 : 0;
  }
  ChunkNode3ds* procedural = nullptr;
  FindInSiblings3ds(object->child, Chunk3ds::OBJ_PROCEDURAL, &procedural);
  m.procedural = procedural ? 1 : 0;
}

void StoreMesh3ds(ChunkDatabase3ds* db, const MeshRecord3ds* mesh) {
  if (!db || !mesh) {
    ReportError3ds(ERR_INVALID_ARG);
    return;
  }
  if (!CheckRecordDatabase3ds(db, false)) return;
  const MeshRecord3ds& m = *mesh;
  ChunkNode3ds* mdata = nullptr;
  FindInSubtree3ds(db->top, Chunk3ds::MDATA, &mdata);
  if (!mdata) mdata = AddChildWithId3ds(Chunk3ds::MDATA, db->top);
  if (!mdata) return;
  char name[kObjectNameSize3ds];
  // The name is cut before the lookup so that it is compared in the form it is stored in:
  // "LongObjectName" is looked up as "LongObject". Two meshes whose names share their first 10
  // characters therefore end up as one object.
  CopyMeshField3ds(name, m.name);
  ChunkNode3ds* object = nullptr;
  ChunkNode3ds* extra = nullptr;
  FindObjectByName3ds(db, name, &object);
  bool replaced = object != nullptr;
  if (object) {
    // The section is copied out before the node is reset, because the object's chunks are rebuilt
    // from nothing. From here on the copy belongs to this function, and each way out must free it
    // or put it into the tree.
    ChunkNode3ds* section = nullptr;
    FindInSubtree3ds(object, Chunk3ds::XDATA_SECTION, &section);
    if (section) CopyChunkTree3ds(section, &extra);
    ResetChunkNode3ds(object);
    // The node itself is reused, which keeps the object's place among its siblings.
    object->id = Chunk3ds::NAMED_OBJECT;
  } else {
    object = AddChildWithId3ds(Chunk3ds::NAMED_OBJECT, mdata);
  }
  auto* text = object ? static_cast<StringRecord3ds*>(AllocChunkDataRecord3ds(object)) : nullptr;
  if (!text) {
    // The object may have been reset or added without a name by now, so the index is marked as out
    // of date.
    MarkObjectsChanged3ds(db);
    DeleteChunkChain3ds(extra);
    return;
  }
  text->text = DuplicateString3ds(name);
  // A replaced object keeps its node and name in the index; a new one joins
  // it at the end.
  if (!replaced) IndexNewObject3ds(db, object, name);
  ChunkNode3ds* tri = AddChildWithId3ds(Chunk3ds::N_TRI_OBJECT, object);
  if (!tri) {
    DeleteChunkChain3ds(extra);
    return;
  }
  // Optional arrays are written only when both count and pointer are set, since freeing an array
  // leaves its count behind.
  if (m.vertexCount && m.vertices)
    if (auto* r = NewMeshChunk3ds<CountedRecord3ds<Point3ds>>(tri, Chunk3ds::POINT_ARRAY)) {
      r->count = m.vertexCount;
      r->items = static_cast<Point3ds*>(CopyArray3ds(m.vertices, m.vertexCount * sizeof(Point3ds)));
    }
  if (m.texVertexCount && m.texVertices)
    if (auto* r = NewMeshChunk3ds<CountedRecord3ds<TexVert3ds>>(tri, Chunk3ds::TEX_VERTS)) {
      r->count = m.texVertexCount;
      r->items = static_cast<TexVert3ds*>(CopyArray3ds(m.texVertices, m.texVertexCount * sizeof(TexVert3ds)));
    }
  if (m.usesMapping)
    if (auto* r = NewMeshChunk3ds<MeshTextureInfoRecord3ds>(tri, Chunk3ds::MESH_TEXTURE_INFO)) {
      r->mapType = m.mapType;
      r->tilingX = m.tilingU;
      r->tilingY = m.tilingV;
      r->iconPosition = m.iconPosition;
      r->iconScaling = m.iconScale;
      std::memcpy(r->matrix, m.mapMatrix, sizeof(r->matrix));
      r->planeWidth = m.planeWidth;
      r->planeHeight = m.planeHeight;
      r->cylinderHeight = m.cylinderHeight;
    }
  if (m.vertexFlagCount && m.vertexFlags)
    if (auto* r = NewMeshChunk3ds<CountedRecord3ds<uint16_t>>(tri, Chunk3ds::POINT_FLAG_ARRAY)) {
      r->count = m.vertexFlagCount;
      r->items = static_cast<uint16_t*>(CopyArray3ds(m.vertexFlags, m.vertexFlagCount * sizeof(uint16_t)));
    }
  // Matrix and colour are written for every mesh, even when they hold only zeros.
  if (auto* r = NewMeshChunk3ds<MeshMatrixRecord3ds>(tri, Chunk3ds::MESH_MATRIX)) {
    std::memcpy(r->axes, m.localAxes, sizeof(r->axes));
    r->origin = {m.localAxes[9], m.localAxes[10], m.localAxes[11]};
  }
  if (auto* r = NewMeshChunk3ds<ByteRecord3ds>(tri, Chunk3ds::MESH_COLOR)) r->value = m.meshColor;
  if (m.faceCount && m.faces && !ErrorPending3ds()) {
    auto* r = NewMeshChunk3ds<CountedRecord3ds<Face3ds>>(tri, Chunk3ds::FACE_ARRAY);
    ChunkNode3ds* faceNode = nullptr;
    // NewMeshChunk3ds returns the data record, but the group, smoothing and box map chunks need
    // the node as their parent, so it is looked up by id.
    FindInSiblings3ds(tri->child, Chunk3ds::FACE_ARRAY, &faceNode);
    if (r && faceNode) {
      r->count = m.faceCount;
      r->items = static_cast<Face3ds*>(CopyArray3ds(m.faces, m.faceCount * sizeof(Face3ds)));
      for (uint16_t i = 0; m.groups && i < m.groupCount && !ErrorPending3ds(); ++i)
        if (auto* g = NewMeshChunk3ds<MaterialGroupRecord3ds>(faceNode, Chunk3ds::MSH_MAT_GROUP)) {
          g->name = DuplicateString3ds(m.groups[i].name);
          // A group without a list is stored with count 0, whatever its faceCount says, so count
          // and items agree.
          g->count = m.groups[i].faces ? m.groups[i].faceCount : 0;
          g->faces = static_cast<uint16_t*>(CopyArray3ds(m.groups[i].faces, g->count * sizeof(uint16_t)));
        }
      if (m.smoothing)
        if (auto* s = NewMeshChunk3ds<CountedRecord3ds<uint32_t>>(faceNode, Chunk3ds::SMOOTH_GROUP)) {
          // The smoothing array must hold faceCount entries. After changing faceCount, resize it
          // together with the faces.
          s->count = m.faceCount;
          s->items = static_cast<uint32_t*>(CopyArray3ds(m.smoothing, m.faceCount * sizeof(uint32_t)));
        }
      if (m.usesBoxMap)
        if (auto* b = NewMeshChunk3ds<BoxMapRecord3ds>(faceNode, Chunk3ds::MSH_BOXMAP))
          for (int i = 0; i < 6; ++i)
            b->names[i] = DuplicateString3ds(m.boxMap[i]);
    }
  }
  // The procedure name is stored only together with its data; a name alone is not written.
  if (m.procDataSize && m.procData && !ErrorPending3ds()) {
    if (auto* r = NewMeshChunk3ds<StringRecord3ds>(tri, Chunk3ds::PROC_NAME)) {
      char procName[kProcNameSize3ds];
      CopyMeshField3ds(procName, m.procName);
      r->text = DuplicateString3ds(procName);
    }
    if (auto* r = NewMeshChunk3ds<ByteBlockRecord3ds>(tri, Chunk3ds::PROC_DATA)) {
      r->count = m.procDataSize;
      r->bytes = static_cast<uint8_t*>(CopyArray3ds(m.procData, m.procDataSize));
    }
  }
  // ObjectFlag3ds needs a record it may change, and the one passed in is const. This copy shares
  // the array pointers with the original, so it must not be freed through FreeMeshArrays3ds.
  MeshRecord3ds flags = m;
  for (size_t i = 0; i < 7 && !ErrorPending3ds(); ++i)
    if (*ObjectFlag3ds(flags, i)) AddChildWithId3ds(kObjectFlagIds3ds[i], object);
  if (m.procedural == 1 && m.procDataSize && m.procData) AddChildWithId3ds(Chunk3ds::OBJ_PROCEDURAL, object);
  if (extra) {
    // After an error the saved section is freed; otherwise it joins the tree under the new
    // N_TRI_OBJECT and is no longer owned here.
    if (ErrorPending3ds())
      DeleteChunkChain3ds(extra);
    else
      InsertChildByRank3ds(tri, extra);
  }
}

// The name is handed on with no test that the object is a mesh, while the index form below passes
// the N_TRI_OBJECT kind along.
void DeleteMeshByName3ds(ChunkDatabase3ds* db, const char* name) { DeleteObjectByName3ds(db, name); }
void DeleteMeshByIndex3ds(ChunkDatabase3ds* db, uint32_t index) {
  DeleteObjectOfKindAt3ds(db, Chunk3ds::N_TRI_OBJECT, index);
}
void TransferMeshByIndex3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, uint32_t index) {
  TransferObjectOfKindAt3ds(destination, source, Chunk3ds::N_TRI_OBJECT, index);
}
void TransferMeshByName3ds(ChunkDatabase3ds* destination, ChunkDatabase3ds* source, const char* name) {
  TransferObjectByName3ds(destination, source, name);
}
