// What the tests of a computed capture with known cameras in the editor
// window share: the capture made (its cameras replaced by known ones), the
// command handler, image services and wizard installed, the project opened
// as File > Open does, and a photo locked from its thumbnail's menu.
#pragma once

#include "commands/tests/ComputedCaptureFixture.h"
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/KnownCamerasCapture.h"
#include "commands/tests/NullCommandWizard.h"

#include "commands/CfcCommandHandler.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewMenu.h"
#include "framework/qt/CdnImageServices.h"
#include "imaging/view/CdnImagingServices.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace known_capture_window {

class KnownCaptureWindowTest : public editor_window_fixture::EditorWindowTest {
protected:
  // The folder of the capture under the current folder, kept after the run
  // with what the test leaves there.
  virtual QString CaptureFolderName() const = 0;

  void SetUp() override {
    TestApp();
    const QString missing = computed_capture::MissingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    m_handler = std::make_unique<zp::CfcCommandHandler>();
    CdnImageServices::Install(&m_images);
    zp::IfcCommandWizard::Register(&m_wizard);
    EditorWindowTest::SetUp();
    if (::testing::Test::IsSkipped() || HasFatalFailure()) return;
    m_folder = QDir::currentPath() + QLatin1Char('/') + CaptureFolderName();
    QDir(m_folder).removeRecursively();
    QString why;
    m_project = computed_capture::MakeComputedCapture(m_folder, QStringLiteral("Orbit"), 4, &why);
    ASSERT_FALSE(m_project.isEmpty()) << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(known_cameras::PlaceKnownCameras(m_project));
    m_view = window->GetView();
    ASSERT_NE(m_view, nullptr);
    m_modals.Start();
  }
  void TearDown() override {
    m_modals.Stop();
    zp::CfcViewMenu::SetExecHook({});
    if (m_handler) m_handler->NewProject(false);
    EditorWindowTest::TearDown();
    if (zp::IfcCommandWizard::Get() == &m_wizard) zp::IfcCommandWizard::Register(nullptr);
    m_handler.reset();
    CdnImageServices::Install(nullptr);
  }

  zp::CsgCompactMesh* Mesh() const { return window->GetKernel()->Scene().GetCompactMesh(); }

  // Opened as File > Open does in the first window's size; true once the
  // model is there.
  bool Open() {
    window->resize(1024, 768);
    m_handler->OpenProject(CdnString(m_project), false, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, kHangGuardMs));
    // The flight from the first photo to the bird's eye view lands.
    EXPECT_TRUE(QTest::qWaitFor([] { return !zp::CfcViewTransition::Get().IsRunning(); }, kHangGuardMs));
    Settle();
    return Mesh() && Mesh()->GetTriangleCount() > 0;
  }
  void Settle() {
    m_view->Refresh();
    for (int i = 0; i < 10; ++i)
      QTest::qWait(30);
  }

  // A right click on the photo's thumbnail and "Select and Lock Photo" of
  // its menu.
  void TriggerSelectAndLock(std::int32_t photo) {
    QPoint at(-1, -1);
    std::vector<int> hits;
    for (int y = m_view->height() - 2; y > m_view->height() - 240 && y > 0 && at.x() < 0; y -= 2)
      for (int x = 2; x < m_view->width() - 1 && at.x() < 0; x += 3)
        if (m_view->PickThumbnails(x, y, hits) == photo) at = QPoint(x, y);
    ASSERT_GE(at.x(), 0) << "the photo's thumbnail is in the strip";
    for (int aside : {2, 1, 0}) {
      MouseMove(m_view, at + QPoint(aside, 0));
      QTest::qWait(20);
    }
    bool triggered = false, shown = false;
    zp::CfcViewMenu::SetExecHook([&](QMenu* menu, const QPoint&) {
      shown = true;
      for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Select and Lock Photo") && action->isEnabled()) {
          action->trigger();
          triggered = true;
        }
    });
    QTest::mousePress(m_view, Qt::RightButton, {}, at);
    QTest::mouseRelease(m_view, Qt::RightButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, kHangGuardMs)) << "the thumbnail's menu comes up";
    zp::CfcViewMenu::SetExecHook({});
    ASSERT_TRUE(triggered) << "the thumbnail's menu has the entry";
  }

  std::unique_ptr<zp::CfcCommandHandler> m_handler;
  editor_window_fixture::ModalWatch m_modals;
  NullCommandWizard m_wizard;
  zp::CdnImagingServices m_images;
  QString m_folder, m_project;
  zp::Cfc3DView* m_view = nullptr;
};

}  // namespace known_capture_window
