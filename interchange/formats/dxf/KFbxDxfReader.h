#pragma once
// KFbxDxfReader: the kit's reader of ASCII DXF drawings. The layer table, the
// 3DFACE entities and polyface-mesh POLYLINEs of the ENTITIES section, and
// the blocks INSERT entities place become mesh nodes, with one Lambert
// material per colour number ("Material0", "Material1", ... in order of first
// use). Points turn from the drawing's Z-up axes: (x, y, z) becomes
// (x, z, -y); face corners are reversed.
//
// Options (importer's KFbxIOSettings):
//   "Import|AdvOptGrp|Dxf|ObjectDerivation"  0 one node per layer (default),
//     1 per entity, 2 per block;
//   "Import|AdvOptGrp|Dxf|WeldVertices"  3DFACE corners within 1e-6 of a
//     collected vertex of the same mesh share it (default true);
//   "Import|AdvOptGrp|Dxf|ReferenceNode"  everything under "Fbx_Root",
//     rotated 90 degrees about x so that scene coordinates equal the
//     drawing's (default true).
//
// Values are whole lines (layer names may hold blanks); numbers parse in the
// C format. A polyface face naming a vertex outside its polyline is dropped
// with a warning, as is an INSERT of a block the drawing does not define;
// a block that inserts itself, directly or through others, is not placed
// again (a warning says so); a block's base point lands on the insertion
// point. A face needs three distinct corners (a 3DFACE whose first or last
// two corners are equal is a triangle). Binary DXF is refused with a message
// that says so. A failure's message names the line where the reading
// stopped and the section and entity it was in; a drawing whose ENTITIES
// section is complete but whose EOF group is missing is read with a warning.

#include "interchange/formats/obj/KFbxNumberedRenamer.h"
#include "interchange/io/KFbxReader.h"

#include "interchange/base/math/KFbxVector.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class KFbxDxfGroups;
class KFbxMesh;
class KFbxNode;
class KFbxScene;
class KFbxSurfaceLambert;
struct KFbxDxfGroup;
struct KFbxDxfMeshData;

// Case-insensitive order of layer names.
struct KFbxDxfCaseLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class KFbxDxfReader : public KFbxReader {
public:
  KFbxDxfReader(KFbxKitManager* manager, int readerId);
  ~KFbxDxfReader() override;

  bool OpenFileByName(const char* fileName) override;
  bool CloseFile() override;
  bool IsFileOpen() override { return mOpen; }
  bool ReadOptions(bool) override { return true; }
  bool ReadDocument(KFbxDocument* document) override;

  // Colour of an entity: its group 62 when not 0 nor 256 (by layer), else its
  // layer's colour made positive, 0 for a layer not in the table.
  int ResolveColour(int entityColour, std::string_view layer) const;

  // Nested blocks deeper than this are not placed.
  static constexpr int kMaxBlockDepth = 64;
  // Placements of blocks in one read beyond this are not made.
  static constexpr int kMaxPlacements = 100000;

  struct Placement {
    double insert[3] = {0, 0, 0};  // relative to the enclosing block's base point
    double scale[3] = {1, 1, 1};
    double angle = 0;
  };

private:
  using DataChooser = std::function<KFbxDxfMeshData&(const std::string& layer)>;

  // The sections up to EOF, or up to the end of ENTITIES; false when the text
  // stops or breaks first.
  bool ReadSections(KFbxDxfGroups& groups, KFbxNode* parent);
  // Why the reading stopped where groups stand: an empty file, the text's
  // end inside a section or an entity, or a line that is no group code.
  std::string DescribeStop(const KFbxDxfGroups& groups) const;
  bool ReadTables(KFbxDxfGroups& groups);
  bool ReadEntitiesByLayer(KFbxDxfGroups& groups, KFbxNode* parent);
  bool ReadEntitiesByEntity(KFbxDxfGroups& groups, KFbxNode* parent);
  bool BuildBlockNode(KFbxDxfGroups& groups, KFbxNode* parent, const std::string& name, const Placement& placement,
                      const double base[3], bool topLevel);
  // At an INSERT (its group 0 read): places the block under parent and
  // returns to the group 0 that ended the INSERT; false at the end of the text.
  bool ReadInsert(KFbxDxfGroups& groups, KFbxNode* parent);
  // Leaves groups at the first entity of the block; false when not found.
  bool FindBlock(KFbxDxfGroups& groups, std::string_view name, double base[3]);
  bool ReadPolyline(KFbxDxfGroups& groups, const DataChooser& choose);
  bool Read3DFace(KFbxDxfGroups& groups, const DataChooser& choose, bool weld);
  // Reads the groups of the current entity: each (code, group) up to the next
  // group 0, which is left unread; false at the end of the text.
  bool ReadEntityGroups(KFbxDxfGroups& groups, const std::function<void(const KFbxDxfGroup&)>& take);
  // Drawing point to control point: less the base point of the block being
  // built, then (x, z, -y).
  KFbxVector4 ToControlPoint(double x, double y, double z) const;
  bool BuildMesh(KFbxNode* node, KFbxDxfMeshData& data, bool perEntity);
  KFbxSurfaceLambert* ColourMaterial(int colour);
  void Warn(const std::string& text);
  // Counts an entity of a kind the reader does not take (mUnread).
  void CountUnread(std::string_view kind);

  std::string mPath;
  std::string mText;
  bool mOpen = false;
  KFbxScene* mScene = nullptr;
  int mMaterialCounter = 0;
  long long mBlocksPosition = -1;
  KFbxNumberedRenamer mNames;
  int mDerivation = 0;
  bool mWeld = true;
  bool mReferenceNode = true;
  std::map<std::string, int, KFbxDxfCaseLess> mLayers;
  // Entities of kinds the reader does not take, by kind, for the warning.
  std::map<std::string, int> mUnread;
  std::array<KFbxSurfaceLambert*, 256> mMaterials{};
  std::vector<std::string> mBlockStack;  // blocks being built, outermost first
  std::vector<std::array<double, 3>> mBaseStack;
  int mPlacements = 0;
  // Where the reading is, for the message of a failure: the section, and the
  // entity being read with the position of its group 0.
  struct Entity {
    std::string_view kind;
    size_t start = 0;
  };
  std::string mSection;
  Entity mEntity;
  std::string mFailure;
};

// Installs the reader as the creator of the registry's DXF reader entry.
void KFbxDxfReaderInitialize();
