// The preferences document: a scene document whose root holds one PREFS
// element with one value element per entry below, in this order. The value
// element's tag follows the preference's type (VINT for integers and the two
// codec codes, VBOOL, VREAL, VSTR, VCLR).
#include "preferences/CdnPreferences.h"

#include "documents/scene/CdnPreferenceValues.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "documents/xml/CxmlFormatter.h"
#include "framework/CdnReplacedFile.h"
#include "framework/CdnTempFiles.h"

#include <sstream>

// X(entry name, preference)
#define DN_PREFERENCE_DOCUMENT_ENTRIES(X)                     \
  X(u"DN-2DBkColor", 2DBackgroundColor)                       \
  X(u"DN-3DBkColor", 3DBackgroundColor)                       \
  X(u"DN-DefaultColor", ObjectDefaultColor)                   \
  X(u"DN-SelectedColor", ObjectSelectedColor)                 \
  X(u"DN-XAxisColor", XAxisColor)                             \
  X(u"DN-YAxisColor", YAxisColor)                             \
  X(u"DN-ZAxisColor", ZAxisColor)                             \
  X(u"DN-ImageEditor", TextureEditor)                         \
  X(u"DN-TmpDir", WorkingDir)                                 \
  X(u"DN-CleanTmpOnExir", CleanTmpDirOnExit)                  \
  X(u"DN-ManipSize", ManipSize)                               \
  X(u"DN-ManipLineWidth", ManipLineSize)                      \
  X(u"DN-BkgTextureSize", ImagePlaneSize)                     \
  X(u"DN-SplatDrawMode", SplatDrawMode)                       \
  X(u"DN-TextureProxySize", TextureProxySize)                 \
  X(u"DN-ThumbnailSize", 2DTextureSize)                       \
  X(u"DN-MultiAxisColor", MultiAxisColor)                     \
  X(u"DN-ObjectTransparency", ObjectTransparency)             \
  X(u"DN-CacheSize", CacheSize)                               \
  X(u"DN-ClearUndoBufferOnSave", ClearUndoBufferOnSave)       \
  X(u"DN-RenderBkColor", RenderBackgroundColor)               \
  X(u"DN-TextureCacheSize", TextureCacheSize)                 \
  X(u"DN-UseTextureCompression", TextureCompression)          \
  X(u"DN-LockAtNearestCamera", LockAtNearestCam)              \
  X(u"DN-InvertZoomWheel", InvertZoomWheel)                   \
  X(u"DN-FreeOrbit", FreeOrbit)                               \
  X(u"DN-ExposureStep", ExposureStep)                         \
  X(u"JPEG-Quality", JPEGQuality)                             \
  X(u"JPEG-Optimize", JPEGOptimize)                           \
  X(u"JPEG-Progressive", JPEGProgressive)                     \
  X(u"JPEG-Smoothing", JPEGSmoothing)                         \
  X(u"PNG-Compression", PNGCompression)                       \
  X(u"PNG-Interlace", PNGInterlace)                           \
  X(u"TGA-Compression", TGACompression)                       \
  X(u"TIFF-Compression", TIFFCompression)                     \
  X(u"TIFF-Strip", TIFFStrip)                                 \
  X(u"TIFF-UseEnblend", UseEnblend)                           \
  X(u"TIFF-MultiTiff", MultiTiff)                             \
  X(u"QT-CodecType", QTCodecType)                             \
  X(u"QT-CodecQuality", QTCodecQuality)                       \
  X(u"QT-RenderQualityStatic", QTRenderQualityStatic)         \
  X(u"QT-RenderQualityMotion", QTRenderQualityMotion)         \
  X(u"GX_GpuPanoRendering", GpuPanoRendering)                 \
  X(u"GX_UseLaplacianSmart", UseLaplacianSmart)               \
  X(u"GX_UsePyraPourcentSmart", UsePyraPourcentSmart)         \
  X(u"QT-OptimalMinFov", QTOptimalMinFov)                     \
  X(u"QT-OptimalDefFov", QTOptimalDefFov)                     \
  X(u"QT-FovMinZoom", QTFovMinZoom)                           \
  X(u"QT-FovDefZoom", QTFovDefZoom)                           \
  X(u"QT-WindowsWidth", QTWinWidth)                           \
  X(u"QT-WindowsHeight", QTWinHeight)                         \
  X(u"QT-TileWidth", QTTileNumX)                              \
  X(u"QT-TileHeight", QTTileNumY)                             \
  X(u"QT-AutoTiling", QTAutoTiling)                           \
  X(u"QT-AutoTileSize", QTAutoTileSize)                       \
  X(u"QT-MakePreview", QTPreviewMake)                         \
  X(u"QT-PreviewSource", QTPreviewSource)                     \
  X(u"QT-PreviewFile", QTPreviewFile)                         \
  X(u"QT-PreviewSize", QTPreviewSize)                         \
  X(u"QT-BlurPreview", QTPreviewBlur)                         \
  X(u"QT-GrayPreview", QTPreviewGray)                         \
  X(u"QT-PreviewCodecType", QTPreviewCodecType)               \
  X(u"QT-PreviewCodecQuality", QTPreviewCodecQuality)         \
  X(u"DN-AnnotationArtist", NoteArtist)                       \
  X(u"DN-AnnotationAuthor", NoteAuthor)                       \
  X(u"DN-AnnotationCopyright", NoteCopyright)                 \
  X(u"DN-AnnotationCreationDate", NoteCreationDate)           \
  X(u"DN-AnnotationDescription", NoteDescription)             \
  X(u"DN-AnnotationFullName", NoteFullName)                   \
  X(u"DN-AnnotationSoftware", NoteSoftware)                   \
  X(u"DN-AnnotationURLLink", NoteURLLink)                     \
  X(u"VE3V-Quality", VE3VQuality)                             \
  X(u"VE3V-GeometryQuality", VE3VGeometryQuality)             \
  X(u"GX-2DTextureSize", 2DTextureSize)                       \
  X(u"GX-3DTextureSize", 3DTextureSize)                       \
  X(u"GX-BorderSize", BorderSize)                             \
  X(u"GX-Blending", BlendingFactor)                           \
  X(u"GX-Equalization", Equalization)                         \
  X(u"GX-DisplayDistortion", DisplayDistortion)               \
  X(u"GX-MoveAsFrame", MoveAsFrame)                           \
  X(u"GX-DisplayGrid", DisplayGrid)                           \
  X(u"GX-GridStep", GridStep)                                 \
  X(u"GX-GridColor", GridColor)                               \
  X(u"GX-InteractiveColor", InteractiveColor)                 \
  X(u"GX-SelectedColor", SelectedFrameColor)                  \
  X(u"GX-StitchedColor", StitchedFrameColor)                  \
  X(u"GX-ForceStitchedColor", ForceStitchedFrameColor)        \
  X(u"GX-ManualStitchedColor", ManualStitchedFrameColor)      \
  X(u"GX-LookAtAfterStitch", LookAtAfterStitch)               \
  X(u"GX_ProofPreviewType", ProofPreviewType)                 \
  X(u"GX_PreviewModeCylinder", CylindricalPreviewMode)        \
  X(u"GX_InterpolationMethod", InterpolationMethod)           \
  X(u"GX_BlendingMethod", BlendingMethod)                     \
  X(u"GX_BlendingSize", ArtifactRemovalBlending)              \
  X(u"GX-LivePreviewType", LivePreviewType)                   \
  X(u"GX-LivePreviewSize", LivePreviewSize)                   \
  X(u"GX-LivePreviewDisplay", LivePreviewDisplay)             \
  X(u"GX-MinMatchesForPair", MinMatchesForPair)               \
  X(u"GX_PreFillDSRenderParams", PreFillDSRenderParams)       \
  X(u"ADT_DefaultViewFocal", DefaultViewFocal)                \
  X(u"GX_DefaultFocal", DefaultFocal)                         \
  X(u"GX_UseExifFocal", UseExifFocal)                         \
  X(u"GX_LensToLoadPath", LensToLoadPath)                     \
  X(u"GX_AutoLoadLens", AutoLoadLens)                         \
  X(u"GX-ThumbnailsSize", ThumbnailsSize)                     \
  X(u"GX-MaxThumbnailsSize", MaxThumbnailsSize)               \
  X(u"GX-PermanentImageInfo", PermanentImageInfo)             \
  X(u"GX-BlendingSoftware", BlendingSoftware)                 \
  X(u"GX-MovieToolKeyFrameGap", MovieToolKeyFrameGap)         \
  X(u"GX_NbShotToCalibrateFisheye", NbShotToCalibrateFisheye) \
  X(u"FC-ActiveHandleColor", ActiveHandleColor)               \
  X(u"FC-CameraColor", CameraColor)                           \
  X(u"FC-LocatorColor", LocatorColor)                         \
  X(u"FC-LineColor", LineColor)                               \
  X(u"FC-MarkerColor", MarkerColor)                           \
  X(u"FC-GuidingLinesColor", GuidingLinesColor)               \
  X(u"FC-ToolColor", ToolColor)                               \
  X(u"FC-WireframeColor", WireframeColor)                     \
  X(u"FC-ConstraintColor", ConstraintColor)                   \
  X(u"FC-RulerColor", RulerColor)                             \
  X(u"FC-MagnifierEnable", MagnifierEnable)                   \
  X(u"FC-MagnifierSize", MagnifierSize)                       \
  X(u"FC-MagnifierZoom", MagnifierZoom)                       \
  X(u"FC-HighResidual", HighResidual)                         \
  X(u"FC-LowResidual", LowResidual)                           \
  X(u"FC-UpAxis", UpAxis)                                     \
  X(u"FC-ProgressiveCalibration", ProgressiveCalibration)     \
  X(u"FC-AntiAliasing", AntiAliasing)                         \
  X(u"FC-UnfoldTextureUsed", UnfoldTextureUsed)               \
  X(u"FC-PreSortTexShots", PreSortTexShots)                   \
  X(u"FC-MaxTextureExtractSize", MaxExtractTextureSize)       \
  X(u"FC-DegreesPerTexture", DegreesPerTexture)               \
  X(u"FC-TextureDensity", TextureDensity)                     \
  X(u"FC-TextureBorder", TextureBorder)                       \
  X(u"FC-EdgeAngle", EdgeAngle)                               \
  X(u"FC-SnappingTolerance", SnappingTolerance)               \
  X(u"FC-DistMeasurementUnits", DistMeasurementUnits)         \
  X(u"FC-AngleMeasurementUnits", AngleMeasurementUnits)       \
  X(u"FC-MeasurementNbDecimals", MeasurementNbDecimals)       \
  X(u"FC-PopupSelectionMode", PopupSelectionMode)             \
  X(u"FC-PopupTransform", PopupTransform)                     \
  X(u"FC-PopupPrimitives", PopupPrimitives)                   \
  X(u"FC-PopupMarkers", PopupMarkers)                         \
  X(u"FC-PopupModelCreation", PopupModelCreation)             \
  X(u"FC-PopupFaceModeling", PopupFaceModeling)               \
  X(u"FC-ShowThumbnailsAtLoad", ShowThumbnailsAtLoad)         \
  X(u"HDR-MagnifierSize", HDRMagnifierSize)                   \
  X(u"HDR-MagnifierZoom", HDRMagnifierZoom)                   \
  X(u"HDR-MagnifierToneMapSize", HDRMagnifierToneMapSize)     \
  X(u"HDR-ExpositionStep", HDRExpositionStep)                 \
  X(u"SW-ObjectTextureSize", ObjectTextureSize)               \
  X(u"SW-HighlightColor", HighlightColor)                     \
  X(u"SW-VerticalPolygonColor", VerticalPolygonColor)         \
  X(u"SW-NewOpenSavePopup", NewOpenSavePopup)                 \
  X(u"SW-ImportPopup", ImportPopup)                           \
  X(u"SW-PrimitivesPopup", PrimitivesPopup)

namespace zp {
inline namespace preferences {

namespace {

bool AddEntry(CdnmlPreferences* e, const CdnString& n, bool v) { return AddBooleanValue(e, n, v); }
bool AddEntry(CdnmlPreferences* e, const CdnString& n, std::int32_t v) { return AddIntegerValue(e, n, v); }
// Codes travel as the 32-bit pattern of an integer.
bool AddEntry(CdnmlPreferences* e, const CdnString& n, std::uint32_t v) {
  return AddIntegerValue(e, n, static_cast<std::int32_t>(v));
}
bool AddEntry(CdnmlPreferences* e, const CdnString& n, double v) { return AddRealValue(e, n, v); }
bool AddEntry(CdnmlPreferences* e, const CdnString& n, const CdnString& v) { return AddStringValue(e, n, v); }
bool AddEntry(CdnmlPreferences* e, const CdnString& n, const CdnColour& v) { return AddColorValue(e, n, v); }

bool FindEntry(const CdnmlPreferences* e, const CdnString& n, bool& v) { return FindBooleanValue(e, n, v); }
bool FindEntry(const CdnmlPreferences* e, const CdnString& n, std::int32_t& v) { return FindIntegerValue(e, n, v); }
bool FindEntry(const CdnmlPreferences* e, const CdnString& n, std::uint32_t& v) {
  std::int32_t pattern = 0;
  if (!FindIntegerValue(e, n, pattern)) return false;
  v = static_cast<std::uint32_t>(pattern);
  return true;
}
bool FindEntry(const CdnmlPreferences* e, const CdnString& n, double& v) { return FindRealValue(e, n, v); }
bool FindEntry(const CdnmlPreferences* e, const CdnString& n, CdnString& v) { return FindStringValue(e, n, v); }
bool FindEntry(const CdnmlPreferences* e, const CdnString& n, CdnColour& v) { return FindColorValue(e, n, v); }

}  // namespace

bool CdnPreferences::WritePreferencesDocument(const CdnString& path) const {
  CdnmlDocument document;
  CdnmlProject* root = document.CreateProject();
  if (!root) return false;
  root->SetPath(path);
  CdnmlPreferences* preferences = root->AddPreferences();
  if (!preferences) return false;
  bool complete = true;
#define DN_WRITE_ENTRY(entry, name) complete = AddEntry(preferences, CdnString(entry), m_##name) && complete;
  DN_PREFERENCE_DOCUMENT_ENTRIES(DN_WRITE_ENTRY)
#undef DN_WRITE_ENTRY
  if (!complete) return false;
  std::ostringstream text(std::ios::binary);
  {
    CxmlFormatter formatter(text, CxmlEncoding::Utf16);
    formatter.WriteDocument(document);
  }
  // Written whole beside the document and renamed over it: a write that
  // fails (a full disk) keeps the document written before.
  const std::string bytes = text.str();
  CdnReplacedFile out;
  if (!out.Create(path)) return false;
  if (!out.Write(bytes.data(), bytes.size())) return false;
  return out.Commit();
}

bool CdnPreferences::ReadPreferencesDocument(const CdnString& path) {
  CdnmlDocument document;
  CdnmlParser parser;
  if (!parser.ParseFile(path, &document)) return false;
  const CdnmlProject* root = document.GetProject();
  if (!root) return false;
  const CdnmlPreferences* preferences = root->GetPreferences();
  if (!preferences) return true;
#define DN_READ_ENTRY(entry, name) FindEntry(preferences, CdnString(entry), m_##name);
  DN_PREFERENCE_DOCUMENT_ENTRIES(DN_READ_ENTRY)
#undef DN_READ_ENTRY
  FindEntry(preferences, CdnString(u"DN-Display32BitsHDR"), m_Display32BitsHDR);
  // An earlier run's default folder is this run's default: only a chosen one is kept.
  m_WorkingDir = WorkingFolderForSaved(m_WorkingDir);
  if (!(m_WorkingDir == GetTempDirectory(false))) SetTempDirectory(m_WorkingDir);
  return true;
}

}  // namespace preferences
}  // namespace zp
