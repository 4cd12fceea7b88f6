// CfcPhotoNavTool: the photo navigator, a widget of six arrows drawn in the
// lower right corner of a 3D view bound to a calibrated photo, one arrow per
// direction of the photo camera's frame (right, left, forward, backward, up,
// down). An arrow is solid when a neighbouring photo lies that way; hovering
// highlights it and its camera, a click flies the view there. The arrows
// and the widget's camera come from "/PhotoNavigator.dni" beside the
// program. The tool controller creates it once; it takes events only while
// an arrow is highlighted. GUI thread only.
#pragma once

#include "tools/CfcTool.h"

#include <QtCore/QString>

#include <array>

class CdnView;

namespace zp {
inline namespace documents {
class CdnmlCameraFrame;
class CdnmlSceneObject;
class CdnmlTransform;
}  // namespace documents
inline namespace scenegraph {
class CsgCamera;
class CsgDrawContext;
class CsgMesh;
}  // namespace scenegraph
inline namespace tools {

class CfcPhotoNavTool : public CfcTool {
public:
  static constexpr int kArrowCount = 6;
  static constexpr int kSize = 140;  // the widget's square, pixels

  // Reads the arrows and the camera from the program's folder.
  CfcPhotoNavTool();
  // Reads them from the document at `path` (the program's one otherwise).
  explicit CfcPhotoNavTool(const QString& path);
  ~CfcPhotoNavTool() override;

  bool AcceptsEvent(CdnToolEvent&) override { return highlighted >= 0; }
  int GetCursorId(CdnToolEvent&) override { return -1; }
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override { CfcTool::OnButtonUp(event); }
  void OnButtonDblClk(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void Draw(CdnView* view) override;
  void ResetAndRefresh() override { RefreshNeighbours(); }

  // The widget has arrows to show (the document gave at least one).
  bool IsShown() const;

  CsgMesh* LoadArrowMesh(const CdnmlSceneObject& element);
  bool ApplyElementTransform(const CdnmlTransform& transform, CsgMesh& mesh);
  CsgCamera* LoadNavigatorCamera(const CdnmlCameraFrame& element);
  // The neighbours of the active 3D view's bound shot camera (or of
  // `camera`), only while that view is on its photo.
  void RefreshNeighbours();
  void RefreshNeighbours(CsgCamera* camera);
  void DrawNavigator(CsgDrawContext* ctx);
  void DrawArrow(CsgMesh* mesh, CsgDrawContext* ctx, int index);
  // Selection over the widget at a viewport point (OpenGL orientation):
  // `highlighted` becomes the nearest arrow with a neighbour, -1 without.
  bool PickArrow(const CdnVect2<int>& point, CsgDrawContext* ctx);

  std::array<CsgMesh*, kArrowCount> arrowMeshes{};   // owned
  CsgCamera* navigatorCamera = nullptr;              // owned
  std::array<CsgCamera*, kArrowCount> neighbours{};  // not owned
  bool refreshAfterFlight = true;
  int highlighted = -1;
  int previousHighlighted = -1;
  int centreX = 100;
  int centreY = 60;

private:
  void Load(const QString& path);
};

}  // namespace tools
}  // namespace zp
