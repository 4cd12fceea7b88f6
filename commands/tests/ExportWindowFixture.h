// The export tests' window: an editor window without the "No Mesh Found"
// prompt, converters looked up beside the program again afterwards, and a
// textured quad (two triangles, written as OBJ with its material library and
// texture) read into a compact mesh of the database.
#pragma once

#include "commands/CfcExportDialog.h"
#include "commands/tests/EditorWindowFixture.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcEditorKernel.h"
#include "scenegraph/meshes/CsgCompactMesh.h"

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <fstream>

inline zp::CsgCompactMesh* AddTexturedQuad(zp::CdnDatabase& database, const QString& folder, bool withXref) {
  QDir().mkpath(folder);
  QImage texture(8, 8, QImage::Format_RGB32);
  texture.fill(qRgb(200, 40, 10));
  texture.save(folder + QStringLiteral("/tex0.jpg"));
  std::ofstream(QString(folder + QStringLiteral("/tex.mtl")).toStdString())
      << "newmtl skin\nKd 1 1 1\nmap_Kd tex0.jpg\n";
  std::ofstream(QString(folder + QStringLiteral("/tex.obj")).toStdString())
      << "mtllib tex.mtl\nv 0 0 0\nv 1.5 0 0\nv 1.5 2 0\nv 0 2 0.25\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
         "usemtl skin\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
  auto* mesh = new zp::CsgCompactMesh;
  mesh->model.folder = (folder + QLatin1Char('/')).toStdString();
  EXPECT_TRUE(mesh->model.loadObj((folder + QStringLiteral("/tex.obj")).toStdString(), false));
  database.AddEntity(mesh, false);
  if (withXref) database.AddXreference(new zp::CdnXreference(4), false);
  return mesh;
}

class ExportWindowTest : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    editor_window_fixture::SetTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/NoMeshForExport"),
                                          true);
    EditorWindowTest::SetUp();
    if (!window) return;
    database = window->GetKernel()->Database();
    ASSERT_NE(database, nullptr);
  }
  void TearDown() override {
    zp::CfcExportDialog::SetConvertersFolder(QString());
    EditorWindowTest::TearDown();
  }
  // The quad in "<work>/source", with a mesh cross-reference or not.
  zp::CsgCompactMesh* AddMesh(bool withXref) {
    return AddTexturedQuad(*database, work.path() + QStringLiteral("/source"), withXref);
  }

  zp::CdnDatabase* database = nullptr;
};
