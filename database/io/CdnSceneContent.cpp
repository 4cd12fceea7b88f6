// The default bodies of the loading operations of CdnSceneContent_Itf: each
// reports its own missing hook once and answers as for content it cannot
// make.
#include "database/io/CdnSceneContent.h"

#include "framework/CdnMissingHook.h"

namespace zp {
// Fallbacks reached by virtual dispatch when the installed content leaves a loading operation
// unoverridden. They keep no state here and ignore their arguments: the returned null, false, 0 or
// -1 is what steers the readers, some of which stop while others carry on without the item.
// IsSceneMaterial is the exception, a working default that reports nothing.
inline namespace database {

namespace {

// Bool and int callers let T follow from the answer; pointer callers spell it out, since a bare
// nullptr would deduce std::nullptr_t.
template <class T> T ReportMissingLoadOperation(const char* hook, T answer) {
  CdnReportMissingHook(hook, CdnSceneContent_Itf::kLoadHookInstaller);
  return answer;
}

}  // namespace

// Null makes ReadSceneObject return false. Objects with a mesh get their node from
// CdnDatabase::ReadMesh instead.
CdnEntity* CdnSceneContent_Itf::CreateGroup() {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateGroup", nullptr);
}

CdnEntity* CdnSceneContent_Itf::CreateLine(const std::vector<CdnVect3<double>>&) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateLine", nullptr);
}

CdnEntity* CdnSceneContent_Itf::CreateRuler(const std::vector<CdnVect3<double>>&) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateRuler", nullptr);
}

CdnEntity* CdnSceneContent_Itf::CreateCompactMesh(const CdnCompactMeshDesc&) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateCompactMesh", nullptr);
}

CdnEntity* CdnSceneContent_Itf::CreateFreeCamera(double) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateFreeCamera", nullptr);
}

// Null is no failure here: ReadTopLevelSceneObject goes on to read the object as a group, so
// CreateGroup is asked next.
CdnEntity* CdnSceneContent_Itf::CreateShotCamera(CdnShot&) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateShotCamera", nullptr);
}

CdnEntity* CdnSceneContent_Itf::CreateLocatorNode(CdnDatabase*, std::int32_t, const CdnEntity*) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateLocatorNode", nullptr);
}

// On null ReadReferenceSystem skips the world space but still builds the calibration manipulator.
CdnEntity* CdnSceneContent_Itf::CreateWorldSpace(const CdnWorldSpaceDesc&) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::CreateWorldSpace", nullptr);
}

bool CdnSceneContent_Itf::SetWorldSpace(CdnEntity*, const CdnWorldSpaceDesc&) {
  return ReportMissingLoadOperation("CdnSceneContent_Itf::SetWorldSpace", false);
}

bool CdnSceneContent_Itf::IsWorldSpaceValid(CdnDatabase*, const CdnEntity*) {
  return ReportMissingLoadOperation("CdnSceneContent_Itf::IsWorldSpaceValid", false);
}

// ApplyTransform calls this even for an object without a stored transform, so false makes
// PlaceNode delete any line or compact mesh node.
bool CdnSceneContent_Itf::SetTransform(CdnEntity*, const CdnSceneTransform&) {
  return ReportMissingLoadOperation("CdnSceneContent_Itf::SetTransform", false);
}

// The readers ignore this result: the node stays in the database, unattached.
bool CdnSceneContent_Itf::AddChild(CdnEntity*, CdnEntity*) {
  return ReportMissingLoadOperation("CdnSceneContent_Itf::AddChild", false);
}

CdnEntity* CdnSceneContent_Itf::GetGroupNode(CsgGroup*) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::GetGroupNode", nullptr);
}

// With a count of 0 FacesInRange keeps nothing: a list of 1, 2, 3 gives the warning "3 of 3 face
// numbers", and SetFacesOwner is not called.
int CdnSceneContent_Itf::GetFaceCount(const CdnEntity*) {
  return ReportMissingLoadOperation("CdnSceneContent_Itf::GetFaceCount", 0);
}

bool CdnSceneContent_Itf::SetFacesOwner(CdnEntity*, const std::vector<std::int32_t>&, std::int32_t) {
  return ReportMissingLoadOperation("CdnSceneContent_Itf::SetFacesOwner", false);
}

// Both callers test for -1 before looking the group up, then skip to the next one.
std::int32_t CdnSceneContent_Itf::CreateMappingGroup(CsgMaterialMgr*, CdnEntity*, CdnMaterial*) {
  return ReportMissingLoadOperation<std::int32_t>("CdnSceneContent_Itf::CreateMappingGroup", -1);
}

CdnMaterial* CdnSceneContent_Itf::CreateColorMaterial(const CdnColorMaterialDesc&) {
  return ReportMissingLoadOperation<CdnMaterial*>("CdnSceneContent_Itf::CreateColorMaterial", nullptr);
}

CsgTexture* CdnSceneContent_Itf::CreateFileTexture() {
  return ReportMissingLoadOperation<CsgTexture*>("CdnSceneContent_Itf::CreateFileTexture", nullptr);
}

// After null ReadMaterial falls back to CreateFileTexture.
CsgTexture* CdnSceneContent_Itf::CreateExtractedTexture(const std::vector<CdnShot*>&) {
  return ReportMissingLoadOperation<CsgTexture*>("CdnSceneContent_Itf::CreateExtractedTexture", nullptr);
}

CdnEntity* CdnSceneContent_Itf::GetTextureNode(CsgTexture*) {
  return ReportMissingLoadOperation<CdnEntity*>("CdnSceneContent_Itf::GetTextureNode", nullptr);
}

bool CdnSceneContent_Itf::SetMaterialTexture(CdnMaterial*, CsgTexture*) {
  return ReportMissingLoadOperation("CdnSceneContent_Itf::SetMaterialTexture", false);
}

// The 0 only gives T a type; it is discarded.
void CdnSceneContent_Itf::DetachMaterial(CdnDatabase*, CdnMaterial*) {
  ReportMissingLoadOperation("CdnSceneContent_Itf::DetachMaterial", 0);
}

// SceneMaterialOf relies on this to turn other materials into null, which gives their mapping
// group mode 0 in ReadMaterialGroups.
bool CdnSceneContent_Itf::IsSceneMaterial(const CdnMaterial* material) const {
  return GetMaterialKind(material) != MaterialOther;
}

}  // namespace database
}  // namespace zp
