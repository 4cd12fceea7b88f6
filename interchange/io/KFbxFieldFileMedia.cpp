// Media folders of an FBX file and the file contents embedded in its fields.

#include "interchange/io/KFbxFieldFile.h"

#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/system/KFbxByteOrder.h"
#include "interchange/io/KFbxFieldFileImpl.h"
#include "interchange/io/KFbxXRefManager.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read size when embedding into a binary file, 512 KiB (512 * 1024 bytes). It bounds the buffer in
// EmbedFileContent and does not split the content, which stays one 'R' value.
constexpr int kBinaryContentChunk = 524288;

// lstat does not follow links, so a link to a folder is no real folder here. A trailing slash
// would make the system resolve the link first, which is why callers pass the path through
// WithoutSlash.
bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// False for a link, a folder, and a missing or empty path.
bool IsRegularFileNoLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Strips a whole run of trailing separators but keeps the last character: "a//" gives "a", "/"
// stays "/", and an empty path stays empty.
std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
    path.pop_back();
  return path;
}

// An empty path stays empty, since adding a slash would turn "no folder" into the root folder.
std::string WithSlash(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
  return path + "/";
}

// A real folder at path, made (one level) when missing.
bool MakeFolder(const std::string& path) {
  const std::string folder = WithoutSlash(path);
  if (IsRealFolder(folder)) return true;
  // EEXIST is no failure yet: another process may have made the folder since the check above. The
  // second IsRealFolder then decides, and turns down a file or a link of that name.
  if (folder.empty() || (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)) return false;
  return IsRealFolder(folder);
}

// The base name with its extension replaced by ".fbm".
std::string MediaFolderName(const KString& baseName) { return KFbxChangeExtension(baseName.Text(), ".fbm").Text(); }

// A private folder of this process in the temporary folder (never a shared,
// guessable name there).
std::string PrivateTemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kfbxmedia-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer that ends
  // in a zero byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// A new file of this process in folder, open for writing (made with the
// mode an extracted file gets); -1 when none could be made.
int CreateTemporaryIn(const std::string& folder, std::string& path) {
  // Shared by the threads and objects of the process, while the process id in the name keeps other
  // processes apart.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name is appended directly, so folder must end with a slash.
    path = folder + ".kfbxextract-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A name already taken is worth another try; other errors, such as a folder that does not
    // allow writing, end the loop at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Every byte written to fd; false on a failed write.
bool WriteAll(int fd, const unsigned char* bytes, size_t size) {
  // write may take fewer bytes than asked, so the loop goes on from done. A size of 0 writes
  // nothing and succeeds.
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put <= 0) return false;
    done += size_t(put);
  }
  return true;
}

// The whole content of an open file into another; false on a failed read or write.
bool CopyContent(int from, int to) {
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, buffer.data(), size_t(got))) return false;
  }
}

// Both regular files (links not followed) hold the same bytes.
bool SameContent(const std::string& first, const std::string& second) {
  const int a = ::open(first.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // The second file is opened only when the first was, so b >= 0 below implies that both are open.
  const int b = a < 0 ? -1 : ::open(second.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat infoA {}, infoB {};
  bool same = b >= 0 && ::fstat(a, &infoA) == 0 && ::fstat(b, &infoB) == 0 && S_ISREG(infoA.st_mode) &&
              S_ISREG(infoB.st_mode) && infoA.st_size == infoB.st_size;
  std::vector<unsigned char> left(65536), right(65536);
  while (same) {
    const ssize_t got = ::read(a, left.data(), left.size());
    // The end of the first file with no difference so far means equal; a read error means not
    // equal.
    if (got <= 0) {
      same = got == 0;
      break;
    }
    ssize_t have = 0;
    // A read of the second file may return less than that of the first, so its part is gathered
    // until both blocks have the same length.
    while (have < got) {
      const ssize_t more = ::read(b, right.data() + have, size_t(got - have));
      if (more <= 0) break;
      have += more;
    }
    same = have == got && std::memcmp(left.data(), right.data(), size_t(got)) == 0;
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  return same;
}

// The file at from also under the name to, which must not exist yet: a link
// where the file system makes them, else a copy into a file created there.
// 0 when placed, EEXIST when something is at to, another error otherwise.
int PlaceWithoutReplacing(const std::string& from, const std::string& to) {
  // link gives the finished file its name in one step and fails when the name exists, so no
  // half-written file shows up at to. ExtractInto unlinks the temporary name afterwards, which
  // leaves a single one.
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  // O_EXCL keeps the same rule for the copy: a file made at to since the link attempt gives EEXIST
  // here as well.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) return errno;
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool copied = in >= 0 && CopyContent(in, out);
  if (in >= 0) ::close(in);
  // close stands first in the condition so that out is closed after a failed copy too, and because
  // close can report a late write error.
  if (::close(out) == 0 && copied) return 0;
  ::unlink(to.c_str());
  // Differs from EEXIST, so ExtractInto stops instead of trying the numbered sub-folders.
  return EIO;
}

}  // namespace

// Keeps what follows the last separator of either kind: "C:\art\wood.png" gives "wood.png". Null,
// an empty name, "." and ".." become "_", so the result can be appended to a folder without
// leaving it.
KString KFbxSanitizeMediaName(const char* name) {
  std::string text = name ? name : "";
  const size_t separator = text.find_last_of("/\\");
  if (separator != std::string::npos) text.erase(0, separator + 1);
  // The cast keeps bytes of 0x80 and above, as in UTF-8 names, from comparing as negative and
  // being replaced.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') c = '_';
  if (text.empty() || text == "." || text == "..") text = "_";
  return KString(text.c_str());
}

// The table is kept by pointer and read later by GetMediaFolderPath. With null, that search skips
// the table's projects and the caller's project folder too.
void KFbxFieldFile::SetXRefTable(KFbxXRefManager* manager) { mImpl->xrefManager = manager; }
KFbxXRefManager* KFbxFieldFile::GetXRefTable() const { return mImpl->xrefManager; }

// Stores the folder without touching the disk. A folder set here wins over the search in
// GetMediaFolderPath; null or "" clears it, so that the next creating call searches again.
void KFbxFieldFile::SetMediaFolder(const char* folder) {
  mImpl->mediaFolder = folder && *folder ? WithSlash(folder).c_str() : "";
}

const KString& KFbxFieldFile::GetMediaFolder() const { return mImpl->mediaFolder; }

int KFbxFieldFile::GetRawChunkSize() const { return mImpl->binary ? kBinaryContentChunk : GetMaxRawSize(); }

KString KFbxFieldFile::GetSideFolder(bool create, const char* extension) {
  KFbxFieldFileImpl& impl = *mImpl;
  if (impl.givenPath.IsEmpty()) return KString();
  // The extension is appended, not exchanged: "scene.fbx" with ".fbm" gives "scene.fbx.fbm/".
  const std::string folder = WithSlash(std::string(impl.givenPath.Text()) + (extension ? extension : ""));
  if (IsRealFolder(WithoutSlash(folder))) return KString(folder.c_str());
  if (!create) return KString();
  // On failure the error is recorded but the path is still returned, so a caller who needs the
  // folder must test for it, as GetMediaFolderPath does.
  if (!MakeFolder(folder)) RecordError(eDirectoryNotCreated, ("Unable to create directory " + folder).c_str());
  return KString(folder.c_str());
}

KString KFbxFieldFile::GetMediaFolderPath(bool create, const char* projectFolder) {
  KFbxFieldFileImpl& impl = *mImpl;
  // Without create the answer is what is known so far, possibly empty. With it, the folder found
  // is kept in mediaFolder and later calls return it unchanged.
  if (!impl.mediaFolder.IsEmpty() || !create) return impl.mediaFolder;
  auto accept = [&](const std::string& candidate) {
    if (candidate.empty() || !MakeFolder(candidate)) return false;
    impl.mediaFolder = WithSlash(candidate).c_str();
    return true;
  };
  // project / hex Adler-32 of the lower-cased given path / base.fbm.
  auto projectCandidate = [&](const char* project) {
    if (!project || !*project || !MakeFolder(project)) return false;
    // With no file path to hash, media go straight into the project folder.
    if (impl.givenPath.IsEmpty()) return accept(project);
    // Lower-casing gives paths that differ only in case the same hashed folder.
    std::string lower = impl.givenPath.Text();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // adler32 without data gives the start value 1. For the path "a" both sums are 98, hexadecimal
    // 62, so the folder is named "620062".
    const unsigned long sum =
        adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(lower.data()), uInt(lower.size()));
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lX", sum);
    const std::string hashed = WithSlash(project) + hex;
    return MakeFolder(hashed) && accept(hashed + "/" + MediaFolderName(impl.baseName));
  };
  if (KFbxXRefManager* table = impl.xrefManager) {
    // The chain fixes the order: the caller's project folder, the embedded-file project, the
    // folder beside the file, the temporary project, a new private folder. The first that can be
    // made ends the search.
    const bool found =
        (projectFolder && *projectFolder &&
         accept(WithSlash(KFbxCleanPath(projectFolder).Text()) + MediaFolderName(impl.baseName))) ||
        projectCandidate(table->FindProjectPath(KFbxXRefManager::sEmbeddedFileProject)) ||
        (!impl.givenPath.IsEmpty() && accept(KFbxChangeExtension(impl.givenPath.Text(), ".fbm").Text())) ||
        projectCandidate(table->FindProjectPath(KFbxXRefManager::sTemporaryFileProject)) || [&] {
          // Reached only when the other candidates failed, as a successful run makes a new folder
          // on disk.
          const std::string folder = PrivateTemporaryFolder();
          return !folder.empty() && accept(folder + "/" + MediaFolderName(impl.baseName));
        }();
    if (found) return impl.mediaFolder;
  }
  const KString side = GetSideFolder(true, ".fbm");
  // GetSideFolder returns a path even when it could not make the folder, so the folder is checked
  // before it is kept.
  if (!side.IsEmpty() && IsRealFolder(WithoutSlash(side.Text()))) impl.mediaFolder = side;
  return impl.mediaFolder;
}

KString KFbxFieldFile::GetTemplatesFolder(const char* name, bool create) {
  // The media folder is made even when create is false; create governs the folders below it.
  const KString media = GetMediaFolderPath(true);
  if (media.IsEmpty()) return KString();
  std::string folder = std::string(media.Text()) + "templates";
  if (create && !MakeFolder(folder)) return KString();
  // Every part but the last is one sanitised folder name.
  const std::string text = name ? name : "";
  // "a.b.c" gives "templates/a/b/" and "c" alone gives "templates/". The sanitiser turns an empty
  // part into "_", so dots in a row cannot climb out. Folders are made level by level because
  // MakeFolder makes no parents.
  size_t begin = 0;
  for (size_t dot = text.find('.'); dot != std::string::npos; begin = dot + 1, dot = text.find('.', begin)) {
    folder += "/" + std::string(KFbxSanitizeMediaName(text.substr(begin, dot - begin).c_str()).Text());
    if (create && !MakeFolder(folder)) return KString();
  }
  return KString(WithSlash(folder).c_str());
}

bool KFbxFieldFile::EmbedFileContent(const char* source, const char* alternative) {
  KFbxFieldFileImpl& impl = *mImpl;
  if (!CanWrite()) return false;
  if (impl.valueCount == 0) {
    RecordError(eInvalidData, "Write field error : Field not opened");
    return false;
  }
  std::FILE* in = source && *source ? std::fopen(source, "rb") : nullptr;
  if (!in && alternative && *alternative) in = std::fopen(alternative, "rb");
  if (!in) return false;
  const std::string key = source ? source : "";
  // Content is embedded once per source name. A repeat writes nothing and counts as success; the
  // key is source even when the alternative supplied the bytes.
  if (!impl.embeddedNames.insert(key).second) {
    std::fclose(in);
    return true;
  }
  struct stat info {};
  // Anything but a regular file, or more than 2147483647 bytes, is refused before a byte is
  // written. The name is taken back so that a later call can try again.
  if (::fstat(::fileno(in), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) {
    std::fclose(in);
    impl.embeddedNames.erase(key);
    return false;
  }
  const uint32_t size = uint32_t(info.st_size);
  const size_t chunk = size_t(GetRawChunkSize());
  // At least one byte, so an empty file still gets a buffer.
  std::vector<unsigned char> buffer(std::min<size_t>(chunk, std::max<uint32_t>(size, 1)));
  bool whole = true;
  if (impl.binary) {
    const char code = 'R';
    PutBytes(&code, 1);
    // The size goes out before the content, so the loop below must deliver exactly that many
    // bytes.
    PutU32(size);
    uint32_t copied = 0;
    while (copied < size) {
      const size_t want = std::min<size_t>(buffer.size(), size - copied);
      size_t got = std::fread(buffer.data(), 1, want, in);
      // A file that shrank meanwhile: the record keeps its announced size.
      if (got < want) {
        std::fill(buffer.begin() + std::ptrdiff_t(got), buffer.begin() + std::ptrdiff_t(want), 0);
        whole = false;
        got = want;
      }
      PutBytes(buffer.data(), got);
      copied += uint32_t(got);
    }
    // The open record's count and length are brought up to date by hand for the bytes put above:
    // code 1, size 4, then the content. A 10-byte file adds 15.
    KFbxFieldNesting& entry = impl.nesting[impl.nestingLevel];
    entry.count += 1;
    entry.length += 5 + size;
    impl.valueCount++;
    CheckOutput();
  } else {
    // The header step counts a value, so every piece, the first included,
    // follows ",", a line feed and a blank.
    impl.valueCount++;
    uint32_t copied = 0;
    while (copied < size && CanWrite()) {
      const size_t got = std::fread(buffer.data(), 1, std::min<size_t>(buffer.size(), size - copied), in);
      // No size was announced in a text file, so content that shrank just ends early here, without
      // padding.
      if (got == 0) {
        whole = false;
        break;
      }
      WriteRaw(buffer.data(), int(got));
      copied += uint32_t(got);
    }
  }
  std::fclose(in);
  return whole && CanWrite();
}

bool KFbxFieldFile::ExtractInto(const std::string& folder, const KString& fileName, bool& written, std::string& path,
                                bool& noContent) {
  KFbxFieldFileImpl& impl = *mImpl;
  // Every raw value of the field, in order, into a private file of the folder.
  std::string temporary;
  const int fd = CreateTemporaryIn(folder, temporary);
  if (fd < 0) return false;
  int64_t total = 0;
  bool ok = true;
  // Reading goes through the field's cursor, so the field must be selected beforehand and its
  // values are used up afterwards.
  while (ok && GetRemainingValueCount() > 0) {
    int size = 0;
    const auto* bytes = static_cast<const unsigned char*>(ReadRaw(size));
    ok = !bytes || WriteAll(fd, bytes, size_t(size));
    total += size;
  }
  // The file is closed whatever happened before, and a failing close counts as a failed write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || total == 0) {
    ::unlink(temporary.c_str());
    noContent = total == 0;
    return false;
  }
  // The content takes the first place of its name that is free or holds the
  // same content already; a name extracted before in this file, a place
  // taken by anything but a regular file or by other content goes to the
  // first free numbered sub-folder. A file already there is never replaced.
  for (int n = 0; n < 10000; ++n) {
    // With folder "scene.fbm/" and the name "wood.png" the places are "scene.fbm/wood.png",
    // "scene.fbm/1/wood.png", "scene.fbm/2/wood.png" and so on.
    const std::string place = n == 0 ? folder : folder + std::to_string(n) + "/";
    if (n > 0 && !MakeFolder(place)) break;
    const std::string candidate = place + fileName.Text();
    // A place already given to another source of this file is passed over even when the content is
    // equal.
    if (impl.extractedTargets.count(candidate)) continue;
    const int placed = PlaceWithoutReplacing(temporary, candidate);
    // written tells a newly placed file (true) from an equal one that was there before (false).
    if (placed == 0 || (placed == EEXIST && IsRegularFileNoLink(candidate) && SameContent(temporary, candidate))) {
      ::unlink(temporary.c_str());
      path = candidate;
      written = placed == 0;
      return true;
    }
    if (placed != EEXIST) break;
  }
  ::unlink(temporary.c_str());
  return false;
}

bool KFbxFieldFile::ExtractEmbeddedFile(KString& source, KString& relative, const char* targetFolder, bool* written) {
  KFbxFieldFileImpl& impl = *mImpl;
  impl.extractingMedia = true;
  if (written) *written = false;
  std::string folder;
  if (targetFolder && *targetFolder) {
    folder = WithSlash(targetFolder);
    // An empty folder skips the first attempt below, which leads to the private folder.
    if (!MakeFolder(folder)) folder.clear();
  } else if (!impl.givenPath.IsEmpty()) {
    folder = GetMediaFolderPath(true).Text();
  } else {
    // Made once and then shared by later extractions of this object.
    if (impl.privateFolder.empty()) impl.privateFolder = PrivateTemporaryFolder();
    if (!impl.privateFolder.empty()) folder = impl.privateFolder + "/";
  }
  const std::string sourceKey = source.Text();
  const auto known = impl.extractedPaths.find(sourceKey);
  std::string path;
  bool wrote = false;
  bool done = false;
  // A source extracted before gets the same path again without its field being read, and written
  // stays false.
  if (known != impl.extractedPaths.end()) {
    path = known->second;
    done = true;
  } else {
    const KString name = KFbxSanitizeMediaName(source.Text());
    bool noContent = false;
    done = !folder.empty() && ExtractInto(folder, name, wrote, path, noContent);
    // A field without content ends here: no path is recorded, the files on disk are not tried, and
    // source and relative keep their values.
    if (noContent) return false;
    if (!done) {
      impl.status.ClearLastError();
      if (impl.privateFolder.empty()) impl.privateFolder = PrivateTemporaryFolder();
      done = !impl.privateFolder.empty() && impl.privateFolder + "/" != folder &&
             ExtractInto(impl.privateFolder + "/", name, wrote, path, noContent);
      if (noContent) return false;
    }
    if (!done && IsRegularFileNoLink(sourceKey)) {
      path = sourceKey;
      done = true;
    }
    if (!done && !relative.IsEmpty()) {
      const KString joined = KFbxGetFullPath(KFbxGetCurrentFolder().Text(), relative.Text());
      if (IsRegularFileNoLink(joined.Text())) {
        path = joined.Text();
        done = true;
      }
    }
    if (!done) return false;
    // The first record answers repeated requests for this source; the second keeps ExtractInto
    // from giving the same place to a different one.
    impl.extractedPaths[sourceKey] = path;
    impl.extractedTargets.insert(path);
  }
  source = path.c_str();
  relative = GetRelativePath(path.c_str());
  if (written) *written = wrote;
  return true;
}

bool KFbxFieldFile::IsExtractingMedia() const { return mImpl->extractingMedia; }
const KString& KFbxFieldFile::GetBaseName() const { return mImpl->baseName; }
const KString& KFbxFieldFile::GetGivenPath() const { return mImpl->givenPath; }

// The reference points to pathResult, which GetRelativePath overwrites too: copy the text before
// the next call of either.
const KString& KFbxFieldFile::GetPathInFileFolder(const char* name) {
  KFbxFieldFileImpl& impl = *mImpl;
  impl.pathResult = KFbxGetFullPath(impl.directory.Text(), name ? name : "");
  return impl.pathResult;
}

const KString& KFbxFieldFile::GetRelativePath(const char* path) {
  KFbxFieldFileImpl& impl = *mImpl;
  impl.pathResult = impl.givenPath.IsEmpty() ? KString(path ? path : "")
                                             : KFbxGetRelativePath(impl.givenPath.Text(), path ? path : "");
  return impl.pathResult;
}
