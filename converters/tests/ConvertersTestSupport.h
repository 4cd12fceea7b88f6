#pragma once
// Helpers of the converters' tests: temporary folders, running programs as a
// user would, and JPEG fixtures made and decoded by the libjpeg tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace converters_test {

/// A fresh folder, removed with everything in it at the end of its scope.
class TempDir {
public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/converters-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data())) m_path = buffer.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct RunResult {
  int exitCode = -1000;  // the exit status 0..255, or -1000 when it did not run or exit
  std::string out;
  std::string err;
};

/// Runs argv[0] (looked up along PATH when it has no slash) with the given
/// arguments; standard output and error are captured through files in `work`.
inline RunResult RunProgram(const std::vector<std::string>& argv, const std::string& work) {
  RunResult result;
  const std::string outPath = work + "/.stdout", errPath = work + "/.stderr";
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {}
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

inline int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

/// An 8-bit image, top row first, as the PPM/PGM files of the libjpeg tools.
struct Raster {
  int width = 0, height = 0, channels = 3;
  std::vector<uint8_t> pixels;
};

/// Writes `image` as PPM (3 channels) or PGM (1) and compresses it with
/// cjpeg at quality 90; false with a test failure when the tool is missing.
inline bool MakeJpeg(const Raster& image, const std::string& jpegPath, const std::string& work) {
  const std::string pnm = jpegPath + (image.channels == 3 ? ".ppm" : ".pgm");
  std::string bytes = std::string(image.channels == 3 ? "P6\n" : "P5\n") + std::to_string(image.width) + " " +
                      std::to_string(image.height) + "\n255\n";
  bytes.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
  WriteFile(pnm, bytes);
  const RunResult r = RunProgram({"cjpeg", "-quality", "90", "-outfile", jpegPath, pnm}, work);
  std::filesystem::remove(pnm);
  EXPECT_EQ(r.exitCode, 0) << "cjpeg (package libjpeg-turbo-progs) failed or is missing: " << r.err;
  return r.exitCode == 0;
}

/// The texels of `jpegPath` as `djpeg -ppm` decodes them.
inline Raster DecodeWithDjpeg(const std::string& jpegPath, const std::string& work) {
  Raster image;
  const std::string ppm = work + "/.decoded.ppm";
  const RunResult r = RunProgram({"djpeg", "-ppm", "-outfile", ppm, jpegPath}, work);
  EXPECT_EQ(r.exitCode, 0) << "djpeg (package libjpeg-turbo-progs) failed or is missing: " << r.err;
  if (r.exitCode != 0) return image;
  const std::string bytes = ReadFile(ppm);
  std::filesystem::remove(ppm);
  std::istringstream header(bytes);
  std::string magic;
  int maxval = 0;
  header >> magic >> image.width >> image.height >> maxval;
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  image.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height * 3);
  return image;
}

/// The colour a point takes from texture coordinate (u, v): each clamped to
/// [0, 1]; row trunc(v x H) counted from the bottom, column trunc(u x W), the
/// last one for exactly 1.
inline std::array<int, 3> ExpectedColour(const Raster& decoded, float u, float v) {
  u = u < 0 ? 0.0f : u > 1 ? 1.0f : u;
  v = v < 0 ? 0.0f : v > 1 ? 1.0f : v;
  const int row = std::min(static_cast<int>(v * static_cast<float>(decoded.height)), decoded.height - 1);
  const int column = std::min(static_cast<int>(u * static_cast<float>(decoded.width)), decoded.width - 1);
  const size_t at = (static_cast<size_t>(decoded.height - 1 - row) * decoded.width + column) * 3;
  return {decoded.pixels[at], decoded.pixels[at + 1], decoded.pixels[at + 2]};
}

/// 16 x 8 texels in eight blocks of 4 x 4, each its own saturated colour.
inline Raster BlockImage() {
  static const uint8_t colours[8][3] = {{230, 20, 20},  {20, 230, 20},  {20, 20, 230},   {230, 230, 20},
                                        {20, 230, 230}, {230, 20, 230}, {250, 250, 250}, {10, 10, 10}};
  Raster image;
  image.width = 16;
  image.height = 8;
  image.pixels.resize(16 * 8 * 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      for (int c = 0; c < 3; ++c)
        image.pixels[(y * 16 + x) * 3 + c] = colours[(y / 4) * 4 + x / 4][c];
  return image;
}

inline Raster GreyImage() {
  Raster image;
  image.width = 8;
  image.height = 8;
  image.channels = 1;
  for (int i = 0; i < 64; ++i)
    image.pixels.push_back(static_cast<uint8_t>(i * 4));
  return image;
}

}  // namespace converters_test
