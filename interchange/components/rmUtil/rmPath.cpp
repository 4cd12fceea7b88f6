/*
 * Brings path text into a normal form and splits it into drive, folder and file parts. Separators
 * are unified first, then doubled ones collapsed, trailing ones stripped and parent references
 * resolved; the parser expects one separator kind. rmPath keeps the normal text and parses it on
 * the first request for a part, so whatever changes the text also clears mParsed. The joins end in
 * the same tidying.
 */
#include "interchange/components/rmUtil/rmPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

rmWideString rmPathCollapse(rmWideString t, char16_t s) {
  const rmWideString pair(2L, s);
  // Starting at 1 spares a leading pair, as in "//srv/share". The search resumes where it erased,
  // so "a///b" loses two separators and ends as "a/b".
  long from = t.length() > 1 ? 1 : 0;
  for (long at = t.find(pair, from); at != -1; at = t.find(pair, from)) {
    t.erase(at, 1);
    from = at;
  }
  return t;
}

rmWideString rmPathStripTrailing(rmWideString t, char16_t s) {
  const long n = t.length();
  if (n == 3 && t.at(1) == u':' && t.at(2) == s) return t;
  // Keeps the separator right after a server name: in "//srv/" the last one and the first from
  // index 2 are both at 5. "//srv/share/" has 11 and 5 and is stripped.
  if (n > 2 && t.at(0) == s && t.at(1) == s && t.rfind(s) == t.find(s, 2)) return t;
  while (t.length() > 1 && t.at(t.length() - 1) == s)
    t.erase(t.length() - 1, 1);
  return t;
}

rmWideString rmPathResolveParent(rmWideString t, char16_t s) {
  rmWideString pattern(s);
  pattern.append(u"..");
  pattern.append(s);
  for (;;) {
    const long at = t.find(pattern, 0);
    if (at == -1) return t;
    const rmWideString before = t.substring(0, at);
    const rmWideString rest = t.substring(at + pattern.length());
    const long cut = before.rfind(s);
    // The text before the reference loses its last name: "a/b/../c" becomes "a/" plus "c".
    if (cut != -1) {
      rmWideString next = before.substring(0, cut + 1);
      next.append(rest);
      t = next;
    } else if (before == rmWideString(u"..")) {
      // In "../../x" there is no name left to take away, so the text stays as it is.
      return t;
    } else if (before == rmWideString(u".")) {
      rmWideString next(u"..");
      next.append(s);
      next.append(rest);
      t = next;
    } else {
      t = rest;
    }
  }
}

rmWideString rmPathTidy(const rmWideString& t, char16_t s) {
  // Collapsing has to come first: "a//../b" must give "b", but with the doubled separator only the
  // empty name inside it would go, leaving "a/b".
  return rmPathResolveParent(rmPathStripTrailing(rmPathCollapse(t, s), s), s);
}

}  // namespace

rmWideString rmPathNormalize(const rmWideString& text, char16_t s) {
  rmWideString t(text);
  const char16_t other = s == u'\\' ? u'/' : u'\\';
  std::u16string raw = t.text();
  for (char16_t& c : raw)
    if (c == other) c = s;
  return rmPathTidy(rmWideString(raw), s);
}

rmPathParts rmPathParse(const rmWideString& t, char16_t s) {
  rmPathParts p;
  p.separator = s;
  if (t.isEmpty()) return p;
  rmWideString rest;
  bool network = false;
  if (t.length() >= 2 && t.at(1) == u':') {
    p.drive = t.substring(0, 2);
    rest = t.substring(2);
  } else if (t.length() >= 2 && t.at(0) == s && t.at(1) == s) {
    const long first = t.find(s, 2);
    const long second = first != -1 && first != t.length() - 1 ? t.find(s, first + 1) : -1;
    if (second != -1) {
      // "//srv/share/dir/f.txt" has the drive "//srv/share"; the separator after it is dropped
      // here and put back below when a folder follows.
      p.drive = t.substring(0, second);
      rest = t.substring(second + 1);
      network = true;
    } else {
      p.drive = t;
    }
  } else {
    rest = t;
  }
  rmWideString folder, file;
  if (rest.length() == 1 && rest.at(0) == s) {
    folder = rest;
  } else if (!rest.isEmpty()) {
    const long last = rest.rfind(s);
    if (last == 0) {
      // Cutting at index 0 would leave the folder empty, so the root separator is set explicitly.
      folder = rmWideString(s);
      file = rest.substring(1);
    } else if (last == -1) {
      file = rest;
    } else {
      folder = rest.substring(0, last);
      file = rest.substring(last + 1);
    }
  }
  p.folder = p.drive;
  if (network && !folder.isEmpty()) p.folder.append(s);
  p.folder.append(folder);
  p.fileName = file;
  if (!file.isEmpty() && file != rmWideString(u".")) {
    const long dot = file.rfind(u'.');
    if (dot == -1) {
      p.baseName = file;
    } else if (dot == 0) {
      // A name such as ".profile" is all extension, while "a.tar.gz" splits at its last dot into
      // "a.tar" and "gz".
      p.extension = file.substring(1);
    } else {
      p.baseName = file.substring(0, dot);
      p.extension = file.substring(dot + 1);
    }
  }
  return p;
}

rmWideString rmPathJoin(const rmWideString& a, const rmWideString& b) {
  if (a.isEmpty() && b.isEmpty()) return rmWideString();
  if (b.isEmpty()) return rmPathTidy(a, kRmPathSeparator);
  rmWideString r(a);
  // An empty first part gets no separator, which would make the result absolute. Neither does a
  // bare drive: "C:" and "x" give "C:x".
  if (!(a.isEmpty() || (a.length() == 2 && a.at(1) == u':'))) r.append(kRmPathSeparator);
  r.append(b);
  return rmPathTidy(r, kRmPathSeparator);
}

rmWideString rmPathJoin(const rmWideString& a, const rmWideString& b, const rmWideString& c) {
  return rmPathJoin(rmPathJoin(a, b), c);
}

rmWideString rmPathJoin(const rmWideString& a, const rmWideString& b, const rmWideString& c, const rmWideString& d) {
  return rmPathJoin(rmPathJoin(a, b, c), d);
}

rmPath::rmPath(const rmWideString& text, char16_t separator) : mSeparator(separator) { set(text); }
rmPath::rmPath(const char* narrow, char16_t separator) : mSeparator(separator) { set(rmWideString(narrow, 0)); }
rmPath::rmPath(const rmPath& a, const rmPath& b) : mSeparator(a.mSeparator) { set(rmPathJoin(a.mText, b.mText)); }

rmPath& rmPath::operator=(const rmPath& other) {
  mSeparator = other.mSeparator;
  mText = other.mText;
  mParsed = false;
  return *this;
}

rmPath& rmPath::set(const rmWideString& text) {
  mText = rmPathNormalize(text, mSeparator);
  mParsed = false;
  return *this;
}

bool rmPath::setToCurrentFolder() {
  char buf[kRmPathMax + 1];
  if (!::getcwd(buf, sizeof buf)) return false;
  set(rmWideString(buf, 0));
  return true;
}

const rmPathParts& rmPath::parts() const {
  // This const method writes the cached parts, so threads sharing one object need a lock even for
  // reading.
  if (!mParsed) {
    mParts = rmPathParse(mText, mSeparator);
    mParsed = true;
  }
  return mParts;
}

std::vector<rmWideString> rmPath::partList() const {
  const rmPathParts& p = parts();
  return {p.drive, p.folder, p.fileName, p.baseName, p.extension};
}

bool rmPath::isAbsolute() const { return mText.length() >= 1 && mText.at(0) == mSeparator; }
bool rmPath::makeCurrent() const { return ::chdir(mText.local()) == 0; }
bool rmPath::makeFolder() const { return ::mkdir(mText.local(), 0777) == 0; }

std::string rmPathTextPart(const char* path, rmPathPart part) {
  const rmPath p(path, kRmPathSeparator);
  rmWideString r;
  switch (part) {
    case rmPathPart::Drive: r = p.drive(); break;
    case rmPathPart::Folder: r = p.folder(); break;
    case rmPathPart::FileName: r = p.fileName(); break;
    case rmPathPart::BaseName: r = p.baseName(); break;
    case rmPathPart::Extension: r = p.extension(); break;
  }
  return r.local();
}

std::string rmPathJoinText(const char* a, const char* b) {
  return rmPathJoin(rmWideString(a, 0), rmWideString(b, 0)).local();
}

// Takes the path as given, without the normal form that rmPath::makeFolder works on.
bool rmPathMakeFolderText(const char* path) { return ::mkdir(path, 0777) == 0; }
