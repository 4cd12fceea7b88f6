// The display pop-up's three mesh modes as the editor window draws them: the
// pop-up opened from the menu bar's display button, each mode's button
// pressed, the view grabbed. Wireframe only draws the mesh's edges over the
// background, untextured (a draft's in its blue), wireframe and texture the
// textured faces with the edges over them, texture only the faces without
// edges.
#include "commands/tests/KnownCaptureWindowFixture.h"

#include "commands/CkvDisplaySubMenu.h"
#include "editor/CfcMenuBar.h"
#include "framework/qt/CdnQToolButton.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace zp;

namespace display_modes_test {

class DisplayModes : public known_capture_window::KnownCaptureWindowTest {
protected:
  QString CaptureFolderName() const override { return QStringLiteral("display-modes"); }

  QImage Grab() {
    Settle();
    return m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
};

bool Differ(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 16;
}

TEST_F(DisplayModes, EachModeButtonDrawsItsMode) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(Mesh()->IsDraft()) << "a computed capture's first mesh is a draft";
  CfcMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  QTest::mouseClick(bar->GetDisplayButton(), Qt::LeftButton);
  CkvDisplaySubMenu* popup = m_handler->GetDisplayPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, kHangGuardMs));
  CdnQToolButton* const buttons[] = {popup->m_pTbWire, popup->m_pTbWireText, popup->m_pTbText};
  const struct {
    CdnQToolButton* button;
    int mode;
  } modes[] = {{popup->m_pTbText, 2}, {popup->m_pTbWire, 0}, {popup->m_pTbWireText, 3}, {popup->m_pTbText, 2}};
  QImage shown[4];
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(modes[i].button, Qt::LeftButton);
    EXPECT_EQ(m_view->GetDrawContext()->GetDrawingMode(), modes[i].mode) << i;
    for (CdnQToolButton* b : buttons)
      EXPECT_EQ(b->isChecked(), b == modes[i].button) << i << ' ' << b->objectName().toStdString();
    shown[i] = Grab();
  }
  const QImage &textured = shown[0], &wire = shown[1], &both = shown[2];
  EXPECT_EQ(shown[3], textured) << "back to the texture alone";
  // The view without the mesh.
  QTest::mouseClick(popup->m_pTbShowMesh, Qt::LeftButton);
  ASSERT_FALSE(m_view->GetDrawContext()->GetDraw3dObjects());
  const QImage background = Grab();
  QTest::mouseClick(popup->m_pTbShowMesh, Qt::LeftButton);
  ASSERT_EQ(background.size(), textured.size());

  // Over the mesh's faces (where the textured mesh hides the background):
  // the wire alone leaves most of the background and draws the edges; the
  // wire over the texture hides the background and draws the edges where
  // the texture alone draws none.
  // The wire alone is drawn in the draft's blue, not in the texture's
  // colours: textured lines would cover a dense mesh as its faces do.
  int faces = 0, wireBackground = 0, wireEdges = 0, wireBlue = 0, bothBackground = 0, bothEdges = 0;
  for (int y = 0; y < textured.height(); ++y)
    for (int x = 0; x < textured.width(); ++x) {
      const QRgb b = background.pixel(x, y), t = textured.pixel(x, y), w = wire.pixel(x, y);
      if (!Differ(t, b)) continue;
      ++faces;
      Differ(w, b) ? ++wireEdges : ++wireBackground;
      if (Differ(w, b) && qBlue(w) > qRed(w) + 64 && qBlue(w) > qGreen(w) + 64) ++wireBlue;
      if (!Differ(both.pixel(x, y), b)) ++bothBackground;
      if (Differ(both.pixel(x, y), t)) ++bothEdges;
    }
  ASSERT_GT(faces, 2000) << "the mesh is in the view";
  EXPECT_GT(wireBackground, faces / 2) << "wire only: no faces";
  EXPECT_GT(wireEdges, faces / 100) << "wire only: the edges";
  EXPECT_GT(wireBlue, wireEdges * 9 / 10) << "wire only: the edges in the draft's colour";
  EXPECT_LT(bothBackground, faces / 20) << "wire and texture: the faces";
  EXPECT_GT(bothEdges, faces / 100) << "wire and texture: the edges, which the texture alone does not draw";
}

}  // namespace display_modes_test
