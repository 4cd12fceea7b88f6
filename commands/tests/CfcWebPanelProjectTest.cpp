// The web panel's bridge and the open project, through the editor's own host
// (CfcJsInteropHost) against the web stand-in (xvfb-run): a project opened
// from My corner keeps the asset it came from as its database's download
// identifier, which publishing names as the parent asset, through a Save As
// and until another project replaces it; the project's icon is looked for in
// the database's result folder, the folder a computed capture's mesh package
// was unpacked into when it opened.
#include "commands/tests/ComputedCaptureFixture.h"
#include "commands/tests/EditorWindowFixture.h"
#include "commands/tests/NullCommandWizard.h"
#include "commands/tests/WebStandInBridge.h"

#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcScene.h"
#include "imaging/view/CdnImagingServices.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifdef DN_WEB_STANDIN

using namespace zp;

namespace {

using web_standin_bridge::kAppCode;
using web_standin_bridge::kSiteKey;
using web_standin_bridge::RecordingPanel;

class WebPanelProject : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    TestApp();
    const QString missing = computed_capture::MissingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
    editor_window_fixture::SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/DraftMesh"), true);
    m_handler = std::make_unique<CfcCommandHandler>();
    CdnImageServices::Install(&m_images);
    IfcCommandWizard::Register(&m_wizard);
    EditorWindowTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function, so it has to
    // be checked here; otherwise the lines below would run without a usable window.
    if (::testing::Test::IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(m_scratch.isValid());
    ASSERT_TRUE(m_web.start());
    web_standin_bridge::AddMember(m_web);
    m_private = m_scratch.path() + QStringLiteral("/private");
    ASSERT_TRUE(QDir().mkpath(m_private));
    const jsinterop::Options options =
        web_standin_bridge::BridgeOptions(m_web, m_private, QStringLiteral("Brinmark/WebPanelProjectTests"), &m_panel);
    m_bridge = std::make_unique<jsinterop>(nullptr, m_scratch.path() + QStringLiteral("/program"), options);
    ASSERT_TRUE(web_standin_bridge::SignIn(*m_bridge));
    // The host is built on the raw window pointer, so it can only be made after the base SetUp and
    // must go before the base TearDown destroys the window.
    m_host = std::make_unique<CfcJsInteropHost>(window.get());
    m_bridge->SetHost(m_host.get());
    // From here until TearDown stops it, a dialog that would block the test is rejected and noted;
    // no answer is set in this class, so progress windows are the one kind let through.
    m_modals.Start();
  }
  // GoogleTest calls this even when SetUp skipped or failed, so the handler, window and bridge may
  // still be null and are tested before use. The bridge lets go of the host before the host is
  // destroyed, and the project is replaced while the window still exists, since Db() reaches it
  // through the window. The handler goes after the window.
  void TearDown() override {
    m_modals.Stop();
    if (m_bridge) m_bridge->SetHost(nullptr);
    m_host.reset();
    if (m_handler && window) {
      if (Db()) Db()->NotifyChanged(false);
      m_handler->NewProject(false);
    }
    m_bridge.reset();
    EditorWindowTest::TearDown();
    // Clears the registration only if it is still this fixture's wizard, which is a member and
    // dies with the test.
    if (IfcCommandWizard::Get() == &m_wizard) IfcCommandWizard::Register(nullptr);
    m_handler.reset();
    CdnImageServices::Install(nullptr);
  }

  // These three look the object up again on each call, so a test need not keep a pointer across a
  // project change; they need a live window.
  CfcEditorKernel* Kernel() const { return window->GetKernel(); }
  CdnDatabase* Db() const { return Kernel()->Database(); }
  CsgCompactMesh* Mesh() const { return Kernel()->Scene().GetCompactMesh(); }

  // Publishes the open project as the page's publish dialog does; the
  // metadata of its CreateAsset request, empty when it sent none.
  std::string Publish(const QString& name) {
    // The count taken beforehand tells a new request from earlier ones: on a second publish it is
    // 1, so a list of 2 yields the last entry's metadata, while a list still of 1 yields an empty
    // string.
    const std::size_t before = m_web.requestsTo("CreateAsset").size();
    // Emptied so that the "done" of an earlier publish cannot satisfy the check below.
    m_panel.scripts.clear();
    m_bridge->FennicAPIPublish(name, QString(), QStringLiteral("920258"), QStringLiteral("a shed"), QStringLiteral("shed"),
                               QStringLiteral("0"));
    // EXPECT, not ASSERT, because GoogleTest's fatal assertions return without a value and so
    // cannot be used in a function that returns a string.
    EXPECT_TRUE(m_panel.scripts.contains(QStringLiteral("UpdateUploadDialog(\"done\");")))
        << m_panel.scripts.join(QLatin1Char('\n')).toStdString();
    const auto created = m_web.requestsTo("CreateAsset");
    return created.size() > before ? created.back().param("metadata") : std::string();
  }

  std::unique_ptr<CfcCommandHandler> m_handler;
  NullCommandWizard m_wizard;
  CdnImagingServices m_images;
  editor_window_fixture::ModalWatch m_modals;
  QTemporaryDir m_scratch;
  webpanel::standin::WebStandIn m_web{kSiteKey, kAppCode};
  RecordingPanel m_panel;
  std::unique_ptr<jsinterop> m_bridge;
  std::unique_ptr<CfcJsInteropHost> m_host;
  QString m_private;
};

TEST_F(WebPanelProject, TheAssetAProjectWasDownloadedFromIsItsDatabasesDownloadIdAndTheParentOfWhatIsPublished) {
  // A project on the service: three photos of the test set, not computed.
  const QString saved = m_scratch.path() + QStringLiteral("/shed/Shed.3dp");
  {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).absolutePath()));
    const QDir source(QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/data/orbit"));
    // A kernel separate from the window's, gone at the end of this block, so building the file
    // leaves the window's project alone.
    CfcEditorKernel kernel(nullptr);
    std::int32_t device = -1;
    for (const QString& name : source.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name).mid(0, 3)) {
      const QString photo = QFileInfo(saved).absolutePath() + QLatin1Char('/') + name;
      ASSERT_TRUE(QFile::copy(source.filePath(name), photo));
      ASSERT_GE(
          kernel.App().AddShotFromFile(CdnString(photo), 0, nullptr, device, CdnString(u"Vexholm Orbit 640"), 65.5), 0);
    }
    ASSERT_TRUE(kernel.Main().SaveAs(CdnString(saved), nullptr));
  }
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  m_web.putAsset("a7", R"({"ASSET":{"ASSET_ID":"a7","ASSET_NAME":"Shed","PRICE":"0",)"
                       R"("FILEFORMATS":{"FILEFORMAT":[{"NAME":"3dp","FILEID":"f1"}]}}})");
  // The download's key joins the two ids in the JSON above: ASSET_ID "a7" and FILEID "f1" give
  // "a7_f1".
  m_web.putDownload("a7_f1", file.readAll().toStdString());
  ASSERT_TRUE(m_handler->NewProject(false));

  // My corner's Open.
  m_bridge->DownloadMyFile(QStringLiteral("a7"));
  const QFileInfo opened(Kernel()->GetDocumentName().ToQString());
  EXPECT_EQ(opened.fileName(), QStringLiteral("Shed.3dp"));
  // The file saved above is also named Shed.3dp, so the folder is what shows that the downloaded
  // copy was opened.
  EXPECT_TRUE(opened.absoluteFilePath().startsWith(m_private)) << opened.absoluteFilePath().toStdString();
  EXPECT_EQ(Db()->GetDownloadId().ToQString(), QStringLiteral("a7"));
  EXPECT_NE(Publish(QStringLiteral("Shed")).find("\"parentAssetId\":\"a7\""), std::string::npos);

  // Saved elsewhere under another name, it is still the project that came from a7.
  const QString moved = m_scratch.path() + QStringLiteral("/mine/Barn.3dp");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
  ASSERT_TRUE(m_handler->SaveProject(false, moved, 1)) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Kernel()->GetDocumentName().ToQString(), moved);
  EXPECT_NE(Publish(QStringLiteral("Barn")).find("\"parentAssetId\":\"a7\""), std::string::npos);

  // Another project replaces it: no parent any more.
  ASSERT_TRUE(m_handler->NewProject(false));
  EXPECT_EQ(Db()->GetDownloadId(), CdnString());
  const std::string metadata = Publish(QStringLiteral("Hut"));
  // Must hold for the next check to mean anything: with no request sent the metadata is empty, and
  // a search for the parent would find nothing there either.
  EXPECT_FALSE(metadata.empty());
  EXPECT_EQ(metadata.find("parentAssetId"), std::string::npos) << metadata;
  EXPECT_TRUE(m_modals.noted.isEmpty()) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WebPanelProject, TheIconIsTheImageInTheFolderTheOpenedCapturesMeshWasUnpackedInto) {
  QString why;
  const QString project = computed_capture::MakeComputedCapture(m_scratch.path() + QStringLiteral("/capture"),
                                                                QStringLiteral("Bowl"), 4, &why);
  ASSERT_FALSE(project.isEmpty()) << why.toStdString();
  m_handler->OpenProject(CdnString(project), false, false);
  // The mesh may arrive after OpenProject returns; qWaitFor keeps the event loop running and ends
  // as soon as there are triangles. The ASSERT that follows stops the test if it timed out.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Mesh() && Mesh()->GetTriangleCount() > 0; }, kHangGuardMs));
  ASSERT_TRUE(Mesh() && Mesh()->GetTriangleCount() > 0);
  const QString folder = Db()->GetResultFolder().ToQString();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_FALSE(QDir(folder).entryList({QStringLiteral("*.obj")}, QDir::Files).isEmpty()) << folder.toStdString();
  // With no image there beforehand, the file written below is the only PNG in the folder.
  ASSERT_TRUE(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty());
  {
    // The inner block closes the file, which flushes its bytes to disk before the publish looks
    // for it.
    QFile icon(QDir(folder).filePath(QStringLiteral("bowl_icon.png")));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.write("ICON");
  }
  const auto named = [&](const std::string& name) {
    int n = 0;
    for (const auto& upload : m_web.uploads())
      n += upload.first == name;
    return n;
  };

  std::size_t photos = m_web.requestsTo("AddPindlePhoto").size();
  EXPECT_FALSE(Publish(QStringLiteral("Bowl")).empty());
  EXPECT_EQ(named("bowl_icon.png"), 1);
  std::vector<webpanel::standin::WebRequest> added = m_web.requestsTo("AddPindlePhoto");
  // Fatal because the next lines index the list: starting from 0 requests, the two new ones are at
  // 0 and 1.
  ASSERT_EQ(added.size(), photos + 2);
  EXPECT_EQ(added[photos].param("generateThumbnail"), "true");  // the icon
  EXPECT_EQ(added[photos + 1].param("generateThumbnail"), "false");

  // The capture closed, its unpacked files are gone: no icon for the next one.
  ASSERT_TRUE(m_handler->NewProject(false));
  EXPECT_FALSE(QFileInfo::exists(folder));
  // Taken afresh, so the second publish is judged by its own requests: from 2 the list must grow
  // to 3, with the new one at index 2.
  photos = m_web.requestsTo("AddPindlePhoto").size();
  EXPECT_FALSE(Publish(QStringLiteral("Hut")).empty());
  // Still the one upload from the first publish.
  EXPECT_EQ(named("bowl_icon.png"), 1);
  added = m_web.requestsTo("AddPindlePhoto");
  ASSERT_EQ(added.size(), photos + 1);
  EXPECT_EQ(added[photos].param("generateThumbnail"), "true");  // no icon: the photos make one
  EXPECT_TRUE(m_modals.noted.isEmpty()) << m_modals.noted.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

#endif
