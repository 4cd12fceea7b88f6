/*
 * Reads an ASCII DXF text held in memory into scene nodes with meshes. ReadDocument resets the
 * state, then ReadSections walks the sections in file order: TABLES fills the layer colours,
 * BLOCKS is only remembered by position, and ENTITIES builds nodes in one of three groupings. The
 * entity readers collect faces into mesh data picked by a callback, and BuildMesh turns that data
 * into a mesh with materials. An INSERT jumps to its block, builds it recursively and jumps back,
 * so the group position and the block stacks must be restored each time.
 */
#include "interchange/formats/dxf/KFbxDxfReader.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/formats/dxf/KFbxDxfColours.h"
#include "interchange/formats/dxf/KFbxDxfGroups.h"
#include "interchange/formats/obj/KFbxTextFiles.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <charconv>
#include <climits>
#include <string_view>
#include <cmath>
#include <strings.h>
#include <unordered_map>

// What one mesh collects: vertices and the face list (count, colour number,
// then the 0-based vertex indices of each face), and the cells of the
// welding grid.
struct KFbxDxfMeshData {
  std::vector<KFbxVector4> vertices;
  std::vector<int> faces;
  // Set by the first face with a colour other than 0; BuildMesh sets up material indices only
  // then.
  bool hasColours = false;
  // Welding grid: the last vertex of each cell; next links the vertices of a
  // cell (-1 ends). Vertices added without welding link nowhere.
  std::unordered_map<uint64_t, int> cells;
  std::vector<int> next;

  bool Empty() const { return faces.empty(); }
  // The first collected vertex within 1e-6 of p in x, y and z, else a new one.
  int Weld(const KFbxVector4& p);
};

namespace {

const char* const kDxfDerivationOption = "Import|AdvOptGrp|Dxf|ObjectDerivation";
const char* const kDxfWeldOption = "Import|AdvOptGrp|Dxf|WeldVertices";
const char* const kDxfReferenceNodeOption = "Import|AdvOptGrp|Dxf|ReferenceNode";
// Bytes 8 to 21 of a binary DXF file's 22-byte sentinel.
constexpr std::string_view kDxfBinarySentinel("Binary DXF\r\n\x1a\0", 14);

constexpr double kDxfTolerance = 1e-6;
// Grid cells four tolerances wide: a point within the tolerance of p lies in
// p's cell or, per axis, the neighbour on the nearer side.
constexpr double kDxfCell = 4e-6;

// Compares per axis, so the tolerance is a cube and not a sphere; a NaN coordinate is near
// nothing.
bool DxfNear(const KFbxVector4& a, const KFbxVector4& b) {
  return std::fabs(a[0] - b[0]) <= kDxfTolerance && std::fabs(a[1] - b[1]) <= kDxfTolerance &&
         std::fabs(a[2] - b[2]) <= kDxfTolerance;
}

bool DxfNear3(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) <= kDxfTolerance && std::fabs(a[1] - b[1]) <= kDxfTolerance &&
         std::fabs(a[2] - b[2]) <= kDxfTolerance;
}

// Mixes three cell numbers into one key. Two cells may share a key, which only lengthens a chain,
// because Weld still compares the coordinates of each vertex it finds there.
uint64_t DxfCellKey(int64_t x, int64_t y, int64_t z) {
  uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= uint64_t(z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
  return h;
}

// Text of the file for a message: its first 40 bytes, each that is no
// printable ASCII character shown as "?".
std::string DxfPrintable(std::string_view text) {
  std::string printable(text.substr(0, 40));
  for (char& c : printable)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = '?';
  return printable;
}

void DxfSetVector(KFbxProperty& property, double x, double y, double z) {
  const double value[3] = {x, y, z};
  property.SetValue(value, eKFbxVector);
}

}  // namespace

// Looks p up in its own grid cell and in the neighbours it lies close to, and adds it as a new
// vertex when none is near. The grid keeps this from comparing p with each vertex collected so
// far.
int KFbxDxfMeshData::Weld(const KFbxVector4& p) {
  int64_t cell[3];
  int low[3], high[3];
  bool gridded = true;
  for (int c = 0; c < 3; ++c) {
    // Half a cell of offset: round coordinates fall in the middle of a cell,
    // so most lookups touch one cell only.
    const double q = p[c] / kDxfCell + 0.5;
    // Beyond this bound the cast to int64_t could overflow, and the negated test catches NaN too.
    // Such a point is stored without welding.
    if (!(std::fabs(q) < 4e18)) {
      gridded = false;
      break;
    }
    const double floor = std::floor(q);
    cell[c] = int64_t(floor);
    const double fraction = (q - floor) * kDxfCell;
    // Shows which neighbours can hold a near vertex. The cell around 0 runs from -2e-6 to 2e-6: p
    // = 0 needs that cell alone, while p = 1.5e-6 is 0.5e-6 from the upper edge, so high becomes 1
    // and the next cell is searched as well.
    low[c] = fraction <= kDxfTolerance ? -1 : 0;
    high[c] = kDxfCell - fraction <= kDxfTolerance ? 1 : 0;
  }
  // ReadPolyline appends vertices without touching next, so the missing links are filled in first.
  // From here on vertices and next must grow together, as both are indexed by vertex number.
  if (next.size() < vertices.size()) next.resize(vertices.size(), -1);
  const int index = int(vertices.size());
  if (!gridded) {
    vertices.push_back(p);
    next.push_back(-1);
    return index;
  }
  int best = -1;
  for (int dx = low[0]; dx <= high[0]; ++dx)
    for (int dy = low[1]; dy <= high[1]; ++dy)
      for (int dz = low[2]; dz <= high[2]; ++dz) {
        auto found = cells.find(DxfCellKey(cell[0] + dx, cell[1] + dy, cell[2] + dz));
        if (found == cells.end()) continue;
        // Chains run from the newest vertex to the oldest and several cells may match, so the
        // search goes on after a hit and keeps the lowest index.
        for (int other = found->second; other >= 0; other = next[size_t(other)])
          if ((best < 0 || other < best) && DxfNear(vertices[size_t(other)], p)) best = other;
      }
  if (best >= 0) return best;
  vertices.push_back(p);
  // A new cell starts at -1, the end of a chain. The new vertex must take over the old head as its
  // link before it becomes the head itself, or the rest of the chain is lost.
  int& head = cells.try_emplace(DxfCellKey(cell[0], cell[1], cell[2]), -1).first->second;
  next.push_back(head);
  head = index;
  return index;
}

// Orders names without regard to case. In ReadEntitiesByLayer this puts "Walls" and "WALLS" into
// one mesh, under the spelling met first.
bool KFbxDxfCaseLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

KFbxDxfReader::KFbxDxfReader(KFbxKitManager* manager, int readerId) : KFbxReader(manager, readerId) {}

KFbxDxfReader::~KFbxDxfReader() { CloseFile(); }

// Loads the whole file at once; parsing happens later in ReadDocument. The groups handed out there
// are views into mText, so the file must stay open while a read runs.
bool KFbxDxfReader::OpenFileByName(const char* fileName) {
  CloseFile();
  const bool read = fileName && KFbxReadRegularFile(fileName, mText);
  // A UTF-8 byte order mark is no part of the first group.
  if (read && mText.compare(0, 3, "\xEF\xBB\xBF") == 0) mText.erase(0, 3);
  if (!read) {
    GetStatus().SetLastError(eFileNotOpened);
    return false;
  }
  mPath = fileName;
  mOpen = true;
  return true;
}

bool KFbxDxfReader::CloseFile() {
  mOpen = false;
  mPath.clear();
  mText.clear();
  mText.shrink_to_fit();
  return true;
}

// Appends the text as it is, so each message brings its own line end.
void KFbxDxfReader::Warn(const std::string& text) { GetWarningTextObject() += text.c_str(); }

void KFbxDxfReader::CountUnread(std::string_view kind) {
  // A polyline's vertices and end are read with it; a stray one is no entity
  // of its own.
  if (kind == "VERTEX" || kind == "SEQEND" || kind.empty()) return;
  // Kinds are cut to 40 printable bytes before counting, so longer ones that agree that far share
  // a count.
  ++mUnread[DxfPrintable(kind)];
}

// Colours 0 and 256 defer to the layer; others are returned unchanged. An unknown layer gives 0. A
// layer's negative colour marks it as hidden, so only its size is the colour: -3 gives 3.
int KFbxDxfReader::ResolveColour(int entityColour, std::string_view layer) const {
  if (entityColour != 0 && entityColour != 256) return entityColour;
  auto found = mLayers.find(std::string(layer));
  if (found == mLayers.end()) return 0;
  const int colour = found->second;
  // std::abs(INT_MIN) does not fit an int, so that value is replaced before it is negated.
  return colour == INT_MIN ? INT_MAX : std::abs(colour);
}

// Moves a drawing point by the base of the innermost open block, then turns the drawing's Z-up
// axes into Y-up ones: (1, 2, 3) becomes (1, 3, -2). BuildBlockNode swaps scale, rotation and
// translation to match, so these places must change together.
KFbxVector4 KFbxDxfReader::ToControlPoint(double x, double y, double z) const {
  if (!mBaseStack.empty()) {
    const std::array<double, 3>& base = mBaseStack.back();
    x -= base[0], y -= base[1], z -= base[2];
  }
  return KFbxVector4(x, z, -y, 1.0);
}

// Checks the input, takes the options, clears what an earlier read left behind and runs
// ReadSections. Without settings it groups by layer, welds and adds the reference node.
bool KFbxDxfReader::ReadDocument(KFbxDocument* document) {
  mScene = SceneToRead(document, mOpen);
  if (!mScene) return false;
  GetStatus().ClearLastError();
  // The size test must come first, since substr throws when its start lies past the end of a short
  // text.
  if (mText.size() >= 22 && std::string_view(mText).substr(8, 14) == kDxfBinarySentinel) {
    GetStatus().SetLastErrorWithText(eFileCorrupted, "binary DXF is not read: save the drawing as ASCII DXF");
    return false;
  }
  KFbxIOSettings* settings = GetIOSettings();
  mDerivation = settings ? settings->GetEnumIndex(kDxfDerivationOption, 0) : 0;
  mWeld = settings ? settings->GetBoolOption(kDxfWeldOption, true) : true;
  mReferenceNode = settings ? settings->GetBoolOption(kDxfReferenceNodeOption, true) : true;
  mNames.Clear();
  mLayers.clear();
  mMaterials.fill(nullptr);
  mMaterialCounter = 0;
  // -1 means that no BLOCKS section has been met yet; FindBlock then searches for one itself.
  mBlocksPosition = -1;
  mBlockStack.clear();
  mBaseStack.clear();
  mPlacements = 0;

  KFbxNode* parent = mScene->GetRootNode();
  if (!parent) return false;
  if (mReferenceNode) {
    KFbxNode* reference = KFbxNode::Create(mScene, "Fbx_Root");
    if (!reference) return false;
    parent->AddChild(reference);
    // The quarter turn about X undoes the axis swap of ToControlPoint: (1, 3, -2) comes back as
    // (1, 2, 3), the drawing's own coordinates.
    DxfSetVector(reference->LclRotation, 90, 0, 0);
    parent = reference;
  }

  mSection.clear();
  mEntity = {};
  mFailure.clear();
  mUnread.clear();
  KFbxDxfGroups groups(mText);
  if (ReadSections(groups, parent)) {
    // What the drawing holds beyond faces and inserts is said, not dropped
    // in silence.
    for (const auto& [kind, count] : mUnread)
      Warn(std::to_string(count) + " " + kind + (count == 1 ? " entity is" : " entities are") +
           " not read: only 3DFACE, POLYLINE and INSERT entities are.\n");
    return true;
  }
  // A reason set during the read is kept; otherwise one is worked out from the position where the
  // groups stopped.
  if (mFailure.empty()) mFailure = DescribeStop(groups);
  GetStatus().SetLastErrorWithText(eFileCorrupted, mFailure.c_str());
  return false;
}

// Walks the top level of the drawing and ends with the ENTITIES section. Layer colours are known
// to the entities only if TABLES came earlier. A text that reaches EOF without an ENTITIES section
// counts as read and adds no geometry.
bool KFbxDxfReader::ReadSections(KFbxDxfGroups& groups, KFbxNode* parent) {
  KFbxDxfGroup group;
  while (groups.Read(group)) {
    if (group.Is(0, "EOF")) return true;
    if (group.Is(0, "ENDSEC")) mSection.clear();
    if (!group.Is(0, "SECTION")) continue;
    if (!groups.Read(group)) return false;
    mSection = DxfPrintable(group.value);
    if (group.value == "TABLES") {
      if (!ReadTables(groups)) return false;
      mSection.clear();
    } else if (group.value == "BLOCKS") {
      // Only the place is noted. The loop then passes over the block definitions, and FindBlock
      // comes back here when an INSERT asks for one.
      mBlocksPosition = static_cast<long long>(groups.Tell());
    } else if (group.value == "ENTITIES") {
      bool read = false;
      switch (mDerivation) {
        case 0: read = ReadEntitiesByLayer(groups, parent); break;
        case 1: read = ReadEntitiesByEntity(groups, parent); break;
        case 2: {
          const double origin[3] = {0, 0, 0};
          // The section is built like a block with no offset. Because it is top level, its INSERTs
          // become siblings of its node rather than children.
          read = BuildBlockNode(groups, parent, "ENTITIES", Placement(), origin, true);
          break;
        }
        default: mFailure = "unknown object derivation " + std::to_string(mDerivation); return false;
      }
      if (!read) return false;
      // Everything is read; a text that stops before its EOF group may be cut.
      mSection.clear();
      while (groups.Read(group))
        if (group.Is(0, "EOF")) return true;
      Warn("The drawing ends after line " + std::to_string(groups.LastLine()) +
           " without its EOF group: it may be cut short.\n");
      return true;
    }
  }
  return false;
}

// Turns the stopping point into a message: an empty file, a text cut short, or a line that is no
// group code. It relies on a failed Read leaving the position at the start of the group, and on
// mEntity and mSection still naming what was being read.
std::string KFbxDxfReader::DescribeStop(const KFbxDxfGroups& groups) const {
  bool blank = true;
  for (char c : mText)
    blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
  if (blank) return "the file is empty";
  std::string within;
  if (!mEntity.kind.empty())
    within = "the " + std::string(mEntity.kind) + " of line " + std::to_string(groups.LineAt(mEntity.start));
  if (!mSection.empty()) within += (within.empty() ? "the " : " in the ") + mSection + " section";
  const size_t line = groups.LineAt(groups.Tell());
  // A group code on the last line has lost its value to the cut.
  std::string_view codeLine = groups.LineText(groups.Tell());
  while (!codeLine.empty() && (codeLine.front() == ' ' || codeLine.front() == '\t'))
    codeLine.remove_prefix(1);
  while (!codeLine.empty() && (codeLine.back() == ' ' || codeLine.back() == '\t'))
    codeLine.remove_suffix(1);
  int code = 0;
  const auto parsed = std::from_chars(codeLine.data(), codeLine.data() + codeLine.size(), code);
  const bool lastCode = !codeLine.empty() && parsed.ec == std::errc() &&
                        parsed.ptr == codeLine.data() + codeLine.size() && line == groups.LastLine();
  if (groups.AtEnd() || lastCode) {
    const std::string last = std::to_string(groups.LastLine());
    if (within.empty()) return "the text ends after line " + last + " with no ENTITIES section nor EOF group";
    return "the drawing is cut short after line " + last + ", inside " + within;
  }
  std::string text =
      "line " + std::to_string(line) + ": \"" + DxfPrintable(groups.LineText(groups.Tell())) + "\" is not a group code";
  if (!within.empty()) text += " (in " + within + ")";
  return text;
}

// Hands the groups of one entity to take, up to the next group with code 0, which is put back for
// the caller to read. An entity that runs into the end of the text gives false, so the last one
// needs a 0 group after it.
bool KFbxDxfReader::ReadEntityGroups(KFbxDxfGroups& groups, const std::function<void(const KFbxDxfGroup&)>& take) {
  KFbxDxfGroup group;
  while (groups.Read(group)) {
    if (group.code == 0) {
      groups.Unread();
      return true;
    }
    take(group);
  }
  return false;
}

// Runs from the section name to ENDSEC and keeps only the entries of the LAYER table. The other
// tables are read through to their ENDTAB.
bool KFbxDxfReader::ReadTables(KFbxDxfGroups& groups) {
  KFbxDxfGroup group;
  // Name and colour carry over from one LAYER entry to the next.
  std::string name;
  int colour = 0;
  while (groups.Read(group)) {
    if (group.Is(0, "ENDSEC")) return true;
    if (!group.Is(0, "TABLE")) continue;
    if (!groups.Read(group)) return false;
    const bool layerTable = group.value == "LAYER";
    while (groups.Read(group)) {
      if (group.Is(0, "ENDTAB")) break;
      if (!layerTable || !group.Is(0, "LAYER")) continue;
      if (!ReadEntityGroups(groups, [&](const KFbxDxfGroup& g) {
            if (g.code == 2) name = std::string(g.value);
            if (g.code == 62) colour = g.Integer();
          }))
        return false;
      // The colour keeps its sign here, as ReadEntitiesByLayer needs it to tell hidden layers; a
      // later entry of the same name replaces the earlier one.
      if (!name.empty()) mLayers[name] = colour;
    }
    if (group.code != 0) return false;  // the end of the text inside a table
  }
  return false;
}

// Collects faces into one mesh per layer and creates the layer nodes after the loop, in name
// order. INSERTs are built when they are met, so their nodes come before the layer nodes. If
// reading stops early, the layers collected so far are still built, but the result is false.
bool KFbxDxfReader::ReadEntitiesByLayer(KFbxDxfGroups& groups, KFbxNode* parent) {
  std::map<std::string, KFbxDxfMeshData, KFbxDxfCaseLess> layers;
  const DataChooser choose = [&](const std::string& layer) -> KFbxDxfMeshData& { return layers[layer]; };
  KFbxDxfGroup group;
  bool ended = false;
  while (!ended && groups.Read(group)) {
    if (group.code != 0) continue;
    if (group.value == "ENDSEC" || group.value == "ENDBLK") {
      ended = true;
    } else if (group.value == "POLYLINE") {
      if (!ReadPolyline(groups, choose)) break;
    } else if (group.value == "3DFACE") {
      if (!Read3DFace(groups, choose, mWeld)) break;
    } else if (group.value == "INSERT") {
      if (!ReadInsert(groups, parent)) break;
    } else {
      CountUnread(group.value);
    }
  }
  for (auto& [name, data] : layers) {
    // A layer gets its entry when an entity on it asks for data, even if the faces are then
    // dropped, so empty ones are passed over.
    if (data.Empty()) continue;
    KFbxNode* node = KFbxNode::Create(mScene, mNames.Unique(name.c_str()).Text());
    if (!node) return false;
    if (!BuildMesh(node, data, false)) {
      node->Delete();
      continue;
    }
    auto layer = mLayers.find(name);
    // A negative layer colour hides the node, through both its visibility and its Show property.
    if (layer != mLayers.end() && layer->second < 0) {
      node->SetVisibility(false);
      const bool show = false;
      node->Show.SetValue(&show, eKFbxBool);
    }
    parent->AddChild(node);
  }
  return ended;
}

// Gives each POLYLINE or 3DFACE a node and a mesh of its own. The chooser ignores the layer name,
// which then matters only for resolving the colour, and faces are not welded.
bool KFbxDxfReader::ReadEntitiesByEntity(KFbxDxfGroups& groups, KFbxNode* parent) {
  KFbxDxfGroup group;
  while (groups.Read(group)) {
    if (group.code != 0) continue;
    if (group.value == "ENDSEC" || group.value == "ENDBLK") return true;
    const bool polyline = group.value == "POLYLINE";
    if (polyline || group.value == "3DFACE") {
      KFbxNode* node = KFbxNode::Create(mScene, mNames.Unique(polyline ? "POLYLINE" : "3DFACE").Text());
      if (!node) return false;
      KFbxDxfMeshData data;
      const DataChooser choose = [&](const std::string&) -> KFbxDxfMeshData& { return data; };
      const bool read = polyline ? ReadPolyline(groups, choose) : Read3DFace(groups, choose, false);
      // A node whose entity gave no faces was never attached, so it has to be deleted here.
      if (!data.Empty() && BuildMesh(node, data, true))
        parent->AddChild(node);
      else
        node->Delete();
      if (!read) return false;
    } else if (group.value == "INSERT") {
      if (!ReadInsert(groups, parent)) return false;
    } else {
      CountUnread(group.value);
    }
  }
  return false;
}

// Reads entities from the current position to ENDBLK or ENDSEC into a single mesh, whatever their
// layers, and places its node under parent. For a block, FindBlock must have set the position just
// before the call.
bool KFbxDxfReader::BuildBlockNode(KFbxDxfGroups& groups, KFbxNode* parent, const std::string& name,
                                   const Placement& placement, const double base[3], bool topLevel) {
  const bool entities = topLevel && name == "ENTITIES";
  KFbxNode* node = KFbxNode::Create(mScene, entities ? name.c_str() : mNames.Unique(name.c_str()).Text());
  if (!node) return false;
  // The name lets ReadInsert notice a block that is still open, and the base shifts points read
  // from here on. Both are popped after the loop, whether or not it reached the end of the block.
  mBlockStack.push_back(name);
  mBaseStack.push_back({base[0], base[1], base[2]});
  KFbxDxfMeshData data;
  const DataChooser choose = [&](const std::string&) -> KFbxDxfMeshData& { return data; };
  KFbxDxfGroup group;
  bool ended = false, ok = true;
  while (ok && !ended && groups.Read(group)) {
    if (group.code != 0) continue;
    if (group.value == "ENDSEC" || group.value == "ENDBLK")
      ended = true;
    else if (group.value == "POLYLINE")
      ok = ReadPolyline(groups, choose);
    else if (group.value == "3DFACE")
      ok = Read3DFace(groups, choose, mWeld);
    else if (group.value == "INSERT")
      ok = ReadInsert(groups, topLevel ? parent : node);
    else
      CountUnread(group.value);
  }
  mBlockStack.pop_back();
  mBaseStack.pop_back();
  if (!data.Empty()) BuildMesh(node, data, false);
  // A node without faces may still carry nested inserts, so it is dropped only when it has no
  // children either.
  if (data.Empty() && node->GetChildCount() == 0) {
    node->Delete();
    return ended;
  }
  // Values that change nothing are not written. The axes follow ToControlPoint: an insertion at
  // (10, 5, 2) becomes a translation of (10, 2, -5), and the angle about the drawing's Z axis
  // turns about Y.
  if (placement.scale[0] != 1 || placement.scale[1] != 1 || placement.scale[2] != 1)
    DxfSetVector(node->LclScaling, placement.scale[0], placement.scale[2], placement.scale[1]);
  if (placement.angle != 0) DxfSetVector(node->LclRotation, 0, placement.angle, 0);
  if (placement.insert[0] != 0 || placement.insert[1] != 0 || placement.insert[2] != 0)
    DxfSetVector(node->LclTranslation, placement.insert[0], placement.insert[2], -placement.insert[1]);
  parent->AddChild(node);
  return ended;
}

// Reads the INSERT itself, then leaves its place in the text to build the named block and returns.
// A block that is missing, recursive or beyond the limits gives a warning and true, so the rest of
// the drawing is still read.
bool KFbxDxfReader::ReadInsert(KFbxDxfGroups& groups, KFbxNode* parent) {
  mEntity = {"INSERT", groups.LastStart()};
  std::string name;
  Placement placement;
  if (!ReadEntityGroups(groups, [&](const KFbxDxfGroup& g) {
        switch (g.code) {
          case 2: name = std::string(g.value); break;
          case 10: placement.insert[0] = g.Number(); break;
          case 20: placement.insert[1] = g.Number(); break;
          case 30: placement.insert[2] = g.Number(); break;
          case 41: placement.scale[0] = g.Number(); break;
          case 42: placement.scale[1] = g.Number(); break;
          case 43: placement.scale[2] = g.Number(); break;
          case 50: placement.angle = g.Number(); break;
          default: break;
        }
      }))
    return false;
  mEntity = {};
  // Taken before FindBlock and BuildBlockNode move the position, so that reading can go on right
  // after this INSERT.
  const size_t end = groups.Tell();
  for (const std::string& open : mBlockStack)
    if (open == name) {
      Warn("Block \"" + name + "\" inserts itself; it is not placed again.\n");
      return true;
    }
  // Depth alone would not bound the work, because each INSERT reads its block again: ten levels
  // that each insert the next one ten times would ask for ten billion placements. The placement
  // count therefore covers the whole read.
  if (int(mBlockStack.size()) >= kMaxBlockDepth || mPlacements >= kMaxPlacements) {
    Warn("Block \"" + name + "\" is nested too deeply or placed too often; it is not placed.\n");
    return true;
  }
  ++mPlacements;
  // Insertion points of nested blocks are relative to the enclosing block's
  // base point, which its geometry was moved by.
  if (!mBaseStack.empty())
    for (int c = 0; c < 3; ++c)
      placement.insert[c] -= mBaseStack.back()[size_t(c)];
  double base[3] = {0, 0, 0};
  if (FindBlock(groups, name, base))
    BuildBlockNode(groups, parent, name, placement, base, false);
  else
    Warn("Block \"" + name + "\" is not defined; its INSERT is not placed.\n");
  // The entities inside the block may have left their own entry here, and a later message would
  // name the wrong one.
  mEntity = {};
  groups.Seek(end);
  return true;
}

// Finds a block by its exact name and leaves the position just after its header, at the first
// entity. base is written only on success, and the first block of that name wins.
bool KFbxDxfReader::FindBlock(KFbxDxfGroups& groups, std::string_view name, double base[3]) {
  KFbxDxfGroup group;
  if (mBlocksPosition >= 0) {
    groups.Seek(size_t(mBlocksPosition));
  } else {
    // No BLOCKS section has been passed yet, so it can only follow; the search goes forward from
    // the INSERT and stores the place for later calls.
    bool found = false;
    while (!found && groups.Read(group)) {
      if (!group.Is(0, "SECTION")) continue;
      if (!groups.Read(group)) return false;
      found = group.value == "BLOCKS";
    }
    if (!found) return false;
    mBlocksPosition = static_cast<long long>(groups.Tell());
  }
  while (groups.Read(group)) {
    if (group.Is(0, "ENDSEC") || group.Is(0, "EOF")) return false;
    if (!group.Is(0, "BLOCK")) continue;
    std::string blockName;
    double point[3] = {0, 0, 0};
    if (!ReadEntityGroups(groups, [&](const KFbxDxfGroup& g) {
          if (g.code == 2) blockName = std::string(g.value);
          if (g.code == 10) point[0] = g.Number();
          if (g.code == 20) point[1] = g.Number();
          if (g.code == 30) point[2] = g.Number();
        }))
      return false;
    if (blockName == name) {
      std::copy(point, point + 3, base);
      return true;
    }
  }
  return false;
}

// Reads the header, then the VERTEX records that follow, which hold either a position or a face
// made of vertex numbers. Only these two kinds are taken, so a polyline of plain points adds no
// faces. Its vertices are not welded.
bool KFbxDxfReader::ReadPolyline(KFbxDxfGroups& groups, const DataChooser& choose) {
  const Entity entity{"POLYLINE", groups.LastStart()};
  mEntity = entity;
  std::string layer;
  int colour = 0;
  if (!ReadEntityGroups(groups, [&](const KFbxDxfGroup& g) {
        if (g.code == 8) layer = std::string(g.value);
        if (g.code == 62) colour = g.Integer();
      }))
    return false;
  colour = ResolveColour(colour, layer);
  KFbxDxfMeshData& data = choose(layer);
  // Several polylines may share one mesh, so their vertex numbers have to be shifted by what is
  // already there.
  const int vertexBase = int(data.vertices.size());
  int added = 0;
  std::vector<int> faces;  // as in the face list, numbers still 1-based and signed
  KFbxDxfGroup group;
  for (;;) {
    if (!groups.Read(group)) return false;
    if (!group.Is(0, "VERTEX")) {
      // The record that ends the list, usually SEQEND, goes back to the caller, where CountUnread
      // ignores it.
      groups.Unread();
      break;
    }
    double point[3] = {0, 0, 0};
    int vertexColour = 0, flags = 0;
    long long numbers[4] = {0, 0, 0, 0};
    if (!ReadEntityGroups(groups, [&](const KFbxDxfGroup& g) {
          // Codes 10, 20 and 30 land in x, y and z.
          if (g.code >= 10 && g.code <= 30 && g.code % 10 == 0) point[g.code / 10 - 1] = g.Number();
          if (g.code == 62) vertexColour = g.Integer();
          if (g.code == 70) flags = g.Integer();
          if (g.code >= 71 && g.code <= 74) numbers[g.code - 71] = g.Integer();
        }))
      return false;
    if (flags == 192) {
      data.vertices.push_back(ToControlPoint(point[0], point[1], point[2]));
      ++added;
    } else if (flags == 128) {
      // A zero among the first three numbers leaves no face; only the fourth may be zero, for a
      // triangle. Numbers that pass are thus at least 1, and the check below needs to test only
      // the upper limit.
      if (numbers[0] == 0 || numbers[1] == 0 || numbers[2] == 0) continue;
      const int count = numbers[3] != 0 ? 4 : 3;
      long long n[4];
      // In DXF a negative number marks an invisible edge, and only its size names the vertex. The
      // numbers are held as long long so that INT_MIN can be negated too.
      for (int k = 0; k < 4; ++k)
        n[k] = std::llabs(numbers[k]);
      if (count == 3 && (n[0] == n[1] || n[1] == n[2] || n[0] == n[2])) continue;
      faces.push_back(count);
      faces.push_back(vertexColour != 0 ? vertexColour : colour);
      // The corners are stored in reverse, as in Read3DFace: 1 2 3 4 becomes 4 3 2 1.
      for (int k = count - 1; k >= 0; --k)
        faces.push_back(int(std::min<long long>(n[k], INT_MAX)));
    }
  }
  // Faces naming a vertex this polyline does not have are dropped.
  int dropped = 0;
  // This waits until the vertices are counted, because a face may come before a vertex it names.
  // Each step skips the count, the colour and the corners.
  for (size_t f = 0; f < faces.size();) {
    const int count = faces[f];
    bool inside = true;
    for (int k = 0; k < count; ++k)
      inside = inside && faces[f + 2 + size_t(k)] <= added;
    if (inside) {
      data.faces.push_back(count);
      data.faces.push_back(faces[f + 1]);
      if (faces[f + 1] != 0) data.hasColours = true;
      // From 1-based within the polyline to 0-based within the mesh: with 8 vertices already
      // there, number 1 becomes 8.
      for (int k = 0; k < count; ++k)
        data.faces.push_back(faces[f + 2 + size_t(k)] + vertexBase - 1);
    } else {
      ++dropped;
    }
    f += 2 + size_t(count);
  }
  if (dropped > 0)
    Warn("The POLYLINE of line " + std::to_string(groups.LineAt(entity.start)) + " has " + std::to_string(dropped) +
         " face(s) naming a vertex it does not have (of " + std::to_string(added) + "); they are dropped.\n");
  mEntity = {};
  return true;
}

// Reads four corners, drops faces without area and stores the rest with three or four corners in
// reverse order. A dropped face still returns true; false means that the text ended inside the
// entity.
bool KFbxDxfReader::Read3DFace(KFbxDxfGroups& groups, const DataChooser& choose, bool weld) {
  mEntity = {"3DFACE", groups.LastStart()};
  std::string layer;
  int colour = 0;
  double corners[4][3] = {};
  if (!ReadEntityGroups(groups, [&](const KFbxDxfGroup& g) {
        if (g.code == 8) layer = std::string(g.value);
        if (g.code == 62) colour = g.Integer();
        // The last digit picks the corner and the tens pick the axis: code 21 is the y of the
        // second corner.
        if (g.code >= 10 && g.code <= 33 && g.code % 10 <= 3) corners[g.code % 10][g.code / 10 - 1] = g.Number();
      }))
    return false;
  mEntity = {};
  // The distinct corners in order: a face with two equal neighbouring
  // corners (the first two, or the last two as a triangle is written) keeps
  // the other three; one with fewer than three distinct corners, or whose
  // opposite corners coincide (no area: its edges go out and back), is
  // dropped.
  const bool triangle = DxfNear3(corners[2], corners[3]);
  // With equal last corners the entity is a triangle, and this test does not apply; if its other
  // corners coincide as well, the count below drops it.
  if (!triangle && (DxfNear3(corners[0], corners[2]) || DxfNear3(corners[1], corners[3]))) return true;
  int kept[4];
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    bool repeated = false;
    for (int j = 0; j < count && !repeated; ++j)
      repeated = DxfNear3(corners[kept[j]], corners[k]);
    // Corners A, B, C, C keep 0, 1 and 2, and the loop below stores them as C, B, A.
    if (!repeated) kept[count++] = k;
  }
  if (count < 3) return true;
  colour = ResolveColour(colour, layer);
  KFbxDxfMeshData& data = choose(layer);
  if (colour != 0) data.hasColours = true;
  data.faces.push_back(count);
  data.faces.push_back(colour);
  for (int i = count - 1; i >= 0; --i) {
    const double* corner = corners[kept[i]];
    const KFbxVector4 p = ToControlPoint(corner[0], corner[1], corner[2]);
    if (weld) {
      data.faces.push_back(data.Weld(p));
    } else {
      data.vertices.push_back(p);
      data.faces.push_back(int(data.vertices.size() - 1));
    }
  }
  return true;
}

// Creates the material of a colour on first use and shares it between the nodes of one read. The
// range test also guards the array index. Colour 0 stays black, since KFbxDxfColourFromIndex
// leaves rgb as it is for that number.
KFbxSurfaceLambert* KFbxDxfReader::ColourMaterial(int colour) {
  if (colour < 0 || colour > 255) return nullptr;
  KFbxSurfaceLambert*& material = mMaterials[size_t(colour)];
  if (!material) {
    const std::string name = "Material" + std::to_string(mMaterialCounter++);
    material = KFbxSurfaceLambert::Create(mScene, name.c_str());
    if (material) {
      double rgb[3] = {0, 0, 0};
      KFbxDxfColourFromIndex(colour, rgb);
      material->DiffuseColor.SetValue(rgb, eKFbxVector);
    }
  }
  return material;
}

// Turns the flat face list into a mesh and attaches it to the node last, so a failure leaves the
// node without one. The caller keeps the node and must delete it if it is of no use.
bool KFbxDxfReader::BuildMesh(KFbxNode* node, KFbxDxfMeshData& data, bool perEntity) {
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
  if (!mesh) return false;
  const int n = int(data.vertices.size());
  mesh->InitControlPoints(n);
  for (int i = 0; i < n; ++i)
    mesh->SetControlPointAt(data.vertices[size_t(i)], i);
  if (data.hasColours) mesh->SetupMaterialIndices(KFbxLayerElement::eByPolygon);
  // Maps a colour to its slot on this node; the same material can sit in another slot on another
  // node.
  std::map<int, int> materialIndex;
  for (size_t f = 0; f < data.faces.size();) {
    const int count = data.faces[f];
    const int colour = data.faces[f + 1];
    // The list carries its own counts, so each is checked against what is left before the indices
    // are read.
    if (count < 2 || f + 2 + size_t(count) > data.faces.size()) {
      mesh->Delete();
      return false;
    }
    int index = perEntity ? 0 : -1;
    // Colour 0 gets a material in a merged mesh but not in a mesh for one entity, where the index
    // stays 0.
    if ((perEntity ? colour >= 1 : colour >= 0) && colour <= 255) {
      auto known = materialIndex.find(colour);
      if (known != materialIndex.end()) {
        index = known->second;
      } else if (KFbxSurfaceLambert* material = ColourMaterial(colour)) {
        int added = node->AddMaterial(material);
        if (added < 0) added = node->GetMaterialCount() - 1;
        materialIndex[colour] = added;
        index = added;
      }
    }
    mesh->BeginPolygon(index);
    const int* indices = &data.faces[f + 2];
    int last = count;
    // Welding can make the last corner equal the first, and the polygon closes by itself, so 4 7 9
    // 4 is stored as 4 7 9.
    if (!perEntity && count > 1 && indices[count - 1] == indices[0]) --last;
    for (int k = 0; k < last; ++k)
      mesh->AddPolygon(indices[k]);
    mesh->FinishPolygon();
    f += 2 + size_t(count);
  }
  node->SetNodeAttribute(mesh);
  return true;
}

namespace {

// Has the parameters the reader table calls with; only the manager and the index matter here.
KFbxReader* KFbxCreateDxfReader(KFbxKitManager* manager, KFbxImporter*, int, int index) {
  return KFbxNew<KFbxDxfReader>(manager, index);
}

}  // namespace

// Enters the factory in the slot for DXF, which makes the format available to the kit's built-in
// readers.
void KFbxDxfReaderInitialize() { KFbxSetBuiltInReaderCreate(eKFbxBuiltInDxfReader, &KFbxCreateDxfReader); }
