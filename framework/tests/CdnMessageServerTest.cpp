/*
 * Checks the message table, a single instance shared by the whole process, for storing, replacing
 * and looking up texts by id; the cases use ids of their own so that a text set by one does not
 * reach another.
 */
#include "framework/CdnMessageServer.h"

#include <gtest/gtest.h>

namespace {

TEST(CdnMessageServer, StoresTrimmedTextsById) {
  CdnMessageServer& table = CdnMessageServer::Instance();
  EXPECT_EQ(&table, &CdnMessageServer::Instance());

  EXPECT_TRUE(table.GetMessage(-90001).IsEmpty());
  table.SetMessage(-90002, u"&OK");
  EXPECT_EQ(table.GetMessage(-90002), u"&OK");

  table.SetMessage(-90003, u"first");
  table.SetMessage(-90003, u"second");
  EXPECT_EQ(table.GetMessage(-90003), u"second");

  // The line break and space in front are trimmed; a break inside the text is kept.
  table.SetMessage(-90004, u"\n Open");
  EXPECT_EQ(table.GetMessage(-90004), u"Open");
  table.SetMessage(-90005, u"Save\nSave the document");
  EXPECT_EQ(table.GetMessage(-90005), u"Save\nSave the document");
}

TEST(CdnMessageServer, LookupLeavesOutputOnMiss) {
  CdnMessageServer& table = CdnMessageServer::Instance();
  CdnString out(u"unchanged");
  EXPECT_FALSE(table.Lookup(-90100, out));
  EXPECT_EQ(out, u"unchanged");
  table.SetMessage(-90101, u"#\nTip only");
  EXPECT_TRUE(table.Lookup(-90101, out));
  EXPECT_EQ(out, u"#\nTip only");
}

}  // namespace
