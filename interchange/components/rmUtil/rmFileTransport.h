#pragma once
// File transport: paths become resources of the first transport that takes
// them; the local transport (LocalFileTransport) is the only one. Every
// operation returns an rmUtil::Error status; nothing is thrown.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "interchange/components/rmUtil/rmError.h"
#include "interchange/components/rmUtil/rmString.h"

struct rmFileInfo {
  bool openable = false, readable = false, writable = false, isFolder = false, isFile = false;
  bool reserved = false, unset = false;
  uint64_t size = 0;                  // 64 bits here
  int64_t created = 0, modified = 0;  // seconds since 1970 UTC
  std::string owner, group;
  void reset() { *this = rmFileInfo(); }
};

// Open mode flags.
enum : int { kRmOpenText = 1, kRmOpenRead = 4, kRmOpenWrite = 8, kRmOpenAppend = 16 };
// Delete flag: a folder is removed alone, without its content.
constexpr int kRmDeleteNoRecursion = 64;

class rmTransport;

class rmResource {
public:
  virtual ~rmResource() = default;
  virtual rmUtil::Error read(void* buffer, uint64_t size, uint64_t* got) = 0;
  virtual rmUtil::Error write(const void* buffer, uint64_t size, uint64_t* put) = 0;
  virtual rmUtil::Error open(int flags) = 0;
  virtual rmUtil::Error setMode(int mode);
  virtual rmUtil::Error close() = 0;
  virtual rmUtil::Error makeFolder() = 0;
  virtual rmUtil::Error reserved();
  virtual rmUtil::Error makeFolders();
  virtual rmUtil::Error list(std::vector<rmWideString>& entries, bool fullPaths) = 0;
  virtual rmUtil::Error copyTo(rmResource& target);
  virtual rmUtil::Error moveTo(rmResource& target);
  virtual rmUtil::Error remove() = 0;
  virtual bool isFolder() = 0;
  virtual bool isOpen() const = 0;
  // A symbolic link (never followed by a recursive delete).
  virtual bool isLink() const { return false; }
  virtual rmWideString path() const = 0;
  virtual rmWideString parentPart() const = 0;
  virtual rmWideString namePart() const = 0;
  virtual char16_t separator() const = 0;
  virtual rmWideString transportName() const = 0;
  virtual rmUtil::Error queryInformation(rmFileInfo& info) = 0;
  virtual rmUtil::Error queryOwnerGroup(rmFileInfo& info);
  virtual std::unique_ptr<rmResource> resourceFor(const rmWideString& path) const = 0;

protected:
  rmUtil::Error copyContent(rmResource& target, bool deleteSource);
};

class rmTransport {
public:
  virtual ~rmTransport() = default;
  virtual std::unique_ptr<rmResource> resource(const rmWideString& path) const = 0;
};

class LocalFileTransport : public rmTransport {
public:
  std::unique_ptr<rmResource> resource(const rmWideString& path) const override;
};

// Guards a resource: operations that need it closed give code 9, close on a
// closed one 8, list on a file 10. Delete removes a folder with its content
// (links themselves, never what they point to) unless flags hold 64.
class rmResourceHandle {
public:
  explicit rmResourceHandle(std::unique_ptr<rmResource> resource) : mResource(std::move(resource)) {}
  rmResource* resource() const { return mResource.get(); }
  rmUtil::Error open(int flags);
  rmUtil::Error setMode(int mode);
  rmUtil::Error close();
  rmUtil::Error read(void* buffer, uint64_t size, uint64_t* got) { return mResource->read(buffer, size, got); }
  rmUtil::Error write(const void* buffer, uint64_t size, uint64_t* put) { return mResource->write(buffer, size, put); }
  rmUtil::Error makeFolder();
  rmUtil::Error makeFolders();
  rmUtil::Error list(std::vector<rmWideString>& entries, bool fullPaths);
  rmUtil::Error copyTo(rmResourceHandle& target);
  rmUtil::Error moveTo(rmResourceHandle& target);
  rmUtil::Error remove(int flags = 0);
  rmUtil::Error queryInformation(rmFileInfo& info, bool withOwner);

private:
  std::unique_ptr<rmResource> mResource;
};

class rmFileSystem {
public:
  static rmFileSystem& instance();
  std::unique_ptr<rmResource> resource(const rmWideString& path) const;
  std::unique_ptr<rmResource> resource(const char* utf8) const { return resource(rmWideString(utf8, 1)); }
  std::unique_ptr<rmResourceHandle> handle(const rmWideString& path) const;

private:
  std::vector<std::unique_ptr<rmTransport>> mTransports;
  LocalFileTransport mDefault;
};

rmUtil::Error rmFileInformation(const rmWideString& path, rmFileInfo& info);
bool rmFileExists(const rmWideString& path);
bool rmFileWritable(const rmWideString& path);
rmUtil::Error rmFileCopy(const rmWideString& from, const rmWideString& to);
// Up to n bytes from the start; the count, or -1 (null buffer, negative n, failure).
long rmFileReadStart(const rmWideString& path, void* buffer, long n);
long rmFileReadStart(const char* path, void* buffer, long n);  // encoding 0
// CON, PRN, AUX, NUL, COM1-9, LPT1-9 as a base name (any case).
bool rmIsReservedDeviceName(const rmWideString& path);
