// The reference distance tool over a photo of the box scene (xvfb-run,
// pointer events sent to the view): a point placed in one photo only has no
// 3D position to measure from, and a click on it says so; a point with a
// position is taken.
#include "ToolsBoxScene.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcThumbnailsView.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "database/elements/CdnDatabase.h"
#include "tools/CfcMarkerTool.h"
#include "tools/CfcReferenceDistanceTool.h"
#include "tools/CfcToolController.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zp;

namespace {

using PV = CdnVect3<double>;

class ReferencePhotoScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    KeepDisplayPointerAway();
    KeepMagnifierOff();
  }
};

TEST_F(ReferencePhotoScene, APointInOnePhotoOnlyIsRefusedWithAWord) {
  const PV placed(-0.5, 0.5, 0.5), inOnePhoto(0.5, 0.5, 0.5);
  CsgLocator* solved = AddLocatorAt(placed);
  // A reference point clicked in this photo only (no match looked for).
  controller->SelectToolByType(typeid(CfcMarkerTool));
  Click(At(inOnePhoto), Qt::ControlModifier);
  CsgLocator* flat = nullptr;
  for (CsgLocator* point : Points())
    if (point != solved) flat = point;
  ASSERT_NE(flat, nullptr);
  PV local;
  ASSERT_FALSE(flat->GetLocalPoint(local)) << "no 3D position from one photo";

  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  auto* tool = dynamic_cast<CfcReferenceDistanceTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(view->GetThumbnailsView(), nullptr);
  // At its mark on the photo, locked and with the photo lock off; then at
  // the disc the scene draws at its node, from the other photo and from a
  // view off the photos.
  const PV disc = flat->PointToWorld({0, 0, 0});
  const struct {
    const char* where;
    int photo;
    bool locked;
    bool atMark;
  } views[] = {{"its photo", 0, true, true},
               {"its photo, lock off", 0, false, true},
               {"the other photo", 1, true, false},
               {"off the photos", 1, false, false}};
  for (const auto& v : views) {
    ShowPhoto(v.photo);
    if (!v.locked) {
      view->LeaveShot();
      if (!v.atMark) {
        CsgFreeCamEditor(view->GetCamera()).LookAt({0, 0, 0}, {0, 1, 0});
        view->Refresh();
      }
    }
    view->GetThumbnailsView()->ShowMessage(QString(), QString(), false, 0);
    Click(At(v.atMark ? inOnePhoto : disc));
    EXPECT_EQ(tool->GetEnd(0), -1) << v.where;
    EXPECT_EQ(tool->GetPickCount(), 0) << v.where;
    EXPECT_EQ(view->GetThumbnailsView()->GetMessageText(), CfcReferenceDistanceTool::OnePhotoPointNotice())
        << v.where;
  }
  ShowPhoto(0);

  // A point with a position is the first end.
  Click(At(placed));
  EXPECT_EQ(tool->GetEnd(0), solved->GetId());
  EXPECT_EQ(tool->GetPickCount(), 1);
}

}  // namespace
