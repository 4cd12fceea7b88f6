/*
 * Builds and tears down the state shared by the whole process and turns notifications into dialogs
 * whose result is written back into the notifier. The constructor fills the file-level pointers
 * that the static accessors read, and the destructor clears those that are its own. OnNotify picks
 * an Answer method by notifier type, and the publisher reads the answer from the same object
 * afterwards. Settings run from InitialiseSettings through LoadSettings to the preferences port; a
 * name change reported by the port returns through SetPreferencesName, which saves.
 */
#include "framework/qt/CdnApplication.h"

#include "framework/qt/CdnCheckFileHandler.h"

#include "framework/CdnMessageServer.h"
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "framework/qt/CdnDialogOwner.h"
#include "framework/qt/CdnMessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFileDialog>

#include <cstdio>

namespace {
// The one application object of the process and what it installs.
CdnApplication* g_application = nullptr;
// Borrowed from the window's m_preferences, which owns the port.
CdnPreferencesPort* g_preferences = nullptr;
// A child of the window that created it.
QTimer* g_idleTimer = nullptr;

constexpr std::int32_t kMsgVersionFormat = 14000009;
constexpr std::int32_t kMsgLookingForFile = 14000013;
constexpr std::int32_t kMsgChoosePreferencesFile = 14000014;
constexpr std::int32_t kMsgPreferencesSaveError = 14000016;

// Set numbers and answer numbers are separate scales: set 4 shows Retry and Cancel, which
// PromptAnswer turns into 6 and 2.
QMessageBox::StandardButtons PromptButtons(std::int32_t set) {
  switch (set) {
    case 1: return QMessageBox::Ok | QMessageBox::Cancel;
    case 2: return QMessageBox::Yes | QMessageBox::No;
    case 3: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4: return QMessageBox::Retry | QMessageBox::Cancel;
    case 5: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

// 0 leaves the answer as it was.
std::int32_t PromptAnswer(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return 1;
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Yes: return 3;
    case QMessageBox::No: return 4;
    case QMessageBox::Abort: return 5;
    case QMessageBox::Retry: return 6;
    case QMessageBox::Ignore: return 7;
    default: return 0;
  }
}
}  // namespace

CdnString CdnMessageText(std::int32_t id, const CdnString& fallback) {
  CdnString text;
  if (!CdnMessageServer::Instance().Lookup(id, text)) text = fallback;
  CdnString formatted;
  // The fallback takes the same Format step as a catalog text, so both come out treated alike.
  formatted.Format(text);
  return formatted;
}

CdnApplication::CdnApplication(QWidget* parent) : QMainWindow(parent), m_language(QStringLiteral("en")) {
  // The product name and Temp are joined without a separator, so together they form one folder
  // name and not two levels.
  SetTempDirectory(GetTempDirectory(false) + GetProductName() + CdnString(u"Temp"));
  m_preferences = CdnPreferencesPort::Create();
  g_preferences = m_preferences.get();
  // The port may be null; the methods below test for that before they use it.
  if (m_preferences) m_preferences->SetOrganization(GetSettingsOrganization());
  // Set before the subscriptions, because OnNotify reaches the window through this pointer when
  // the preferences name changes.
  g_application = this;
  CdnInstallDialogOwnership();
  CdnMessageBox::InstallProductTitle();
  Subscribe(kMessagePromptNotifierType);
  Subscribe(kShotNotFoundNotifierType);
  Subscribe(kFileNotFoundNotifierType);
  Subscribe(kPromptOverwriteFileNotifierType);
  // The two sub ids are subscribed one by one: 2 reports a failed save, 1 a changed preferences
  // name.
  Subscribe(kPreferencesNotifierType, 2);
  Subscribe(kPreferencesNotifierType, 1);
  g_idleTimer = new QTimer(this);
  // Starting a running timer begins its 40 ms again, so a burst of restarts ends in one timeout
  // after the last of them.
  g_idleTimer->setSingleShot(true);
  g_idleTimer->setInterval(40);
}

CdnApplication::~CdnApplication() {
  // Compared before the reset: afterwards get() would be null, the test would fail and
  // g_preferences would be left dangling.
  if (g_preferences == m_preferences.get()) g_preferences = nullptr;
  m_preferences.reset();
  // The parent test leaves another window's timer alone. Deleting it here, ahead of Qt's own
  // deletion of child objects, lets the pointer be cleared at the same moment.
  if (g_idleTimer && g_idleTimer->parent() == this) {
    delete g_idleTimer;
    g_idleTimer = nullptr;
  }
  if (g_application == this) g_application = nullptr;
}

CdnApplication* CdnApplication::GetApplication() { return g_application; }
zp::CdnPreferencesKernel* CdnApplication::GetPreferencesKernel() {
  return g_preferences ? g_preferences->GetKernel() : nullptr;
}
zp::CdnPreferences* CdnApplication::GetPreferences() {
  return g_preferences ? g_preferences->GetPreferences() : nullptr;
}
CdnPreferencesPort* CdnApplication::GetPreferencesPort() { return g_preferences; }
QTimer* CdnApplication::GetIdleTimer() { return g_idleTimer; }

// A local static is built on first use, so the name is available without a window; the constructor
// relies on that for the temporary folder.
const CdnString& CdnApplication::GetProductName() {
  static const CdnString name(u"Zelvo Pindle");
  return name;
}

const QString& CdnApplication::GetSettingsOrganization() {
  static const QString organization = QStringLiteral("Brinmark/Zelvo Pindle");
  return organization;
}

// The reference is writable and refers to one shared record, so what is filled in here shows up in
// GetShortVersion: major 3 and minor 2 give "3.2".
CdnVersionRecord& CdnApplication::GetVersionRecord() {
  static CdnVersionRecord version;
  return version;
}

CdnString CdnApplication::GetShortVersion() {
  CdnString text;
  text.Format(u"%d.%d", GetVersionRecord().major, GetVersionRecord().minor);
  return text;
}

CdnString CdnApplication::GetVersionFormat() { return CdnMessageText(kMsgVersionFormat, u"%d.%d.%d (Build %d)"); }

// Null without a window, and also when the window's class keeps the base GetWidgetServer.
CdnWidgetServer* CdnApplication::GetApplicationWidgetServer() {
  return g_application ? g_application->GetWidgetServer() : nullptr;
}

void CdnApplication::RestartIdleTimer() {
  if (g_idleTimer) g_idleTimer->start();
}

CdnWidgetServer* CdnApplication::GetWidgetServer() { return nullptr; }
zp::CdnShortcutManager* CdnApplication::GetShortcutManager() { return nullptr; }

void CdnApplication::SetPreferencesName(const CdnString& name) {
  // Stored before the save, so that WriteWindowSettings already finds the new name. The port is
  // not told, since OnNotify has just read the name from it.
  m_preferencesName = name;
  SaveSettings(CdnString());
}

void CdnApplication::GetApplicationInfo(CdnString& product, CdnString& platform, CdnString& language,
                                        CdnString& version, CdnString& build) {
  product = platform = language = version = build = CdnString(u"TOBEDEFINED");
}

QString CdnApplication::GetFileFilter(std::int32_t) { return QString(); }

void CdnApplication::LoadSettings(const CdnString&) {
  if (m_preferences) m_preferences->LoadPreferences(CdnString(), GetProductName());
  ReadWindowSettings(CdnString(), GetProductName());
}

void CdnApplication::SaveSettings(const CdnString&) {
  // Replaced on each save, so a notice from an earlier save does not outlast a later one that has
  // nothing to report.
  m_settingsSaveNotice = m_preferences ? m_preferences->SavePreferences(CdnString(), GetProductName()) : CdnString();
  if (!m_settingsSaveNotice.IsEmpty()) std::fprintf(stderr, "%s\n", m_settingsSaveNotice.ToUtf8().c_str());
  WriteWindowSettings(CdnString(), GetProductName());
}

void CdnApplication::InitialiseSettings(const CdnString& rescuePath) {
  m_rescuePath = rescuePath;
  LoadSettings(CdnString());
  // Done after the load, so that a name set while loading is the one passed on.
  if (m_preferences) m_preferences->SetPreferencesName(m_preferencesName);
}

void CdnApplication::showEvent(QShowEvent* event) {
  // The base class handles the event first, so the 40 ms count from the end of its work.
  QMainWindow::showEvent(event);
  RestartIdleTimer();
}

void CdnApplication::mouseReleaseEvent(QMouseEvent* event) {
  QMainWindow::mouseReleaseEvent(event);
  RestartIdleTimer();
}

void CdnApplication::OnNotify(CdnNotifier* notifier) {
  if (!notifier) return;
  const std::int32_t type = notifier->GetType();
  // Type 1000001 carries two sub ids with different answers, hence Is with both numbers; the other
  // branches go by type alone.
  if (notifier->Is(kPreferencesNotifierType, 1)) {
    if (g_application && m_preferences) g_application->SetPreferencesName(m_preferences->GetPreferencesName());
  } else if (type == kMessagePromptNotifierType) {
    AnswerMessagePrompt(notifier);
  } else if (type == kPromptOverwriteFileNotifierType) {
    AnswerOverwrite(notifier);
  } else if (type == kShotNotFoundNotifierType) {
    // Path and found are passed by reference, so the answer lands directly in the notifier.
    if (auto* shot = dynamic_cast<CdnShotNotFoundNotifier*>(notifier)) AnswerMissingFile(shot->path, shot->found, true);
  } else if (type == kFileNotFoundNotifierType) {
    // Two classes carry type 1000009. The second cast crosses from CdnNotifier to
    // CdnFileNotFoundAnswer and succeeds only for an object that derives from both; one that
    // matches neither cast stays unanswered.
    if (auto* file = dynamic_cast<CdnFileNotFoundNotifier*>(notifier))
      AnswerMissingFile(file->path, file->found, false);
    else if (auto* request = dynamic_cast<CdnFileNotFoundAnswer*>(notifier))
      AnswerMissingFile(request->AnswerPath(), request->AnswerFound(), false);
  } else if (notifier->Is(kPreferencesNotifierType, 2)) {
    AnswerSaveImpossible(notifier);
  }
}

void CdnApplication::AnswerMessagePrompt(CdnNotifier* notifier) {
  auto* prompt = dynamic_cast<CdnMessagePromptNotifier*>(notifier);
  if (!prompt) return;
  // Removes one override cursor, such as a wait cursor, so the dialog is used with the one below
  // it. It is not set again afterwards.
  QGuiApplication::restoreOverrideCursor();
  const QMessageBox::StandardButtons buttons = PromptButtons(prompt->buttons);
  const QString text = prompt->message.ToQString();
  QMessageBox::StandardButton pressed;
  // Kind 3 with button set 2, for example, asks a question with Yes and No, and pressing Yes gives
  // answer 3.
  switch (prompt->kind) {
    case 0: pressed = CdnMessageBox::Critical(this, QString(), text, buttons); break;
    case 1: pressed = CdnMessageBox::Warning(this, QString(), text, buttons); break;
    case 2:
    case 4: pressed = CdnMessageBox::Information(this, QString(), text, buttons); break;
    case 3: pressed = CdnMessageBox::Question(this, QString(), text, buttons, QMessageBox::No); break;
    default: prompt->answer = 1; return;
  }
  if (const std::int32_t answer = PromptAnswer(pressed)) prompt->answer = answer;
}

void CdnApplication::AnswerOverwrite(CdnNotifier* notifier) {
  auto* overwrite = dynamic_cast<CdnPromptOverwriteFileNotifier*>(notifier);
  if (!overwrite) return;
  const QString title = QCoreApplication::translate("dnApplications", "File already exist");
  const QString text = overwrite->path.ToQString() +
                       QCoreApplication::translate("dnApplications", " already exist, do you want to overwrite it?");
  // Cancel is preselected and anything but Ok counts as false, so a file is overwritten only after
  // an explicit Ok.
  overwrite->answer = CdnMessageBox::Question(this, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                              QMessageBox::Cancel) == QMessageBox::Ok;
}

void CdnApplication::AnswerMissingFile(CdnString& path, bool& found, bool isPhoto) {
  // Only the name is looked up in the last folder: with "/new/" remembered, a missing "/old/a.jpg"
  // is tried as "/new/a.jpg" and, if it opens, taken without a dialog.
  const CdnString name = GetFileNameAndExtension(path);
  if (!m_lastFoundFolder.IsEmpty()) {
    const CdnString candidate = m_lastFoundFolder + name;
    QFile file(candidate.ToQString());
    // Opening instead of testing for existence sends an unreadable file on to the dialog.
    if (file.open(QIODevice::ReadOnly)) {
      path = candidate;
      found = true;
      return;
    }
  }
  // The catalog's text keeps its conversion for the file's name.
  CdnString text;
  if (!CdnMessageServer::Instance().Lookup(kMsgLookingForFile, text)) text = CdnString(u"Looking for file %s");
  CdnString caption;
  caption.Format(text, name);
  // A photo starts the dialog at its full missing path; another file passes its bare name, which
  // gives the dialog no folder.
  const QString start = (isPhoto ? path : name).ToQString();
  const QString filter = isPhoto ? GetFileFilter(0) : QString();
  // No dialog options: sheet dialogs exist on no platform here.
  const QString chosen = QFileDialog::getOpenFileName(this, caption.ToQString(), start, filter);
  // On cancel the path and the remembered folder stay as they were.
  if (chosen.isEmpty()) {
    found = false;
    return;
  }
  path = CdnString(chosen);
  CdnString drive, folder;
  SplitPath(path, &drive, &folder, nullptr, nullptr);
  // Keeps the trailing separator, because the next lookup appends the file name directly. One
  // answer can thus resolve further files missing from the same folder.
  m_lastFoundFolder = drive + folder;
  found = true;
}

void CdnApplication::AnswerSaveImpossible(CdnNotifier* notifier) {
  CdnString path;
  // The path filled in here is where the chooser starts.
  if (!m_preferences || !m_preferences->GetSaveImpossiblePath(notifier, path)) return;
  CdnMessageBox::Warning(
      this, QString(),
      CdnMessageText(kMsgPreferencesSaveError, u"Error while saving preferences file. Please choose another location.")
          .ToQString(),
      QMessageBox::Ok, QMessageBox::Ok);
  // A new file name is taken as well as an existing file, which is written
  // over as the chooser of an existing file always did.
  const QString chosen = QFileDialog::getSaveFileName(
      this, CdnMessageText(kMsgChoosePreferencesFile, u"Choose a file to save the preferences...").ToQString(),
      path.ToQString(), QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  // After a cancel nothing is written into the notifier.
  if (!chosen.isEmpty()) m_preferences->SetSaveImpossiblePath(notifier, CdnString(chosen));
}
