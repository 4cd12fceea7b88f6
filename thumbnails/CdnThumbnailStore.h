// CdnThumbnailStore: the thumbnails of the photos (at most 256 x 256 pixels)
// as PNG files in one folder, so that each photo is decoded at full size only
// once, and as images in the process-wide object cache while they are used.
// A shot's file is named from its photo's file name, modification time and
// size, so a photo changed on disk gets a new thumbnail file. Each file also
// names the photo it was made from (a digest of the photo's path), and is
// used for that photo only: a photo of the same name, time and size in
// another folder gets a file of its own, whose name carries its digest.
//
// The editor window creates the one store and owns it; the photo board, the
// thumbnail strip, the recent-file list and the web bridge use it. GUI thread
// only (the cache it uses is itself thread-safe).
#pragma once

#include "framework/CdnString.h"

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>

class CdnCacheManager;
class QByteArray;
class QImage;

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace thumbnails {

class CdnThumbnailStore {
public:
  // Creates the folder (with its parents) when missing; a folder that cannot
  // be made is kept, and later writes fail.
  explicit CdnThumbnailStore(const CdnString& folder);
  ~CdnThumbnailStore();
  CdnThumbnailStore(const CdnThumbnailStore&) = delete;
  CdnThumbnailStore& operator=(const CdnThumbnailStore&) = delete;

  // The process-wide store (the last one built and still alive), or null.
  static CdnThumbnailStore* Get();

  void SetFolder(const CdnString& folder);
  const CdnString& GetFolder() const { return m_folder; }

  // File name of the photo without extension, then its modification time
  // (local) as "_dd_MM_yyyy_hh_mm_ss_", then its size in bytes; empty for a
  // shot without an image sequence.
  CdnString GetKey(const CdnShot& shot) const;
  // The same for a photo path (separators of either kind).
  static CdnString KeyOfPhoto(const CdnString& photoPath);
  // folder + "/" + key + ".png" when nothing is there or its thumbnail was
  // made from the shot's photo, else folder + "/" + name + "_" + 16 digits
  // of the photo's digest + the rest of the key + ".png"; empty for an empty
  // key. A path once given to a photo stays its own for the process.
  CdnString GetPath(const CdnShot& shot) const;

  // A new Qt image read from the shot's PNG file (owned by the caller), or
  // null when the file is missing, unreadable or not made from the shot's
  // photo.
  std::unique_ptr<QImage> LoadQImage(const CdnShot& shot) const;
  // The shot's thumbnail from the cache, else read from its PNG file and
  // cached; owned by the cache (valid until the cache evicts it or the
  // store releases it); null when there is none of the shot's photo.
  CdnImage* GetImage(const CdnShot& shot);
  // Caches the image (the store takes ownership) for the shot and writes it
  // as the shot's PNG file; false for a null image or a failed write (the
  // image then stays cached for this run).
  bool Store(CdnImage* image, const CdnShot& shot);
  // Writes a thumbnail PNG (naming the photo GetPath gave the path to, if
  // any) under a new name of its own beside the path first and renames it
  // into place, so a failed write never leaves a partial file; false on
  // failure. Only a name nothing has, or a thumbnail the program wrote (this
  // process or the folder's record names it), is written: a file of the
  // user's at the name stays and the write fails.
  // The name written is added to the record of its folder (RecordName).
  // Fails without writing anything once EndWriting was called.
  static bool WriteFile(const CdnImage& image, const CdnString& path);
  // Ends the writing of thumbnail files for the rest of the process, for
  // its end: waits for the writes in progress (the decoders' threads write
  // too), after which WriteFile makes nothing, so that no thumbnail lands
  // in a folder the clean-up that follows empties or removes.
  static void EndWriting();
  // Drops every cached thumbnail; the result of the last removal (true when
  // there was none).
  bool ReleaseAll();
  // Deletes the thumbnails the program wrote in the folder and their record
  // (RemoveWrittenFiles); any other file there, a picture of the user's
  // among them, stays. True when each removal succeeded.
  bool DeleteFiles();

  // The record of the thumbnails written in a folder: a file in it, one
  // name a line after a first line of its own, a regular file of the
  // user's. A file of that name without that first line is the user's: it
  // is neither written nor removed (the thumbnails are then not recorded).
  static const char* RecordName();
  // Removes the thumbnails the folder's record names: regular files of the
  // user's of the thumbnails' name form, not links. A file the program did
  // not write stays, whatever its name. The record keeps the names that
  // could not be removed and goes once none is left; true when all went.
  // The caller holds the folder alone (no other running copy writes there).
  static bool RemoveWrittenFiles(const CdnString& folder);

private:
  struct Entry {
    int cacheId = -1;
    CdnImage* image = nullptr;  // valid only while the cache holds cacheId
    QString path;               // the thumbnail file it is the image of
  };

  // GetPath, with the digest of the shot's photo.
  QString Locate(const CdnShot& shot, QByteArray* digest) const;

  CdnString m_folder;
  CdnCacheManager* m_cache;
  std::map<std::int32_t, Entry> m_entries;
};

}  // namespace thumbnails
}  // namespace zp
