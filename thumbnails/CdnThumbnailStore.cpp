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
#include <QtGui/QImage>

namespace zp {
inline namespace thumbnails {

namespace {
// The program's one thumbnail store, shared by the wizard's and editor's
// boards.
CdnThumbnailStore* g_thumbnailStore = nullptr;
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
  const QString final = path.ToQString();
  const QString partial = final + QStringLiteral(".part");
  if (!CdnPNGSaver().Save(&image, CdnString(partial))) {
    QFile::remove(partial);
    return false;
  }
  QFile::remove(final);
  if (QFile::rename(partial, final)) return true;
  QFile::remove(partial);
  return false;
}

bool CdnThumbnailStore::ReleaseAll() {
  bool result = true;
  for (const auto& [id, entry] : m_entries)
    result = m_cache->Remove(entry.cacheId);
  m_entries.clear();
  return result;
}

bool CdnThumbnailStore::DeleteFiles() {
  QDir folder(m_folder.ToQString());
  bool all = true;
  for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Hidden))
    all = folder.remove(name) && all;
  return all;
}

}  // namespace thumbnails
}  // namespace zp
