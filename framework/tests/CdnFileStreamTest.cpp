// The compressed output stream: one gzip stream whatever its length, as
// gzip itself and the input stream read it, about as small as gzip -9 makes
// it, and its failures reported.
#include "framework/CdnFileStream.h"
#include "framework/tests/CdnRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using runtime_test::Bytes;
using runtime_test::ReadFile;
using runtime_test::ScratchDir;
using runtime_test::Shell;
using runtime_test::WriteFile;

namespace {

// Text alike to a mesh file's: repeats that reach across block boundaries,
// with random bytes mixed in.
std::string MeshLikeText(std::size_t size) {
  std::string text;
  text.reserve(size + 64);
  const std::string noise = Bytes(4096, 7);
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += "v " + std::to_string(line % 977) + "." + std::to_string(line % 13) + " 0.5 -" +
            std::to_string(line * 7 % 1000) + "\n";
    if (line % 50 == 0) text.append(noise, line % 4000, 40);
  }
  text.resize(size);
  return text;
}

std::size_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

}  // namespace

TEST(CdnFileStream, CompressedOutputIsOneGzipStreamAtAnyLength) {
  ScratchDir dir;
  constexpr std::size_t kBlock = CdnOutputStream::kGzipBlockBytes;
  // Nothing, less than a block, a block and a byte either side, and more
  // blocks than are deflated at once (several rounds of blocks).
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 12345,
                                 20 * kBlock + 7}) {
    SCOPED_TRACE(size);
    const std::string content = MeshLikeText(size);
    const std::string path = dir / "out.gz";
    CdnOutputStream out;
    ASSERT_TRUE(out.Open(path, true));
    // Written in uneven pieces, as a writer hands them over.
    for (std::size_t at = 0, piece = 1; at < content.size(); at += piece, piece = piece * 3 % 900001 + 1)
      ASSERT_TRUE(out.Write(content.data() + at, std::min(piece, content.size() - at)));
    ASSERT_TRUE(out.Close());

    // gzip's own check, and its reading.
    EXPECT_EQ(Shell("gzip -t " + path), 0);
    ASSERT_EQ(Shell("gzip -dc " + path + " > " + (dir / "gunzipped")), 0);
    EXPECT_TRUE(ReadFile(dir / "gunzipped") == content);
    // The input stream's reading.
    CdnInputStream in;
    ASSERT_TRUE(in.Open(path, true));
    std::string back(content.size() + 10, '\0');
    EXPECT_EQ(in.Read(back.data(), back.size()), static_cast<std::int64_t>(content.size()));
    back.resize(content.size());
    EXPECT_TRUE(back == content);
    in.Close();
    // About the size gzip -9 gives in one stream.
    if (size == 3 * kBlock + 12345) {
      WriteFile(dir / "plain", content);
      ASSERT_EQ(Shell("gzip -9 -n -c " + (dir / "plain") + " > " + (dir / "single.gz")), 0);
      EXPECT_LE(static_cast<double>(FileSize(path)), 1.01 * static_cast<double>(FileSize(dir / "single.gz")));
    }
  }
}

TEST(CdnFileStream, CompressedOutputReportsAFullDisk) {
  const std::string content = MeshLikeText(5 * CdnOutputStream::kGzipBlockBytes);
  for (const std::size_t size : {std::size_t{10}, content.size()}) {
    CdnOutputStream out;
    ASSERT_TRUE(out.Open("/dev/full", true));
    // A write may be accepted into the stream's blocks; the close says it.
    out.Write(content.data(), size);
    EXPECT_FALSE(out.Close()) << size;
  }
}
