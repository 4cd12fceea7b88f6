// CfcThumbnailsView: the strip of photo thumbnails along the bottom of a 3D
// view: the photo row with its scroll bar, the key-frame band of the
// animation path and the header bar, and the message pill above them. It
// is not a widget: the 3D view owns one and hands it its size before every
// paint or pick. This part holds the model: which photos are listed, the
// row's layout and scrolling, the key-frame slots and their pick names, the
// message and its fade. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnTimersOwner.h"

#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnKeyFrame;
class CdnShot;
}  // namespace database
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace scenegraph {
class CsgScene;
}  // namespace scenegraph
inline namespace editor {

class Cfc3DView;
class CfcThumbnailDecoder;

class CfcThumbnailsView : public CdnSubscriber, public CdnTimersOwner {
public:
  // Pick names of the strip's own elements.
  enum Name : int {
    kBackground = 10001,
    kRowLeftArrow = 10002,
    kRowRightArrow = 10003,
    kMenuButton = 10004,
    kHeaderBar = 10005,
    kScrollThumb = 10006,
    kTroughLeft = 10007,
    kTroughRight = 10008,
    kAnimationLabel = 10009,
    kKeyBand = 10010,
    kCreateKey = 10011,
    kCreateDefaultPath = 10012,
    kCreateFromView = 10013,
    kUpdateKey = 10014,
    kDeleteKey = 10015,
    kPlayStop = 10016,
    kKeyLeftArrow = 10017,
    kKeyRightArrow = 10018,
    kFirstKeyName = 10019,
  };
  static constexpr int kHoldTimer = 1854;
  static constexpr int kFadeTimer = 1855;

  struct KeyframeSlot {
    int name;
    int durationName;
    int deleteName;
    CdnKeyFrame* keyFrame;
    double timeMs;
    double duration;  // ms to the next key frame, 0 for the last
  };

  explicit CfcThumbnailsView(const CfcEditorContext& editor = CfcEditorContext());
  ~CfcThumbnailsView() override;

  void OnNotify(CdnNotifier* notifier) override;
  void OnTimer(std::int32_t id) override;

  // The scene whose database lists the photos (the application's by default).
  static void SetScene(CsgScene* scene);
  // Whether the GL implementation has frame buffers (the key-frame band
  // needs them); tests turn it off.
  static void SetFrameBuffersAvailable(std::function<bool()> probe);
  static bool HasFrameBuffers();
  // Selects the animation path tool (true) or the default editing tool
  // (false); installed by the strip's tool (the tools live above the editor).
  static void SetToolSelector(std::function<void(bool animationPath)> selector);
  // Renders the key frames' pictures (only the given one; null: every key
  // frame) at width x height and hands each to the active view's strip
  // (SetKeyframeTexture); false on failure. Installed by the program (the
  // offscreen frame renderer lives above the editor); none by default.
  using KeyframeRenderer =
      std::function<bool(const CfcEditorContext& editor, CdnKeyFrame* only, int width, int height)>;
  static void SetKeyframeRenderer(KeyframeRenderer renderer);
  // The renderer as a seam, for a program's start-up check.
  static const CdnSeam kKeyframeRendererSeam;

  void SetView(Cfc3DView* view) { m_view = view; }
  // The widget size of the next paint: recomputes the strip's size, aspect
  // and row layout and clamps the scrolling, as a paint does.
  void Layout(int widgetWidth, int widgetHeight);

  // Draws the strip for a widget of width x height pixels, or in pick mode
  // collects the names under the window point (x, y) into hits (in hit
  // order) and answers the last (topmost) one, 0 without a hit.
  int Paint(int width, int height, int x, int y, std::vector<int>& hits, bool pick);
  // The thumbnail of a photo from the thumbnail store, made and stored on a
  // miss (owned by the store; null without an image). Decoded here, on the
  // calling thread; the paint decodes on worker threads instead.
  CdnImage* GetShotThumbnailImage(CdnShot* shot);
  // Forgets the thumbnail images, the decodes under way and the photos'
  // textures (made again by the next paint).
  void ReleaseShotTextures();
  // Thumbnails asked for by a paint and not arrived yet: the frames show a
  // grey field until they arrive and the view repaints.
  bool HasPendingThumbnails() const;
  int GetShotMarkerStatus(int shotId) const;
  void SetShotMarkerStatus(int shotId, int status) { m_markerStatus[shotId] = status; }
  void ClearMarkerStatus() { m_markerStatus.clear(); }
  // Each photo's manual-stitch status from the user's points seen in more
  // than two photos: 2 with four or more of them in the photo, 1 with one to
  // three, 0 without.
  void ComputeMarkerStatus();

  // ---- Photo row.
  void SetCurrentShot(int shotId) { m_currentShot = shotId; }
  int GetCurrentShot() const { return m_currentShot; }
  void SetHighlightedShot(int id) { m_highlightedShot = id > 10020 ? id : -1; }
  void ClearHighlightedShot() { m_highlightedShot = -1; }
  int GetHighlightedShot() const { return m_highlightedShot; }
  void SetHoveredShot(int id) { m_hoveredShot = id; }
  int GetHoveredShot() const { return m_hoveredShot; }
  void SetHoverName(int name) { m_hoverName = name; }
  void SetPressedName(int name) { m_pressedName = name; }
  int GetHoverName() const { return m_hoverName; }
  int GetPressedName() const { return m_pressedName; }
  void SetThumbnailHeight(int h);
  int GetThumbnailHeight() const { return m_thumbHeight; }
  void ToggleExpanded();
  bool IsExpanded() const { return m_expanded; }
  void UpdateStripHeight();
  int GetStripHeight() const { return m_stripHeight; }
  int GetStripWidth() const { return m_stripWidth; }
  bool IsRowScrollable() const;
  double GetScrollRatio() const;
  int GetRowViewWidth() const;
  void ScrollRowBy(int dx);
  void ScrollRowTo(int x);
  void ClampRowScroll();
  int GetRowOffset() const { return m_rowOffset; }
  int GetRowWidth() const { return m_rowWidth; }
  void SetAutoCenter(bool on) { m_autoCenter = on; }
  void CenterOnShot(int shotId);
  void GetShotList(std::vector<CdnShot*>& out);
  void InvalidatePhotoList() { m_cachedFilter = -1; }
  int GetPhotoFilter() const { return m_photoFilter; }
  void SetPhotoFilter(int filter) { m_photoFilter = filter; }
  // The label of a filter (the view menu's texts; 3: the photos of the
  // selected locator).
  static QString FilterLabel(int filter);
  const std::map<int, std::pair<double, double>>& GetShotSizes() const { return m_shotSizes; }
  unsigned GetMinShotId() const { return m_minShotId; }
  unsigned GetMaxShotId() const { return m_maxShotId; }
  void SetSelectedShots(const std::vector<int>& ids, bool fromView, bool follow);
  bool IsShotSelected(int shotId) const;
  const std::vector<int>& GetSelectedShots() const { return m_selectedShots; }
  bool IsSelectionFromView() const { return m_selectionFromView; }

  // ---- Key-frame band.
  bool IsKeyframeBandShown() const { return m_keyBandHeight != 0; }
  void ShowKeyframeBand();
  void ToggleKeyframeBand();
  void HideKeyframeBand();
  void RebuildKeyframeSlots();
  void ScrollKeyframes(int dx);
  void ClampKeyframeScroll(bool toEnd);
  int GetKeyframeOffset() const { return m_keyOffset; }
  // Width of the "Create frame" / "from current view" button, measured in
  // the view's font (the key-frame row's length counts it).
  int GetCreateButtonWidth() const { return m_createButtonWidth; }
  // Width of the "Create default" / "animation path" button.
  int GetDefaultButtonWidth() const { return m_defaultButtonWidth; }
  const std::vector<KeyframeSlot>& GetKeyframeSlots() const { return m_keySlots; }
  bool IsKeyframeImageName(int name) const;
  bool IsKeyframeDurationName(int name) const;
  bool IsKeyframeDeleteName(int name) const;
  void SelectKeyframe(CdnKeyFrame* keyFrame);
  void SelectKeyFrame(CdnKeyFrame* keyFrame) { SelectKeyframe(keyFrame); }
  // The selected key frame by its image name (-1: none).
  void SetSelectedKeyName(int name) { m_selectedKeyName = name; }
  CdnKeyFrame* GetSelectedKeyframe() const;
  // The rendered picture of a key frame (the key-frame renderer's run, top
  // row first); a null image when there is none. The next paint makes it
  // the key frame's texture, in place of the one it had.
  void SetKeyframeTexture(CdnKeyFrame* keyFrame, const QImage& image);
  void SetKeyFrameImage(CdnKeyFrame* keyFrame, const QImage& image) { SetKeyframeTexture(keyFrame, image); }
  QImage GetKeyFrameImage(CdnKeyFrame* keyFrame) const {
    const auto it = m_keyFrameImages.find(keyFrame);
    return it == m_keyFrameImages.end() ? QImage() : it->second;
  }
  CdnKeyFrame* GetHoveredDeleteKeyframe() const;
  double GetSelectedKeyframeTime() const;
  double GetHoveredKeyframeTime() const;
  double GetKeyframeTimeByDurationName(int name) const;
  double GetKeyframeDurationByName(int name) const;
  void HoverKeyframe(int index);
  // The same, as the point tools name it: -1 highlights no key frame.
  void HighlightKeyFrame(int index) { HoverKeyframe(index); }
  int GetHoveredKeyframeIndex(bool withDeleteButton) const;
  int GetSelectedKeyframeIndex() const;
  // Asks the key-frame renderer for the key frame's picture at 62 x the
  // band height (50 while hidden); the message is hidden first.
  bool RenderKeyframeThumbnail(CdnKeyFrame* keyFrame);
  // The same for every key frame; true at once without key frames.
  bool RenderAllKeyframeThumbnails();
  // A new or changed key frame: its picture, then the slots.
  void RefreshKeyframe(CdnKeyFrame* keyFrame);
  // Forgets every key frame's picture and slot (the textures go at the next
  // paint).
  void ReleaseKeyframeTextures();
  void SetPlayTime(double ms) {
    m_playTime = ms;
    m_playCursorShown = true;
  }
  // As SetPlayTime; the row then scrolls so that the cursor last drawn
  // stays within the band.
  void SetPlayTimeFollow(double ms);
  void HidePlayCursor() { m_playCursorShown = false; }
  // The play cursor as the animation path tool names it: the time cursor.
  void SetTimeCursor(double ms) { SetPlayTime(ms); }
  void MoveTimeCursor(double ms) { SetPlayTimeFollow(ms); }
  void HideTimeCursor() { HidePlayCursor(); }
  bool IsPlayCursorShown() const { return m_playCursorShown; }
  // x of the play cursor at its last paint.
  int GetPlayCursorX() const { return m_playCursorX; }
  // A duration box's text: seconds with up to six significant digits and
  // "s" ("1.5s", "2s").
  static QString DurationText(double durationMs);

  // ---- Message.
  void ShowMessage(const QString& text, const QString& detail, bool emphasis, int durationMs);
  void ShowStitchHint(int shotId);
  // The detail of a photo's stitch hint: "Double-click to stitch" (or to
  // modify its stitching), or, while manual stitching cannot be used (out of
  // the service's reach), the reason the command target gives.
  QString StitchHintDetail(bool modify) const;
  void AdvanceMessageFade();
  // One check of a message timer that has run for elapsedMs.
  void CheckMessageTimer(int timerId, double elapsedMs);
  int GetMessageAlpha() const { return m_messageAlpha; }
  const QString& GetMessageText() const { return m_messageText; }
  const QString& GetMessageDetail() const { return m_messageDetail; }
  bool GetMessageEmphasis() const { return m_messageEmphasis; }
  // The message and its detail as shown in a view widgetWidth wide, in the
  // strip's message font: whole when they fit, else cut at their end (the
  // detail first), never at their start.
  void FitMessage(int widgetWidth, QString& text, QString& detail) const;
  // True when the message and its detail fit whole in a view widgetWidth wide.
  static bool ShowsWhole(int widgetWidth, const QString& text, const QString& detail);
  int GetHintShot() const { return m_hintShot; }

private:
  void LayoutRow();
  void DrawBackground(bool pick);
  void DrawHeader(bool pick);
  void DrawShotRow(bool pick);
  void DrawShot(CdnShot* shot, int x0, bool pick);
  // The photo's texture from its arrived thumbnail; 0 until then (the
  // decode is asked for; awaiting is set) or without a picture.
  std::uint32_t MakeShotTexture(CdnShot* shot, bool* awaiting);
  // Keeps the photo's texture and registers it in the shot-texture table,
  // where it stands in for the photo until the full image is loaded.
  void KeepShotTexture(int shotId, std::uint32_t texture);
  // The shot the view looks through, -1 when it is not on one.
  int ViewShotId() const;
  // Makes the texture of the view's shot, also while the row is folded or
  // scrolled away from it: the shot's camera asks for its photo only once
  // it shows the thumbnail.
  void MakeViewShotTexture();
  void DrawScrollControls(bool pick);
  void DrawKeyframeBand(bool pick);
  // One of the two-line create buttons after (or, without key frames,
  // before) the key frames, its icon above the text.
  void DrawCreateButton(int name, int x, const QString& first, const QString& second, const QImage& icon, bool pick);
  // Measures the create buttons in the view's font.
  void MeasureCreateButtons();
  // The key frame's texture from its picture, the no-icon texture without
  // one; old textures are deleted here (the view's context is current).
  std::uint32_t KeyframeTexture(CdnKeyFrame* keyFrame);
  std::uint32_t NoIconTexture();
  void DeleteStaleTextures();
  void DrawMessage(int widgetWidth, int widgetHeight);
  int HeaderLabelWidth() const;
  CdnDatabase* Database() const;
  // The installed scene, else the editor's.
  CsgScene* Scene() const;

  CfcEditorContext m_editor;
  Cfc3DView* m_view = nullptr;
  std::map<int, std::uint32_t> m_shotTextures;
  std::unique_ptr<CfcThumbnailDecoder> m_decoder;
  std::map<int, int> m_markerStatus;
  std::uint32_t m_noIconTexture = 0;
  int m_widgetWidth = 1, m_widgetHeight = 1;
  std::map<int, std::pair<double, double>> m_shotSizes;
  int m_thumbHeight = 55;
  int m_rowWidth = 0;
  int m_scrollThumbLength = 0;
  int m_scrollBarHeight = 12;
  int m_currentShot = -1;
  int m_highlightedShot = -1;
  int m_hoveredShot = -1;
  int m_keyBandHeight = 0;
  int m_hoverName = 0;
  int m_pressedName = 0;
  int m_rowOffset = 0;
  double m_stripAspect = 1.0;
  bool m_expanded = true;
  bool m_autoCenter = true;
  int m_photoFilter = 0;
  int m_cachedFilter = -1;
  std::vector<CdnShot*> m_photoList;
  int m_stripWidth = 1, m_stripHeight = 1;
  std::vector<KeyframeSlot> m_keySlots;
  std::map<CdnKeyFrame*, QImage> m_keyFrameImages;
  std::map<CdnKeyFrame*, std::uint32_t> m_keyTextures;
  std::vector<std::uint32_t> m_staleTextures;
  int m_nextKeyName = kFirstKeyName;
  int m_selectedKeyName = 0;
  int m_keyOffset = 0;
  int m_createButtonWidth = 1;
  int m_defaultButtonWidth = 1;
  int m_hintShot = -1;
  int m_messageAlpha = 0;
  QString m_messageText, m_messageDetail;
  bool m_messageEmphasis = false;
  int m_messageHoldMs = 1500;
  double m_playTime = 0;
  bool m_playCursorShown = false;
  int m_playCursorX = 1;
  std::vector<int> m_selectedShots;
  bool m_selectionFromView = false;
  bool m_selectionFollow = false;
  unsigned m_minShotId = ~0u, m_maxShotId = 0;
};

}  // namespace editor
}  // namespace zp
