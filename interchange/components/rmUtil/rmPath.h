#pragma once
// rmPath: a path kept in normal form (one separator kind, no doubled or
// trailing separators, parent references resolved) with its parts parsed on
// first request. Here the separator is "/" and the other kind, "\", is
// turned into it; a leading "/" makes a path absolute.

#include <string>
#include <vector>

#include "interchange/components/rmUtil/rmString.h"

constexpr char16_t kRmPathSeparator = u'/';
constexpr long kRmPathMax = 4096;

struct rmPathParts {
  rmWideString drive, folder, fileName, baseName, extension;
  char16_t separator = kRmPathSeparator;
};

rmWideString rmPathNormalize(const rmWideString& text, char16_t separator = kRmPathSeparator);
rmPathParts rmPathParse(const rmWideString& text, char16_t separator = kRmPathSeparator);
rmWideString rmPathJoin(const rmWideString& a, const rmWideString& b);
rmWideString rmPathJoin(const rmWideString& a, const rmWideString& b, const rmWideString& c);
rmWideString rmPathJoin(const rmWideString& a, const rmWideString& b, const rmWideString& c, const rmWideString& d);

class rmPath {
public:
  rmPath() = default;
  explicit rmPath(const rmWideString& text, char16_t separator = kRmPathSeparator);
  rmPath(const char* narrow, char16_t separator);
  rmPath(const rmPath& a, const rmPath& b);
  rmPath(const rmPath& other) = default;
  rmPath& operator=(const rmPath& other);
  virtual ~rmPath() = default;

  rmPath& set(const rmWideString& text);
  bool setToCurrentFolder();
  const rmWideString& text() const { return mText; }
  char16_t separator() const { return mSeparator; }

  rmWideString drive() const { return parts().drive; }
  rmWideString folder() const { return parts().folder; }
  rmWideString fileName() const { return parts().fileName; }
  rmWideString baseName() const { return parts().baseName; }
  rmWideString extension() const { return parts().extension; }
  std::vector<rmWideString> partList() const;

  bool isAbsolute() const;
  bool makeCurrent() const;
  bool makeFolder() const;

private:
  const rmPathParts& parts() const;
  char16_t mSeparator = kRmPathSeparator;
  rmWideString mText;
  mutable bool mParsed = false;
  mutable rmPathParts mParts;
};

// Narrow forms (locale encoding).
enum class rmPathPart { Drive, Folder, FileName, BaseName, Extension };
std::string rmPathTextPart(const char* path, rmPathPart part);
std::string rmPathJoinText(const char* a, const char* b);
bool rmPathMakeFolderText(const char* path);
