// The do-not-show-again box as a table of answers (modal boxes answered from
// a timer), and the About box's consent, usage events and version label.
#include "EditorTestSupport.h"

#include "editor/CdnKVAdtAbout.h"
#include "editor/CfcApp.h"
#include "editor/CkvMsDNSA.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

enum class DnsaAnswer { Proceed, GoBack, Close };

struct DnsaCase {
  const char* name;
  QString proceed;
  QString goBack;
  int iconKind;
  bool tick;
  DnsaAnswer answer;
  int firstResult;
  bool shownAgain;   // the second Exec shows the box
  int secondResult;  // the second Exec's result (closed when shown)
  bool proceedVisible;
  bool goBackVisible;
};

int AnswerDnsa(CkvMsDNSA& box, const QString& key, bool tick, DnsaAnswer answer, bool* shown) {
  *shown = false;
  auto handled = AnswerModal([&](QWidget* widget) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != &box) return false;
    *shown = true;
    box.GetCheckBox()->setChecked(tick);
    if (answer == DnsaAnswer::Proceed)
      box.GetProceedButton()->click();
    else if (answer == DnsaAnswer::GoBack)
      box.GetGoBackButton()->click();
    else
      box.reject();
    return true;
  });
  return box.Exec(key);
}

TEST(CkvMsDNSA, AnswersByTheCheckBoxNotTheButton) {
  PrepareWarmStart();
  const DnsaCase cases[] = {
      {"closed unticked shows again", "Proceed", "Go Back", 0, false, DnsaAnswer::Close, 0, true, 0, true, true},
      {"ticked Go Back returns 1 unseen", "Proceed", "Go Back", 0, true, DnsaAnswer::GoBack, 0, false, 1, true, true},
      {"ticked Proceed returns 1 unseen", "Proceed", "Go Back", 3, true, DnsaAnswer::Proceed, 1, false, 1, true, true},
      {"kind 2 hides the second button", "OK", "Cancel", 2, false, DnsaAnswer::Proceed, 1, true, 0, true, false},
      {"empty first text hides Proceed", "", "Go Back", 1, false, DnsaAnswer::Close, 0, true, 0, false, true},
  };
  int n = 0;
  for (const DnsaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString key = QStringLiteral("testKey%1").arg(n++);
    CkvMsDNSA box(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), c.proceed, c.goBack, c.iconKind);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(box.GetTextLabel()->text(), QStringLiteral("Text"));
    EXPECT_EQ(box.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    EXPECT_EQ(box.GetProceedButton()->isVisibleTo(&box), c.proceedVisible);
    EXPECT_EQ(box.GetGoBackButton()->isVisibleTo(&box), c.goBackVisible);
    bool shown = false;
    EXPECT_EQ(AnswerDnsa(box, key, c.tick, c.answer, &shown), c.firstResult);
    EXPECT_TRUE(shown);
    EXPECT_EQ(EditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/") + key).toBool(), !c.tick);
    CkvMsDNSA again(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), c.proceed, c.goBack, c.iconKind);
    EXPECT_EQ(AnswerDnsa(again, key, false, DnsaAnswer::Close, &shown), c.secondResult);
    EXPECT_EQ(shown, c.shownAgain);
  }
}

TEST(CkvMsDNSA, DesignedFormIsTheManualStitchWarning) {
  TestApp();
  CkvMsDNSA box(nullptr);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Manual Stitch Incomplete"));
  EXPECT_EQ(box.GetProceedButton()->text(), QStringLiteral("Proceed"));
  EXPECT_EQ(box.GetGoBackButton()->text(), QStringLiteral("Go Back"));
  EXPECT_EQ(box.GetCheckBox()->text(), QStringLiteral("Do not show me this again"));
  EXPECT_TRUE(box.GetTextLabel()->text().contains(QStringLiteral("defining four matching points")));
}

TEST(CdnKVAdtAbout, ConsentStartsCheckedClicksPostAndClosingStores) {
  PrepareWarmStart();
  ClearEditorSettings();
  auto events = RecordUsage();
  {
    CdnKVAdtAbout about(nullptr, false);
    EXPECT_FALSE(about.HadConsentSetting());
    EXPECT_TRUE(about.GetAnalyticsCheck()->isChecked()) << "no AllowAnalytics key: checked";
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/about.htm")))
      EXPECT_TRUE(about.GetTextBrowser()->toPlainText().contains(QStringLiteral("MINPACK")));
    EXPECT_EQ(about.GetVersionLabel()->text(), QStringLiteral("build number : 3.0.0.90"));
    about.GetAnalyticsCheck()->click();
    about.GetAnalyticsCheck()->click();
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0], UsageEvent("app.command", "ApproveDataCollection", "NO"));
    EXPECT_EQ((*events)[1], UsageEvent("app.command", "ApproveDataCollection", "YES"));
    EXPECT_FALSE(
        EditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics")).isValid())
        << "nothing stored while the box is open";
    about.GetAnalyticsCheck()->click();
    about.reject();
  }
  EXPECT_EQ(EditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics")).toBool(),
            false);
  CdnKVAdtAbout second(nullptr, true);
  EXPECT_TRUE(second.HadConsentSetting());
  EXPECT_FALSE(second.GetAnalyticsCheck()->isChecked());
  CfcApp::SetUsagePoster({});
}

}  // namespace
