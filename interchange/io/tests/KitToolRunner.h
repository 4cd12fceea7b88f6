#pragma once
// Running an outside tool from a kit test: its output, and the counts of an
// `assimp info` report.

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace kittool
