// The textured model of a computed project, read as the client reads it: the
// compact mesh's cross-reference names the mesh package in the project's data
// folder (<folder>/<title>/<key>); the package is unpacked into a temporary
// folder and its OBJ file read into an OBJ model with its materials.
#pragma once

#include "scenegraph/meshes/CsgObjModel.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace localbatch_test {

struct ProjectModel {
  QString error;            // why the model cannot be read; empty when it was
  int compactMeshes = 0;    // compact mesh nodes of the project
  int editableMeshes = 0;   // inline editable meshes (older projects)
  QString meshName;         // the compact mesh's name
  int quality = -1;         // its quality level
  QString packagePath;      // the package file in the data folder
  QStringList packedFiles;  // the file names the package holds, in order
  std::unique_ptr<QTemporaryDir> folder;
  std::unique_ptr<zp::CsgObjModel> model;

  int Triangles() const { return model ? model->GetTotalTriangleCount() : 0; }
};

ProjectModel ReadProjectModel(const QString& project);

}  // namespace localbatch_test
