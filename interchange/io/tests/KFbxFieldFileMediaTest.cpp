// Media folders of a field file, file content embedded in fields, and its
// extraction (confined to the media folder whatever names the file holds).

#include "KitFieldFileTestSupport.h"

#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxXRefManager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace {

namespace fs = std::filesystem;

// Embeds files in the fields of scratch scenes, extracts them again and compares both the chosen
// paths and the bytes on disk. The tests share a pattern: MediaWriteBytes makes a source,
// MediaEmbedAll writes a scene through MediaCreate and closes it, then a second KFbxFieldFile
// opens that scene, selects a field by its number and extracts it. The close has to come first,
// since the reader works from the file on disk. Source bytes depend only on size and seed, so runs
// are repeatable and two seeds tell two files of the same name apart.
std::string MediaWriteBytes(const std::string& path, size_t size, unsigned seed) {
  KitBytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = (unsigned char)((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
  return path;
}

// An empty file created for writing, so that the folders have a given path.
void MediaCreate(KFbxFieldFile& file, const std::string& path, bool binary = true) {
  // Every file these tests write or read has arrays allowed before Create or Open, so the two
  // sides agree on it.
  file.SetArraysAllowed(true);
  // A fatal assertion needs a function returning void, and it leaves only this helper: after a
  // failed Create the calling test still goes on.
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
}

// Checks where the media folder goes for three states of the reference table, then the folders
// derived from the file's own path.
TEST(KFbxFieldFileMedia, MediaFolders) {
  const std::string folder = KitScratchFolder("mediafolders");
  const std::string scene = folder + "/scene.fbx";
  char hash[32];
  // The sub-folder name is a checksum of the lower-cased scene path, so the expected value has to
  // be computed from the scratch path of this run.
  std::string lower = scene;
  for (char& c : lower)
    c = char(std::tolower((unsigned char)c));
  // The inner call with Z_NULL gives Adler-32's start value, which the outer call continues over
  // the path. The text is upper-case hexadecimal without leading zeros, so its length can vary.
  std::snprintf(hash, sizeof hash, "%lX",
                adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(lower.data()), uInt(lower.size())));
  const struct {
    const char* what;
    const char* project;  // "EmbeddedFileProject" entry; null: no table
    std::string expected;
  } rows[] = {
      {"no reference table: the side folder", nullptr, scene + ".fbm/"},
      {"a table without projects: beside the file", "", folder + "/scene.fbm/"},
      {"a project folder: its hashed sub-folder", "proj", folder + "/proj/" + hash + "/scene.fbm/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    KFbxXRefManager table;
    KFbxFieldFile file;
    // A null project leaves the file without a table, while an empty one still sets a table that
    // has no project; the two give different folders, "scene.fbx.fbm/" and "scene.fbm/".
    if (row.project) {
      if (*row.project) table.AddProject(KFbxXRefManager::sEmbeddedFileProject, (folder + "/" + row.project).c_str());
      file.SetXRefTable(&table);
    }
    MediaCreate(file, scene);
    // Asked without creating, the path stays empty until the folder exists; the next call, with
    // true, creates it. Swapping the two calls would break this expectation.
    EXPECT_EQ(file.GetMediaFolderPath(false), "");
    EXPECT_EQ(file.GetMediaFolderPath(true), row.expected.c_str());
    EXPECT_TRUE(fs::is_directory(row.expected));
    EXPECT_EQ(file.GetMediaFolder(), row.expected.c_str());
    EXPECT_TRUE(file.Close());
    fs::remove_all(row.expected);
  }
  // No table is set here, so the folders below follow the first row and start from the scene's
  // full name.
  KFbxFieldFile file;
  MediaCreate(file, scene);
  // The name is cut at its dots and the last part gives no folder: "x.y.z" ends in x/y, and z is
  // checked to be absent.
  EXPECT_EQ(file.GetTemplatesFolder("x.y.z", true), (scene + ".fbm/templates/x/y/").c_str());
  EXPECT_TRUE(fs::is_directory(scene + ".fbm/templates/x/y"));
  EXPECT_FALSE(fs::exists(scene + ".fbm/templates/x/y/z"));
  // Parts are folder names, never paths.
  EXPECT_EQ(file.GetTemplatesFolder("../x.t", true), (scene + ".fbm/templates/_/_/x/").c_str());
  // As with the media folder, false only looks for the side folder and answers an empty path while
  // there is none; true then makes it.
  EXPECT_EQ(file.GetSideFolder(false, ".fbd"), "");
  EXPECT_EQ(file.GetFbdFolder(true), (scene + ".fbd/").c_str());
  EXPECT_TRUE(fs::is_directory(scene + ".fbd"));
  EXPECT_TRUE(file.Close());
}

// Writes fields "C0", "C1", ... each embedding one of the sources.
std::string MediaEmbedAll(const std::string& path, bool binary, const std::vector<std::string>& sources) {
  KFbxFieldFile file;
  MediaCreate(file, path, binary);
  // The field number is the index of the source, which is how the tests find the field belonging
  // to a source again.
  for (size_t i = 0; i < sources.size(); ++i) {
    file.BeginField(("C" + std::to_string(i)).c_str());
    EXPECT_TRUE(file.EmbedFileContent(sources[i].c_str(), nullptr)) << sources[i];
    file.EndField();
  }
  EXPECT_TRUE(file.Close()) << file.GetLastErrorText();
  return path;
}

// Runs the whole round trip in both file kinds with one source embedded twice and a different
// source that has the same file name.
TEST(KFbxFieldFileMedia, EmbeddingAndExtractionRoundTrip) {
  const std::string folder = KitScratchFolder("embedding");
  fs::create_directory(folder + "/a");
  fs::create_directory(folder + "/b");
  // 600,000 bytes exceed the raw chunk size of both kinds (524,288 binary, 2,688 ASCII), so the
  // content has to be put together from several values.
  const std::string image = MediaWriteBytes(folder + "/a/image.png", 600000, 1);
  const std::string other = MediaWriteBytes(folder + "/b/image.png", 3000, 2);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const std::string path = MediaEmbedAll(folder + (binary ? "/bin.fbx" : "/text.fbx"), binary, {image, image, other});
    if (!binary) {
      // ASCII: base64 values of at most 2,688 bytes, each after ",", a line feed and a blank.
      const std::string text = KitReadText(path);
      EXPECT_NE(text.find("C0: ,\n \""), std::string::npos);
      EXPECT_NE(text.find("C1: \n"), std::string::npos);  // embedded once
    }
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    ASSERT_TRUE(file.Open(path.c_str()));
    const std::string media = path + ".fbm/";
    std::vector<std::string> extracted;
    // The order matters: the second field has no content of its own and is answered from what the
    // first one extracted through this same file object.
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(file.SelectField(("C" + std::to_string(i)).c_str()));
      // The source goes in as the original path and comes back as the path of the extracted file,
      // so a fresh string is needed for each field.
      KString source = i == 2 ? other.c_str() : image.c_str(), relative;
      bool written = false;
      const bool ok = file.ExtractEmbeddedFile(source, relative, nullptr, &written);
      file.LeaveField();
      EXPECT_TRUE(ok) << i;
      EXPECT_EQ(written, i != 1) << i;  // the second field names a source already extracted
      extracted.push_back(source.Text());
    }
    EXPECT_TRUE(file.IsExtractingMedia());
    EXPECT_EQ(extracted[0], media + "image.png");
    EXPECT_EQ(extracted[1], media + "image.png");
    // A second file of the same name lands in sub-folder 1.
    EXPECT_EQ(extracted[2], media + "1/image.png");
    EXPECT_EQ(KitReadFile(extracted[0]), KitReadFile(image));
    EXPECT_EQ(KitReadFile(extracted[2]), KitReadFile(other));
    file.Close();
    fs::remove_all(media);
  }
}

TEST(KFbxFieldFileMedia, ExtractionKeepsAFileOfTheSameContentAndNeverReplacesAnother) {
  // The media folder already holds image.png (and 1/image.png) from an
  // earlier extraction or of the user's: the same content is used as it is,
  // other content goes to the first free numbered place and the files found
  // keep their bytes.
  const std::string folder = KitScratchFolder("changed");
  const std::string image = MediaWriteBytes(folder + "/image.png", 5000, 5);
  const std::string path = MediaEmbedAll(folder + "/scene.fbx", true, {image});
  const std::string media = path + ".fbm/";
  const std::string content = KitReadText(image);
  const std::string other = "the user's own file";
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> present;  // name in the media folder, content
    std::string extracted;
    bool written;
  } rows[] = {
      {"nothing there", {}, media + "image.png", true},
      {"the same content", {{"image.png", content}}, media + "image.png", false},
      {"other content", {{"image.png", other}}, media + "1/image.png", true},
      {"other content twice", {{"image.png", other}, {"1/image.png", other}}, media + "2/image.png", true},
      {"other, then the same", {{"image.png", other}, {"1/image.png", content}}, media + "1/image.png", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(media);
    // Sub-folder 1 is made up front because a stream does not create folders. An empty folder 1
    // must not change the result of the rows that never fill it.
    fs::create_directories(media + "1");
    for (const auto& [name, bytes] : row.present)
      std::ofstream(media + name, std::ios::binary) << bytes;
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_TRUE(file.SelectField("C0"));
    KString source = image.c_str(), relative;
    // Starts as the opposite of the expected answer, so a call that left the flag untouched would
    // fail the row.
    bool written = !row.written;
    EXPECT_TRUE(file.ExtractEmbeddedFile(source, relative, nullptr, &written));
    file.LeaveField();
    file.Close();
    EXPECT_EQ(std::string(source.Text()), row.extracted);
    EXPECT_EQ(written, row.written);
    // Wherever the file ends up, new or found, it has to hold the embedded bytes.
    EXPECT_EQ(KitReadText(row.extracted), content);
    for (const auto& [name, bytes] : row.present)
      EXPECT_EQ(KitReadText(media + name), bytes) << name;
    // No temporary file is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(media))
      EXPECT_EQ(entry.path().filename().string().rfind(".kfbxextract", 0), std::string::npos) << entry.path();
  }
  fs::remove_all(media);
}

TEST(KFbxFieldFileMedia, AsciiContentIsCutIntoRawValuesOfTheChunkSize) {
  const std::string folder = KitScratchFolder("chunks");
  const std::string image = MediaWriteBytes(folder + "/big.png", 1000000, 3);
  const std::string path = MediaEmbedAll(folder + "/big.fbx", false, {image});
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str()));
  // 2,688 is a multiple of 3, so a full value becomes 3,584 base64 characters without padding.
  EXPECT_EQ(file.GetRawChunkSize(), 2688);
  ASSERT_TRUE(file.SelectField("C0"));
  // 372 full values hold 999,936 bytes, and the last one carries the remaining 64.
  EXPECT_EQ(file.GetFieldValueCount(), 373);  // 1,000,000 / 2,688, rounded up
  KitBytes joined;
  // Each ReadRaw consumes one value, which is what ends the loop; joining the values in order must
  // give the source back.
  while (file.GetRemainingValueCount() > 0) {
    int size = 0;
    const void* bytes = file.ReadRaw(size);
    KitAppend(joined, bytes, size_t(size));
  }
  EXPECT_EQ(joined, KitReadFile(image));
  file.Close();
  KFbxFieldFile binary;
  MediaCreate(binary, folder + "/b.fbx");
  EXPECT_EQ(binary.GetRawChunkSize(), 524288);
  binary.Close();
}

// Hands ExtractEmbeddedFile names with dots, separators and an absolute path, and checks that each
// result is a plain file under the media folder.
TEST(KFbxFieldFileMedia, ExtractionNamesStayInsideTheMediaFolder) {
  const std::string folder = KitScratchFolder("hostile");
  const std::string outside = folder + "/outside";
  fs::create_directory(outside);
  std::ofstream(outside + "/x") << "keep";
  const std::string content = MediaWriteBytes(folder + "/content.bin", 100, 4);
  const std::string path = folder + "/h.fbx";
  {
    KFbxFieldFile file;
    MediaCreate(file, path);
    const std::string bytes = KitReadText(content);
    // The content is written as raw fields without any source name, so the name used in a row is
    // the one passed to the extraction.
    for (int i = 0; i < 8; ++i)
      file.WriteRawField(("C" + std::to_string(i)).c_str(), bytes.data(), int(bytes.size()));
    file.WriteRawField("Empty", "", 0);
    ASSERT_TRUE(file.Close());
  }
  const std::string media = path + ".fbm/";
  // The folder has to exist before the link can be planted in it.
  fs::create_directories(media);
  fs::create_symlink(outside + "/x", media + "planted.png");
  // The rows build on each other within one open file. Only the last path part counts, and an
  // empty, "." or ".." part becomes "_". A place taken by an earlier row is passed over even
  // though its content is the same, so the three names reduced to "_" land in "_", "1/_" and
  // "2/_".
  const struct {
    const char* name;
    std::string expected;
  } rows[] = {{"", media + "_"},
              {".", media + "1/_"},
              {"..", media + "2/_"},
              {"../x", media + "x"},
              {"/etc/x", media + "1/x"},
              {"a/b", media + "b"},
              {"..\\..\\x", media + "2/x"},
              {"planted.png", media + "1/planted.png"}};
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorText();
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(file.SelectField(("C" + std::to_string(index++)).c_str()));
    KString source = row.name, relative;
    bool written = false;
    EXPECT_TRUE(file.ExtractEmbeddedFile(source, relative, nullptr, &written));
    file.LeaveField();
    EXPECT_TRUE(written);
    EXPECT_EQ(std::string(source.Text()), row.expected);
    EXPECT_FALSE(fs::is_symlink(row.expected));
    EXPECT_EQ(KitReadFile(row.expected), KitReadFile(content));
  }
  // The link was neither followed nor replaced.
  EXPECT_TRUE(fs::is_symlink(media + "planted.png"));
  EXPECT_EQ(KitReadText(outside + "/x"), "keep");
  // This is where "../x" would end up if it were simply appended to the media folder.
  EXPECT_FALSE(fs::exists(folder + "/x"));
  // Empty content: nothing is left.
  ASSERT_TRUE(file.SelectField("Empty"));
  KString source = "empty.png", relative;
  // Zero bytes count as a failed extraction, and the caller may pass null for the written flag.
  EXPECT_FALSE(file.ExtractEmbeddedFile(source, relative, nullptr, nullptr));
  EXPECT_FALSE(fs::exists(media + "empty.png"));
  file.Close();
}

}  // namespace
