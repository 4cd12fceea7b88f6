// CfckFacetorKernel: the application's own sub-kernel (item block 8000000).
// It keeps the tool property records of every interactive tool and shows
// their options to the option panels as data items, keeps the editor modes
// chosen by command items, the movie output path and the stage number, tells
// the tool views when a tool's options changed, brings photos and cubic
// panoramas into the project, shows the single-photo calibration of one shot
// and removes shots together with their camera nodes. GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"
#include "kernel/base/CdnSubKernel.h"
#include "kernel/tools/CfckToolProperties.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class CdnKernel;
class CdnProgressKernel;
class CshotKernel;
class CdnShot;
class CsgCamera;
class CsgDrawContext;
class CsgKernel;

// Type 8000000, sub-type 1: the current tool's options changed (value 0), or
// commands 8000078 (2) and 8000079 (1).
class CfckUpdateToolNotifier : public CdnNotifier {
public:
  explicit CfckUpdateToolNotifier(std::int32_t value) : CdnNotifier(8000000, 1), value(value) {}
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
// editor installs it; without one the commands 8000080-8000083 do nothing.
class CfckReferenceEdit_Itf {
public:
  virtual ~CfckReferenceEdit_Itf();
  virtual void ResetReferenceEdit() = 0;
  virtual void ApplyReferenceEdit() = 0;
};

class CfckFacetorKernel : public CdnSubKernel {
public:
  static constexpr int kToolRecordCount = 25;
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
  // The shot calibrated from a single photo (items 8000054-8000056) and its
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
  // Items 8000054-8000056; false when the id is another one.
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
