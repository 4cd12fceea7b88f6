// CfcScene: the editor's application scene: the scene graph's scene over the
// project's database, which draws the content itself, plus the editor's
// display state (the stitch display mode, the fading scene message) and the
// scene-graph materials every project needs. The content building,
// notifications, drawing and queries of the full application scene grow
// here. One instance, owned by the editor's kernel holder. GUI thread only.
#pragma once

#include "scenegraph/nodes/CsgScene.h"

#include <QtCore/QString>

#include <set>
#include <vector>

class CsgCamera;
class CsgLocator;

class CfcScene : public CsgScene {
public:
  explicit CfcScene(CdnProject* project);
  ~CfcScene() override;

  // Adds the default, locator, camera and manipulator materials to the
  // current database when it has none of that kind; true when one was added.
  bool CreateMaterials();

  bool IsStitchDisplayMode() const { return m_stitchDisplayMode; }
  void SetStitchDisplayMode(bool on) { m_stitchDisplayMode = on; }
  // The fading message of the 3D views: its text and level (0 hides it).
  const QString& GetMessage() const { return m_message; }
  int GetMessageFade() const { return m_messageFade; }
  void SetMessage(const QString& text, int fade);
  void SetMessageFade(int fade) { m_messageFade = fade; }
  // Forgets the node under the pointer.
  void ClearHover() { hoverNode = nullptr; }

  void OnNotify(CdnNotifier* notifier) override;

  // ---- Presence of content (CfcSceneQueries.cpp).
  bool HasMesh() const;
  bool HasVisibleMesh() const;
  bool HasLocator() const;
  bool HasVisibleLocator() const;
  bool HasVisibleLine() const;
  bool HasVisibleRuler() const;
  bool HasCamera() const;
  bool HasVisibleCamera() const;

  // ---- Bounds. A box made from one point has size (1, 1, 1); the first
  // point of a bounds operation starts its box that way.
  static CdnBox3D PointBox(const Vec& p);
  // The box of the coordinates between the 8 % and 92 % ranks per axis
  // (n >= 2 points); the outer 8 % on each side are ignored.
  static CdnBox3D RobustBox(std::vector<double> xs, std::vector<double> ys, std::vector<double> zs);
  // Meshes, locators and cameras; cached while the content is unchanged.
  bool GetSceneBox(CdnBox3D& box, bool withLocators, bool withCameras);
  // The per-axis median of the locator positions ((0, 0, 0) without any).
  Vec GetReferencePoint();
  bool GetRobustLocatorBox(CdnBox3D& box) const;
  // The locators' centroid and the cameras' positions merged into box.
  bool GetContentBox(CdnBox3D& box) const;
  bool IsContentChanged() const { return m_contentChanged; }
  void SetContentChanged() { m_contentChanged = true; }
  bool IsBoundsChanged() const { return m_boundsChanged; }
  void SetBoundsChanged(bool v) { m_boundsChanged = v; }

  // ---- Picking: the locator kinds pick the locator whose hit projects
  // nearest to the window point; kind 2 picks nothing.
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, CsgTransformed** nodeOut, Vec* hitPointOut, int* pickKind,
            std::int32_t* subIdOut, const CsgTransformed* exclude1, const CsgTransformed* exclude2) override;
  bool PickInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut, int* pickKind,
                  std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                  const CsgTransformed* exclude2) override;

private:
  // Whether a locator passes the display filter of a locator pick kind.
  static bool LocatorPickable(const CsgLocator* node, const CsgDrawContext* ctx, int kind);
  // Drops the kept material pointers the database no longer holds.
  void ForgetStaleMaterials();

  bool m_stitchDisplayMode = false;
  QString m_message;
  int m_messageFade = 0;
  bool m_contentChanged = true;
  bool m_boundsChanged = false;
  CdnBox3D m_sceneBox;
  Vec m_referencePoint{0, 0, 0};
};
