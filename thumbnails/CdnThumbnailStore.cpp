#include "thumbnails/CdnThumbnailStore.h"

#include "database/elements/CdnShot.h"
#include "framework/CdnCacheManager.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImage.h"
#include "imaging/sequences/CdnImageSequence.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>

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

// A thumbnail names the photo it was made from in a text chunk right after
// its header: the digest of the photo's path (SourceDigest), never the path
// itself, since the thumbnails are handed to the web panel.
const char kSourceKeyword[] = "dn-source";
constexpr qsizetype kPngSignatureSize = 8;
constexpr qsizetype kIhdrChunkSize = 4 + 4 + 13 + 4;
constexpr int kAltDigestLength = 16;

// Guards the owners of the thumbnail paths; the decoders' threads write.
std::mutex& OwnersMutex() {
  static std::mutex mutex;
  return mutex;
}

// Thumbnail path -> digest of the photo it belongs to in this process (empty:
// a file nobody here made, or one without a source).
std::map<QString, QByteArray>& Owners() {
  static std::map<QString, QByteArray> owners;
  return owners;
}

// The photo's path with "/" separators, absolute and with its links resolved
// when it exists.
QString PhotoPathOf(const CdnString& photoPath) {
  const QString path = QDir::fromNativeSeparators(photoPath.ToQString());
  if (path.isEmpty()) return path;
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QByteArray SourceDigest(const QString& photo) {
  return QCryptographicHash::hash(photo.toUtf8(), QCryptographicHash::Sha256).toHex();
}

std::uint32_t Crc32(const QByteArray& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes)
    c = table[(c ^ std::uint8_t(byte)) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void AppendBigEndian(QByteArray& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.append(char((value >> shift) & 0xFFu));
}

std::uint32_t BigEndianAt(const QByteArray& bytes, qsizetype at) {
  std::uint32_t value = 0;
  for (qsizetype i = 0; i < 4; ++i)
    value = (value << 8) | std::uint8_t(bytes[at + i]);
  return value;
}

bool IsPngWithHeader(const QByteArray& bytes) {
  return bytes.size() >= kPngSignatureSize + kIhdrChunkSize && bytes.startsWith("\x89PNG\r\n\x1a\n") &&
         BigEndianAt(bytes, 8) == 13 && bytes.mid(12, 4) == "IHDR";
}

// Puts the source chunk after the header of the PNG file at path (as the
// saver wrote it); false when the file is no PNG or cannot be rewritten.
bool TagPng(const QString& path, const QByteArray& digest) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  if (!IsPngWithHeader(bytes)) return false;
  const QByteArray body = QByteArray("tEXt") + kSourceKeyword + '\0' + digest;
  QByteArray chunk;
  AppendBigEndian(chunk, std::uint32_t(body.size() - 4));
  chunk += body;
  AppendBigEndian(chunk, Crc32(body));
  bytes.insert(kPngSignatureSize + kIhdrChunkSize, chunk);
  return file.seek(0) && file.write(bytes) == bytes.size() && file.flush();
}

enum class TagState { Missing, Untagged, Tagged };

// The source digest a thumbnail file names, read from its chunks before the
// image data.
TagState ReadTag(const QString& path, QByteArray* digest) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return file.exists() ? TagState::Untagged : TagState::Missing;
  const QByteArray bytes = file.read(4096);
  if (!IsPngWithHeader(bytes)) return TagState::Untagged;
  const QByteArray keyword = QByteArray(kSourceKeyword) + '\0';
  for (qsizetype at = kPngSignatureSize + kIhdrChunkSize; at + 12 <= bytes.size();) {
    const std::uint32_t length = BigEndianAt(bytes, at);
    const QByteArray type = bytes.mid(at + 4, 4);
    if (type == "IDAT" || length > std::uint32_t(bytes.size() - at - 12)) break;
    const QByteArray data = bytes.mid(at + 8, qsizetype(length));
    if (type == "tEXt" && data.startsWith(keyword)) {
      *digest = data.mid(keyword.size());
      return TagState::Tagged;
    }
    at += 12 + qsizetype(length);
  }
  return TagState::Untagged;
}

// Whether the thumbnail at path is the photo's to use: a name this process
// gave the photo, or else a file that is missing or was made from the photo.
// The first answer for a path holds for the rest of the process. Called
// under OwnersMutex.
bool ClaimLocked(const QString& path, const QByteArray& digest) {
  auto& owners = Owners();
  if (const auto it = owners.find(path); it != owners.end()) return it->second == digest;
  QByteArray found;
  const TagState state = ReadTag(path, &found);
  const bool mine = state == TagState::Missing || (state == TagState::Tagged && found == digest);
  owners[path] = mine ? digest : found;
  return mine;
}

// The digest of the photo the thumbnail path was given to, or empty.
QByteArray OwnerOf(const QString& path) {
  std::lock_guard guard(OwnersMutex());
  const auto it = Owners().find(path);
  return it == Owners().end() ? QByteArray() : it->second;
}

// The photo's file name without extension, and its modification time
// (local) as "_dd_MM_yyyy_hh_mm_ss_" followed by its size; both empty for an
// empty path.
std::pair<QString, QString> KeyParts(const CdnString& photoPath) {
  const QString path = photoPath.ToQString().replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty()) return {};
  QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  const QFileInfo info(path);
  const QString stamp = info.lastModified().toLocalTime().toString(QStringLiteral("_dd_MM_yyyy_hh_mm_ss_"));
  return {name, stamp + QString::number(info.size())};
}

// True when the thumbnail file at path was made from the photo of the digest.
bool IsMadeFrom(const QString& path, const QByteArray& digest) {
  QByteArray found;
  return ReadTag(path, &found) == TagState::Tagged && found == digest;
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
  const auto [name, stamp] = KeyParts(photoPath);
  return CdnString(name + stamp);
}

CdnString CdnThumbnailStore::GetKey(const CdnShot& shot) const {
  const CdnImageSequence* sequence = shot.GetImageSequence();
  if (!sequence) return CdnString();
  return KeyOfPhoto(sequence->GetFrameFileName(0));
}

CdnString CdnThumbnailStore::GetPath(const CdnShot& shot) const {
  QByteArray digest;
  return CdnString(Locate(shot, &digest));
}

QString CdnThumbnailStore::Locate(const CdnShot& shot, QByteArray* digest) const {
  const CdnImageSequence* sequence = shot.GetImageSequence();
  if (!sequence) return QString();
  const CdnString photo = sequence->GetFrameFileName(0);
  const auto [name, stamp] = KeyParts(photo);
  if (name.isEmpty() && stamp.isEmpty()) return QString();
  *digest = SourceDigest(PhotoPathOf(photo));
  const QString folder = m_folder.ToQString() + QLatin1Char('/');
  const QString plain = folder + name + stamp + QStringLiteral(".png");
  std::lock_guard guard(OwnersMutex());
  if (ClaimLocked(plain, *digest)) return plain;
  // The name is another photo's (one of the same name, time and size in
  // another folder): this one's own name carries its digest.
  const QString own = folder + name + QLatin1Char('_') + QString::fromLatin1(digest->left(kAltDigestLength)) + stamp +
                      QStringLiteral(".png");
  Owners()[own] = *digest;
  return own;
}

std::unique_ptr<QImage> CdnThumbnailStore::LoadQImage(const CdnShot& shot) const {
  QByteArray digest;
  const QString path = Locate(shot, &digest);
  if (path.isEmpty() || !IsMadeFrom(path, digest)) return nullptr;
  auto image = std::make_unique<QImage>(path);
  if (image->isNull()) return nullptr;
  return image;
}

CdnImage* CdnThumbnailStore::GetImage(const CdnShot& shot) {
  const std::int32_t id = shot.GetId();
  QByteArray digest;
  const QString path = Locate(shot, &digest);
  if (auto it = m_entries.find(id); it != m_entries.end()) {
    // A successful lock proves the cache still holds the image; adding it
    // again makes it the most recently used. An image of another photo the
    // shot showed before is not it.
    if (it->second.path == path && m_cache->LockId(it->second.cacheId)) {
      CdnImage* image = it->second.image;
      m_cache->Add(image);
      m_cache->UnlockId(it->second.cacheId);
      return image;
    }
    if (it->second.path != path) m_cache->Remove(it->second.cacheId);
    m_entries.erase(it);
  }
  if (path.isEmpty() || !IsMadeFrom(path, digest)) return nullptr;
  CdnImage* image = nullptr;
  try {
    CpdnLoaderList loaders;
    image = loaders.Load(CdnString(path));
  } catch (CdnImage::EException) {
    image = nullptr;
  }
  if (!image) return nullptr;
  m_entries[id] = Entry{m_cache->Add(image), image, path};
  return image;
}

bool CdnThumbnailStore::Store(CdnImage* image, const CdnShot& shot) {
  if (!image) return false;
  const std::int32_t id = shot.GetId();
  if (auto it = m_entries.find(id); it != m_entries.end()) {
    if (it->second.image != image) m_cache->Remove(it->second.cacheId);
    m_entries.erase(it);
  }
  QByteArray digest;
  const QString path = Locate(shot, &digest);
  m_entries[id] = Entry{m_cache->Add(image), image, path};
  if (path.isEmpty()) return false;
  return WriteFile(*image, CdnString(path));
}

bool CdnThumbnailStore::WriteFile(const CdnImage& image, const CdnString& path) {
  std::shared_lock writing(WriteGate());
  if (g_writingEnded) return false;
  const QString final = path.ToQString();
  const QString partial = MakePartialFile(final);
  if (partial.isEmpty()) return false;
  // A thumbnail of a name given to a photo names that photo's digest.
  const QByteArray owner = OwnerOf(final);
  if (CdnPNGSaver().Save(&image, CdnString(partial)) && (owner.isEmpty() || TagPng(partial, owner)) &&
      PlaceThumbnail(partial, final)) {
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
