#include "translators/base/CTranslatorProgram.h"

#include "documents/scene/CdnmlParser.h"
#include "documents/xml/CxmlFormatter.h"
#include "framework/CdnPath.h"
#include "framework/CdnReplacedFile.h"
#include "framework/CdnTempFiles.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zp;

CdnString GetTranslatorProgramFileName() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return CdnString();
  return GetFileNameAndExtension(CdnFromFsPath(std::string(buffer.data(), static_cast<std::size_t>(n))));
}

bool WriteTranslatorDescription(const CdnioDocument& document, const CdnString& path) {
  std::ostringstream text(std::ios::binary);
  {
    CxmlFormatter formatter(text, CxmlEncoding::Utf16);
    formatter.WriteDocument(document);
  }
  if (!text) return false;
  const std::string bytes = text.str();
  CdnReplacedFile out;
  if (!out.Create(path, CdnReplacedFile::Fallback::Fail)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.Get()) != bytes.size()) return false;
  return out.Commit();
}

int RunTranslatorProgram(int argc, char** argv, const CTranslatorProgram& program, CGenericTranslator& exporter) {
  if (argc < 2) {
    // The description is best effort: the client lists what it finds.
    CdnioDocument description;
    program.describe(description, GetTranslatorProgramFileName());
    WriteTranslatorDescription(description, JoinPath(GetModuleDirectory(), CdnString(program.descriptionFileName)));
    return 0;
  }
  const std::string input = argv[1];
  const std::string output = argc > 2 ? argv[2] : "";
  if (input.empty()) {
    std::fprintf(stderr, "%s: no scene document given\n", program.programName);
    return -1;
  }
  for (const std::string* path : {&input, &output}) {
    if (path->size() > kTranslatorMaxPath) {
      std::fprintf(stderr, "%s: %s: path longer than %zu bytes\n", program.programName, path->c_str(),
                   kTranslatorMaxPath);
      return -1;
    }
  }

  const CdnString inputPath = CdnFromFsPath(input);
  CdnmlDocument document;
  CdnmlParser parser;
  if (!parser.ParseFile(inputPath, &document)) {
    std::fprintf(stderr, "%s: %s: cannot read the scene document: %s\n", program.programName, input.c_str(),
                 parser.GetErrorText().ToUtf8().c_str());
    return -2;
  }
  if (!document.GetProjectProblem().IsEmpty()) {
    std::fprintf(stderr, "%s: %s: not a scene document: %s\n", program.programName, input.c_str(),
                 document.GetProjectProblem().ToUtf8().c_str());
    return -2;
  }

  // What the reader read otherwise than written (a value that did not read,
  // a range it cut) is told; the translation goes on.
  for (const CxmlDiagnostic& d : parser.GetDiagnostics()) {
    if (d.kind != CxmlDiagnostic::Kind::Warning) continue;
    const std::string place = d.line ? "line " + std::to_string(d.line) + ": " : std::string();
    std::fprintf(stderr, "%s: %s: %swarning: %s\n", program.programName, input.c_str(), place.c_str(),
                 d.message.ToUtf8().c_str());
  }

  exporter.SetVersion(CdnString(program.version));
  CdnString outputPath = CdnFromFsPath(output);
  if (outputPath.IsEmpty()) {
    CdnString folder, title;
    CGenericTranslator::SplitPath(inputPath, &folder, &title, nullptr);
    outputPath = folder + title + exporter.GetExtension();
    if (CdnFsPath(outputPath).size() > kTranslatorMaxPath) {
      std::fprintf(stderr, "%s: %s: path longer than %zu bytes\n", program.programName, CdnFsPath(outputPath).c_str(),
                   kTranslatorMaxPath);
      return -1;
    }
  }
  const int result = exporter.Export(&document, outputPath, TranslatorContent{});
  const std::string shownOutput = CdnFsPath(outputPath);
  for (const std::string& warning : exporter.GetWarnings())
    std::fprintf(stderr, "%s: %s: warning: %s\n", program.programName, shownOutput.c_str(), warning.c_str());
  if (result != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program.programName, shownOutput.c_str(),
                 exporter.GetErrorText().ToUtf8().c_str());
    return -3;
  }
  return 0;
}
