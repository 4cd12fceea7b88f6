/*
 * Checks the table that maps file extensions to four-character type codes: its built-in rows, the
 * lookup and the adding of rows. The table is shared by the whole process, so a built-in row
 * replaced in one test is seen by later lookups until BuildFileTypeTable runs. The test that
 * replaces one therefore rebuilds the table at its end.
 */
#include "framework/CdnFileTypes.h"

#include <gtest/gtest.h>

TEST(CdnFileTypes, TheTableHoldsEveryBuiltInRow) {
  const struct {
    const char16_t* extension;
    const char code[5];
  } rows[] = {
      {u"", "???@"},      {u".", "???@"},     {u".tif", "TIFF"}, {u".tiff", "TIFF"}, {u".bmp", ".BMP"},
      {u".jpg", "JPEG"},  {u".jpeg", "JPEG"}, {u".png", "PNG "}, {u".tga", "TPIC"},  {u".gif", "GIFf"},
      {u".sgi", ".SGI"},  {u".dxf", ".DXF"},  {u".dwg", ".DWG"}, {u".obj", "WOBJ"},  {u".wrl", "VRML"},
      {u".iff", "ILBM"},  {u".qe", "QE  "},   {u".atl", ".ATL"}, {u".dns", "WPXP"},  {u".wpx", "WPXT"},
      {u".lens", "LENS"}, {u".dnw", "DNSW"},  {u".dni", "DNIM"}, {u".dnml", "DNML"}, {u".dnio", "DNIO"},
      {u".cam", "DNCA"},  {u".dnsq", "WPXQ"}, {u".dir", "MV85"}, {u".w3d", "VE3V"},  {u".ini", "pref"},
      {u".txt", "TEXT"},  {u".sit", "SIT!"},  {u".psd", "8BPS"}, {u".mov", "MooV"},
  };
  const auto table = GetFileTypeTable();
  // With every listed row found below, the exact count also rules out further rows.
  EXPECT_EQ(table.size(), 34u);
  for (const auto& row : rows) {
    const CdnString ext(row.extension);
    ASSERT_EQ(table.count(ext), 1u) << ext;
    const CdnFileType code = table.at(ext);
    EXPECT_EQ(code, CdnFourCC(row.code)) << ext;
    // Takes the code apart from the top byte down, independently of CdnFourCC: 0x4A504547 gives J,
    // P, E, G.
    const char spelled[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                             static_cast<char>(code), 0};
    EXPECT_STREQ(spelled, row.code);
  }
}

TEST(CdnFileTypes, CodesAreBigEndianFourCharacters) {
  EXPECT_EQ(CdnFourCC("JPEG"), 0x4A504547u);
  EXPECT_EQ(kFileTypeUndetermined, 0x3F3F3F3Fu);
  // One above the undetermined code, since @ follows ? in ASCII.
  EXPECT_EQ(kFileTypeFolder, 0x3F3F3F40u);
}

// An empty extension or a lone dot means a folder, while jpg without its dot is merely
// undetermined.
TEST(CdnFileTypes, LookupIgnoresCaseAndNeedsTheDot) {
  const struct {
    const char16_t* extension;
    CdnFileType expected;
  } cases[] = {
      {u".jpg", CdnFourCC("JPEG")},    {u".JPG", CdnFourCC("JPEG")},     {u".JpEg", CdnFourCC("JPEG")},
      {u".Png", CdnFourCC("PNG ")},    {u"", kFileTypeFolder},           {u".", kFileTypeFolder},
      {u"jpg", kFileTypeUndetermined}, {u".xyz", kFileTypeUndetermined}, {u".jpgx", kFileTypeUndetermined},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LookupFileType(CdnString(c.extension)), c.expected) << CdnString(c.extension);
}

TEST(CdnFileTypes, AddFileTypeAddsTheDotAndReplacesRows) {
  AddFileType(CdnString(u"kpi"), CdnFourCC("KPIA"));
  EXPECT_EQ(LookupFileType(CdnString(u".KPI")), CdnFourCC("KPIA"));
  AddFileType(CdnString(u".kpi"), CdnFourCC("KPIB"));
  EXPECT_EQ(LookupFileType(CdnString(u".kpi")), CdnFourCC("KPIB"));
  AddFileType(CdnString(u".jpg"), CdnFourCC("XXXX"));
  EXPECT_EQ(LookupFileType(CdnString(u".jpg")), CdnFourCC("XXXX"));
  BuildFileTypeTable();  // restores the built-in rows
  EXPECT_EQ(LookupFileType(CdnString(u".jpg")), CdnFourCC("JPEG"));
}
