// Platform layer of the local transport: stdio streams, mkdir/rmdir/unlink,
// opendir listings, stat/lstat information, getpwuid/getgrgid owners.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "interchange/components/rmUtil/rmFileTransport.h"
#include "interchange/components/rmUtil/rmPath.h"

namespace {

// One path on disk, worked on through a stdio stream while open and through direct system calls
// otherwise. The object owns the stream: open fills mStream, close or the destructor releases it,
// and null means closed to isOpen, read and write. Whether the path is a folder is remembered
// after the first successful stat, so makeFolder and remove forget it before they change the disk.
class rmLocalFileResource : public rmResource {
public:
  explicit rmLocalFileResource(rmWideString path) : mPath(std::move(path)) {}
  ~rmLocalFileResource() override {
    if (mStream) std::fclose(mStream);
  }

  rmUtil::Error read(void* buffer, uint64_t size, uint64_t* got) override {
    *got = 0;
    if (!mStream) return rmUtil::Error(rmUtil::kIoProblem);
    *got = std::fread(buffer, 1, size, mStream);
    // The end status can come with data: asking for 100 bytes of a 40-byte file sets *got to 40
    // and gives kEndOfFile, so *got has to be used before the status ends a loop.
    if (std::feof(mStream)) return rmUtil::Error(rmUtil::kEndOfFile);
    return rmUtil::Error();
  }
  rmUtil::Error write(const void* buffer, uint64_t size, uint64_t* put) override {
    *put = 0;
    if (!mStream) return rmUtil::Error(rmUtil::kIoProblem);
    *put = std::fwrite(buffer, 1, size, mStream);
    return *put < size ? rmUtil::Error(rmUtil::kIoProblem) : rmUtil::Error();
  }
  rmUtil::Error open(int flags) override {
    if (mStream) close();
    std::string mode;
    // Append wins over the other flags and keeps the content. Read with write (4 + 8 = 12) gives
    // "w+", which empties an existing file just as "w" does.
    if (flags & kRmOpenAppend)
      mode = "a+";
    else if ((flags & kRmOpenRead) && (flags & kRmOpenWrite))
      mode = "w+";
    else if (flags & kRmOpenWrite)
      mode = "w";
    else
      mode = "r";
    mode += (flags & kRmOpenText) ? "" : "b";
    mStream = std::fopen(mPath.local(), mode.c_str());
    if (mStream) return rmUtil::Error();
    if (errno == ENOENT) return rmUtil::Error(rmUtil::kNoSuchFile);
    if (errno == EEXIST) return rmUtil::Error(rmUtil::kFileExists);
    return rmUtil::Error(rmUtil::kIoProblem);
  }
  rmUtil::Error close() override {
    if (mStream) {
      std::fclose(mStream);
      // Cleared so that neither a second close nor the destructor passes the same stream to fclose
      // again.
      mStream = nullptr;
    }
    return rmUtil::Error();
  }
  rmUtil::Error makeFolder() override {
    mFolderKnown = false;
    if (::mkdir(mPath.local(), 0777) == 0) return rmUtil::Error();
    return rmUtil::Error(errno == EEXIST ? rmUtil::kFileExists : rmUtil::kIoProblem);
  }
  rmUtil::Error makeFolders() override {
    if (isFolder()) return rmUtil::Error();
    // Missing parents come first, by recursion on the text before the last separator: "/a/b/c"
    // asks for "/a/b", which asks for "/a". The first failure ends the chain, and folders already
    // made stay.
    const long cut = mPath.rfind(separator());
    if (cut > 0) {
      rmLocalFileResource parent(mPath.substring(0, cut));
      rmUtil::Error s = parent.makeFolders();
      if (!s.ok()) return s;
    }
    // A last separator at index 0 is the refused root parent (code 12): not reported.
    return makeFolder();
  }
  rmUtil::Error list(std::vector<rmWideString>& entries, bool fullPaths) override {
    entries.clear();
    rmWideString folder = mPath;
    if (!folder.isEmpty() && folder.at(folder.length() - 1) != separator()) folder.append(separator());
    if (folder.length() > kRmPathMax) return rmUtil::Error(rmUtil::kPathTooLong);
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.local());
    // A folder that does not exist is listed as empty with a good status; other failures are
    // reported.
    if (!dir) return errno == ENOENT ? rmUtil::Error() : rmUtil::Error(rmUtil::kIoProblem);
    while (const dirent* e = ::readdir(dir)) {
      rmWideString name(e->d_name, 0);
      if (fullPaths) {
        rmWideString full = folder;
        full.append(name);
        entries.push_back(full);
      } else {
        entries.push_back(name);
      }
    }
    ::closedir(dir);
    return rmUtil::Error();
  }
  rmUtil::Error moveTo(rmResource& target) override {
    rmFileInfo mine, theirs;
    rmUtil::Error s = queryInformation(mine);
    if (!s.ok()) return s;
    target.queryInformation(theirs);
    if (!mine.openable) return rmUtil::Error(rmUtil::kFileExists);
    // rename is tried only within this transport, and not where an existing target is of the other
    // kind (file against folder). If it fails, as it does across file systems, the base class
    // takes over.
    if (target.transportName() == transportName() && !(mine.isFolder != theirs.isFolder && theirs.openable)) {
      if (std::rename(mPath.local(), target.path().local()) == 0) return rmUtil::Error();
    }
    return rmResource::moveTo(target);
  }
  rmUtil::Error remove() override {
    struct stat st {};
    // lstat looks at the link itself, so a link to a folder is unlinked and its target stays; stat
    // would send it to rmdir, which refuses links.
    const bool folder = ::lstat(mPath.local(), &st) == 0 && S_ISDIR(st.st_mode);
    mFolderKnown = false;
    if (folder) {
      if (::rmdir(mPath.local()) == 0) return rmUtil::Error();
      return rmUtil::Error(errno == ENOTEMPTY || errno == EEXIST ? rmUtil::kFolderNotEmpty : rmUtil::kIoProblem);
    }
    return ::unlink(mPath.local()) == 0 ? rmUtil::Error() : rmUtil::Error(rmUtil::kIoProblem);
  }
  bool isFolder() override {
    if (mFolderKnown) return mIsFolder;
    rmWideString p = mPath;
    if (p.length() > 1 && p.at(p.length() - 1) == separator()) p.erase(p.length() - 1, 1);
    struct stat st {};
    // A failed stat is not remembered, so a folder created later is seen on the next call.
    if (::stat(p.isEmpty() ? "." : p.local(), &st) != 0) return false;
    mIsFolder = S_ISDIR(st.st_mode);
    mFolderKnown = true;
    return mIsFolder;
  }
  bool isOpen() const override { return mStream != nullptr; }
  bool isLink() const override {
    struct stat st {};
    return ::lstat(mPath.local(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  rmWideString path() const override { return mPath; }
  rmWideString parentPart() const override {
    const long cut = mPath.rfind(separator());
    // The parent keeps its separator: "/a/b.txt" has the last one at index 2 and gives "/a/".
    return cut == -1 ? rmWideString() : mPath.substring(0, cut + 1);
  }
  rmWideString namePart() const override {
    const long cut = mPath.rfind(separator());
    return cut == -1 ? rmWideString() : mPath.substring(cut + 1);
  }
  char16_t separator() const override { return kRmPathSeparator; }
  rmWideString transportName() const override { return rmWideString(u"LocalFileTransport"); }
  rmUtil::Error queryInformation(rmFileInfo& info) override {
    info.reset();
    struct stat st {};
    // A missing path is no error: the status is good and openable stays false, so callers have to
    // test openable.
    if (::stat(mPath.local(), &st) != 0) return rmUtil::Error();
    info.openable = true;
    info.readable = ::access(mPath.local(), R_OK) == 0;
    info.writable = ::access(mPath.local(), W_OK) == 0;
    info.isFolder = S_ISDIR(st.st_mode);
    info.isFile = !info.isFolder;
    info.size = static_cast<uint64_t>(st.st_size);
    info.created = st.st_ctime;
    info.modified = st.st_mtime;
    return rmUtil::Error();
  }
  rmUtil::Error queryOwnerGroup(rmFileInfo& info) override {
    // Both start as "Unknown", so a part that is not found still holds text; an owner already
    // found survives a failed group lookup.
    info.owner = info.group = "Unknown";
    const rmUtil::Error failed(-1, "Failed to query Owner/Group of %s", mPath.utf8());
    struct stat st {};
    if (::stat(mPath.local(), &st) != 0) return failed;
    const passwd* pw = ::getpwuid(st.st_uid);
    if (!pw) return failed;
    // Copied at once, because the record lies in storage that later lookups may reuse.
    info.owner = pw->pw_name;
    const group* gr = ::getgrgid(st.st_gid);
    if (!gr) return failed;
    info.group = gr->gr_name;
    return rmUtil::Error();
  }
  std::unique_ptr<rmResource> resourceFor(const rmWideString& path) const override {
    return std::make_unique<rmLocalFileResource>(path);
  }

private:
  rmWideString mPath;
  std::FILE* mStream = nullptr;
  bool mFolderKnown = false;
  bool mIsFolder = false;
};

}  // namespace

std::unique_ptr<rmResource> LocalFileTransport::resource(const rmWideString& path) const {
  // "file:" (any case) and the slashes after it are dropped; the path keeps one leading "/".
  const long colon = path.find(u':');
  if (colon == 4) {
    rmWideString scheme = path.substring(0, 4);
    scheme.toLower();
    if (scheme == rmWideString(u"file")) {
      long k = 5;
      while (path.at(k) == u'/')
        ++k;
      rmWideString rest(u"/");
      rest.append(path.substring(k));
      return std::make_unique<rmLocalFileResource>(k > 5 ? rest : path.substring(5));
    }
  }
  return std::make_unique<rmLocalFileResource>(path);
}
