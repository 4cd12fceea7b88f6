// Test support of the kernel tests: an application kernel made of the main,
// shot and progress kernels over one data server (as the application kernel
// joins its parts), a recorder of notifications, temporary folders, photos
// made by `convert`, and a canonical text dump of the database.
#pragma once

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"
#include "kernel/main/CdnKernel.h"
#include "kernel/main/CdnProgressKernel.h"
#include "kernel/main/CshotKernel.h"

#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Fills the message table with the catalog's texts (once).
void LoadKernelTestMessages();

// The parts joined as the application kernel joins them: one object whose
// CdnActionHandler base is the context of every action.
class TestApplicationKernel : public CdnDataServer,
                              public zp::CdnKernel,
                              public zp::CshotKernel,
                              public zp::CdnProgressKernel {
public:
  explicit TestApplicationKernel(zp::CdnPreferencesKernel* preferences = nullptr, bool multiKind = false);
  ~TestApplicationKernel() override;

  zp::CdnKernel& Main() { return *this; }
  zp::CshotKernel& Shots() { return *this; }
  zp::CdnProgressKernel& Progress() { return *this; }
  zp::CdnDatabase& Db() { return *zp::CdnKernel::GetDatabase(); }
  CdnDataServer& Server() { return *this; }

  // A query of an item as a widget makes it.
  CdnDataControl Query(std::int32_t id, std::int32_t parameter = -1);
  // A data item written as a widget writes it.
  void Apply(CdnDataControl& record) { Server().Execute(record); }
};

// Records every notification of the given types: (type, sub id), in order,
// and lets a test answer them.
class NotificationRecorder : public CdnSubscriber {
public:
  explicit NotificationRecorder(std::vector<std::int32_t> types);
  void OnNotify(CdnNotifier* notifier) override;

  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  std::vector<CdnString> prompts;  // texts of the message prompts
  std::function<void(CdnNotifier*)> answer;
  int Count(std::int32_t type, std::int32_t subId = -1) const;
};

// A temporary folder for one test.
class TempFolder {
public:
  TempFolder();
  CdnString Path(const std::string& name = std::string()) const;
  std::string FsPath(const std::string& name = std::string()) const;

private:
  QTemporaryDir m_dir;
};

// A JPEG photo of the size written by `convert`; false when it failed.
bool MakePhoto(const std::string& path, int width, int height);
// Moves a file; false on failure.
bool MoveFile(const std::string& from, const std::string& to);

// One line per element, every field the shot kernel edits, ids included.
std::string DumpDatabase(zp::CdnDatabase& db);

// A shot of an existing photo: plane kind, single frame, with a default
// camera at frame 0 unless told otherwise (the saver needs one).
zp::CdnShot* MakePhotoShot(const CdnString& file, const CdnString& name, bool withCamera = true);
// A camera device with the given film back and field of view.
zp::CdnCameraDevice* MakeDevice(const CdnString& name, double filmWidth, double filmHeight, double fov);
