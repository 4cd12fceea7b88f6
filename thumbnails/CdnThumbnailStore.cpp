#include "thumbnails/CdnThumbnailStore.h"

#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImage.h"
#include "imaging/sequences/CdnImageSequence.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace zp {
inline namespace thumbnails {

namespace {
// The program's one thumbnail store, shared by the wizard's and editor's
// boards.
CdnThumbnailStore* g_thumbnailStore = nullptr;

const char kRecordName[] = ".dn-thumbnails";
// The record's first line: a file at the record's name that does not begin
// with it is none the program made, and is neither written nor removed.
const char kRecordHeader[] = "# thumbnails this program wrote here\n";
constexpr std::size_t kRecordHeaderSize = sizeof kRecordHeader - 1;
constexpr qint64 kRecordLimit = qint64(1) << 24;

// Guards the records and the names this process recorded; the decoder's
// threads write thumbnails too.
std::mutex& RecordMutex() {
  static std::mutex mutex;
  return mutex;
}

// Held shared by each write of a thumbnail file, exclusively by EndWriting;
// g_writingEnded is set under the exclusive hold.
std::shared_mutex& WriteGate() {
  static std::shared_mutex gate;
  return gate;
}
bool g_writingEnded = false;

// The paths this process added to their folder's record.
std::set<QString>& RecordedPaths() {
  static std::set<QString> paths;
  return paths;
}

// "<photo name>_dd_MM_yyyy_hh_mm_ss_<size>.png", a plain name.
bool IsThumbnailName(const QString& name) {
  static const QRegularExpression form(
      QStringLiteral("^[^/\\n\\r]+_\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d+\\.png$"));
  return form.match(name).hasMatch();
}

QString RecordPathOf(const QString& folder) { return folder + QLatin1Char('/') + QLatin1String(kRecordName); }

bool WriteAll(int fd, const QByteArray& bytes) {
  for (qsizetype at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + at, std::size_t(bytes.size() - at));
    if (n <= 0) return false;
    at += n;
  }
  return true;
}

// The record opened (flags O_RDONLY or O_RDWR, with O_APPEND or not), not
// through a link: a regular file of the user's with no other name that
// begins with the record's first line; -1 when it is none, errno ENOENT
// when nothing has the name.
int OpenRecord(const QString& folder, int flags) {
  const int fd = ::open(QFile::encodeName(RecordPathOf(folder)).constData(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  char head[kRecordHeaderSize];
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
      ::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::memcmp(head, kRecordHeader, sizeof head) != 0) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

// The folder's record opened for adding names, made (with its first line)
// when nothing has its name; -1 when there is none of the program's.
int OpenRecordForAdding(const QString& folder) {
  const int fd = OpenRecord(folder, O_RDWR | O_APPEND);
  if (fd >= 0 || errno != ENOENT) return fd;
  const int made = ::open(QFile::encodeName(RecordPathOf(folder)).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (made < 0) return errno == EEXIST ? OpenRecord(folder, O_RDWR | O_APPEND) : -1;
  if (WriteAll(made, QByteArray(kRecordHeader))) return made;
  ::close(made);
  return -1;
}

// Adds the thumbnail's name to its folder's record, once a process.
void RecordWritten(const QString& path) {
  const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
  const QString name = QFileInfo(path).fileName();
  if (!IsThumbnailName(name)) return;
  std::lock_guard guard(RecordMutex());
  if (RecordedPaths().count(folder + QLatin1Char('/') + name)) return;
  const int fd = OpenRecordForAdding(folder);
  if (fd < 0) return;
  if (WriteAll(fd, QFile::encodeName(name) + '\n')) RecordedPaths().insert(folder + QLatin1Char('/') + name);
  ::close(fd);
}

// The names in the folder's record of the thumbnails' form, each once.
std::set<QString> ReadRecord(const QString& folder) {
  std::set<QString> names;
  const int fd = OpenRecord(folder, O_RDONLY);
  if (fd < 0) return names;
  QByteArray text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0 || text.size() > kRecordLimit) break;
    text.append(buffer, n);
  }
  ::close(fd);
  for (const QByteArray& line : text.split('\n')) {
    const QString name = QFile::decodeName(line);
    if (IsThumbnailName(name)) names.insert(name);
  }
  return names;
}

// Forgets what this process recorded in the folder: a later write there
// records its name anew.
void ForgetRecorded(const QString& folder) {
  const QString prefix = folder + QLatin1Char('/');
  for (auto it = RecordedPaths().begin(); it != RecordedPaths().end();)
    it = it->startsWith(prefix) && !it->mid(prefix.size()).contains(QLatin1Char('/')) ? RecordedPaths().erase(it)
                                                                                      : std::next(it);
}

// Removes the record when it is one of the program's (OpenRecord); true
// when nothing has its name afterwards.
bool RemoveRecord(const QString& folder) {
  const int fd = OpenRecord(folder, O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  ::close(fd);
  return ::unlink(QFile::encodeName(RecordPathOf(folder)).constData()) == 0;
}

// True when the thumbnail at path is one the program wrote: a regular file of
// the user's (not a link) that this process or the folder's record names.
bool IsWrittenThumbnail(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
    return false;
  const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
  const QString name = QFileInfo(path).fileName();
  std::lock_guard guard(RecordMutex());
  return RecordedPaths().count(folder + QLatin1Char('/') + name) || ReadRecord(folder).count(name);
}

// A new empty file of this call's own beside path for the thumbnail to be
// written in, "<path>.<pid>.<n>.part"; empty when none can be made.
QString MakePartialFile(const QString& path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QByteArray name = QFile::encodeName(path) + '.' + QByteArray::number(::getpid()) + '.' +
                            QByteArray::number(counter.fetch_add(1)) + ".part";
    // Exclusive creation: never a file that is there, never through a link.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return QFile::decodeName(name);
    }
    if (errno != EEXIST) break;
  }
  return QString();
}

// Renames the written file to path when nothing has that name, or over a
// thumbnail the program wrote there; anything else at the name stays.
bool PlaceThumbnail(const QString& written, const QString& path) {
  const QByteArray from = QFile::encodeName(written), to = QFile::encodeName(path);
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the exclusive rename: a new link fails as well
    // when the name is taken.
    if (::link(from.constData(), to.constData()) == 0) {
      ::unlink(from.constData());
      return true;
    }
  }
  if (errno != EEXIST) return false;
  return IsWrittenThumbnail(path) && std::rename(from.constData(), to.constData()) == 0;
}

QString CleanFolder(const CdnString& folder) {
  const QString path = QDir::fromNativeSeparators(folder.ToQString());
  return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

CdnThumbnailStore::CdnThumbnailStore(const CdnString& folder) : m_cache(&GetCacheManager()) {
  SetFolder(folder);
  g_thumbnailStore = this;
}

CdnThumbnailStore::~CdnThumbnailStore() {
  ReleaseAll();
  if (g_thumbnailStore == this) g_thumbnailStore = nullptr;
}

CdnThumbnailStore* CdnThumbnailStore::Get() { return g_thumbnailStore; }

void CdnThumbnailStore::SetFolder(const CdnString& folder) {
  QString path = QDir::fromNativeSeparators(folder.ToQString());
  while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
    path.chop(1);
  if (!QFileInfo::exists(path)) QDir().mkpath(path);
  m_folder = CdnString(path);
}

CdnString CdnThumbnailStore::KeyOfPhoto(const CdnString& photoPath) {
  const QString path = photoPath.ToQString().replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty()) return CdnString();
  QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  const QFileInfo info(path);
  const QString stamp = info.lastModified().toLocalTime().toString(QStringLiteral("_dd_MM_yyyy_hh_mm_ss_"));
  return CdnString(name + stamp + QString::number(info.size()));
}

CdnString CdnThumbnailStore::GetKey(const CdnShot& shot) const {
  const CdnImageSequence* sequence = shot.GetImageSequence();
  if (!sequence) return CdnString();
  return KeyOfPhoto(sequence->GetFrameFileName(0));
}

CdnString CdnThumbnailStore::GetPath(const CdnShot& shot) const {
  const CdnString key = GetKey(shot);
  if (key.IsEmpty()) return CdnString();
  return CdnString(m_folder.ToQString() + QLatin1Char('/') + key.ToQString() + QStringLiteral(".png"));
}

std::unique_ptr<QImage> CdnThumbnailStore::LoadQImage(const CdnShot& shot) const {
  const QString path = GetPath(shot).ToQString();
  if (path.isEmpty() || !QFileInfo::exists(path)) return nullptr;
  auto image = std::make_unique<QImage>(path);
  if (image->isNull()) return nullptr;
  return image;
}

CdnImage* CdnThumbnailStore::GetImage(const CdnShot& shot) {
  const std::int32_t id = shot.GetId();
  if (auto it = m_entries.find(id); it != m_entries.end()) {
    // A successful lock proves the cache still holds the image; adding it
    // again makes it the most recently used.
    if (m_cache->LockId(it->second.cacheId)) {
      CdnImage* image = it->second.image;
      m_cache->Add(image);
      m_cache->UnlockId(it->second.cacheId);
      return image;
    }
    m_entries.erase(it);
  }
  const CdnString path = GetPath(shot);
  if (path.IsEmpty() || !QFileInfo::exists(path.ToQString())) return nullptr;
  CdnImage* image = nullptr;
  try {
    CpdnLoaderList loaders;
    image = loaders.Load(path);
  } catch (CdnImage::EException) {
    image = nullptr;
  }
  if (!image) return nullptr;
  m_entries[id] = Entry{m_cache->Add(image), image};
  return image;
}

bool CdnThumbnailStore::Store(CdnImage* image, const CdnShot& shot) {
  if (!image) return false;
  const std::int32_t id = shot.GetId();
  if (auto it = m_entries.find(id); it != m_entries.end()) {
    if (it->second.image != image) m_cache->Remove(it->second.cacheId);
    m_entries.erase(it);
  }
  m_entries[id] = Entry{m_cache->Add(image), image};
  const CdnString path = GetPath(shot);
  if (path.IsEmpty()) return false;
  return WriteFile(*image, path);
}

bool CdnThumbnailStore::WriteFile(const CdnImage& image, const CdnString& path) {
  std::shared_lock writing(WriteGate());
  if (g_writingEnded) return false;
  const QString final = path.ToQString();
  const QString partial = MakePartialFile(final);
  if (partial.isEmpty()) return false;
  if (CdnPNGSaver().Save(&image, CdnString(partial)) && PlaceThumbnail(partial, final)) {
    RecordWritten(final);
    return true;
  }
  QFile::remove(partial);
  return false;
}

void CdnThumbnailStore::EndWriting() {
  std::unique_lock ending(WriteGate());
  g_writingEnded = true;
}

bool CdnThumbnailStore::ReleaseAll() {
  bool result = true;
  for (const auto& [id, entry] : m_entries)
    result = m_cache->Remove(entry.cacheId);
  m_entries.clear();
  return result;
}

bool CdnThumbnailStore::DeleteFiles() { return RemoveWrittenFiles(m_folder); }

const char* CdnThumbnailStore::RecordName() { return kRecordName; }

bool CdnThumbnailStore::RemoveWrittenFiles(const CdnString& folder) {
  const QString path = CleanFolder(folder);
  if (path.isEmpty()) return true;
  std::lock_guard guard(RecordMutex());
  ForgetRecorded(path);
  std::set<QString> kept;
  for (const QString& name : ReadRecord(path)) {
    const QByteArray native = QFile::encodeName(path + QLatin1Char('/') + name);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
      if (errno != ENOENT) kept.insert(name);
      continue;
    }
    // Another kind of file at the name, or another's, is none the program wrote.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (::unlink(native.constData()) != 0 && errno != ENOENT) kept.insert(name);
  }
  if (kept.empty()) return RemoveRecord(path);
  const int fd = OpenRecord(path, O_RDWR);
  if (fd < 0) return false;
  QByteArray text(kRecordHeader);
  for (const QString& name : kept)
    text += QFile::encodeName(name) + '\n';
  if (::ftruncate(fd, 0) == 0) WriteAll(fd, text);
  ::close(fd);
  return false;
}

}  // namespace thumbnails
}  // namespace zp
