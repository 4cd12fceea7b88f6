/*
 * Writes tar-like archives with CdnPackFile, plain or gzip-compressed, and checks them byte by
 * byte, with the system's tar and by extracting them again. Other archives are built by hand or
 * damaged on purpose to pin down what Extract must refuse and what it may leave on disk. The tests
 * work in a scratch folder and usually run the same way: fill it with files, Add them, Write, then
 * Extract into a fresh target folder. Where a test reads GetFiles after an extraction, it passed
 * true as Extract's last argument.
 */
#include "framework/CdnFileStream.h"
#include "framework/CdnPackFile.h"
#include "framework/tests/CdnRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using runtime_test::Bytes;
using runtime_test::ReadFile;
using runtime_test::ScratchDir;
using runtime_test::Shell;
using runtime_test::WriteFile;

namespace {

// One header block as a hostile or foreign archive may hold it.
std::string Header(const std::string& name, std::size_t size, char type = '0', const std::string& linkName = "") {
  // Builds a header of 512 bytes, zero wherever no field is written. Names and link targets are
  // cut at their 100-byte fields, and the size is written as eleven octal digits, so 1000 becomes
  // 00000001750.
  CdnPackFile::Block h{};
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  std::snprintf(reinterpret_cast<char*>(&h[100]), 8, "%07o", 0644);
  std::snprintf(reinterpret_cast<char*>(&h[124]), 12, "%011zo", size);
  h[156] = static_cast<unsigned char>(type);
  std::memcpy(&h[157], linkName.data(), std::min<std::size_t>(linkName.size(), 100));
  // The checksum comes last because it covers the other fields. Its own eight bytes count as
  // spaces, so their content at this moment doesn't matter.
  std::snprintf(reinterpret_cast<char*>(&h[148]), 8, "%06o", PackHeaderChecksum(h));
  return std::string(reinterpret_cast<const char*>(h.data()), h.size());
}

// Fills data up to a whole number of 512-byte blocks: 4 bytes get 508 zeros. The outer modulo
// keeps 512 bytes, or none, from gaining a full extra block.
std::string Padded(const std::string& data) { return data + std::string((512 - data.size() % 512) % 512, '\0'); }

// Two zero blocks, whereas CdnPackFile's own archives end with one.
const std::string kEnd(1024, '\0');

// Keeps the shell from interpreting spaces and wildcards. The text itself must not contain a
// single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(CdnPackFile, PlainLayoutOfOneFile) {
  ScratchDir dir;
  const std::string data = Bytes(1000);
  WriteFile(dir / "mesh.obj", data);
  CdnPackFile pack;
  // Add reports the full path on stdout, so capturing has to start before the call.
  testing::internal::CaptureStdout();
  pack.Add(dir / "mesh.obj");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CdnPackFile: Add " + (dir / "mesh.obj") + "\n");
  ASSERT_TRUE(pack.Write(dir / "out.kpi", false));
  const std::string archive = ReadFile(dir / "out.kpi");
  // One header block, two data blocks for the 1000 bytes and one end block: 4 * 512 = 2048.
  ASSERT_EQ(archive.size(), 2048u);
  EXPECT_EQ(archive.substr(0, 9), std::string("mesh.obj\0", 9));
  // Mode, owner and group fields stay zero.
  EXPECT_EQ(archive.substr(100, 24), std::string(24, '\0'));
  // 1000 is 1750 in octal, padded on the left with spaces rather than zeros and closed by a zero
  // byte.
  EXPECT_EQ(archive.substr(124, 12), std::string("       1750\0", 12));
  // The modification time stays zero too, so equal input gives equal archives and tar lists the
  // files as of 1970-01-01.
  EXPECT_EQ(archive.substr(136, 12), std::string(12, '\0'));
  CdnPackFile::Block header{};
  std::memcpy(header.data(), archive.data(), 512);
  char checksum[9] = {};
  // The sum can be recomputed from the finished header, because the stored checksum field counts
  // as spaces whatever it holds. The field is six space-padded digits, a space and a zero byte.
  std::snprintf(checksum, sizeof checksum, "%6o ", PackHeaderChecksum(header));
  EXPECT_EQ(archive.substr(148, 8), std::string(checksum, 7) + '\0');
  // From the type byte at 156 to the end of the header everything is zero; a regular file has type
  // zero here, not the digit '0'.
  EXPECT_EQ(archive.substr(156, 356), std::string(356, '\0'));
  EXPECT_EQ(archive.substr(512, 1000), data);
  // 24 bytes of padding after the data, 1512 to 1535, followed by the end block of 512.
  EXPECT_EQ(archive.substr(1512, 536), std::string(536, '\0'));
}

TEST(CdnPackFile, BlockCountsSkipsAndTarListing) {
  ScratchDir dir;
  WriteFile(dir / "a512.bin", Bytes(512, 2));
  WriteFile(dir / "b513.bin", Bytes(513, 3));
  WriteFile(dir / "empty.bin", "");
  std::filesystem::create_directory(dir / "folder");
  // 99 bytes is the longest name that still leaves room for a closing zero in the 100-byte field.
  const std::string longName(99, 'n');
  WriteFile(dir / longName, Bytes(10, 4));
  CdnPackFile pack;
  // Only the first two names give entries. The empty file, the absent one and the folder are
  // passed over, and Write still succeeds.
  for (const char* name : {"a512.bin", "b513.bin", "empty.bin", "missing.bin", "folder"})
    pack.Add(dir / name);
  pack.Add(dir / longName);
  ASSERT_TRUE(pack.Write(dir / "out.tar", false));
  // header+1, header+2, header+1, end
  EXPECT_EQ(std::filesystem::file_size(dir / "out.tar"), 512u * (2 + 3 + 2 + 1));
  ASSERT_EQ(Shell("tar -tvf " + Quote(dir / "out.tar") + " > " + Quote(dir / "list") + " 2>/dev/null"), 0);
  const std::string list = ReadFile(dir / "list");
  EXPECT_NE(list.find(" 512 1970-01-01 00:00 a512.bin\n"), std::string::npos) << list;
  EXPECT_NE(list.find(" 513 1970-01-01 00:00 b513.bin\n"), std::string::npos) << list;
  EXPECT_NE(list.find(" 10 1970-01-01 00:00 " + longName + "\n"), std::string::npos) << list;
  // Three lines prove that the skipped names left no header behind.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 3);
  // GNU tar extracts it byte for byte, plain and compressed.
  ASSERT_TRUE(pack.Write(dir / "out.tgz", true));
  // Reading an archive, tar recognizes gzip by itself, so one command serves both. The folder is
  // made anew each time, so that files from the first archive can't satisfy the check of the
  // second.
  for (const char* archive : {"out.tar", "out.tgz"}) {
    std::filesystem::create_directory(dir / "x");
    ASSERT_EQ(Shell("tar -xf " + Quote(dir / archive) + " -C " + Quote(dir / "x") + " 2>/dev/null"), 0);
    EXPECT_EQ(ReadFile(dir / "x/b513.bin"), Bytes(513, 3)) << archive;
    std::filesystem::remove_all(dir / "x");
  }
  // An archive of nothing holds just the end block.
  CdnPackFile nothing;
  nothing.Add(dir / "empty.bin");
  nothing.Add(dir / "missing.bin");
  ASSERT_TRUE(nothing.Write(dir / "none.tar", false));
  EXPECT_EQ(ReadFile(dir / "none.tar"), std::string(512, '\0'));
}

// A name of 100 bytes would fill its field with no closing zero. Write then returns false but
// still stores the files that fit, so a caller can get a usable archive together with a failure.
TEST(CdnPackFile, NamesThatDoNotFitAreRefusedNotTruncated) {
  ScratchDir dir;
  const std::string name100(100, 'l');
  WriteFile(dir / name100, "too long");
  WriteFile(dir / "ok.bin", "fine");
  CdnPackFile pack;
  pack.Add(dir / name100);
  pack.Add(dir / "ok.bin");
  EXPECT_FALSE(pack.Write(dir / "out.tar", false));
  CdnPackFile back;
  ASSERT_TRUE(std::filesystem::create_directory(dir / "x"));
  EXPECT_TRUE(back.Extract(dir / "out.tar", dir / "x", false, true));
  ASSERT_EQ(back.GetFiles().size(), 1u);
  // GetFiles holds the full path of what was written, target folder included, not the name stored
  // in the archive.
  EXPECT_EQ(back.GetFiles()[0], dir / "x/ok.bin");
  EXPECT_EQ(ReadFile(dir / "x/ok.bin"), "fine");
}

TEST(CdnPackFile, NonAsciiNamesRoundTripAndListWithTar) {
  ScratchDir dir;
  std::string name;
  // Read as signed chars the two bytes are -61 and -87, so 30 accents add -4440, more than the
  // other fields make up for. The name is only 64 bytes long, well within its field.
  for (int i = 0; i < 30; ++i)
    name += "\xc3\xa9";  // signed header sum below zero
  name += ".jpg";
  WriteFile(dir / name, "accents");
  CdnPackFile pack;
  pack.Add(dir / name);
  ASSERT_TRUE(pack.Write(dir / "out.tar", false));
  // The external tar has to accept the header whose signed sum is negative; the extraction below
  // shows that CdnPackFile reads it back as well.
  EXPECT_EQ(Shell("tar -tf " + Quote(dir / "out.tar") + " > /dev/null 2>&1"), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir / "x"));
  ASSERT_TRUE(pack.Extract(dir / "out.tar", dir / "x", false, false));
  EXPECT_EQ(ReadFile(dir / ("x/" + name)), "accents");
}

TEST(CdnPackFile, RoundTripPlainAndCompressed) {
  ScratchDir dir;
  // The sizes cover a partly filled last block, an exact block, a file of many blocks and a single
  // byte.
  const std::vector<std::pair<std::string, std::string>> files = {{"tex.obj", Bytes(1000, 1)},
                                                                  {"tex0.jpg", Bytes(512, 2)},
                                                                  {"tex1.jpg", Bytes(70001, 3)},
                                                                  {"tex.mtl", Bytes(1, 4)}};
  for (const auto& [name, data] : files)
    WriteFile(dir / name, data);
  for (bool compressed : {false, true}) {
    CdnPackFile pack;
    pack.Add(dir / "tex.obj");
    // The pattern takes tex0.jpg and tex1.jpg but neither tex.obj nor tex.mtl, which is why the
    // count below matches the list without duplicates.
    ASSERT_TRUE(pack.AddPattern(dir / "tex*.jpg"));
    pack.Add(dir / "tex.mtl");
    ASSERT_TRUE(pack.Write(dir / "out.kpi", compressed));
    // Separate targets, so that the compressed round can't pass on files left by the plain one.
    const std::string target = dir / (compressed ? "gz" : "plain");
    std::filesystem::create_directory(target);
    CdnPackFile back;
    ASSERT_TRUE(back.Extract(dir / "out.kpi", target, compressed, true));
    EXPECT_EQ(back.GetFiles().size(), files.size());
    for (const auto& [name, data] : files)
      EXPECT_EQ(ReadFile(target + "/" + name), data) << name;
  }
  CdnPackFile none;
  // A pattern without a match is reported as false and adds nothing.
  EXPECT_FALSE(none.AddPattern(dir / "nothing*.xyz"));
  EXPECT_TRUE(none.GetFiles().empty());
}

TEST(CdnPackFile, ExtractsArchivesMadeByTarV7) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "src");
  // Unlike Add, which skips empty files, Extract must create them when another program has stored
  // one.
  const std::vector<std::pair<std::string, std::string>> files = {{"empty.txt", ""},
                                                                  {"a.bin", Bytes(1000, 7)},
                                                                  {"b.bin", Bytes(512, 8)},
                                                                  {"c.bin", Bytes(513, 9)},
                                                                  {std::string(99, 'm'), Bytes(3, 10)},
                                                                  {"d.bin", Bytes(20000, 11)}};
  std::string names;
  for (const auto& [name, data] : files) {
    WriteFile(dir / ("src/" + name), data);
    names.append(" ").append(Quote(name));
  }
  // Changing into the folder first makes tar store bare names. With a path in front the entries
  // would be refused, as an entry in a subfolder is.
  ASSERT_EQ(Shell("cd " + Quote(dir / "src") + " && tar --format=v7 -cf ../v7.tar" + names), 0);
  ASSERT_EQ(Shell("gzip -9 -c " + Quote(dir / "v7.tar") + " > " + Quote(dir / "v7.tar.gz")), 0);
  for (const auto& [archive, compressed] :
       std::vector<std::pair<std::string, bool>>{{"v7.tar", false}, {"v7.tar.gz", true}}) {
    const std::string target = dir / ("out-" + archive);
    std::filesystem::create_directory(target);
    CdnPackFile pack;
    ASSERT_TRUE(pack.Extract(dir / archive, target, compressed, true)) << archive;
    EXPECT_EQ(pack.GetFiles().size(), files.size());
    for (const auto& [name, data] : files) {
      // Checked apart from the content, since comparing with an empty string says little about
      // whether empty.txt exists.
      ASSERT_TRUE(std::filesystem::is_regular_file(target + "/" + name)) << name;
      EXPECT_EQ(ReadFile(target + "/" + name), data) << archive << " " << name;
    }
  }
}

TEST(CdnPackFile, CutOffOrDamagedArchivesFail) {
  ScratchDir dir;
  WriteFile(dir / "a.bin", Bytes(1500, 1));
  WriteFile(dir / "b.bin", Bytes(700, 2));
  CdnPackFile pack;
  pack.Add(dir / "a.bin");
  pack.Add(dir / "b.bin");
  ASSERT_TRUE(pack.Write(dir / "good.tar", false));
  ASSERT_TRUE(pack.Write(dir / "good.tgz", true));
  // The header of a.bin is at 0 and its data at 512 to 2047; the header of b.bin is at 2048 and
  // its data starts at 2560. The cuts below rely on these offsets.
  const std::string tar = ReadFile(dir / "good.tar");  // 512*(1+3+1+2+1)
  const std::string tgz = ReadFile(dir / "good.tgz");
  std::string badSum = tar;
  // Offset 10 lies behind the closing zero of "a.bin", so the name still reads the same and only
  // the sum gives the change away.
  badSum[10] = 'x';
  std::string badSize = tar;
  // Offset 130 is inside the size field, where 9 is not an octal digit. The stored checksum is
  // left as it was.
  badSize[130] = '9';
  // "mid-data" keeps one of a.bin's three data blocks; "mid-header" keeps all of a.bin and 100
  // bytes of the next header. "gz-no-trailer" loses only the last four bytes of the gzip trailer,
  // so all file data is there and Extract must fail all the same.
  const struct {
    const char* name;
    std::string bytes;
    bool compressed;
  } cases[] = {
      {"mid-data", tar.substr(0, 1024), false},
      {"mid-header", tar.substr(0, 2048 + 100), false},
      {"bad-checksum", badSum, false},
      {"bad-size-digit", badSize, false},
      {"gz-cut", tgz.substr(0, tgz.size() / 2), true},
      {"gz-no-trailer", tgz.substr(0, tgz.size() - 4), true},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "case", c.bytes);
    const std::string target = dir / (std::string("t-") + c.name);
    std::filesystem::create_directory(target);
    CdnPackFile back;
    EXPECT_FALSE(back.Extract(dir / "case", target, c.compressed, true)) << c.name;
    // No half-written file under its final name, no leftovers.
    for (const auto& entry : std::filesystem::directory_iterator(target)) {
      // Files completed before the damage may stay, so a failed Extract doesn't mean an empty
      // folder. What is there must be whole and carry one of the two names, which also rules out
      // temporary files.
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "a.bin" || name == "b.bin") << c.name << ": " << name;
      const std::string expected = name == "a.bin" ? Bytes(1500, 1) : Bytes(700, 2);
      EXPECT_EQ(ReadFile(entry.path().string()), expected) << c.name << ": " << name;
    }
  }
  CdnPackFile missing;
  EXPECT_FALSE(missing.Extract(dir / "nothing.tar", dir.path(), false, false));
}

// An archive that ends after a whole entry, without its end block, stops
// there as at the end block, every file it holds extracted.
TEST(CdnPackFile, AnArchiveWithoutItsEndBlockExtractsAllItHolds) {
  ScratchDir dir;
  WriteFile(dir / "a.bin", Bytes(1500, 1));
  WriteFile(dir / "b.bin", Bytes(700, 2));
  CdnPackFile pack;
  pack.Add(dir / "a.bin");
  pack.Add(dir / "b.bin");
  ASSERT_TRUE(pack.Write(dir / "good.tar", false));
  const std::string tar = ReadFile(dir / "good.tar");  // 512*(1+3+1+2+1)
  // The cuts at 512 bytes from the end and at 2048 fall between entries only with this exact
  // layout.
  ASSERT_EQ(tar.size(), 512u * 8);
  // The same bytes gzip-compressed, as the compressed form reads them.
  const auto compressed = [&](const std::string& bytes) {
    const std::string path = dir / "compressed";
    CdnOutputStream out;
    EXPECT_TRUE(out.Open(path, true));
    EXPECT_TRUE(out.Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(out.Close());
    return ReadFile(path);
  };
  const struct {
    const char* name;
    std::string bytes;
    bool compressed;
    std::vector<std::string> files;
  } cases[] = {
      {"no-end-block", tar.substr(0, tar.size() - 512), false, {"a.bin", "b.bin"}},
      {"only-first-entry", tar.substr(0, 2048), false, {"a.bin"}},
      {"nothing", "", false, {}},
      {"gz-no-end-block", compressed(tar.substr(0, tar.size() - 512)), true, {"a.bin", "b.bin"}},
      {"gz-only-first-entry", compressed(tar.substr(0, 2048)), true, {"a.bin"}},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "case", c.bytes);
    const std::string target = dir / (std::string("t-") + c.name);
    std::filesystem::create_directory(target);
    CdnPackFile back;
    EXPECT_TRUE(back.Extract(dir / "case", target, c.compressed, true)) << c.name;
    std::vector<std::string> expected;
    for (const std::string& name : c.files)
      expected.push_back(target + "/" + name);
    // Compares order as well as content: files are listed in the order of their entries.
    EXPECT_EQ(back.GetFiles(), expected) << c.name;
    for (const std::string& name : c.files)
      EXPECT_EQ(ReadFile(target + "/" + name), name == "a.bin" ? Bytes(1500, 1) : Bytes(700, 2)) << c.name;
    // Counts everything in the target, so a leftover temporary file would show up as one too many.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(target))
      ++count;
    EXPECT_EQ(count, c.files.size()) << c.name;
  }
}

// The headers carry matching checksums, so it is the name or the entry type that gets them
// refused. Even a harmless subfolder is refused: Extract writes files directly into the target and
// nowhere else. The symlink case would first plant a link and then write through it. In the
// long-name case the real name is the data of the first entry, 10 characters plus a closing zero,
// hence size 11.
TEST(CdnPackFile, EntriesThatWouldLeaveTheFolderAreRefused) {
  ScratchDir dir;
  // Next to the target folders, so "../outside" seen from a target resolves to exactly this path.
  const std::string outside = dir / "outside";
  const struct {
    const char* name;
    std::string archive;
  } cases[] = {
      {"dot-dot", Header("../outside", 4) + Padded("evil") + kEnd},
      {"dot-dot-deeper", Header("x/../../outside", 4) + Padded("evil") + kEnd},
      {"absolute", Header(outside, 4) + Padded("evil") + kEnd},
      {"subfolder", Header("sub/file", 4) + Padded("evil") + kEnd},
      {"backslash", Header("..\\outside", 4) + Padded("evil") + kEnd},
      {"only-dots", Header("..", 4) + Padded("evil") + kEnd},
      {"symlink", Header("link", 0, '2', outside) + Header("link", 4) + Padded("evil") + kEnd},
      {"hardlink", Header("hard", 0, '1', outside) + kEnd},
      {"directory", Header("dir", 0, '5') + kEnd},
      {"gnu-long-name",
       Header("././@LongLink", 11, 'L') + Padded("../outside") + Header("x", 4) + Padded("evil") + kEnd},
  };
  for (const auto& c : cases) {
    const std::string target = dir / (std::string("t-") + c.name);
    std::filesystem::create_directories(target);
    WriteFile(dir / "evil.tar", c.archive);
    CdnPackFile pack;
    EXPECT_FALSE(pack.Extract(dir / "evil.tar", target, false, true)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(outside)) << c.name;
    // The refusal must also leave nothing inside the target, neither a link nor a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(target)) << c.name;
    EXPECT_TRUE(pack.GetFiles().empty()) << c.name;
  }
  // A link that tar itself stored is refused too.
  ASSERT_EQ(symlink(outside.c_str(), (dir / "lnk").c_str()), 0);
  ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && tar --format=v7 -cf l.tar lnk"), 0);
  std::filesystem::create_directory(dir / "t-tar-link");
  CdnPackFile pack;
  EXPECT_FALSE(pack.Extract(dir / "l.tar", dir / "t-tar-link", false, false));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "t-tar-link"));
}

TEST(CdnPackFile, AnExistingLinkInTheFolderIsReplacedNotFollowed) {
  ScratchDir dir;
  const std::string outside = dir / "outside.txt";
  WriteFile(outside, "untouched");
  std::filesystem::create_directory(dir / "t");
  // Opening t/tex.obj for writing in the usual way would follow this link and overwrite
  // outside.txt. The checks below require that the link is replaced by a regular file.
  ASSERT_EQ(symlink(outside.c_str(), (dir / "t/tex.obj").c_str()), 0);
  WriteFile(dir / "t.tar", Header("tex.obj", 5) + Padded("fresh") + kEnd);
  CdnPackFile pack;
  ASSERT_TRUE(pack.Extract(dir / "t.tar", dir / "t", false, false));
  EXPECT_EQ(ReadFile(outside), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "t/tex.obj"));
  EXPECT_EQ(ReadFile(dir / "t/tex.obj"), "fresh");
}

TEST(CdnPackFile, WriteFailuresAreReported) {
  ScratchDir dir;
  WriteFile(dir / "a.bin", Bytes(5000));
  CdnPackFile pack;
  pack.Add(dir / "a.bin");
  // On Linux /dev/full opens normally but fails writes as if the disk were full. Small output may
  // sit in a buffer until it is flushed, so Write can't report success before the flush and close
  // have worked.
  EXPECT_FALSE(pack.Write("/dev/full", false));
  EXPECT_FALSE(pack.Write("/dev/full", true));
  EXPECT_FALSE(pack.Write(dir / "no/such/folder/out.tar", false));
  // An archive of only the end block still has to reach the disk.
  CdnPackFile empty;
  EXPECT_FALSE(empty.Write("/dev/full", false));
}

TEST(CdnPackFile, ChecksumCountsBytesAsSigned) {
  CdnPackFile::Block h{};
  // One plain byte and two above 127. Unsigned they are 97, 233 and 255; signed 97, -23 and -1.
  // With 256 for the checksum field that makes 841 against 329, a difference of 2 * 256.
  std::memcpy(h.data(), "a\xe9\xff", 3);
  int unsignedSum = 0;
  for (std::size_t i = 0; i < h.size(); ++i)
    unsignedSum += (i >= 148 && i < 156) ? 32 : h[i];
  EXPECT_EQ(PackHeaderChecksum(h), unsignedSum - 2 * 256);
  // Takes a number whose decimal digits are to be read as octal: 1750 gives 1*512 + 7*64 + 5*8 =
  // 1000.
  EXPECT_EQ(OctalDigitsValue(1750), 1000);
  EXPECT_EQ(OctalDigitsValue(0), 0);
  // Eleven sevens, the most the size field can hold, are 8^11 - 1 and need more than 32 bits.
  EXPECT_EQ(OctalDigitsValue(77777777777LL), 8589934591LL);
  // Other tar programs sum bytes as unsigned: accepted; any other sum is not.
  ScratchDir dir;
  std::string header = Header("u\xe9.bin", 2);
  CdnPackFile::Block raw{};
  std::memcpy(raw.data(), header.data(), raw.size());
  int unsignedOwn = 0;
  for (std::size_t i = 0; i < raw.size(); ++i)
    unsignedOwn += (i >= 148 && i < 156) ? 32 : raw[i];
  // The name has one byte above 127, so the signed sum is 256 lower than the unsigned one. Adding
  // 1 matches neither.
  for (const auto& [sum, accepted] : {std::pair{unsignedOwn, true}, std::pair{unsignedOwn + 1, false}}) {
    char field[16] = {};
    std::snprintf(field, sizeof field, "%06o", static_cast<unsigned>(sum) & 0777777u);
    // Six digits and a zero byte. The mask above limits the value to six octal digits, so the text
    // fits.
    std::memcpy(header.data() + 148, field, 7);
    WriteFile(dir / "sum.tar", header + Padded("hi") + kEnd);
    CdnPackFile pack;
    EXPECT_EQ(pack.Extract(dir / "sum.tar", dir.path(), false, false), accepted) << sum;
  }
}

// Damages a good archive in 300 random ways. Extract may succeed or fail, so its result is
// ignored; what counts is where files end up and what is left over.
TEST(CdnPackFile, MangledArchivesNeverWriteOutsideTheFolder) {
  ScratchDir dir;
  WriteFile(dir / "a.bin", Bytes(700, 1));
  WriteFile(dir / "b.bin", Bytes(1, 2));
  WriteFile(dir / "c.bin", Bytes(1024, 3));
  CdnPackFile pack;
  for (const char* name : {"a.bin", "b.bin", "c.bin"})
    pack.Add(dir / name);
  ASSERT_TRUE(pack.Write(dir / "good.tar", false));
  const std::string good = ReadFile(dir / "good.tar");
  std::filesystem::create_directory(dir / "jail");
  // A fixed seed makes the engine deliver the same sequence in every run, so a reported round
  // number can be looked into again.
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    const int edits = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int e = 0; e < edits; ++e) {
      // a.bin takes a header and two data blocks, so the header of b.bin starts at 1536. The
      // offset falls in one of the two headers or in the block after it.
      const std::size_t at =
          std::uniform_int_distribution<std::size_t>(0, 1023)(rng) + (rng() % 2 ? 0 : 1536);  // the first two headers
      // The literal is split because a hex escape takes in all hex digits that follow; joined,
      // "\x8012" would be one escape. Subtracting 1 from the size below leaves out the closing
      // zero.
      static const char kPool[] =
          "/\\.0 7\xff\x80"
          "12";
      bytes[at % bytes.size()] = kPool[rng() % (sizeof kPool - 1)];
    }
    if (rng() % 3 == 0) {
      static const char* kPieces[] = {"../", "..", "/", "./", "../../", "..\\"};
      const std::string piece = kPieces[rng() % 6];
      const std::size_t at = (rng() % 2 ? 0 : 1536) + rng() % 6;
      // Replaces as many bytes as it inserts, so the later blocks keep their offsets. The start is
      // within the first six bytes of a name.
      bytes.replace(at, piece.size(), piece);
    }
    // Mostly with valid checksums, so that the names and sizes get parsed.
    if (rng() % 4 != 0)
      for (std::size_t at : {std::size_t{0}, std::size_t{1536}}) {
        // Has to follow the edits, which the sum must cover, and precede the shortening below,
        // after which 512 bytes at 1536 might no longer exist.
        CdnPackFile::Block h{};
        std::memcpy(h.data(), bytes.data() + at, h.size());
        char sum[8] = {};
        std::snprintf(sum, sizeof sum, "%06o", static_cast<unsigned>(PackHeaderChecksum(h)) & 0777777u);
        std::memcpy(bytes.data() + at + 148, sum, 7);
      }
    if (rng() % 4 == 0) bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
    WriteFile(dir / "m.tar", bytes);
    const std::string target = dir / "jail/t";
    std::filesystem::create_directory(target);
    CdnPackFile back;
    back.Extract(dir / "m.tar", target, rng() % 2 == 0, true);
    for (const std::string& written : back.GetFiles())
      EXPECT_EQ(std::filesystem::path(written).parent_path(), target) << round;
    // A file that climbed one level would land here, beside t.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "jail"))
      ASSERT_EQ(entry.path().filename(), "t") << round;
    for (const auto& entry : std::filesystem::directory_iterator(target)) {
      ASSERT_TRUE(entry.is_regular_file()) << round;
      // rfind from position 0 finds only a match at the very start, so this means that no name
      // begins with .cdnpack.
      ASSERT_NE(entry.path().filename().string().rfind(".cdnpack", 0), 0u) << round;
    }
    // The next round creates the folder again and must find nothing from this one.
    std::filesystem::remove_all(target);
  }
}
