/*
 * Gives the editor tests a known starting state and ways to watch what the editor does. Settings
 * go through short-lived QSettings objects on the user's ini files, so a test and the code under
 * test meet in the files. Usage events and routed tool calls are caught by callbacks installed in
 * CfcApp and IfcEditorTools; each shares its vector with the test, which can read it after the
 * callback has run.
 */
#include "EditorTestSupport.h"

#include "editor/CfcApp.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

using namespace zp;

namespace {

std::unique_ptr<QSettings> EditorSettingsFile(const QString& file) {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     CdnApplication::GetSettingsOrganization(), file);
}

// Accepts every event and notes it under a short name, so a test can check what was routed and in
// which order.
class RecordingTool : public CdnTool {
public:
  explicit RecordingTool(std::shared_ptr<std::vector<RoutedCall>> calls) : m_calls(std::move(calls)) {}
  bool AcceptsEvent(CdnToolEvent&) override { return true; }
  void OnButtonDown(CdnToolEvent& e) override { Record("down", e); }
  void OnButtonUp(CdnToolEvent& e) override { Record("up", e); }
  void OnButtonDblClk(CdnToolEvent& e) override { Record("dblclk", e); }
  void OnMouseMove(CdnToolEvent& e) override { Record("move", e); }
  void OnMouseDrag(CdnToolEvent& e) override { Record("drag", e); }
  void OnWheel(CdnToolEvent& e) override { Record("wheel", e); }
  void OnKeyDown(CdnToolEvent& e) override { Record("keydown", e); }
  void OnKeyUp(CdnToolEvent& e) override { Record("keyup", e); }
  int GetCursorId(CdnToolEvent&) override { return 34; }

private:
  void Record(const char* name, const CdnToolEvent& e) { m_calls->push_back({name, e.key, e.flags, e.wheelDelta}); }
  std::shared_ptr<std::vector<RoutedCall>> m_calls;
};

}  // namespace

void SetEditorSetting(const QString& file, const QString& key, const QVariant& value) {
  auto settings = EditorSettingsFile(file);
  settings->setValue(key, value);
  settings->sync();
}

// A missing key gives an invalid QVariant, which callers can test with isValid().
QVariant EditorSetting(const QString& file, const QString& key) { return EditorSettingsFile(file)->value(key); }

void ClearEditorSettings() {
  // QSettings is asked only for its path; the folder it names holds the other settings files too.
  const QString folder = QFileInfo(EditorSettingsFile(QStringLiteral("ADT_UI"))->fileName()).absolutePath();
  QDir dir(folder);
  for (const QString& name : dir.entryList({QStringLiteral("*.ini")}, QDir::Files))
    dir.remove(name);
}

void PrepareWarmStart() {
  TestApp();
  CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
  // Static, so the folder outlives the call and is shared by later warm starts until the program
  // ends.
  static QTemporaryDir work;
  ClearEditorSettings();
  SetEditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
  SetEditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                   work.path() + QStringLiteral("/working"));
}

std::shared_ptr<std::vector<UsageEvent>> RecordUsage() {
  auto events = std::make_shared<std::vector<UsageEvent>>();
  // The poster holds its own reference, so the vector stays valid even if the test drops the
  // returned one first.
  CfcApp::SetUsagePoster([events](const std::string& type, const std::string& name, const std::string& value) {
    events->emplace_back(type, name, value);
  });
  return events;
}

RecordingTools::RecordingTools(std::shared_ptr<std::vector<RoutedCall>> record) : calls(std::move(record)) {
  auto* tool = new RecordingTool(calls);
  AddTool(tool);
  // Selection goes by the tool's type, so the tool has to be added first.
  SelectTool(typeid(*tool));
}

std::vector<RoutedCall> RecordingTools::Calls(const std::string& name) const {
  std::vector<RoutedCall> found;
  for (const RoutedCall& call : *calls)
    if (call.name == name) found.push_back(call);
  return found;
}

std::shared_ptr<std::vector<RoutedCall>> InstallRecordingTools() {
  auto holder = std::make_shared<std::vector<RoutedCall>>();
  IfcEditorTools::SetFactory([holder](const CfcEditorContext&) {
    // All controllers built here share one vector; emptying it leaves only the calls of the
    // newest.
    holder->clear();
    return std::unique_ptr<IfcEditorTools>(new RecordingTools(holder));
  });
  return holder;
}
