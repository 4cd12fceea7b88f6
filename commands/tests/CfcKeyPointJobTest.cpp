// A new mesh computed on this computer, for a project that has no file yet:
// the copy the batch program reads is made beside the project file, so the
// request is refused instead of writing it under a bare "~" in the current
// folder (xvfb-run).
#include "EditorWindowFixture.h"
#include "NullCommandWizard.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcMeshControlDlg.h"
#include "commands/CfcSilenceableQuestion.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

// Stands in for a wizard in local mode and notes each path it is asked to save a copy to, so the
// test can tell from an empty list that the request stopped before any copy.
class LocalMeshWizard : public NullCommandWizard {
public:
  bool IsLocalMode() override { return true; }
  bool SaveIntermediateProject(const QString& path) override {
    saved << path;
    return false;
  }
  QStringList saved;
};

class KeyPointJobWindow : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    // Without a window nothing is built or registered here and the test skips itself; TearDown
    // still runs, and resetting the empty handler is harmless.
    if (!window) return;
    handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
    // Registered by address, so TearDown has to unregister it before the fixture and this member
    // are destroyed.
    IfcCommandWizard::Register(&wizard);
    SetQuestionRunner([](const CfcQuestion&, bool*) { return 1; });
  }
  void TearDown() override {
    SetQuestionRunner(nullptr);
    IfcCommandWizard::Register(nullptr);
    // The handler was made from the window's editor context, so it goes before the base class
    // tears down.
    handler.reset();
    EditorWindowTest::TearDown();
  }
  std::unique_ptr<CfcCommandHandler> handler;
  LocalMeshWizard wizard;
};

TEST_F(KeyPointJobWindow, AProjectWithoutAFileIsRefusedBeforeAnyQuestion) {
  if (!window) GTEST_SKIP();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString before = QDir::currentPath();
  // The current folder belongs to the whole process: a stray "~" would land in this temporary
  // folder, and the old folder is restored before the checks.
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  window->GetKernel()->Main().SetDocumentName(CdnString());
  QString shown;
  bool qualityAsked = false;
  // Set up before the request, since a modal dialog would block it. The quality dialog is accepted
  // too, so a wrong order fails the checks below.
  auto answered = AnswerModal([&](QWidget* w) {
    if (auto* dialog = qobject_cast<CfcMeshControlDlg*>(w)) {
      qualityAsked = true;
      dialog->accept();
      return true;
    }
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    shown = box->windowTitle() + QLatin1Char('|') + box->text();
    box->accept();
    return true;
  });
  handler->RequestNewMesh();
  QDir::setCurrent(before);
  EXPECT_EQ(*answered, 1);
  EXPECT_FALSE(qualityAsked);
  EXPECT_EQ(shown, QStringLiteral("Generate Mesh|Save the project first: the mesh is computed on this computer from a "
                                  "copy saved beside the project file."));
  EXPECT_TRUE(wizard.saved.isEmpty()) << wizard.saved.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(handler->IsKeyPointJobRunning());
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("~"))));
}

}  // namespace
