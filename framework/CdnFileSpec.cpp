/*
 * Converts between native paths and a portable form with forward slashes and escaped special
 * characters, and builds file specs on top. A spec stores only the portable form; GetNativePath
 * converts it back on each call and resolves network paths through the mount table. ToPortablePath
 * and FromPortablePath mirror each other, so a change to one needs the matching change in the
 * other. The constructor fixes the type first, since that decides whether the stored path ends in
 * a slash.
 */
#include "framework/CdnFileSpec.h"

#include "framework/CdnMountTable.h"
#include "framework/CdnPath.h"

#include <sys/stat.h>

namespace {

using U16 = std::u16string;

struct Escape {
  const char16_t* plain;
  const char16_t* escaped;
};
// Order matters: "%" is escaped first and restored last. The text "%40" becomes "%2540" and comes
// back intact, whereas restoring "%25" first would turn it into "|".
constexpr Escape kEscapes[] = {{u"%", u"%25"}, {u"|", u"%40"}, {u"&", u"%26"}};

U16 ReplaceAll(U16 text, const U16& from, const U16& to) {
  // Continues behind the inserted text; otherwise the "%" in "%25" would be found again without
  // end.
  for (std::size_t pos = text.find(from); pos != U16::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

U16 Replaced(U16 text, char16_t from, char16_t to) {
  for (char16_t& c : text)
    if (c == from) c = to;
  return text;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool IsDrivePath(const U16& p) { return p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == u':'; }

// A single leading slash: an absolute POSIX path ("//" is a network path).
bool IsPosixAbsolute(const U16& p) { return !p.empty() && p[0] == u'/' && (p.size() < 2 || p[1] != u'/'); }

// Replaces the first occurrence of what, found without regard to case.
U16 ReplaceFirstNoCase(const U16& text, const U16& what, const U16& with) {
  const int pos = FindNoCase(CdnString(text), CdnString(what), 0);
  if (pos < 0) return text;
  U16 out = text;
  out.replace(static_cast<std::size_t>(pos), what.size(), with);
  return out;
}

// Server and share of "\\server\share\...".
void SplitNetworkPath(const U16& p, U16& server, U16& share) {
  // The search starts behind the two leading backslashes. In "\\srv\pub\x" the server ends at
  // position 5 and the share at 9, giving "srv" and "pub".
  const std::size_t serverEnd = p.find(u'\\', 2);
  server = p.substr(2, serverEnd == U16::npos ? U16::npos : serverEnd - 2);
  share.clear();
  if (serverEnd == U16::npos) return;
  const std::size_t shareEnd = p.find(u'\\', serverEnd + 1);
  share = p.substr(serverEnd + 1, shareEnd == U16::npos ? U16::npos : shareEnd - serverEnd - 1);
}

U16 WithoutTrailingSlash(U16 path) {
  // Shorter paths keep their slash, so "/" and "C:/" still name the root.
  if (path.size() >= 4 && path.back() == u'/') path.pop_back();
  return path;
}

bool StatFolder(const U16& native, bool* isFolder) {
  struct stat info {};
  // The result says whether anything exists at the path, file or folder; *isFolder is written only
  // in that case.
  if (stat(CdnFsPath(CdnString(native)).c_str(), &info) != 0) return false;
  if (isFolder) *isFolder = S_ISDIR(info.st_mode);
  return true;
}

}  // namespace

CdnString EscapePortablePath(const CdnString& text) {
  U16 out = text.Text();
  for (const Escape& e : kEscapes)
    out = ReplaceAll(out, e.plain, e.escaped);
  return CdnString(std::move(out));
}

CdnString UnescapePortablePath(const CdnString& text) {
  U16 out = text.Text();
  for (auto it = std::rbegin(kEscapes); it != std::rend(kEscapes); ++it)
    out = ReplaceAll(out, it->escaped, it->plain);
  return CdnString(std::move(out));
}

bool IsFullPath(const CdnString& path) {
  const U16& p = path.Text();
  if (IsPosixAbsolute(p)) return true;
  return p.size() >= 2 && (IsDrivePath(p) || (IsSeparator(p[0]) && IsSeparator(p[1])));
}

CdnString ToPortablePath(const CdnString& nativePath, bool trailingSlash) {
  const U16& native = nativePath.Text();
  if (native.empty()) return CdnString();
  U16 out;
  if (IsPosixAbsolute(native)) {
    // The extra slash marks a POSIX path: "/usr/lib" is stored as "//usr/lib".
    out = u"/" + EscapePortablePath(nativePath).Text();
  } else {
    const U16 p = Replaced(native, u'/', u'\\');
    // Decided before the network rewrite below, which removes the leading backslashes this test
    // looks for.
    const bool full = IsDrivePath(p) || p.rfind(u"\\\\", 0) == 0;
    out = EscapePortablePath(CdnString(p)).Text();
    if (out.rfind(u"\\\\", 0) == 0) {
      U16 server, share;
      SplitNetworkPath(out, server, share);
      if (server != u"???")
        out = ReplaceFirstNoCase(out, u"\\\\" + server + u"\\" + share, share + u"|" + server);
      else
        out = ReplaceFirstNoCase(out, u"\\\\???\\" + share, share);
    }
    out = Replaced(out, u'\\', u'/');
    if (full) out.insert(out.begin(), u'/');
  }
  if (trailingSlash && out.back() != u'/') out += u'/';
  return CdnString(std::move(out));
}

CdnString FromPortablePath(const CdnString& portablePath) {
  U16 p = portablePath.Text();
  if (p.empty()) return CdnString();
  // Tested before the leading slash is removed, as two slashes are what tells a stored POSIX path
  // from the other full paths.
  if (p.rfind(u"//", 0) == 0) return UnescapePortablePath(CdnString(p.substr(1)));
  const bool absolute = p.front() == u'/';
  bool drive = false;
  if (absolute) {
    p.erase(0, 1);
    drive = IsDrivePath(p);
  }
  p = Replaced(p, u'/', u'\\');
  // Searched while the text is still escaped, so only the bar between share and server can match.
  const std::size_t bar = p.find(u'|');
  if (bar != U16::npos) {
    const U16 share = p.substr(0, bar);
    const std::size_t serverEnd = p.find(u'\\', bar + 1);
    const U16 server = p.substr(bar + 1, serverEnd == U16::npos ? U16::npos : serverEnd - bar - 1);
    const U16 from = share + u"|" + server;
    const std::size_t pos = p.find(from);
    if (pos != U16::npos) p.replace(pos, from.size(), u"\\\\" + server + u"\\" + share);
  } else if (absolute && !drive && p.rfind(u"\\\\", 0) != 0) {
    const U16 label = p.substr(0, p.find(u'\\'));
    p.replace(0, label.size(), u"\\\\???\\" + label);
  }
  return CdnString(Replaced(UnescapePortablePath(CdnString(p)).Text(), u'\\', u'/'));
}

CdnString ResolveToLocalDrive(const CdnString& nativePath) {
  const U16& p = nativePath.Text();
  // Only paths with two leading separators need the mount table; others return before it is read.
  if (p.size() < 2 || !((p[0] == u'/' || p[0] == u'\\') && (p[1] == u'/' || p[1] == u'\\'))) return nativePath;
  return ResolveWithMounts(nativePath, ReadMountTable(), DeviceOfVolumeLabel);
}

CdnFileSpec::CdnFileSpec(const CdnString& path, bool pathIsPortable, CdnFileType type, CdnFileType creator)
    : m_requestedType(type), m_creator(creator) {
  // A portable path is also taken through the native form and back, so both kinds of input end up
  // in the same spelling.
  m_path = ToPortablePath(pathIsPortable ? FromPortablePath(path) : path);
  // Needs m_path already set, because an undetermined type is worked out from it.
  m_type = GetType();
  U16 stored = m_path.Text();
  if (m_type == kFileTypeFolder) {
    if (!stored.empty() && stored.back() != u'/') stored += u'/';
  } else if (!stored.empty() && stored.back() == u'/') {
    stored.pop_back();
  }
  // Strips each leading "./", so "././a" is stored as "a", but a lone "./" stays as the current
  // folder.
  while (stored.rfind(u"./", 0) == 0 && stored != u"./")
    stored.erase(0, 2);
  m_path = CdnString(std::move(stored));
}

CdnFileSpec::CdnFileSpec(const CdnString& path, CdnFileType type, CdnFileType creator, bool pathIsPortable)
    : CdnFileSpec(path, pathIsPortable, type, creator) {}

CdnFileType CdnFileSpec::GetType() const {
  // A requested type wins without touching the disk. Otherwise an existing folder comes first,
  // then a trailing slash, which covers folders not yet made, and last the extension.
  if (m_requestedType != kFileTypeUndetermined) return m_requestedType;
  bool isFolder = false;
  if (StatFolder(WithoutTrailingSlash(GetNativePath().Text()), &isFolder) && isFolder) return kFileTypeFolder;
  if (!m_path.IsEmpty() && m_path[m_path.GetLength() - 1] == u'/') return kFileTypeFolder;
  CdnString extension;
  SplitPath(m_path, nullptr, nullptr, nullptr, &extension);
  return LookupFileType(extension);
}

bool CdnFileSpec::Exists() const {
  if (m_path.IsEmpty()) return false;
  return StatFolder(WithoutTrailingSlash(GetNativePath().Text()), nullptr);
}

CdnString CdnFileSpec::GetNativePath() const { return ResolveToLocalDrive(FromPortablePath(m_path)); }
