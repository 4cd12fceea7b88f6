#include "preferences/CdnShortcutManager.h"

#include "framework/CdnTool.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQMenus.h"
#include "preferences/CdnSettingsFileCheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtGui/QIcon>
#include <QtGui/QKeySequence>

#include <memory>

namespace zp {
inline namespace preferences {

namespace {

constexpr std::int32_t kFirstNavigationChord = 1;
constexpr std::int32_t kLastNavigationChord = 5;

QKeySequence ShortcutKeySequence(const QString& text) {
  return QKeySequence::fromString(text, QKeySequence::PortableText);
}

// The modifiers a shortcut text names before its key or buttons, as
// CdnToolEventFlag bits. Mouse texts are not key names, so the prefix is
// read token by token rather than through the key-sequence parser.
std::uint32_t ShortcutTextModifiers(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('+'));
  std::uint32_t modifiers = 0;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString token = parts[i].trimmed();
    if (token.compare(QLatin1String("Ctrl"), Qt::CaseInsensitive) == 0)
      modifiers |= kToolCtrl;
    else if (token.compare(QLatin1String("Alt"), Qt::CaseInsensitive) == 0)
      modifiers |= kToolAlt;
    else if (token.compare(QLatin1String("Shift"), Qt::CaseInsensitive) == 0)
      modifiers |= kToolShift;
    else if (token.compare(QLatin1String("Meta"), Qt::CaseInsensitive) == 0)
      modifiers |= kToolMeta;
  }
  return modifiers;
}

// Action text up to the first " (", then the chord in brackets.
QString ShortcutMouseActionText(const QString& actionText, const QString& chord) {
  const qsizetype cut = actionText.indexOf(QLatin1String(" ("));
  return (cut < 0 ? actionText : actionText.left(cut)) + QLatin1String(" (") + chord + QLatin1Char(')');
}

}  // namespace

CdnShortcutManager::CdnShortcutManager() = default;

CdnShortcutManager::~CdnShortcutManager() = default;

void CdnShortcutManager::SelectNavigationPreset(std::int32_t) {}

void CdnShortcutManager::AddShortcut(std::int32_t id, const QString& name, const QString& text, const QString& group,
                                     const QString& description, const QString& icon, std::int32_t kind) {
  if (m_table.count(id)) return;
  const bool isPrivate = kind == CdnShortcut::kPrivate;
  auto entry = std::make_unique<CdnShortcut>(id, name, text, kind, isPrivate ? QStringLiteral("Private") : group,
                                             description, icon);
  CdnShortcut* added = entry.get();
  m_table.emplace(id, std::move(entry));
  if (!isPrivate) m_groups[added->GetGroup()].push_back(added);
}

CdnShortcut* CdnShortcutManager::GetShortcut(std::int32_t id) const {
  const auto it = m_table.find(id);
  return it == m_table.end() ? nullptr : it->second.get();
}

CdnShortcut* CdnShortcutManager::FindShortcutByText(const QString& text) const {
  for (const auto& [id, entry] : m_table)
    if (entry->GetText() == text) return entry.get();
  return nullptr;
}

bool CdnShortcutManager::SetShortcut(std::int32_t id, const QString& text, bool quiet) {
  CdnShortcut* entry = GetShortcut(id);
  if (!entry) return false;
  CdnShortcut* holder = FindShortcutByText(text);
  if (holder == entry) return true;
  if (holder) {
    if (!holder->IsEditable()) return false;
    const bool navigation = id >= kFirstNavigationChord && id <= kLastNavigationChord;
    if (!(quiet && navigation)) {
      const QString title = QCoreApplication::translate("ShortCutUI", "Shortcut Erase Confirmation");
      const QString message =
          QCoreApplication::translate("ShortCutUI", "You are going to erase the shortcut for :<br>") +
          QLatin1String("<center>") + holder->GetName() + QLatin1String(" (") + holder->GetGroup() +
          QLatin1String(")</center>");
      const auto answer = CdnMessageBox::Warning(CdnApplication::GetApplication(), title, message,
                                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
      if (answer != QMessageBox::Ok) return false;
    }
    ClearShortcut(holder->GetId());
  }
  const QString oldText = entry->GetText();
  entry->SetText(text);
  ApplyShortcut(id, text, oldText);
  return true;
}

void CdnShortcutManager::ClearShortcut(std::int32_t id) {
  CdnShortcut* entry = GetShortcut(id);
  if (!entry) return;
  const QString oldText = entry->GetText();
  entry->SetText(QString());
  ApplyShortcut(id, QString(), oldText);
}

void CdnShortcutManager::ApplyShortcut(std::int32_t id, const QString& newText, const QString&) {
  const auto it = m_actions.find(id);
  if (it == m_actions.end() || !it->second) return;
  const CdnShortcut* entry = GetShortcut(id);
  if (!entry) return;
  QAction* action = it->second;
  if (entry->IsKeyboard())
    action->setShortcut(ShortcutKeySequence(newText));
  else
    action->setText(ShortcutMouseActionText(action->text(), entry->GetText()));
}

void CdnShortcutManager::SetActionOwner(QObject* parent, CdnCommandWidget* target) {
  m_actionParent = parent;
  m_actionTarget = target;
}

QAction* CdnShortcutManager::GetAction(std::int32_t shortcutId, std::int32_t commandId, std::int32_t subId) {
  const CdnShortcut* entry = GetShortcut(shortcutId);
  if (!entry) return nullptr;
  const auto it = m_actions.find(shortcutId);
  if (it != m_actions.end() && it->second) return it->second;
  // Without a target an action cannot execute a command.
  const std::int32_t command = m_actionTarget ? commandId : -1;
  auto* action =
      new CdnQAction(QIcon(entry->GetIcon()), entry->GetName(), m_actionParent, m_actionTarget, command, subId);
  if (entry->IsKeyboard())
    action->setShortcut(ShortcutKeySequence(entry->GetText()));
  else
    action->setText(entry->GetName() + QLatin1String(" (") + entry->GetText() + QLatin1Char(')'));
  m_actions[shortcutId] = action;
  return action;
}

bool CdnShortcutManager::Match(const CdnToolEvent& event, std::int32_t id) const {
  const CdnShortcut* entry = GetShortcut(id);
  if (!entry) return true;
  const QString& text = entry->GetText();
  constexpr std::uint32_t kModifiers = kToolCtrl | kToolAlt | kToolShift | kToolMeta;
  if ((event.flags & kModifiers) != ShortcutTextModifiers(text)) return false;
  if (entry->IsKeyboard()) {
    const QString key = text.mid(text.lastIndexOf(QLatin1Char('+')) + 1);
    if (event.key == 0 || key.isEmpty()) return false;
    return key == QKeySequence(event.key).toString(QKeySequence::NativeText);
  }
  static const std::uint32_t kButtonFlags[4] = {kToolLeftButton, kToolRightButton, kToolMiddleButton, kToolWheel};
  static const char* const kButtonTexts[4] = {"Left Click", "Right Click", "Middle Click", "Mouse Wheel"};
  for (int i = 0; i < 4; ++i)
    if (text.contains(QLatin1String(kButtonTexts[i])) != ((event.flags & kButtonFlags[i]) != 0)) return false;
  return true;
}

QString CdnShortcutManager::Save() const {
  if (m_table.empty()) return QString();
  // Nothing is written through a link others could have placed, into a file
  // another user may have written, nor over a damaged file, which stays as
  // it is.
  const QString file = UserSettingsPath(CdnApplication::GetSettingsOrganization(), QStringLiteral("ADT_SHORTCUT"));
  const char* problem = IsSettingsLinkOthersCouldPlace(file)
                            ? QT_TRANSLATE_NOOP("FCUI",
                                                "The shortcut settings file %1 is a link another user could have "
                                                "placed, so your shortcut changes were not saved through it. Remove "
                                                "the link to have them saved again.")
                        : IsSettingsFileOthers(file)
                            ? QT_TRANSLATE_NOOP("FCUI",
                                                "The shortcut settings file %1 belongs to another user, or lies in "
                                                "another user's folder, so your shortcut changes were not saved to "
                                                "it. Remove it to have them saved again.")
                        : IsSettingsFileDamaged(file)
                            ? QT_TRANSLATE_NOOP("FCUI",
                                                "The shortcut settings file %1 is damaged and was left unchanged, so "
                                                "your shortcut changes were not saved. Repair the file, or delete it "
                                                "to start again from the default shortcuts, to have them saved again.")
                            : nullptr;
  if (problem) return QCoreApplication::translate("FCUI", problem).arg(QDir::toNativeSeparators(file));
  const std::unique_ptr<QSettings> settings =
      OpenUserSettings(CdnApplication::GetSettingsOrganization(), QStringLiteral("ADT_SHORTCUT"));
  settings->setValue(QStringLiteral("firstUse"), true);
  for (const auto& [id, entry] : m_table)
    settings->setValue(entry->GetName(), entry->GetText());
  return QString();
}

void CdnShortcutManager::Load() {
  if (m_table.empty()) return;
  // Shortcuts another user may have written are not taken.
  const std::unique_ptr<QSettings> settings =
      OpenUserSettings(CdnApplication::GetSettingsOrganization(), QStringLiteral("ADT_SHORTCUT"));
  if (!settings->value(QStringLiteral("firstUse"), false).toBool()) return;
  for (auto& [id, entry] : m_table)
    entry->SetText(settings->value(entry->GetName(), QString()).toString());
}

}  // namespace preferences
}  // namespace zp
