/*
 * Keeps two sets of preferences: the live one the program works with and an edited one behind the
 * dialog. BeginItem copies live to edited, StoreItem and QueryItem write and show single items,
 * largely through tables that pair an item id with its accessors, and CommitItem copies edited
 * back to live, publishes what changed and writes the preferences document. Opening a document
 * runs the other way: it replaces the live set first and then reloads the edited one from it.
 */
#include "kernel/base/CdnPreferencesKernel.h"

#include "catalog/generated/CatalogIds.h"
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
#include "preferences/CdnPreferenceItemIds.h"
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

// Ties an item id to a getter and a setter through member pointers, so that storing and showing
// the item need no case of their own. T has to match the accessors exactly: the getter returns it
// and the setter takes it by value.
template <class T> struct Row {
  std::int32_t id;
  T (CdnPreferences::*get)() const;
  void (CdnPreferences::*set)(T);
};
// Pastes the name onto Get and Set, so it must be spelt as in the accessors. A name may start with
// a digit, as 2DBackgroundColor does, because the pasted result is still a valid identifier.
#define DN_ROW(id, Name) \
  { id, &CdnPreferences::Get##Name, &CdnPreferences::Set##Name }

// Items that show and store one value of the edited set with no further rule.
const Row<CdnColour> kColourRows[] = {
    DN_ROW(kPref2DBackgroundColorItem, 2DBackgroundColor),
    DN_ROW(kPref3DBackgroundColorItem, 3DBackgroundColor),
    DN_ROW(kPref3DBackgroundColorTopItem, 3DBackgroundColorTop),
    DN_ROW(kPref3DBackgroundColorBottomItem, 3DBackgroundColorBottom),
    DN_ROW(kPrefObjectDefaultColorItem, ObjectDefaultColor),
    DN_ROW(kPrefObjectSelectedColorItem, ObjectSelectedColor),
    DN_ROW(kPrefInteractiveColorItem, InteractiveColor),
    DN_ROW(kPrefSelectedFrameColorItem, SelectedFrameColor),
    DN_ROW(kPrefStitchedFrameColorItem, StitchedFrameColor),
    DN_ROW(kPrefForceStitchedFrameColorItem, ForceStitchedFrameColor),
    DN_ROW(kPrefManualStitchedFrameColorItem, ManualStitchedFrameColor),
    DN_ROW(kPrefMultiAxisColorItem, MultiAxisColor),
    DN_ROW(kPrefGridColorItem, GridColor),
    DN_ROW(kPrefRenderBackgroundColorItem, RenderBackgroundColor),
    DN_ROW(kPrefActiveHandleColorItem, ActiveHandleColor),
    DN_ROW(kPrefCameraColorItem, CameraColor),
    DN_ROW(kPrefLocatorColorItem, LocatorColor),
    DN_ROW(kPrefLineColorItem, LineColor),
    DN_ROW(kPrefMarkerColorItem, MarkerColor),
    DN_ROW(kPrefGuidingLinesColorItem, GuidingLinesColor),
    DN_ROW(kPrefToolColorItem, ToolColor),
    DN_ROW(kPrefXAxisColorItem, XAxisColor),
    DN_ROW(kPrefYAxisColorItem, YAxisColor),
    DN_ROW(kPrefZAxisColorItem, ZAxisColor),
    DN_ROW(kPrefWireframeColorItem, WireframeColor),
    DN_ROW(kPrefConstraintColorItem, ConstraintColor),
    DN_ROW(kPrefRulerColorItem, RulerColor),
    DN_ROW(kPrefHighlightColorItem, HighlightColor),
    DN_ROW(kPrefVerticalPolygonColorItem, VerticalPolygonColor),
};
// Checks that enable, force or exclude another item are not listed here but have cases in
// StoreItem and QueryItem, for instance the multi-layer TIFF check and the two synchronisation
// checks.
const Row<bool> kCheckRows[] = {
    DN_ROW(kPrefUseExifFocalItem, UseExifFocal),
    DN_ROW(kPrefClearUndoBufferOnSaveItem, ClearUndoBufferOnSave),
    DN_ROW(kPrefDisplay32BitsHDRItem, Display32BitsHDR),
    DN_ROW(kPrefDisplayDistortionItem, DisplayDistortion),
    DN_ROW(kPrefMoveAsFrameItem, MoveAsFrame),
    DN_ROW(kPrefDisplayGridItem, DisplayGrid),
    DN_ROW(kPrefLookAtAfterStitchItem, LookAtAfterStitch),
    DN_ROW(kPrefLivePreviewDisplayItem, LivePreviewDisplay),
    DN_ROW(kPrefPermanentImageInfoItem, PermanentImageInfo),
    DN_ROW(kPrefPreFillDSRenderParamsItem, PreFillDSRenderParams),
    DN_ROW(kPrefFormatGroupFlagItem, FormatGroupFlag),
    DN_ROW(kPrefGpuLinearBlendItem, GpuLinearBlend),
    DN_ROW(kPrefGpuUseCompressionItem, GpuUseCompression),
    DN_ROW(kPrefUseStyleSheetItem, UseStyleSheet),
    DN_ROW(kPrefMagnifierEnableItem, MagnifierEnable),
    DN_ROW(kPrefProgressiveCalibrationItem, ProgressiveCalibration),
    DN_ROW(kPrefLockAtNearestCamItem, LockAtNearestCam),
    DN_ROW(kPrefInvertZoomWheelItem, InvertZoomWheel),
    DN_ROW(kPrefFreeOrbitItem, FreeOrbit),
    DN_ROW(kPrefModifierForCameraViewItem, ModifierForCameraView),
    DN_ROW(kPrefAntiAliasingItem, AntiAliasing),
    DN_ROW(kPrefExtraDisplayFlagItem, ExtraDisplayFlag),
    DN_ROW(kPrefDrawAxisItem, DrawAxis),
    DN_ROW(kPrefTextureCompressionItem, TextureCompression),
    DN_ROW(kPrefDisplayCamerasItem, DisplayCameras),
    DN_ROW(kPrefDisplayPointsItem, DisplayPoints),
    DN_ROW(kPrefDisplaySplatItem, DisplaySplat),
    DN_ROW(kPrefUnfoldTextureUsedItem, UnfoldTextureUsed),
    DN_ROW(kPrefPreSortTexShotsItem, PreSortTexShots),
    DN_ROW(kPrefProxyAutomaticDetectionItem, ProxyAutomaticDetection),
    DN_ROW(kPrefDraftMeshDisplayItem, DraftMeshDisplay),
    DN_ROW(kPrefJPEGOptimizeItem, JPEGOptimize),
    DN_ROW(kPrefPNGInterlaceItem, PNGInterlace),
    DN_ROW(kPrefTGACompressionItem, TGACompression),
};
// These reals are stored whatever their value; a real with limits belongs in kRealRangeRows, where
// StoreItem tests it.
const Row<double> kRealRows[] = {
    DN_ROW(kPrefExposureStepItem, ExposureStep), DN_ROW(kPrefHighResidualItem, HighResidual),
    DN_ROW(kPrefLowResidualItem, LowResidual),   DN_ROW(kPrefGLPointSizeItem, GLPointSize),
    DN_ROW(kPrefGLLineSizeItem, GLLineSize),     DN_ROW(kPrefMeshThicknessItem, MeshThickness),
};
// The note texts can be reached in two ways: through their own items here, and through the
// selected-note item, which goes by GetNote and SetNote. Both work on the same strings of the
// edited set.
const Row<CdnString> kTextRows[] = {
    DN_ROW(kPrefBlendingSoftwareItem, BlendingSoftware),
    DN_ROW(kPrefStyleSheetFileItem, StyleSheetFile),
    DN_ROW(kPrefTextureEditorItem, TextureEditor),
    DN_ROW(kPrefNoteArtistItem, NoteArtist),
    DN_ROW(kPrefNoteAuthorItem, NoteAuthor),
    DN_ROW(kPrefNoteCopyrightItem, NoteCopyright),
    DN_ROW(kPrefNoteCreationDateItem, NoteCreationDate),
    DN_ROW(kPrefNoteDescriptionItem, NoteDescription),
    DN_ROW(kPrefNoteFullNameItem, NoteFullName),
    DN_ROW(kPrefNoteSoftwareItem, NoteSoftware),
    DN_ROW(kPrefNoteURLLinkItem, NoteURLLink),
};
// Choices shown with SetChoice and written from the record's integer value.
const Row<std::int32_t> kChoiceRows[] = {
    DN_ROW(kPrefProofPreviewTypeItem, ProofPreviewType),
    DN_ROW(kPrefLivePreviewTypeItem, LivePreviewType),
    DN_ROW(kPrefLivePreviewSizeItem, LivePreviewSize),
    DN_ROW(kPrefInterpolationMethodItem, InterpolationMethod),
    DN_ROW(kPrefBlendingMethodItem, BlendingMethod),
    DN_ROW(kPrefGpuTileSizeItem, GpuTileSize),
    DN_ROW(kPrefUpAxisItem, UpAxis),
    DN_ROW(kPrefImagePlaneSizeItem, ImagePlaneSize),
    DN_ROW(kPrefSplatDrawModeItem, SplatDrawMode),
    DN_ROW(kPrefTextureProxySizeItem, TextureProxySize),
    DN_ROW(kPrefDistMeasurementUnitsItem, DistMeasurementUnits),
    DN_ROW(kPrefAngleMeasurementUnitsItem, AngleMeasurementUnits),
    DN_ROW(kPrefMeasurementNbDecimalsItem, MeasurementNbDecimals),
    DN_ROW(kPrefNavigationIndexItem, NavigationIndex),
};

// Integer items: an optional range shown, an optional clamp on writing and an
// optional refusal outside [minimum, maximum] with a label.
struct IntRow {
  // The bounds matter only to a row that sets one of the three flags. With none set, any integer
  // is stored and the 0, 0 in the table has no effect. StoreItem tests refuse before clamp.
  Row<std::int32_t> row;
  int minimum, maximum;
  bool showRange, clamp, refuse;
  // The label is needed by refusing rows alone, since it is used just for the rejection text. Such
  // a row must give either a message id or a literal label.
  std::int32_t labelMessage;  // -1: the literal label
  const char* label;
};
// The largest 32-bit signed value, so no integer exceeds it. StoreItem also compares a row's
// maximum with it to choose the rejection text that names the minimum alone.
constexpr int kNoMax = 2147483647;
// The flags decide what happens to a value out of range. A border size of 150 is refused and the
// former size stays, while a cache size of 150 is stored as 100 and one of 0 as 1.
const IntRow kIntRows[] = {
    {DN_ROW(kPrefObjectTransparencyItem, ObjectTransparency), 0, 100, true, true, false, -1, nullptr},
    {DN_ROW(kPrefCacheSizeItem, CacheSize), 1, 100, true, true, false, -1, nullptr},
    {DN_ROW(kPrefBorderSizeItem, BorderSize), 0, 100, false, false, true, kMsgPrefBorderLabel, nullptr},
    {DN_ROW(kPrefGridStepItem, GridStep), 1, kNoMax, false, false, true, kMsgPrefGridStepLabel, nullptr},
    {DN_ROW(kPrefArtifactRemovalBlendingItem, ArtifactRemovalBlending), 0, kNoMax, false, false, true,
     kMsgPrefArtifactRemovalBlendingLabel, nullptr},
    {DN_ROW(kPrefMaxThumbnailsSizeItem, MaxThumbnailsSize), 0, 100, true, false, false, -1, nullptr},
    {DN_ROW(kPrefMinMatchesForPairItem, MinMatchesForPair), 4, 16, false, false, true, kMsgPrefAutoStitchCoefLabel,
     nullptr},
    {DN_ROW(kPrefNbShotToCalibrateFisheyeItem, NbShotToCalibrateFisheye), 0, 0, false, false, false, -1, nullptr},
    {DN_ROW(kPrefMagnifierSizeItem, MagnifierSize), 50, 400, false, true, false, -1, nullptr},
    {DN_ROW(kPrefMagnifierZoomItem, MagnifierZoom), 1, 10, false, true, false, -1, nullptr},
    {DN_ROW(kPrefTextureCacheSizeItem, TextureCacheSize), 32, 2048, false, true, false, -1, nullptr},
    {DN_ROW(kPrefMaxExtractTextureSizeItem, MaxExtractTextureSize), 16, kNoMax, false, true, false, -1, nullptr},
    {DN_ROW(kPrefDegreesPerTextureItem, DegreesPerTexture), 0, 180, false, true, false, -1, nullptr},
    {DN_ROW(kPrefTextureDensityItem, TextureDensity), 0, 1000, true, true, false, -1, nullptr},
    {DN_ROW(kPrefTextureBorderItem, TextureBorder), 0, 100, true, true, false, -1, nullptr},
    {DN_ROW(kPrefEdgeAngleItem, EdgeAngle), 0, 359, false, true, false, -1, nullptr},
    {DN_ROW(kPrefSnappingToleranceItem, SnappingTolerance), 2, 20, false, true, false, -1, nullptr},
    {DN_ROW(kPrefQuickZoomFactorItem, QuickZoomFactor), 2, 20, false, true, false, -1, nullptr},
    {DN_ROW(kPrefProxyServerPortItem, ProxyServerPort), 0, 0, false, false, false, -1, nullptr},
    {DN_ROW(kPrefJPEGQualityItem, JPEGQuality), 0, 100, true, false, true, kMsgPrefJpegQualityLabel, nullptr},
    {DN_ROW(kPrefJPEGSmoothingItem, JPEGSmoothing), 0, 100, true, false, true, kMsgPrefJpegSmoothingLabel, nullptr},
    {DN_ROW(kPrefPNGCompressionItem, PNGCompression), 0, 9, true, false, true, kMsgPrefPngCompressionLabel, nullptr},
    {DN_ROW(kPrefVE3VQualityItem, VE3VQuality), 0, 100, true, false, true, -1, "VE3V Textures Compression Factor"},
    {DN_ROW(kPrefVE3VGeometryQualityItem, VE3VGeometryQuality), 0, 100, true, false, true, -1,
     "VE3V Geometry Compression Factor"},
};

// Real items that refuse values: strictly above minimum (no maximum), or
// within [minimum, maximum].
struct RealRangeRow {
  // With above set, the minimum itself is refused and the maximum is not read: a default focal of
  // 0.0 is rejected and 0.1 accepted. Without it both ends belong to the range, so a blending
  // factor may be 0.0 or 1.0.
  Row<double> row;
  double minimum, maximum;
  bool above;
  std::int32_t labelMessage;
};
const RealRangeRow kRealRangeRows[] = {
    {DN_ROW(kPrefDefaultFocalItem, DefaultFocal), 0.0, 0.0, true, kMsgPrefDefaultFocalLabel},
    {DN_ROW(kPrefBlendingFactorItem, BlendingFactor), 0.0, 1.0, false, kMsgPrefBlendingFactorLabel},
    {DN_ROW(kPrefEqualizationItem, Equalization), 0.0, 1.0, false, kMsgPrefEqualizationLabel},
    {DN_ROW(kPrefMovieToolKeyFrameGapItem, MovieToolKeyFrameGap), 0.0, 0.0, true, kMsgPrefKeyFrameGapLabel},
};
#undef DN_ROW

// Searches from the top and returns the first match, so an id repeated further down a table would
// never be reached. The result points into the static table, and null tells the caller to try the
// next one.
template <class T, std::size_t N> const Row<T>* FindRow(const Row<T> (&rows)[N], std::int32_t id) {
  for (const Row<T>& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}
// Stores the value through the row of the id; false when no row has it.
template <class T, std::size_t N>
bool StoreRow(const Row<T> (&rows)[N], std::int32_t id, CdnPreferences& preferences, const T& value) {
  // Nothing is written when the id is not in this table, which lets StoreItem offer one record to
  // several tables in turn.
  const Row<T>* row = FindRow(rows, id);
  if (row) (preferences.*row->set)(value);
  return row != nullptr;
}

// Serves the tables whose rows wrap a Row together with limits, so the id lies one level deeper
// than in FindRow.
template <class R, std::size_t N> const R* FindExtendedRow(const R (&rows)[N], std::int32_t id) {
  for (const R& r : rows)
    if (r.row.id == id) return &r;
  return nullptr;
}

CdnString PreferenceText(std::int32_t id) { return CdnMessageServer::Instance().GetMessage(id); }
// The context string is part of the key under which Qt looks a translation up, so changing it
// loses the translations. Without a translation Qt returns the source text.
CdnString Translate(const char* text) { return CdnString(QCoreApplication::translate("CdnPreferencesKernel", text)); }

// One entry of a choice list: a message of the table, a translated text or a
// number (messageId -1 and text null).
struct ListEntry {
  // The key is the value the preference stores, not the position in the list: the GPU tile sizes
  // use 512, 1024 and so on as keys, and SetChoice is later given the same number.
  std::int32_t key;
  std::int32_t messageId;
  const char* text;
  bool translated;
  std::int32_t number;
};

// The names are cleared first, so filling a record again replaces its list instead of adding to
// it. A message id wins over a text and a text over a number; since message id 0 would count as
// valid, entries without a message carry -1.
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
// Leaves the text untranslated, as the axis names and unit symbols need.
constexpr ListEntry Raw(std::int32_t key, const char* text) { return {key, -1, text, false, 0}; }
constexpr ListEntry Num(std::int32_t key, std::int32_t number) { return {key, -1, nullptr, false, number}; }

// Indexed by the stored distance unit, so the order must stay that of the keys 0 to 6 in the unit
// list of QueryItem.
const char* const kDistanceUnits[] = {"mm", "cm", "m", "km", "inches", "feet", "miles"};

// log2 of a power-of-two size less an offset, as the size choices show it.
std::int32_t SizeChoice(std::int32_t size, int offset) {
  // The logarithm has no value for zero or a negative size, so these show the first choice.
  if (size <= 0) return 0;
  // With offset 7, a size of 128 gives 7 - 7 = 0 and 1024 gives 10 - 7 = 3. A size between two
  // powers is cut down: 300 has a logarithm of about 8.2 and gives 8 - 7 = 1. A size below the
  // first choice gives a negative number.
  return static_cast<std::int32_t>(std::log2(static_cast<double>(size))) - offset;
}
// 2^(choice + offset); false for a choice whose size does not fit.
bool ChoiceSize(std::int32_t choice, int offset, std::int32_t& size) {
  // Reverses SizeChoice: choice 3 with offset 7 gives exponent 10 and size 1024. Exponents end at
  // 30 because 2^31 does not fit a signed 32-bit integer. On false, size keeps the value the
  // caller gave it.
  const int exponent = choice + offset;
  if (choice < 0 || exponent > 30) return false;
  size = std::int32_t{1} << exponent;
  return true;
}

// Documents of kind 2 leave out the cube and the outside blending choices;
// without a database no document restricts them.
bool IsDocumentKind2(const CdnDatabase* database) { return database && database->GetDocumentKind() == 2; }

// Expects parameters called from and to where it is used, and brings its own semicolon, so that
// uses can follow one another without separators.
#define DN_COPY(Name) to.Set##Name(from.Get##Name());
// The order of the arguments gives the direction: BeginItem copies from live to edited and
// CommitItem from edited to live. A format preference missing from its group would be neither
// loaded into that group's dialog nor committed by it. An id that names no group copies nothing.
void CopyGroup(std::int32_t id, const CdnPreferences& from, CdnPreferences& to) {
  switch (id) {
    case kPrefJpegGroup:
      DN_COPY(JPEGQuality) DN_COPY(JPEGOptimize) DN_COPY(JPEGProgressive) DN_COPY(JPEGSmoothing) break;
    case kPrefPngGroup: DN_COPY(PNGCompression) DN_COPY(PNGInterlace) break;
    case kPrefTgaGroup: DN_COPY(TGACompression) break;
    case kPrefTiffGroup: DN_COPY(TIFFCompression) DN_COPY(TIFFStrip) DN_COPY(UseEnblend) DN_COPY(MultiTiff) break;
    case kPrefVe3vGroup: DN_COPY(VE3VQuality) DN_COPY(VE3VGeometryQuality) break;
    case kPrefFormatGroupFlagGroup: DN_COPY(FormatGroupFlag) break;
    case kPrefGpuPanoRenderingGroup: DN_COPY(GpuPanoRendering) break;
    default: break;
  }
}

// One macro per preference, laid out as a table.
// clang-format off
// The group an import in file mode 1 keeps from the old live set.
void CopyImportScope(std::int32_t scope, const CdnPreferences& from, CdnPreferences& to) {
  // Runs after the document has been read, so what is copied here overrides the document. A scope
  // other than 1, 2 or 5 keeps nothing, and the document's values then stand in full.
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
// The test needs no more than operator== of a value's type. Point size and line size share code
// 38; as the codes go into a set, a change of both is reported once.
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
  // One differing setting is enough, since the proxy notice is a single yes or no. CommitWholeSet
  // has to ask before it overwrites the live set, after which the two sets are equal.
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
  // Suits notifiers that are complete once default-constructed. One that carries data, such as the
  // scene-graph change codes, is built and published by its caller. The notifier lives on the
  // stack and is gone when this returns.
  if (!condition) return;
  Notifier notifier;
  CdnPublisher::Publish(&notifier);
}

// The cache gets four fifths of the preference, with the fraction cut off: 50 gives 40 percent,
// and 99 gives 79.2 and so 79.
void SetCacheShare(std::int32_t cacheSize) {
  GetCacheManager().SetMemoryPercentage(static_cast<std::int32_t>(cacheSize * 0.8));
}

// The note strings in selector order.
CdnString GetNote(const CdnPreferences& p, std::int32_t selector) {
  // The selector numbers are the keys of the note list in QueryItem, and SetNote uses the same
  // order; a change in one place must be made in all three. An unknown selector reads as an empty
  // text.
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
// An unknown selector stores nothing.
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

// The constants are exclusive bounds, lying outside the ids they enclose, as the test at the top
// of CommitItem shows for the dialog items.
void CdnPreferencesKernel::RegisterIds() {
  RegisterItemRanges(kPrefDialogItemsBefore, kPrefDialogItemsAfter, kPrefDataItemsBefore, kPrefDataItemsAfter,
                     kPrefCommandItemsBefore, kPrefCommandItemsAfter);
}

void CdnPreferencesKernel::LoadPreferences(const QString&, const QString&) {
  // The edited set takes the organization of the live one before either loads, so that both load
  // under the same one.
  m_edited.SetOrganization(m_live.GetOrganization());
  m_live.LoadSettings();
  m_edited.LoadSettings();
}

CdnSettingsStatus CdnPreferencesKernel::SavePreferences(const QString&, const QString&) {
  // Edits that have not been committed are not written, because only the live set is saved.
  return m_live.SaveSettings();
}

// Finds the saver's format by trying the casts in turn and passes on the live options, so edits
// still pending in a dialog do not affect a file being written. A null saver fails every cast and
// is left alone, as is a saver of another format.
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
  // The numbers are the keys of the up-axis list, where 0 to 2 are X, Y and Z and 3 to 5 their
  // negatives. Key 2 has no case of its own: it shares the default with unknown values, so an
  // unexpected number yields Z.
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
  // An installed handler takes precedence over any window. A message box needs a QApplication, so
  // a program with a plain core application, or with none at all, gets the text through CdnReport.
  // The box is modal, and the caller waits until the user closes it.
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
  // StoreItem returns false for a refused value alone. The edited set is then unchanged and the
  // rejection has been published, so nothing that depends on the item has to be shown again.
  if (!StoreItem(record)) return;
  if (id >= kPrefFirstImageFormatItem && id <= kPrefLastImageFormatItem) {
    // A format option can move its group to or from the defaults, and UpdateConditional enables
    // the reset commands by that comparison, so they are refreshed too. The loop relies on the
    // command ids from the JPEG reset to the clearing of the selection being consecutive.
    RefreshItem(id, id == kPrefSelectedIdsItem ? kRefreshValue : kRefreshEverything);
    for (std::int32_t command = kPrefResetJpegCommand; command <= kPrefClearSelectedIdsCommand; ++command)
      RefreshCommand(command, kRefreshEverything);
  }
  // Clears the mark set at the top for this very click. It has to happen before the next refresh,
  // because QueryItem enables the button from m_modified.
  if (id >= kPrefModifiedButtonItem && id <= kPrefLastButtonItem) m_modified = false;
  RefreshItem(kPrefModifiedButtonItem);
  // The selection has had its refresh above, with the value alone.
  if (id != kPrefSelectedIdsItem) RefreshItem(id);
  // A note edit makes every pending edit live at once.
  if (id >= kPrefNoteSelectorItem && id <= kPrefLastNoteItem) m_live = m_edited;
}

// Works in stages: tables of plain values first, then the integers and reals with limits, then a
// switch for items that affect others or live outside the edited set. An id that no stage knows
// still returns true, so the caller goes on with its refreshes.
bool CdnPreferencesKernel::StoreItem(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  CdnPreferences& e = m_edited;
  // The chain stops at the first table that holds the id. Each call reads the record in its own
  // type before the table is searched, so a check item, for example, is also asked for its colour
  // first.
  if (StoreRow(kColourRows, id, e, record.GetColour()) || StoreRow(kCheckRows, id, e, record.IsChecked()) ||
      StoreRow(kRealRows, id, e, record.GetDoubleValue()) || StoreRow(kTextRows, id, e, record.GetText()) ||
      StoreRow(kChoiceRows, id, e, record.GetIntValue())) {
    // The unit's name is shown by a separate read-only item derived from this choice, which would
    // otherwise keep the former name.
    if (id == kPrefDistMeasurementUnitsItem) RefreshItem(kPrefDistanceUnitNameItem);
    return true;
  }
  if (const IntRow* row = FindExtendedRow(kIntRows, id)) {
    std::int32_t value = record.GetIntValue();
    // Refusing comes before clamping and leaves the edited value as it was. The notifier carries
    // the record's ids, so that a subscriber can tell which item was meant.
    if (row->refuse && (value < row->minimum || value > row->maximum)) {
      const CdnString label = row->labelMessage >= 0 ? PreferenceText(row->labelMessage) : Translate(row->label);
      CdnDataRejectedNotifier rejected(record);
      // A row without a real maximum must not print the placeholder bound: a grid step of 0 is
      // answered with the minimum 1 alone, a JPEG quality of 120 with the range 0 to 100.
      if (row->maximum == kNoMax)
        rejected.SetMinIntMessage(label, row->minimum);
      else
        rejected.SetIntRangeMessage(label, row->minimum, row->maximum);
      Publish(&rejected);
      return false;
    }
    // Out-of-range values move to the nearer bound without a message: a magnifier size of 30
    // becomes 50 and one of 500 becomes 400.
    if (row->clamp) value = std::clamp(value, row->minimum, row->maximum);
    (e.*row->row.set)(value);
    // The budget in megabytes is computed from the edited cache share, so it changes along with
    // it.
    if (id == kPrefCacheSizeItem) RefreshItem(kPrefCacheBudgetItem);
    return true;
  }
  if (const RealRangeRow* row = FindExtendedRow(kRealRangeRows, id)) {
    const double value = record.GetDoubleValue();
    // A value that is not a number fails these comparisons and is refused as well.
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

  switch (id) {
    // The mode belongs to the kernel and not to the preferences. It decides what
    // OpenPreferencesFile does with a path: 2 writes the live set there, 1 reads the file but
    // keeps one group of settings, and another value takes the file as it is.
    case kPrefFileModeItem: m_fileMode = record.GetParameter(); break;
    case kPrefLensToLoadPathItem: e.SetLensToLoadPath(record.GetText()); break;
    case kPrefAutoLoadLensItem:
      // The path item is enabled from this check, so it has to be asked again.
      e.SetAutoLoadLens(record.IsChecked());
      RefreshItem(kPrefLensToLoadPathItem);
      break;
    case kPref3DTextureSizeItem:
    case kPref2DTextureSizeItem: {
      std::int32_t size = 0;
      // The offsets make choice 0 stand for 128 in 3D and 64 in 2D, and each further choice
      // doubles the size. They must equal those QueryItem passes to SizeChoice. When the choice is
      // out of range, the stored size stays.
      if (ChoiceSize(record.GetIntValue(), id == kPref3DTextureSizeItem ? 7 : 6, size)) {
        if (id == kPref3DTextureSizeItem)
          e.Set3DTextureSize(size);
        else
          e.Set2DTextureSize(size);
      }
      break;
    }
    case kPrefCylindricalPreviewModeItem: e.SetCylindricalPreviewMode(record.GetIntValue()); break;
    case kPrefSphericalPreviewModeItem: e.SetSphericalPreviewMode(record.GetIntValue()); break;
    case kPrefWorkingDirItem: ChangeWorkingDir(record.GetText()); break;
    case kPrefWorkingDirButtonItem: RefreshItem(kPrefCleanTmpDirOnExitItem); break;
    case kPrefCleanTmpDirOnExitItem: e.SetCleanTmpDirOnExit(record.IsChecked()); break;
    case kPrefSynchroOnLeaveItem:
      // The two synchronisation checks exclude each other. Whichever is changed, the other gets
      // the opposite value and a refresh, so after an edit exactly one of them is set.
      e.SetSynchroOnLeave(record.IsChecked());
      e.SetSynchroOnSave(!record.IsChecked());
      RefreshItem(kPrefSynchroOnSaveItem);
      break;
    case kPrefSynchroOnSaveItem:
      e.SetSynchroOnLeave(!record.IsChecked());
      e.SetSynchroOnSave(record.IsChecked());
      RefreshItem(kPrefSynchroOnLeaveItem);
      break;
    case kPrefManipLineSizeItem: e.SetManipLineSize(record.GetParameter()); break;
    case kPrefManipSizeItem: e.SetManipSize(record.GetParameter()); break;
    case kPrefShowThumbnailsAtLoadItem: m_live.SetShowThumbnailsAtLoad(record.IsChecked()); break;
    case kPrefProxyAutomaticScriptItem:
      e.SetProxyAutomaticScript(record.IsChecked());
      RefreshItem(kPrefProxyAutomaticScriptAddressItem);
      break;
    case kPrefProxyAutomaticScriptAddressItem: e.SetProxyAutomaticScriptAddress(record.GetText()); break;
    case kPrefProxyServerItem:
      e.SetProxyServer(record.IsChecked());
      // QueryItem enables these three from the proxy server check, so their state follows it.
      for (std::int32_t item : {kPrefProxyServerAddressItem, kPrefProxyServerPortItem, kPrefProxyAuthenticationItem})
        RefreshItem(item);
      break;
    case kPrefProxyServerAddressItem: e.SetProxyServerAddress(record.GetText()); break;
    case kPrefProxyAuthenticationItem:
      e.SetProxyAuthentication(record.IsChecked());
      RefreshItem(kPrefProxyLoginItem);
      RefreshItem(kPrefProxyPasswdItem);
      break;
    case kPrefProxyLoginItem: e.SetProxyLogin(record.GetText()); break;
    case kPrefProxyPasswdItem: e.SetProxyPasswd(record.GetText()); break;
    case kPrefJPEGProgressiveItem: e.SetJPEGProgressive(record.IsChecked()); break;
    // A parameter beyond the three known choices is pulled into range: 5 is stored as 2 and -1 as
    // 0.
    case kPrefTIFFCompressionItem: e.SetTIFFCompression(std::clamp(record.GetParameter(), 0, 2)); break;
    case kPrefTIFFStripItem: e.SetTIFFStrip(record.IsChecked()); break;
    case kPrefMultiTiffItem:
      // Both items below depend on this check. QueryItem forces the strip option on while several
      // layers are written, and allows Enblend only then, so each must be asked again.
      e.SetMultiTiff(record.IsChecked());
      RefreshItem(kPrefTIFFStripItem);
      RefreshItem(kPrefUseEnblendItem);
      break;
    case kPrefSelectedIdsItem:
      // A record without a list means an empty selection, not an unchanged one.
      m_selectedIds = record.HasValueList() ? record.GetValueList() : std::vector<std::int32_t>();
      break;
    case kPrefUseEnblendItem:
      e.SetUseEnblend(record.IsChecked());
      RefreshItem(kPrefTIFFStripItem);
      break;
    case kPrefObjectTextureSizeItem: {
      static constexpr std::int32_t kSizes[] = {25, 50, 100, 200};
      const std::int32_t choice = record.GetIntValue();
      // The range test guards the array index. Choice 2 stores 100, and a choice outside 0 to 3
      // stores 0, which QueryItem shows as choice 0.
      e.SetObjectTextureSize(choice >= 0 && choice <= 3 ? kSizes[choice] : 0);
      break;
    }
    case kPrefNoteSelectorItem:
      // The text item shows whichever note the selector names, so a new selector needs its text
      // fetched again.
      m_noteSelector = record.GetIntValue();
      RefreshItem(kPrefSelectedNoteItem);
      break;
    case kPrefSelectedNoteItem: SetNote(e, m_noteSelector, record.GetText()); break;
    default: break;
  }
  return true;
}

// Settles on a folder, tests it, and stores it in the edited set or warns and keeps the former
// one. An empty or non-existing request falls back to the current folder, which then passes
// through the remaining steps. The live set takes the result when CommitWholeSet runs.
void CdnPreferencesKernel::ChangeWorkingDir(const CdnString& requested) {
  static const CdnString kSubFolder(u"Zelvo PindleTemp");
  CdnString path = requested;
  if (requested.IsEmpty() || !CdnFileSpec(requested).Exists()) {
    path = m_edited.GetWorkingDir();
  } else if (path.Find(kSubFolder) < 0) {
    // A separator is added when missing: D:/work becomes D:/work/ plus the sub-folder. A path that
    // already contains the sub-folder's name is not extended, so picking it again does not nest
    // it. Reading the last character is valid because an empty request took the branch above.
    if (path[path.GetLength() - 1] != u'/') path += u'/';
    path += kSubFolder;
  }
  // Checked as the folder of a start is: another user's folder, a link or a
  // file, or a folder another user could replace, is never worked in.
  CdnString why;
  if (!(path == m_edited.GetWorkingDir()) && !IsUsableWorkingFolder(path, &why)) {
    Warn(CdnString(u"Working Folder"),
         CdnString(u"The working folder ") + path + CdnString(u" cannot be used: ") + why + CdnString(u"."));
  } else if (HasFreeDiskSpace(path, kWorkingDirMinMegabytes)) {
    m_edited.SetWorkingDir(path);
    GetTempDirectory(true);
  } else {
    Warn(CdnString(u"Low Disk Space"), CdnString(u"You need at least 200Mo on the disk you set the new working dir."));
  }
  // Runs on every outcome, since whether the clean-up check is available depends on the folder in
  // force.
  RefreshItem(kPrefCleanTmpDirOnExitItem);
}

void CdnPreferencesKernel::UpdateCommand(CdnDataControl& record) { QueryItem(record); }

// Mirrors StoreItem: the same tables in the same order, then a switch that also fills the choice
// lists and sets which items are enabled. A query is not free of side effects: where the present
// state rules an option out, the case corrects the edited set as well, so that a later commit does
// not store an impossible combination.
void CdnPreferencesKernel::QueryItem(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  CdnPreferences& e = m_edited;
  // Returning the void call ends the query at the first table that knows the id.
  if (const auto* row = FindRow(kColourRows, id)) return record.SetColour((e.*row->get)());
  if (const auto* row = FindRow(kCheckRows, id)) return record.SetChecked((e.*row->get)());
  if (const auto* row = FindRow(kRealRows, id)) return record.SetDoubleValue((e.*row->get)());
  if (const auto* row = FindRow(kTextRows, id)) return record.SetText((e.*row->get)());
  if (const auto* row = FindRow(kChoiceRows, id)) return record.SetChoice((e.*row->get)());
  if (const IntRow* row = FindExtendedRow(kIntRows, id)) {
    record.SetIntValue((e.*row->row.get)());
    if (row->showRange) record.SetIntRange(row->minimum, row->maximum);
    // The port is an ordinary integer row except for this: it can be edited only while a proxy
    // server is in use.
    if (id == kPrefProxyServerPortItem) record.SetEnabled(e.GetProxyServer());
    return;
  }
  if (const RealRangeRow* row = FindExtendedRow(kRealRangeRows, id)) return record.SetDoubleValue((e.*row->row.get)());

  switch (id) {
    case kPrefFileItem:
      record.SetText(m_preferencesFilePath);
      record.SetEnabled(false);
      break;
    case kPrefFileModeItem:
      record.SetChoice(m_fileMode);
      // In mode 1 the import scope chooses the group to keep, and scope 0 names no group in
      // CopyImportScope; the mode is then shown but cannot be changed.
      record.SetEnabled(!(m_fileMode == 1 && m_importScope == 0));
      break;
    case kPrefLensToLoadPathItem:
      record.SetText(e.GetLensToLoadPath());
      record.SetEnabled(e.GetAutoLoadLens());
      break;
    case kPrefAutoLoadLensItem: record.SetChecked(e.GetAutoLoadLens()); break;
    case kPref3DTextureSizeItem: record.SetChoice(SizeChoice(e.Get3DTextureSize(), 7)); break;
    // The keys have to match what SizeChoice returns with offset 7: a stored 512 gives 9 - 7 = 2,
    // the key of 512.
    case kPref3DTextureSizeListItem: FillList(record, {Num(0, 128), Num(1, 256), Num(2, 512), Num(3, 1024)}); break;
    case kPref2DTextureSizeItem: record.SetChoice(SizeChoice(e.Get2DTextureSize(), 6)); break;
    case kPref2DTextureSizeListItem:
      // With offset 6 these keys stand for 64, 128 and 256.
      FillList(record, {Msg(0, kMsgPrefSizeSmall), Msg(1, kMsgPrefSizeNormal), Msg(2, kMsgPrefSizeLarge)});
      break;
    case kPrefCacheBudgetItem: {
      // Megabytes of the cache budget at the edited share, scaled from the
      // current budget; a live share of 0 has no budget to scale from.
      const std::int32_t live = m_live.GetCacheSize();
      // Scales the present budget by the ratio of the two shares: live 40, edited 60 and a budget
      // of 200 MB give 60 / 40 * 200 = 300 MB. The cast comes before the division, since 60 / 40
      // in integers would be 1.
      const double budget =
          live > 0 ? static_cast<double>(e.GetCacheSize()) / live * GetCacheManager().GetBudget() : 0.0;
      record.SetIntValue(static_cast<std::int32_t>(budget / 1048576.0));
      record.SetReadOnly(true);
      break;
    }
    case kPrefProofPreviewTypeListItem:
      // The keys are the stored preview codes, so they neither start at 0 nor follow the order of
      // the entries.
      FillList(record,
               {Msg(9, kMsgPrefPreviewSnapshot), Msg(6, kMsgPrefPreviewCylindrical), Msg(8, kMsgPrefPreviewSpherical)});
      break;
    case kPrefCylindricalPreviewModeListItem:
      FillList(record, {Msg(0, kMsgPrefProjectionFlat), Msg(1, kMsgPrefProjectionCylinder)});
      break;
    case kPrefCylindricalPreviewModeItem:
      // The mode is fixed to flat: the query itself sets the edited value to 0, shows it and
      // disables the item. The spherical mode below is disabled too, but shows what is stored.
      e.SetCylindricalPreviewMode(0);
      record.SetChoice(0);
      record.SetEnabled(false);
      break;
    case kPrefSphericalPreviewModeListItem:
      FillList(record, {Msg(0, kMsgPrefProjectionFlat), Msg(1, kMsgPrefProjectionSphere)});
      break;
    case kPrefSphericalPreviewModeItem:
      record.SetChoice(e.GetSphericalPreviewMode());
      record.SetEnabled(false);
      break;
    case kPrefLivePreviewTypeListItem:
      if (IsDocumentKind2(GetDatabase()))
        FillList(record, {Tr(6, "Cylindrical"), Tr(8, "Spherical")});
      else
        FillList(record, {Msg(7, kMsgPrefPreviewCubical), Tr(6, "Cylindrical"), Tr(8, "Spherical")});
      break;
    case kPrefLivePreviewSizeListItem:
      FillList(record, {Msg(1, kMsgPrefSizeSmall), Msg(2, kMsgPrefSizeNormal), Msg(3, kMsgPrefSizeLarge)});
      break;
    case kPrefInterpolationMethodListItem:
      FillList(record, {Msg(2, kMsgPrefInterpolationBilinear), Msg(1, kMsgPrefInterpolationNearest),
                        Msg(3, kMsgPrefInterpolationBicubic), Msg(4, kMsgPrefInterpolationMitchell),
                        Msg(7, kMsgPrefInterpolationLanczos3), Msg(8, kMsgPrefInterpolationLanczos4),
                        Msg(9, kMsgPrefInterpolationLanczos5)});
      break;
    case kPrefBlendingMethodListItem:
      if (IsDocumentKind2(GetDatabase()))
        FillList(record, {Msg(0, kMsgPrefBlendingSmart), Msg(1, kMsgPrefBlendingMorph)});
      else
        FillList(record, {Msg(0, kMsgPrefBlendingSmart), Msg(1, kMsgPrefBlendingMorph), Msg(2, kMsgPrefBlendingLinear),
                          Msg(3, kMsgPrefBlendingExternal)});
      break;
    case kPrefModifiedButtonItem:
      record.SetEnabled(m_modified);
      record.SetChecked(true);
      break;
    case kPrefButton2Item:
    case kPrefButton3Item:
      record.SetEnabled(true);
      record.SetChecked(true);
      break;
    case kPrefGpuTileSizeListItem:
      FillList(record, {Tr(512, "Small"), Tr(1024, "Medium"), Tr(2048, "Large"), Tr(9999, "Maximum")});
      break;
    case kPrefWorkingDirItem:
      record.SetText(e.GetWorkingDir());
      record.SetReadOnly(true);
      break;
    case kPrefWorkingDirButtonItem:
      record.SetChecked(true);
      RefreshItem(kPrefCleanTmpDirOnExitItem);
      break;
    case kPrefUpAxisListItem:
      FillList(record, {Raw(0, "X"), Raw(1, "Y"), Raw(2, "Z"), Raw(3, "-X"), Raw(4, "-Y"), Raw(5, "-Z")});
      break;
    case kPrefCleanTmpDirOnExitItem: {
      // The clean-up choice applies when the edited working folder differs from the temporary
      // folder in use. If they are the same, the item is disabled and shown unchecked, while the
      // stored preference is left as it is.
      const bool ownFolder = !(e.GetWorkingDir() == GetTempDirectory(false));
      record.SetEnabled(ownFolder);
      record.SetChecked(ownFolder && e.GetCleanTmpDirOnExit());
      break;
    }
    case kPrefSynchroOnLeaveItem: record.SetChecked(e.GetSynchroOnLeave()); break;
    case kPrefSynchroOnSaveItem: record.SetChecked(e.GetSynchroOnSave()); break;
    case kPrefManipLineSizeItem: record.SetChoice(e.GetManipLineSize()); break;
    case kPrefManipSizeItem: record.SetChoice(e.GetManipSize()); break;
    case kPrefImagePlaneSizeListItem: FillList(record, {Num(0, 256), Num(1, 512), Num(2, 1024), Num(3, 2048)}); break;
    case kPrefSplatDrawModeListItem: FillList(record, {Tr(0, "Static"), Tr(1, "Dynamic")}); break;
    case kPrefTextureProxySizeListItem:
      FillList(record, {Num(10, 10), Num(25, 25), Num(50, 50), Num(75, 75), Num(100, 100)});
      break;
    case kPrefDistMeasurementUnitsListItem:
      FillList(record, {Raw(0, "mm"), Raw(1, "cm"), Raw(2, "m"), Raw(3, "km"), Raw(4, "inches"), Raw(5, "feet"),
                        Raw(6, "miles")});
      break;
    case kPrefDistanceUnitNameItem: {
      const std::int32_t unit = e.GetDistMeasurementUnits();
      // The range test keeps an unexpected unit from reading past the array; such a unit is shown
      // as m.
      record.SetText(CdnString(unit >= 0 && unit <= 6 ? kDistanceUnits[unit] : "m"));
      record.SetReadOnly(true);
      break;
    }
    // The angle keys continue after the distance keys 0 to 6, so an angle unit must not be used as
    // an index from 0.
    case kPrefAngleMeasurementUnitsListItem: FillList(record, {Raw(7, "rad"), Raw(8, "deg"), Raw(9, "gr")}); break;
    case kPrefMeasurementNbDecimalsListItem:
      FillList(record, {Num(0, 0), Num(1, 1), Num(2, 2), Num(3, 3), Num(4, 4), Num(5, 5)});
      break;
    case kPrefHDRExpositionStepItem:
      record.SetDoubleValue(e.GetHDRExpositionStep());
      record.SetReadOnly(true);
      break;
    case kPrefHDRMagnifierSizeItem:
    case kPrefHDRMagnifierZoomItem:
    case kPrefHDRMagnifierToneMapSizeItem:
    case kPrefHDRDisplayModeItem: {
      // The array is indexed by the distance of the id from the first of the four, so its order
      // must follow the ids, and these must be consecutive.
      const std::int32_t values[] = {e.GetHDRMagnifierSize(), e.GetHDRMagnifierZoom(), e.GetHDRMagnifierToneMapSize(),
                                     e.GetHDRDisplayMode()};
      record.SetIntValue(values[id - kPrefHDRMagnifierSizeItem]);
      record.SetReadOnly(true);
      break;
    }
    case kPrefShowThumbnailsAtLoadItem: record.SetChecked(m_live.GetShowThumbnailsAtLoad()); break;
    case kPrefNavigationIndexListItem:
      FillList(record, {Tr(1, "Default"), Tr(2, "Planwick 2010"), Tr(3, "Elmira 2011"), Tr(4, "TORVEK 2010")});
      break;
    case kPrefProxyAutomaticScriptItem: record.SetChecked(e.GetProxyAutomaticScript()); break;
    case kPrefProxyAutomaticScriptAddressItem:
      record.SetText(e.GetProxyAutomaticScriptAddress());
      record.SetEnabled(e.GetProxyAutomaticScript());
      break;
    case kPrefProxyServerItem: record.SetChecked(e.GetProxyServer()); break;
    case kPrefProxyServerAddressItem:
      record.SetText(e.GetProxyServerAddress());
      record.SetEnabled(e.GetProxyServer());
      break;
    case kPrefProxyAuthenticationItem:
      record.SetChecked(e.GetProxyAuthentication());
      record.SetEnabled(e.GetProxyServer());
      break;
    case kPrefProxyLoginItem:
      record.SetText(e.GetProxyLogin());
      record.SetEnabled(e.GetProxyAuthentication());
      break;
    case kPrefProxyPasswdItem:
      record.SetText(e.GetProxyPasswd());
      record.SetEnabled(e.GetProxyAuthentication());
      break;
    case kPrefJPEGProgressiveItem:
      // When progressive files are not allowed, the edited option is switched off as well as
      // disabled, so a commit cannot carry an earlier setting along.
      if (!m_progressiveAllowed) e.SetJPEGProgressive(false);
      record.SetChecked(e.GetJPEGProgressive());
      record.SetEnabled(m_progressiveAllowed);
      break;
    case kPrefTIFFCompressionItem: record.SetChoice(e.GetTIFFCompression()); break;
    case kPrefTIFFStripItem:
      // Several layers require the strip option, so it is set in the edited set, shown checked and
      // locked. Turning the layers off unlocks it, provided m_stripAllowed permits, and it then
      // stays checked until the user changes it.
      if (e.GetMultiTiff()) {
        e.SetTIFFStrip(true);
        record.SetChecked(true);
        record.SetEnabled(false);
      } else {
        record.SetChecked(e.GetTIFFStrip());
        record.SetEnabled(m_stripAllowed);
      }
      break;
    case kPrefMultiTiffItem:
      record.SetChecked(e.GetMultiTiff());
      record.SetEnabled(m_multiTiffAllowed);
      break;
    case kPrefSelectedIdsItem:
      // The record's former list goes first, so that an empty selection really comes out empty and
      // a repeated query does not add the ids twice.
      record.ClearValueList();
      for (std::int32_t selected : m_selectedIds)
        record.AddListValue(selected);
      break;
    case kPrefIdCatalogueItem:
      record.ResetNamedValues();
      for (const auto& [key, name] : m_catalogue)
        record.SetNamedString(key, name);
      break;
    case kPrefUseEnblendItem: {
      // Enblend needs a blending program, several layers and permission for these. If one of them
      // is missing, the edited option is cleared, and it does not come back by itself when the
      // condition is met again.
      const bool possible = !e.GetBlendingSoftware().IsEmpty() && e.GetMultiTiff() && m_multiTiffAllowed;
      if (!possible) e.SetUseEnblend(false);
      record.SetChecked(e.GetUseEnblend());
      record.SetEnabled(possible);
      break;
    }
    case kPrefObjectTextureSizeItem: {
      int choice = 0;
      // Accepts two scales for one setting: the values StoreItem writes, and larger ones that
      // OpenPreferencesFile converts when it reads a document. So 100 and 2048 both show choice 2.
      // The values 25 and 512, like unknown ones, fall to choice 0.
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
    case kPrefObjectTextureSizeListItem:
      FillList(record, {Msg(0, kMsgPrefLevelLow), Msg(1, kMsgPrefLevelNormal), Msg(2, kMsgPrefLevelHigh),
                        Msg(3, kMsgPrefLevelHighest)});
      break;
    case kPrefNoteSelectorItem: record.SetChoice(m_noteSelector); break;
    case kPrefNoteSelectorListItem:
      FillList(record, {Msg(0, kMsgPrefNoteArtist), Msg(1, kMsgPrefNoteAuthor), Msg(2, kMsgPrefNoteCopyright),
                        Msg(3, kMsgPrefNoteCreationDate), Msg(4, kMsgPrefNoteDescription), Msg(5, kMsgPrefNoteFullName),
                        Msg(6, kMsgPrefNoteSoftware), Msg(7, kMsgPrefNoteUrlLink)});
      break;
    case kPrefSelectedNoteItem: record.SetText(GetNote(e, m_noteSelector)); break;
    default: break;
  }
}

// ---- command items --------------------------------------------------------

void CdnPreferencesKernel::ExecuteConditional(CdnDataControl& record) {
  // The commands act on the edited set or the selection, so their effect on preferences waits for
  // a commit. UpdateConditional decides when each of them is enabled.
  switch (record.GetCommandId()) {
    case kPrefResetJpegCommand: ResetJPEGOptions(); break;
    case kPrefResetPngCommand: ResetPNGOptions(); break;
    case kPrefResetTgaCommand: ResetTGAOptions(); break;
    case kPrefResetTiffCommand: ResetTIFFOptions(); break;
    case kPrefResetVe3vCommand: ResetVE3VOptions(); break;
    case kPrefClearSelectedIdsCommand: ClearSelectedIds(); break;
    case kPrefSelectAllIdsCommand: SelectAllIds(); break;
    default: break;
  }
}

// Enables a reset while at least one option of its group differs from the default. The defaults
// are written out here and again in the reset methods, so both places must change together: if
// they differed, a reset would leave its own command enabled. For example, a JPEG quality of 84
// with the other options at their defaults enables the JPEG reset.
void CdnPreferencesKernel::UpdateConditional(CdnDataControl& record) {
  const CdnPreferences& e = m_edited;
  bool enabled = false;
  switch (record.GetCommandId()) {
    case kPrefResetJpegCommand:
      enabled = e.GetJPEGQuality() != 85 || e.GetJPEGOptimize() || e.GetJPEGProgressive() || e.GetJPEGSmoothing() != 0;
      break;
    case kPrefResetPngCommand: enabled = e.GetPNGCompression() != 6 || e.GetPNGInterlace(); break;
    case kPrefResetTgaCommand: enabled = e.GetTGACompression(); break;
    case kPrefResetTiffCommand:
      // The strip option is on by default, hence the negated test.
      enabled = e.GetTIFFCompression() != 0 || !e.GetTIFFStrip() || e.GetUseEnblend() || e.GetMultiTiff();
      break;
    case kPrefResetVe3vCommand: enabled = e.GetVE3VQuality() != 75 || e.GetVE3VGeometryQuality() != 100; break;
    case kPrefClearSelectedIdsCommand: enabled = !m_selectedIds.empty(); break;
    case kPrefSelectAllIdsCommand: enabled = true; break;
    // An unknown command leaves the record untouched, instead of being disabled by the initial
    // false.
    default: return;
  }
  record.SetEnabled(enabled);
}

// Writes the defaults into the edited set, then refreshes the four items and the command itself,
// which becomes disabled because nothing differs any more.
void CdnPreferencesKernel::ResetJPEGOptions() {
  m_edited.SetJPEGQuality(85);
  m_edited.SetJPEGOptimize(false);
  m_edited.SetJPEGProgressive(false);
  m_edited.SetJPEGSmoothing(0);
  for (std::int32_t item : {kPrefJPEGQualityItem, kPrefJPEGOptimizeItem, kPrefJPEGProgressiveItem,
                            kPrefJPEGSmoothingItem, kPrefResetJpegCommand})
    RefreshItem(item);
}

void CdnPreferencesKernel::ResetPNGOptions() {
  m_edited.SetPNGCompression(6);
  m_edited.SetPNGInterlace(false);
  for (std::int32_t item : {kPrefPNGCompressionItem, kPrefPNGInterlaceItem, kPrefResetPngCommand})
    RefreshItem(item);
}

void CdnPreferencesKernel::ResetTGAOptions() {
  m_edited.SetTGACompression(false);
  for (std::int32_t item : {kPrefTGACompressionItem, kPrefResetTgaCommand})
    RefreshItem(item);
}

void CdnPreferencesKernel::ResetTIFFOptions() {
  m_edited.SetTIFFCompression(0);
  m_edited.SetTIFFStrip(true);
  m_edited.SetUseEnblend(false);
  m_edited.SetMultiTiff(false);
  for (std::int32_t item : {kPrefTIFFCompressionItem, kPrefTIFFStripItem, kPrefResetTiffCommand})
    RefreshItem(item);
}

void CdnPreferencesKernel::ResetVE3VOptions() {
  m_edited.SetVE3VQuality(75);
  m_edited.SetVE3VGeometryQuality(100);
  for (std::int32_t item : {kPrefVE3VQualityItem, kPrefVE3VGeometryQualityItem, kPrefResetVe3vCommand})
    RefreshItem(item);
}

void CdnPreferencesKernel::ClearSelectedIds() {
  m_selectedIds.clear();
  for (std::int32_t item : {kPrefSelectedIdsItem, kPrefClearSelectedIdsCommand})
    RefreshItem(item);
}

// Starts from an empty selection, so ids chosen before do not appear twice, and then takes the ids
// in the order of the catalogue. The clear command is refreshed because it is enabled by a
// non-empty selection.
void CdnPreferencesKernel::SelectAllIds() {
  m_selectedIds.clear();
  for (const auto& entry : m_catalogue)
    m_selectedIds.push_back(entry.first);
  for (std::int32_t item : {kPrefSelectedIdsItem, kPrefClearSelectedIdsCommand})
    RefreshItem(item);
}

// ---- dialog items ---------------------------------------------------------

void CdnPreferencesKernel::CommitItem(std::int32_t itemId) {
  // The bounds themselves are not dialog items, so they are turned away along with everything
  // outside them.
  if (itemId <= kPrefDialogItemsBefore || itemId >= kPrefDialogItemsAfter) return;
  // The whole set is compared setting by setting and announces what changed; a format group is
  // just copied. In both cases the options notice follows once the live set holds the new values,
  // and the document is written last, from that set.
  if (itemId == kPrefSetItem)
    CommitWholeSet();
  else
    CopyGroup(itemId, m_edited, m_live);
  PublishIf<CdnPreferencesOptionsNotifier>(true);
  SavePreferencesFile();
}

// Loads the edited values from the live ones, which drops whatever an earlier dialog left
// uncommitted. A group dialog reloads its own group alone, so pending edits elsewhere in the set
// survive it. The note selector returns to the first note with the whole set.
void CdnPreferencesKernel::BeginItem(std::int32_t itemId) {
  if (itemId == kPrefSetItem) {
    m_edited = m_live;
    m_noteSelector = 0;
  } else {
    CopyGroup(itemId, m_live, m_edited);
  }
}

// Works in three steps whose order matters: compare the sets, overwrite the live one, then
// publish. Subscribers that read the live set on a notice therefore find the new values.
void CdnPreferencesKernel::CommitWholeSet() {
  const CdnPreferences& now = m_edited;
  const CdnPreferences& old = m_live;
  // A changed equalization counts as a 3D texture change, even when the size stays the same.
  const bool textures3D =
      now.Get3DTextureSize() != old.Get3DTextureSize() || now.GetEqualization() != old.GetEqualization();
  const bool textures2D = now.Get2DTextureSize() != old.Get2DTextureSize();
  if (now.GetCacheSize() != old.GetCacheSize()) SetCacheShare(now.GetCacheSize());
  CdnSgPrefsChangeNotifier sceneGraph;
  // The codes are gathered now, while the old values still exist, and published further down.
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
  // Both references now see equal values, so a comparison placed after this line would find no
  // change. A new notice needs its flag computed above.
  m_live = m_edited;

  // No changed scene-graph preference means no notice; an empty set of codes is not published.
  if (!sceneGraph.GetCodes().empty()) Publish(&sceneGraph);
  PublishIf<CdnLivePreviewPrefsChangeNotifier>(livePreview);
  PublishIf<CdnGpuPrefsChangeNotifier>(gpu);
  PublishIf<Cdn3DTexturePrefsChangeNotifier>(textures3D);
  PublishIf<Cdn2DTexturePrefsChangeNotifier>(textures2D);
  PublishIf<CdnObjectTexturePrefsChangeNotifier>(objectTexture);
  PublishIf<CdnObjectTransparencyPrefsChangeNotifier>(transparency);
  PublishIf<CdnProxyPrefsChangeNotifier>(proxy);
  // The general 2D and 3D notices go out with every commit of the whole set, after the specific
  // ones and without a comparison.
  PublishIf<Cdn2DPrefsChangeNotifier>(true);
  PublishIf<Cdn3DPrefsChangeNotifier>(true);
}

// ---- preferences document -------------------------------------------------

bool CdnPreferencesKernel::WriteDocumentWithRetries() {
  // Tells whether the path changed, not whether the write succeeded. If writing to the first path
  // fails, a subscriber supplies a second one and that works, the result is true; success at the
  // first attempt gives false, and so does giving up at once.
  bool changed = false;
  for (int attempt = 0; attempt < kMaxSaveAttempts; ++attempt) {
    // Without a path there is no document to write, and the user is not asked for one.
    if (m_preferencesFilePath.IsEmpty()) return changed;
    if (m_live.WritePreferencesDocument(m_preferencesFilePath)) return changed;
    // The notifier doubles as a question: it starts with the path that failed, and a subscriber
    // may replace it during Publish. That is why it is read again afterwards.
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
  // The name shown elsewhere is out of date only when a retry moved the document to another path.
  if (!WriteDocumentWithRetries()) return;
  RefreshItem(kPrefFileItem);
  PublishIf<CdnPreferencesNameChangedNotifier>(true);
}

// The new path is set before the write, so that the retries start from it and may still replace
// it. Unlike SavePreferencesFile, this announces the name in every case, because the caller has
// already changed it.
void CdnPreferencesKernel::SetPreferencesFileName(const CdnString& path) {
  m_preferencesFilePath = path;
  WriteDocumentWithRetries();
  RefreshItem(kPrefFileItem);
  PublishIf<CdnPreferencesNameChangedNotifier>(true);
}

void CdnPreferencesKernel::OpenPreferencesFile(const CdnString& path) {
  // In this mode the chosen path is a target: the live set is written there and nothing is read.
  if (m_fileMode == 2) {
    SetPreferencesFileName(path);
    return;
  }
  // Choosing the current document again does nothing, so it does not serve to reload it.
  if (path == m_preferencesFilePath) return;
  CdnPreferences kept;
  kept.SetOrganization(m_live.GetOrganization());
  // The copy must be taken before Reset below, since CopyImportScope restores the kept group from
  // it.
  if (m_fileMode == 1) kept = m_live;
  // The three texture sizes are remembered because the live set is about to be replaced, and the
  // notices at the end compare against them.
  const std::int32_t old2D = m_live.Get2DTextureSize();
  const std::int32_t old3D = m_live.Get3DTextureSize();
  const std::int32_t oldObject = m_live.GetObjectTextureSize();

  // Resetting has to come before the read; the other way round it would undo what the document
  // supplied.
  m_live.Reset();
  m_preferencesFilePath = path;
  m_live.ReadPreferencesDocument(path);
  // Brings sizes on the larger scale to the one StoreItem writes, such as 1024 to 50. Doing so
  // before the comparison at the end means that a former 50 and a document's 1024 count as no
  // change.
  switch (m_live.GetObjectTextureSize()) {
    case 512: m_live.SetObjectTextureSize(25); break;
    case 1024: m_live.SetObjectTextureSize(50); break;
    case 2048: m_live.SetObjectTextureSize(100); break;
    case 4096: m_live.SetObjectTextureSize(200); break;
    default: break;
  }
  // The kept group goes in after the document was read and converted, so it has the last word.
  // With scope 5 the former object texture size returns, and no object texture notice is sent.
  if (m_fileMode == 1) CopyImportScope(m_importScope, kept, m_live);

  // QueryItem answers from the edited set, so that set must be reloaded before the refreshes
  // below; otherwise the widgets would show the former preferences.
  BeginItem(kPrefSetItem);
  // A kernel that is not connected to a data server skips the refreshes and still takes over the
  // document. The loop covers the id range from the first to the last plain item, so it relies on
  // their ids being consecutive.
  if (HasDataServer()) {
    RefreshItem(kPrefFileItem);
    for (std::int32_t id = kPrefFirstPlainItem; id <= kPrefLastPlainItem; ++id)
      RefreshItem(id);
  }
  // Applied without a comparison, since the whole live set was replaced.
  SetCacheShare(m_live.GetCacheSize());

  PublishIf<CdnPreferencesNameChangedNotifier>(true);
  CdnSgPrefsChangeNotifier sceneGraph;
  // Announces the codes 0 to 56 without comparing values, apart from the four left out. In
  // CollectSceneGraphChanges, 23, 24 and 27 belong to the 32-bit display, the exposure step and
  // the free orbit, while codes above 49 do not occur there.
  for (std::int32_t code = 0; code <= 56; ++code)
    if (code != 23 && code != 24 && code != 27 && code != 52) sceneGraph.GetCodes().insert(code);
  Publish(&sceneGraph);
  // The size notices compare the state after the import, so a size that was kept or happens to be
  // equal sends nothing. The general notices below go out regardless.
  PublishIf<Cdn2DTexturePrefsChangeNotifier>(old2D != m_live.Get2DTextureSize());
  PublishIf<Cdn3DTexturePrefsChangeNotifier>(old3D != m_live.Get3DTextureSize());
  PublishIf<CdnObjectTexturePrefsChangeNotifier>(oldObject != m_live.GetObjectTextureSize());
  PublishIf<Cdn2DPrefsChangeNotifier>(true);
  PublishIf<Cdn3DPrefsChangeNotifier>(true);
}

}  // namespace kernel_base
}  // namespace zp
