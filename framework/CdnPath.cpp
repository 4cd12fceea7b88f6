/*
 * Splits, joins and converts paths purely as text, without asking the file system whether anything
 * exists. Split is the base of the functions that pick out a part. For relative paths,
 * RelativeFolder brings both folders into a slash form with a leading and a trailing slash and
 * compares them character by character; ResolveRelativeFolder goes the other way, cutting folders
 * off a native base. MakeRelativePath and MakeAbsolutePath apply these two to the folder part and
 * put the file name back on.
 */
#include "framework/CdnPath.h"

#include <cwctype>

namespace {

using U16 = std::u16string;

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

U16 SlashesOnly(U16 text) {
  for (char16_t& c : text)
    if (c == u'\\') c = u'/';
  return text;
}

char16_t Lower(char16_t c) { return static_cast<char16_t>(std::towlower(c)); }

bool EqualChars(char16_t a, char16_t b, bool ignoreCase) { return a == b || (ignoreCase && Lower(a) == Lower(b)); }

bool StartsWith(const U16& text, const U16& prefix, bool ignoreCase) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (!EqualChars(text[i], prefix[i], ignoreCase)) return false;
  return true;
}

// POSIX paths (slash form "//...") compare case-sensitively, paths made on
// Windows do not.
bool IgnoreCaseFor(const U16& slashForm) { return slashForm.rfind(u"//", 0) != 0; }

// A count of zero or less gives an empty text.
U16 Repeat(const U16& piece, int count) {
  U16 out;
  for (int i = 0; i < count; ++i)
    out += piece;
  return out;
}

struct SplitParts {
  U16 drive, folder, title, extension;
};

// The four parts joined give the path back: "C:/a/b.txt" becomes "C:", "/a/", "b" and ".txt". The
// folder keeps its last separator and the extension its dot. Only the last dot of the name counts,
// so ".rc" has an empty title.
SplitParts Split(const U16& path) {
  SplitParts parts;
  std::size_t pos = 0;
  if (path.size() >= 2 && path[1] == u':') {
    parts.drive = path.substr(0, 2);
    pos = 2;
  }
  std::size_t lastSep = U16::npos;
  for (std::size_t i = pos; i < path.size(); ++i)
    if (IsSeparator(path[i])) lastSep = i;
  if (lastSep != U16::npos) {
    parts.folder = path.substr(pos, lastSep + 1 - pos);
    pos = lastSep + 1;
  }
  const U16 name = path.substr(pos);
  const std::size_t dot = name.rfind(u'.');
  if (dot == U16::npos) {
    parts.title = name;
  } else {
    parts.title = name.substr(0, dot);
    parts.extension = name.substr(dot);
  }
  return parts;
}

}  // namespace

std::string CdnFsPath(const CdnString& path) { return path.ToUtf8(); }

CdnString CdnFromFsPath(const std::string& path) { return CdnString::FromUtf8(path); }

CdnString GetPathSeparator() { return CdnString(u"/"); }

// Runs of separators shrink to one, at the front too: "//home//x" becomes "/home/x", which is no
// longer the slash form MakeSlashFolder makes.
CdnString NormalizeSeparators(const CdnString& path) {
  U16 out;
  for (char16_t c : SlashesOnly(path.Text()))
    if (c != u'/' || out.empty() || out.back() != u'/') out += c;
  return CdnString(std::move(out));
}

CdnString JoinPath(const CdnString& folder, const CdnString& name) {
  U16 f = NormalizeSeparators(folder).Text();
  const U16 n = NormalizeSeparators(name).Text();
  // An empty folder also gets the slash, so joining "" and "b" gives "/b".
  if ((f.empty() || f.back() != u'/') && (n.empty() || n.front() != u'/')) f += u'/';
  return CdnString(f + n);
}

bool SplitPath(const CdnString& path, CdnString* drive, CdnString* folder, CdnString* title, CdnString* extension) {
  SplitParts parts = Split(path.Text());
  if (drive) *drive = CdnString(std::move(parts.drive));
  if (folder) *folder = CdnString(std::move(parts.folder));
  if (title) *title = CdnString(std::move(parts.title));
  if (extension) *extension = CdnString(std::move(parts.extension));
  return true;
}

CdnString GetDirectoryPart(const CdnString& path) {
  const SplitParts parts = Split(path.Text());
  return CdnString(parts.drive + parts.folder);
}

CdnString GetFileTitle(const CdnString& path) { return CdnString(Split(path.Text()).title); }

CdnString GetFileNameAndExtension(const CdnString& path) {
  const U16& text = path.Text();
  SplitParts parts = Split(text);
  const std::size_t open = text.find(u'[');
  const std::size_t close = open == U16::npos ? U16::npos : text.find(u']', open);
  if (close != U16::npos) {
    const U16 content = text.substr(open + 1, close - open - 1);
    // Text in brackets may hold separators or dots that would mislead Split, so it is masked
    // first. "/a/x[1/2.5].png" is split as "/a/x[***].png", and the title "x[***]" then gets its
    // content back, giving "x[1/2.5].png".
    const U16 masked = text.substr(0, open + 1) + u"***" + text.substr(close);
    parts = Split(masked);
    const std::size_t titleOpen = parts.title.find(u'[');
    const std::size_t titleClose = parts.title.find(u']');
    // Brackets in a folder name, as in "/a[1]/b.png", leave none in the title, and nothing is put
    // back.
    if (titleOpen != U16::npos && titleClose != U16::npos && titleOpen < titleClose)
      parts.title = parts.title.substr(0, titleOpen + 1) + content + parts.title.substr(titleClose);
  }
  return CdnString(parts.title + parts.extension);
}

CdnString GetExtension(const CdnString& path) {
  const U16 ext = Split(path.Text()).extension;
  return CdnString(ext.empty() ? ext : ext.substr(1));
}

// A drive alone is not enough: "C:/x" is absolute, "C:x" is not. Slash forms such as "/C:/a/"
// count as absolute, which ResolveRelativeFolder relies on.
bool IsAbsolutePath(const CdnString& path) {
  const U16 folder = Split(path.Text()).folder;
  return !folder.empty() && IsSeparator(folder.front());
}

bool StartsWithSlash(const CdnString& path) { return !path.IsEmpty() && path[0] == u'/'; }

// "C:/a" becomes "/C:/a/" and "/home" becomes "//home/"; a result passed in again stays as it is.
// noLeadingSlash only stops a slash from being added, it removes none.
CdnString MakeSlashFolder(const CdnString& path, bool noLeadingSlash) {
  const U16& text = path.Text();
  if (text.empty()) return CdnString();
  U16 out = SlashesOnly(text);
  // Input already in slash form ("/C:/...", "//...") keeps its lead; a
  // native POSIX path ("/home") gets one slash in front like any other path.
  const bool slashForm = !text.empty() && text[0] == u'/' &&
                         (text.size() >= 2 && (text[1] == u'/' || (text.size() >= 3 && text[2] == u':')));
  if (!noLeadingSlash && !slashForm) out.insert(out.begin(), u'/');
  if (out.back() != u'/') out += u'/';
  return CdnString(std::move(out));
}

// Takes off one slash at most: "/C:/a/" gives "C:/a/" and "//home/" gives "/home/". A native
// "/home" would lose its root, so pass the slash form.
CdnString FromSlashPath(const CdnString& path) {
  U16 text = path.Text();
  if (text.empty()) return CdnString();
  if (text.front() == u'/') text.erase(0, 1);
  return CdnString(SlashesOnly(std::move(text)));
}

CdnString RelativeFolder(const CdnString& target, const CdnString& base) {
  const U16 t = MakeSlashFolder(target).Text();
  const U16 b = MakeSlashFolder(base).Text();
  if (target.IsEmpty() || base.IsEmpty()) return CdnString(t);
  const bool ignoreCase = IgnoreCaseFor(t) && IgnoreCaseFor(b);
  // Both texts end in a slash, so a match covers whole folder names: "/C:/a/" is no prefix of
  // "/C:/ab/". Equal folders give an empty result.
  if (StartsWith(t, b, ignoreCase)) return CdnString(t.substr(b.size()));
  if (StartsWith(b, t, ignoreCase)) {
    int levels = 0;
    const U16 rest = b.substr(t.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // A "../" in the rest takes back one level, so "b/../" counts as zero. The loop's own step
      // skips the third character.
      if (rest.compare(i, 3, u"../") == 0) {
        --levels;
        i += 2;
      } else if (rest[i] == u'/') {
        ++levels;
      }
    }
    return CdnString(Repeat(u"../", levels));
  }
  std::size_t differ = 0;
  while (differ < t.size() && differ < b.size() && EqualChars(t[differ], b[differ], ignoreCase))
    ++differ;
  // Goes back to the last slash both share, so that a half-matching name is not cut. For "/C:/ab/"
  // against "/C:/ac/x/" they differ at 5 and common is 4; two slashes remain in the base, giving
  // "../../ab/".
  const std::size_t lastSlash = t.rfind(u'/', differ == 0 ? 0 : differ - 1);
  const std::size_t common = lastSlash == U16::npos ? 0 : lastSlash + 1;
  // Only the leading slash is shared, as with two different drives, and no "../" can lead across.
  // The whole slash form is returned, which ResolveRelativeFolder recognizes as absolute.
  if (common <= 1) return CdnString(t);
  int ups = 0;
  for (std::size_t i = common; i < b.size(); ++i)
    if (b[i] == u'/') ++ups;
  return CdnString(Repeat(u"../", ups) + t.substr(common));
}

// The base must end in a separator, since the rest is appended directly. The ".." pieces are
// expected at the front, as RelativeFolder writes them: "../../ab/" on "C:/ac/x/" goes up to "C:/"
// and gives "C:/ab/".
CdnString ResolveRelativeFolder(const CdnString& relative, const CdnString& base) {
  if (base.IsEmpty()) return CdnString();
  if (IsAbsolutePath(relative)) return FromSlashPath(relative);
  const U16& rel = relative.Text();
  // The base is native: its separators are converted, its lead is kept.
  if (rel.find(u"..") == U16::npos) return CdnString(SlashesOnly(base.Text() + rel));
  int count = 0;
  std::size_t last = 0;
  for (std::size_t hit = rel.find(u".."); hit != U16::npos; hit = rel.find(u"..", hit + 1)) {
    ++count;
    last = hit;
  }
  const std::size_t restStart = last + 3;
  U16 folder = base.Text();
  for (int i = 0; i < count; ++i) {
    // The trailing separator is dropped first, otherwise the directory part would be the same
    // folder again. At "/" nothing is left, and the break keeps "/" however many ".." remain.
    const U16 up = GetDirectoryPart(CdnString(folder.substr(0, folder.size() - 1))).Text();
    if (up.empty()) break;
    folder = up;
  }
  // With a relative path of just "..", restStart is 3 and the size 2; substr would throw there.
  const U16 rest = restStart < rel.size() ? rel.substr(restStart) : U16();
  return CdnString(SlashesOnly(folder + rest));
}

// The file name of the reference plays no part: "C:/p/tex/a.png" seen from "C:/p/scene/s.x" gives
// "../tex/a.png", and MakeAbsolutePath with the same reference turns that back.
CdnString MakeRelativePath(const CdnString& file, const CdnString& reference) {
  return RelativeFolder(GetDirectoryPart(file), GetDirectoryPart(reference)) + GetFileNameAndExtension(file);
}

CdnString MakeAbsolutePath(const CdnString& relative, const CdnString& reference) {
  if (relative.IsEmpty() || reference.IsEmpty()) return FromSlashPath(relative);
  return ResolveRelativeFolder(GetDirectoryPart(relative), GetDirectoryPart(reference)) +
         GetFileNameAndExtension(relative);
}
