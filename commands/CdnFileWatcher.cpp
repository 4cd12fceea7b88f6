/*
 * Both the system watcher's signals and the timer lead to one pass, CheckNow, which compares
 * stored modification times with the disk, so a signal decides when to look and not what changed.
 * The entries in m_files outlive a stop: StopPolling drops the system watches alone, and
 * StartPolling registers them again from the map.
 */
#include "commands/CdnFileWatcher.h"

#include "database/io/CdnReferencedFile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QTimer>

namespace zp {
inline namespace commands {

namespace {
// A missing file gives an invalid time, and two invalid times compare equal: a path that stays
// absent reports nothing, while its creation or removal counts as a change.
QDateTime WatcherModifiedTime(const QString& path) {
  QFileInfo info(path);
  info.setCaching(false);
  return info.exists() ? info.lastModified() : QDateTime();
}
}  // namespace

CdnFileWatcher::CdnFileWatcher(std::int32_t timerId)
    : m_timerId(timerId), m_system(std::make_unique<QFileSystemWatcher>()), m_timer(std::make_unique<QTimer>()) {
  m_timer->setInterval(1000);
  QObject::connect(m_timer.get(), &QTimer::timeout, [this] { CheckNow(); });
  // Editors often save through a new file renamed over the old one: the
  // folder's signal covers that, the file's signal covers in-place writes.
  QObject::connect(m_system.get(), &QFileSystemWatcher::fileChanged, [this](const QString&) { CheckNow(); });
  QObject::connect(m_system.get(), &QFileSystemWatcher::directoryChanged, [this](const QString&) { CheckNow(); });
}

CdnFileWatcher::~CdnFileWatcher() { StopPolling(); }

void CdnFileWatcher::Track(const QString& path) {
  if (QFileInfo::exists(path) && !m_system->files().contains(path)) m_system->addPath(path);
  const QString folder = QFileInfo(path).absolutePath();
  // The folder is watched even when the file is missing, so that the file's creation raises a
  // signal.
  if (QFileInfo(folder).isDir() && !m_system->directories().contains(folder)) m_system->addPath(folder);
}

void CdnFileWatcher::Watch(const CdnString& path, const CdnString& tag, bool start, std::int32_t code) {
  m_files[path] = Entry{WatcherModifiedTime(path.ToQString()), tag, code};
  if (start && !IsPolling()) StartPolling();
  if (IsPolling()) Track(path.ToQString());
}

void CdnFileWatcher::Unwatch(const CdnString& path) {
  m_files.erase(path);
  // The folder stays watched, since other registered paths may lie in it; a needless signal costs
  // one comparison pass.
  m_system->removePath(path.ToQString());
  if (m_files.empty()) StopPolling();
}

bool CdnFileWatcher::IsWatched(const CdnString& path) const { return m_files.count(path) != 0; }

std::int32_t CdnFileWatcher::GetCode(const CdnString& path) const {
  const auto it = m_files.find(path);
  return it == m_files.end() ? 0 : it->second.code;
}

void CdnFileWatcher::Clear() {
  m_files.clear();
  StopPolling();
}

bool CdnFileWatcher::IsPolling() const { return m_timer->isActive(); }

void CdnFileWatcher::StartPolling() {
  m_timer->start();
  for (const auto& [path, entry] : m_files)
    Track(path.ToQString());
}

void CdnFileWatcher::StopPolling() {
  m_timer->stop();
  // Qt prints a warning for an empty list, hence the tests.
  if (!m_system->files().isEmpty()) m_system->removePaths(m_system->files());
  if (!m_system->directories().isEmpty()) m_system->removePaths(m_system->directories());
}

void CdnFileWatcher::CheckNow() {
  if (!IsPolling()) return;
  // Gathered per code before anything is published: two changed paths of code 5 and one of code 0
  // give two notifiers, code 0 first.
  std::map<std::int32_t, CdnFileUpdatedNotifier> changes;
  for (auto& [path, entry] : m_files) {
    const QDateTime now = WatcherModifiedTime(path.ToQString());
    if (now == entry.modified) continue;
    // Stored before publishing, so that a change is reported once.
    entry.modified = now;
    CdnFileUpdatedNotifier& changed = changes[entry.code];
    changed.code = entry.code;
    changed.files.insert(path);
    // A file replaced by a rename is a new file to the system watcher.
    Track(path.ToQString());
  }
  // The subscribers may watch or unwatch while a notifier is delivered.
  for (auto& [code, changed] : changes)
    Publish(&changed);
}

}  // namespace commands
}  // namespace zp
