/*
 * Keeps the state that painting and picking of the strip work from, and recomputes it on demand.
 * Layout turns the widget size into strip height, row width and scroll limits, taking the shots
 * from GetShotList, whose cached answer OnNotify invalidates when scene, shots or database change.
 * RebuildKeyframeSlots does the same for the key-frame band from the installed timeline, giving
 * each slot the pick names that the selection and hover methods look up. Pictures and textures are
 * keyed by key-frame address, and a texture no longer wanted is queued in m_staleTextures rather
 * than deleted at once. Two timers hold and then fade the message.
 */
#include "editor/CfcThumbnailsView.h"

#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailDecoder.h"
#include "editor/IfcKeyFrameTimeline.h"
#include "framework/CdnWidget.h"
#include "kernel/main/CshotNotifiers.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <QtCore/QFileInfo>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtOpenGL/QOpenGLFramebufferObject>

#include <algorithm>

namespace zp {
inline namespace editor {

namespace {

// What the program installs from outside, shared by all strips. The scene pointer is not owned, so
// whoever set it must reset it before the scene goes away.
struct StripServices {
  CsgScene* scene = nullptr;
  std::function<bool()> frameBuffers;
  std::function<void(bool)> selectTool;
  CfcThumbnailsView::KeyframeRenderer renderKeyframes;
};

// A function-local static is built at the first call, so a setter may run at any point of start-up
// without depending on the order in which globals are initialised.
StripServices& StripGlobals() {
  static StripServices services;
  return services;
}

class NoKeyFrameTimeline : public IfcKeyFrameTimeline {
public:
  bool IsPlaying() const override { return false; }
  std::vector<Key> GetKeys() const override { return {}; }
};

// Returns a reference to the pointer itself, so that Install can assign through it and Get can
// read it. The timeline is not owned and has to outlive its installation.
IfcKeyFrameTimeline*& InstalledTimeline() {
  static IfcKeyFrameTimeline* timeline = nullptr;
  return timeline;
}

}  // namespace

IfcKeyFrameTimeline* IfcKeyFrameTimeline::Get() {
  static NoKeyFrameTimeline standIn;
  IfcKeyFrameTimeline* installed = InstalledTimeline();
  return installed ? installed : &standIn;
}

void IfcKeyFrameTimeline::Install(IfcKeyFrameTimeline* timeline) { InstalledTimeline() = timeline; }

// The arrival hook reads m_view when it is called, not now, because SetView runs later and may set
// null. The height is computed here so that it is usable before the first Layout: 55 + 31 + 0 + 12
// + 1 = 99 pixels with the defaults.
CfcThumbnailsView::CfcThumbnailsView(const CfcEditorContext& editor)
    : m_editor(editor), m_decoder(std::make_unique<CfcThumbnailDecoder>([this] {
        if (m_view) m_view->update();
      })) {
  Subscribe(CsgNotifier::kType, CsgAddEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgRemoveEntityNotifier::kSubId);
  Subscribe(CdnShotNotifier::kType, CdnShotNotifier::AddShot);
  Subscribe(CdnShotNotifier::kType, CdnShotNotifier::ReleaseShot);
  Subscribe(kDatabaseNotification, DatabaseLoaded);
  Subscribe(kDatabaseNotification, DatabaseEmptied);
  Subscribe(kPreferencesNotifierType, CdnSgPrefsChangeNotifier::kSubId);
  UpdateStripHeight();
}

// Defined here and not in the header because the unique_ptr needs the complete CfcThumbnailDecoder
// to delete it, and the header only declares that class.
CfcThumbnailsView::~CfcThumbnailsView() = default;

void CfcThumbnailsView::SetScene(CsgScene* scene) { StripGlobals().scene = scene; }
void CfcThumbnailsView::SetFrameBuffersAvailable(std::function<bool()> probe) {
  StripGlobals().frameBuffers = std::move(probe);
}
// Asks in order of preference: the installed probe, then the context that is current, then a
// private context. Only the last answer is kept; the first two are asked again at each call.
bool CfcThumbnailsView::HasFrameBuffers() {
  const std::function<bool()>& probe = StripGlobals().frameBuffers;
  if (probe) return probe();
  if (QOpenGLContext::currentContext()) return QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
  // Pointer events arrive with no context current: Qt's query needs one, so
  // a context of its own answers once for the program's life.
  static const bool available = [] {
    // Declared before the context, so that the context is destroyed first and does not outlive the
    // surface it was made current on.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // A failure at any step counts as having no frame buffers, and that answer is kept as well.
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return false;
    const bool answer = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
    // Releases the context before it is destroyed, so the caller is left with none current, as it
    // was found.
    context.doneCurrent();
    return answer;
  }();
  return available;
}
void CfcThumbnailsView::SetToolSelector(std::function<void(bool)> selector) {
  StripGlobals().selectTool = std::move(selector);
}

void CfcThumbnailsView::SetKeyframeRenderer(KeyframeRenderer renderer) {
  StripGlobals().renderKeyframes = std::move(renderer);
}

// The lambda looks the renderer up when the seam is checked, so it does not matter that this
// constant is initialised before anything is installed.
const CdnSeam CfcThumbnailsView::kKeyframeRendererSeam = {
    "the key-frame renderer (CfcThumbnailsView::SetKeyframeRenderer)", "main installs it",
    [] { return static_cast<bool>(StripGlobals().renderKeyframes); }};

// May return null when no scene is installed and the editor has no window or no kernel; Database
// passes that on, so users of either check for it.
CsgScene* CfcThumbnailsView::Scene() const {
  if (CsgScene* scene = StripGlobals().scene) return scene;
  CfcEditorKernel* kernel = m_editor.HasWindow() ? m_editor.Kernel() : nullptr;
  return kernel ? &kernel->Scene() : nullptr;
}

CdnDatabase* CfcThumbnailsView::Database() const {
  CsgScene* scene = Scene();
  return scene ? scene->GetDatabase() : nullptr;
}

// Preference changes only affect how photos are drawn, so they leave the photo list alone. The
// other notices only mark the list as out of date; it is rebuilt by the next GetShotList, not
// during the notification.
void CfcThumbnailsView::OnNotify(CdnNotifier* notifier) {
  if (!notifier) return;
  const std::int32_t type = notifier->GetType();
  if (type == kPreferencesNotifierType) {
    // Code 37 is the display option that changes how photos are drawn.
    if (auto* prefs = dynamic_cast<CdnSgPrefsChangeNotifier*>(notifier); prefs && prefs->GetCodes().count(37))
      ReleaseShotTextures();
    return;
  }
  if (type == CsgNotifier::kType || type == CdnShotNotifier::kType || type == kDatabaseNotification) {
    // -1 equals none of the filters 0 to 3, so the next GetShotList cannot take the cached path.
    m_cachedFilter = -1;
    if (type == kDatabaseNotification) {
      m_photoList.clear();
      // Another project's shots may reuse the ids.
      ReleaseShotTextures();
      ClearMarkerStatus();
      // The emptied project's key frames are deleted.
      if (notifier->GetSubId() == DatabaseEmptied) ReleaseKeyframeTextures();
    }
  }
}

// Gathers the user's points once and then tests each of them against each shot, so the cost is
// points times shots. A shot holding markers of five such points gets 2, of two points 1, of none
// 0. Without a database the map stays empty.
void CfcThumbnailsView::ComputeMarkerStatus() {
  m_markerStatus.clear();
  CdnDatabase* db = Database();
  if (!db) return;
  std::vector<CsgLocator*> points;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current()); node && !node->IsAutoMatched() && node->CountMarkers() > 2)
      points.push_back(node);
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    const CdnShot* shot = it.Current();
    if (!shot) continue;
    int seen = 0;
    for (const CsgLocator* point : points)
      if (point->GetMarker(shot->GetId())) ++seen;
    m_markerStatus[shot->GetId()] = seen >= 4 ? 2 : seen >= 1 ? 1 : 0;
  }
}

// The order matters: the aspect needs the new strip height, LayoutRow uses the aspect for cubic
// shots, and ClampRowScroll needs the row width that LayoutRow has just summed.
void CfcThumbnailsView::Layout(int widgetWidth, int widgetHeight) {
  m_stripWidth = std::max(1, widgetWidth);
  UpdateStripHeight();
  m_stripAspect = double(m_stripWidth) / std::max(1, m_stripHeight);
  (void)widgetHeight;
  MeasureCreateButtons();
  LayoutRow();
  ClampRowScroll();
  const int view = GetRowViewWidth();
  // The thumb covers the same share of the view as the view does of the row: a view of 1000 pixels
  // on a row of 4000 gives 1000 * 1000 / 4000 = 250. A row that fits gives a thumb as long as the
  // view. The product is taken in double so that it cannot overflow an int.
  m_scrollThumbLength = m_rowWidth > 0 ? std::min(view, int(double(view) * view / m_rowWidth)) : view;
}

// ---- Photo row

void CfcThumbnailsView::SetThumbnailHeight(int h) { m_thumbHeight = std::clamp(h, 55, 165); }

void CfcThumbnailsView::ToggleExpanded() {
  m_expanded = !m_expanded;
  UpdateStripHeight();
}

// Must be called after a change of the thumbnail height, the band height or the expanded state,
// since the height is stored. With a 55 pixel row and the 50 pixel band it is 55 + 31 + 50 + 12 +
// 1 = 149; folded, only the 22 pixel header remains.
void CfcThumbnailsView::UpdateStripHeight() {
  m_stripHeight = m_expanded ? m_thumbHeight + 31 + m_keyBandHeight + m_scrollBarHeight + 1 : 22;
}

int CfcThumbnailsView::GetRowViewWidth() const { return m_view || m_stripWidth > 1 ? m_stripWidth - 32 : 1; }
bool CfcThumbnailsView::IsRowScrollable() const { return m_rowWidth > m_stripWidth - 32; }
// Row pixels per view pixel, the inverse of the thumb's share: a 4000 pixel row in a 1000 pixel
// view gives 4.
double CfcThumbnailsView::GetScrollRatio() const { return double(m_rowWidth) / (m_stripWidth - 32); }

void CfcThumbnailsView::ScrollRowBy(int dx) {
  m_rowOffset += dx;
  ClampRowScroll();
}

void CfcThumbnailsView::ScrollRowTo(int x) {
  m_rowOffset = x;
  ClampRowScroll();
}

// Keeps the offset between w - l - 15 and 16. With w = 1000 and l = 2000 that is -1015 to 16, so
// at the far end the row stops 15 pixels short of the strip's edge. A row that fits has a lower
// bound above 16 and is put at 16.
void CfcThumbnailsView::ClampRowScroll() {
  if (m_photoList.empty()) return;
  const int w = m_stripWidth, l = m_rowWidth;
  if (m_rowOffset > 16) m_rowOffset = 16;
  if (m_rowOffset < w - l - 15) m_rowOffset = l > w - 32 ? w - l - 15 : 16;
}

// Rebuilds the sizes from nothing, so shots no longer listed lose their entry. A 4000 x 3000 photo
// at height 55 is int(73.33) = 73 wide and adds 73 + 9 = 82 to the row. A shot without height gets
// width 0 but still takes its 9 pixel gap.
void CfcThumbnailsView::LayoutRow() {
  std::vector<CdnShot*> shots;
  GetShotList(shots);
  m_rowWidth = 0;
  m_shotSizes.clear();
  for (CdnShot* shot : shots) {
    double width;
    if (dynamic_cast<CdnCubicShot*>(shot))
      width = 2.0 * m_thumbHeight / m_stripAspect;
    else
      width = shot->GetHeight() > 0 ? double(int(double(shot->GetWidth()) / shot->GetHeight() * m_thumbHeight)) : 0;
    m_shotSizes[shot->GetId()] = {width, double(m_thumbHeight)};
    m_rowWidth = int(m_rowWidth + width + 9);
  }
}

void CfcThumbnailsView::CenterOnShot(int shotId) {
  if (!m_autoCenter) return;
  const int w = m_stripWidth;
  if (m_rowWidth == 0) {
    if (m_view || GetActive3DView()) {
      Cfc3DView* view = m_view ? m_view : GetActive3DView();
      Layout(view->width(), view->height());
    } else {
      Layout(m_stripWidth, m_stripHeight);
    }
    // The strip width is read again here because Layout may have changed it since w was taken.
    const int l = m_rowWidth;
    if (l == 0 || l >= m_stripWidth) return;
    m_rowOffset = (m_stripWidth - l) / 2;
    return;
  }
  const int l = m_rowWidth;
  if (l < w) {
    m_rowOffset = (w - l) / 2;
    return;
  }
  if (shotId == -1) {
    m_rowOffset = w / 2;
    return;
  }
  std::vector<CdnShot*> shots;
  GetShotList(shots);
  double before = 0, own = 0;
  for (CdnShot* shot : shots) {
    const auto size = m_shotSizes.find(shot->GetId());
    const double width = size == m_shotSizes.end() ? 0 : size->second.first;
    if (shot->GetId() == shotId) {
      own = width;
      break;
    }
    before += width + 9;
  }
  // Puts the middle of the shot at the middle of the strip. With w = 1000, ten photos of 73 + 9
  // before it and an own width of 73, the offset is 500 - 820 - 36.5, cut to -356. It is not
  // clamped here; the next Layout does that.
  m_rowOffset = int(w / 2 - before - own / 2);
}

// Answers from m_photoList while the filter is the one it was built for. The list holds plain shot
// pointers, which may be out of date once the cache is invalidated, so read it through this
// method. Filter 3 looks at the selection only when rebuilding; InvalidatePhotoList makes a new
// selection count.
void CfcThumbnailsView::GetShotList(std::vector<CdnShot*>& out) {
  if (m_cachedFilter == m_photoFilter) {
    out = m_photoList;
    return;
  }
  // Marked before the database is looked up, so an empty answer is cached too and stands until the
  // list is invalidated.
  m_cachedFilter = m_photoFilter;
  m_photoList.clear();
  // Starting values for the minimum and maximum; if no shot is displayed they stay as they are,
  // with the minimum above the maximum.
  m_minShotId = ~0u;
  m_maxShotId = 0;
  CsgScene* scene = Scene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!db) {
    out.clear();
    return;
  }
  CsgLocator* locator = nullptr;
  if (m_photoFilter == 3) {
    CdnDequeIterator<std::int32_t> selection = db->GetCurrentSelection();
    selection.First();
    // Only the first selected entity counts. If it is not a locator the pointer stays null and
    // filter 3 lists every displayed shot.
    if (!selection.IsDone()) locator = dynamic_cast<CsgLocator*>(db->GetEntity(selection.Current()));
  }
  CdnMapIterator<CdnShot*> it = db->GetShotIterator();
  for (it.First(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    if (!shot || !shot->IsDisplayed()) continue;
    const unsigned id = unsigned(shot->GetId());
    // Taken before the filter is applied: with shots 3, 7 and 9 displayed and only 7 calibrated,
    // filter 1 lists 7 alone but the range is still 3 to 9.
    m_minShotId = std::min(m_minShotId, id);
    m_maxShotId = std::max(m_maxShotId, id);
    CsgCamera* camera = scene->FindCameraOfShot(shot->GetId());
    bool listed = true;
    // A shot without a camera appears under neither filter 1 nor filter 2, so those two together
    // may list fewer photos than filter 0.
    switch (m_photoFilter) {
      case 1: listed = camera && camera->IsCalibrated(); break;
      case 2: listed = camera && !camera->IsCalibrated(); break;
      case 3: listed = !locator || locator->GetMarker(shot->GetId()) != nullptr; break;
      default: break;
    }
    if (listed) m_photoList.push_back(shot);
  }
  out = m_photoList;
}

QString CfcThumbnailsView::FilterLabel(int filter) {
  switch (filter) {
    case 0: return QStringLiteral("Display All Source Photos");
    case 1: return QStringLiteral("Stitched Source Photos");
    case 2: return QStringLiteral("Unstitched Source Photos");
    case 3: return QStringLiteral("Source Photos of the Selected Point");
    default: return QString();
  }
}

// Stores the selection in every case. Only a followed, non-empty selection made from a view goes
// on to bind the active view to the first shot's camera, and not when the strip's own view already
// looks through one of the selected shots.
void CfcThumbnailsView::SetSelectedShots(const std::vector<int>& ids, bool fromView, bool follow) {
  m_selectedShots = ids;
  m_selectionFromView = fromView;
  if (!follow) m_selectionFollow = false;
  if (!follow || !fromView || ids.empty()) return;
  CsgCamera* own = m_view ? m_view->GetShotCamera() : nullptr;
  if (own && std::find(ids.begin(), ids.end(), own->GetShotId()) != ids.end()) return;
  Cfc3DView* active = GetActive3DView();
  CsgScene* scene = Scene();
  if (!active || !scene || !active->GetCamera()) return;
  CsgCamera* target = scene->FindCameraOfShot(ids.front());
  if (!target) return;
  // A copy by value, put back after the binding, so that the view keeps its position and direction
  // although it is now bound to another shot.
  const CsgTransformParams saved = active->GetCamera()->GetTransform();
  active->BindShotCamera(target);
  active->GetCamera()->GetTransform() = saved;
}

bool CfcThumbnailsView::IsShotSelected(int shotId) const {
  return std::find(m_selectedShots.begin(), m_selectedShots.end(), shotId) != m_selectedShots.end();
}

// ---- Key-frame band

void CfcThumbnailsView::ShowKeyframeBand() {
  if (m_keyBandHeight != 0) return;
  // The band height is still 0 while the selector runs, so the check above would not stop a
  // selector that calls ShowKeyframeBand back.
  if (StripGlobals().selectTool) StripGlobals().selectTool(true);
  m_keyBandHeight = 50;
  RebuildKeyframeSlots();
  UpdateStripHeight();
}

void CfcThumbnailsView::ToggleKeyframeBand() {
  if (m_keyBandHeight != 0) {
    if (StripGlobals().selectTool) StripGlobals().selectTool(false);
    m_keyBandHeight = 0;
  } else {
    if (HasFrameBuffers()) ShowKeyframeBand();
  }
  UpdateStripHeight();
}

// Unlike ToggleKeyframeBand this does not touch the tool selection, so it can be called from the
// tool's side without switching tools again.
void CfcThumbnailsView::HideKeyframeBand() {
  m_keyBandHeight = 0;
  UpdateStripHeight();
}

// Names are given out by position, three per slot: the first slot gets 10019 to 10021, the second
// 10022 to 10024. A name kept from before a rebuild therefore means the slot at that place, not
// the same key frame; use SelectKeyframe to select by key frame.
void CfcThumbnailsView::RebuildKeyframeSlots() {
  m_keySlots.clear();
  m_nextKeyName = kFirstKeyName;
  const std::vector<IfcKeyFrameTimeline::Key> keys = IfcKeyFrameTimeline::Get()->GetKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The last key frame is paired with itself, so its duration is 0: keys at 0, 1500 and 4000 ms
    // get 1500, 2500 and 0.
    const double next = i + 1 < keys.size() ? keys[i + 1].timeMs : keys[i].timeMs;
    m_keySlots.push_back(
        {m_nextKeyName, m_nextKeyName + 1, m_nextKeyName + 2, keys[i].keyFrame, keys[i].timeMs, next - keys[i].timeMs});
    m_nextKeyName += 3;
  }
  if (m_keySlots.empty()) m_pressedName = -1;
  // Pictures of key frames that are gone (their address may come back).
  for (auto it = m_keyFrameImages.begin(); it != m_keyFrameImages.end();) {
    const bool kept = std::any_of(m_keySlots.begin(), m_keySlots.end(),
                                  [&](const KeyframeSlot& slot) { return slot.keyFrame == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    if (const auto texture = m_keyTextures.find(it->first); texture != m_keyTextures.end()) {
      // Deleting a texture needs the view's context to be current, which is not certain here, so
      // the id waits for the next paint.
      m_staleTextures.push_back(texture->second);
      m_keyTextures.erase(texture);
    }
    // erase returns the next element, which is why the loop header does not advance the iterator.
    it = m_keyFrameImages.erase(it);
  }
  // The button width is part of the row length that the clamping uses, so it is measured first.
  MeasureCreateButtons();
  ClampKeyframeScroll(false);
}

// Dropping the old texture is what makes the next paint build one from the new picture; otherwise
// the cached one would stay on show.
void CfcThumbnailsView::SetKeyframeTexture(CdnKeyFrame* keyFrame, const QImage& image) {
  m_keyFrameImages[keyFrame] = image;
  if (const auto texture = m_keyTextures.find(keyFrame); texture != m_keyTextures.end()) {
    m_staleTextures.push_back(texture->second);
    m_keyTextures.erase(texture);
  }
}

// The null check matters beyond safety of the call: the renderer takes null to mean every key
// frame. While the band is hidden the picture is made 50 high, the height ShowKeyframeBand gives
// it.
bool CfcThumbnailsView::RenderKeyframeThumbnail(CdnKeyFrame* keyFrame) {
  StopTimer(kHoldTimer);
  StopTimer(kFadeTimer);
  m_messageAlpha = 0;
  const KeyframeRenderer& render = StripGlobals().renderKeyframes;
  return keyFrame && render && render(m_editor, keyFrame, 62, m_keyBandHeight != 0 ? m_keyBandHeight : 50);
}

bool CfcThumbnailsView::RenderAllKeyframeThumbnails() {
  if (IfcKeyFrameTimeline::Get()->GetKeys().empty()) return true;
  StopTimer(kHoldTimer);
  StopTimer(kFadeTimer);
  m_messageAlpha = 0;
  const KeyframeRenderer& render = StripGlobals().renderKeyframes;
  return render && render(m_editor, nullptr, 62, m_keyBandHeight != 0 ? m_keyBandHeight : 50);
}

// The key frame must already be in the timeline, because the rebuild discards the pictures of key
// frames that the timeline does not list, including one just rendered.
void CfcThumbnailsView::RefreshKeyframe(CdnKeyFrame* keyFrame) {
  if (!keyFrame) return;
  RenderKeyframeThumbnail(keyFrame);
  RebuildKeyframeSlots();
}

// The slots go too because they hold plain key-frame pointers. Resetting m_nextKeyName empties the
// name range, so no name is taken for a key frame until the next rebuild.
void CfcThumbnailsView::ReleaseKeyframeTextures() {
  for (const auto& [keyFrame, texture] : m_keyTextures)
    m_staleTextures.push_back(texture);
  m_keyTextures.clear();
  m_keyFrameImages.clear();
  m_keySlots.clear();
  m_nextKeyName = kFirstKeyName;
}

void CfcThumbnailsView::SetPlayTimeFollow(double ms) {
  SetPlayTime(ms);
  if (m_playCursorX < 14 || m_playCursorX > m_stripWidth - 14) {
    // Shifts the row so that the place where the cursor was last drawn comes to x = 14. With the
    // cursor at 900 in an 800 pixel strip the offset changes by -886, and the clamping may then
    // reduce that at the row's end.
    m_keyOffset += 14 - m_playCursorX;
    ClampKeyframeScroll(false);
  }
}

void CfcThumbnailsView::ScrollKeyframes(int dx) {
  m_keyOffset += dx;
  ClampKeyframeScroll(false);
}

// Slots are 104 pixels apart and the create button follows the last one. Five slots and an 80
// pixel button give k = 416 + 4 + 62 + 2 + 10 + 80 = 574; in a 500 pixel strip the offset then
// runs from x = -85 to 12. A row that fits is held at 12.
void CfcThumbnailsView::ClampKeyframeScroll(bool toEnd) {
  const int n = int(m_keySlots.size());
  if (n == 0) m_keyOffset = 14;
  const int w = m_stripWidth;
  const int k = (n - 1) * 104 + 4 + 62 + 2 + 10 + m_createButtonWidth;
  const int x = w - k - 11;
  if (toEnd) {
    if (w - 24 < k) m_keyOffset = x;
    return;
  }
  if (m_keyOffset > 12) m_keyOffset = 12;
  if (m_keyOffset < x) m_keyOffset = w - 24 < k ? x : 12;
}

// The distance from the first name modulo 3 tells the part: 0 the picture, 1 the duration box, 2
// the delete button. So 10023 is 4 past the first and names the second slot's duration box.
// m_nextKeyName itself is outside the range.
bool CfcThumbnailsView::IsKeyframeImageName(int name) const {
  return name >= kFirstKeyName && name < m_nextKeyName && (name - kFirstKeyName) % 3 == 0;
}
bool CfcThumbnailsView::IsKeyframeDurationName(int name) const {
  return name >= kFirstKeyName && name < m_nextKeyName && (name - kFirstKeyName) % 3 == 1;
}
bool CfcThumbnailsView::IsKeyframeDeleteName(int name) const {
  return name >= kFirstKeyName && name < m_nextKeyName && (name - kFirstKeyName) % 3 == 2;
}

// A key frame without a slot leaves the selection as it was, so a new one has to be in the slots
// before it can be selected.
void CfcThumbnailsView::SelectKeyframe(CdnKeyFrame* keyFrame) {
  if (!keyFrame) return;
  for (const KeyframeSlot& slot : m_keySlots)
    if (slot.keyFrame == keyFrame) m_selectedKeyName = slot.name;
}

namespace {
// The result points into the list and is valid only until the slots are rebuilt; null when nothing
// matches.
template <class Pred>
const CfcThumbnailsView::KeyframeSlot* StripFindSlot(const std::vector<CfcThumbnailsView::KeyframeSlot>& list,
                                                     Pred pred) {
  for (const auto& slot : list)
    if (pred(slot)) return &slot;
  return nullptr;
}
}  // namespace

CdnKeyFrame* CfcThumbnailsView::GetSelectedKeyframe() const {
  const KeyframeSlot* slot =
      StripFindSlot(m_keySlots, [&](const KeyframeSlot& s) { return s.name == m_selectedKeyName; });
  return slot ? slot->keyFrame : nullptr;
}

// Matches the delete button only; hovering the picture of a key frame gives null here.
// GetHoveredKeyframeTime follows the same rule.
CdnKeyFrame* CfcThumbnailsView::GetHoveredDeleteKeyframe() const {
  const KeyframeSlot* slot =
      StripFindSlot(m_keySlots, [&](const KeyframeSlot& s) { return s.deleteName == m_hoverName; });
  return slot ? slot->keyFrame : nullptr;
}

// Returns 0 both without a selection and for a key frame at time 0; GetSelectedKeyframe tells the
// two apart.
double CfcThumbnailsView::GetSelectedKeyframeTime() const {
  const KeyframeSlot* slot =
      StripFindSlot(m_keySlots, [&](const KeyframeSlot& s) { return s.name == m_selectedKeyName; });
  return slot ? slot->timeMs : 0;
}

double CfcThumbnailsView::GetHoveredKeyframeTime() const {
  const KeyframeSlot* slot =
      StripFindSlot(m_keySlots, [&](const KeyframeSlot& s) { return s.deleteName == m_hoverName; });
  return slot ? slot->timeMs : 0;
}

double CfcThumbnailsView::GetKeyframeTimeByDurationName(int name) const {
  const KeyframeSlot* slot = StripFindSlot(m_keySlots, [&](const KeyframeSlot& s) { return s.durationName == name; });
  return slot ? slot->timeMs : 0;
}

double CfcThumbnailsView::GetKeyframeDurationByName(int name) const {
  const KeyframeSlot* slot = StripFindSlot(m_keySlots, [&](const KeyframeSlot& s) { return s.durationName == name; });
  return slot ? slot->duration : 0;
}

// Clearing with -1 works even while the band is hidden; any other index is ignored then. An index
// outside the slots clears the hover as well.
void CfcThumbnailsView::HoverKeyframe(int index) {
  if (index == -1) {
    m_hoverName = 0;
    return;
  }
  if (!m_expanded || !IsKeyframeBandShown()) return;
  m_hoverName = index >= 0 && index < int(m_keySlots.size()) ? m_keySlots[std::size_t(index)].name : 0;
}

int CfcThumbnailsView::GetHoveredKeyframeIndex(bool withDeleteButton) const {
  if (!m_expanded || !IsKeyframeBandShown()) return -1;
  for (std::size_t i = 0; i < m_keySlots.size(); ++i)
    if (m_keySlots[i].name == m_hoverName || (withDeleteButton && m_keySlots[i].deleteName == m_hoverName))
      return int(i);
  return -1;
}

int CfcThumbnailsView::GetSelectedKeyframeIndex() const {
  if (!m_expanded || !IsKeyframeBandShown()) return -1;
  for (std::size_t i = 0; i < m_keySlots.size(); ++i)
    if (m_keySlots[i].name == m_selectedKeyName) return int(i);
  return -1;
}

QString CfcThumbnailsView::DurationText(double durationMs) {
  // The 'g' format drops trailing zeros and rounds to six significant digits: 12345678 ms becomes
  // 12345.7s.
  return QString::number(durationMs / 1000.0, 'g', 6) + QStringLiteral("s");
}

// ---- Message

void CfcThumbnailsView::ShowMessage(const QString& text, const QString& detail, bool emphasis, int durationMs) {
  // Both timers are stopped because a fade left over from the previous message would go on
  // lowering the alpha of this one.
  StopTimer(kHoldTimer);
  StopTimer(kFadeTimer);
  m_messageText = detail.isEmpty() ? text : text + QStringLiteral(" ");
  m_messageDetail = detail;
  m_messageEmphasis = emphasis;
  m_messageAlpha = 255;
  m_messageHoldMs = durationMs == 0 ? 1500 : durationMs;
  StartTimer(kHoldTimer, m_messageHoldMs, true);
  // Shown at once, not at the fade's first step.
  if (m_view) m_view->update();
}

void CfcThumbnailsView::ShowStitchHint(int shotId) {
  m_hintShot = shotId;
  if (shotId == -1) return;
  m_messageAlpha = 255;
  CdnDatabase* db = Database();
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  if (!shot || !shot->GetStitchFlag()) return;
  // completeBaseName removes only the last suffix, so a.b.jpg is shown as a.b followed by the
  // colon.
  const QString base = QFileInfo(shot->GetImageFile().ToQString()).completeBaseName();
  ShowMessage(base + QStringLiteral(":"), StitchHintDetail(false), true, 0);
}

// The reason a command is disabled takes precedence over both double-click texts; without a
// command target the double-click text is used.
QString CfcThumbnailsView::StitchHintDetail(bool modify) const {
  if (CdnCommandWidget* target = m_editor.CommandTarget()) {
    const QString reason = target->GetDisabledReason(kCmdManualStitch, -1);
    if (!reason.isEmpty()) return reason;
  }
  return modify ? QStringLiteral("Double-click to modify stitching") : QStringLiteral("Double-click to stitch");
}

void CfcThumbnailsView::CheckMessageTimer(int timerId, double elapsedMs) {
  if (timerId == kHoldTimer) {
    if (elapsedMs >= 1500) {
      StopTimer(kHoldTimer);
      StartTimer(kFadeTimer, 70, true);
    }
  } else if (timerId == kFadeTimer) {
    // Falls in a straight line from 255 to 0 over 500 ms: after 70 ms it is 430 * 255 / 500, cut
    // to 219. A late check gives a negative value, which is set to 0 below and ends the fade.
    m_messageAlpha = int((500 - elapsedMs) * 255 / 500);
    if (m_messageAlpha <= 0) {
      m_messageAlpha = 0;
      StopTimer(kFadeTimer);
    }
  }
}

void CfcThumbnailsView::OnTimer(std::int32_t id) {
  CheckMessageTimer(id, GetElapsed(id));
  if (id == kFadeTimer)
    if (Cfc3DView* view = GetActive3DView()) view->update();
}

// Runs the same checks as the timers without waiting for their events. The hold is checked first
// because it may start the fade timer, which the second test then finds active in the same call.
void CfcThumbnailsView::AdvanceMessageFade() {
  if (m_messageAlpha <= 0) return;
  if (IsTimerActive(kHoldTimer)) CheckMessageTimer(kHoldTimer, GetElapsed(kHoldTimer));
  if (IsTimerActive(kFadeTimer)) CheckMessageTimer(kFadeTimer, GetElapsed(kFadeTimer));
}

}  // namespace editor
}  // namespace zp
