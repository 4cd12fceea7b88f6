/*
 * Finds a readable reason why a project file does not load, in two independent passes.
 * DescribeProjectFileProblem looks at the file itself, going from cheap tests to costly ones:
 * opening, first bytes, decompression, XML start, parsing and the document's own verdict.
 * DescribeProjectContentProblem goes further and loads the file into a temporary database, whose
 * failure DescribeLoadFailure puts into words. In both passes an empty string means that no
 * problem was found.
 */
#include "kernel/main/CdnProjectFileCheck.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseLinks.h"
#include "database/elements/CdnShot.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/CdnmlParser.h"
#include "framework/CdnPath.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace zp {
inline namespace kernel {

namespace {

// Lets a unique_ptr close the file on each early return; the deleter is not run for a null
// pointer, so a failed fopen is harmless.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The kind of picture the first bytes announce; null for none.
const char16_t* PictureKind(const unsigned char* head, std::size_t size) {
  // Each size test comes before the bytes it covers, as a tiny file fills only part of the head.
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return u"a JPEG photo";
  if (size >= 4 && head[0] == 0x89 && head[1] == 'P' && head[2] == 'N' && head[3] == 'G') return u"a PNG picture";
  // TIFF stores the number 42 in the byte order that its first two letters announce, hence the two
  // mirrored forms.
  if (size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                    (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42)))
    return u"a TIFF picture";
  return nullptr;
}

// Whether the text can start an XML document: a byte-order mark, or blanks
// and then '<' (one or two bytes wide).
bool LooksLikeXml(const std::string& data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t size = data.size();
  // A UTF-16 mark is enough by itself, because the blanks and '<' that follow are not single
  // bytes.
  if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) return true;
  std::size_t i = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  // Text that is empty or holds nothing but blanks ends with i at size and is refused.
  return i < size && bytes[i] == '<';
}

// The whole decompressed text of a gzip file; a reason on failure.
bool ReadCompressed(const CdnString& path, std::string& data, CdnString& reason) {
  gzFile gz = gzopen(CdnFsPath(path).c_str(), "rb");
  if (!gz) {
    reason = CdnString(u"the file cannot be read");
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const int n = gzread(gz, buffer, sizeof buffer);
    if (n > 0) {
      // Tested before appending, so a small file that expands enormously is stopped at the limit
      // instead of filling the memory.
      if (data.size() + static_cast<std::size_t>(n) > CxmlParser::kMaxFileSize) {
        gzclose(gz);
        reason = CdnString(u"the file is too large to be a project");
        return false;
      }
      data.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // A return of 0 can also mean a stream that was cut off, so the error code decides. It must be
    // fetched before gzclose, which frees the state it comes from.
    int code = Z_OK;
    gzerror(gz, &code);
    gzclose(gz);
    if (n == 0 && code == Z_OK) return true;
    // zlib reports a stream cut off before its end as a buffer error.
    reason = code == Z_BUF_ERROR ? CdnString(u"the file ends early: its compressed data is cut off")
                                 : CdnString(u"its compressed data is damaged");
    return false;
  }
}

}  // namespace

CdnString DescribeProjectFileProblem(const CdnString& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(CdnFsPath(path).c_str(), "rb"));
  if (!file) {
    CdnString reason(u"the file cannot be read: ");
    return reason + CdnString::FromUtf8(std::strerror(errno));
  }
  unsigned char head[8] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  // fread returns 0 both for an empty file and for a read error such as a directory; ferror tells
  // them apart.
  if (got == 0)
    return std::ferror(file.get()) ? CdnString(u"the file cannot be read") : CdnString(u"the file is empty");
  if (const char16_t* picture = PictureKind(head, got))
    return CdnString(u"it is ") + CdnString(picture) + CdnString(u", not a project file");
  std::string data;
  // These two bytes mark a gzip file. ReadCompressed opens the path again by itself, so the first
  // handle is closed here.
  if (got >= 2 && head[0] == 0x1F && head[1] == 0x8B) {
    file.reset();
    CdnString reason;
    if (!ReadCompressed(path, data, reason)) return reason;
  } else {
    // The head has already been consumed from the stream and must be put in front of the rest, or
    // the text would lack its first 8 bytes.
    data.assign(reinterpret_cast<const char*>(head), got);
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
      data.append(buffer, n);
      if (data.size() > CxmlParser::kMaxFileSize) return CdnString(u"the file is too large to be a project");
    }
    // The loop also ends on a read error, which would otherwise pass for a file that is cut off.
    if (std::ferror(file.get())) return CdnString(u"the file cannot be read");
  }
  if (!LooksLikeXml(data)) return CdnString(u"it is not a project file");
  CdnmlParser parser;
  CdnmlDocument document;
  if (!parser.ParseMemory(data.data(), data.size(), &document)) {
    // A text cut off fails where it stops: on its last line.
    const CdnString error = parser.GetErrorText();
    unsigned lines = 1;
    for (const char c : data)
      if (c == '\n') ++lines;
    // Stays 0 if there are only warnings, and 0 is below the smallest line count of 1, so the line
    // test cannot match by accident.
    unsigned line = 0;
    for (const CxmlDiagnostic& d : parser.GetDiagnostics())
      if (d.kind != CxmlDiagnostic::Kind::Warning) {
        line = d.line;
        break;
      }
    // The second test relies on the wording of the parser's message; if that wording changes, this
    // search has to follow.
    if (line >= lines || error.ToUtf8().find("end of") != std::string::npos)
      return CdnString(u"the file ends early (") + error + CdnString(u")");
    return CdnString(u"its text cannot be read: ") + error;
  }
  // Well-formed XML can still be some other kind of document, which is what this last test
  // catches.
  const CdnString problem = document.GetProjectProblem();
  if (!problem.IsEmpty()) return CdnString(u"it is not a project file: ") + problem;
  return CdnString();
}

namespace {

// Plain shots for a database that only checks a document.
class CheckedShots : public CdnCreateShotHandler {
public:
  CdnShot* CreateShot() override { return new CdnShot; }
};

}  // namespace

CdnString DescribeProjectContentProblem(const CdnString& path) {
  // Declared before the database, so it is destroyed after it and the handler pointer stays valid
  // for the database's whole life.
  CheckedShots shots;
  CdnDatabase database(true);
  database.SetChecking(true);
  database.SetCreateShotHandler(&shots);
  if (database.LoadDocument(path, -1, nullptr)) return CdnString();
  // The reason is copied into a new string while the database still exists.
  return DescribeLoadFailure(database);
}

CdnString DescribeLoadFailure(const CdnDatabase& database) {
  CdnString reason(u"its content could not be read");
  // The loader's reason follows a colon; without one the general sentence stands alone.
  if (!database.GetLoadFailure().IsEmpty()) reason += CdnString(u": ") + database.GetLoadFailure();
  return reason;
}

}  // namespace kernel
}  // namespace zp
