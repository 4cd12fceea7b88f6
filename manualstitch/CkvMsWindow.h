// CkvMsWindow: the modal "Manual Stitch" dialog in which photos that the
// service left without a camera are placed by hand. The user marks the same
// physical point in the unplaced photo (left pane, the target) and in two
// placed photos (right panes); the window's engine triangulates each point,
// resects the target's camera with a robust estimator once four points are
// matched, refines it with the mini bundle, flags observations that disagree
// with the geometry and photos that are placed wrongly.
//
// The engine writes cameras, shot state flags and locator positions to the
// database directly (not undoable); locators and markers change through the
// locator kernel's undoable actions. Every message box is a do-not-show-again
// box (AskBox, CkvMsDNSA; a silenced key answers 1 at once).
//
// Opening, as the command handler does it: construct, SetRightShots,
// SetLeftShots, Initialise, exec, destroy. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"

#include "geometry/CdnVect.h"
#include "geometry/camera/CdnCamParam.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnMarker;
class CdnShot;
}  // namespace database
inline namespace kernels {
class CdnLocatorKernel;
}  // namespace kernels
inline namespace scenegraph {
class CsgCamera;
class CsgLocator;
}  // namespace scenegraph
inline namespace manualstitch {

class CkvMsHelpUi;
class CkvMsView;

// Shot state flags of manual stitching (CdnShot's state word).
inline constexpr std::uint32_t kMsShotLocated = 2;
inline constexpr std::uint32_t kMsShotManualCamera = 4;
inline constexpr std::uint32_t kMsShotHeld = 8;
// Marker kinds (CdnMarker::kind) of hand-placed markers, which the panes
// draw; the automatic kinds 1 and 5 are left out of the checks.
inline bool MsIsHandMarkerKind(std::int32_t kind) { return kind == 0 || kind == 6; }

// One do-not-show-again box: icon 1 error, 2 information, 3 question; an
// empty button text hides that button.
struct CkvMsBox {
  QString title;
  QString text;
  QString first;
  QString second;
  int icon = 2;
  QString key;
};

// The widgets of the form "ManualStitchNewDesignUI", by their object names.
struct CkvMsWindowUi {
  QVBoxLayout* verticalLayout_4 = nullptr;
  QFrame* m_pGlobalFrame = nullptr;
  QGridLayout* gridLayout = nullptr;
  QVBoxLayout* verticalLayout_3 = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  QToolButton* m_pTBLeftPrev = nullptr;
  CkvMsView* m_pLeftView = nullptr;
  QToolButton* m_pTBLeftNext = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QGridLayout* gridLayout_2 = nullptr;
  QLabel* label = nullptr;
  QLabel* label_6 = nullptr;
  QFrame* line_2 = nullptr;
  QLabel* label_3 = nullptr;
  QLabel* label_7 = nullptr;
  QFrame* line = nullptr;
  QLabel* label_2 = nullptr;
  QLabel* label_8 = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QFrame* m_pTopRightFrame = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QToolButton* m_pTBtopPrev = nullptr;
  CkvMsView* m_pRightTopView = nullptr;
  QToolButton* m_pTBtopNext = nullptr;
  QFrame* m_pBottomRightFrame = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QToolButton* m_pTBbottomPrev = nullptr;
  CkvMsView* m_pRightBottomView = nullptr;
  QToolButton* m_pTBbottomNext = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QHBoxLayout* horizontalLayout_5 = nullptr;
  QToolButton* m_pTBAutoMatch = nullptr;
  QVBoxLayout* verticalLayout_5 = nullptr;
  CkvMsHelpUi* m_pHelpUi = nullptr;
  QPushButton* m_pPBStitch = nullptr;
  QPushButton* m_pPBClose = nullptr;

  // editor: the context the panes work with.
  void SetupUi(QDialog* dialog, const CfcEditorContext& editor);
  void RetranslateUi(QDialog* dialog);
};

class CkvMsWindow : public QDialog {
  Q_OBJECT

public:
  // The command handler passes its editor (whose window is the parent) and
  // flags 5; the stitch works on that editor's document.
  CkvMsWindow(const CfcEditorContext& editor, Qt::WindowFlags flags);
  ~CkvMsWindow() override;

  // ---- Opening.
  // At least 2 shots; start index chooses the top pane's shot (the bottom
  // gets the next, wrapping; an index out of range, -1 too, gives 0 and 1).
  void SetRightShots(const std::vector<int>& shots, int start);
  // At least 1 shot; start -1 gives the first.
  void SetLeftShots(const std::vector<int>& shots, int start);
  void Initialise();

  // ---- Engine.
  void RebuildPointList(int selectNodeId);
  void UpdateMatchCount();
  // Ends a placement of the pane that has the mouse (left, then top, then
  // bottom) at its placed position.
  void PlacePoint();
  // The same at a position in shot pixels of `shot`; fromLeftPane tells the
  // reference pane's clicks from the right panes'.
  void PlacePointInShot(int shot, double x, double y, bool fromLeftPane);
  bool ValidateLocator(int nodeId, std::set<int>& outliers);
  bool TriangulateLocator(int locatorId, bool excludeWrong, std::map<int, CdnVect2<double>>& observations,
                          CdnVect3<double>& point);
  bool OnTheFlyStitch(bool showMessages);
  double RefineCameras(const std::set<int>& shots, const std::set<int>& locators,
                       const std::map<int, CdnCamParam>& camsIn, std::map<int, CdnCamParam>& camsOut,
                       std::map<int, CdnVect3<double>>& pointsOut, bool restrictToCameras);
  void RevalidateLocatedShots();
  void ApplyLocatorPositions(const std::map<int, CdnVect3<double>>& positions);
  void SelectHoveredPoint();
  void ClearCurrentPoint();
  void SelectNextPoint();
  void SetHoveredPoint(int index) { m_hoveredPoint = index; }
  int GetHoveredPoint() const { return m_hoveredPoint; }
  int GetCurrentPoint() const { return m_currentPoint; }
  // Deletes the current point everywhere, or only its marker in the shot
  // (the last marker of a point takes the whole point).
  void DeletePointEverywhere();
  void DeletePointInShot(int shot);

  // ---- Navigation (also the panes' wheel).
  void StepLeftShot(int direction, bool resetPoint);
  void StepRightShotForward(CkvMsView* pane);
  void StepRightShotBackward(CkvMsView* pane);

  // ---- Queries of the panes and the tests.
  CdnDatabase* GetDatabase() const;
  const CfcEditorContext& Editor() const { return m_editor; }
  bool IsPlaced(int shotId) const;
  // Whether the observation of the locator in the shot counts: not flagged
  // wrong, or confirmed.
  bool ObservationCounts(int locatorId, int shotId) const;
  bool IsWrong(int locatorId, int shotId) const;
  bool IsConfirmed(int locatorId, int shotId) const;
  bool IsSuggestionOn() const;
  const std::vector<CsgLocator*>& GetPoints() const { return m_points; }
  const std::vector<int>& GetRightShots() const { return m_rightShots; }
  const std::vector<int>& GetLeftShots() const { return m_leftShots; }
  const std::set<int>& GetStitchedShots() const { return m_stitchedShots; }
  const std::map<int, std::map<int, CdnVect2<double>>>& GetSuggestions() const { return m_suggestions; }
  int GetTargetShot() const { return m_targetShot; }
  int GetTopShot() const { return m_topShot; }
  int GetBottomShot() const { return m_bottomShot; }
  int GetMatchedCount() const { return m_matchedCount; }
  bool IsMenuOpen() const { return m_menuOpen; }
  const CkvMsWindowUi& Ui() const { return m_ui; }
  CkvMsView* PaneWithMouse() const;
  // The two panes without the mouse (see CkvMsView::ShowOtherMagnifiers).
  std::vector<CkvMsView*> OtherPanes() const;
  std::vector<CkvMsView*> Panes() const;
  // Pane paints: the window repaints itself once when the count reaches 2.
  void CountPanePaint();

  // The do-not-show-again box (CkvMsDNSA); 1 accepted (or silenced), 0
  // otherwise.
  virtual int AskBox(const CkvMsBox& box);
  // The box's own form (the Submit warning under four matched points).
  virtual int AskIncomplete();

private slots:
  void on_m_pPBStitch_clicked();
  void on_m_pTBLeftPrev_clicked();
  void on_m_pTBLeftNext_clicked();
  void on_m_pTBtopPrev_clicked();
  void on_m_pTBtopNext_clicked();
  void on_m_pTBbottomPrev_clicked();
  void on_m_pTBbottomNext_clicked();
  void on_m_pTBAutoMatch_clicked();
  void OnTimerFinish();
  void DeleteSelected();
  void DeleteOneSelected();

protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  CfcEditorContext m_editor;
  CdnLocatorKernel* GetLocatorKernel() const;
  CdnShot* GetShot(int shotId) const;
  CsgLocator* FindPointNode(int locatorId) const;
  int PointIndexOfNode(int nodeId) const;
  // The marker of a locator in a shot, or null.
  CdnMarker* MarkerOf(int shotId, int locatorId) const;
  std::uint32_t ShotFlags(int shotId) const;
  void SetShotFlags(int shotId, std::uint32_t flags);
  // Resets the first frame's pose to the origin and identity.
  void ResetShotPose(int shotId);
  void AddRelation(std::map<int, std::set<int>>& byShot, std::map<int, std::set<int>>& byLocator, int locatorId,
                   int shotId);
  void RemoveRelation(std::map<int, std::set<int>>& byShot, std::map<int, std::set<int>>& byLocator, int locatorId,
                      int shotId);
  void MisplacedPhotoTest(int shotId);
  void ComputeSuggestions(int nodeId, int shotId);
  void SubmitAfterStitch();
  void FinishPointDeletion();
  void LoadPaneShot(CkvMsView* pane, int shotId);
  void StepRightShot(CkvMsView* pane, int direction);
  void ReleaseKeyboard();

  CkvMsWindowUi m_ui;
  QMenu* m_contextMenu = nullptr;

  // Engine state.
  int m_targetShot = -1;
  int m_topShot = -1;
  int m_bottomShot = -1;
  std::vector<int> m_rightShots;
  std::vector<int> m_leftShots;
  std::vector<CsgLocator*> m_points;
  int m_hoveredPoint = -1;
  int m_currentPoint = -1;
  int m_paintCount = 0;
  int m_matchedCount = 0;
  bool m_menuOpen = false;
  std::map<int, CsgCamera*> m_cameraNodes;
  std::map<int, std::map<int, CdnVect2<double>>> m_suggestions;
  std::map<int, std::set<int>> m_confirmedByShot;
  std::map<int, std::set<int>> m_confirmedByLocator;
  std::map<int, std::set<int>> m_wrongByShot;
  std::map<int, std::set<int>> m_wrongByLocator;
  std::set<int> m_stitchedShots;
  bool m_keyboardGrabbed = false;
};

}  // namespace manualstitch
}  // namespace zp
