// The loaded message table against tests/data/catalog.tsv, which the generator
// writes beside CatalogTexts.cpp in a different escaping and which is read
// here by a parser of its own.
#include "catalog/CatalogTexts.h"
#include "catalog/generated/CatalogIds.h"
#include "catalog/DefaultMessages.h"
#include "framework/CdnLabel.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnString.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTranslator>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace zp;

namespace {

struct Row {
  std::int32_t id;
  std::string text;  // UTF-8
};

// Lines "id<TAB>text" with \n, \t and \\ escapes; "#" starts a comment line.
std::vector<Row> ReadCatalogFile() {
  // Binary mode keeps the bytes as they are, so the texts are compared without any line end
  // translation by the platform.
  std::ifstream in(DN_TEST_DATA_DIR "/catalog.tsv", std::ios::binary);
  EXPECT_TRUE(in) << "cannot open catalog.tsv";
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    // Only a "#" in the first column marks a comment. Texts that begin with "#" are unaffected,
    // because their lines begin with the id.
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    Row row{};
    const auto [end, ec] = std::from_chars(line.data(), line.data() + tab, row.id);
    if (tab == std::string::npos || ec != std::errc() || end != line.data() + tab) {
      ADD_FAILURE() << "bad line: " << line;
      continue;
    }
    // Starts just after the first tab, so a line that ends there gives an entry with an empty
    // text.
    for (std::size_t i = tab + 1; i < line.size(); ++i) {
      if (line[i] != '\\') {
        row.text += line[i];
        continue;
      }
      // The increment consumes the escaped character together with its backslash. An escaped
      // backslash followed by "n" therefore decodes to a backslash and the letter n, not to a line
      // feed. A lone backslash at the end of the line yields a zero character and ends in the
      // failure branch.
      const char next = i + 1 < line.size() ? line[++i] : '\0';
      if (next == 'n')
        row.text += '\n';
      else if (next == 't')
        row.text += '\t';
      else if (next == '\\')
        row.text += '\\';
      else
        ADD_FAILURE() << "bad escape in line: " << line;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The fixture loads the messages before each test into the one message server that the tests
// share. Text and Has read from that server, whereas CatalogEntries gives the generated array, so
// a test can check either side or compare the two.
class DefaultMessagesTest : public ::testing::Test {
protected:
  void SetUp() override { LoadDefaultMessages(); }

  static CdnString Text(std::int32_t id) { return CdnMessageServer::Instance().GetMessage(id); }
  // Has tells an entry with an empty text from an absent one, which Text cannot, since it gives an
  // empty string for both.
  static bool Has(std::int32_t id) {
    CdnString out;
    return CdnMessageServer::Instance().Lookup(id, out);
  }
};

// Compares three things for each row: the generated array at the same position, the file row, and
// the text stored in the server converted back to UTF-8. The array must therefore have the order
// of the file as well as its content.
TEST_F(DefaultMessagesTest, TableHoldsEveryEntryOfTheCatalogFile) {
  const std::vector<Row> rows = ReadCatalogFile();
  const auto entries = CatalogEntries();
  // Both counts are fatal checks, because the loop indexes the two sequences with the same i. An
  // added or removed catalog entry needs this number changed, and the group counts and total
  // further down as well.
  ASSERT_EQ(rows.size(), 991u);
  ASSERT_EQ(entries.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(entries[i].id, rows[i].id);
    EXPECT_EQ(std::string(entries[i].text), rows[i].text);
    CdnString stored;
    ASSERT_TRUE(CdnMessageServer::Instance().Lookup(rows[i].id, stored));
    EXPECT_EQ(stored.ToUtf8(), rows[i].text);
  }
}

// The strict comparison of neighbours rules out repeated ids as well as wrong order. Starting at 1
// keeps i - 1 in range, and an empty or single-entry table runs no comparison at all.
TEST_F(DefaultMessagesTest, EntriesAscendWithoutRepeatedIds) {
  const auto entries = CatalogEntries();
  for (std::size_t i = 1; i < entries.size(); ++i)
    EXPECT_LT(entries[i - 1].id, entries[i].id) << "at index " << i;
}

// The id groups with their entry counts; ids between them have no entry.
TEST_F(DefaultMessagesTest, IdGroupsHoldTheirNumberOfEntries) {
  // Both bounds are inclusive, and count may be smaller than the span. For example, 1000000 to
  // 1000020 spans 21 ids but holds 19 entries, so two ids inside that group are unused.
  struct Group {
    std::int32_t first, last;
    int count;
  };
  static const Group kGroups[] = {
      {100000, 100047, 48},     {150001, 150005, 5},     {200000, 200031, 32},     {201000, 201054, 52},
      {202000, 206010, 45},     {208000, 211016, 37},    {212000, 215008, 16},     {1000000, 1000020, 19},
      {2000000, 2000058, 59},   {4000000, 4000029, 29},  {8000000, 8000230, 216},  {8001000, 8001079, 80},
      {8002000, 8007063, 260},  {8100003, 8100003, 1},   {9000000, 9000035, 36},   {14000007, 14000016, 10},
      {15000000, 15000017, 18}, {15100100, 15100102, 3}, {15200100, 15200117, 18}, {16000000, 16000103, 7},
  };
  int total = 0;
  // Probes every id of the span in the server, so a gap that gets filled is noticed just like an
  // entry that gets lost. The groups do not overlap, hence no id is counted twice in the total.
  for (const Group& g : kGroups) {
    int found = 0;
    for (std::int32_t id = g.first; id <= g.last; ++id)
      found += Has(id) ? 1 : 0;
    EXPECT_EQ(found, g.count) << "group " << g.first << "-" << g.last;
    total += g.count;
  }
  EXPECT_EQ(total, 991);
  // The opposite direction: the counts above cannot see an entry that lies between two groups, so
  // each generated id is also looked up in the group list.
  for (const CdnCatalogEntry& e : CatalogEntries()) {
    bool inGroup = false;
    for (const Group& g : kGroups)
      inGroup = inGroup || (e.id >= g.first && e.id <= g.last);
    EXPECT_TRUE(inGroup) << e.id << " lies outside every group";
  }
}

// Loading must keep the markers inside a text: "&" before a letter, the line feeds between
// segments, the tab before a shortcut and placeholders such as %d. Splitting them off is left to
// CdnLabel, which the later tests cover.
TEST_F(DefaultMessagesTest, TextsAreStoredAsWritten) {
  static const std::pair<std::int32_t, const char16_t*> kCases[] = {
      {100008, u"&New\nCreate a new document\nNew"},
      {100013, u"Recent File\nOpen this document"},
      {100046, u"&Delete\nErase the selection\nErase"},
      {1000016, u"Cannot find the file %s\nPlease reinstall the application."},
      {8000007, u"#\n\nStep 1: Start a project"},
      {15100100, u"&Hide\tCtrl+H"},
      {15100101, u"S&how\tCtrl+H"},
      {15100102, u"Show &only selected\tCtrl+Shift+H"},
      {4000016, u"0\u00B0"},
      {4000017, u"90\u00B0 CW"},
      {4000018, u"90\u00B0 CCW"},
      {4000019, u"180\u00B0"},
      {8000000, u"Facetor\u00AE documents"},
      {8007031, u"Export to Elmira\u2122"},
      {14000009, u"%d.%d.%d (Build %d)"},
      {15200113,
       u"The indicated texture size exceeds the size of the input images!\n Are you sure you want this size?"},
  };
  for (const auto& [id, text] : kCases)
    EXPECT_EQ(Text(id), CdnString(text)) << id;
  // Find gives a position, or a negative number when nothing matches. The curly quotes take
  // several bytes each in UTF-8, so finding them shows that the text was decoded and not widened
  // byte by byte.
  EXPECT_GE(Text(201037).Find(CdnString(u"\u201Czoomed\u201D")), 0);
}

// Entries copied by hand from the text listing, not from anything the generator
// wrote: the first and last entry of every id group, the ends of the one run of
// equal texts, and the texts with line feeds, tabs, blanks before a line feed,
// a leading "#", "%" and characters outside ASCII. A listing row that the
// generator misreads (a lost escape, a shifted run, a group cut short) fails
// here even though the generated table and catalog.tsv agree with each other.
TEST_F(DefaultMessagesTest, EntriesMatchTheListingCopiedByHand) {
  static const std::pair<std::int32_t, const char16_t*> kListing[] = {
      // first and last entry of each group
      {100000, u"#\nExpands this button\nExpand"},
      {100047, u"Select &All\nSelect the entire document\nSelect All"},
      {150001, u"&File"},
      {150005, u"&Help"},
      {200000, u"Select image files to load"},
      {200031, u"Radiance HDR Format"},
      {201000, u"QT Output Setup"},
      {201054, u"Animation Output"},
      {202000, u"JPEG Options"},
      {206010, u"Compression Settings"},
      {208000, u"Shockwave 3D Options"},
      {211016, u"Create a Tiff file for each input image"},
      {212000, u"N/A"},
      {215008, u"Number of frame by second"},
      {1000000, u"%s must be an integer greater or equal to %d."},
      {1000020, u"%s and %s cannot be set to same value"},
      {2000000, u"Border"},
      {2000058, u"Auto-Stitch coef."},
      {4000000, u"Inconsistent Overlay Data"},
      {4000029, u"An error occured while loading image file %s"},
      {8000000, u"Facetor\u00AE documents"},
      {8000230, u"Change Color of the scene to insert"},
      {8001000, u"Place the marker in another shot (or [Ctrl+click] to create a new marker in this shot)."},
      {8001079, u"..."},
      {8002000, u"Add photos corresponding to one camera device"},
      {8007063, u"Crop Image to used area"},
      {8100003, u"An error occured while loading image file %s"},
      {9000000, u"Default Component"},
      {9000035, u"AutoPAN + Click"},
      {14000007, u"%s has run out of memory. Aborting."},
      {14000016, u"Error while saving preferences file. Please choose another location."},
      {15000000, u"Locator"},
      {15000017, u"Shelf"},
      {15100100, u"&Hide\tCtrl+H"},
      {15100102, u"Show &only selected\tCtrl+Shift+H"},
      {15200100, u"Texture Extraction Progress"},
      {15200117, u"Mapping problem: Projection for this group of faces does overlap. Select smaller group of faces."},
      {16000000, u"Edge Length"},
      {16000103,
       u"Creation of a coordinate system from survey Data succeeded. \nWarning: existing objects may have moved."},
      // the run 100014 to 100028 and its neighbours
      {100013, u"Recent File\nOpen this document"},
      {100014, u"#\nOpen this document"},
      {100028, u"#\nOpen this document"},
      {100029, u"&Copy\nCopy the selection and put it on the Clipboard\nCopy"},
      // segments, tabs and blanks around line feeds
      {100034, u"&ToolBar\nShow or hide the toolbar\nToggle ToolBar"},
      {8000083, u"#\n\nExport for Virtools..."},
      {15100101, u"S&how\tCtrl+H"},
      {16000102,
       u"Cameras have been successfully calibrated. \nWarning: Calibration constraints were not "
       u"used in the calibration !!!. \nPlease check that your constraints are consistent with "
       u"the given coordinate system."},
      {8003500,
       u"You are attempting to delete a point that is used to define your World Space. This "
       u"will invalidate the World Space. \nWould you like to continue ?"},
      // a leading "#" that is not a menu marker, "%" that is no placeholder
      {200017, u"# Frames"},
      {2000010, u"Quality %d - Smoothing %d"},
      {8005103, u"Texture Proxy Size (%)"},
      {9000014, u"Normal (50%)"},
      {8001076, u"[Ctrl+L] : Load Images ..."},
      {8001077, u"[Command+L] : Load Images ..."},
      // characters outside ASCII
      {201037,
       u"Check to set the field of view (degree to which the movie is \u201Czoomed\u201D) when "
       u"your user start the movie. Type the constraint value in the Pixel Zoom field."},
      {201041, u"When you navigate in QuickTime\u00AE."},
      {8000093, u"Facetor\u00AE version %s"},
      {8007033, u"Export to Collada\u2122 (Sony Computer Entertainment Inc.)"},
  };
  // The listing is checked against the generated array as well as the server, so a failure shows
  // whether the array or the loading is at fault. The map allows a lookup by id, whatever the
  // position in the array.
  std::map<std::int32_t, std::string> generated;
  for (const CdnCatalogEntry& e : CatalogEntries())
    generated[e.id] = e.text;
  for (const auto& [id, text] : kListing) {
    SCOPED_TRACE(id);
    const CdnString expected(text);
    EXPECT_EQ(Text(id), expected);
    const auto it = generated.find(id);
    // Fatal, because the iterator is dereferenced in the next check.
    ASSERT_NE(it, generated.end());
    EXPECT_EQ(it->second, expected.ToUtf8());
  }
  // The run covers exactly 100014 to 100028.
  for (std::int32_t id = 100014; id <= 100028; ++id)
    EXPECT_EQ(Text(id), CdnString(u"#\nOpen this document")) << id;
  // Just outside every group there is no entry.
  for (std::int32_t id :
       {99999,    100048,   150000,   150006,   199999,   200032,   200999,   201055,   201999,   206011,
        207999,   211017,   211999,   215009,   999999,   1000021,  1999999,  2000059,  3999999,  4000030,
        7999999,  8000231,  8000999,  8001080,  8001999,  8007064,  8100002,  8100004,  8999999,  9000036,
        14000006, 14000017, 14999999, 15000018, 15100099, 15100103, 15200099, 15200118, 15999999, 16000104})
    EXPECT_FALSE(Has(id)) << id;
}

// The names the client reads entries by, against the listing's texts copied
// by hand (the beginning of the longer ones): a name given to a neighbouring
// id in the generator's table fails here.
TEST_F(DefaultMessagesTest, NamedIdsReadTheEntriesTheirNamesSay) {
  static const std::pair<std::int32_t, const char16_t*> kNamed[] = {
      {kMsgLoadFailedReverting, u"Error during file load. Reverting"},
      {kMsgLoadFailedHotspotFile, u"Error during file load. Hotspot Files"},
      {kMsgFileReadOnly, u"%s: This file exists with Read Only attributes."},
      {kMsgLaterVersionCompatible, u"This file was written by a later version of the software. It should"},
      {kMsgLaterVersionUnreadable, u"This file was written by a later version of the software. It is unreadable"},
      {kMsgEqualizationNotLoaded, u"The equalization data will not been loaded"},
      {kMsgLoseChangesQuestion, u"Lose all changes since your last save?"},
      {kMsgActionAddImage, u"Add image"},
      {kMsgActionDeleteImage, u"Delete image"},
      {kMsgActionAddCameraDevice, u"Add CameraDevice"},
      {kMsgActionDeleteCameraDevice, u"Delete CameraDevice"},
      {kMsgActionCameraSettings, u"Camera Settings Change"},
      {kMsgActionFilmbackSettings, u"Filmback Settings Change"},
      {kMsgActionDeviceFocalSettings, u"Camera Device Focal Settings Change"},
      {kMsgActionDeviceDistortionSettings, u"Camera Device Disto Settings Change"},
      {kMsgActionOverlaySettings, u"Overlay Settings Change"},
      {kMsgActionDevicePrincipalPoint, u"Camera Device PrincipalPoint Settings Change"},
      {kMsgCameraDeviceName, u"Camera Device"},
      {kMsgWorldSpaceToolHelp, u"WORLDSPACE TOOL: "},
      {kMsgPrimitiveCreationToolHelp, u"Primitive Creation Tool: "},
      {kMsgPlaceMarkerToolHelp, u"PLACE MARKER TOOL: Place markers in your shots to create 3D points."},
      {kMsgRulerToolHelp, u"RULER TOOL: "},
      {kMsgReferenceDistanceToolHelp, u"REFERENCE DISTANCE TOOL: "},
      {kMsgDeleteConstraintPointQuestion, u"You are attempting to delete a point"},
      {kMsgSelectOnlyOneLocator, u"Select only one locator"},
      {kMsgImageChangedReloadQuestion, u"Image file has changed on disk."},
      {kMsgPlanarConstraintName, u"Planar constraint"},
      {kMsgSurveyPointName, u"Survey Point"},
      {kMsgImageLoadFailed, u"An error occured while loading image file %s"},
      {kMsgPreparingTextureExtraction, u"Preparing for texture extraction..."},
      {kMsgExtractingTextures, u"Extracting Textures..."},
      {kMsgTextureMaterial, u"Material: %s."},
      {kMsgReextractingTexture, u"Re-extracting texture..."},
      {kMsgNoObjectsOrFacesSelected, u"No objects or faces were selected."},
      {kMsgEdgeLengthLabel, u"Edge Length"},
      {kMsgCalibrationNotOptimalQuestion, u"Cameras were not optimally calibrated."},
      {kMsgCalibrationConstraintsUnused, u"Cameras have been successfully calibrated."},
  };
  for (const auto& [id, start] : kNamed) {
    const CdnString text = Text(id);
    const CdnString expected(start);
    // Only as many characters as the expected text has are compared, so a row may hold either a
    // full text or just its beginning. "RULER TOOL: " has 12 characters, and only the first 12 of
    // the stored help text count.
    EXPECT_EQ(text.Left(expected.GetLength()), expected) << id;
  }
}

// These entries are checked by form only. The part of a web address between the scheme and the
// checked ending is left open, and 8000094 merely has to hold some text.
TEST_F(DefaultMessagesTest, WordedEntriesHaveTheirRequiredForm) {
  const CdnString support = Text(8000087);
  EXPECT_EQ(support.Left(8), CdnString(u"https://"));
  EXPECT_EQ(support.Right(11), CdnString(u"/techcenter"));
  const CdnString update = Text(8007003);
  // The query fixes the number, kind and order of the placeholders: a string, three numbers for
  // the version, one more number and a final string. Changing one of them changes the arguments
  // that formatting this text requires.
  const CdnString query(u"/downloads/patches/index.php?pr=%s&ve=%d.%d.%d&bu=%d&pl=%s&decl=ok");
  EXPECT_EQ(update.Left(8), CdnString(u"https://"));
  EXPECT_EQ(update.Right(query.GetLength()), query);
  EXPECT_EQ(Text(8007004).Left(8), CdnString(u"https://"));
  EXPECT_FALSE(Text(8000094).IsEmpty());
}

// Ids with the same text must each keep an entry of their own. Merging them by text would break
// lookups by the ids that were dropped.
TEST_F(DefaultMessagesTest, EqualTextsStayEntriesOfTheirOwn) {
  static const std::vector<std::vector<std::int32_t>> kSameText = {
      {100014, 100015, 100016, 100017, 100018, 100019, 100020, 100021, 100022, 100023, 100024, 100025, 100026, 100027,
       100028},
      {4000029, 8100003},
      {8000146, 8000147},
      {8001037, 8001054},
      {8001073, 8001074},
      {8003010, 8005204, 15000016},
  };
  for (const auto& ids : kSameText) {
    // Each id is compared with the first of its group. Has is checked too, since two absent ids
    // would both read as empty strings and compare equal.
    for (std::int32_t id : ids) {
      EXPECT_TRUE(Has(id)) << id;
      EXPECT_EQ(Text(id), Text(ids.front())) << id;
    }
  }
  // The loop shows only that texts agree with one another, so two of the groups are also held to
  // their actual wording.
  EXPECT_EQ(Text(100014), CdnString(u"#\nOpen this document"));
  EXPECT_EQ(Text(15000016), CdnString(u"Camera"));

  // Counts the entries that read exactly "Default" without naming their ids. Each comparison adds
  // 0 or 1, so merged or lost duplicates change the sum.
  int defaults = 0;
  for (const CdnCatalogEntry& e : CatalogEntries())
    defaults += Text(e.id) == CdnString(u"Default");
  EXPECT_EQ(defaults, 8);
}

// Each listed id holds the hint with "Ctrl+", and the id after it holds the same kind of hint with
// "Command+". For example, 8001076 reads "[Ctrl+L] : Load Images ..." and 8001077 reads
// "[Command+L] : Load Images ...". The pairs depend on the ids staying adjacent.
TEST_F(DefaultMessagesTest, CtrlHintsHaveCommandTwinsUnderTheNextId) {
  for (std::int32_t ctrl : {8001000, 8001008, 8001044, 8001055, 8001065, 8001076}) {
    EXPECT_GE(Text(ctrl).Find(CdnString(u"Ctrl+")), 0) << ctrl;
    // Searches for "Ctrl" without the plus sign, so a leftover mention of the key in any form
    // fails, not just a key combination.
    EXPECT_LT(Text(ctrl + 1).Find(CdnString(u"Ctrl")), 0) << ctrl + 1;
    EXPECT_GE(Text(ctrl + 1).Find(CdnString(u"Command+")), 0) << ctrl + 1;
  }
}

// A button text has three segments parted by line feeds: "#" in place of a menu text, an empty
// prompt, and the tooltip. In "#\n\nStep 1: Start a project" the first three characters are the
// fixed part and the tooltip follows.
TEST_F(DefaultMessagesTest, ToolButtonsHaveNoMenuTextAndNoPrompt) {
  std::vector<std::int32_t> buttons;
  // This run gives 77 ids, and the six listed after it make 83.
  for (std::int32_t id = 8000007; id <= 8000083; ++id)
    buttons.push_back(id);
  for (std::int32_t id : {8000113, 8000117, 8000118, 8000119, 8000120, 8000121})
    buttons.push_back(id);
  for (std::int32_t id : buttons) {
    const CdnString text = Text(id);
    EXPECT_EQ(text.Left(3), CdnString(u"#\n\n")) << id;
    EXPECT_GT(text.GetLength(), 3) << id;  // the tooltip
    CdnString menu, shortcut;
    EXPECT_TRUE(CdnLabel::GetLabelText(id, menu, true)) << id;
    EXPECT_EQ(menu, CdnString(u"#")) << id;
    // These texts have no tab in their menu segment, so there is no shortcut to report and the
    // call returns false.
    EXPECT_FALSE(CdnLabel::GetShortcutText(id, shortcut)) << id;
  }
}

// Menu text and shortcut as the label operations split the loaded texts.
TEST_F(DefaultMessagesTest, CommandTextsSplitIntoMenuTextAndShortcut) {
  struct Case {
    std::int32_t id;
    const char16_t* withShortcut;
    const char16_t* withoutShortcut;
    const char16_t* shortcut;  // null: none
  };
  // The menu text ends at the first line feed, so 100008 gives "&New" without its prompt and
  // tooltip. Within the menu text a tab parts off the shortcut: "&Hide\tCtrl+H" gives "&Hide" and
  // "Ctrl+H".
  static const Case kCases[] = {
      {100008, u"&New", u"&New", nullptr},
      {100013, u"Recent File", u"Recent File", nullptr},
      {100037, u"E&xit", u"E&xit", nullptr},
      {8000007, u"#", u"#", nullptr},
      {15100100, u"&Hide\tCtrl+H", u"&Hide", u"Ctrl+H"},
      {15100101, u"S&how\tCtrl+H", u"S&how", u"Ctrl+H"},
      {15100102, u"Show &only selected\tCtrl+Shift+H", u"Show &only selected", u"Ctrl+Shift+H"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    CdnString text;
    ASSERT_TRUE(CdnLabel::GetLabelText(c.id, text, true));
    EXPECT_EQ(text, CdnString(c.withShortcut));
    ASSERT_TRUE(CdnLabel::GetLabelText(c.id, text, false));
    EXPECT_EQ(text, CdnString(c.withoutShortcut));
    CdnString label;
    CdnLabel::GetLabel(label, c.id);
    EXPECT_EQ(label, CdnString(c.withShortcut));
    CdnString shortcut;
    // The return value itself says whether a shortcut exists, so it must be false for the cases
    // with a null shortcut. The string is compared only where one is expected, as a CdnString is
    // not built from null here.
    EXPECT_EQ(CdnLabel::GetShortcutText(c.id, shortcut), c.shortcut != nullptr);
    if (c.shortcut) {
      EXPECT_EQ(shortcut, CdnString(c.shortcut));
    }
  }
  // For an id without an entry both calls return false and leave the output alone, so the caller's
  // earlier value survives.
  for (std::int32_t id : {-1, 100048}) {
    CdnString out(u"unchanged");
    EXPECT_FALSE(CdnLabel::GetLabelText(id, out, true)) << id;
    EXPECT_FALSE(CdnLabel::GetShortcutText(id, out)) << id;
    EXPECT_EQ(out, CdnString(u"unchanged")) << id;
  }
}

// Mixes ids outside the groups with gaps inside them, such as 201030 and 16000003, and adds
// negative, zero and the largest 32-bit value. GetMessage answers with an empty string, while
// Lookup returns false and does not touch its output.
TEST_F(DefaultMessagesTest, UnlistedIdsHaveNoEntry) {
  for (std::int32_t id : {-1, 0, 99999, 100048, 150000, 201030, 1000018, 4000023, 8000090, 8000092, 8000123, 8000209,
                          8100000, 15000018, 16000003, 2147483647}) {
    EXPECT_TRUE(Text(id).IsEmpty()) << id;
    CdnString out(u"unchanged");
    EXPECT_FALSE(CdnMessageServer::Instance().Lookup(id, out)) << id;
    EXPECT_EQ(out, CdnString(u"unchanged")) << id;
  }
}

// Answers two catalog texts of the "defaultMessages" context and nothing else.
class TwoTextTranslator : public QTranslator {
public:
  QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override {
    // An empty QString means that this translator has no answer, and Qt then falls back to the
    // source text.
    if (std::strcmp(context, "defaultMessages") != 0) return {};
    // The leading space, tab and line feed must be gone after loading, leaving "Bereit".
    if (std::strcmp(source, "Ready") == 0) return QStringLiteral(" \t\nBereit");
    // Consists of blanks only, so nothing remains once they are removed. This is the case of an
    // entry that exists with an empty text.
    if (std::strcmp(source, "Untitled") == 0) return QStringLiteral(" \n ");
    return {};
  }
  // A QTranslator without loaded data counts as empty, and installTranslator returns false for an
  // empty one. The override is needed for the installation check in the test below.
  bool isEmpty() const override { return false; }
};

TEST_F(DefaultMessagesTest, InstalledTranslationReplacesTextsWithoutLeadingBlanks) {
  // QCoreApplication keeps references to argc and argv, so they are declared before it and outlive
  // it.
  int argc = 1;
  char name[] = "catalog_tests";
  char* argv[] = {name, nullptr};
  // Translators can be installed only while an application object exists.
  QCoreApplication app(argc, argv);
  TwoTextTranslator translator;
  ASSERT_TRUE(QCoreApplication::installTranslator(&translator));

  // The fixture loaded the texts before the translator was installed. Translation is applied while
  // loading, so a second load is needed to see it.
  LoadDefaultMessages();
  EXPECT_EQ(Text(100005), CdnString(u"Bereit"));
  EXPECT_TRUE(Has(100044));
  EXPECT_TRUE(Text(100044).IsEmpty());
  // The translator has no answer for this text, so the entry keeps its source wording.
  EXPECT_EQ(Text(100008), CdnString(u"&New\nCreate a new document\nNew"));

  // The server outlives this test, so the translator is removed first and the texts are loaded
  // again. The checks also show that a further load overwrites translated and emptied entries.
  QCoreApplication::removeTranslator(&translator);
  LoadDefaultMessages();
  EXPECT_EQ(Text(100005), CdnString(u"Ready"));
  EXPECT_EQ(Text(100044), CdnString(u"Untitled"));
}

}  // namespace
