// The preferences dialog: opened on a page, its list and sizes, the
// preferences edited through the widgets of every page (Apply and OK commit
// with the restart notice, Cancel reverts), the General page's own controls,
// the connection test's boxes, and the Shortcuts page: browsing, capturing,
// conflicts, assigning, deleting, restoring and the navigation presets.
#include "MenuWindowFixture.h"

#include "editor/CfcPrefDialog.h"
#include "editor/CfcPrefPages.h"
#include "editor/CfcShortcutManager.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnShortcutWidget.h"
#include "webpanel/CjsApplicationProxy.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QWheelEvent>
#include <QtNetwork/QNetworkProxy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace zp;

namespace {

// Drives the dialog while its own modal loop is running: the opening call blocks, so all work on
// the dialog is done from a timer that fires inside that loop.
class PrefDialogWindow : public MenuWindowFixture {
protected:
  // Runs `action` once on the first modal widget that is not a message box
  // (polled every 10 ms); message boxes are answered and their texts kept.
  void WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& action) {
    // open() returns only when the modal loop ends, so an action working on the dialog has to
    // close it as its last step; otherwise the test never gets past open().
    QTimer poll;
    bool acted = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // Message boxes come first and are answered even after the action has started, because a box
      // raised by the action is then the active modal widget and blocks the action until it is
      // accepted.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back(box->text());
        box->accept();
        return;
      }
      // The timer keeps firing while the dialog is up, so this flag keeps the action from being
      // started again every 10 ms.
      if (!modal || acted) return;
      acted = true;
      // Outside the poll's own call, so that the poll answers the boxes the
      // action brings up.
      QTimer::singleShot(0, modal, [&action, modal] { action(modal); });
    });
    // The timer has to run before the blocking call, and is stopped once the dialog is gone.
    poll.start(10);
    open();
    poll.stop();
  }
  // Texts in the order the boxes appeared. They pile up over several WhileModal calls, so a test
  // that loops over cases clears them before each one.
  std::vector<QString> boxes;
};

TEST_F(PrefDialogWindow, OpensOnTheConnectionPageWithItsSevenEntries) {
  // The values are copied out of the dialog while it is open and checked after ShowModal has
  // returned, when the dialog can no longer be asked.
  int page = -1;
  QStringList titles;
  int listWidth = 0;
  QSize size;
  Qt::WindowFlags flags;
  QString title;
  WhileModal([this] { CfcPrefDialog::ShowModal(window.get(), CfcPrefDialog::kConnectionPage); },
             [&](QWidget* modal) {
               auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
               ASSERT_NE(dialog, nullptr);
               page = dialog->GetCurrentPage();
               for (int i = 0; i < dialog->GetPageList()->count(); ++i)
                 titles << dialog->GetPageList()->item(i)->text();
               listWidth = dialog->GetPageList()->maximumWidth();
               size = dialog->size();
               flags = dialog->windowFlags();
               title = dialog->windowTitle();
               // Done after the opening page was recorded, so that page still holds the one
               // ShowModal was asked for.
               dialog->GetPageList()->setCurrentRow(2);
               EXPECT_EQ(dialog->GetCurrentPage(), 2) << "a row of the list switches the page";
               dialog->reject();
             });
  EXPECT_EQ(page, CfcPrefDialog::kConnectionPage);
  EXPECT_EQ(titles, (QStringList{QStringLiteral("General"), QStringLiteral("Display"), QStringLiteral("Colors"),
                                 QStringLiteral("Memory"), QStringLiteral("Magnifier"), QStringLiteral("Shortcuts"),
                                 QStringLiteral("Connection")}));
  EXPECT_EQ(listWidth, 80);
  EXPECT_EQ(size.width(), 630);
  EXPECT_GE(size.height(), 450) << "450 asked, the pages' layout may need more";
  // The low bits are Qt::Dialog (0x3) with the title hint (0x1000) and the system menu hint
  // (0x2000); the minimize and maximize hints (0x4000 and 0x8000) must be absent.
  EXPECT_EQ(int(flags & 0xffff), 0x3003);
  EXPECT_EQ(title, QStringLiteral("Preferences"));
  EXPECT_TRUE(boxes.empty()) << "Cancel shows no notice";
}

// The form's rows: the title label is there but hidden, the page list has
// no frame and takes the focus only on a click, and a sunken horizontal line
// runs between the pages and the buttons, which stand at the right.
TEST_F(PrefDialogWindow, LineSeparatesThePagesFromTheButtonsAndTheTitleStaysHidden) {
  // The defaults are the opposite of what is expected, so a value the action never filled in fails
  // its check instead of passing by accident.
  struct Form {
    bool seen = false, titleHidden = false, listFramed = true, lineBetween = false, buttonsRight = false;
    QString titleText;
    Qt::FocusPolicy listFocus = Qt::StrongFocus;
    QFrame::Shape lineShape = QFrame::NoFrame;
  } form;
  WhileModal([this] { CfcPrefDialog::ShowModal(window.get(), 0); },
             [&](QWidget* modal) {
               auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
               ASSERT_NE(dialog, nullptr);
               form.seen = true;
               form.titleText = dialog->GetTitleLabel()->text();
               // isHidden tells whether the label itself was hidden, whatever the state of its
               // parents.
               form.titleHidden = dialog->GetTitleLabel()->isHidden();
               form.listFramed = dialog->GetPageList()->frameShape() != QFrame::NoFrame;
               form.listFocus = dialog->GetPageList()->focusPolicy();
               QFrame* line = dialog->GetButtonLine();
               form.lineShape = line->frameShape();
               const QRect pages = dialog->GetPageList()->geometry();
               const QRect buttons = dialog->GetButtons()->geometry();
               // The line has to start no higher than the list's bottom, end no lower than the
               // buttons' top and span more than half the dialog, so a short stray line does not
               // count.
               form.lineBetween = line->isVisible() && line->geometry().top() >= pages.bottom() &&
                                  line->geometry().bottom() <= buttons.top() && line->width() > dialog->width() / 2;
               // The OK button's own position is relative to the button box that holds it, so it
               // is mapped to the dialog before being compared with the dialog's middle.
               const QPushButton* ok = dialog->GetButtons()->button(QDialogButtonBox::Ok);
               form.buttonsRight = ok && ok->mapTo(dialog, QPoint(0, 0)).x() > dialog->width() / 2;
               dialog->reject();
             });
  ASSERT_TRUE(form.seen);
  EXPECT_EQ(form.titleText, QStringLiteral("<b>PREFERENCES</b>"));
  EXPECT_TRUE(form.titleHidden);
  EXPECT_FALSE(form.listFramed);
  EXPECT_EQ(form.listFocus, Qt::ClickFocus);
  EXPECT_EQ(form.lineShape, QFrame::HLine);
  EXPECT_TRUE(form.lineBetween) << "the line runs under the pages and over the buttons";
  EXPECT_TRUE(form.buttonsRight);
}

// The proxy address typed on the Connection page: Cancel drops it, Apply
// commits it with the notice, OK commits it with the notice once.
TEST_F(PrefDialogWindow, ProxyEditsCommitOnApplyAndOkAndRevertOnCancel) {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  // Kept to put the shared preference set back at the end, and as the value the Cancel case has to
  // leave in place.
  const CdnString before = preferences->GetProxyServerAddress();
  struct Case {
    const char* name;
    const char* address;
    QDialogButtonBox::StandardButton button;
    bool kept;
    std::size_t notices;
  } cases[] = {{"cancel", "cancelled.test", QDialogButtonBox::Cancel, false, 0},
               {"apply then cancel", "applied.test", QDialogButtonBox::Apply, true, 1},
               {"ok", "accepted.test", QDialogButtonBox::Ok, true, 1}};
  // Carries over from case to case: the old address survives Cancel, then "applied.test" and at
  // last "accepted.test" take its place.
  CdnString expected = before;
  for (const Case& c : cases) {
    boxes.clear();
    WhileModal([this] { CfcPrefDialog::ShowModal(window.get(), CfcPrefDialog::kConnectionPage); },
               [&](QWidget* modal) {
                 auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 // The dialog is closed before leaving, since the blocked ShowModal would
                 // otherwise never return.
                 if (!dialog->GetWidgetServer()) {
                   ADD_FAILURE() << "no widget server";
                   dialog->reject();
                   return;
                 }
                 CdnQLineEdit* address = dialog->GetProxyPage()->GetProxyAddress();
                 address->setText(QString::fromLatin1(c.address));
                 // Setting the text from code does not raise editingFinished, so it is emitted by
                 // hand as if the user had left the field.
                 emit address->editingFinished();
                 // For Apply and OK the restart notice comes up during this click; the poll
                 // accepts it and stores its text.
                 dialog->GetButtons()->button(c.button)->click();
                 // Apply leaves the dialog open, so it is closed here. This also shows that a
                 // Cancel after Apply does not take the applied address back.
                 if (c.button == QDialogButtonBox::Apply) dialog->reject();
               });
    if (c.kept) expected = CdnString(QString::fromLatin1(c.address));
    EXPECT_EQ(preferences->GetProxyServerAddress(), expected) << c.name;
    EXPECT_EQ(boxes.size(), c.notices) << c.name << " " << (boxes.empty() ? QString() : boxes[0]).toStdString();
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0], QStringLiteral("Please restart the application to apply changes."));
    }
  }
  preferences->SetProxyServerAddress(before);
}

TEST_F(PrefDialogWindow, ConnectionTestShowsItsResult) {
  // A result of 1 brings the success box, 0 the failure box and -1 no box at all. A reason is
  // added on a new line with its first letter made upper case and a full stop at its end: "the
  // proxy ..." becomes "The proxy ... found."
  struct Case {
    int result;
    const char* why;  // the test's reason
    std::size_t boxes;
    const char* text;
  } cases[] = {{1, "", 1, "Success! Your connection is working properly."},
               {0, "", 1, "The application is unable to connect. Check your connection settings and try again."},
               {0, "the proxy noproxy.invalid:3128 could not be found", 1,
                "The application is unable to connect. Check your connection settings and try again.\n"
                "The proxy noproxy.invalid:3128 could not be found."},
               {-1, "", 0, ""}};
  for (const Case& c : cases) {
    boxes.clear();
    int calls = 0;
    // Replaces the real test, so no network is touched; the hook hands back both the result and
    // the reason.
    CfcPrefProxyPage::SetConnectionTestWithReason([&](QString* why) {
      ++calls;
      *why = QString::fromLatin1(c.why);
      return c.result;
    });
    // This dialog is never shown, so the only modal widget is the result box, which the poll
    // answers by itself; the action therefore has nothing to do.
    CfcPrefDialog dialog(window.get());
    WhileModal([&] { dialog.GetProxyPage()->GetConnectionTestButton()->click(); }, [](QWidget*) {});
    // Checked for every result, since with -1 no box would show that the test ran at all.
    EXPECT_EQ(calls, 1) << c.result;
    ASSERT_EQ(boxes.size(), c.boxes) << c.result;
    if (c.boxes) {
      EXPECT_EQ(boxes[0], QString::fromLatin1(c.text));
    }
  }
  // The hook holds references to this test's locals, so it must not be called once they are gone.
  CfcPrefProxyPage::SetConnectionTest({});
}

// Test Connection tries the proxy settings the page shows, applied or not:
// while it runs the client's requests take the proxy typed on the page (one
// where nothing listens fails the test), afterwards the saved set's again;
// the test applies nothing.
TEST_F(PrefDialogWindow, ConnectionTestTriesTheProxyTypedOnThePage) {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  jsinterop* bridge = window->GetJsInterop();
  ASSERT_NE(bridge, nullptr);
  // The whole set is copied because several proxy fields are changed; assigning the copy back at
  // the end undoes them together.
  const CdnPreferences saved(*preferences);
  // The saved set starts with no proxy of its own, so any proxy the hook sees must come from the
  // values typed on the page.
  preferences->SetProxyAutomaticDetection(true);
  preferences->SetProxyServer(false);
  QString triedProxy = QStringLiteral("none");
  // The proxy a request of the client takes; nothing listens at port 9.
  CfcPrefProxyPage::SetConnectionTest([&] {
    // Runs in the middle of the page's test and asks for the preferences in force at that moment.
    // With no proxy it reports success, so if the page's values were not in use the success box
    // would appear and the text check below would fail.
    QNetworkProxy proxy;
    if (!CjsApplicationProxyFor(bridge->CurrentPreferences(), proxy) || proxy.type() == QNetworkProxy::NoProxy)
      return 1;
    triedProxy = proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
    return proxy.port() == 9 ? 0 : 1;
  });
  WhileModal([this] { CfcPrefDialog::ShowModal(window.get(), CfcPrefDialog::kConnectionPage); },
             [&](QWidget* modal) {
               auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
               ASSERT_NE(dialog, nullptr);
               CfcPrefProxyPage* page = dialog->GetProxyPage();
               // Automatic detection goes off and the proxy group on, the reverse of the saved
               // set. Nothing is applied before the button is clicked.
               page->GetAutomaticDetection()->setChecked(false);
               page->GetProxyServerGroup()->setChecked(true);
               page->GetProxyAddress()->setText(QStringLiteral("127.0.0.1"));
               page->GetProxyPort()->setText(QStringLiteral("9"));
               // The click returns only after the result box has been answered by the poll, so the
               // dialog can be closed right after it.
               page->GetConnectionTestButton()->click();
               dialog->reject();
             });
  // It would still read "none" if the hook had not run or had been given no proxy.
  EXPECT_EQ(triedProxy.toStdString(), "127.0.0.1:9");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].toStdString(),
            "The application is unable to connect. Check your connection settings and try again.");
  EXPECT_FALSE(preferences->GetProxyServer()) << "nothing applied";
  QNetworkProxy after;
  // False means that no proxy is set for the application, as was the case before the test ran.
  EXPECT_FALSE(CjsApplicationProxyFor(bridge->CurrentPreferences(), after)) << "the saved set again after the test";
  CfcPrefProxyPage::SetConnectionTest({});
  *preferences = saved;
}

// A value typed on each page reaches the preference set on OK and is gone
// after Cancel; the widgets show the set's values when the dialog opens.
TEST_F(PrefDialogWindow, EveryPageEditsItsPreferences) {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  // The old values serve three purposes: they are compared with what the dialog shows, they decide
  // which edits make a difference, and they are put back at the end.
  const std::int32_t zoom = preferences->GetQuickZoomFactor(), cache = preferences->GetTextureCacheSize(),
                     magnifier = preferences->GetMagnifierSize(), ram = preferences->GetCacheSize(),
                     axis = preferences->GetUpAxis();
  const bool invert = preferences->GetInvertZoomWheel();
  // One edit: a name for the failure text, the typing into a widget, and a question put to the
  // preference set. The question reads the set and not the dialog, so it still works after the
  // dialog has closed.
  struct Edit {
    const char* page;
    std::function<void(CfcPrefDialog&)> type;
    std::function<bool()> took;
  };
  // Toggle and choice edits are worked out from the old value, so that they always change
  // something: an up axis of 0 becomes 1 and any other becomes 0. Typed numbers are fixed, and for
  // text and spin fields editingFinished is emitted by hand, while the slider, the combo box and
  // the check box need no further signal.
  const std::vector<Edit> edits{
      {"General zoom factor",
       [](CfcPrefDialog& d) {
         d.GetGeneralPage()->GetZoomFactor()->setText(QStringLiteral("9"));
         emit d.GetGeneralPage()->GetZoomFactor()->editingFinished();
       },
       [&] { return preferences->GetQuickZoomFactor() == 9; }},
      {"General invert wheel", [](CfcPrefDialog& d) { d.GetGeneralPage()->GetInvertZoomWheel()->click(); },
       [&] { return preferences->GetInvertZoomWheel() != invert; }},
      {"General up axis",
       [&](CfcPrefDialog& d) { d.GetGeneralPage()->GetUpAxis()->setCurrentIndex(axis == 0 ? 1 : 0); },
       [&] { return preferences->GetUpAxis() == (axis == 0 ? 1 : 0); }},
      {"Display texture cache",
       [](CfcPrefDialog& d) {
         d.GetDisplayPage()->GetTextureCacheSize()->setValue(512);
         emit d.GetDisplayPage()->GetTextureCacheSize()->editingFinished();
       },
       [&] { return preferences->GetTextureCacheSize() == 512; }},
      {"Memory share", [](CfcPrefDialog& d) { d.GetMemoryPage()->GetSlider()->setValue(40); },
       [&] { return preferences->GetCacheSize() == 40; }},
      {"Magnifier size",
       [](CfcPrefDialog& d) {
         d.GetMagnifierPage()->GetSize()->setText(QStringLiteral("300"));
         emit d.GetMagnifierPage()->GetSize()->editingFinished();
       },
       [&] { return preferences->GetMagnifierSize() == 300; }},
  };
  QString shownZoom;
  // Cancel has to come first. It leaves the set unchanged, so the second dialog opens with the old
  // zoom again; after an OK the field would show 9 and the check on the shown value would fail.
  for (const QDialogButtonBox::StandardButton button : {QDialogButtonBox::Cancel, QDialogButtonBox::Ok}) {
    WhileModal([this] { CfcPrefDialog::ShowModal(window.get(), 0); },
               [&](QWidget* modal) {
                 auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 // Read before the edits run, since the first of them overwrites this field.
                 shownZoom = dialog->GetGeneralPage()->GetZoomFactor()->text();
                 // All edits are made in one opening of the dialog, so one button has to commit or
                 // drop the values of several pages together.
                 for (const Edit& e : edits)
                   e.type(*dialog);
                 dialog->GetButtons()->button(button)->click();
               });
    EXPECT_EQ(shownZoom, QString::number(zoom)) << "the field shows the set's value";
    // The same question has opposite answers in the two rounds: no edit may have arrived after
    // Cancel, and each must have after OK.
    for (const Edit& e : edits)
      EXPECT_EQ(e.took(), button == QDialogButtonBox::Ok) << e.page << " " << button;
  }
  // The OK round changed the shared set for good, so each value is put back by hand.
  preferences->SetQuickZoomFactor(zoom);
  preferences->SetTextureCacheSize(cache);
  preferences->SetMagnifierSize(magnifier);
  preferences->SetCacheSize(ram);
  preferences->SetUpAxis(axis);
  preferences->SetInvertZoomWheel(invert);
}

// OK and Apply write the committed set to the settings file at once, private
// to the user, as the next start reads it: a client killed afterwards starts
// with it. Cancel writes nothing.
TEST_F(PrefDialogWindow, OkAndApplyWriteTheSettingsFileAtOnce) {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  const std::int32_t zoom = preferences->GetQuickZoomFactor();
  // Only the path is kept, for the check of the file's permissions below.
  const QString file = OpenClientSettings(QStringLiteral("ADT_PREF"))->fileName();
  // Reads through a fresh set with the same organization. The running set would show the new value
  // even if nothing had been written to the file.
  const auto nextStart = [&] {
    CdnPreferences read;
    read.SetOrganization(preferences->GetOrganization());
    read.LoadSettings();
    return read.GetQuickZoomFactor();
  };
  // Each case builds on the file the one before it left. From a zoom of 5, OK writes 7, Cancel
  // types 8 but the file still gives 7, and Apply writes 9.
  const struct {
    QDialogButtonBox::StandardButton button;
    std::int32_t typed, read;
  } cases[] = {{QDialogButtonBox::Ok, zoom + 2, zoom + 2},
               {QDialogButtonBox::Cancel, zoom + 3, zoom + 2},
               {QDialogButtonBox::Apply, zoom + 4, zoom + 4}};
  for (const auto& c : cases) {
    WhileModal([this] { CfcPrefDialog::ShowModal(window.get(), 0); },
               [&](QWidget* modal) {
                 auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 dialog->GetGeneralPage()->GetZoomFactor()->setText(QString::number(c.typed));
                 emit dialog->GetGeneralPage()->GetZoomFactor()->editingFinished();
                 dialog->GetButtons()->button(c.button)->click();
                 if (c.button == QDialogButtonBox::Apply) dialog->reject();
               });
    EXPECT_EQ(nextStart(), c.read) << c.button;
    struct stat info {};
    // The mask keeps the permission bits and the set-id and sticky bits but drops the file type,
    // so the result must be exactly read and write for the owner. It is checked after Cancel too,
    // where the earlier file has to keep its mode.
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << c.button;
  }
  // Both the set in memory and the file were changed, so the old zoom is set and then saved.
  preferences->SetQuickZoomFactor(zoom);
  preferences->SaveSettings();
}

// Display: the start-up defaults' hidden boxes; Colors: fifteen buttons;
// the check boxes of the Display page stand right of their texts.
TEST_F(PrefDialogWindow, PagesHoldTheirWidgets) {
  // The dialog is only built, not shown. That is enough here because isHidden reports a widget's
  // own state, while isVisible would be false for every widget of a closed dialog.
  CfcPrefDialog dialog(window.get());
  EXPECT_EQ(dialog.GetColorPage()->GetButtons().size(), 15u);
  EXPECT_TRUE(dialog.GetDisplayPage()->GetDrawPoints()->isHidden());
  EXPECT_FALSE(dialog.GetDisplayPage()->GetDrawGrid()->isHidden());
  EXPECT_EQ(dialog.GetDisplayPage()->GetDrawGrid()->layoutDirection(), Qt::RightToLeft);
  EXPECT_GE(dialog.GetDisplayPage()->GetImagePlaneResolution()->count(), 4);
  EXPECT_EQ(dialog.GetGeneralPage()->GetUpAxis()->count(), 6);
  EXPECT_TRUE(dialog.GetGeneralPage()->GetWorkingDir()->isReadOnly());
}

// The clear-at-close box follows the run's flag; the "do not show again"
// reset empties that group only; a No to "Reset All Preferences" changes
// nothing.
TEST_F(PrefDialogWindow, GeneralPageControlsActDirectly) {
  // A known start, so that the single click below has to turn the flag on.
  window->SetClearTempOnExit(false);
  {
    CfcPrefDialog dialog(window.get());
    EXPECT_FALSE(dialog.GetGeneralPage()->GetClearBox()->isChecked());
    // No OK follows: the box changes the window's flag at the click, and the change has to outlive
    // the dialog, which goes at the end of this block.
    dialog.GetGeneralPage()->GetClearBox()->click();
  }
  EXPECT_TRUE(window->IsClearTempOnExit());
  {
    // A second dialog shows that the box takes its state from the flag when it is built.
    CfcPrefDialog dialog(window.get());
    EXPECT_TRUE(dialog.GetGeneralPage()->GetClearBox()->isChecked());
  }
  window->SetClearTempOnExit(false);

  {
    // The block ends before the button is clicked, because QSettings writes its pending changes at
    // the latest when it is destroyed.
    auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
    ui->setValue(QStringLiteral("DoNotShowAgain/one"), 1);
    // A stored 0 has to go as well as a 1: the reset removes the keys whatever they hold.
    ui->setValue(QStringLiteral("DoNotShowAgain/two"), 0);
    ui->setValue(QStringLiteral("Other/kept"), 5);
  }
  CfcPrefDialog dialog(window.get());
  dialog.GetGeneralPage()->GetCleanDnsaButton()->click();
  {
    // Opened anew to read what the button left behind; the key outside the group has to keep its
    // value.
    auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
    EXPECT_FALSE(ui->contains(QStringLiteral("DoNotShowAgain/one")));
    EXPECT_FALSE(ui->contains(QStringLiteral("DoNotShowAgain/two")));
    EXPECT_EQ(ui->value(QStringLiteral("Other/kept")).toInt(), 5);
  }

  QString question;
  // Set up before the click, because the click does not return until the question has been
  // answered.
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    question = box->text();
    box->button(QMessageBox::No)->click();
    return true;
  });
  dialog.GetGeneralPage()->GetResetAllButton()->click();
  // Exactly one box was answered, so a No leads to no second question.
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(question.startsWith(QStringLiteral("You are about to erase all your preferences.")));
  EXPECT_FALSE(window->IsResetOnExit());
}

// A Yes to "Reset All Preferences" closes the window, which erases the
// settings files instead of saving them, and the dialog goes with it.
TEST_F(PrefDialogWindow, ResetAllPreferencesYesErasesTheSettingsAtTheClose) {
  QString uiFile, prefFile;
  {
    auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
    ui->setValue(QStringLiteral("Other/kept"), 5);
    // Forces the file onto the disk. Without it the existence checks below might find nothing, and
    // the later check that the files are gone would prove little.
    ui->sync();
    uiFile = ui->fileName();
    auto pref = OpenClientSettings(QStringLiteral("ADT_PREF"));
    pref->sync();
    prefFile = pref->fileName();
  }
  ASSERT_TRUE(QFileInfo::exists(uiFile));
  ASSERT_TRUE(QFileInfo::exists(prefFile));
  // Window and dialog are both shown first, so that finding them invisible afterwards means they
  // were closed.
  window->show();
  CfcPrefDialog dialog(window.get());
  // Shown without a modal loop of its own, so the test goes on and can click the button itself.
  dialog.show();
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    box->button(QMessageBox::Yes)->click();
    return true;
  });
  // The whole chain runs inside this click: the question is answered, the reset flag is set, the
  // window closes and erases the files, and the dialog is rejected.
  dialog.GetGeneralPage()->GetResetAllButton()->click();
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(window->IsResetOnExit());
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(dialog.isVisible());
  // The dialog ends as if cancelled, so closing the window does not count as an OK.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(QFileInfo::exists(uiFile)) << "the settings are erased, not saved";
  EXPECT_FALSE(QFileInfo::exists(prefFile));
}

// Works on the Shortcuts page of a dialog that is built but not opened modally, so tests can drive
// the widgets directly. The page edits the window's own shortcut table, which the tests read to
// see what an action really changed.
class ShortcutPage : public PrefDialogWindow {
protected:
  void SetUp() override {
    PrefDialogWindow::SetUp();
    // A skip in the base set-up leaves only that function, so without this check the code below
    // would go on to use the window.
    if (IsSkipped()) return;
    table = dynamic_cast<CfcShortcutManager*>(window->GetShortcutManager());
    ASSERT_NE(table, nullptr);
    dialog = std::make_unique<CfcPrefDialog>(window.get());
    page = dialog->GetShortcutPage();
  }
  void TearDown() override {
    // The dialog has the window as its parent, and a parent deletes its children. It has to go
    // before the base class tears the window down, or it would be deleted twice.
    dialog.reset();
    PrefDialogWindow::TearDown();
  }
  void Select(const QString& group, const QString& name) {
    // The group comes first because the list holds only the entries of the chosen group.
    page->GetGroupBox()->setCurrentText(group);
    const auto found = page->GetList()->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    page->GetList()->setCurrentItem(found[0]);
  }
  QString Status() const { return page->GetStatusLabel()->text(); }
  void Wheel(Qt::KeyboardModifiers modifiers) {
    // One wheel step up, sent straight to the capture field, so the pointer's place does not
    // matter.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page->GetCaptureField(), &wheel);
  }

  // Owned by the window, so it stays usable after the dialog is gone.
  CfcShortcutManager* table = nullptr;
  std::unique_ptr<CfcPrefDialog> dialog;
  // Owned by the dialog, so it must not be used after the dialog has been reset.
  CdnShortcutWidget* page = nullptr;
};

TEST_F(ShortcutPage, ListsGroupsAndShowsEntries) {
  QStringList groups;
  for (int i = 0; i < page->GetGroupBox()->count(); ++i)
    groups << page->GetGroupBox()->itemText(i);
  EXPECT_EQ(groups, (QStringList{"Display", "Global", "Navigation", "Selection", "Tool"}));
  EXPECT_EQ(page->GetGroupBox()->currentText(), QStringLiteral("Global"));
  QStringList names;
  for (int i = 0; i < page->GetList()->count(); ++i)
    names << page->GetList()->item(i)->text();
  // The list has to be sorted already: a sorted copy must equal it.
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(names, sorted);
  EXPECT_TRUE(names.contains(QStringLiteral("Save")));
  EXPECT_FALSE(page->GetCaptureField()->isEnabled()) << "no entry selected";

  // A fixed entry: its chord is shown in the label, but the field and the Delete button are off
  // and the field says why.
  Select(QStringLiteral("Navigation"), QStringLiteral("Next Photo"));
  EXPECT_FALSE(page->GetCaptureField()->isEnabled());
  EXPECT_FALSE(page->GetDeleteButton()->isEnabled());
  EXPECT_EQ(page->GetCaptureField()->text(), QStringLiteral("You can't edit this shortcut"));
  EXPECT_EQ(page->GetCurrentLabel()->text(), QStringLiteral("<b>Right"));
  // The field shows its prompts whole, in the dialog at its own size.
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  for (const QString& prompt :
       {QStringLiteral("You can't edit this shortcut"), QStringLiteral("type new shortcut here")})
    EXPECT_GE(page->GetCaptureField()->width(), page->GetCaptureField()->fontMetrics().horizontalAdvance(prompt) + 8)
        << prompt.toStdString();

  // The opposite case: the entry can be edited but has no chord and no default, so the Default
  // button only reports that there is none.
  Select(QStringLiteral("Selection"), QStringLiteral("Select Points"));
  EXPECT_TRUE(page->GetCaptureField()->isEnabled());
  EXPECT_EQ(page->GetCurrentLabel()->text(), QStringLiteral("<font color=\"blue\">No Shortcut</font>"));
  page->GetDefaultButton()->click();
  EXPECT_EQ(Status(), QStringLiteral("There is no default shortcut."));
}

// The Shortcuts page chosen in the dialog, every group's entries are shown
// whole in the list: no entry is cut at its right edge, and it has no
// horizontal scroll bar.
TEST_F(ShortcutPage, ListShowsEveryEntryWhole) {
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  // Found by its name, so the test does not depend on the page's place in the list.
  const QList<QListWidgetItem*> pages = dialog->GetPageList()->findItems(QStringLiteral("Shortcuts"), Qt::MatchExactly);
  ASSERT_EQ(pages.size(), 1);
  dialog->GetPageList()->setCurrentItem(pages[0]);
  // The items can be measured only after the page has really been switched to.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }));
  QListWidget* list = page->GetList();
  for (int g = 0; g < page->GetGroupBox()->count(); ++g) {
    page->GetGroupBox()->setCurrentIndex(g);
    // Lets the list lay out the new group's items before their rectangles are read.
    QApplication::processEvents();
    ASSERT_GT(list->count(), 0);
    for (int i = 0; i < list->count(); ++i) {
      const QListWidgetItem* item = list->item(i);
      // The right end of an entry is its left edge plus the icon's width and the width of its
      // text; it may not pass the visible area.
      const int textRight = list->visualItemRect(item).left() + list->iconSize().width() +
                            list->fontMetrics().horizontalAdvance(item->text());
      EXPECT_LE(textRight, list->viewport()->width()) << item->text().toStdString();
    }
    // The scroll bar is checked as well, since it appears when the list itself finds its content
    // too wide.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << page->GetGroupBox()->itemText(g).toStdString();
  }
}

// What each captured chord shows for a keyboard entry and a mouse entry.
TEST_F(ShortcutPage, CaptureChecksTheChordAndItsHolder) {
  // Keyboard and mouse entries have different texts for an invalid chord; only the mouse one
  // suggests what to try.
  const QString invalidKey = QStringLiteral("<font color=\"blue\">Shortcut is not valid.<br></font>");
  const QString invalidMouse =
      QStringLiteral("<font color=\"blue\">Shortcut is not valid.<br>Try modifier(s)+mouse button.</font>");
  Select(QStringLiteral("Global"), QStringLiteral("Save As..."));
  CdnQLineEditShortcut* field = page->GetCaptureField();
  // A modifier alone is an unfinished chord: the field shows it with a trailing plus, and it
  // cannot be assigned.
  QTest::keyClick(field, Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(field->text(), QStringLiteral("Alt+"));
  EXPECT_EQ(Status(), invalidKey);
  EXPECT_FALSE(page->GetAssignButton()->isEnabled());
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Shift+K"));
  EXPECT_EQ(Status(), QStringLiteral("<font color=\"green\">Shortcut is free to use.<br></font>"));
  EXPECT_TRUE(page->GetAssignButton()->isEnabled());
  // This is the chord the entry already has, so there is nothing to assign.
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Status(), QStringLiteral("It is the same shortcut.<br>"));
  EXPECT_FALSE(page->GetAssignButton()->isEnabled());
  // The holder, Save, can be edited: the page warns that it will lose the chord, but Assign stays
  // on.
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Status(), QStringLiteral("<font color=\"orange\">It will erase the shortcut for<br>Save (Global).</font>"));
  EXPECT_TRUE(page->GetAssignButton()->isEnabled());
  // The holder here cannot give its chord up, so it is named in red and Assign goes off.
  QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Status(),
            QStringLiteral("<font color=\"red\">Shortcut not free : used by<br>Create Capture (Global).</font>"));
  EXPECT_FALSE(page->GetAssignButton()->isEnabled());
  // Refused for the key itself: no holder is named, unlike in the case before.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(Status(), QStringLiteral("<font color=\"red\">Forbidden Shortcut</font>"));
  EXPECT_FALSE(page->GetAssignButton()->isEnabled());
  const QString beforeClick = field->text();
  QTest::mouseClick(field, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(field->text(), beforeClick) << "a click is ignored in keyboard mode";
  Wheel(Qt::NoModifier);
  EXPECT_EQ(Status(), invalidKey) << "the wheel is no keyboard chord";

  // Choosing a mouse entry switches the same field to mouse mode, which turns round what counts as
  // a chord: clicks are taken and keys are not.
  Select(QStringLiteral("Navigation"), QStringLiteral("Roll"));
  EXPECT_TRUE(field->IsMouseMode());
  // A plain click is captured but needs a modifier to be valid. With Ctrl it is free, and with Alt
  // it is held by Orbit, which can give it up.
  QTest::mouseClick(field, Qt::LeftButton);
  EXPECT_EQ(field->text(), QStringLiteral("Left Click"));
  EXPECT_EQ(Status(), invalidMouse);
  QTest::mouseClick(field, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Left Click"));
  EXPECT_EQ(Status(), QStringLiteral("<font color=\"green\">Shortcut is free to use.<br></font>"));
  QTest::mouseClick(field, Qt::LeftButton, Qt::AltModifier);
  EXPECT_EQ(Status(),
            QStringLiteral("<font color=\"orange\">It will erase the shortcut for<br>Orbit (Navigation).</font>"));
  // In mouse mode the wheel is recognised and named, so the answer is "forbidden" and not
  // "invalid" as it was for the keyboard entry.
  Wheel(Qt::NoModifier);
  EXPECT_EQ(field->text(), QStringLiteral("Mouse Wheel"));
  EXPECT_EQ(Status(), QStringLiteral("<font color=\"red\">Forbidden Shortcut</font>"));
  QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(Status(), invalidMouse) << "a key is no mouse chord";
}

// Assign asks before taking an editable holder's chord (Cancel keeps both),
// Delete empties the entry, the default comes back through Assign, the
// assignment outlives the dialog's Cancel and is what the table saves.
TEST_F(ShortcutPage, AssignDeleteAndRestore) {
  Select(QStringLiteral("Global"), QStringLiteral("Save As..."));
  CdnQLineEditShortcut* field = page->GetCaptureField();
  // Prepares the answer to the next question: it notes the box's title and clicks the given
  // button. It has to be called before the click on Assign, which blocks while the box is open.
  const auto answer = [](QMessageBox::StandardButton button, QString* seen) {
    return AnswerModal([button, seen](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      *seen = box->windowTitle();
      box->button(button)->click();
      return true;
    });
  };
  QString title;
  // Captured once for both rounds: after the Cancel the field still holds Ctrl+S, so the second
  // Assign needs no new typing.
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  auto cancelled = answer(QMessageBox::Cancel, &title);
  page->GetAssignButton()->click();
  EXPECT_EQ(*cancelled, 1);
  EXPECT_EQ(title, QStringLiteral("Shortcut Erase Confirmation"));
  // In this table entry 10 is Save and entry 11 is Save As...; after the Cancel both keep their
  // chords.
  EXPECT_EQ(table->GetShortcut(10)->GetText(), QStringLiteral("Ctrl+S"));
  EXPECT_EQ(table->GetShortcut(11)->GetText(), QStringLiteral("Ctrl+Alt+S"));

  auto confirmed = answer(QMessageBox::Ok, &title);
  page->GetAssignButton()->click();
  EXPECT_EQ(*confirmed, 1);
  // The chord moves rather than being copied: the new holder has it and the old one is left empty,
  // so no two entries answer to it.
  EXPECT_EQ(table->GetShortcut(11)->GetText(), QStringLiteral("Ctrl+S"));
  EXPECT_TRUE(table->GetShortcut(10)->GetText().isEmpty());
  EXPECT_EQ(page->GetCurrentLabel()->text(), QStringLiteral("<b>Ctrl+S"));
  // The captured chord is now the entry's own, so there is nothing left to assign.
  EXPECT_FALSE(page->GetAssignButton()->isEnabled());

  // Takes effect on the table at once, without Assign.
  page->GetDeleteButton()->click();
  EXPECT_TRUE(table->GetShortcut(11)->GetText().isEmpty());
  EXPECT_EQ(page->GetCurrentLabel()->text(), QStringLiteral("<font color=\"blue\">No Shortcut</font>"));

  // Only fills the capture field with the default chord. The table changes at the Assign below,
  // which asks nothing because the deletion left no other holder.
  page->GetDefaultButton()->click();
  EXPECT_EQ(field->text(), QStringLiteral("Ctrl+Alt+S"));
  EXPECT_TRUE(table->GetShortcut(11)->GetText().isEmpty()) << "restored only on Assign";
  page->GetAssignButton()->click();
  EXPECT_EQ(table->GetShortcut(11)->GetText(), QStringLiteral("Ctrl+Alt+S"));

  Select(QStringLiteral("Tool"), QStringLiteral("Play Animation"));
  QTest::keyClick(field, Qt::Key_F7, Qt::ShiftModifier);
  page->GetAssignButton()->click();
  // Rejecting and then destroying the dialog shows that assignments go straight to the table and
  // are not part of what Cancel takes back. From here on the page pointer must not be used.
  dialog->reject();
  dialog.reset();
  EXPECT_EQ(table->GetShortcut(75)->GetText(), QStringLiteral("Shift+F7")) << "Cancel does not undo it";
  // The table is written out and read back through a separate settings object, with the entries'
  // names as keys.
  table->Save();
  QSettings saved(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(),
                  QStringLiteral("ADT_SHORTCUT"));
  EXPECT_EQ(saved.value(QStringLiteral("Play Animation")).toString(), QStringLiteral("Shift+F7"));
  // Save lost its chord to Save As... earlier in this test, so it has to come back empty.
  EXPECT_EQ(saved.value(QStringLiteral("Save")).toString(), QString());
  // Puts back the two entries still changed; Save As... got its default back above.
  table->SetShortcut(10, QStringLiteral("Ctrl+S"), true);
  table->ClearShortcut(75);
}

// The navigation box applies the preset the user picks (its position) to the
// table and stores the choice's value in the preference set.
TEST_F(ShortcutPage, NavigationPresetChosenOnThePage) {
  CdnQComboBox* box = page->GetNavigationBox();
  ASSERT_EQ(box->count(), 4);
  EXPECT_EQ(box->itemText(0), QStringLiteral("Default"));
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  const std::int32_t before = preferences->GetNavigationIndex();
  // Setting the index from code does not raise activated, which Qt sends only for a choice made by
  // the user, so it is emitted by hand.
  box->setCurrentIndex(3);
  emit box->activated(3);
  // The preset takes effect in the table at the choice, before the dialog is accepted.
  EXPECT_EQ(table->GetNavigationPreset(), 3);
  // Entry 2, Orbit, takes the chord from entry 1, Pan. No question is asked, unlike when a single
  // chord is assigned on the page.
  EXPECT_EQ(table->GetShortcut(2)->GetText(), QStringLiteral("Alt+Middle Click"));
  EXPECT_TRUE(table->GetShortcut(1)->GetText().isEmpty()) << "Pan quietly gave its chord to Orbit";
  // The preference is read only after the dialog has been accepted. It holds the choice's value,
  // which is not its position: the entry at position 3 is stored as 4.
  dialog->accept();
  EXPECT_EQ(preferences->GetNavigationIndex(), 4) << "the value of \"TORVEK 2010\"";
  // The stored value and the table's preset are separate, so each is put back on its own.
  preferences->SetNavigationIndex(before);
  table->SelectNavigationPreset(0);
}

}  // namespace
