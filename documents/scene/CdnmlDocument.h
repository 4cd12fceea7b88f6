// CdnmlDocument: a scene document (root element "DNML"). It owns the root;
// the project pointer and the ten id indexes only refer into the tree. The
// indexes are filled by the reader as it reads each element's "i"; a later
// element with the same id replaces the earlier entry.
#pragma once

#include "documents/scene/generated/CdnmlElements.h"
#include "documents/xml/CxmlDocument.h"

#include <map>

namespace zp {
inline namespace documents {

class CdnmlDocument : public CxmlDocument {
public:
  CdnmlDocument() : CxmlDocument(CdnString()) {}
  ~CdnmlDocument() override;

  // Creates the project and makes it the root. On a document that already has
  // a root the new project is neither its root nor its project: the caller
  // owns it (and deletes it).
  CdnmlProject* CreateProject();
  // Null until CreateProject (or a read "DNML" root).
  CdnmlProject* GetProject() const { return m_project; }
  // Empty when the document has its project; otherwise why it has none,
  // naming the root element found (a file may have any element as its root).
  // Callers that need a project refuse the document with this text.
  CdnString GetProjectProblem() const;
  // The message for a document whose root element has the given tag.
  static CdnString DescribeRoot(std::u16string_view rootTag);

  void RegisterLocator(int id, CdnmlLocator* e) { m_locators[id] = e; }
  void RegisterCalibrationSystem(int id, CdnmlCalibrationSystem* e) { m_calibrationSystems[id] = e; }
  void RegisterReferenceSystem(int id, CdnmlReferenceSystem* e) { m_referenceSystems[id] = e; }
  void RegisterCameraInfo(int id, CdnmlCameraInfo* e) { m_cameraInfos[id] = e; }
  void RegisterShot(int id, CdnmlShot* e) { m_shots[id] = e; }
  void RegisterContourMask(int id, CdnmlContourMask* e) { m_contourMasks[id] = e; }
  void RegisterPairEqualizationFunc(int id, CdnmlPairEqualizationFunc* e) { m_pairFunctions[id] = e; }
  void RegisterSceneObject(int id, CdnmlSceneObject* e) { m_sceneObjects[id] = e; }
  void RegisterMaterial(int id, CdnmlMaterial* e) { m_materials[id] = e; }
  void RegisterAnimationPath(int id, CdnmlAnimationPath* e) { m_animationPaths[id] = e; }

  // Look-ups by id; null when no element of that kind was read with the id.
  CdnmlLocator* FindLocator(int id) const { return Find(m_locators, id); }
  CdnmlCalibrationSystem* FindCalibrationSystem(int id) const { return Find(m_calibrationSystems, id); }
  CdnmlReferenceSystem* FindReferenceSystem(int id) const { return Find(m_referenceSystems, id); }
  CdnmlCameraInfo* FindCameraInfo(int id) const { return Find(m_cameraInfos, id); }
  CdnmlShot* FindShot(int id) const { return Find(m_shots, id); }
  CdnmlContourMask* FindContourMask(int id) const { return Find(m_contourMasks, id); }
  CdnmlPairEqualizationFunc* FindPairEqualizationFunc(int id) const { return Find(m_pairFunctions, id); }
  CdnmlSceneObject* FindSceneObject(int id) const { return Find(m_sceneObjects, id); }
  CdnmlMaterial* FindMaterial(int id) const { return Find(m_materials, id); }
  CdnmlAnimationPath* FindAnimationPath(int id) const { return Find(m_animationPaths, id); }

private:
  template <class T> static T* Find(const std::map<int, T*>& index, int id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
  }

  CdnmlProject* m_project = nullptr;
  std::map<int, CdnmlLocator*> m_locators;
  std::map<int, CdnmlCalibrationSystem*> m_calibrationSystems;
  std::map<int, CdnmlReferenceSystem*> m_referenceSystems;
  std::map<int, CdnmlCameraInfo*> m_cameraInfos;
  std::map<int, CdnmlShot*> m_shots;
  std::map<int, CdnmlContourMask*> m_contourMasks;
  std::map<int, CdnmlPairEqualizationFunc*> m_pairFunctions;
  std::map<int, CdnmlSceneObject*> m_sceneObjects;
  std::map<int, CdnmlMaterial*> m_materials;
  std::map<int, CdnmlAnimationPath*> m_animationPaths;
};

}  // namespace documents
}  // namespace zp
