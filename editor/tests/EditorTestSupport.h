// Fixtures of the editor window's tests: settings that keep the start-up
// notice away (or bring it back), a recording usage poster, a recording
// command handler and a recording tool controller installed through the
// window's factory.
#pragma once

#include "QtTestSupport.h"

#include "editor/IfcDocumentCommands.h"
#include "editor/IfcEditorTools.h"
#include "framework/CdnToolController.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zp {
inline namespace editor {
class CfcApp;
}  // namespace editor
}  // namespace zp

// One value of a client settings file (ADT_UI, ADT_PREF, ...).
void SetEditorSetting(const QString& file, const QString& key, const QVariant& value);
QVariant EditorSetting(const QString& file, const QString& key);
// Removes every client settings file.
void ClearEditorSettings();
// Settings of a warm start: the notice was shown, usage data off, a private
// working folder.
void PrepareWarmStart();

using UsageEvent = std::tuple<std::string, std::string, std::string>;
// Installs a poster that records into the returned vector.
std::shared_ptr<std::vector<UsageEvent>> RecordUsage();

class RecordingCommands : public zp::IfcDocumentCommands {
public:
  RecordingCommands() { Register(this); }
  ~RecordingCommands() override { Register(nullptr); }
  bool OpenProject(const CdnString& path, bool, bool) override {
    opened.push_back(path.ToQString());
    return true;
  }
  bool QueryCloseProject() override { return cancelClose; }
  CdnDataServer* GetCommandServer() override { return nullptr; }

  std::vector<QString> opened;
  bool cancelClose = false;
};

// One routed call: its name, key, flags and wheel delta.
struct RoutedCall {
  std::string name;
  int key;
  std::uint32_t flags;
  int wheelDelta;
};

// A controller whose one tool records every event the routing gives it.
class RecordingTools : public CdnToolController, public zp::IfcEditorTools {
public:
  explicit RecordingTools(std::shared_ptr<std::vector<RoutedCall>> record);
  CdnToolController* GetController() override { return this; }
  bool OnMenuPress(CdnToolEvent&) override { return false; }
  bool StopAnimationPreview() override { return false; }
  CdnTool* GetPhotoNavToolToDraw() override { return nullptr; }
  void SelectStartTools(bool) override {}
  bool IsRectangleSelectionDefault() const override { return true; }
  QString GetToolStatusText() override { return statusText; }

  std::vector<RoutedCall> Calls(const std::string& name) const;
  std::shared_ptr<std::vector<RoutedCall>> calls;
  // What the scene shows as the active tool's status (none when empty).
  QString statusText;
};

// Installs a factory of RecordingTools; the calls of the last one built.
std::shared_ptr<std::vector<RoutedCall>> InstallRecordingTools();
