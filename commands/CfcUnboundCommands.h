// The command ids no menu, tool bar, context menu or shortcut of the editor
// binds: their rows of the command table (enabled, checked, action), the
// tool classes only these ids name, the bookmark tool, the web pages, and
// the handler's Qt slots that nothing connects (the object import, the
// key-point job poll of the cloud database). GUI thread only.
#pragma once

#include "commands/CfcCommandTable.h"
#include "tools/CfcTool.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace commands {

// Tool classes the tool controller never holds: selecting one leaves the
// controller without a current editing tool.
class CfcSelectionTool : public CfcTool {};
class CfcCalibMarkerTool : public CfcTool {};
class CfcCornerCalibMarkerTool : public CfcTool {};
class CfcCreateFaceTool : public CfcTool {};
class CfcSplitTool : public CfcTool {};

// Camera bookmarks and five selection sets.
class CfcBookmarkTool : public CfcTool {
public:
  struct CameraBookmark {
    std::unique_ptr<CsgCamera> camera;
    bool set = false;
  };
  struct SelectionSet {
    int mode = 0;
    std::vector<std::int32_t> nodes;
    std::map<std::int32_t, std::vector<std::int32_t>> faces, edges, vertices;
  };

  explicit CfcBookmarkTool(int cameraBookmarks = 10);
  ~CfcBookmarkTool() override;

  void GoToCameraBookmark(int index, Cfc3DView* view);
  void StoreCameraBookmark(int index, Cfc3DView* view);
  void StoreSelectionSet(int set);
  bool RestoreSelectionSet(int set);
  void ClearSelectionSet(int set);

  const CameraBookmark& GetCameraBookmark(int index) const { return m_cameras[index]; }
  const SelectionSet& GetSelectionSet(int set) const { return m_sets[set - 1]; }

private:
  std::vector<CameraBookmark> m_cameras;
  std::array<SelectionSet, 5> m_sets;
};

// The handler's slots and signals that no connection in the editor uses.
class CfcCommandSlots : public QObject {
  Q_OBJECT

public:
  static CfcCommandSlots& Get();

  // The cloud record polled by slotTimerKPCallback (empty: nothing assigns it).
  QString kpJobRecordName;
  // Reads one attribute of the record (item, attribute, domain); by default
  // through the handler's cloud connection. False: no connection.
  std::function<bool(const std::string&, const std::string&, const std::string&, std::string&)> readAttribute;
  // Opens the job's result ("done").
  std::function<void(const QString& recordName)> openResult;
  // The progress of the job (current, total, message) on the wizard.
  std::function<void(int current, int total, const QString& message)> showProgress;
  // The job failed: the wizard hides and the editor shows.
  std::function<void()> onJobError;
  int pollInterval = 5000;

signals:
  void signalProgress(int current, int total);
  void signalFileUploaded(int fileType, int current);
  void signalBeginUpload();
  void signalInitUpload();

public slots:
  void importObject();
  void slotTimerKPCallback();
  void OnSignalAddToProgressCurrent();
};

namespace CfcUnboundCommands {

// The patch page URL for the product information (empty base: none).
QString PatchPageUrl(const QString& base, const QString& product, const QString& version, const QString& build,
                     const QString& platform);
// The four pages; each opens nothing while its address is empty. The
// addresses are the settings "PatchPage", "StartPage", "Tutorials" and
// "ProductCenter" of group "WebPages" in ADT_CONFIG; the start page and the
// tutorials default to the installed files.
void OpenPatchPage(const CfcEditorContext& editor);
void OpenInstalledStartPage();
void OpenInstalledTutorials();
void OpenProductCenterPage();
// Command 100115: the product's web page ("OnlineContents" of the same
// group). Answers why nothing opened (no address set, or no browser opened
// it); empty when the page was handed to the browser.
QString OpenOnlineContents();
// Command 100119: a "Camera Device" (36 x 24 film back, focal 49.1343),
// added undoably; its id, or -1.
std::int32_t AddDefaultCameraDevice(const CfcEditorContext& editor);
// The point nodes of the current database.
int CountLocators(const CfcEditorContext& editor);

}  // namespace CfcUnboundCommands

}  // namespace commands
}  // namespace zp
