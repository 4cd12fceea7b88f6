// The preferences dialog: opened on a page, its list and sizes, the proxy
// preferences edited through the Connection page (Apply and OK commit with
// the restart notice, Cancel reverts), and the connection test's boxes.
#include "MenuWindowFixture.h"

#include "editor/CfcPrefDialog.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "preferences/CdnPreferences.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class PrefDialogWindow : public MenuWindowFixture {
protected:
  // Runs `action` once on the first modal widget that is not a message box
  // (polled every 10 ms); message boxes are answered and their texts kept.
  void WhileModal(const std::function<void()>& open, const std::function<void(QWidget*)>& action) {
    QTimer poll;
    bool acted = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back(box->text());
        box->accept();
        return;
      }
      if (!modal || acted) return;
      acted = true;
      // Outside the poll's own call, so that the poll answers the boxes the
      // action brings up.
      QTimer::singleShot(0, modal, [&action, modal] { action(modal); });
    });
    poll.start(10);
    open();
    poll.stop();
  }
  std::vector<QString> boxes;
};

TEST_F(PrefDialogWindow, OpensOnTheConnectionPageWithItsSevenEntries) {
  int page = -1;
  QStringList titles;
  int listWidth = 0;
  QSize size;
  Qt::WindowFlags flags;
  WhileModal([] { CfcPrefDialog::ShowModal(CfcPrefDialog::kConnectionPage); },
             [&](QWidget* modal) {
               auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
               ASSERT_NE(dialog, nullptr);
               page = dialog->GetCurrentPage();
               for (int i = 0; i < dialog->GetPageList()->count(); ++i)
                 titles << dialog->GetPageList()->item(i)->text();
               listWidth = dialog->GetPageList()->maximumWidth();
               size = dialog->size();
               flags = dialog->windowFlags();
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
  EXPECT_EQ(int(flags & 0xffff), 0x3003);
  EXPECT_TRUE(boxes.empty()) << "Cancel shows no notice";
}

// The proxy address typed on the Connection page: Cancel drops it, Apply
// commits it with the notice, OK commits it with the notice once.
TEST_F(PrefDialogWindow, ProxyEditsCommitOnApplyAndOkAndRevertOnCancel) {
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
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
  CdnString expected = before;
  for (const Case& c : cases) {
    boxes.clear();
    WhileModal([] { CfcPrefDialog::ShowModal(CfcPrefDialog::kConnectionPage); },
               [&](QWidget* modal) {
                 auto* dialog = dynamic_cast<CfcPrefDialog*>(modal);
                 ASSERT_NE(dialog, nullptr);
                 if (!dialog->GetWidgetServer()) {
                   ADD_FAILURE() << "no widget server";
                   dialog->reject();
                   return;
                 }
                 CdnQLineEdit* address = dialog->GetProxyPage()->GetProxyAddress();
                 address->setText(QString::fromLatin1(c.address));
                 emit address->editingFinished();
                 dialog->GetButtons()->button(c.button)->click();
                 if (c.button == QDialogButtonBox::Apply) dialog->reject();
               });
    if (c.kept) expected = CdnString(QString::fromLatin1(c.address));
    EXPECT_EQ(preferences->GetProxyServerAddress(), expected) << c.name;
    EXPECT_EQ(boxes.size(), c.notices) << c.name << " " << (boxes.empty() ? QString() : boxes[0]).toStdString();
    if (!boxes.empty()) EXPECT_EQ(boxes[0], QStringLiteral("Please restart the application to apply changes."));
  }
  preferences->SetProxyServerAddress(before);
}

TEST_F(PrefDialogWindow, ConnectionTestShowsItsResult) {
  struct Case {
    int result;
    std::size_t boxes;
    const char* text;
  } cases[] = {{1, 1, "Success! Your connection is working properly."},
               {0, 1, "The application is unable to connect. Check your connection settings and try again."},
               {-1, 0, ""}};
  for (const Case& c : cases) {
    boxes.clear();
    int calls = 0;
    CfcPrefProxyPage::SetConnectionTest([&] {
      ++calls;
      return c.result;
    });
    CfcPrefDialog dialog(window.get());
    WhileModal([&] { dialog.GetProxyPage()->GetConnectionTestButton()->click(); }, [](QWidget*) {});
    EXPECT_EQ(calls, 1) << c.result;
    ASSERT_EQ(boxes.size(), c.boxes) << c.result;
    if (c.boxes) EXPECT_EQ(boxes[0], QString::fromLatin1(c.text));
  }
  CfcPrefProxyPage::SetConnectionTest({});
}

}  // namespace
