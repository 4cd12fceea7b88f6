// The application base: prompts answered through message boxes (answered by
// a timer here), missing files located once and then found in the last
// folder, the preference-save failure, the settings round and the idle timer.
#include "QtTestSupport.h"

#include "framework/qt/CdnApplicationNotifiers.h"
#include "framework/qt/CdnCheckFileHandler.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {
// What the answering handler saw of a message box.
struct SeenBox {
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  QString text;
};

// Answers the next message box by pressing `press` (or closing it).
std::shared_ptr<int> PressInNextBox(QMessageBox::StandardButton press, SeenBox* seen = nullptr) {
  return AnswerModal([press, seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    if (seen) {
      seen->buttons = box->standardButtons();
      seen->defaultButton = box->standardButton(box->defaultButton());
      seen->text = box->text();
    }
    if (press == QMessageBox::NoButton)
      box->reject();
    else
      box->button(press)->click();
    return true;
  });
}

// Answers the next file dialog with a file, or cancels it for an empty one;
// records the folder it started in.
std::shared_ptr<FileDialogAnswer> ChooseInNextFileDialog(const QString& file, QString* startedIn = nullptr) {
  return AnswerFileDialog(file, [startedIn](QFileDialog* dialog) {
    if (startedIn) *startedIn = dialog->directory().absolutePath();
  });
}

void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
}

class Application : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    app = std::make_unique<TestApplication>();
  }
  std::unique_ptr<TestApplication> app;
};

TEST_F(Application, ProcessWideValues) {
  EXPECT_EQ(CdnApplication::GetApplication(), app.get());
  EXPECT_EQ(CdnApplication::GetProductName(), CdnString(u"Zelvo Pindle"));
  EXPECT_EQ(CdnApplication::GetSettingsOrganization(), "Brinmark/Zelvo Pindle");
  EXPECT_EQ(CdnApplication::GetApplicationWidgetServer(), &app->widgetServer);
  QTimer* idle = CdnApplication::GetIdleTimer();
  ASSERT_NE(idle, nullptr);
  EXPECT_TRUE(idle->isSingleShot());
  EXPECT_EQ(idle->interval(), 40);
  EXPECT_EQ(app->GetLanguage(), "en");
  CdnApplication::GetVersionRecord() = CdnVersionRecord{2, 7, 1, 99};
  EXPECT_EQ(CdnApplication::GetShortVersion(), CdnString(u"2.7"));
  CdnString product, platform, language, version, build;
  app->GetApplicationInfo(product, platform, language, version, build);
  EXPECT_EQ(build, CdnString(u"TOBEDEFINED"));
  app.reset();
  EXPECT_EQ(CdnApplication::GetApplication(), nullptr);
  EXPECT_EQ(CdnApplication::GetIdleTimer(), nullptr);
}

TEST_F(Application, MessagePromptsShowTheAskedBoxAndReturnTheButton) {
  struct Case {
    const char* name;
    std::int32_t kind, buttons;
    QMessageBox::StandardButton press;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton preselected;
    std::int32_t answer;
  };
  const Case cases[] = {
      {"question yes/no/cancel", 3, 3, QMessageBox::Cancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::No, 2},
      {"ok alone for an unknown set", 2, 9, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::NoButton, 1},
      {"warning retry/cancel", 1, 4, QMessageBox::Retry, QMessageBox::Retry | QMessageBox::Cancel,
       QMessageBox::NoButton, 6},
      {"critical abort/retry/cancel", 0, 5, QMessageBox::Abort,
       QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::NoButton, 5},
      {"information yes/no", 4, 2, QMessageBox::Yes, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeenBox seen;
    auto handled = PressInNextBox(c.press, &seen);
    CdnMessagePromptNotifier prompt(CdnString(u"Continue?"), c.kind, c.buttons);
    CdnPublisher::Publish(&prompt);
    EXPECT_EQ(*handled, 1);
    EXPECT_EQ(seen.buttons, c.shown);
    EXPECT_EQ(seen.defaultButton, c.preselected);
    EXPECT_EQ(seen.text, "Continue?");
    EXPECT_EQ(prompt.answer, c.answer);
  }
}

TEST_F(Application, MessagePromptOfAnUnknownKindShowsNothingAndAnswersOk) {
  CdnMessagePromptNotifier prompt(CdnString(u"x"), 7, 1);
  CdnPublisher::Publish(&prompt);
  EXPECT_EQ(prompt.answer, 1);
}

TEST_F(Application, OverwriteQuestionIsTrueOnlyForOk) {
  const struct {
    QMessageBox::StandardButton press;
    bool answer;
  } cases[] = {{QMessageBox::Ok, true}, {QMessageBox::Cancel, false}, {QMessageBox::NoButton, false}};
  for (const auto& c : cases) {
    SeenBox seen;
    PressInNextBox(c.press, &seen);
    CdnPromptOverwriteFileNotifier question(CdnString(u"/tmp/a.obj"));
    question.answer = !c.answer;
    CdnPublisher::Publish(&question);
    EXPECT_EQ(question.answer, c.answer) << c.press;
    EXPECT_EQ(seen.defaultButton, QMessageBox::Cancel);
    EXPECT_TRUE(seen.text.startsWith("/tmp/a.obj already exist"));
  }
}

TEST_F(Application, MissingPhotoIsLocatedOnceThenFoundInTheSameFolder) {
  QTemporaryDir moved;
  Touch(moved.filePath("a.jpg"));
  Touch(moved.filePath("b.jpg"));

  QString title;
  auto dialogs =
      AnswerFileDialog(moved.filePath("a.jpg"), [&title](QFileDialog* dialog) { title = dialog->windowTitle(); });
  CdnShotNotFoundNotifier first(CdnString(u"/old/place/a.jpg"));
  CdnPublisher::Publish(&first);
  EXPECT_EQ(dialogs->answered, 1);
  EXPECT_EQ(title, QStringLiteral("Looking for file a.jpg"));
  EXPECT_EQ(dialogs->problem, "");
  EXPECT_TRUE(first.found);
  EXPECT_EQ(first.path.ToQString(), moved.filePath("a.jpg"));

  // The next missing file whose name is in that folder comes without asking.
  CdnFileNotFoundNotifier second(CdnString(u"/old/place/b.jpg"));
  CdnPublisher::Publish(&second);
  EXPECT_EQ(dialogs->answered, 1);
  EXPECT_TRUE(second.found);
  EXPECT_EQ(second.path.ToQString(), moved.filePath("b.jpg"));
}

TEST_F(Application, CancelledSearchLeavesTheFileMissing) {
  ChooseInNextFileDialog(QString());
  CdnShotNotFoundNotifier missing(CdnString(u"/old/place/c.jpg"));
  CdnPublisher::Publish(&missing);
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.path, CdnString(u"/old/place/c.jpg"));
}

TEST_F(Application, DocumentHandlerTakesTheFileTheUserLocated) {
  QTemporaryDir moved;
  Touch(moved.filePath("scene.dnml"));
  auto dialogs = ChooseInNextFileDialog(moved.filePath("scene.dnml"));
  CdnDNMLCheckFileHandler handler(nullptr, CdnString(u"/old/scene.dnml"));
  EXPECT_FALSE(handler.TryFile(CdnString(u"/old/scene.dnml")));
  EXPECT_FALSE(handler.AskUser(CdnString(u"/old/scene.dnml")));
  EXPECT_EQ(dialogs->problem, "");
  EXPECT_EQ(handler.GetPath().ToQString(), moved.filePath("scene.dnml"));
}

class FakePreferences : public CdnPreferencesPort {
public:
  struct Log {
    QString organization;
    int loads = 0, saves = 0;
    CdnString nameGiven;
  };
  explicit FakePreferences(Log* log) : m_log(log) {}
  zp::CdnPreferencesKernel* GetKernel() override { return nullptr; }
  zp::CdnPreferences* GetPreferences() override { return nullptr; }
  void SetOrganization(const QString& organization) override { m_log->organization = organization; }
  CdnString GetPreferencesName() const override { return CdnString(u"/prefs/current.xml"); }
  void SetPreferencesName(const CdnString& name) override { m_log->nameGiven = name; }
  void LoadPreferences(const CdnString&, const CdnString&) override { ++m_log->loads; }
  CdnString SavePreferences(const CdnString&, const CdnString&) override {
    ++m_log->saves;
    return CdnString();
  }
  bool GetSaveImpossiblePath(CdnNotifier* notifier, CdnString& path) const override {
    if (!notifier->Is(1000001, 2)) return false;
    path = static_cast<PathNotifier*>(notifier)->path;
    return true;
  }
  void SetSaveImpossiblePath(CdnNotifier* notifier, const CdnString& path) override {
    static_cast<PathNotifier*>(notifier)->path = path;
  }

  struct PathNotifier : CdnNotifier {
    explicit PathNotifier(const CdnString& p) : CdnNotifier(1000001, 2), path(p) {}
    CdnString path;
  };

private:
  Log* m_log;
};

class ApplicationWithPreferences : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    CdnPreferencesPort::SetFactory([this] { return std::make_unique<FakePreferences>(&log); });
    app = std::make_unique<TestApplication>();
  }
  void TearDown() override {
    app.reset();
    CdnPreferencesPort::SetFactory({});
  }
  FakePreferences::Log log;
  std::unique_ptr<TestApplication> app;
};

TEST_F(ApplicationWithPreferences, SettingsGoThroughTheKernelAndTheWindow) {
  EXPECT_EQ(log.organization, "Brinmark/Zelvo Pindle");
  ASSERT_NE(CdnApplication::GetPreferencesPort(), nullptr);
  app->InitialiseSettings(CdnString(u"/tmp/rescue.dni"));
  EXPECT_EQ(app->GetRescuePath(), CdnString(u"/tmp/rescue.dni"));
  EXPECT_EQ(log.loads, 1);
  EXPECT_EQ(app->windowReads, 1);

  CdnNotifier nameChanged(1000001, 1);
  CdnPublisher::Publish(&nameChanged);
  EXPECT_EQ(app->GetPreferencesNameField(), CdnString(u"/prefs/current.xml"));
  EXPECT_EQ(log.saves, 1);
  EXPECT_EQ(app->windowWrites, 1);
}

TEST_F(ApplicationWithPreferences, SaveFailureAsksForAnotherFile) {
  QTemporaryDir folder;
  Touch(folder.filePath("other.ini"));
  const struct {
    QString choice;
    QString expected;
  } cases[] = {{QString(), "/no/such/prefs.ini"}, {folder.filePath("other.ini"), folder.filePath("other.ini")}};
  for (const auto& c : cases) {
    auto boxes = PressInNextBox(QMessageBox::Ok);
    auto dialogs = ChooseInNextFileDialog(c.choice);  // follows the warning box
    FakePreferences::PathNotifier failure(CdnString(u"/no/such/prefs.ini"));
    CdnPublisher::Publish(&failure);
    EXPECT_EQ(*boxes, 1);
    EXPECT_EQ(dialogs->answered, 1);
    EXPECT_EQ(dialogs->problem, "");
    EXPECT_EQ(failure.path.ToQString(), c.expected);
  }
}
}  // namespace
