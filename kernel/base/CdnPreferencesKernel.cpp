#include "kernel/base/CdnPreferencesKernel.h"

#include "database/elements/CdnDatabase.h"
#include "framework/CdnCacheManager.h"
#include "framework/CdnFileSpec.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnReport.h"
#include "framework/CdnTempFiles.h"
#include "imaging/files/writers/CdnJPGSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/writers/CdnTGASaver.h"
#include "imaging/files/writers/CdnTIFFSaver.h"
#include "kernel/base/CdnDataRejectedNotifier.h"
#include "framework/CdnDiskSpace.h"
#include "preferences/CdnPreferencesNotifiers.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace zp {
inline namespace kernel_base {

namespace {

constexpr std::int32_t Item(int n) { return 2000000 + n; }
// The items this file names (the others by their offset in the switches).
constexpr std::int32_t kWholeSetGroup = Item(1);         // the whole set (dialog group)
constexpr std::int32_t kPreferencesFileItem = Item(12);  // the preferences-file path
constexpr std::int32_t kFirstPreferenceItem = Item(15);  // 2DBackgroundColor, the first of the plain preference items
constexpr std::int32_t kLensToLoadPathItem = Item(28);   // LensToLoadPath
constexpr std::int32_t k3DTextureSizeItem = Item(30);    // 3DTextureSize
constexpr std::int32_t kCacheSizeItem = Item(36);        // CacheSize
constexpr std::int32_t kCacheBudgetItem = Item(37);      // the cache budget preview
constexpr std::int32_t kFirstButtonItem = Item(67);      // the button states (the first shows the modified flag)
constexpr std::int32_t kLastButtonItem = Item(69);
constexpr std::int32_t kCleanTmpDirItem = Item(108);         // CleanTmpDirOnExit
constexpr std::int32_t kSynchroOnLeaveItem = Item(113);      // SynchroOnLeave
constexpr std::int32_t kSynchroOnSaveItem = Item(114);       // SynchroOnSave
constexpr std::int32_t kDistanceUnitsItem = Item(133);       // DistMeasurementUnits
constexpr std::int32_t kDistanceUnitNameItem = Item(135);    // the distance unit's name
constexpr std::int32_t kHdrMagnifierSizeItem = Item(150);    // the first of the four read-only HDR values
constexpr std::int32_t kProxyScriptAddressItem = Item(159);  // ProxyAutomaticScriptAddress
constexpr std::int32_t kProxyServerPortItem = Item(162);     // ProxyServerPort
constexpr std::int32_t kProxyLoginItem = Item(164);          // ProxyLogin
constexpr std::int32_t kProxyPasswordItem = Item(165);       // ProxyPasswd
constexpr std::int32_t kLastPreferenceItem = Item(167);      // MeshThickness, the last of the plain preference items
constexpr std::int32_t kFirstImageFormatItem = Item(170);    // the image format options
constexpr std::int32_t kTiffStripItem = Item(179);           // TIFFStrip
constexpr std::int32_t kSelectedIdsItem = Item(183);         // the selected ids
constexpr std::int32_t kUseEnblendItem = Item(190);          // UseEnblend
constexpr std::int32_t kLastImageFormatItem = Item(191);
constexpr std::int32_t kNoteSelectorItem = Item(198);  // the note selector, the selected note, then the notes
constexpr std::int32_t kSelectedNoteItem = Item(200);
constexpr std::int32_t kLastNoteItem = Item(208);
constexpr std::int32_t kFirstResetCommand = Item(212);  // the reset commands, then ClearSelectedIds
constexpr std::int32_t kClearSelectedIdsCommand = Item(217);

template <class T> struct Row {
  std::int32_t id;
  T (CdnPreferences::*get)() const;
  void (CdnPreferences::*set)(T);
};
#define DN_ROW(n, Name) \
  { Item(n), &CdnPreferences::Get##Name, &CdnPreferences::Set##Name }

// Items that show and store one value of the edited set with no further rule.
const Row<CdnColour> kColourRows[] = {
    DN_ROW(15, 2DBackgroundColor),
    DN_ROW(16, 3DBackgroundColor),
    DN_ROW(17, 3DBackgroundColorTop),
    DN_ROW(18, 3DBackgroundColorBottom),
    DN_ROW(19, ObjectDefaultColor),
    DN_ROW(20, ObjectSelectedColor),
    DN_ROW(21, InteractiveColor),
    DN_ROW(22, SelectedFrameColor),
    DN_ROW(23, StitchedFrameColor),
    DN_ROW(24, ForceStitchedFrameColor),
    DN_ROW(25, ManualStitchedFrameColor),
    DN_ROW(34, MultiAxisColor),
    DN_ROW(48, GridColor),
    DN_ROW(66, RenderBackgroundColor),
    DN_ROW(82, ActiveHandleColor),
    DN_ROW(83, CameraColor),
    DN_ROW(84, LocatorColor),
    DN_ROW(85, LineColor),
    DN_ROW(86, MarkerColor),
    DN_ROW(87, GuidingLinesColor),
    DN_ROW(88, ToolColor),
    DN_ROW(89, XAxisColor),
    DN_ROW(90, YAxisColor),
    DN_ROW(91, ZAxisColor),
    DN_ROW(92, WireframeColor),
    DN_ROW(93, ConstraintColor),
    DN_ROW(94, RulerColor),
    DN_ROW(195, HighlightColor),
    DN_ROW(196, VerticalPolygonColor),
};
const Row<bool> kCheckRows[] = {
    DN_ROW(27, UseExifFocal),       DN_ROW(38, ClearUndoBufferOnSave),
    DN_ROW(39, Display32BitsHDR),   DN_ROW(44, DisplayDistortion),
    DN_ROW(45, MoveAsFrame),        DN_ROW(46, DisplayGrid),
    DN_ROW(49, LookAtAfterStitch),  DN_ROW(60, LivePreviewDisplay),
    DN_ROW(71, PermanentImageInfo), DN_ROW(75, PreFillDSRenderParams),
    DN_ROW(76, FormatGroupFlag),    DN_ROW(78, GpuLinearBlend),
    DN_ROW(81, GpuUseCompression),  DN_ROW(95, UseStyleSheet),
    DN_ROW(97, MagnifierEnable),    DN_ROW(107, ProgressiveCalibration),
    DN_ROW(109, LockAtNearestCam),  DN_ROW(110, InvertZoomWheel),
    DN_ROW(111, FreeOrbit),         DN_ROW(112, ModifierForCameraView),
    DN_ROW(123, AntiAliasing),      DN_ROW(124, ExtraDisplayFlag),
    DN_ROW(125, DrawAxis),          DN_ROW(128, TextureCompression),
    DN_ROW(130, DisplayCameras),    DN_ROW(131, DisplayPoints),
    DN_ROW(132, DisplaySplat),      DN_ROW(141, UnfoldTextureUsed),
    DN_ROW(142, PreSortTexShots),   DN_ROW(157, ProxyAutomaticDetection),
    DN_ROW(166, DraftMeshDisplay),  DN_ROW(172, JPEGOptimize),
    DN_ROW(176, PNGInterlace),      DN_ROW(177, TGACompression),
};
const Row<double> kRealRows[] = {
    DN_ROW(40, ExposureStep), DN_ROW(98, HighResidual), DN_ROW(99, LowResidual),
    DN_ROW(126, GLPointSize), DN_ROW(127, GLLineSize),  DN_ROW(167, MeshThickness),
};
const Row<CdnString> kTextRows[] = {
    DN_ROW(72, BlendingSoftware),  DN_ROW(96, StyleSheetFile),   DN_ROW(102, TextureEditor),
    DN_ROW(201, NoteArtist),       DN_ROW(202, NoteAuthor),      DN_ROW(203, NoteCopyright),
    DN_ROW(204, NoteCreationDate), DN_ROW(205, NoteDescription), DN_ROW(206, NoteFullName),
    DN_ROW(207, NoteSoftware),     DN_ROW(208, NoteURLLink),
};
// Choices shown with SetChoice and written from the record's integer value.
const Row<std::int32_t> kChoiceRows[] = {
    DN_ROW(50, ProofPreviewType),
    DN_ROW(56, LivePreviewType),
    DN_ROW(58, LivePreviewSize),
    DN_ROW(62, InterpolationMethod),
    DN_ROW(64, BlendingMethod),
    DN_ROW(79, GpuTileSize),
    DN_ROW(105, UpAxis),
    DN_ROW(117, ImagePlaneSize),
    DN_ROW(119, SplatDrawMode),
    DN_ROW(121, TextureProxySize),
    DN_ROW(133, DistMeasurementUnits),
    DN_ROW(136, AngleMeasurementUnits),
    DN_ROW(138, MeasurementNbDecimals),
    DN_ROW(156, NavigationIndex),
};

// Integer items: an optional range shown, an optional clamp on writing and an
// optional refusal outside [minimum, maximum] with a label.
struct IntRow {
  Row<std::int32_t> row;
  int minimum, maximum;
  bool showRange, clamp, refuse;
  std::int32_t labelMessage;  // -1: the literal label
  const char* label;
};
constexpr int kNoMax = 2147483647;
const IntRow kIntRows[] = {
    {DN_ROW(35, ObjectTransparency), 0, 100, true, true, false, -1, nullptr},
    {DN_ROW(36, CacheSize), 1, 100, true, true, false, -1, nullptr},
    {DN_ROW(42, BorderSize), 0, 100, false, false, true, 2000000, nullptr},
    {DN_ROW(47, GridStep), 1, kNoMax, false, false, true, 2000003, nullptr},
    {DN_ROW(61, ArtifactRemovalBlending), 0, kNoMax, false, false, true, 2000037, nullptr},
    {DN_ROW(70, MaxThumbnailsSize), 0, 100, true, false, false, -1, nullptr},
    {DN_ROW(74, MinMatchesForPair), 4, 16, false, false, true, 2000058, nullptr},
    {DN_ROW(77, NbShotToCalibrateFisheye), 0, 0, false, false, false, -1, nullptr},
    {DN_ROW(100, MagnifierSize), 50, 400, false, true, false, -1, nullptr},
    {DN_ROW(101, MagnifierZoom), 1, 10, false, true, false, -1, nullptr},
    {DN_ROW(129, TextureCacheSize), 32, 2048, false, true, false, -1, nullptr},
    {DN_ROW(140, MaxExtractTextureSize), 16, kNoMax, false, true, false, -1, nullptr},
    {DN_ROW(143, DegreesPerTexture), 0, 180, false, true, false, -1, nullptr},
    {DN_ROW(144, TextureDensity), 0, 1000, true, true, false, -1, nullptr},
    {DN_ROW(145, TextureBorder), 0, 100, true, true, false, -1, nullptr},
    {DN_ROW(146, EdgeAngle), 0, 359, false, true, false, -1, nullptr},
    {DN_ROW(147, SnappingTolerance), 2, 20, false, true, false, -1, nullptr},
    {DN_ROW(148, QuickZoomFactor), 2, 20, false, true, false, -1, nullptr},
    {DN_ROW(162, ProxyServerPort), 0, 0, false, false, false, -1, nullptr},
    {DN_ROW(171, JPEGQuality), 0, 100, true, false, true, 2000007, nullptr},
    {DN_ROW(174, JPEGSmoothing), 0, 100, true, false, true, 2000008, nullptr},
    {DN_ROW(175, PNGCompression), 0, 9, true, false, true, 2000009, nullptr},
    {DN_ROW(181, VE3VQuality), 0, 100, true, false, true, -1, "VE3V Textures Compression Factor"},
    {DN_ROW(182, VE3VGeometryQuality), 0, 100, true, false, true, -1, "VE3V Geometry Compression Factor"},
};

// Real items that refuse values: strictly above minimum (no maximum), or
// within [minimum, maximum].
struct RealRangeRow {
  Row<double> row;
  double minimum, maximum;
  bool above;
  std::int32_t labelMessage;
};
const RealRangeRow kRealRangeRows[] = {
    {DN_ROW(26, DefaultFocal), 0.0, 0.0, true, 2000038},
    {DN_ROW(41, BlendingFactor), 0.0, 1.0, false, 2000001},
    {DN_ROW(43, Equalization), 0.0, 1.0, false, 2000002},
    {DN_ROW(73, MovieToolKeyFrameGap), 0.0, 0.0, true, 2000053},
};
#undef DN_ROW

template <class T, std::size_t N> const Row<T>* FindRow(const Row<T> (&rows)[N], std::int32_t id) {
  for (const Row<T>& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}
// Stores the value through the row of the id; false when no row has it.
template <class T, std::size_t N>
bool StoreRow(const Row<T> (&rows)[N], std::int32_t id, CdnPreferences& preferences, const T& value) {
  const Row<T>* row = FindRow(rows, id);
  if (row) (preferences.*row->set)(value);
  return row != nullptr;
}

template <class R, std::size_t N> const R* FindExtendedRow(const R (&rows)[N], std::int32_t id) {
  for (const R& r : rows)
    if (r.row.id == id) return &r;
  return nullptr;
}

CdnString PreferenceText(std::int32_t id) { return CdnMessageServer::Instance().GetMessage(id); }
CdnString Translate(const char* text) { return CdnString(QCoreApplication::translate("CdnPreferencesKernel", text)); }

// One entry of a choice list: a message of the table, a translated text or a
// number (messageId -1 and text null).
struct ListEntry {
  std::int32_t key;
  std::int32_t messageId;
  const char* text;
  bool translated;
  std::int32_t number;
};

void FillList(CdnDataControl& record, std::initializer_list<ListEntry> entries) {
  record.ResetNamedValues();
  for (const ListEntry& e : entries) {
    if (e.messageId >= 0)
      record.SetNamedString(e.key, PreferenceText(e.messageId));
    else if (e.text)
      record.SetNamedString(e.key, e.translated ? Translate(e.text) : CdnString(e.text));
    else
      record.SetNamedInt(e.key, e.number);
  }
}

constexpr ListEntry Msg(std::int32_t key, std::int32_t id) { return {key, id, nullptr, false, 0}; }
constexpr ListEntry Tr(std::int32_t key, const char* text) { return {key, -1, text, true, 0}; }
constexpr ListEntry Raw(std::int32_t key, const char* text) { return {key, -1, text, false, 0}; }
constexpr ListEntry Num(std::int32_t key, std::int32_t number) { return {key, -1, nullptr, false, number}; }

const char* const kDistanceUnits[] = {"mm", "cm", "m", "km", "inches", "feet", "miles"};

// log2 of a power-of-two size less an offset, as the size choices show it.
std::int32_t SizeChoice(std::int32_t size, int offset) {
  if (size <= 0) return 0;
  return static_cast<std::int32_t>(std::log2(static_cast<double>(size))) - offset;
}
// 2^(choice + offset); false for a choice whose size does not fit.
bool ChoiceSize(std::int32_t choice, int offset, std::int32_t& size) {
  const int exponent = choice + offset;
  if (choice < 0 || exponent > 30) return false;
  size = std::int32_t{1} << exponent;
  return true;
}

// Documents of kind 2 leave out the cube and the outside blending choices;
// without a database no document restricts them.
bool IsDocumentKind2(const CdnDatabase* database) { return database && database->GetDocumentKind() == 2; }

#define DN_COPY(Name) to.Set##Name(from.Get##Name());
void CopyGroup(std::int32_t id, const CdnPreferences& from, CdnPreferences& to) {
  switch (id - 2000000) {
    case 2: DN_COPY(JPEGQuality) DN_COPY(JPEGOptimize) DN_COPY(JPEGProgressive) DN_COPY(JPEGSmoothing) break;
    case 3: DN_COPY(PNGCompression) DN_COPY(PNGInterlace) break;
    case 4: DN_COPY(TGACompression) break;
    case 5: DN_COPY(TIFFCompression) DN_COPY(TIFFStrip) DN_COPY(UseEnblend) DN_COPY(MultiTiff) break;
    case 6: DN_COPY(VE3VQuality) DN_COPY(VE3VGeometryQuality) break;
    case 8: DN_COPY(FormatGroupFlag) break;
    case 9: DN_COPY(GpuPanoRendering) break;
    default: break;
  }
}

// One macro per preference, laid out as a table.
// clang-format off
// The group an import in file mode 1 keeps from the old live set.
void CopyImportScope(std::int32_t scope, const CdnPreferences& from, CdnPreferences& to) {
  switch (scope) {
    case 2:
      DN_COPY(2DTextureSize) DN_COPY(3DTextureSize) DN_COPY(BorderSize) DN_COPY(BlendingFactor)
      DN_COPY(Equalization) DN_COPY(DisplayDistortion) DN_COPY(MoveAsFrame) DN_COPY(DisplayGrid)
      DN_COPY(GridStep) DN_COPY(InteractiveColor) DN_COPY(GridColor) DN_COPY(SelectedFrameColor)
      DN_COPY(StitchedFrameColor) DN_COPY(ForceStitchedFrameColor) DN_COPY(ManualStitchedFrameColor)
      DN_COPY(ThumbnailsSize) DN_COPY(MaxThumbnailsSize) DN_COPY(PermanentImageInfo)
      DN_COPY(BlendingSoftware) DN_COPY(WorkingDir) DN_COPY(CleanTmpDirOnExit) DN_COPY(Display32BitsHDR)
      DN_COPY(ExposureStep) DN_COPY(FormatGroupFlag) DN_COPY(NbShotToCalibrateFisheye)
      DN_COPY(GpuPanoRendering) DN_COPY(GpuUseCompression)
      break;
    case 1:
      DN_COPY(ActiveHandleColor) DN_COPY(CameraColor) DN_COPY(LocatorColor) DN_COPY(MarkerColor)
      DN_COPY(ToolColor) DN_COPY(XAxisColor) DN_COPY(YAxisColor) DN_COPY(ZAxisColor)
      DN_COPY(WireframeColor) DN_COPY(ConstraintColor) DN_COPY(RulerColor) DN_COPY(MagnifierEnable)
      DN_COPY(MagnifierSize) DN_COPY(MagnifierZoom) DN_COPY(HighResidual) DN_COPY(LowResidual)
      DN_COPY(TextureEditor) DN_COPY(UpAxis) DN_COPY(ProgressiveCalibration) DN_COPY(LockAtNearestCam)
      DN_COPY(InvertZoomWheel) DN_COPY(FreeOrbit) DN_COPY(ManipSize) DN_COPY(ManipLineSize)
      DN_COPY(ImagePlaneSize) DN_COPY(SplatDrawMode) DN_COPY(AntiAliasing) DN_COPY(ExtraDisplayFlag)
      DN_COPY(DrawAxis) DN_COPY(GLPointSize) DN_COPY(GLLineSize) DN_COPY(TextureCompression)
      DN_COPY(TextureCacheSize) DN_COPY(MaxExtractTextureSize) DN_COPY(UnfoldTextureUsed)
      DN_COPY(PreSortTexShots) DN_COPY(DegreesPerTexture) DN_COPY(EdgeAngle) DN_COPY(SnappingTolerance)
      DN_COPY(DistMeasurementUnits) DN_COPY(AngleMeasurementUnits) DN_COPY(MeasurementNbDecimals)
      break;
    case 5:
      DN_COPY(ObjectTextureSize) DN_COPY(HighlightColor) DN_COPY(VerticalPolygonColor)
      break;
    default: break;
  }
}
#undef DN_COPY

// Change codes of the scene-graph preferences that differ between the sets.
void CollectSceneGraphChanges(const CdnPreferences& now, const CdnPreferences& old,
                              std::set<std::int32_t>& codes) {
#define DN_SG(code, Name) \
  if (!(now.Get##Name() == old.Get##Name())) codes.insert(code);
  DN_SG(0, ActiveHandleColor) DN_SG(1, CameraColor) DN_SG(2, LocatorColor) DN_SG(3, MarkerColor)
  DN_SG(4, GuidingLinesColor) DN_SG(5, ToolColor) DN_SG(6, XAxisColor) DN_SG(7, YAxisColor)
  DN_SG(8, ZAxisColor) DN_SG(9, WireframeColor) DN_SG(10, MultiAxisColor) DN_SG(11, ConstraintColor)
  DN_SG(12, RulerColor) DN_SG(13, MagnifierEnable) DN_SG(14, MagnifierSize) DN_SG(15, MagnifierZoom)
  DN_SG(16, TextureEditor) DN_SG(17, WorkingDir) DN_SG(18, UpAxis) DN_SG(19, EdgeAngle)
  DN_SG(20, SnappingTolerance) DN_SG(21, QuickZoomFactor) DN_SG(22, CleanTmpDirOnExit)
  DN_SG(23, Display32BitsHDR) DN_SG(24, ExposureStep) DN_SG(25, LockAtNearestCam)
  DN_SG(26, InvertZoomWheel) DN_SG(27, FreeOrbit) DN_SG(28, ProgressiveCalibration)
  DN_SG(29, HighResidual) DN_SG(30, LowResidual) DN_SG(31, ManipSize) DN_SG(32, ManipLineSize)
  DN_SG(33, SplatDrawMode) DN_SG(34, ImagePlaneSize) DN_SG(35, TextureProxySize) DN_SG(36, AntiAliasing)
  DN_SG(37, ExtraDisplayFlag) DN_SG(38, GLPointSize) DN_SG(38, GLLineSize) DN_SG(39, TextureCacheSize)
  DN_SG(40, TextureCompression) DN_SG(41, DraftMeshDisplay) DN_SG(42, MeshThickness)
  DN_SG(43, MaxExtractTextureSize) DN_SG(44, UnfoldTextureUsed) DN_SG(45, PreSortTexShots)
  DN_SG(46, DegreesPerTexture) DN_SG(47, DistMeasurementUnits) DN_SG(48, AngleMeasurementUnits)
  DN_SG(49, MeasurementNbDecimals)
#undef DN_SG
}
// clang-format on

bool ProxyDiffers(const CdnPreferences& a, const CdnPreferences& b) {
  return a.GetProxyAuthentication() != b.GetProxyAuthentication() ||
         a.GetProxyAutomaticDetection() != b.GetProxyAutomaticDetection() ||
         a.GetProxyAutomaticScript() != b.GetProxyAutomaticScript() ||
         !(a.GetProxyAutomaticScriptAddress() == b.GetProxyAutomaticScriptAddress()) ||
         !(a.GetProxyLogin() == b.GetProxyLogin()) || !(a.GetProxyPasswd() == b.GetProxyPasswd()) ||
         a.GetProxyServer() != b.GetProxyServer() || !(a.GetProxyServerAddress() == b.GetProxyServerAddress()) ||
         a.GetProxyServerPort() != b.GetProxyServerPort();
}

// Publishes a notifier of the kind when the condition holds.
template <class Notifier> void PublishIf(bool condition) {
  if (!condition) return;
  Notifier notifier;
  CdnPublisher::Publish(&notifier);
}

void SetCacheShare(std::int32_t cacheSize) {
  GetCacheManager().SetMemoryPercentage(static_cast<std::int32_t>(cacheSize * 0.8));
}

// The note strings in selector order.
CdnString GetNote(const CdnPreferences& p, std::int32_t selector) {
  switch (selector) {
    case 0: return p.GetNoteArtist();
    case 1: return p.GetNoteAuthor();
    case 2: return p.GetNoteCopyright();
    case 3: return p.GetNoteCreationDate();
    case 4: return p.GetNoteDescription();
    case 5: return p.GetNoteFullName();
    case 6: return p.GetNoteSoftware();
    case 7: return p.GetNoteURLLink();
    default: return CdnString();
  }
}
void SetNote(CdnPreferences& p, std::int32_t selector, const CdnString& text) {
  switch (selector) {
    case 0: p.SetNoteArtist(text); break;
    case 1: p.SetNoteAuthor(text); break;
    case 2: p.SetNoteCopyright(text); break;
    case 3: p.SetNoteCreationDate(text); break;
    case 4: p.SetNoteDescription(text); break;
    case 5: p.SetNoteFullName(text); break;
    case 6: p.SetNoteSoftware(text); break;
    case 7: p.SetNoteURLLink(text); break;
    default: break;
  }
}

}  // namespace

CdnPreferencesKernel::CdnPreferencesKernel() = default;

CdnPreferencesKernel::~CdnPreferencesKernel() = default;

void CdnPreferencesKernel::RegisterIds() {
  RegisterItemRanges(kDialogLow, kDialogHigh, kDataLow, kDataHigh, kCommandLow, kCommandHigh);
}

void CdnPreferencesKernel::LoadPreferences(const QString&, const QString&) {
  m_edited.SetOrganization(m_live.GetOrganization());
  m_live.LoadSettings();
  m_edited.LoadSettings();
}

CdnSettingsStatus CdnPreferencesKernel::SavePreferences(const QString&, const QString&) {
  return m_live.SaveSettings();
}

void CdnPreferencesKernel::SetupImageSaver(CdnImageSaver* saver) {
  if (auto* jpeg = dynamic_cast<CdnJPGSaver*>(saver)) {
    jpeg->SetQuality(m_live.GetJPEGQuality());
    jpeg->SetOptimize(m_live.GetJPEGOptimize());
    jpeg->SetProgressive(m_live.GetJPEGProgressive());
    jpeg->SetSmoothing(m_live.GetJPEGSmoothing());
  } else if (auto* png = dynamic_cast<CdnPNGSaver*>(saver)) {
    png->SetCompression(m_live.GetPNGCompression());
    png->SetInterlace(m_live.GetPNGInterlace());
  } else if (auto* tga = dynamic_cast<CdnTGASaver*>(saver)) {
    tga->SetCompression(m_live.GetTGACompression());
  } else if (auto* tiff = dynamic_cast<CdnTIFFSaver*>(saver)) {
    tiff->SetCompression(m_live.GetTIFFCompression());
  }
}

std::array<double, 3> CdnPreferencesKernel::GetUpAxisVector() const {
  switch (m_live.GetUpAxis()) {
    case 0: return {1, 0, 0};
    case 1: return {0, 1, 0};
    case 3: return {-1, 0, 0};
    case 4: return {0, -1, 0};
    case 5: return {0, 0, -1};
    default: return {0, 0, 1};
  }
}

void CdnPreferencesKernel::Warn(const CdnString& title, const CdnString& text) {
  if (m_warningHandler) {
    m_warningHandler(title, text);
  } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox::warning(QApplication::activeWindow(), title.ToQString(), text.ToQString(), QMessageBox::Ok);
  } else {
    CdnReport("%s: %s\n", title.ToUtf8().c_str(), text.ToUtf8().c_str());
  }
}

// ---- data items -----------------------------------------------------------

void CdnPreferencesKernel::ExecuteCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  m_modified = true;
  if (!StoreItem(record)) return;
  if (id >= kFirstImageFormatItem && id <= kLastImageFormatItem) {
    RefreshItem(id, id == kSelectedIdsItem ? kRefreshValue : kRefreshEverything);
    for (std::int32_t command = kFirstResetCommand; command <= kClearSelectedIdsCommand; ++command)
      RefreshCommand(command, kRefreshEverything);
  }
  if (id >= kFirstButtonItem && id <= kLastButtonItem) m_modified = false;
  RefreshItem(kFirstButtonItem);
  if (id != kSelectedIdsItem) RefreshItem(id);
  // A note edit makes every pending edit live at once.
  if (id >= kNoteSelectorItem && id <= kLastNoteItem) m_live = m_edited;
}

bool CdnPreferencesKernel::StoreItem(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  CdnPreferences& e = m_edited;
  if (StoreRow(kColourRows, id, e, record.GetColour()) || StoreRow(kCheckRows, id, e, record.IsChecked()) ||
      StoreRow(kRealRows, id, e, record.GetDoubleValue()) || StoreRow(kTextRows, id, e, record.GetText()) ||
      StoreRow(kChoiceRows, id, e, record.GetIntValue())) {
    if (id == kDistanceUnitsItem) RefreshItem(kDistanceUnitNameItem);
    return true;
  }
  if (const IntRow* row = FindExtendedRow(kIntRows, id)) {
    std::int32_t value = record.GetIntValue();
    if (row->refuse && (value < row->minimum || value > row->maximum)) {
      const CdnString label = row->labelMessage >= 0 ? PreferenceText(row->labelMessage) : Translate(row->label);
      CdnDataRejectedNotifier rejected(record);
      if (row->maximum == kNoMax)
        rejected.SetMinIntMessage(label, row->minimum);
      else
        rejected.SetIntRangeMessage(label, row->minimum, row->maximum);
      Publish(&rejected);
      return false;
    }
    if (row->clamp) value = std::clamp(value, row->minimum, row->maximum);
    (e.*row->row.set)(value);
    if (id == kCacheSizeItem) RefreshItem(kCacheBudgetItem);
    return true;
  }
  if (const RealRangeRow* row = FindExtendedRow(kRealRangeRows, id)) {
    const double value = record.GetDoubleValue();
    const bool inRange = row->above ? value > row->minimum : value >= row->minimum && value <= row->maximum;
    if (!inRange) {
      CdnDataRejectedNotifier rejected(record);
      if (row->above)
        rejected.SetAboveMessage(PreferenceText(row->labelMessage), row->minimum);
      else
        rejected.SetRangeMessage(PreferenceText(row->labelMessage), row->minimum, row->maximum);
      Publish(&rejected);
      return false;
    }
    (e.*row->row.set)(value);
    return true;
  }

  switch (id - 2000000) {
    case 13: m_fileMode = record.GetParameter(); break;
    case 28: e.SetLensToLoadPath(record.GetText()); break;
    case 29:
      e.SetAutoLoadLens(record.IsChecked());
      RefreshItem(kLensToLoadPathItem);
      break;
    case 30:
    case 32: {
      std::int32_t size = 0;
      if (ChoiceSize(record.GetIntValue(), id == k3DTextureSizeItem ? 7 : 6, size)) {
        if (id == k3DTextureSizeItem)
          e.Set3DTextureSize(size);
        else
          e.Set2DTextureSize(size);
      }
      break;
    }
    case 53: e.SetCylindricalPreviewMode(record.GetIntValue()); break;
    case 55: e.SetSphericalPreviewMode(record.GetIntValue()); break;
    case 103: ChangeWorkingDir(record.GetText()); break;
    case 104: RefreshItem(kCleanTmpDirItem); break;
    case 108: e.SetCleanTmpDirOnExit(record.IsChecked()); break;
    case 113:
      e.SetSynchroOnLeave(record.IsChecked());
      e.SetSynchroOnSave(!record.IsChecked());
      RefreshItem(kSynchroOnSaveItem);
      break;
    case 114:
      e.SetSynchroOnLeave(!record.IsChecked());
      e.SetSynchroOnSave(record.IsChecked());
      RefreshItem(kSynchroOnLeaveItem);
      break;
    case 115: e.SetManipLineSize(record.GetParameter()); break;
    case 116: e.SetManipSize(record.GetParameter()); break;
    case 154: m_live.SetShowThumbnailsAtLoad(record.IsChecked()); break;
    case 158:
      e.SetProxyAutomaticScript(record.IsChecked());
      RefreshItem(kProxyScriptAddressItem);
      break;
    case 159: e.SetProxyAutomaticScriptAddress(record.GetText()); break;
    case 160:
      e.SetProxyServer(record.IsChecked());
      for (int n : {161, 162, 163})
        RefreshItem(Item(n));
      break;
    case 161: e.SetProxyServerAddress(record.GetText()); break;
    case 163:
      e.SetProxyAuthentication(record.IsChecked());
      RefreshItem(kProxyLoginItem);
      RefreshItem(kProxyPasswordItem);
      break;
    case 164: e.SetProxyLogin(record.GetText()); break;
    case 165: e.SetProxyPasswd(record.GetText()); break;
    case 173: e.SetJPEGProgressive(record.IsChecked()); break;
    case 178: e.SetTIFFCompression(std::clamp(record.GetParameter(), 0, 2)); break;
    case 179: e.SetTIFFStrip(record.IsChecked()); break;
    case 180:
      e.SetMultiTiff(record.IsChecked());
      RefreshItem(kTiffStripItem);
      RefreshItem(kUseEnblendItem);
      break;
    case 183: m_selectedIds = record.HasValueList() ? record.GetValueList() : std::vector<std::int32_t>(); break;
    case 190:
      e.SetUseEnblend(record.IsChecked());
      RefreshItem(kTiffStripItem);
      break;
    case 193: {
      static constexpr std::int32_t kSizes[] = {25, 50, 100, 200};
      const std::int32_t choice = record.GetIntValue();
      e.SetObjectTextureSize(choice >= 0 && choice <= 3 ? kSizes[choice] : 0);
      break;
    }
    case 198:
      m_noteSelector = record.GetIntValue();
      RefreshItem(kSelectedNoteItem);
      break;
    case 200: SetNote(e, m_noteSelector, record.GetText()); break;
    default: break;
  }
  return true;
}

void CdnPreferencesKernel::ChangeWorkingDir(const CdnString& requested) {
  static const CdnString kSubFolder(u"Zelvo PindleTemp");
  CdnString path = requested;
  if (requested.IsEmpty() || !CdnFileSpec(requested).Exists()) {
    path = m_edited.GetWorkingDir();
  } else if (path.Find(kSubFolder) < 0) {
    if (path[path.GetLength() - 1] != u'/') path += u'/';
    path += kSubFolder;
  }
  if (HasFreeDiskSpace(path, kWorkingDirMinMegabytes)) {
    m_edited.SetWorkingDir(path);
    GetTempDirectory(true);
  } else {
    Warn(CdnString(u"Low Disk Space"), CdnString(u"You need at least 200Mo on the disk you set the new working dir."));
  }
  RefreshItem(kCleanTmpDirItem);
}

void CdnPreferencesKernel::UpdateCommand(CdnDataControl& record) { QueryItem(record); }

void CdnPreferencesKernel::QueryItem(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  CdnPreferences& e = m_edited;
  if (const auto* row = FindRow(kColourRows, id)) return record.SetColour((e.*row->get)());
  if (const auto* row = FindRow(kCheckRows, id)) return record.SetChecked((e.*row->get)());
  if (const auto* row = FindRow(kRealRows, id)) return record.SetDoubleValue((e.*row->get)());
  if (const auto* row = FindRow(kTextRows, id)) return record.SetText((e.*row->get)());
  if (const auto* row = FindRow(kChoiceRows, id)) return record.SetChoice((e.*row->get)());
  if (const IntRow* row = FindExtendedRow(kIntRows, id)) {
    record.SetIntValue((e.*row->row.get)());
    if (row->showRange) record.SetIntRange(row->minimum, row->maximum);
    if (id == kProxyServerPortItem) record.SetEnabled(e.GetProxyServer());
    return;
  }
  if (const RealRangeRow* row = FindExtendedRow(kRealRangeRows, id)) return record.SetDoubleValue((e.*row->row.get)());

  switch (id - 2000000) {
    case 12:
      record.SetText(m_preferencesFilePath);
      record.SetEnabled(false);
      break;
    case 13:
      record.SetChoice(m_fileMode);
      record.SetEnabled(!(m_fileMode == 1 && m_importScope == 0));
      break;
    case 28:
      record.SetText(e.GetLensToLoadPath());
      record.SetEnabled(e.GetAutoLoadLens());
      break;
    case 29: record.SetChecked(e.GetAutoLoadLens()); break;
    case 30: record.SetChoice(SizeChoice(e.Get3DTextureSize(), 7)); break;
    case 31: FillList(record, {Num(0, 128), Num(1, 256), Num(2, 512), Num(3, 1024)}); break;
    case 32: record.SetChoice(SizeChoice(e.Get2DTextureSize(), 6)); break;
    case 33: FillList(record, {Msg(0, 2000004), Msg(1, 2000005), Msg(2, 2000006)}); break;
    case 37: {
      // Megabytes of the cache budget at the edited share, scaled from the
      // current budget; a live share of 0 has no budget to scale from.
      const std::int32_t live = m_live.GetCacheSize();
      const double budget =
          live > 0 ? static_cast<double>(e.GetCacheSize()) / live * GetCacheManager().GetBudget() : 0.0;
      record.SetIntValue(static_cast<std::int32_t>(budget / 1048576.0));
      record.SetReadOnly(true);
      break;
    }
    case 51: FillList(record, {Msg(9, 2000046), Msg(6, 2000047), Msg(8, 2000048)}); break;
    case 52: FillList(record, {Msg(0, 2000034), Msg(1, 2000035)}); break;
    case 53:
      e.SetCylindricalPreviewMode(0);
      record.SetChoice(0);
      record.SetEnabled(false);
      break;
    case 54: FillList(record, {Msg(0, 2000034), Msg(1, 2000036)}); break;
    case 55:
      record.SetChoice(e.GetSphericalPreviewMode());
      record.SetEnabled(false);
      break;
    case 57:
      if (IsDocumentKind2(GetDatabase()))
        FillList(record, {Tr(6, "Cylindrical"), Tr(8, "Spherical")});
      else
        FillList(record, {Msg(7, 2000050), Tr(6, "Cylindrical"), Tr(8, "Spherical")});
      break;
    case 59: FillList(record, {Msg(1, 2000004), Msg(2, 2000005), Msg(3, 2000006)}); break;
    case 63:
      FillList(record, {Msg(2, 2000039), Msg(1, 2000040), Msg(3, 2000041), Msg(4, 2000042), Msg(7, 2000043),
                        Msg(8, 2000044), Msg(9, 2000045)});
      break;
    case 65:
      if (IsDocumentKind2(GetDatabase()))
        FillList(record, {Msg(0, 2000054), Msg(1, 2000056)});
      else
        FillList(record, {Msg(0, 2000054), Msg(1, 2000056), Msg(2, 2000057), Msg(3, 2000055)});
      break;
    case 67:
      record.SetEnabled(m_modified);
      record.SetChecked(true);
      break;
    case 68:
    case 69:
      record.SetEnabled(true);
      record.SetChecked(true);
      break;
    case 80: FillList(record, {Tr(512, "Small"), Tr(1024, "Medium"), Tr(2048, "Large"), Tr(9999, "Maximum")}); break;
    case 103:
      record.SetText(e.GetWorkingDir());
      record.SetReadOnly(true);
      break;
    case 104:
      record.SetChecked(true);
      RefreshItem(kCleanTmpDirItem);
      break;
    case 106:
      FillList(record, {Raw(0, "X"), Raw(1, "Y"), Raw(2, "Z"), Raw(3, "-X"), Raw(4, "-Y"), Raw(5, "-Z")});
      break;
    case 108: {
      const bool ownFolder = !(e.GetWorkingDir() == GetTempDirectory(false));
      record.SetEnabled(ownFolder);
      record.SetChecked(ownFolder && e.GetCleanTmpDirOnExit());
      break;
    }
    case 113: record.SetChecked(e.GetSynchroOnLeave()); break;
    case 114: record.SetChecked(e.GetSynchroOnSave()); break;
    case 115: record.SetChoice(e.GetManipLineSize()); break;
    case 116: record.SetChoice(e.GetManipSize()); break;
    case 118: FillList(record, {Num(0, 256), Num(1, 512), Num(2, 1024), Num(3, 2048)}); break;
    case 120: FillList(record, {Tr(0, "Static"), Tr(1, "Dynamic")}); break;
    case 122: FillList(record, {Num(10, 10), Num(25, 25), Num(50, 50), Num(75, 75), Num(100, 100)}); break;
    case 134:
      FillList(record, {Raw(0, "mm"), Raw(1, "cm"), Raw(2, "m"), Raw(3, "km"), Raw(4, "inches"), Raw(5, "feet"),
                        Raw(6, "miles")});
      break;
    case 135: {
      const std::int32_t unit = e.GetDistMeasurementUnits();
      record.SetText(CdnString(unit >= 0 && unit <= 6 ? kDistanceUnits[unit] : "m"));
      record.SetReadOnly(true);
      break;
    }
    case 137: FillList(record, {Raw(7, "rad"), Raw(8, "deg"), Raw(9, "gr")}); break;
    case 139: FillList(record, {Num(0, 0), Num(1, 1), Num(2, 2), Num(3, 3), Num(4, 4), Num(5, 5)}); break;
    case 149:
      record.SetDoubleValue(e.GetHDRExpositionStep());
      record.SetReadOnly(true);
      break;
    case 150:
    case 151:
    case 152:
    case 153: {
      const std::int32_t values[] = {e.GetHDRMagnifierSize(), e.GetHDRMagnifierZoom(), e.GetHDRMagnifierToneMapSize(),
                                     e.GetHDRDisplayMode()};
      record.SetIntValue(values[id - kHdrMagnifierSizeItem]);
      record.SetReadOnly(true);
      break;
    }
    case 154: record.SetChecked(m_live.GetShowThumbnailsAtLoad()); break;
    case 155:
      FillList(record, {Tr(1, "Default"), Tr(2, "Planwick 2010"), Tr(3, "Elmira 2011"), Tr(4, "TORVEK 2010")});
      break;
    case 158: record.SetChecked(e.GetProxyAutomaticScript()); break;
    case 159:
      record.SetText(e.GetProxyAutomaticScriptAddress());
      record.SetEnabled(e.GetProxyAutomaticScript());
      break;
    case 160: record.SetChecked(e.GetProxyServer()); break;
    case 161:
      record.SetText(e.GetProxyServerAddress());
      record.SetEnabled(e.GetProxyServer());
      break;
    case 163:
      record.SetChecked(e.GetProxyAuthentication());
      record.SetEnabled(e.GetProxyServer());
      break;
    case 164:
      record.SetText(e.GetProxyLogin());
      record.SetEnabled(e.GetProxyAuthentication());
      break;
    case 165:
      record.SetText(e.GetProxyPasswd());
      record.SetEnabled(e.GetProxyAuthentication());
      break;
    case 173:
      if (!m_progressiveAllowed) e.SetJPEGProgressive(false);
      record.SetChecked(e.GetJPEGProgressive());
      record.SetEnabled(m_progressiveAllowed);
      break;
    case 178: record.SetChoice(e.GetTIFFCompression()); break;
    case 179:
      if (e.GetMultiTiff()) {
        e.SetTIFFStrip(true);
        record.SetChecked(true);
        record.SetEnabled(false);
      } else {
        record.SetChecked(e.GetTIFFStrip());
        record.SetEnabled(m_stripAllowed);
      }
      break;
    case 180:
      record.SetChecked(e.GetMultiTiff());
      record.SetEnabled(m_multiTiffAllowed);
      break;
    case 183:
      record.ClearValueList();
      for (std::int32_t selected : m_selectedIds)
        record.AddListValue(selected);
      break;
    case 184:
      record.ResetNamedValues();
      for (const auto& [key, name] : m_catalogue)
        record.SetNamedString(key, name);
      break;
    case 190: {
      const bool possible = !e.GetBlendingSoftware().IsEmpty() && e.GetMultiTiff() && m_multiTiffAllowed;
      if (!possible) e.SetUseEnblend(false);
      record.SetChecked(e.GetUseEnblend());
      record.SetEnabled(possible);
      break;
    }
    case 193: {
      int choice = 0;
      switch (e.GetObjectTextureSize()) {
        case 50:
        case 1024: choice = 1; break;
        case 100:
        case 2048: choice = 2; break;
        case 200:
        case 4096: choice = 3; break;
        default: choice = 0; break;
      }
      record.SetChoice(choice);
      break;
    }
    case 194: FillList(record, {Msg(0, 2000030), Msg(1, 2000031), Msg(2, 2000032), Msg(3, 2000033)}); break;
    case 198: record.SetChoice(m_noteSelector); break;
    case 199:
      FillList(record, {Msg(0, 2000022), Msg(1, 2000023), Msg(2, 2000024), Msg(3, 2000025), Msg(4, 2000026),
                        Msg(5, 2000027), Msg(6, 2000028), Msg(7, 2000029)});
      break;
    case 200: record.SetText(GetNote(e, m_noteSelector)); break;
    default: break;
  }
}

// ---- command items --------------------------------------------------------

void CdnPreferencesKernel::ExecuteConditional(CdnDataControl& record) {
  switch (record.GetCommandId() - 2000000) {
    case 212: ResetJPEGOptions(); break;
    case 213: ResetPNGOptions(); break;
    case 214: ResetTGAOptions(); break;
    case 215: ResetTIFFOptions(); break;
    case 216: ResetVE3VOptions(); break;
    case 217: ClearSelectedIds(); break;
    case 218: SelectAllIds(); break;
    default: break;
  }
}

void CdnPreferencesKernel::UpdateConditional(CdnDataControl& record) {
  const CdnPreferences& e = m_edited;
  bool enabled = false;
  switch (record.GetCommandId() - 2000000) {
    case 212:
      enabled = e.GetJPEGQuality() != 85 || e.GetJPEGOptimize() || e.GetJPEGProgressive() || e.GetJPEGSmoothing() != 0;
      break;
    case 213: enabled = e.GetPNGCompression() != 6 || e.GetPNGInterlace(); break;
    case 214: enabled = e.GetTGACompression(); break;
    case 215:
      enabled = e.GetTIFFCompression() != 0 || !e.GetTIFFStrip() || e.GetUseEnblend() || e.GetMultiTiff();
      break;
    case 216: enabled = e.GetVE3VQuality() != 75 || e.GetVE3VGeometryQuality() != 100; break;
    case 217: enabled = !m_selectedIds.empty(); break;
    case 218: enabled = true; break;
    default: return;
  }
  record.SetEnabled(enabled);
}

void CdnPreferencesKernel::ResetJPEGOptions() {
  m_edited.SetJPEGQuality(85);
  m_edited.SetJPEGOptimize(false);
  m_edited.SetJPEGProgressive(false);
  m_edited.SetJPEGSmoothing(0);
  for (int n : {171, 172, 173, 174, 212})
    RefreshItem(Item(n));
}

void CdnPreferencesKernel::ResetPNGOptions() {
  m_edited.SetPNGCompression(6);
  m_edited.SetPNGInterlace(false);
  for (int n : {175, 176, 213})
    RefreshItem(Item(n));
}

void CdnPreferencesKernel::ResetTGAOptions() {
  m_edited.SetTGACompression(false);
  for (int n : {177, 214})
    RefreshItem(Item(n));
}

void CdnPreferencesKernel::ResetTIFFOptions() {
  m_edited.SetTIFFCompression(0);
  m_edited.SetTIFFStrip(true);
  m_edited.SetUseEnblend(false);
  m_edited.SetMultiTiff(false);
  for (int n : {178, 179, 215})
    RefreshItem(Item(n));
}

void CdnPreferencesKernel::ResetVE3VOptions() {
  m_edited.SetVE3VQuality(75);
  m_edited.SetVE3VGeometryQuality(100);
  for (int n : {181, 182, 216})
    RefreshItem(Item(n));
}

void CdnPreferencesKernel::ClearSelectedIds() {
  m_selectedIds.clear();
  for (int n : {183, 217})
    RefreshItem(Item(n));
}

void CdnPreferencesKernel::SelectAllIds() {
  m_selectedIds.clear();
  for (const auto& entry : m_catalogue)
    m_selectedIds.push_back(entry.first);
  for (int n : {183, 217})
    RefreshItem(Item(n));
}

// ---- dialog items ---------------------------------------------------------

void CdnPreferencesKernel::CommitItem(std::int32_t itemId) {
  if (itemId <= kDialogLow || itemId >= kDialogHigh) return;
  if (itemId == kWholeSetGroup)
    CommitWholeSet();
  else
    CopyGroup(itemId, m_edited, m_live);
  PublishIf<CdnPreferencesOptionsNotifier>(true);
  SavePreferencesFile();
}

void CdnPreferencesKernel::BeginItem(std::int32_t itemId) {
  if (itemId == kWholeSetGroup) {
    m_edited = m_live;
    m_noteSelector = 0;
  } else {
    CopyGroup(itemId, m_live, m_edited);
  }
}

void CdnPreferencesKernel::CommitWholeSet() {
  const CdnPreferences& now = m_edited;
  const CdnPreferences& old = m_live;
  const bool textures3D =
      now.Get3DTextureSize() != old.Get3DTextureSize() || now.GetEqualization() != old.GetEqualization();
  const bool textures2D = now.Get2DTextureSize() != old.Get2DTextureSize();
  if (now.GetCacheSize() != old.GetCacheSize()) SetCacheShare(now.GetCacheSize());
  CdnSgPrefsChangeNotifier sceneGraph;
  CollectSceneGraphChanges(now, old, sceneGraph.GetCodes());
  const bool livePreview = now.GetLivePreviewSize() != old.GetLivePreviewSize();
  const bool gpu = now.GetGpuUseCompression() != old.GetGpuUseCompression();
  const bool proxy = ProxyDiffers(now, old);
  const bool transparency = now.GetObjectTransparency() != old.GetObjectTransparency();
  const bool objectTexture = now.GetObjectTextureSize() != old.GetObjectTextureSize();
  if (!(now.GetWorkingDir() == old.GetWorkingDir())) {
    SetTempDirectory(now.GetWorkingDir());
    GetTempDirectory(true);
  }
  m_live = m_edited;

  if (!sceneGraph.GetCodes().empty()) Publish(&sceneGraph);
  PublishIf<CdnLivePreviewPrefsChangeNotifier>(livePreview);
  PublishIf<CdnGpuPrefsChangeNotifier>(gpu);
  PublishIf<Cdn3DTexturePrefsChangeNotifier>(textures3D);
  PublishIf<Cdn2DTexturePrefsChangeNotifier>(textures2D);
  PublishIf<CdnObjectTexturePrefsChangeNotifier>(objectTexture);
  PublishIf<CdnObjectTransparencyPrefsChangeNotifier>(transparency);
  PublishIf<CdnProxyPrefsChangeNotifier>(proxy);
  PublishIf<Cdn2DPrefsChangeNotifier>(true);
  PublishIf<Cdn3DPrefsChangeNotifier>(true);
}

// ---- preferences document -------------------------------------------------

bool CdnPreferencesKernel::WriteDocumentWithRetries() {
  bool changed = false;
  for (int attempt = 0; attempt < kMaxSaveAttempts; ++attempt) {
    if (m_preferencesFilePath.IsEmpty()) return changed;
    if (m_live.WritePreferencesDocument(m_preferencesFilePath)) return changed;
    CdnPreferencesSaveImpossibleNotifier failed(m_preferencesFilePath);
    Publish(&failed);
    // The same path (a cancelled file dialog) or none means the user gave up.
    if (failed.GetPath().IsEmpty() || failed.GetPath() == m_preferencesFilePath) return changed;
    m_preferencesFilePath = failed.GetPath();
    changed = true;
  }
  return changed;
}

void CdnPreferencesKernel::SavePreferencesFile() {
  if (!WriteDocumentWithRetries()) return;
  RefreshItem(kPreferencesFileItem);
  PublishIf<CdnPreferencesNameChangedNotifier>(true);
}

void CdnPreferencesKernel::SetPreferencesFileName(const CdnString& path) {
  m_preferencesFilePath = path;
  WriteDocumentWithRetries();
  RefreshItem(kPreferencesFileItem);
  PublishIf<CdnPreferencesNameChangedNotifier>(true);
}

void CdnPreferencesKernel::OpenPreferencesFile(const CdnString& path) {
  if (m_fileMode == 2) {
    SetPreferencesFileName(path);
    return;
  }
  if (path == m_preferencesFilePath) return;
  CdnPreferences kept;
  kept.SetOrganization(m_live.GetOrganization());
  if (m_fileMode == 1) kept = m_live;
  const std::int32_t old2D = m_live.Get2DTextureSize();
  const std::int32_t old3D = m_live.Get3DTextureSize();
  const std::int32_t oldObject = m_live.GetObjectTextureSize();

  m_live.Reset();
  m_preferencesFilePath = path;
  m_live.ReadPreferencesDocument(path);
  switch (m_live.GetObjectTextureSize()) {
    case 512: m_live.SetObjectTextureSize(25); break;
    case 1024: m_live.SetObjectTextureSize(50); break;
    case 2048: m_live.SetObjectTextureSize(100); break;
    case 4096: m_live.SetObjectTextureSize(200); break;
    default: break;
  }
  if (m_fileMode == 1) CopyImportScope(m_importScope, kept, m_live);

  BeginItem(kWholeSetGroup);
  if (HasDataServer()) {
    RefreshItem(kPreferencesFileItem);
    for (std::int32_t id = kFirstPreferenceItem; id <= kLastPreferenceItem; ++id)
      RefreshItem(id);
  }
  SetCacheShare(m_live.GetCacheSize());

  PublishIf<CdnPreferencesNameChangedNotifier>(true);
  CdnSgPrefsChangeNotifier sceneGraph;
  for (std::int32_t code = 0; code <= 56; ++code)
    if (code != 23 && code != 24 && code != 27 && code != 52) sceneGraph.GetCodes().insert(code);
  Publish(&sceneGraph);
  PublishIf<Cdn2DTexturePrefsChangeNotifier>(old2D != m_live.Get2DTextureSize());
  PublishIf<Cdn3DTexturePrefsChangeNotifier>(old3D != m_live.Get3DTextureSize());
  PublishIf<CdnObjectTexturePrefsChangeNotifier>(oldObject != m_live.GetObjectTextureSize());
  PublishIf<Cdn2DPrefsChangeNotifier>(true);
  PublishIf<Cdn3DPrefsChangeNotifier>(true);
}

}  // namespace kernel_base
}  // namespace zp
