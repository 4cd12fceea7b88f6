// A FIFO, device or folder put at an image's path is refused at once by every
// reader road (it must never wait for a writer that may never come, nor open a
// device).
#include "ImagingTestSupport.h"

#include "imaging/camera/CdnCameraInfo.h"
#include "imaging/files/CdnFileOpen.h"
#include "imaging/files/CdnJpegTransplant.h"
#include "imaging/files/CdnTiffFile.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/sequences/CdnIFLLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zp;
using namespace imaging_test;

namespace {

// Should a reader block on the FIFO, this opens its writing end after a while
// and closes it, so that the blocked open returns and the test fails instead of
// hanging. A correct reader never waits, and then the watchdog does nothing.
class FifoWatchdog {
public:
  explicit FifoWatchdog(std::string path) : fifo(std::move(path)), thread([this] { Run(); }) {}
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    wake.notify_all();
    thread.join();
  }

private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      if (wake.wait_for(lock, std::chrono::seconds(20), [this] { return done; })) return;
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }

  std::string fifo;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::thread thread;
};

constexpr const char* kRefusal = "cannot open the file: not a regular file";

TEST(SpecialFile, FifoFolderAndDeviceAtAnImagePathAreRefusedAtOnce) {
  TempDir dir;
  for (const char* name : {"photo.jpg", "texture.png", "scan.tif", "sky.hdr"}) {
    const std::string fifo = dir.Path(std::string("fifo-") + name);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.Path(std::string("folder-") + name);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string device = dir.Path(std::string("device-") + name);
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    FifoWatchdog watchdog(fifo);
    for (const std::string& path : {fifo, folder, device}) {
      SCOPED_TRACE(path);
      const CdnString wide = CdnString::FromUtf8(path);
      CpdnLoaderList registry;
      EXPECT_EQ(registry.Load(wide), nullptr);
      EXPECT_EQ(registry.GetLastError(), kRefusal);
      EXPECT_EQ(registry.LoadRegion(wide, 0, 0, 1, 1), nullptr);
      EXPECT_EQ(registry.GetLastError(), kRefusal);
      int width = -7, height = -7;
      EXPECT_FALSE(registry.GetSize(wide, width, height));
      EXPECT_EQ(registry.GetLastError(), kRefusal);
      EXPECT_EQ(width, -7);

      std::string reason;
      EXPECT_EQ(OpenImageFile(wide, "rb", &reason), nullptr);
      EXPECT_EQ(reason, "not a regular file");
      EXPECT_EQ(OpenRegularFileForReading(path.c_str()), -1);
      EXPECT_EQ(CdnTiffFile::Open(wide, "r")->Get(), nullptr);

      CdnExifTagList tags;
      EXPECT_EQ(ReadCameraInfo(wide, tags), Failed);
      const std::string target = dir.Path("target.jpg");
      TransplantExifHeader(path.c_str(), target.c_str());
      EXPECT_NE(::access(target.c_str(), F_OK), 0);

      CdnIFLLoader list;
      EXPECT_FALSE(list.Probe(wide));
      EXPECT_NE(list.Open(wide), 0);
    }
  }
}

}  // namespace
