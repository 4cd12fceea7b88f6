/*
 * Keeps crop factors by camera model in one map for the whole process and fills it from text
 * files. Each accepted line becomes a row that replaces any earlier row of the same name, so the
 * order in which files and lines are read decides which setting survives. Lookups never add rows
 * and answer a missing model with a factor of -1.
 */
#include "imaging/camera/CdnCameraSensorTable.h"

#include "imaging/files/CdnFileOpen.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

// The map is created on the first call, so it exists even if another static initialiser uses it
// before this file's own statics would be ready.
std::map<CdnString, CdnCameraSensor>& Table() {
  static std::map<CdnString, CdnCameraSensor> table;
  return table;
}

constexpr const char* kSensorFileName = "cameradb.txt";
constexpr std::size_t kMaxLine = 255;

// The fields of a line cut at commas; empty fields do not count.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // For "a,,b" the pass starting at the second comma finds an empty range and adds nothing,
  // leaving the fields a and b.
  while (start <= line.size()) {
    std::size_t end = line.find(',', start);
    if (end == std::string::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

void AddSensorLine(const std::string& line) {
  if (line.empty() || line[0] == '#') return;
  const std::vector<std::string> fields = SplitFields(line);
  // A line without a third field is taken as variable focal length: "X,1.5" stores {1.5, true},
  // whereas "X,1.5,0" stores {1.5, false}.
  if (fields.size() == 2) {
    AddCameraSensor(CdnString(fields[0]), std::atof(fields[1].c_str()));
  } else if (fields.size() == 3) {
    SetCameraSensor(CdnString(fields[0]),
                    CdnCameraSensor{std::atof(fields[1].c_str()), std::atol(fields[2].c_str()) != 0});
  }
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

double LookupCropFactor(const CdnString& model) { return LookupCameraSensor(model).CropFactor; }

CdnCameraSensor LookupCameraSensor(const CdnString& model) {
  const auto& table = Table();
  const auto it = table.find(model);
  return it == table.end() ? CdnCameraSensor{-1.0, false} : it->second;
}

void AddCameraSensor(const CdnString& model, double cropFactor) {
  SetCameraSensor(model, CdnCameraSensor{cropFactor, true});
}

void SetCameraSensor(const CdnString& model, const CdnCameraSensor& sensor) { Table()[model] = sensor; }

int CameraSensorRowCount() { return static_cast<int>(Table().size()); }

bool ReadCameraSensorFile(const CdnString& path) {
  CdnFilePtr file(OpenImageFile(path, "r"));
  if (!file) return false;
  std::string line;
  for (int c = std::fgetc(file.get());; c = std::fgetc(file.get())) {
    // End of file closes a line just as a newline does, so a last line without a newline is still
    // added.
    if (c == EOF || c == '\n') {
      // Files with CR LF line ends would otherwise carry the CR into the last field.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      AddSensorLine(line);
      line.clear();
      if (c == EOF) break;
      continue;
    }
    line.push_back(static_cast<char>(c));
    if (line.size() == kMaxLine) {
      // A line this long ends the file; its first part still counts.
      const int next = std::fgetc(file.get());
      // One more character tells the cases apart: a newline or the end of the file means the line
      // was exactly 255 characters long, and anything else means it was longer, which stops the
      // reading.
      if (next != '\n' && next != EOF) {
        AddSensorLine(line);
        break;
      }
      AddSensorLine(line);
      line.clear();
      if (next == EOF) break;
    }
  }
  return true;
}

int ReadCameraSensorFilesIn(const CdnString& programFolder, const CdnString& currentFolder) {
  int read = 0;
  std::error_code ec;
  const std::filesystem::path beside = std::filesystem::path(programFolder.ToUtf8()) / kSensorFileName;
  const std::filesystem::path current = std::filesystem::path(currentFolder.ToUtf8()) / kSensorFileName;
  if (!programFolder.IsEmpty() && ReadCameraSensorFile(CdnString::FromUtf8(beside.string()))) ++read;
  // When both paths name the same file it is read only once and counted once. The error-code
  // overloads report a failed comparison as not equivalent instead of throwing.
  if (std::filesystem::exists(current, ec) && !std::filesystem::equivalent(beside, current, ec) &&
      ReadCameraSensorFile(CdnString::FromUtf8(current.string())))
    ++read;
  return read;
}

int ReadCameraSensorFiles() {
  std::error_code ec;
  return ReadCameraSensorFilesIn(CdnString::FromUtf8(ProgramFolder().string()),
                                 CdnString::FromUtf8(std::filesystem::current_path(ec).string()));
}

}  // namespace imaging
}  // namespace zp
