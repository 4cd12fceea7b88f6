#include "translators/base/CTranslatorProgram.h"

#include "documents/scene/CdnmlParser.h"
#include "documents/xml/CxmlFormatter.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnTempFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace zp;

CdnString GetTranslatorProgramFileName() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return CdnString();
  return GetFileNameAndExtension(CdnFromFsPath(std::string(buffer.data(), static_cast<std::size_t>(n))));
}

bool WriteTranslatorDescription(const CdnioDocument& document, const CdnString& path, std::string* failure) {
  const auto fail = [&](const std::string& why) {
    if (failure) *failure = why;
    return false;
  };
  std::ostringstream text(std::ios::binary);
  {
    CxmlFormatter formatter(text, CxmlEncoding::Utf16);
    formatter.WriteDocument(document);
  }
  if (!text) return fail(CdnFsPath(path) + ": the description could not be formatted");
  const std::string bytes = text.str();
  CdnReplacedFile out;
  if (!out.Create(path, CdnReplacedFile::Fallback::Fail) || !out.Write(bytes.data(), bytes.size()) || !out.Commit())
    return fail(out.GetFailure().empty() ? CdnFsPath(path) + ": the file could not be written" : out.GetFailure());
  return true;
}

namespace {

// The UTF-8 character at the start of text: its length (0 when the bytes
// there are no UTF-8 character) and its value.
std::size_t Utf8CharacterAt(std::string_view text, unsigned& value) {
  const auto c = static_cast<unsigned char>(text[0]);
  const std::size_t len = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : (c >> 4) == 14 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
  if (len == 0 || len > text.size()) return 0;
  value = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t k = 1; k < len; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  if ((len == 3 && (value < 0x800 || (value >= 0xD800 && value < 0xE000))) ||
      (len == 4 && (value < 0x10000 || value > 0x10FFFF)))
    return 0;
  return len;
}

bool IsUtf8(std::string_view text) {
  unsigned value = 0;
  for (std::size_t i = 0, len; i < text.size(); i += len)
    if ((len = Utf8CharacterAt(text.substr(i), value)) == 0) return false;
  return true;
}

// Text fit for a message line: valid UTF-8 kept, every control character
// and every byte that is not UTF-8 shown by its value ("0x8B").
std::string MessageText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  const auto byValue = [&](unsigned value) { shown += {'0', 'x', kHex[(value >> 4) & 15], kHex[value & 15]}; };
  for (std::size_t i = 0; i < text.size();) {
    unsigned value = 0;
    const std::size_t len = Utf8CharacterAt(text.substr(i), value);
    if (len == 0) {
      byValue(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (value < 0x20 || (value >= 0x7F && value < 0xA0))
      byValue(value);
    else
      shown.append(text.substr(i, len));
    i += len;
  }
  return shown;
}

// One message line on standard error.
void Say(const std::string& line) {
  const std::string shown = MessageText(line) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

// How the text of a file is laid out, from its first bytes.
enum class TextWidth { Bytes, Utf16Le, Utf16Be };

TextWidth WidthOf(const std::string& head) {
  if (head.size() < 2) return TextWidth::Bytes;
  const auto a = static_cast<unsigned char>(head[0]), b = static_cast<unsigned char>(head[1]);
  if ((a == 0xFF && b == 0xFE) || (a == '<' && b == 0)) return TextWidth::Utf16Le;
  if ((a == 0xFE && b == 0xFF) || (a == 0 && b == '<')) return TextWidth::Utf16Be;
  return TextWidth::Bytes;
}

// At most count bytes from the start of the file; false when it does not
// open, does not read, or holds more than the parser takes.
bool ReadFileBytes(const CdnString& path, std::size_t count, std::string& data) {
  std::FILE* file = std::fopen(CdnFsPath(path).c_str(), "rb");
  if (!file) return false;
  data.clear();
  char buffer[1 << 16];
  bool ok = true;
  while (data.size() < count) {
    const std::size_t n = std::fread(buffer, 1, std::min(sizeof buffer, count - data.size()), file);
    if (n == 0) {
      ok = !std::ferror(file);
      break;
    }
    data.append(buffer, n);
    if (data.size() > CxmlParser::kMaxFileSize) {
      ok = false;
      break;
    }
  }
  std::fclose(file);
  return ok;
}

// What the first bytes of a file are when they plainly are not the text of
// an XML document; empty when they may be.
std::string NotXmlText(const std::string& head) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
  const std::size_t size = head.size();
  if (size >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B)
    return "the file holds gzip-compressed data, not an XML scene document";
  if (size >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4)
    return "the file holds zip-compressed data, not an XML scene document";
  if (WidthOf(head) != TextWidth::Bytes) return std::string();
  std::size_t i = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  if (i == size || bytes[i] == '<') return std::string();
  for (; i < size; ++i)
    if ((bytes[i] < 0x20 && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') || bytes[i] == 0x7F)
      return "the file holds binary data, not an XML scene document";
  return "the file is not an XML document: its text does not start with a tag";
}

// The first error of a parse; null when none.
const CxmlDiagnostic* FirstError(const CxmlParser& parser) {
  for (const CxmlDiagnostic& d : parser.GetDiagnostics())
    if (d.kind != CxmlDiagnostic::Kind::Warning) return &d;
  return nullptr;
}

// Whether the parser stopped at the end of the data, the document being cut
// short: its place is past the last character, or inside markup that the
// data never closes (a "<" with no ">" after it), the parser having judged
// what it had of a name. The parser counts lines and UTF-16 units on them; a
// line ends at a line feed, a carriage return, or both.
bool EndsEarly(const std::string& data, TextWidth width, const CxmlDiagnostic& error) {
  using Place = std::pair<unsigned, unsigned>;  // line, column
  Place place{1, 1};
  Place open{0, 0};  // of the last "<" not followed by a ">"; line 0: none
  bool afterReturn = false;
  const auto step = [&](unsigned unit, unsigned columns) {
    if (unit == '<') open = place;
    if (unit == '>') open = Place{0, 0};
    const bool lineFeedOfReturn = unit == '\n' && afterReturn;
    afterReturn = unit == '\r';
    if (lineFeedOfReturn) return;
    if (unit == '\n' || unit == '\r') {
      ++place.first;
      place.second = 1;
    } else {
      place.second += columns;
    }
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (width == TextWidth::Bytes) {
    const bool mark = data.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
    for (std::size_t i = mark ? 3 : 0; i < data.size(); ++i)
      if ((bytes[i] & 0xC0) != 0x80) step(bytes[i], bytes[i] >= 0xF0 ? 2 : 1);
  } else {
    const std::size_t high = width == TextWidth::Utf16Le ? 1 : 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      const unsigned unit = unsigned(bytes[i + high]) << 8 | bytes[i + 1 - high];
      if (i > 0 || unit != 0xFEFF) step(unit, 1);
    }
  }
  const Place stop{error.line, error.column};
  return stop >= place || (open.first != 0 && stop > open);
}

// Why the scene document at path did not read: the parser's text, or what
// the file's bytes tell more plainly.
std::string UnreadDocumentReason(const CdnString& path, const CxmlParser& parser) {
  const std::string said = parser.GetErrorText().ToUtf8();
  std::string head;
  if (!ReadFileBytes(path, 4096, head) || head.empty()) return said;
  const std::string kind = NotXmlText(head);
  if (!kind.empty()) return kind;
  const CxmlDiagnostic* error = FirstError(parser);
  const TextWidth width = WidthOf(head);
  if (!error || (error->line == 0 && width == TextWidth::Bytes)) return said;
  std::string data;
  if (!ReadFileBytes(path, CxmlParser::kMaxFileSize + 1, data)) return said;
  if (width != TextWidth::Bytes && data.size() % 2 == 1)
    return "the document is cut short: it ends inside a character (" + said + ")";
  if (error->line == 0 || !EndsEarly(data, width, *error)) return said;
  return "the document is cut short: it ends early, at line " + std::to_string(error->line) + " (" +
         error->message.ToUtf8() + ")";
}

// The usage line: the command line, where the output and the mesh go and
// come from, and the description written without an argument.
std::string UsageText(const CTranslatorProgram& program, const std::string& extension) {
  const std::string name = program.programName;
  return "usage: " + name + " <scene document> [<output>]; the output defaults to the document's folder and title " +
         "with the extension " + extension +
         (program.writesAnyExtension ? "; the output is written in that format whatever its extension"
                                     : "; an output of another extension is refused") +
         "; the mesh is read from the OBJ file of the output's " +
         "folder and title (<output folder>/<output title>.obj); without an argument " + name + " writes " +
         program.descriptionFileName + " beside itself";
}

}  // namespace

int RunTranslatorProgram(int argc, char** argv, const CTranslatorProgram& program, CGenericTranslator& exporter) {
  const std::string usage = UsageText(program, exporter.GetExtension().ToUtf8());
  if (argc < 2) {
    // Without its description the client does not list the translator: a
    // description not written is a failure.
    CdnioDocument description;
    program.describe(description, GetTranslatorProgramFileName());
    std::string failure;
    if (!WriteTranslatorDescription(description, JoinPath(GetModuleDirectory(), CdnString(program.descriptionFileName)),
                                    &failure)) {
      Say(std::string(program.programName) + ": cannot write the translator description " + failure);
      return -3;
    }
    return 0;
  }
  // The usage asked for is the run's whole answer.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s\n", usage.c_str());
    return 0;
  }
  // The program takes no other option: a name of that form that names
  // nothing was meant as one.
  for (int i = 1; i < argc; ++i) {
    struct stat info {};
    if (std::strncmp(argv[i], "--", 2) == 0 && ::lstat(argv[i], &info) != 0) {
      Say(std::string(program.programName) + ": " + argv[i] + ": no such option or file; " + usage);
      return -1;
    }
  }
  // A further argument is no path of the command line: taken as neither,
  // it would leave the user's output name unused.
  if (argc > 3) {
    Say(std::string(program.programName) + ": too many arguments; " + usage);
    return -1;
  }
  const std::string input = argv[1];
  const std::string output = argc > 2 ? argv[2] : "";
  if (input.empty()) {
    Say(std::string(program.programName) + ": no scene document given");
    return -1;
  }
  for (const std::string* path : {&input, &output}) {
    if (path->size() > kTranslatorMaxPath) {
      Say(std::string(program.programName) + ": " + *path + ": path longer than " + std::to_string(kTranslatorMaxPath) +
          " bytes");
      return -1;
    }
    // Such a name would reach the file system changed: the input would not
    // be found, the output would go to another file.
    if (!IsUtf8(*path)) {
      Say(std::string(program.programName) + ": " + *path + ": the path is not UTF-8 text");
      return -1;
    }
  }

  const CdnString inputPath = CdnFromFsPath(input);
  CdnmlDocument document;
  CdnmlParser parser;
  if (!parser.ParseFile(inputPath, &document)) {
    Say(std::string(program.programName) + ": " + input +
        ": cannot read the scene document: " + UnreadDocumentReason(inputPath, parser));
    return -2;
  }
  if (!document.GetProjectProblem().IsEmpty()) {
    Say(std::string(program.programName) + ": " + input +
        ": not a scene document: " + document.GetProjectProblem().ToUtf8());
    return -2;
  }

  // What the reader read otherwise than written (a value that did not read,
  // a range it cut) is told; the translation goes on.
  for (const CxmlDiagnostic& d : parser.GetDiagnostics()) {
    if (d.kind != CxmlDiagnostic::Kind::Warning) continue;
    const std::string place = d.line ? "line " + std::to_string(d.line) + ": " : std::string();
    Say(std::string(program.programName) + ": " + input + ": " + place + "warning: " + d.message.ToUtf8());
  }

  exporter.SetVersion(CdnString(program.version));
  exporter.SetDocumentPath(input);
  CdnString outputPath = CdnFromFsPath(output);
  if (outputPath.IsEmpty()) {
    CdnString folder, title;
    CGenericTranslator::SplitPath(inputPath, &folder, &title, nullptr);
    outputPath = folder + title + exporter.GetExtension();
    if (CdnFsPath(outputPath).size() > kTranslatorMaxPath) {
      Say(std::string(program.programName) + ": " + CdnFsPath(outputPath) + ": path longer than " +
          std::to_string(kTranslatorMaxPath) + " bytes");
      return -1;
    }
  }
  // Written over the scene document or the mesh file it reads beside the
  // output (a link or another name of either included), the translation
  // would take the user's file in its place.
  {
    CdnString folder, title;
    CGenericTranslator::SplitPath(CGenericTranslator::ForceExtension(outputPath, exporter.GetExtension()), &folder,
                                  &title, nullptr);
    const std::string out = CdnFsPath(outputPath);
    std::error_code failure;
    const char* taken = std::filesystem::equivalent(input, out, failure) ? "the input scene document"
                        : std::filesystem::equivalent(CdnFsPath(folder + title + CdnString(u".obj")), out, failure)
                            ? "the mesh file the translation reads beside it"
                            : nullptr;
    if (taken) {
      Say(std::string(program.programName) + ": " + out + ": cannot write the output: it is " + taken);
      return -3;
    }
  }
  {
    const std::string out = CdnFsPath(outputPath);
    std::string refusal = CdnOthersLinkOnTheWay(out);
    // A read-only file of the user's is kept, as the client's save keeps it.
    if (refusal.empty()) refusal = CdnOutputFileRefusal(out);
    if (!refusal.empty()) {
      Say(std::string(program.programName) + ": " + out + ": cannot write the output: " + refusal);
      return -3;
    }
  }
  if (!program.writesAnyExtension) {
    CdnString extension;
    CGenericTranslator::SplitPath(outputPath, nullptr, nullptr, &extension);
    const std::string wanted = exporter.GetExtension().ToUtf8();
    if (strcasecmp(extension.ToUtf8().c_str(), wanted.c_str()) != 0) {
      Say(std::string(program.programName) + ": " + CdnFsPath(outputPath) + ": cannot write the output: " +
          program.programName + " writes only files of the extension " + wanted + "; nothing written");
      return -3;
    }
  }
  const int result = exporter.Export(&document, outputPath, TranslatorContent{});
  const std::string shownOutput = CdnFsPath(outputPath);
  for (const std::string& warning : exporter.GetWarnings())
    Say(std::string(program.programName) + ": " + shownOutput + ": warning: " + warning);
  if (result != 0) {
    Say(std::string(program.programName) + ": " + shownOutput + ": " + exporter.GetErrorText().ToUtf8());
    return -3;
  }
  return 0;
}
