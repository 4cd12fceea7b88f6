// The imaging benchmarks' fixture pictures: made once per run, by the
// standard tools, in a temporary folder removed at exit.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

struct BenchPictureFolder {
  std::filesystem::path dir;

  explicit BenchPictureFolder(const std::string& name) {
    dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  ~BenchPictureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  BenchPictureFolder(const BenchPictureFolder&) = delete;
  BenchPictureFolder& operator=(const BenchPictureFolder&) = delete;

  std::string File(const char* name) const { return (dir / name).string(); }

  static void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "fixture command failed: %s\n", command.c_str());
  }
  // A plasma picture, smooth areas and detail like a photo, 6000 x 4000, as
  // a PPM file and as a JPEG of quality 92.
  static void MakePlasmaPhoto(const std::string& ppm, const std::string& jpeg) {
    Shell("convert -size 1500x1000 -seed 11 plasma:fractal -depth 8 -resize 6000x4000! " + ppm);
    Shell("cjpeg -quality 92 " + ppm + " > " + jpeg);
  }
};
