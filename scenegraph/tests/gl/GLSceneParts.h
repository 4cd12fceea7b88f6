// Parts of the small scenes of the GL scene tests: the fixed materials the
// application scene finds in its database, the standard rotated box mesh
// and a unit quad as a compact mesh.
#pragma once

#include "database/elements/CdnDatabase.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QOpenGLFramebufferObject>

#include <GL/gl.h>

#include <initializer_list>

namespace scenegraph_gl {

// Default, locator, camera and manipulator materials, in that order.
inline void AddFixedMaterials(zp::CdnDatabase* db) {
  for (zp::CsgMaterial* m :
       std::initializer_list<zp::CsgMaterial*>{new zp::CsgDefaultMaterial, new zp::CsgLocatorMaterial,
                                               new zp::CsgCameraMaterial, new zp::CsgManipulatorMaterial})
    db->AddMaterial(m, false);
}

// A 2 x 2 x 2 box at (0.3, -0.2, -5), turned by (0.3, 0.4, 0) radians, not
// yet in a database.
inline zp::CsgMesh* MakeTurnedBox() {
  auto* box = new zp::CsgMesh;
  zp::CdnTopoMeshCreator(&box->GetTopoMesh()).CreateBox(2.0f, 2, 2, 2);
  box->GetTransform().SetTranslation({0.3, -0.2, -5});
  box->GetTransform().SetRotation({0.3, 0.4, 0});
  return box;
}

// The unit square (0..1, 0..1, 0) as a compact mesh of two triangles at the
// given place, not yet in a database.
inline zp::CsgCompactMesh* MakeQuadCompactMesh(const zp::CdnVect3<double>& at) {
  auto* compact = new zp::CsgCompactMesh;
  compact->SetQuality(1);
  for (int y = 0; y <= 1; ++y)
    for (int x = 0; x <= 1; ++x)
      compact->model.vertices.insert(compact->model.vertices.end(), {float(x), float(y), 0});
  compact->model.vertexCount = 4;
  zp::CsgObjGroup* group = compact->model.FindOrAddGroup("quad");
  group->triangles = {0, 1, 3, 0, 3, 2};
  group->triangleCount = 2;
  compact->GetTransform().SetTranslation(at);
  return compact;
}

// A square off-screen frame with depth, bound, with the GL state saved and
// the viewport set to it. The destructor restores the state, loads identity
// matrices and releases the frame, so that the other cases find the GL state
// as it was. Needs a current context.
class BoundFrame {
public:
  explicit BoundFrame(int size) : fbo(size, size, QOpenGLFramebufferObject::Depth), bound(fbo.bind()) {
    if (!bound) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, size, size);
  }
  ~BoundFrame() {
    if (!bound) return;
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    fbo.release();
  }
  BoundFrame(const BoundFrame&) = delete;
  BoundFrame& operator=(const BoundFrame&) = delete;
  bool IsBound() const { return bound; }

private:
  QOpenGLFramebufferObject fbo;
  bool bound;
};

}  // namespace scenegraph_gl
