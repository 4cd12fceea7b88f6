// The preference set as one list, expanded wherever every preference needs
// the same treatment (members, accessors, defaults, settings keys, copies).
//
// X(type, Name, default, group, reset)
//   type    the C++ type of the value (bool, std::int32_t, double, CdnString,
//           std::uint32_t four-character code, CdnColour)
//   Name    the settings key and the stem of the Get/Set accessors
//   default the initial value, and the one Reset gives (kind kResetDefault)
//   group   the settings group: kPrefKernelGroup ("PrefKernel" of ADT_PREF),
//           kProxyGroup ("Proxy" of ADT_PROXY) or kNoSettingsGroup
//   reset   kResetDefault, kKeepOnReset (Reset leaves the value) or
//           kComputedOnReset (Reset computes it from the machine)
//
// The settings keys come first, in the order they are read from the file.
#pragma once

// Some names start with a digit, such as 2DBackgroundColor, and are not identifiers alone; X must
// turn Name into a string or paste it after a prefix, as in Get##Name. Rgb, kCodeJpeg and the
// group and reset constants are looked up where the list is expanded, so they must be visible
// there. The commas in Rgb(128, 128, 128) are protected by its parentheses; a braced default with
// commas would split into extra arguments. Every row but the last needs its closing backslash, and
// a // comment inside would swallow the rows after it.
#define DN_PREFERENCE_LIST(X)                                                                  \
  X(CdnColour, 2DBackgroundColor, Rgb(128, 128, 128), kPrefKernelGroup, kResetDefault)         \
  X(CdnColour, 3DBackgroundColor, Rgb(74, 137, 193), kPrefKernelGroup, kResetDefault)          \
  X(CdnColour, 3DBackgroundColorTop, Rgb(225, 231, 236), kPrefKernelGroup, kResetDefault)      \
  X(CdnColour, 3DBackgroundColorBottom, Rgb(217, 222, 226), kPrefKernelGroup, kResetDefault)   \
  X(CdnColour, ObjectDefaultColor, Rgb(255, 255, 255), kPrefKernelGroup, kResetDefault)        \
  X(CdnColour, ObjectSelectedColor, Rgb(255, 0, 0), kPrefKernelGroup, kResetDefault)           \
  X(CdnColour, XAxisColor, Rgb(255, 0, 0), kPrefKernelGroup, kResetDefault)                    \
  X(CdnColour, YAxisColor, Rgb(0, 255, 0), kPrefKernelGroup, kResetDefault)                    \
  X(CdnColour, ZAxisColor, Rgb(0, 0, 255), kPrefKernelGroup, kResetDefault)                    \
  X(CdnColour, MultiAxisColor, Rgb(0, 148, 228), kPrefKernelGroup, kResetDefault)              \
  X(CdnColour, RenderBackgroundColor, Rgb(0, 0, 0), kPrefKernelGroup, kResetDefault)           \
  X(CdnString, TextureEditor, CdnString(), kPrefKernelGroup, kResetDefault)                    \
  X(CdnString, WorkingDir, CdnString(), kPrefKernelGroup, kComputedOnReset)                    \
  X(bool, CleanTmpDirOnExit, true, kPrefKernelGroup, kKeepOnReset)                             \
  X(bool, Display32BitsHDR, true, kPrefKernelGroup, kResetDefault)                             \
  X(double, ExposureStep, 0.5, kPrefKernelGroup, kResetDefault)                                \
  X(std::int32_t, ManipSize, 0, kPrefKernelGroup, kResetDefault)                               \
  X(std::int32_t, ManipLineSize, 0, kPrefKernelGroup, kResetDefault)                           \
  X(std::int32_t, ImagePlaneSize, 1, kPrefKernelGroup, kResetDefault)                          \
  X(std::int32_t, SplatDrawMode, 0, kPrefKernelGroup, kResetDefault)                           \
  X(std::int32_t, TextureProxySize, 100, kPrefKernelGroup, kResetDefault)                      \
  X(std::int32_t, 2DTextureSize, 128, kPrefKernelGroup, kResetDefault)                         \
  X(std::int32_t, ObjectTransparency, 30, kPrefKernelGroup, kResetDefault)                     \
  X(std::int32_t, CacheSize, 0, kPrefKernelGroup, kComputedOnReset)                            \
  X(bool, ClearUndoBufferOnSave, true, kPrefKernelGroup, kResetDefault)                        \
  X(std::int32_t, JPEGQuality, 85, kPrefKernelGroup, kResetDefault)                            \
  X(bool, JPEGOptimize, false, kPrefKernelGroup, kResetDefault)                                \
  X(bool, JPEGProgressive, false, kPrefKernelGroup, kResetDefault)                             \
  X(std::int32_t, JPEGSmoothing, 0, kPrefKernelGroup, kResetDefault)                           \
  X(std::int32_t, PNGCompression, 6, kPrefKernelGroup, kResetDefault)                          \
  X(bool, PNGInterlace, false, kPrefKernelGroup, kResetDefault)                                \
  X(bool, TGACompression, false, kPrefKernelGroup, kResetDefault)                              \
  X(std::int32_t, TIFFCompression, 0, kPrefKernelGroup, kResetDefault)                         \
  X(bool, TIFFStrip, true, kPrefKernelGroup, kResetDefault)                                    \
  X(bool, UseEnblend, false, kPrefKernelGroup, kResetDefault)                                  \
  X(bool, MultiTiff, false, kPrefKernelGroup, kResetDefault)                                   \
  X(std::uint32_t, QTCodecType, kCodeJpeg, kPrefKernelGroup, kResetDefault)                    \
  X(std::int32_t, QTCodecQuality, 60, kPrefKernelGroup, kResetDefault)                         \
  X(std::int32_t, QTRenderQualityStatic, 75, kPrefKernelGroup, kResetDefault)                  \
  X(std::int32_t, QTRenderQualityMotion, 50, kPrefKernelGroup, kResetDefault)                  \
  X(bool, QTOptimalMinFov, false, kPrefKernelGroup, kResetDefault)                             \
  X(bool, QTOptimalDefFov, false, kPrefKernelGroup, kKeepOnReset)                              \
  X(double, QTFovMinZoom, 2.0, kPrefKernelGroup, kResetDefault)                                \
  X(double, QTFovDefZoom, 1.0, kPrefKernelGroup, kResetDefault)                                \
  X(std::int32_t, QTWinWidth, 640, kPrefKernelGroup, kResetDefault)                            \
  X(std::int32_t, QTWinHeight, 480, kPrefKernelGroup, kResetDefault)                           \
  X(std::int32_t, QTTileNumX, 1, kPrefKernelGroup, kResetDefault)                              \
  X(std::int32_t, QTTileNumY, 1, kPrefKernelGroup, kResetDefault)                              \
  X(bool, QTAutoTiling, false, kPrefKernelGroup, kResetDefault)                                \
  X(std::int32_t, QTAutoTileSize, 400, kPrefKernelGroup, kResetDefault)                        \
  X(bool, QTPreviewMake, true, kPrefKernelGroup, kResetDefault)                                \
  X(std::int32_t, QTPreviewSource, 0, kPrefKernelGroup, kResetDefault)                         \
  X(CdnString, QTPreviewFile, CdnString(), kPrefKernelGroup, kKeepOnReset)                     \
  X(std::int32_t, QTPreviewSize, 90, kPrefKernelGroup, kResetDefault)                          \
  X(bool, QTPreviewBlur, true, kPrefKernelGroup, kResetDefault)                                \
  X(bool, QTPreviewGray, true, kPrefKernelGroup, kResetDefault)                                \
  X(std::uint32_t, QTPreviewCodecType, kCodeJpeg, kPrefKernelGroup, kResetDefault)             \
  X(std::int32_t, QTPreviewCodecQuality, 20, kPrefKernelGroup, kResetDefault)                  \
  X(CdnString, NoteArtist, CdnString(), kPrefKernelGroup, kKeepOnReset)                        \
  X(CdnString, NoteAuthor, CdnString(), kPrefKernelGroup, kKeepOnReset)                        \
  X(CdnString, NoteCopyright, CdnString(), kPrefKernelGroup, kKeepOnReset)                     \
  X(CdnString, NoteCreationDate, CdnString(), kPrefKernelGroup, kKeepOnReset)                  \
  X(CdnString, NoteDescription, CdnString(), kPrefKernelGroup, kKeepOnReset)                   \
  X(CdnString, NoteFullName, CdnString(), kPrefKernelGroup, kKeepOnReset)                      \
  X(CdnString, NoteSoftware, CdnString(u"Brinmark Software"), kPrefKernelGroup, kResetDefault) \
  X(CdnString, NoteURLLink, CdnString(), kPrefKernelGroup, kResetDefault)                      \
  X(std::int32_t, VE3VQuality, 75, kPrefKernelGroup, kResetDefault)                            \
  X(std::int32_t, VE3VGeometryQuality, 100, kPrefKernelGroup, kResetDefault)                   \
  X(std::int32_t, 3DTextureSize, 1024, kPrefKernelGroup, kResetDefault)                        \
  X(std::int32_t, BorderSize, 0, kPrefKernelGroup, kResetDefault)                              \
  X(double, BlendingFactor, 0.65, kPrefKernelGroup, kResetDefault)                             \
  X(double, Equalization, 0.7, kPrefKernelGroup, kResetDefault)                                \
  X(bool, DisplayDistortion, true, kPrefKernelGroup, kResetDefault)                            \
  X(bool, MoveAsFrame, false, kPrefKernelGroup, kResetDefault)                                 \
  X(bool, DisplayGrid, false, kPrefKernelGroup, kResetDefault)                                 \
  X(std::int32_t, GridStep, 10, kPrefKernelGroup, kResetDefault)                               \
  X(bool, LookAtAfterStitch, true, kPrefKernelGroup, kResetDefault)                            \
  X(std::int32_t, ProofPreviewType, 9, kPrefKernelGroup, kResetDefault)                        \
  X(std::int32_t, CylindricalPreviewMode, 0, kPrefKernelGroup, kResetDefault)                  \
  X(std::int32_t, InterpolationMethod, 3, kPrefKernelGroup, kResetDefault)                     \
  X(std::int32_t, ArtifactRemovalBlending, 20, kPrefKernelGroup, kResetDefault)                \
  X(std::int32_t, LivePreviewType, 8, kPrefKernelGroup, kResetDefault)                         \
  X(std::int32_t, LivePreviewSize, 1, kPrefKernelGroup, kResetDefault)                         \
  X(bool, LivePreviewDisplay, true, kPrefKernelGroup, kResetDefault)                           \
  X(double, DefaultFocal, 28.0, kPrefKernelGroup, kResetDefault)                               \
  X(double, DefaultViewFocal, 35.0, kPrefKernelGroup, kResetDefault)                           \
  X(bool, UseExifFocal, true, kPrefKernelGroup, kResetDefault)                                 \
  X(bool, DraftMeshDisplay, true, kPrefKernelGroup, kResetDefault)                             \
  X(double, MeshThickness, 1.0, kPrefKernelGroup, kResetDefault)                               \
  X(std::int32_t, ThumbnailsSize, 50, kPrefKernelGroup, kResetDefault)                         \
  X(std::int32_t, MaxThumbnailsSize, 50, kPrefKernelGroup, kResetDefault)                      \
  X(bool, PermanentImageInfo, false, kPrefKernelGroup, kResetDefault)                          \
  X(CdnString, BlendingSoftware, CdnString(), kPrefKernelGroup, kResetDefault)                 \
  X(double, MovieToolKeyFrameGap, 2.0, kPrefKernelGroup, kResetDefault)                        \
  X(CdnColour, GridColor, Rgb(220, 220, 220), kPrefKernelGroup, kResetDefault)                 \
  X(CdnColour, InteractiveColor, Rgb(0, 0, 255), kPrefKernelGroup, kResetDefault)              \
  X(CdnColour, SelectedFrameColor, Rgb(255, 0, 0), kPrefKernelGroup, kResetDefault)            \
  X(CdnColour, StitchedFrameColor, Rgb(0, 255, 0), kPrefKernelGroup, kResetDefault)            \
  X(CdnColour, ForceStitchedFrameColor, Rgb(255, 128, 0), kPrefKernelGroup, kResetDefault)     \
  X(CdnColour, ManualStitchedFrameColor, Rgb(255, 255, 0), kPrefKernelGroup, kResetDefault)    \
  X(std::int32_t, NbShotToCalibrateFisheye, 6, kPrefKernelGroup, kResetDefault)                \
  X(bool, GeneralInfo, false, kPrefKernelGroup, kResetDefault)                                 \
  X(bool, AutoLoadLens, false, kPrefKernelGroup, kResetDefault)                                \
  X(CdnString, LensToLoadPath, CdnString(), kPrefKernelGroup, kResetDefault)                   \
  X(bool, GpuLinearBlend, true, kPrefKernelGroup, kResetDefault)                               \
  X(bool, GpuPanoRendering, false, kPrefKernelGroup, kResetDefault)                            \
  X(std::int32_t, GpuTileSize, 1024, kPrefKernelGroup, kResetDefault)                          \
  X(bool, GpuUseCompression, true, kPrefKernelGroup, kResetDefault)                            \
  X(CdnColour, ActiveHandleColor, Rgb(255, 255, 0), kPrefKernelGroup, kResetDefault)           \
  X(CdnColour, CameraColor, Rgb(255, 255, 255), kPrefKernelGroup, kResetDefault)               \
  X(CdnColour, LocatorColor, Rgb(255, 255, 0), kPrefKernelGroup, kResetDefault)                \
  X(CdnColour, LineColor, Rgb(0, 0, 127), kPrefKernelGroup, kResetDefault)                     \
  X(CdnColour, MarkerColor, Rgb(0, 0, 255), kPrefKernelGroup, kResetDefault)                   \
  X(CdnColour, GuidingLinesColor, Rgb(255, 128, 0), kPrefKernelGroup, kResetDefault)           \
  X(CdnColour, ToolColor, Rgb(0, 0, 127), kPrefKernelGroup, kResetDefault)                     \
  X(CdnColour, WireframeColor, Rgb(255, 255, 255), kPrefKernelGroup, kResetDefault)            \
  X(CdnColour, ConstraintColor, Rgb(0, 200, 200), kPrefKernelGroup, kResetDefault)             \
  X(CdnColour, RulerColor, Rgb(200, 0, 200), kPrefKernelGroup, kResetDefault)                  \
  X(bool, UseStyleSheet, true, kPrefKernelGroup, kResetDefault)                                \
  X(CdnString, StyleSheetFile, CdnString(), kPrefKernelGroup, kComputedOnReset)                \
  X(bool, MagnifierEnable, true, kPrefKernelGroup, kResetDefault)                              \
  X(std::int32_t, MagnifierSize, 256, kPrefKernelGroup, kResetDefault)                         \
  X(std::int32_t, MagnifierZoom, 2, kPrefKernelGroup, kResetDefault)                           \
  X(double, HighResidual, 3.0, kPrefKernelGroup, kResetDefault)                                \
  X(double, LowResidual, 1.0, kPrefKernelGroup, kResetDefault)                                 \
  X(std::int32_t, UpAxis, 2, kPrefKernelGroup, kResetDefault)                                  \
  X(bool, ProgressiveCalibration, true, kPrefKernelGroup, kResetDefault)                       \
  X(bool, AntiAliasing, true, kPrefKernelGroup, kResetDefault)                                 \
  X(double, GLPointSize, 2.0, kPrefKernelGroup, kResetDefault)                                 \
  X(double, GLLineSize, 1.0, kPrefKernelGroup, kResetDefault)                                  \
  X(bool, DrawAxis, true, kPrefKernelGroup, kResetDefault)                                     \
  X(bool, TextureCompression, false, kPrefKernelGroup, kResetDefault)                          \
  X(std::int32_t, TextureCacheSize, 256, kPrefKernelGroup, kResetDefault)                      \
  X(bool, InvertZoomWheel, true, kPrefKernelGroup, kResetDefault)                              \
  X(bool, FreeOrbit, false, kPrefKernelGroup, kResetDefault)                                   \
  X(bool, LockAtNearestCam, false, kPrefKernelGroup, kResetDefault)                            \
  X(bool, DisplayPoints, false, kPrefKernelGroup, kResetDefault)                               \
  X(bool, DisplayCameras, true, kPrefKernelGroup, kResetDefault)                               \
  X(bool, DisplaySplat, true, kPrefKernelGroup, kResetDefault)                                 \
  X(bool, UnfoldTextureUsed, true, kPrefKernelGroup, kResetDefault)                            \
  X(bool, PreSortTexShots, false, kPrefKernelGroup, kResetDefault)                             \
  X(bool, UseImagePlaneForVisibility, true, kPrefKernelGroup, kResetDefault)                   \
  X(std::int32_t, MaxExtractTextureSize, 2048, kPrefKernelGroup, kResetDefault)                \
  X(std::int32_t, DegreesPerTexture, 90, kPrefKernelGroup, kResetDefault)                      \
  X(std::int32_t, TextureBorder, 4, kPrefKernelGroup, kResetDefault)                           \
  X(std::int32_t, TextureDensity, 100, kPrefKernelGroup, kResetDefault)                        \
  X(std::int32_t, EdgeAngle, 30, kPrefKernelGroup, kResetDefault)                              \
  X(std::int32_t, SnappingTolerance, 10, kPrefKernelGroup, kResetDefault)                      \
  X(std::int32_t, QuickZoomFactor, 6, kPrefKernelGroup, kResetDefault)                         \
  X(std::int32_t, DistMeasurementUnits, 2, kPrefKernelGroup, kResetDefault)                    \
  X(std::int32_t, AngleMeasurementUnits, 8, kPrefKernelGroup, kResetDefault)                   \
  X(std::int32_t, MeasurementNbDecimals, 2, kPrefKernelGroup, kResetDefault)                   \
  X(bool, PopupSelectionMode, false, kPrefKernelGroup, kResetDefault)                          \
  X(bool, PopupTransform, false, kPrefKernelGroup, kResetDefault)                              \
  X(bool, PopupPrimitives, false, kPrefKernelGroup, kResetDefault)                             \
  X(bool, PopupMarkers, false, kPrefKernelGroup, kResetDefault)                                \
  X(bool, PopupModelCreation, false, kPrefKernelGroup, kResetDefault)                          \
  X(bool, PopupFaceModeling, false, kPrefKernelGroup, kResetDefault)                           \
  X(bool, ShowThumbnailsAtLoad, true, kPrefKernelGroup, kResetDefault)                         \
  X(std::int32_t, NavigationIndex, 1, kPrefKernelGroup, kResetDefault)                         \
  X(bool, ModifierForCameraView, false, kPrefKernelGroup, kResetDefault)                       \
  X(bool, SynchroOnLeave, true, kPrefKernelGroup, kResetDefault)                               \
  X(bool, SynchroOnSave, false, kPrefKernelGroup, kResetDefault)                               \
  X(std::int32_t, ObjectTextureSize, 100, kPrefKernelGroup, kResetDefault)                     \
  X(CdnColour, HighlightColor, Rgb(255, 0, 0), kPrefKernelGroup, kResetDefault)                \
  X(CdnColour, VerticalPolygonColor, Rgb(255, 0, 0), kPrefKernelGroup, kResetDefault)          \
  X(bool, NewOpenSavePopup, false, kPrefKernelGroup, kResetDefault)                            \
  X(bool, ImportPopup, false, kPrefKernelGroup, kResetDefault)                                 \
  X(bool, PrimitivesPopup, false, kPrefKernelGroup, kResetDefault)                             \
  X(bool, ProxyAutomaticDetection, true, kProxyGroup, kResetDefault)                           \
  X(bool, ProxyAutomaticScript, false, kProxyGroup, kResetDefault)                             \
  X(CdnString, ProxyAutomaticScriptAddress, CdnString(), kProxyGroup, kResetDefault)           \
  X(bool, ProxyServer, false, kProxyGroup, kResetDefault)                                      \
  X(CdnString, ProxyServerAddress, CdnString(), kProxyGroup, kResetDefault)                    \
  X(std::int32_t, ProxyServerPort, 80, kProxyGroup, kResetDefault)                             \
  X(bool, ProxyAuthentication, false, kProxyGroup, kResetDefault)                              \
  X(CdnString, ProxyLogin, CdnString(), kProxyGroup, kResetDefault)                            \
  X(CdnString, ProxyPasswd, CdnString(), kProxyGroup, kResetDefault)                           \
  X(std::int32_t, SphericalPreviewMode, 0, kNoSettingsGroup, kResetDefault)                    \
  X(std::int32_t, BlendingMethod, 0, kNoSettingsGroup, kResetDefault)                          \
  X(std::int32_t, MinMatchesForPair, 6, kNoSettingsGroup, kResetDefault)                       \
  X(bool, PreFillDSRenderParams, true, kNoSettingsGroup, kResetDefault)                        \
  X(bool, FormatGroupFlag, true, kNoSettingsGroup, kResetDefault)                              \
  X(bool, ExtraDisplayFlag, false, kNoSettingsGroup, kResetDefault)                            \
  X(bool, UseLaplacianSmart, true, kNoSettingsGroup, kResetDefault)                            \
  X(double, UsePyraPourcentSmart, 50.0, kNoSettingsGroup, kResetDefault)                       \
  X(double, HDRExpositionStep, 1.5, kNoSettingsGroup, kResetDefault)                           \
  X(std::int32_t, HDRMagnifierSize, 64, kNoSettingsGroup, kResetDefault)                       \
  X(std::int32_t, HDRMagnifierZoom, 5, kNoSettingsGroup, kResetDefault)                        \
  X(std::int32_t, HDRMagnifierToneMapSize, 20, kNoSettingsGroup, kResetDefault)                \
  X(std::int32_t, HDRDisplayMode, 1, kNoSettingsGroup, kResetDefault)
