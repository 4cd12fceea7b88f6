// A capture started as a user starts it from the windows, without the
// service: "Create a New Capture" and File > Create Capture lead to the photo
// dialog and local processing without the sign-in window; without local
// processing both say why they are off. The photo intake takes paths
// relative to the current folder and refuses, in one readable box, the
// photos that do not decode whole; a file that does not load as a project
// is one message naming it and the reason.
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#include "commands/CfcCommandHandler.h"
#include "commands/IfcCommandWizard.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace {

int StartShotCount() {
  CdnDatabase* db = TestDatabase();
  return db ? db->GetShotIterator().Count() : -1;
}

// Relative luminance contrast of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Chooses the files of the folder in the next photo dialog; the count of
// dialogs answered.
std::shared_ptr<int> ChoosePhotos(const QString& folder, const QStringList& names) {
  return AnswerModal([folder, names](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    dialog->setDirectory(folder);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return false;
    QStringList quoted;
    for (const QString& name : names)
      quoted << QLatin1Char('"') + name + QLatin1Char('"');
    edit->setText(quoted.join(QLatin1Char(' ')));
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
  });
}

class WizardStart : public ::testing::Test {
protected:
  void SetUp() override {
    wizard = TestWizard();
    if (!wizard) GTEST_SKIP() << "no X display";
    ResetTestCapture();
    CdnKVWizard::SetSignInOpener([this] { ++signInOpened; });
    // The wizard as main gives it to the command handler.
    commands = std::make_unique<CdnKVCommandWizard>(*wizard);
  }
  void TearDown() override {
    commands.reset();
    CdnKVWizard::SetSignInOpener(nullptr);
    if (wizard) ResetTestCapture();
  }
  QString Folder(const char* name) {
    const QString folder = TestRoot().path() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(folder);
    return folder;
  }
  int Page() const { return wizard->Form().m_pMainStackedWidget->currentIndex(); }

  CdnKVWizard* wizard = nullptr;
  std::unique_ptr<CdnKVCommandWizard> commands;
  int signInOpened = 0;
};

}  // namespace

TEST_F(WizardStart, OfflineBothCreatesAskForPhotosWithoutSigningIn) {
  // The test's client has no service: new captures are processed here.
  ASSERT_TRUE(wizard->IsOffline());
  ASSERT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeLocal);
  auto& form = wizard->Form();
  EXPECT_TRUE(form.m_pBCreateScene->isEnabled());
  EXPECT_TRUE(form.m_pLaService->text().contains(QStringLiteral("processed on this computer")));
  const QString folder = Folder("start-offline");
  const QStringList photos = MakeTestPhotos(folder, QStringLiteral("s"), 3, 40, 30);
  ASSERT_EQ(photos.size(), 3);
  const QStringList names{QStringLiteral("s0.jpg"), QStringLiteral("s1.jpg"), QStringLiteral("s2.jpg")};

  // The start page's button.
  auto chosen = ChoosePhotos(folder, names);
  form.m_pBCreateScene->click();
  EXPECT_EQ(*chosen, 1);
  EXPECT_EQ(signInOpened, 0);
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(StartShotCount(), 3);
  EXPECT_TRUE(form.m_pBLaunchStitch->isEnabled());

  // The editor's File > Create Capture: enabled, and the same road.
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(handler, nullptr);
  ResetTestCapture();
  EXPECT_TRUE(handler->IsCommandEnabled(kCmdCreateCapture, -1));
  chosen = ChoosePhotos(folder, names);
  handler->ExecuteCommand(kCmdCreateCapture, -1);
  EXPECT_EQ(*chosen, 1);
  EXPECT_EQ(signInOpened, 0);
  EXPECT_FALSE(wizard->isHidden());
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(StartShotCount(), 3);
}

TEST_F(WizardStart, CreateCaptureFromTheEditorAsksForThePhotosWithTheEditorHidden) {
  CfcApp* editor = GetMainWindow();
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(handler, nullptr);
  editor->ShowEditor(true);
  wizard->hide();
  ASSERT_TRUE(handler->IsCommandEnabled(kCmdCreateCapture, -1));
  // The photo dialog comes up over the capture window alone; cancelled, the
  // start page stays.
  auto editorShown = std::make_shared<bool>(true);
  auto asked = AnswerModal([editor, editorShown](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    *editorShown = editor->isVisible();
    QMetaObject::invokeMethod(dialog, "reject");
    return true;
  });
  handler->ExecuteCommand(kCmdCreateCapture, -1);
  EXPECT_EQ(*asked, 1);
  EXPECT_FALSE(*editorShown) << "the editor stayed over the photo dialog";
  EXPECT_FALSE(editor->isVisible());
  EXPECT_FALSE(wizard->isHidden());
  EXPECT_EQ(Page(), 0);
}

TEST_F(WizardStart, OfflineWithoutLocalProcessingBothCreatesSayWhy) {
  auto& form = wizard->Form();
  form.m_pCbLocal->setChecked(false);
  wizard->on_m_pCbLocal_clicked();
  wizard->ShowCreationState();
  const QString reason = wizard->CreationRefusal();
  EXPECT_TRUE(reason.contains(QStringLiteral("needs the service"))) << reason.toStdString();
  EXPECT_FALSE(form.m_pBCreateScene->isEnabled());
  EXPECT_EQ(form.m_pBCreateScene->toolTip(), reason);
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(handler, nullptr);
  EXPECT_FALSE(handler->IsCommandEnabled(kCmdCreateCapture, -1));
  EXPECT_EQ(handler->GetDisabledReason(kCmdCreateCapture, -1), reason);
  // What needs the service says so where it is offered.
  EXPECT_EQ(handler->GetDisabledReason(kCmdPrint3D, -1),
            QStringLiteral("3D printing goes through the service: sign in first."));
  form.m_pCbLocal->setChecked(true);
  wizard->on_m_pCbLocal_clicked();
  wizard->ShowCreationState();
  EXPECT_TRUE(form.m_pBCreateScene->isEnabled());
  EXPECT_TRUE(handler->IsCommandEnabled(kCmdCreateCapture, -1));
}

TEST_F(WizardStart, PhotoPathsRelativeToTheCurrentFolderAreKeptWhole) {
  const QString folder = Folder("start-relative");
  ASSERT_EQ(MakeTestPhotos(folder, QStringLiteral("r"), 3, 40, 30).size(), 3);
  ASSERT_EQ(QDir::currentPath(), QDir(TestRoot().path()).canonicalPath());
  ASSERT_TRUE(wizard->AddPhotos({QStringLiteral("start-relative/r0.jpg"), QStringLiteral("start-relative/r1.jpg"),
                                 QStringLiteral("./start-relative/r2.jpg")}));
  QStringList stored;
  for (auto it = TestDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
    stored << it.Current()->GetImageFile().ToQString();
  stored.sort();
  const QString absolute = QDir(folder).absolutePath();
  EXPECT_EQ(stored, (QStringList{absolute + QStringLiteral("/r0.jpg"), absolute + QStringLiteral("/r1.jpg"),
                                 absolute + QStringLiteral("/r2.jpg")}));
}

TEST_F(WizardStart, PhotosThatDoNotDecodeWholeAreRefusedByNameInAReadableBox) {
  const QString folder = Folder("start-damaged");
  QStringList photos = MakeTestPhotos(folder, QStringLiteral("g"), 3, 40, 30);
  ASSERT_EQ(photos.size(), 3);
  const QString whole = folder + QStringLiteral("/big.jpg");
  ASSERT_TRUE(MakeTestPhoto(whole, 320, 240));
  QFile source(whole);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  const struct {
    const char* name;
    QByteArray content;
    const char* reason;
  } damaged[] = {
      {"half.jpg", bytes.left(bytes.size() / 2), "the file ends early (truncated)"},
      {"notes.jpg", QByteArray("a shopping list, not a photo\n"), "not a JPEG file"},
  };
  for (const auto& d : damaged) {
    QFile file(folder + QLatin1Char('/') + QLatin1String(d.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(d.content);
    photos << file.fileName();
  }
  ModalRecorder boxes;
  double contrast = 0;
  QWidget* boxParent = nullptr;
  boxes.onBox = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    auto* label = box ? box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr;
    if (!label) return;
    boxParent = box->parentWidget();
    contrast = Contrast(label->palette().color(label->foregroundRole()), box->palette().color(box->backgroundRole()));
  };
  EXPECT_TRUE(wizard->AddPhotos(photos));
  EXPECT_EQ(StartShotCount(), 3);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const QString text = boxes.boxes[0].text;
  for (const auto& d : damaged)
    EXPECT_TRUE(text.contains(QLatin1String(d.name) + QStringLiteral(": ") + QLatin1String(d.reason)))
        << text.toStdString();
  EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Warning));
  EXPECT_EQ(boxParent, wizard);
  EXPECT_GE(contrast, 4.5);
}

// A named pipe among the photos chosen in the photo dialog is said, as the
// command line says it; the photos beside it are added.
TEST_F(WizardStart, ANamedPipeChosenInThePhotoDialogIsSaidAsNoRegularFile) {
  const QString folder = Folder("start-pipe");
  ASSERT_EQ(MakeTestPhotos(folder, QStringLiteral("s"), 3, 40, 30).size(), 3);
  const QString pipe = folder + QStringLiteral("/pipe.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ModalRecorder boxes;
  // The names typed once the dialog has read the folder: typed names that
  // it lists are taken from its list.
  auto loaded = std::make_shared<bool>(false);
  auto chosen = AnswerModal([folder, loaded](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!dialog || !dialog->isVisible() || !model || !edit) return false;
    if (dialog->directory().absolutePath() != QDir(folder).absolutePath()) {
      QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog, [folder, loaded](const QString& path) {
        if (QDir(path) == QDir(folder)) *loaded = true;
      });
      dialog->setDirectory(folder);
      return false;
    }
    if (!*loaded) return false;
    edit->setText(QStringLiteral("\"s0.jpg\" \"pipe.jpg\" \"s1.jpg\" \"s2.jpg\""));
    QMetaObject::invokeMethod(dialog, "accept");
    return true;
  });
  wizard->Form().m_pBCreateScene->click();
  EXPECT_EQ(*chosen, 1);
  EXPECT_EQ(StartShotCount(), 3);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("pipe.jpg: cannot open the file: not a regular file")))
      << boxes.boxes[0].text.toStdString();
  QFile::remove(pipe);
}

TEST_F(WizardStart, AFileThatDoesNotLoadIsOneMessageWithItsNameAndTheReason) {
  const QString folder = Folder("start-load");
  const QString photo = folder + QStringLiteral("/single.jpg");
  ASSERT_TRUE(MakeTestPhoto(photo, 40, 30));
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(handler, nullptr);
  ModalRecorder boxes;
  EXPECT_FALSE(handler->OpenProject(CdnString(photo), true, false));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Loading Error"));
  EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
  EXPECT_EQ(boxes.boxes[0].text,
            QStringLiteral("A problem occurs with the loading the file\n %1\n\nit is a JPEG photo, "
                           "not a project file")
                .arg(photo));
  // Back on the start page, as after every failed open.
  EXPECT_FALSE(wizard->isHidden());
  EXPECT_EQ(Page(), 0);
}

// The start page's empty-project button opens the editor on a new empty
// project and records its usage event (with the user's consent only).
TEST_F(WizardStart, TheEmptyProjectButtonRecordsItsUsageEvent) {
  CfcApp* window = GetMainWindow();
  ASSERT_NE(window, nullptr);
  jsinterop* bridge = window->GetJsInterop();
  ASSERT_NE(bridge, nullptr);
  std::vector<std::string> events;
  CfcApp::SetUsagePoster([&events](const std::string& type, const std::string& name, const std::string& value) {
    events.push_back(type + "|" + name + "|" + value);
  });
  const auto press = [&](bool allowed) {
    SetClientSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), allowed);
    bridge->SetAllowAnalytics();
    events.clear();
    wizard->Form().m_pMainStackedWidget->setCurrentIndex(0);
    wizard->show();
    wizard->Form().m_pBEmptyScene->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(StartShotCount(), 0);
    window->hide();
  };
  press(true);
  EXPECT_EQ(std::count(events.begin(), events.end(), "app.command|CreateAnEmptyProject|"), 1)
      << ::testing::PrintToString(events);
  press(false);
  EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
  CfcApp::SetUsagePoster(nullptr);
  wizard->show();
}

// The command handler's upload resolutions start from the wizard's photo
// resolution limit (6 megapixels unless the limits file says otherwise).
TEST_F(WizardStart, MeshUploadResolutionsStartFromTheWizardsPhotoLimit) {
  CfcCommandHandler* handler = GetCommandHandler();
  ASSERT_NE(handler, nullptr);
  int maximum = 0, base = 0, proxy = 0, texture = 0;
  handler->GetMeshTechResolutions(maximum, base, proxy, texture);
  EXPECT_EQ(base, wizard->GetMaxPhotoSize());
  EXPECT_EQ(base, 6000000);
  EXPECT_EQ(proxy, base);
  EXPECT_EQ(texture, base);
  EXPECT_EQ(maximum, base);
}
