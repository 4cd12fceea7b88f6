// Damaged inputs, made by seeded byte mutations of good files: each is either
// read and converted completely or refused with one line and no output, never
// read out of bounds (the sanitized twin of these tests watches for that).

#include "converters/CJpegTexture.h"
#include "converters/CMeshToPoints.h"
#include "converters/CObjMesh.h"

#include "ConvertersTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace converters;
using namespace converters_test;

namespace {

// Damages copies of small good files with a few random edits and checks that the code either
// finishes its work or leaves nothing behind. The OBJ test passes each text to CObjMesh::Read and,
// if that succeeds, to CMeshToPoints::WriteLas; the JPEG test overwrites bytes and calls
// CJpegTexture::Decode. Fixed seeds make the inputs repeat from run to run. This base text mixes
// face forms, relative indices and faces before and after usemtl lines, so that single edits reach
// different checks.
const char* const kMutationBase =
    "mtllib m.mtl\n"
    "v 1.5 2 3\nv -1 0.25 4\nv 0 0 0\nv 2 2 2\n"
    "vt 0.1 0.2\nvt 0.9 0.1\nvt 0.5 0.5\nvt 1 1\n"
    "vn 0 0 1\n"
    "f 1 2 3\n"
    "usemtl tex\n"
    "f 1/1 2/2 3/3\nf 2//1 3//1 4//1\nf 1/1/1 3/3/1 4/4/1 2/2/1\nf -1 -2 -3\n"
    "usemtl other\n"
    "f 4 3 2\n";

// One of a few damages chosen by the generator's raw output, which is the
// same on every machine (unlike the standard distributions).
std::string Mutate(std::string text, std::mt19937& random) {
  // The index is taken modulo sizeof kChars - 1, so the string's terminating null is never picked.
  static const char kChars[] = "0123456789/- \n-.fvut#e";
  const int damages = 1 + static_cast<int>(random() % 3);
  for (int d = 0; d < damages && !text.empty(); ++d) {
    const size_t at = random() % text.size();
    switch (random() % 4) {
      case 0: text[at] = kChars[random() % (sizeof kChars - 1)]; break;
      case 1: text.erase(at, 1); break;
      case 2: text.insert(at, 1, kChars[random() % (sizeof kChars - 1)]); break;
      default: {
        // With at inside a line, a copy of that line goes in before it; a doubled v line thus
        // shifts the index of the points after it. Without a later line end the copy runs to the
        // end of the text.
        const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const size_t end = text.find('\n', at);
        text.insert(start, text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1));
      }
    }
  }
  return text;
}

}  // namespace

TEST(MutatedInput, ObjFilesAreConvertedWhollyOrRefusedCleanly) {
  TempDir dir;
  ASSERT_TRUE(MakeJpeg(BlockImage(), dir / "t.jpg", dir.Path()));
  WriteFile(dir / "m.mtl", "newmtl tex\nmap_Kd t.jpg\nnewmtl other\n");
  const std::string obj = dir / "mutated.obj", las = dir / "mutated.las";
  // One generator feeds all rounds, so one draw more or less in Mutate changes the later inputs
  // and the two counts checked at the end.
  std::mt19937 random(20261214u);
  int read = 0, refused = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string text = Mutate(kMutationBase, random);
    WriteFile(obj, text);
    CObjMesh mesh;
    std::string error;
    if (!mesh.Read(obj, nullptr, error)) {
      ++refused;
      EXPECT_EQ(error.find('\n'), std::string::npos) << text;
      EXPECT_NE(error.find(obj), std::string::npos) << error;
      EXPECT_TRUE(mesh.positions.empty() && mesh.groups.empty()) << text;
      continue;
    }
    ++read;
    for (const CObjGroup& g : mesh.groups) {
      EXPECT_GE(g.material, -1);
      // The cast keeps the comparison signed: with no materials -1 < 0 holds, but -1 converted to
      // unsigned would not be below 0.
      EXPECT_LT(g.material, static_cast<int>(mesh.materials.size()));
      for (const auto& t : g.triangles)
        for (uint32_t v : t)
          EXPECT_LT(v, mesh.positions.size()) << text;
    }
    CMeshToPoints program(nullptr, nullptr);
    const int code = program.WriteLas(mesh, las, error);
    if (code == kExitOk) {
      // Three points of 26 bytes per triangle follow 227 fixed bytes: two triangles give 227 + 156
      // = 383.
      EXPECT_EQ(std::filesystem::file_size(las), 227u + 26u * 3u * mesh.TriangleCount()) << text;
      // Removed so that a later refused round does not find this round's file and fail its check.
      std::filesystem::remove(las);
    } else {
      EXPECT_FALSE(std::filesystem::exists(las)) << text;
      EXPECT_FALSE(error.empty());
    }
  }
  // Both outcomes occur, so the damages reach the checks.
  EXPECT_GT(read, 50);
  EXPECT_GT(refused, 50);
}

TEST(MutatedInput, JpegFilesDecodeWhollyOrNotAtAll) {
  TempDir dir;
  const std::string good = dir / "good.jpg";
  ASSERT_TRUE(MakeJpeg(BlockImage(), good, dir.Path()));
  const std::string bytes = ReadFile(good);
  const std::string path = dir / "mutated.jpg";
  std::mt19937 random(7u);
  int decoded = 0, failed = 0;
  for (int i = 0; i < 300; ++i) {
    std::string damaged = bytes;
    const int damages = 1 + static_cast<int>(random() % 4);
    for (int d = 0; d < damages; ++d)
      damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    // About one round in five is also cut to a length below its present one, possibly to nothing.
    if (random() % 5 == 0) damaged.resize(random() % damaged.size());
    WriteFile(path, damaged);
    CJpegTexture texture;
    std::string reason;
    switch (texture.Decode(path, nullptr, reason)) {
      case CJpegTexture::Result::Decoded:
        ++decoded;
        EXPECT_EQ(texture.rgb.size(), static_cast<size_t>(texture.width) * texture.height * 3);
        break;
      default:
        ++failed;
        EXPECT_TRUE(texture.rgb.empty());
        EXPECT_EQ(texture.width, 0);
    }
  }
  EXPECT_GT(decoded, 0);
  EXPECT_GT(failed, 0);
}
