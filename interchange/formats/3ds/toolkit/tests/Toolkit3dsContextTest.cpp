/*
 * Checks the state that the toolkit's calls share: a table of chunk files, one current file, and a
 * stack of reported errors. Opening a file enters it in the table by name and mode, and a second
 * open of the same name may reuse, move or close the record already there. The byte, word and
 * dword calls name no file, so a test must make the right one current before using them. Errors
 * add up until they are cleared, which is why a test that expects several in turn clears them in
 * between.
 */
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "interchange/base/files/KFbxStream.h"
#include "interchange/formats/3ds/toolkit/tests/Chunk3dsTestSupport.h"

namespace tds_test::context {
namespace {

using ContextTest = Toolkit3dsTest;

TEST_F(ContextTest, SameNameSameModeGivesOneRecord) {
  std::string path = Path("a.3ds");
  ChunkFile3ds* first = OpenChunkFile3ds(path.c_str(), "wb");
  ChunkFile3ds* second = OpenChunkFile3ds(path.c_str(), "wb");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(FileTableCount3ds(), 1);
  EXPECT_EQ(FindFileByName3ds(path.c_str()), first);
  EXPECT_FALSE(ErrorPending3ds());
}

TEST_F(ContextTest, WritingANameOpenForReadingMovesTheReaderAside) {
  std::string path = Path("scene.3ds");
  WriteAll(path, {1, 2, 3, 4, 5, 6});
  ChunkFile3ds* reader = OpenChunkFile3ds(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  SetCurrentFile3ds(reader);
  // Words are read low byte first, so bytes 1 and 2 give 0x0201. The position is now 2, which the
  // reader has to keep when it is moved.
  EXPECT_EQ(GetWord3ds(), 0x0201);

  // Opening for writing would empty the file under the reader, so its contents must be moved to
  // another file first.
  ChunkFile3ds* writer = OpenChunkFile3ds(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  ASSERT_FALSE(ErrorPending3ds());
  EXPECT_NE(writer, reader);
  // The reader now reads a fresh file of the same folder, from where it was.
  std::string aside = reader->name;
  EXPECT_TRUE(reader->temporary);
  EXPECT_NE(aside, path);
  EXPECT_EQ(std::filesystem::path(aside).parent_path(), std::filesystem::path(path).parent_path());
  EXPECT_EQ(ReadAll(aside), (Bytes{1, 2, 3, 4, 5, 6}));
  // The reader is made current again before reading; bytes 3 and 4 then give 0x0403, so it went on
  // at offset 2.
  SetCurrentFile3ds(reader);
  EXPECT_EQ(GetWord3ds(), 0x0403);

  SetCurrentFile3ds(writer);
  PutByte3ds(9);
  CloseChunkFile3ds(writer);
  EXPECT_EQ(ReadAll(path), Bytes{9});
  CloseChunkFile3ds(reader);
  // The file set aside is temporary and is deleted when its reader closes.
  EXPECT_FALSE(std::filesystem::exists(aside));
  EXPECT_FALSE(ErrorPending3ds());
}

TEST_F(ContextTest, ReadingANameOpenForWritingClosesTheWriter) {
  std::string path = Path("b.3ds");
  ChunkFile3ds* writer = OpenChunkFile3ds(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  SetCurrentFile3ds(writer);
  PutDword3ds(0xA1B2C3D4u);
  ChunkFile3ds* reader = OpenChunkFile3ds(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->mode, kChunkFileReads3ds);
  // The name now leads to the reader alone. The writer's record has been closed by the open, so
  // the old pointer must not be used any more.
  EXPECT_EQ(FindFileByName3ds(path.c_str()), reader);
  SetCurrentFile3ds(reader);
  EXPECT_EQ(GetDword3ds(), 0xA1B2C3D4u);  // the writer was flushed and closed
  EXPECT_FALSE(ErrorPending3ds());
}

struct ModeCase {
  const char* mode;
  uint32_t bits;  // 0: the open fails with ERR_INIT_FAILED
};

// GoogleTest finds this function through the type's namespace and uses it to show the mode string
// in messages.
void PrintTo(const ModeCase& row, std::ostream* out) { *out << '"' << row.mode << '"'; }

class OpenModeTest : public Toolkit3dsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OpenModeTest, FirstReadOrWriteLetterWins) {
  std::string path = Path("m.3ds");
  // The file has to exist, or the reading modes would fail for a different reason.
  WriteAll(path, {0});
  ChunkFile3ds* file = OpenChunkFile3ds(path.c_str(), GetParam().mode);
  if (GetParam().bits == 0) {
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(FirstError(), ERR_INIT_FAILED);
    // A mode without r or w is rejected before the file takes a slot, unlike a missing file, which
    // keeps its entry.
    EXPECT_EQ(FileTableCount3ds(), 0);
    return;
  }
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->mode, GetParam().bits);
  EXPECT_TRUE(file->stream->IsOpen());
}

// "ab" and the empty string contain neither letter. In "bw" the b is skipped, and "r+w" counts as
// reading because r comes first.
INSTANTIATE_TEST_SUITE_P(Modes, OpenModeTest,
                         ::testing::Values(ModeCase{"ab", 0}, ModeCase{"", 0}, ModeCase{"wr", kChunkFileWrites3ds},
                                           ModeCase{"rb", kChunkFileReads3ds}, ModeCase{"bw", kChunkFileWrites3ds},
                                           ModeCase{"r+w", kChunkFileReads3ds}));

TEST_F(ContextTest, MissingFileStaysRegisteredUntilClosed) {
  std::string path = Path("missing.3ds");
  EXPECT_EQ(OpenChunkFile3ds(path.c_str(), "rb"), nullptr);
  EXPECT_EQ(FirstError(), ERR_OPENING_FILE);
  EXPECT_NE(FindFileByName3ds(path.c_str()), nullptr);
  CloseAllChunkFiles3ds();
  EXPECT_EQ(FileTableCount3ds(), 0);
}

TEST_F(ContextTest, ErrorStackKeepsNineteenThenOverflows) {
  for (int i = 1; i <= 19; ++i)
    ReportError3ds(i);
  // The pointer is fetched once and used again after more reports and after the clear, so the list
  // has to stay at the same address.
  const ErrorEntry3ds* list = ErrorList3ds();
  ReportError3ds(ERR_WRITING_FILE);  // the twentieth
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(list[i].code, i + 1) << i;
  // The entry after the nineteen stays 0 and ends the list; the twentieth error goes to the
  // separate overflow entry, and the twenty-first replaces it there with N_ERRORS.
  EXPECT_EQ(list[19].code, 0);
  EXPECT_EQ(OverflowError3ds()->code, ERR_WRITING_FILE);
  ReportError3ds(ERR_NO_MEM);  // the twenty-first
  EXPECT_EQ(OverflowError3ds()->code, N_ERRORS);
  EXPECT_STREQ(OverflowError3ds()->text, "N_ERRORS: More errors were reported then could be recorded.");
  ClearErrors3ds();
  EXPECT_FALSE(ErrorPending3ds());
  EXPECT_EQ(list[0].code, 0);
  EXPECT_EQ(OverflowError3ds()->code, N_ERRORS);  // the overflow entry keeps its value
}

TEST_F(ContextTest, ReportOfCodeZeroDoesNothing) {
  ReportError3ds(0);
  EXPECT_FALSE(ErrorPending3ds());
  EXPECT_EQ(FirstError(), 0);
}

TEST_F(ContextTest, PrintErrorsNewestFirst) {
  ReportError3ds(ERR_NO_MEM);
  ReportError3ds(ERR_INVALID_ARG);
  ReportError3ds(21);  // reported by the mesh writer, no text of its own
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  PrintErrors3ds(out);
  // The stream was just written, so it must be repositioned before it can be read.
  std::rewind(out);
  char buffer[1024] = {};
  size_t got = std::fread(buffer, 1, sizeof(buffer) - 1, out);
  std::fclose(out);
  std::string expected = std::string("Unknown error code was encountered\n") + ErrorText3ds(ERR_INVALID_ARG) + "\n" +
                         "ERR_NO_MEM: Not enough memory to complete operation\n";
  EXPECT_EQ(std::string(buffer, got), expected);
}

TEST_F(ContextTest, SelectFileSlotAtCountKeepsTheCurrentFile) {
  ChunkFile3ds* a = OpenChunkFile3ds(Path("a").c_str(), "wb");
  ChunkFile3ds* b = OpenChunkFile3ds(Path("b").c_str(), "wb");
  ASSERT_TRUE(a && b);
  SetCurrentFile3ds(a);
  // The count is one past the last slot, so this selects nothing and the current file stays as it
  // was.
  SelectFileSlot3ds(FileTableCount3ds());
  EXPECT_EQ(CurrentFile3ds(), a);
  SelectFileSlot3ds(b->slot);
  EXPECT_EQ(CurrentFile3ds(), b);
  EXPECT_EQ(CurrentFileSlot3ds(), b->slot);
  // An emptied slot below count is not open either.
  uint8_t slotOfA = a->slot;
  CloseChunkFile3ds(a);
  EXPECT_FALSE(IsFileSlotOpen3ds(slotOfA));
  EXPECT_FALSE(IsFileSlotOpen3ds(kNoFileSlot3ds));
  SelectFileSlot3ds(slotOfA);
  EXPECT_EQ(CurrentFile3ds(), b);
  // The emptied slot is reused first.
  ChunkFile3ds* c = OpenChunkFile3ds(Path("c").c_str(), "wb");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->slot, slotOfA);
}

TEST_F(ContextTest, TwoHundredFiftyThirdFileIsTooMany) {
  for (int i = 0; i < kMaxChunkFiles3ds; ++i) {
    ASSERT_NE(OpenChunkFile3ds(Path("f" + std::to_string(i)).c_str(), "wb"), nullptr) << i;
  }
  EXPECT_EQ(FileTableCount3ds(), kMaxChunkFiles3ds);
  EXPECT_EQ(OpenChunkFile3ds(Path("one-too-many").c_str(), "wb"), nullptr);
  EXPECT_EQ(FirstError(), ERR_TOO_MANY_FILES);
  // A file turned away for lack of room leaves no entry under its name.
  EXPECT_EQ(FindFileByName3ds(Path("one-too-many").c_str()), nullptr);
  CloseAllChunkFiles3ds();
  EXPECT_EQ(FileTableCount3ds(), 0);
}

TEST_F(ContextTest, CurrentFileNameAndStream) {
  ChunkFile3ds* file = OpenChunkFile3ds(Path("n").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  SetCurrentFile3ds(file);
  SetCurrentFileName3ds("renamed");
  EXPECT_STREQ(CurrentFileName3ds(), "renamed");
  std::string tooLong(514, 'x');
  SetCurrentFileName3ds(tooLong.c_str());
  EXPECT_EQ(FirstError(), ERR_STRING_TOO_LONG);
  // A name that is too long is refused as a whole, not cut, so the earlier name remains.
  EXPECT_STREQ(CurrentFileName3ds(), "renamed");
  ClearErrors3ds();
  SetCurrentStream3ds(nullptr);
  EXPECT_EQ(FirstError(), ERR_INVALID_ARG);
  // The null stream was refused as well, and the file keeps the stream it was opened with.
  EXPECT_EQ(CurrentStream3ds(), file->stream);
}

}  // namespace
}  // namespace tds_test::context
