#pragma once
// Running an outside tool from a kit test: its output, and the counts of an
// `assimp info` report.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace kittool {

inline constexpr const char* kAssimp = "/usr/bin/assimp";

// The command's output (stdout and stderr); false unless it exited with 0.
inline bool RunTool(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  return ::pclose(pipe) == 0;
}

// The number after "label" at the start of a line of a report; -1 when absent.
inline long ReportCount(const std::string& report, const std::string& label) {
  const size_t at = report.find("\n" + label);
  if (at == std::string::npos) return -1;
  return std::strtol(report.c_str() + at + 1 + label.size(), nullptr, 10);
}

// The values of one property (key, as "$mat.opacity" or "$clr.diffuse") of
// each material of a file as assimp reads it, by material name, from its
// JSON export written into folder: one number, or a colour's components.
// Empty when assimp fails; a material without the property is left out.
inline std::map<std::string, std::vector<double>> AssimpMaterialValues(const std::string& file,
                                                                       const std::string& folder,
                                                                       const std::string& key) {
  std::map<std::string, std::vector<double>> values;
  const std::string json = folder + "/assimp-materials.json";
  std::string output;
  if (!RunTool("cd '" + folder + "' && " + kAssimp + " export '" + file + "' '" + json + "' -fassjson", output))
    return values;
  std::ifstream in(json, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string quotedKey = std::regex_replace(key, std::regex(R"([.$?])"), R"(\$&)");
  const std::regex named(R"re("\?mat\.name"[^}]*"value":\s*"([^"]*)")re");
  const std::regex valued("\"" + quotedKey + R"re("[^}]*"value":\s*(\[[^\]]*\]|[-+0-9.eE]+))re");
  size_t at = 0;
  while ((at = text.find("\"properties\"", at)) != std::string::npos) {
    const size_t end = std::min(text.find("\"properties\"", at + 1), text.size());
    const std::string block = text.substr(at, end - at);
    std::smatch name, value;
    if (std::regex_search(block, name, named) && std::regex_search(block, value, valued)) {
      std::vector<double>& numbers = values[name[1]];
      const std::string list = value[1];
      const std::regex number(R"([-+0-9.eE]+)");
      for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::strtod(it->str().c_str(), nullptr));
    }
    at = end;
  }
  return values;
}

}  // namespace kittool
