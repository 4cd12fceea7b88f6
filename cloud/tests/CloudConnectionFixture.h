#pragma once
// Fixture of the tests of the cloud connection against the stand-in service: the
// bucket "photos", a private folder for local files, and the waits of UploadFile
// recorded instead of slept.

#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/tests/StandInFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zp::inline storage::cloud::test {

class CloudConnectionFixture : public StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    service.createBucket("photos");
    folder = std::filesystem::temp_directory_path() /
             ("cloud-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    StandInFixture::TearDown();
  }

  std::unique_ptr<CkvCloudConnection> connect(const CdnString& queueName = CdnString(),
                                              const std::string& secret = kSecret) {
    auto connection = std::make_unique<CkvCloudConnection>(0, kKeyId, secret, CdnString("photos"), CdnString("Files"),
                                                           queueName, service.connectionSettings());
    connection->SetPause([this](int ms) { pauses.push_back(ms); });
    return connection;
  }

  std::string writeFile(const std::string& name, const std::string& content) {
    const auto path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Names of the entries of a folder, sorted.
  static std::vector<std::string> entries(const std::filesystem::path& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Logged requests of the method whose path is exactly path.
  int countRequests(const std::string& method, const std::string& path) const {
    int n = 0;
    for (const auto& request : service.requests())
      n += request.method == method && request.path == path;
    return n;
  }

  std::filesystem::path folder;
  std::vector<int> pauses;
};

}  // namespace zp::storage::cloud::test
