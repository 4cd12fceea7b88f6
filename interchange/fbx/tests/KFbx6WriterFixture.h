#pragma once
// Helpers of the FBX 6.1 writer tests: a fixture writing with a bare
// KFbx6Writer, the block of a field in ASCII text, and the field tree of one
// section of a written file (binary and ASCII alike).

#include "KitFbxRoadFixture.h"

#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxIOSettings.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace kitfbx6 {

// A file form of the cases written by the 6.1 or the 7.x writer.
struct FileForm {
  const char* name;
  bool fbx6;
  int format;
};

inline void PrintTo(const FileForm& form, std::ostream* out) { *out << form.name; }

// The 7.x and 6.1 files in ASCII and binary, named for test names.
inline const FileForm kFileForms[] = {{"Fbx7Ascii", false, KFbx7Writer::eASCII},
                                      {"Fbx7Binary", false, KFbx7Writer::eBINARY},
                                      {"Fbx6Ascii", true, KFbx6Writer::eASCII},
                                      {"Fbx6Binary", true, KFbx6Writer::eBINARY}};

inline std::string FileFormName(const ::testing::TestParamInfo<FileForm>& info) { return info.param.name; }

// The dumped field (of Fbx6DumpScope's form) starting with head, with its
// deeper-indented lines.
inline std::string DumpBlockOf(const std::string& tree, const std::string& head) {
  const size_t start = tree.find(head);
  if (start == std::string::npos) return "";
  const size_t lineStart = tree.rfind('\n', start) + 1;
  const size_t indent = tree.find_first_not_of(' ', lineStart) - lineStart;
  size_t end = tree.find('\n', start);
  while (end != std::string::npos && end + 1 < tree.size()) {
    const size_t next = tree.find_first_not_of(' ', end + 1);
    if (next == std::string::npos || next - (end + 1) <= indent) break;
    end = tree.find('\n', end + 1);
  }
  return tree.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

inline std::string Fbx6NumberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// One value, numbers and one-letter texts alike in both forms.
inline std::string Fbx6ValueText(KFbxFieldFile& file, bool binary) {
  if (binary) {
    switch (file.PeekValueType()) {
      case 'C': return std::string("'") + file.ReadChar();
      case 'Y':
      case 'I':
      case 'L': return Fbx6NumberText(double(file.ReadInt64()));
      case 'F':
      case 'D': return Fbx6NumberText(file.ReadDouble());
      case 'R': {
        int size = 0;
        file.ReadRaw(size);
        return "raw" + std::to_string(size);
      }
      default: break;
    }
  }
  KString text = file.ReadString();
  double number = 0;
  const char* end = text.Text() + std::strlen(text.Text());
  if (*text.Text() && std::from_chars(text.Text(), end, number).ptr == end) return Fbx6NumberText(number);
  return text.GetLen() == 1 ? std::string("'") + text.Text() : std::string("\"") + text.Text() + "\"";
}

inline void Fbx6DumpScope(KFbxFieldFile& file, bool binary, const std::string& indent, std::string& out) {
  static const char* const kSkipped[] = {"FileId", "CreationTime", "Creator", "EncryptionType", "CreationTimeStamp"};
  for (int i = 0; i < file.GetScopeFieldCount(); ++i) {
    const KString name = file.GetScopeFieldNameInFileOrder(i);
    bool skipped = false;
    for (const char* skip : kSkipped)
      skipped = skipped || name == skip;
    if (skipped) continue;
    const int instances = file.GetInstanceCountOf(name.Text());
    for (int k = 0; k < instances; ++k) {
      if (!file.SelectFieldInstance(name.Text(), k)) continue;
      std::string line = indent + name.Text() + ":";
      for (int v = file.GetFieldValueCount(); v > 0; --v)
        line += " " + Fbx6ValueText(file, binary);
      out += line + "\n";
      if (file.HasBlock() && file.EnterBlock()) {
        Fbx6DumpScope(file, binary, indent + "  ", out);
        file.LeaveBlock();
      }
      file.LeaveField();
    }
  }
}

// The field tree of the main section (appended = -1) or of an appended one.
inline std::string DumpSection(const std::string& path, int appended) {
  KFbxFieldFile file;
  KFbxFileHeaderRecord header;
  if (!file.Open(path.c_str(), &header)) return std::string("open failed: ") + file.GetLastErrorText();
  const bool binary = file.IsBinary();
  std::string out = "FBXVersion " + std::to_string(header.fileVersion) + "\n";
  if (appended >= 0) {
    file.EndSection();
    if (!file.SelectAppendedSection(appended)) return "no section";
  }
  Fbx6DumpScope(file, binary, "", out);
  file.Close();
  return out;
}

using ::BlockOf;
using kitfbx::CountOf;

}  // namespace kitfbx6

class KitFbx6WriterTest : public KitFbxWriterTest {
protected:
  std::string Write6(KFbxDocument* document, const char* name, int format, const char* versionTag,
                     KFbxIOSettings* settings = nullptr, bool* result = nullptr) {
    return WriteThrough<KFbx6Writer>(document, name, format, versionTag, settings, result);
  }

  // The same with the legacy writer in the given form.
  std::string WriteLegacy(KFbxDocument* document, const char* name, int format, KFbxIOSettings* settings = nullptr) {
    const std::string path = (mDir / name).string();
    KFbxLegacyWriter writer(mManager, nullptr, 0);
    if (settings) writer.SetIOSettings(settings);
    writer.SetFileFormat(format);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.WriteDocument(document)) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput());
    return path;
  }
};

// The same with the FBX 6 and legacy readers and the legacy writer installed.
class KitFbx6AndLegacyTest : public KitFbx6WriterTest {
protected:
  void SetUp() override {
    KitFbx6WriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
    KFbxLegacyReaderInitialize();
    KFbxLegacyWriterInitialize();
  }
};
