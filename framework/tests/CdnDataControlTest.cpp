#include "framework/CdnDataControl.h"
#include "framework/CdnLabel.h"
#include "framework/CdnMessageServer.h"

#include <gtest/gtest.h>

namespace {

TEST(CdnDataControl, InitQuerySetsIdBits) {
  CdnDataControl r;
  r.InitQuery(10, -1, 2, -1);
  EXPECT_EQ(r.GetMask(), 0x5u);
  r.InitQuery(10, 3, 2, 7);
  EXPECT_EQ(r.GetMask(), 0x1u | 0x2u | 0x4u | 0x2000000u);
  EXPECT_EQ(r.GetIndex(), 3);
  EXPECT_EQ(r.GetExtra(), 7);
  EXPECT_TRUE(r.IsUnanswered());
  EXPECT_TRUE(r.IsEnabled());
  EXPECT_TRUE(r.IsVisible());
}

TEST(CdnDataControl, WhichSettersAnswer) {
  struct Case {
    const char* name;
    void (*set)(CdnDataControl&);
    bool answers;
    std::uint32_t bit;
  };
  const Case cases[] = {
      {"Enabled", [](CdnDataControl& r) { r.SetEnabled(false); }, false, CdnDataControl::kEnabled},
      {"Visible", [](CdnDataControl& r) { r.SetVisible(false); }, false, CdnDataControl::kVisible},
      {"EmptyText", [](CdnDataControl& r) { r.SetText(CdnString()); }, true, CdnDataControl::kText},
      {"Int", [](CdnDataControl& r) { r.SetIntValue(3); }, true, CdnDataControl::kIntValue},
      {"Double", [](CdnDataControl& r) { r.SetDoubleValue(1.5); }, true, CdnDataControl::kDoubleValue},
      {"Checked", [](CdnDataControl& r) { r.SetChecked(true); }, true, CdnDataControl::kChecked},
      {"Choice", [](CdnDataControl& r) { r.SetChoice(2); }, true, CdnDataControl::kChoice},
      {"IntRange", [](CdnDataControl& r) { r.SetIntRange(0, 9); }, true, CdnDataControl::kIntRange},
      {"Colour",
       [](CdnDataControl& r) {
         r.SetColour(CdnDataColour{1, 2, 3});
       },
       true, CdnDataControl::kColour},
      {"ListValue", [](CdnDataControl& r) { r.AddListValue(4); }, true, CdnDataControl::kValueList},
      {"ResetNamed", [](CdnDataControl& r) { r.ResetNamedValues(); }, false, CdnDataControl::kNamedValues},
      {"NamedInt", [](CdnDataControl& r) { r.SetNamedInt(5, 42); }, true, CdnDataControl::kNamedValues},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdnDataControl r;
    r.InitQuery(1);
    c.set(r);
    EXPECT_EQ(r.IsUnanswered(), !c.answers);
    EXPECT_TRUE(r.Has(c.bit));
  }
}

TEST(CdnDataControl, NamedValuesAndListsAndCopies) {
  CdnDataControl r;
  r.SetNamedString(3, u"three");
  r.SetNamedString(-1, u"minus");
  r.SetNamedString(3, u"THREE");
  r.SetNamedInt(5, 42);
  std::vector<std::pair<int, CdnString>> seen;
  for (auto it = r.NamedValuesBegin(); it != r.NamedValuesEnd(); ++it)
    seen.emplace_back(it->first, static_cast<const CdnStringData&>(*it->second).GetString());
  EXPECT_EQ(seen, (std::vector<std::pair<int, CdnString>>{{-1, u"minus"}, {3, u"THREE"}, {5, u"42"}}));

  CdnDataControl copy(r);
  r.ClearNamedValues();
  EXPECT_TRUE(r.HasNoNamedValues());
  EXPECT_FALSE(copy.HasNoNamedValues());

  CdnDataControl list;
  list.AddListValue(1);
  list.ClearValueList();
  EXPECT_FALSE(list.HasValueList());
  EXPECT_FALSE(list.IsUnanswered());

  CdnDataControl range;
  range.SetRefreshFlags(0x40);
  EXPECT_TRUE(range.WantsRange());
  range.SetDoubleRange(-1.0, 1.0);
  EXPECT_TRUE(range.HasRange());
}

TEST(CdnLabel, MenuTextAndShortcut) {
  CdnMessageServer& table = CdnMessageServer::Instance();
  table.SetMessage(-88001, u"Open\tCtrl+O\nOpen a project");
  table.SetMessage(-88002, u"Save\\tCtrl+S\nSave the project");
  table.SetMessage(-88003, u"Plain\nTip");
  struct Case {
    int id;
    bool withShortcut;
    const char16_t* expected;
  };
  const Case cases[] = {
      {-88001, true, u"Open\tCtrl+O"}, {-88001, false, u"Open"}, {-88002, true, u"Save\tCtrl+S"},
      {-88002, false, u"Save"},        {-88003, true, u"Plain"}, {-88003, false, u"Plain"},
  };
  for (const Case& c : cases) {
    CdnString out;
    EXPECT_TRUE(CdnLabel::GetLabelText(c.id, out, c.withShortcut));
    EXPECT_EQ(out, c.expected) << c.id << " " << c.withShortcut;
  }
  CdnString shortcut;
  EXPECT_TRUE(CdnLabel::GetShortcutText(-88002, shortcut));
  EXPECT_EQ(shortcut, u"Ctrl+S");
  EXPECT_FALSE(CdnLabel::GetShortcutText(-88003, shortcut));
  CdnString out(u"kept");
  EXPECT_FALSE(CdnLabel::GetLabelText(-1, out, true));
  EXPECT_FALSE(CdnLabel::GetLabelText(-88999, out, true));
  CdnLabel::GetLabel(out, -88001);
  EXPECT_EQ(out, u"Open\tCtrl+O");
  EXPECT_EQ(CdnLabel::FindLineEnd(u"a\nb"), 1);
}

}  // namespace
