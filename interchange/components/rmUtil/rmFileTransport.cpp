/*
 * Implements the transport-neutral part of file access. rmFileSystem picks the resource for a
 * path, rmResource copies and moves by means of the basic operations, and rmResourceHandle checks
 * the open state before passing calls on. Folder copies recurse: copyTo makes the target folder
 * and calls copyContent, which calls copyTo for each entry. The free functions at the end wrap
 * this for single queries, copies and short reads.
 */
#include "interchange/components/rmUtil/rmFileTransport.h"

#include "interchange/components/rmUtil/rmPath.h"

namespace {
rmUtil::Error rmNotImplemented() { return rmUtil::Error(-1, "This function is not implemented."); }
// Following these entries would lead a recursive copy or delete back into the folder itself or up
// to its parent.
bool rmIsDotEntry(const rmWideString& name) { return name == rmWideString(u".") || name == rmWideString(u".."); }
}  // namespace

rmUtil::Error rmResource::setMode(int) { return rmNotImplemented(); }
rmUtil::Error rmResource::reserved() { return rmNotImplemented(); }
rmUtil::Error rmResource::makeFolders() { return rmNotImplemented(); }

rmUtil::Error rmResource::queryOwnerGroup(rmFileInfo& info) {
  // Both names are filled in before the error is returned, so info holds readable text either way.
  info.owner = info.group = "Unknown";
  return rmUtil::Error(-1, "This function still not supported.");
}

rmUtil::Error rmResource::moveTo(rmResource& target) {
  if (isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  if (target.transportName() == transportName()) return rmUtil::Error(rmUtil::kNoOverwrite);
  rmUtil::Error status = copyTo(target);
  // The source is removed only after the whole copy has succeeded; after a failed one it stays.
  if (status.ok()) status = remove();
  return status;
}

rmUtil::Error rmResource::copyTo(rmResource& target) {
  if (isOpen() || target.isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  if (path() == target.path()) return rmUtil::Error(rmUtil::kNoOverwrite);
  if (isFolder()) {
    rmUtil::Error made = target.makeFolder();
    // A target folder that already exists is accepted, and the content is merged into it.
    if (!made.ok() && made.code != rmUtil::kFileExists) return made;
    return copyContent(target, false);
  }
  // The target is opened before the source, and any failure here is reported as kIoProblem
  // whatever its own code.
  if (!target.open(kRmOpenWrite).ok()) return rmUtil::Error(rmUtil::kIoProblem);
  rmUtil::Error status = open(kRmOpenRead);
  if (status.ok()) {
    char block[4096];
    for (;;) {
      uint64_t got = 0, put = 0;
      const rmUtil::Error r = read(block, sizeof block, &got);
      // The end of the file is not a failure and may arrive together with data. A last block of
      // 904 bytes reported with kEndOfFile is still written before the loop ends.
      if (!r.ok() && r.code != rmUtil::kEndOfFile) {
        status = r;
        break;
      }
      if (got > 0) {
        const rmUtil::Error w = target.write(block, got, &put);
        if (!w.ok()) {
          status = w;
          break;
        }
      }
      // Only kEndOfFile or an error ends the loop, so a transport has to report the end at some
      // point; success with zero bytes just reads again.
      if (r.code == rmUtil::kEndOfFile) break;
    }
    close();
  }
  // The target is open on both paths, even when the source could not be opened, so it is closed
  // outside the branch.
  target.close();
  return status;
}

rmUtil::Error rmResource::copyContent(rmResource& target, bool deleteSource) {
  if (!isFolder() || !target.isFolder()) return rmUtil::Error(rmUtil::kNotFolder);
  std::vector<rmWideString> names;
  rmUtil::Error status = list(names, false);
  if (!status.ok()) return status;
  // Keeps the first failure while the remaining entries are still copied, so one bad entry doesn't
  // stop the others.
  rmUtil::Error first;
  for (const rmWideString& name : names) {
    if (rmIsDotEntry(name)) continue;
    rmWideString from = path();
    // Adds a separator only where it is missing: "/a" and "b" give "/a/b", while "/" gives "/b".
    // The path must not be empty. Each side uses its own separator, as the two transports may
    // differ.
    if (from.at(from.length() - 1) != separator()) from.append(separator());
    from.append(name);
    rmWideString to = target.path();
    if (to.at(to.length() - 1) != target.separator()) to.append(target.separator());
    to.append(name);
    auto src = resourceFor(from);
    auto dst = target.resourceFor(to);
    rmUtil::Error s = src->copyTo(*dst);
    // An entry is removed only once its own copy has succeeded, so a partial failure keeps what
    // was not copied.
    if (s.ok() && deleteSource) s = src->remove();
    if (!s.ok() && first.ok()) first = s;
  }
  return first;
}

rmUtil::Error rmResourceHandle::open(int flags) {
  if (mResource->isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  return mResource->open(flags);
}
rmUtil::Error rmResourceHandle::setMode(int mode) {
  if (mResource->isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  return mResource->setMode(mode);
}
rmUtil::Error rmResourceHandle::close() {
  if (!mResource->isOpen()) return rmUtil::Error(rmUtil::kNotOpen);
  return mResource->close();
}
rmUtil::Error rmResourceHandle::makeFolder() {
  if (mResource->isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  return mResource->makeFolder();
}
rmUtil::Error rmResourceHandle::makeFolders() {
  if (mResource->isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  return mResource->makeFolders();
}
// Asks whether this is a folder and not whether it is open, since listing needs no open file.
rmUtil::Error rmResourceHandle::list(std::vector<rmWideString>& entries, bool fullPaths) {
  if (!mResource->isFolder()) return rmUtil::Error(rmUtil::kNotFolder);
  return mResource->list(entries, fullPaths);
}
rmUtil::Error rmResourceHandle::copyTo(rmResourceHandle& target) {
  if (mResource->isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  // Only this side's state is checked here; rmResource::copyTo checks the target's as well.
  return mResource->copyTo(*target.mResource);
}
rmUtil::Error rmResourceHandle::moveTo(rmResourceHandle& target) {
  if (mResource->isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  return mResource->moveTo(*target.mResource);
}

namespace {
// Removes the folder's content, then the folder; links are removed as links.
rmUtil::Error rmDeleteTree(rmResource& r) {
  // The link test comes first because a link to a folder could also answer as a folder, and its
  // target's content would then be deleted.
  if (r.isLink() || !r.isFolder()) return r.remove();
  std::vector<rmWideString> names;
  if (r.list(names, false).ok()) {
    for (const rmWideString& name : names) {
      if (rmIsDotEntry(name)) continue;
      rmWideString child = r.path();
      if (child.at(child.length() - 1) != r.separator()) child.append(r.separator());
      child.append(name);
      auto c = r.resourceFor(child);
      rmDeleteTree(*c);
    }
  }
  // The results for the children are not passed up; the caller gets the status of removing this
  // entry itself.
  return r.remove();
}
}  // namespace

rmUtil::Error rmResourceHandle::remove(int flags) {
  if (mResource->isOpen()) return rmUtil::Error(rmUtil::kIsOpen);
  // With this flag a folder's content is not deleted first.
  if (flags & kRmDeleteNoRecursion) return mResource->remove();
  return rmDeleteTree(*mResource);
}

rmUtil::Error rmResourceHandle::queryInformation(rmFileInfo& info, bool withOwner) {
  rmUtil::Error status = mResource->queryInformation(info);
  // The owner query replaces the status, so its failure is returned even though the basic
  // information was filled in.
  if (status.ok() && withOwner) status = mResource->queryOwnerGroup(info);
  return status;
}

rmFileSystem& rmFileSystem::instance() {
  // Built on first use and shared by all callers; C++ makes this initialization thread-safe.
  static rmFileSystem fs;
  return fs;
}

std::unique_ptr<rmResource> rmFileSystem::resource(const rmWideString& path) const {
  // Transports are asked in their stored order and the first to return a resource wins; the
  // default gets the paths none of them took.
  for (const auto& t : mTransports)
    if (auto r = t->resource(path)) return r;
  return mDefault.resource(path);
}

std::unique_ptr<rmResourceHandle> rmFileSystem::handle(const rmWideString& path) const {
  auto r = resource(path);
  if (!r) return nullptr;
  return std::make_unique<rmResourceHandle>(std::move(r));
}

rmUtil::Error rmFileInformation(const rmWideString& path, rmFileInfo& info) {
  auto r = rmFileSystem::instance().resource(path);
  if (!r) return rmUtil::Error(1);
  return r->queryInformation(info);
}

bool rmFileExists(const rmWideString& path) {
  rmFileInfo info;
  // Existing here means that the query succeeded and the entry is marked openable.
  return rmFileInformation(path, info).ok() && info.openable;
}

bool rmFileWritable(const rmWideString& path) {
  rmFileInfo info;
  return rmFileInformation(path, info).ok() && info.writable;
}

rmUtil::Error rmFileCopy(const rmWideString& from, const rmWideString& to) {
  auto a = rmFileSystem::instance().handle(from);
  auto b = rmFileSystem::instance().handle(to);
  if (!a || !b) return rmUtil::Error(1);
  return a->copyTo(*b);
}

long rmFileReadStart(const rmWideString& path, void* buffer, long n) {
  if (!buffer || n < 0) return -1;
  // Nothing to read is a success, answered without opening the file, so it says nothing about
  // whether the path exists.
  if (n == 0) return 0;
  auto h = rmFileSystem::instance().handle(path);
  if (!h || !h->open(kRmOpenRead).ok()) return -1;
  uint64_t got = 0;
  const rmUtil::Error s = h->read(buffer, static_cast<uint64_t>(n), &got);
  h->close();
  // A file shorter than n is no failure: 10 bytes read with n = 16 gives 10.
  if (!s.ok() && s.code != rmUtil::kEndOfFile) return -1;
  return static_cast<long>(got);
}

long rmFileReadStart(const char* path, void* buffer, long n) {
  return rmFileReadStart(rmWideString(path, 0), buffer, n);
}

bool rmIsReservedDeviceName(const rmWideString& path) {
  rmWideString base = rmPath(path).baseName();
  // Upper case makes the comparison ignore case, so "nul" matches as well.
  base.toUpper();
  for (const char16_t* name : {u"CON", u"PRN", u"AUX", u"NUL"})
    if (base == rmWideString(name)) return true;
  if (base.length() == 4 &&
      (base.substring(0, 3) == rmWideString(u"COM") || base.substring(0, 3) == rmWideString(u"LPT")))
    return base.at(3) >= u'1' && base.at(3) <= u'9';
  return false;
}
