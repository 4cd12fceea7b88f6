// CdnApplication: base class of the client's editor main window. It owns the
// preferences kernel (through CdnPreferencesPort) and the 40 ms single-shot
// idle timer, holds the process-wide values other code reaches through the
// class-level accessors, loads and saves the preference settings, and
// answers the notifications that ask the user something: message prompts
// (1000003), overwrite questions (1000010), missing photos and files (1000008,
// 1000009) and the preferences-file save failure (1000001 sub id 2).
//
// One instance, built at start-up and alive until exit. GUI thread only.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnString.h"
#include "framework/qt/CdnPreferencesPort.h"

#include <QtWidgets/QMainWindow>

#include <cstdint>
#include <memory>

class QTimer;
class CdnDataServer;
namespace zp {
inline namespace preferences {
class CdnShortcutManager;
}  // namespace preferences
}  // namespace zp
class CdnWidgetServer;

// Major, minor, revision, build; all 0 until the window fills them.
struct CdnVersionRecord {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t revision = 0;
  std::int32_t build = 0;
};

class CdnApplication : public QMainWindow, public CdnSubscriber {
  Q_OBJECT

public:
  explicit CdnApplication(QWidget* parent = nullptr);
  ~CdnApplication() override;

  // Process-wide values.
  static CdnApplication* GetApplication();
  static zp::CdnPreferencesKernel* GetPreferencesKernel();
  static zp::CdnPreferences* GetPreferences();
  static CdnPreferencesPort* GetPreferencesPort();
  static QTimer* GetIdleTimer();
  static const CdnString& GetProductName();
  static const QString& GetSettingsOrganization();
  static CdnVersionRecord& GetVersionRecord();
  // "%d.%d" of major and minor.
  static CdnString GetShortVersion();
  // Message 14000009, "%d.%d.%d (Build %d)".
  static CdnString GetVersionFormat();
  static CdnWidgetServer* GetApplicationWidgetServer();
  // Starts the idle timer again when it exists.
  static void RestartIdleTimer();

  virtual CdnWidgetServer* GetWidgetServer();
  virtual CdnDataServer* GetDataServer() = 0;
  virtual zp::CdnShortcutManager* GetShortcutManager();
  // Stores the name, then saves the settings.
  virtual void SetPreferencesName(const CdnString& name);
  virtual void GetVersion(CdnVersionRecord& version) = 0;
  // Product code, platform, language, version, build; "TOBEDEFINED" here.
  virtual void GetApplicationInfo(CdnString& product, CdnString& platform, CdnString& language, CdnString& version,
                                  CdnString& build);
  // Two queries of the window with no caller in the framework.
  virtual bool QueryState(std::int32_t argument) = 0;
  // File-dialog filter of a kind; kind 0 is used for missing photos.
  virtual QString GetFileFilter(std::int32_t kind);
  virtual bool QueryState2(std::int32_t first, std::int32_t second) = 0;
  // Load: the preference sets, then ReadWindowSettings (empty text, product
  // name). Save: the preference sets, then WriteWindowSettings. The argument
  // is not used.
  virtual void LoadSettings(const CdnString& unused);
  virtual void SaveSettings(const CdnString& unused);
  virtual void WriteWindowSettings(const CdnString& first, const CdnString& productName) = 0;
  virtual void ReadWindowSettings(const CdnString& first, const CdnString& productName) = 0;

  // Stores the rescue-project path, loads the settings, then hands the
  // preferences name to the preferences kernel.
  void InitialiseSettings(const CdnString& rescuePath);

  const CdnString& GetPreferencesNameField() const { return m_preferencesName; }
  const CdnString& GetRescuePath() const { return m_rescuePath; }
  // What the last SaveSettings has to tell the user about the preferences
  // (CdnPreferencesPort::SavePreferences; also written on the standard
  // error); empty when nothing.
  const CdnString& GetSettingsSaveNotice() const { return m_settingsSaveNotice; }
  const QString& GetLanguage() const { return m_language; }
  // Folder (with its trailing separator) where the last missing file was found.
  const CdnString& GetLastFoundFolder() const { return m_lastFoundFolder; }

  void OnNotify(CdnNotifier* notifier) override;

protected:
  void showEvent(QShowEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void AnswerMessagePrompt(CdnNotifier* notifier);
  void AnswerOverwrite(CdnNotifier* notifier);
  // Shared answer of the missing-photo and missing-file notifiers.
  void AnswerMissingFile(CdnString& path, bool& found, bool isPhoto);
  void AnswerSaveImpossible(CdnNotifier* notifier);

  CdnString m_preferencesName;
  CdnString m_rescuePath;
  CdnString m_settingsSaveNotice;
  QString m_language;
  CdnString m_lastFoundFolder;
  std::unique_ptr<CdnPreferencesPort> m_preferences;
};

// The message text of id, formatted with no arguments; the fallback when the
// message table has no such id.
CdnString CdnMessageText(std::int32_t id, const CdnString& fallback);
