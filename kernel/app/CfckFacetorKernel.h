// CfckFacetorKernel: the application's own sub-kernel (item block kItemBlock).
// It keeps the tool property records of every interactive tool and shows
// their options to the option panels as data items, keeps the editor modes
// chosen by command items, the movie output path and the stage number, tells
// the tool views when a tool's options changed, brings photos and cubic
// panoramas into the project, shows the single-photo calibration of one shot
// and removes shots together with their camera nodes. GUI thread only.
#pragma once

#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"
#include "kernel/base/CdnSubKernel.h"
#include "kernel/tools/CfckToolProperties.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace kernel_main {
class CdnKernel;
class CdnProgressKernel;
class CshotKernel;
}  // namespace kernel_main
inline namespace scenegraph {
class CsgCamera;
class CsgDrawContext;
}  // namespace scenegraph
inline namespace scenegraph_kernel {
class CsgKernel;
}  // namespace scenegraph_kernel
inline namespace kernels {

// The current tool's options changed (value 0), or the commands
// kCmdToolUpdateValue2 (2) and kCmdToolUpdateValue1 (1) ran.
class CfckUpdateToolNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kToolOptionsNotifierType;
  static constexpr std::int32_t kSubId = 1;
  explicit CfckUpdateToolNotifier(std::int32_t value) : CdnNotifier(kType, kSubId), value(value) {}
  ~CfckUpdateToolNotifier() override;
  std::int32_t value;
};

// Type 0: adding images failed or was stopped.
class CfckLoadAbortedNotifier : public CdnNotifier {
public:
  CfckLoadAbortedNotifier() : CdnNotifier(0, 0) {}
  ~CfckLoadAbortedNotifier() override;
  std::set<std::int32_t> codes;
};

// The editor scene's reference edits (world space, reference distance). The
// editor installs it; without one the reference-edit commands do nothing.
class CfckReferenceEdit_Itf {
public:
  virtual ~CfckReferenceEdit_Itf();
  virtual void ResetReferenceEdit() = 0;
  virtual void ApplyReferenceEdit() = 0;
};

class CfckFacetorKernel : public CdnSubKernel {
public:
  static constexpr int kToolRecordCount = 25;
  // The item block: data items after kDataItemsBefore up to kDataItemsAfter,
  // command items after kCommandItemsBefore up to kCommandItemsAfter.
  static constexpr std::int32_t kItemBlock = 8000000;
  static constexpr std::int32_t kItemBlockEnd = 8000001;
  static constexpr std::int32_t kDataItemsBefore = 8000002;
  static constexpr std::int32_t kDataItemsAfter = 8000062;
  static constexpr std::int32_t kCommandItemsBefore = 8000063;
  static constexpr std::int32_t kCommandItemsAfter = 8000084;

  // Data items that show a tool property record's options (the record's
  // tool type id is the widget's extra value), in id order; items that
  // stay disabled or unanswered are named so.
  static constexpr std::int32_t kItemUnanswered = 8000003;
  static constexpr std::int32_t kItemSnapLocators = 8000004;
  static constexpr std::int32_t kItemDisabledSnapOption = 8000005;
  static constexpr std::int32_t kItemSnapCentres = 8000006;
  static constexpr std::int32_t kItemSnapAngles = 8000007;
  static constexpr std::int32_t kItemSnapVertices = 8000008;
  static constexpr std::int32_t kItemSnapEdges = 8000009;
  static constexpr std::int32_t kItemSnapFaces = 8000010;
  static constexpr std::int32_t kItemSnapAxes = 8000011;
  static constexpr std::int32_t kItemSnapGrid = 8000012;
  static constexpr std::int32_t kItemSnapDistance = 8000013;
  static constexpr std::int32_t kItemSnapDistanceStep = 8000014;
  static constexpr std::int32_t kItemToolChoice = 8000015;       // choices 1-3 by parameter 0-2
  static constexpr std::int32_t kItemToolAlternative = 8000016;  // alternatives 1, 2 by parameter
  static constexpr std::int32_t kItemLineOption1 = 8000017;
  static constexpr std::int32_t kItemLineOption2 = 8000018;
  static constexpr std::int32_t kItemLineOption3 = 8000019;
  static constexpr std::int32_t kItemUserPlaneFlag = 8000020;
  static constexpr std::int32_t kItemPlaneKind = 8000021;
  static constexpr std::int32_t kItemPlaneKindNames = 8000022;
  static constexpr std::int32_t kItemDisabledPlaneOption = 8000023;
  static constexpr std::int32_t kItemSubdivisionCount = 8000024;
  static constexpr std::int32_t kItemFaceOption = 8000025;  // face options 2, 3, 1 by parameter 0-2
  static constexpr std::int32_t kItemExtrudeAmount1 = 8000026;
  static constexpr std::int32_t kItemExtrudeAmount2 = 8000027;
  static constexpr std::int32_t kItemBevelAmount1 = 8000028;
  static constexpr std::int32_t kItemBevelAmount2 = 8000029;
  static constexpr std::int32_t kItemSplitFlag1 = 8000030;
  static constexpr std::int32_t kItemSplitFlag2 = 8000031;
  static constexpr std::int32_t kItemPlacementChoice = 8000032;
  static constexpr std::int32_t kItemPlacementFlag1 = 8000033;
  static constexpr std::int32_t kItemPlacementFlag2 = 8000034;
  static constexpr std::int32_t kItemPlacementX = 8000035;
  static constexpr std::int32_t kItemPlacementY = 8000036;
  static constexpr std::int32_t kItemPlacementZ = 8000037;
  static constexpr std::int32_t kItemNeighbourhoodCount = 8000038;
  static constexpr std::int32_t kItemPinOption = 8000039;  // pin options 1, 2 by parameter 0, 1
  static constexpr std::int32_t kItemAlwaysChecked = 8000040;
  static constexpr std::int32_t kItemLineMatching = 8000041;
  static constexpr std::int32_t kItemRulerValue = 8000042;
  static constexpr std::int32_t kItemRulerUnit = 8000043;
  static constexpr std::int32_t kItemDisabledRulerOption = 8000044;
  static constexpr std::int32_t kItemLineCount1 = 8000045;
  static constexpr std::int32_t kItemLineCount2 = 8000046;
  static constexpr std::int32_t kItemDisabledLineOption = 8000047;
  static constexpr std::int32_t kItemIntegrationAxis = 8000048;
  static constexpr std::int32_t kItemIntegrationAxisNames = 8000049;
  static constexpr std::int32_t kItemIntegrationSize1 = 8000050;
  static constexpr std::int32_t kItemIntegrationSize2 = 8000051;
  static constexpr std::int32_t kItemIntegrationFlag = 8000052;
  static constexpr std::int32_t kItemIntegrationColour = 8000053;
  static constexpr std::int32_t kItemCalibrationFocal35mm = 8000054;
  static constexpr std::int32_t kItemCalibrationDistortion = 8000055;
  static constexpr std::int32_t kItemCalibrationDone = 8000056;
  static constexpr std::int32_t kItemCaptureFlag = 8000057;
  static constexpr std::int32_t kItemCaptureSize = 8000058;
  static constexpr std::int32_t kItemCaptureSizeNames = 8000059;
  static constexpr std::int32_t kItemUnanswered2 = 8000060;
  static constexpr std::int32_t kItemMoviePath = 8000061;
  // The items that work on a tool property record or the calibration shot.
  static constexpr std::int32_t kFirstToolItem = kItemSnapLocators;
  static constexpr std::int32_t kLastToolItem = kItemCaptureSizeNames;

  // Command items: the editor modes they choose (GetMode), bookmarks, tool
  // updates and reference edits.
  static constexpr std::int32_t kCmdSelectionFilter = 8000064;  // mode 1
  static constexpr std::int32_t kCmdToolChoice = 8000065;       // mode 2
  static constexpr std::int32_t kCmdSceneMode = 8000066;        // mode 6
  static constexpr std::int32_t kCmdEnabledOnly = 8000067;
  static constexpr std::int32_t kCmdEnabledOnly2 = 8000068;
  static constexpr std::int32_t kCmdCalibrationToolChoice = 8000069;  // mode 3
  static constexpr std::int32_t kCmdCalibrationToolChoice2 = 8000070;
  static constexpr std::int32_t kCmdModeChoice4 = 8000071;
  static constexpr std::int32_t kCmdModeChoice5 = 8000072;
  static constexpr std::int32_t kCmdEnabledOnly3 = 8000073;
  static constexpr std::int32_t kCmdGoToCameraBookmark = 8000074;
  static constexpr std::int32_t kCmdStoreCameraBookmark = 8000075;
  static constexpr std::int32_t kCmdStoreSelectionSet = 8000076;
  static constexpr std::int32_t kCmdRestoreSelectionSet = 8000077;
  static constexpr std::int32_t kCmdToolUpdateValue2 = 8000078;  // PublishToolUpdate(false)
  static constexpr std::int32_t kCmdToolUpdateValue1 = 8000079;  // PublishToolUpdate(true)
  static constexpr std::int32_t kCmdResetWorldSpaceEdit = 8000080;
  static constexpr std::int32_t kCmdApplyWorldSpaceEdit = 8000081;
  static constexpr std::int32_t kCmdResetReferenceDistanceEdit = 8000082;
  static constexpr std::int32_t kCmdApplyReferenceDistanceEdit = 8000083;

  // Reported when a reference-edit command runs without the editor's scene.
  static constexpr const char* kReferenceEditHook = "the scene's reference edits (CfckFacetorKernel::SetReferenceEdit)";

  CfckFacetorKernel();
  ~CfckFacetorKernel() override;

  // The application kernel links the parts (none owned).
  void SetLinks(CdnKernel* main, CshotKernel* shots, CsgKernel* scene, CdnProgressKernel* progress = nullptr);
  void SetReferenceEdit(CfckReferenceEdit_Itf* edit) { m_referenceEdit = edit; }

  void RegisterIds() override;
  void ExecuteCommand(CdnDataControl& record) override;      // ApplyData
  void UpdateCommand(CdnDataControl& record) override;       // QueryData
  void ExecuteConditional(CdnDataControl& record) override;  // ExecuteCommand
  void UpdateConditional(CdnDataControl& record) override;   // QueryCommand

  // Null for 0, negative ids, ids of 25 or more and ids without a record.
  CfckToolProperties* GetToolProperties(std::int32_t toolTypeId) const;
  void RefreshToolItems(std::int32_t toolTypeId);
  // The workflow step: 1 photographing, 2 calibrating, 4 measuring,
  // 5 modelling, 6 texturing, 7 exporting. The editor works in modelling.
  std::int32_t GetStep() const { return m_step; }
  void SetStep(std::int32_t step) { m_step = step; }
  void PublishToolUpdate(bool flag);

  // Reset modes, flag and stage, empty the document, then load it.
  bool Load(const CdnString& path);
  void Empty();
  // A camera device (film back 36 x 24, the field of view in degrees), added
  // undoably and selected; its id.
  std::int32_t AddCameraDevice(const CdnString& name, double fieldOfView);
  // One photo as a shot (with its camera node), one undo macro. deviceId -1
  // makes a device named deviceName and writes its id back. The focal in
  // pixels is (width / 2) / tan(fov / 2). context (may be null) is the GL
  // context the camera node's image is bound in. -1 on failure or a stop
  // request; nothing of the call stays then.
  std::int32_t AddShotFromFile(const CdnString& path, std::int32_t sequenceSetting, CsgDrawContext* context,
                               std::int32_t& deviceId, const CdnString& deviceName, double fieldOfView);
  // Every file as one undo step, sharing one device, with progress; a
  // failure or stop leaves none of them and publishes CfckLoadAbortedNotifier.
  bool LoadImages(const std::vector<CdnString>& files, std::int32_t sequenceSetting, CsgDrawContext* context,
                  std::int32_t deviceId, const CdnString& deviceName, double fieldOfView);
  // A panorama as a cubic shot with its six face shots, one undo macro:
  // type 1 to 6 (the shot's image kind; 6 names the shot faceName). A
  // device id of -1 creates the "Panorama Device". -1, nothing kept, for an
  // unreadable or 32-bit float image or when the faces cannot be built.
  std::int32_t AddPanoramaShot(std::int32_t type, const CdnString& path, const CdnString& faceName,
                               std::int32_t deviceId);
  // The shot calibrated from a single photo (the kItemCalibration items) and its
  // calibration state (1: calibrated with a known focal length); the
  // single-photo calibration tool sets both. Kept by id: a removed shot is
  // no longer found. Load and Empty forget it.
  void SetCalibrationShot(std::int32_t shotId, std::int32_t state);
  CdnShot* GetCalibrationShot() const;
  std::int32_t GetCalibrationState() const { return m_calibrationState; }
  // One undo step named "Remove Shots"; each shot's camera node goes too.
  void RemoveShots(const std::vector<std::int32_t>& shotIds);
  void RemoveShot(std::int32_t shotId);
  // Asks before replacing an existing file (overwrite question, answer 0 =
  // keep it); deletes the file when it may be replaced. False when the file
  // is to be kept or cannot be replaced.
  bool PrepareOutputFile(const CdnString& path, bool& confirmed);

  std::int32_t GetStage() const { return m_stage; }
  void SetStage(std::int32_t stage) { m_stage = stage; }
  std::int32_t GetMode(int n) const { return m_modes[n]; }  // 1-6
  const CdnString& GetMoviePath() const { return m_moviePath; }
  void SetImagePlaneFlag(bool on) { m_imagePlaneFlag = on; }
  // Folder of a movie path given without one: the user's movies folder.
  static CdnString DefaultMovieFolder();

private:
  void ResetModes();
  void RefreshScene();
  void Notify();
  void RefreshItems(std::initializer_list<std::int32_t> ids);
  bool FirstSelectedIsMesh() const;
  void QueryToolItem(CdnDataControl& record, CfckToolProperties& tool);
  void ApplyToolItem(CdnDataControl& record, CfckToolProperties& tool);
  void RemoveShotInGroup(std::int32_t shotId);
  bool ShouldContinue();
  // The kItemCalibration items; false when the id is another one.
  bool QueryCalibrationItem(CdnDataControl& record);
  bool ApplyCalibrationItem(CdnDataControl& record);
  CsgCamera* FindShotCamera(std::int32_t shotId) const;

  CshotKernel* m_shots = nullptr;
  CsgKernel* m_scene = nullptr;
  CdnKernel* m_main = nullptr;
  CdnProgressKernel* m_progress = nullptr;
  CfckReferenceEdit_Itf* m_referenceEdit = nullptr;
  std::int32_t m_step = 5;
  CdnString m_moviePath;
  std::array<std::int32_t, 7> m_modes{};  // 1-6 used
  bool m_imagePlaneFlag = false;
  std::array<std::unique_ptr<CfckToolProperties>, kToolRecordCount> m_tools;
  std::int32_t m_stage = 1;
  std::int32_t m_calibrationShotId = -1;
  std::int32_t m_calibrationState = 0;
};

}  // namespace kernels
}  // namespace zp
