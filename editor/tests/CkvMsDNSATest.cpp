// The do-not-show-again box as a table of answers (modal boxes answered from
// a timer), and the About box's consent, usage events and version label.
#include "EditorTestSupport.h"
#include "MenuWindowFixture.h"

#include "editor/CdnKVAdtAbout.h"
#include "editor/CfcApp.h"
#include "editor/CkvMsDNSA.h"
#include "framework/qt/CdnApplication.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Ways to end the box: either button, or reject() without a button.
enum class DnsaAnswer { Proceed, GoBack, Close };

// One row: how the box is built, how its first Exec is answered and what both runs must give. The
// second run, if it shows the box, is closed unticked, so its result is then 0.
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

// Returns what Exec returns. It clears shown first because the caller reuses one variable for both
// runs: a true left by the first would hide that the second showed no box.
int AnswerDnsa(CkvMsDNSA& box, const QString& key, bool tick, DnsaAnswer answer, bool* shown) {
  *shown = false;
  // Set up before Exec, which blocks while the box is open. If Exec shows no box, the tick and the
  // answer have no effect.
  auto handled = AnswerModal([&](QWidget* widget) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != &box) return false;
    *shown = true;
    // The tick comes before the click or reject, which ends the box.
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

// The button decides the first result, the tick whether the box is asked again. A ticked Go Back
// gives 0 at first, then 1 without a box: what is remembered is to go on, not the button pressed.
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
    // Settings are cleared once, before the loop, so each case takes its own key (testKey0,
    // testKey1, ...); a shared one would let a ticked case silence the next.
    const QString key = QStringLiteral("testKey%1").arg(n++);
    CkvMsDNSA box(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), c.proceed, c.goBack, c.iconKind);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Title"));
    EXPECT_EQ(box.GetTextLabel()->text(), QStringLiteral("Text"));
    // Compares the whole flag set, so an added close button hint would fail too.
    EXPECT_EQ(box.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    // The box is not on screen yet, so isVisible() would be false for both buttons; isVisibleTo()
    // tells whether a button would appear along with the box.
    EXPECT_EQ(box.GetProceedButton()->isVisibleTo(&box), c.proceedVisible);
    EXPECT_EQ(box.GetGoBackButton()->isVisibleTo(&box), c.goBackVisible);
    bool shown = false;
    EXPECT_EQ(AnswerDnsa(box, key, c.tick, c.answer, &shown), c.firstResult);
    EXPECT_TRUE(shown);
    // The stored value runs against its key's name: true means keep showing. A ticked box stores
    // false, an unticked one true.
    EXPECT_EQ(EditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/") + key).toBool(), !c.tick);
    // A new box under the same key: the remembered answer has to come from the settings, not from
    // the first object's state.
    CkvMsDNSA again(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), c.proceed, c.goBack, c.iconKind);
    EXPECT_EQ(AnswerDnsa(again, key, false, DnsaAnswer::Close, &shown), c.secondResult);
    EXPECT_EQ(shown, c.shownAgain);
  }
}

// Built from the parent alone, the box carries its own default texts.
TEST(CkvMsDNSA, DesignedFormIsTheManualStitchWarning) {
  TestApp();
  CkvMsDNSA box(nullptr);
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Manual Stitch Incomplete"));
  EXPECT_EQ(box.GetProceedButton()->text(), QStringLiteral("Proceed"));
  EXPECT_EQ(box.GetGoBackButton()->text(), QStringLiteral("Go Back"));
  EXPECT_EQ(box.GetCheckBox()->text(), QStringLiteral("Do not show me this again"));
  EXPECT_TRUE(box.GetTextLabel()->text().contains(QStringLiteral("defining four matching points")));
}

// The boxes' icons and the About banner come from the resources, also when
// no editor window registered them first.
TEST(CkvMsDNSA, IconsAndTheAboutBannerAreInTheResources) {
  TestApp();
  for (int kind : {1, 2, 3, 4}) {
    CkvMsDNSA box(nullptr, QStringLiteral("Title"), QStringLiteral("Text"), QStringLiteral("OK"), QString(), kind);
    EXPECT_FALSE(box.GetIconLabel()->pixmap().isNull()) << kind;
  }
  PrepareWarmStart();
  CdnKVAdtAbout about(nullptr, false);
  const QLabel* banner = nullptr;
  // The banner is recognised by its picture's size; labels without a picture have an empty size
  // and do not match.
  for (const QLabel* label : about.findChildren<QLabel*>())
    if (label->pixmap().size() == QSize(696, 90)) banner = label;
  ASSERT_NE(banner, nullptr);
  // The banner spans the box's top, at the box's size and narrower.
  for (int width : {696, 480}) {
    about.resize(width, 741);
    about.show();
    // Lets the layout apply the new size before the geometry is read.
    QApplication::processEvents();
    // At width 480 the label must be narrower than its 696 wide picture, so the picture may not
    // set the label's minimum width.
    EXPECT_EQ(banner->geometry(), QRect(0, 0, about.width(), 90)) << width;
    about.hide();
  }
}

TEST(CdnKVAdtAbout, ConsentStartsCheckedClicksPostAndClosingStores) {
  PrepareWarmStart();
  // The warm start has just stored AllowAnalytics as false; clearing it gives the state of a user
  // who was never asked.
  ClearEditorSettings();
  auto events = RecordUsage();
  {
    CdnKVAdtAbout about(nullptr, false);
    EXPECT_FALSE(about.HadConsentSetting());
    EXPECT_TRUE(about.GetAnalyticsCheck()->isChecked()) << "no AllowAnalytics key: checked";
    EXPECT_TRUE(about.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    if (!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/about.htm"))) {
      EXPECT_TRUE(about.GetTextBrowser()->toPlainText().contains(QStringLiteral("MINPACK")));
    }
    EXPECT_EQ(about.GetVersionLabel()->text(), QStringLiteral("build number : 3.0.0.90"));
    // The box starts checked, so the first click unchecks it and posts NO, the second checks it
    // again and posts YES.
    about.GetAnalyticsCheck()->click();
    about.GetAnalyticsCheck()->click();
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0], UsageEvent("app.command", "ApproveDataCollection", "NO"));
    EXPECT_EQ((*events)[1], UsageEvent("app.command", "ApproveDataCollection", "YES"));
    // isValid() tells a missing key from a stored false; toBool() gives false for both.
    EXPECT_FALSE(
        EditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics")).isValid())
        << "nothing stored while the box is open";
    // The third click leaves the box unchecked, so closing has to store false.
    about.GetAnalyticsCheck()->click();
    about.reject();
  }
  EXPECT_EQ(EditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics")).toBool(),
            false);
  CdnKVAdtAbout second(nullptr, true);
  // Also proves that the first box wrote its key: the toBool() check above would pass without one.
  EXPECT_TRUE(second.HadConsentSetting());
  EXPECT_FALSE(second.GetAnalyticsCheck()->isChecked());
  // Without a close button in its title bar the box has its own Close,
  // which closes it as Escape does (the consent stored); shown, the
  // banner is drawn whole.
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  for (const QLabel* banner : second.findChildren<QLabel*>())
    if (banner->pixmap().size() == QSize(400, 90)) {
      // A label smaller than its picture would cut it off.
      EXPECT_GE(banner->width(), 400);
      EXPECT_GE(banner->height(), 90);
    }
  ASSERT_NE(second.GetButtons(), nullptr);
  QPushButton* close = second.GetButtons()->button(QDialogButtonBox::Close);
  ASSERT_NE(close, nullptr);
  // Consent goes from the stored false to checked, so the true read below can only come from this
  // closing.
  second.GetAnalyticsCheck()->click();
  close->click();
  EXPECT_FALSE(second.isVisible());
  EXPECT_EQ(second.result(), QDialog::Rejected);
  EXPECT_EQ(EditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics")).toBool(),
            true);
  // Removes the recorder, which would otherwise go on receiving the events of later tests.
  CfcApp::SetUsagePoster({});
}

// Closing the About box tells the web bridge to re-read the consent only
// when the key existed before the box opened.
class AboutBoxWindow : public MenuWindowFixture {};

TEST_F(AboutBoxWindow, TheBridgeRereadsTheConsentOnlyWhenTheKeyExisted) {
  jsinterop* bridge = window->GetJsInterop();
  ASSERT_NE(bridge, nullptr);
  ASSERT_EQ(GetMainWindow(), window.get());
  const QString key = QStringLiteral("UserSettings/AllowAnalytics");
  auto events = RecordUsage();

  // No key: the box stores "no", the bridge keeps what it read before.
  SetEditorSetting(QStringLiteral("ADT_ANALYTICS"), key, true);
  // Makes the bridge read the stored value and keep it; IsAnalyticsAllowed() answers from that
  // copy, so a later change of the file alone does not show.
  bridge->SetAllowAnalytics();
  ASSERT_TRUE(bridge->IsAnalyticsAllowed());
  // Removes the key behind the bridge's back: the bridge still holds true while the next box finds
  // no setting.
  QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(),
            QStringLiteral("ADT_ANALYTICS"))
      .remove(key);
  {
    CdnKVAdtAbout about(window.get(), false, window->GetEditorContext());
    ASSERT_FALSE(about.HadConsentSetting());
    // Without a key the box starts checked, so this click makes it store false, the opposite of
    // what the bridge holds.
    about.GetAnalyticsCheck()->click();
    about.reject();
  }
  EXPECT_FALSE(EditorSetting(QStringLiteral("ADT_ANALYTICS"), key).toBool());
  EXPECT_TRUE(bridge->IsAnalyticsAllowed()) << "not told";

  // The key existed ("no"): ticking and closing makes the bridge re-read it.
  bridge->SetAllowAnalytics();
  // Both sides now hold false, so a later true in the bridge shows that closing the box made it
  // read again.
  ASSERT_FALSE(bridge->IsAnalyticsAllowed());
  {
    CdnKVAdtAbout about(window.get(), false, window->GetEditorContext());
    ASSERT_TRUE(about.HadConsentSetting());
    about.GetAnalyticsCheck()->click();
    // Closes by accept() where the box above used reject(); the consent is stored either way.
    about.accept();
  }
  EXPECT_TRUE(EditorSetting(QStringLiteral("ADT_ANALYTICS"), key).toBool());
  EXPECT_TRUE(bridge->IsAnalyticsAllowed()) << "told";
  CfcApp::SetUsagePoster({});
}

}  // namespace
