// A private temporary folder for one test, removed with everything in it;
// the settings of the test run (not the user's) live in it, so settings such
// as "NoAutoMarkers" keep their defaults.
#pragma once

#include <QtCore/QSettings>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace database_test {

class TempFolder {
public:
  explicit TempFolder(const std::string& prefix = "dntest") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(path + "/settings"));
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

}  // namespace database_test
