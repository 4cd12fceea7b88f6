/*
 * Joins all the kernel parts into one object and wires them together. The constructor names the
 * parts, connects each one so that its item ids reach the registration overrides, and then hands
 * the parts the pointers they need to one another. Record notes the owner of an id and extends a
 * list of id ranges before the base server stores the registration. Loading and saving pass
 * through here so that the current database has its scene host in place before the document is
 * read or written.
 */
#include "kernel/application/CfckKernel.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "imaging/model/CdnImage.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "scenegraph/meshes/CsgMesh.h"

namespace zp {
inline namespace kernels {

namespace {
// The masks of every pixel format a shot's image sequences accept.
constexpr std::int32_t kAllPixelFormats = 15;
}  // namespace

CfckKernel::CfckKernel(CdnPreferencesKernel* preferences, const CdnString& descriptionFolder)
    : CdnKernel(false), CdnIOKernel(descriptionFolder) {
  // The keys are addresses of part bases, and the object holds several of them, so each cast picks
  // one; a bare this would be ambiguous. The map must be filled before the Connect calls, because
  // Record looks the name up at registration and would store an empty one otherwise.
  m_partNames = {{static_cast<CdnKernel*>(this), "main"},
                 {static_cast<CdnTextureKernel*>(this), "texture"},
                 {static_cast<CdnMappingKernel*>(this), "mapping"},
                 {static_cast<CdnProgressKernel*>(this), "progress"},
                 {static_cast<CdnIOKernel*>(this), "import and export"},
                 {static_cast<CshotKernel*>(this), "shot"},
                 {static_cast<CsgKernel*>(this), "scene graph"},
                 {static_cast<CdnLocatorKernel*>(this), "locator"},
                 {static_cast<CfckFacetorKernel*>(this), "application"},
                 {static_cast<CdnAnimationKernel*>(this), "animation"},
                 {static_cast<CdnCalibrationKernel*>(this), "calibration"}};
  if (preferences) m_partNames[preferences] = "preferences";

  CdnKernel* main = this;
  CdnKernel::SetActionContext(GetActionContext());

  // The order of the Connect calls settles who answers a duplicate id: the part connected later
  // replaces the earlier one in Record.
  if (preferences) preferences->Connect(main, this, preferences);
  CdnKernel::Connect(main, this, preferences);
  CdnProgressKernel::Connect(main, this, preferences);
  CdnIOKernel::Connect(main, this, preferences);
  CshotKernel::Connect(main, this, preferences);
  CsgKernel::Connect(main, this, preferences);
  CdnLocatorKernel::Connect(main, this, preferences);
  CfckFacetorKernel::Connect(main, this, preferences);
  CdnAnimationKernel::Connect(main, this, preferences);
  CdnTextureKernel::Connect(main, this, preferences);
  CdnMappingKernel::Connect(main, this, preferences);
  CdnCalibrationKernel::Connect(main, this, preferences);

  CdnKernel::SetMenuTexts(false);
  CdnKernel::SetUndoDepth(kUndoDepth);
  if (CdnDatabase* db = GetCurrentDatabase()) db->SetCurrentFrame(0);
  InstallSceneHost();

  CfckFacetorKernel::SetLinks(main, this, this, this);
  CdnLocatorKernel::sceneKernel = this;
  CdnLocatorKernel::calibrationKernel = this;
  CdnCalibrationKernel::sceneKernel = this;
  CdnCalibrationKernel::locatorKernel = static_cast<CdnLocatorKernel*>(this);
  CdnTextureKernel::SetSceneKernel(this);
  CdnMappingKernel::SetSceneKernel(this);
  CsgKernel::SetMappingProjection(static_cast<CdnMappingKernel*>(this));
}

CfckKernel::~CfckKernel() {
  // Actions refer to the parts and the database: the history goes first.
  CdnKernel::ClearUndo();
  // The application closes: the texture files the project wrote into the
  // working folder go.
  DeleteAllTextureFiles();
}

void CfckKernel::InstallSceneHost() {
  CdnDatabase* db = GetCurrentDatabase();
  if (!db) return;
  // A material manager is bound to one database, so it is kept while the database stays the same
  // and rebuilt when it changes. The assignment destroys the old manager, and SetSceneLink below
  // hands over the new one.
  if (!m_materialLink || m_materialLink->GetDatabase() != db) m_materialLink = std::make_unique<CsgMaterialMgr>(db);
  db->SetSceneContent(&m_sceneContent);
  db->SetSceneLink(m_materialLink.get());
  db->SetMeshReader(&CsgMesh::ReadFromDocument);
}

bool CfckKernel::SaveProject() {
  InstallSceneHost();
  const bool saved = CdnKernel::Save(nullptr);
  // Only a written project may lose the texture files the previous one
  // still refers to.
  if (saved) CdnKernel::CleanTextureFolder();
  return saved;
}

bool CfckKernel::SaveProjectAs(const CdnString& path) {
  const CdnString previous = CdnKernel::GetDocumentName();
  CdnDatabase* db = GetCurrentDatabase();
  // Name and modified state are both read before the rename, so that a failing save can put them
  // back.
  const bool modified = db && db->IsModified();
  Main().SetDocumentName(path);
  if (SaveProject()) return true;
  // Saving under the name the document already had leaves nothing to restore.
  if (previous != path) {
    Main().SetDocumentName(previous);
    if (db) db->NotifyChanged(modified);
  }
  return false;
}

// A non-null result carries one lock, so the caller owes one ReleaseShotImage for it.
CdnImage* CfckKernel::GetShotImage(std::int32_t shotId, std::int32_t frame) {
  CdnDatabase* db = GetCurrentDatabase();
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  CdnImage* image = shot ? shot->GetImage(frame) : nullptr;
  if (image) GetCacheManager().Lock(image);
  return image;
}

bool CfckKernel::ReleaseShotImage(CdnImage* image) { return GetCacheManager().Unlock(image); }

bool CfckKernel::Load(const CdnString& path) {
  InstallSceneHost();
  const bool loaded = CfckFacetorKernel::Load(path);
  if (loaded) CdnCalibrationKernel::OnDocumentLoaded();
  return loaded;
}

void CfckKernel::Empty() {
  CdnCalibrationKernel::Reset();
  CfckFacetorKernel::Empty();
}

void CfckKernel::InitNewShot(CdnShot* shot) {
  CdnKernel::InitNewShot(shot);
  shot->SetChannelCode(kAllPixelFormats);
  shot->SetAuxiliaryChannelCode(kAllPixelFormats);
  shot->SetOverlayChannelCode(kAllPixelFormats);
}

// Ranges grow at their end only: ids 10, 11 and 12 registered in a row by one part as one kind
// become 10..12, while a following 14, or a 13 of another kind, opens a new range.
void CfckKernel::Record(std::int32_t id, CdnDataServerPart* part, CdnDataServer::Kind kind) {
  auto [it, added] = m_owners.emplace(id, part);
  if (!added) {
    // The same part registering an id again is no overlap; a different part is noted and takes the
    // id over.
    if (it->second != part) m_overlaps.push_back(id);
    it->second = part;
  }
  const std::string name = PartName(part);
  if (!m_ranges.empty()) {
    ItemRange& last = m_ranges.back();
    if (last.kind == kind && last.part == name && last.last + 1 == id) {
      last.last = id;
      return;
    }
  }
  m_ranges.push_back({id, id, kind, name});
}

void CfckKernel::RegisterCommand(std::int32_t commandId, CdnDataServerPart* part) {
  Record(commandId, part, kPlain);
  CdnDataServer::RegisterCommand(commandId, part);
}

void CfckKernel::RegisterConditional(std::int32_t commandId, CdnDataServerPart* part) {
  Record(commandId, part, kConditional);
  CdnDataServer::RegisterConditional(commandId, part);
}

void CfckKernel::RegisterItem(std::int32_t itemId, CdnDataServerPart* part) {
  Record(itemId, part, kItem);
  CdnDataServer::RegisterItem(itemId, part);
}

CdnDataServerPart* CfckKernel::FindPart(std::int32_t id) const {
  auto it = m_owners.find(id);
  return it == m_owners.end() ? nullptr : it->second;
}

std::string CfckKernel::PartName(const CdnDataServerPart* part) const {
  auto it = m_partNames.find(part);
  return it == m_partNames.end() ? std::string() : it->second;
}

}  // namespace kernels
}  // namespace zp
