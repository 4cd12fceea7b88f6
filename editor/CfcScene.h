// CfcScene: the editor's application scene: the scene graph's scene over the
// project's database, which draws the content itself, plus the editor's
// display state (the stitch display mode, the fading scene message) and the
// scene-graph materials every project needs. The content building,
// notifications, drawing and queries of the full application scene grow
// here. One instance, owned by the editor's kernel holder. GUI thread only.
#pragma once

#include "scenegraph/nodes/CsgScene.h"

#include <QtCore/QString>

class CfcScene : public CsgScene {
public:
  explicit CfcScene(CdnProject* project);
  ~CfcScene() override;

  // Adds the default, locator, camera and manipulator materials to the
  // current database when it has none of that kind; true when one was added.
  bool CreateMaterials();

  bool IsStitchDisplayMode() const { return m_stitchDisplayMode; }
  void SetStitchDisplayMode(bool on) { m_stitchDisplayMode = on; }
  // The fading message of the 3D views: its text and level (0 hides it).
  const QString& GetMessage() const { return m_message; }
  int GetMessageFade() const { return m_messageFade; }
  void SetMessage(const QString& text, int fade);
  void SetMessageFade(int fade) { m_messageFade = fade; }
  // Forgets the node under the pointer.
  void ClearHover() { hoverNode = nullptr; }

  void OnNotify(CdnNotifier* notifier) override;

private:
  // Drops the kept material pointers the database no longer holds.
  void ForgetStaleMaterials();

  bool m_stitchDisplayMode = false;
  QString m_message;
  int m_messageFade = 0;
};
