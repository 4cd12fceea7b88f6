/*
 * Builds the display pop-up's form in code, ties its controls to the kernel's display items and
 * handles the splat size on a path of its own. The constructor makes the widgets first and binds
 * them after; a later BindCommands call only refreshes what they show. The bound controls work
 * through the dialog binding, while the splat-size slider writes straight to the scene's splat
 * drawer and may repaint the active view. That path rests on splatReference, the size the slider's
 * middle stands for: SyncSplatSlider takes it from the drawer and the slider's slot scales it.
 */
#include "commands/CkvDisplaySubMenu.h"

#include "commands/CfcDialogBinding.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnQToolButton.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace zp {
inline namespace commands {

namespace {

// Looks the text up in the "DisplaySubMenuW" translation context; a text without a translation
// there comes back as it was given. Translations are found by this context and the exact source
// text, so changing either loses them.
QString DisplayMenuText(const char* text) { return QCoreApplication::translate("DisplaySubMenuW", text); }

// The names after # must match the object names BuildForm sets, or those rules silently stop
// applying. Only the outer mode buttons get rounded corners, left on the first and right on the
// last, so with no spacing between them the three look like one strip.
QString DisplayMenuStyleSheet() {
  return QStringLiteral(
      "QToolButton{border:1px solid rgb(206, 207, 209);"
      "background:qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(250, 250, 250), stop:1 rgb(226, 226, 226));"
      "icon-size:20px;margin:0px;}"
      "QToolButton:hover{background:rgb(214, 232, 250);}"
      "QToolButton:pressed,QToolButton:checked{border:1px solid rgb(2, 97, 191);}"
      "QFrame#theframe{border:1px solid grey;}"
      "QToolButton#m_pTbWire{border-top-left-radius:6px;border-bottom-left-radius:6px;}"
      "QToolButton#m_pTbText{border-top-right-radius:6px;border-bottom-right-radius:6px;}");
}

}  // namespace

CkvDisplaySubMenu::CkvDisplaySubMenu(CdnQToolButton* owner, const CfcEditorContext& editor)
    : CkvSubWidget(owner), m_editor(editor) {
  // The widgets must exist before BindCommands hands their pointers to the binding.
  BuildForm();
  splatReference = 50.0f;
  BindCommands();
}

// Defined here, where CfcDialogBinding is a complete type: the header only declares it, and the
// unique_ptr cannot delete an incomplete type.
CkvDisplaySubMenu::~CkvDisplaySubMenu() = default;

void CkvDisplaySubMenu::BuildForm() {
  setObjectName(QStringLiteral("DisplaySubMenuW"));
  setWindowTitle(QStringLiteral("Form"));
  resize(123, 365);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setMaximumHeight(400);
  setStyleSheet(DisplayMenuStyleSheet());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("theframe"));
  outer->addWidget(frame);
  auto* layout = new QVBoxLayout(frame);

  // Makes one check box, stores it in the given member and appends it to the column, so the order
  // of the calls is the order on screen. A null icon leaves the text alone.
  const auto check = [&](CdnQCheckBox*& box, const char* name, const char* text, const char* icon) {
    box = new CdnQCheckBox(frame);
    box->setObjectName(QLatin1String(name));
    box->setText(DisplayMenuText(text));
    if (icon) box->setIcon(QIcon(QLatin1String(icon)));
    layout->addWidget(box);
  };
  const auto separator = [&](QFrame*& out, const char* name) {
    out = new QFrame(frame);
    out->setObjectName(QLatin1String(name));
    out->setFrameShape(QFrame::HLine);
    out->setFrameShadow(QFrame::Sunken);
    layout->addWidget(out);
  };

  check(m_pTbShowMesh, "m_pTbShowMesh", "Show Mesh", nullptr);
  auto* modes = new QHBoxLayout;
  modes->setSpacing(0);
  // Works like check, but the button goes into the horizontal row and shows only its icon, with
  // the text as its tool tip.
  const auto mode = [&](CdnQToolButton*& button, const char* name, const char* tip, const char* icon) {
    button = new CdnQToolButton(frame);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(25, 25);
    button->setCheckable(true);
    button->setToolTip(DisplayMenuText(tip));
    button->setIcon(QIcon(QLatin1String(icon)));
    modes->addWidget(button);
  };
  mode(m_pTbWire, "m_pTbWire", "Wireframe only", ":/ui/ui_wire.png");
  mode(m_pTbWireText, "m_pTbWireText", "Wireframe and Texture", ":/ui/ui_wireText.png");
  mode(m_pTbText, "m_pTbText", "Texture only", ":/ui/ui_text.png");
  layout->addLayout(modes);
  auto* transparency = new QHBoxLayout;
  transparency->addItem(new QSpacerItem(4, 4, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_pSMeshTrans = new CdnQSlider(frame);
  m_pSMeshTrans->setObjectName(QStringLiteral("m_pSMeshTrans"));
  m_pSMeshTrans->setOrientation(Qt::Horizontal);
  m_pSMeshTrans->setRange(0, 100);
  m_pSMeshTrans->setTracking(true);
  m_pSMeshTrans->setToolTip(DisplayMenuText("Mesh Transparency"));
  transparency->addWidget(m_pSMeshTrans);
  transparency->addItem(new QSpacerItem(4, 4, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addLayout(transparency);
  check(m_pTbBackFace, "m_pTbBackFace", "2-sided Surfaces", nullptr);
  // This separator is kept in a member because ShowMeshControls hides it with the mesh controls;
  // the second one stays visible, so a local pointer is enough and the frame owns it.
  separator(line, "line");
  check(m_pTBDisplayBgImg, "m_pTBDisplayBgImg", "Images", ":/ui/ui_bgimg.png");
  check(m_pTBDisplayCam, "m_pTBDisplayCam", "Cameras", ":/ui/ui_cam.png");
  check(m_pTBDisplayAuto, "m_pTBDisplayAuto", "Point Cloud", ":/ui/ui_auto.png");
  check(m_pTBDisplayAnimPath, "m_pTBDisplayAnimPath", "Animation Path", ":/ui/ui_animPath.png");
  QFrame* line2 = nullptr;
  separator(line2, "line_2");
  check(m_pTBDisplayGrid, "m_pTBDisplayGrid", "Grid", ":/ui/ui_grid.png");
  check(m_pTBDisplayRuler, "m_pTBDisplayRuler", "Dimensions", ":/ui/ui_dist.png");
  check(m_pTBDisplayManual, "m_pTBDisplayManual", "User Geometry", ":/ui/ui_manual.png");
  check(m_pTBDisplayLabel, "m_pTBDisplayLabel", "Labels", ":/ui/ui_pointLabel.png");
  check(m_pTBDisplayGuidLines, "m_pTBDisplayGuidLines", "Guiding Lines", ":/ui/ui_guiding.png");
  check(m_pTBDisplaySplat, "m_pTBDisplaySplat", "Splats", ":/ui/ui_splat.png");
  m_pSliderSplat = new QSlider(Qt::Horizontal, frame);
  m_pSliderSplat->setObjectName(QStringLiteral("m_pSliderSplat"));
  m_pSliderSplat->setRange(0, 100);
  // Set before the slots are connected below, so building the form does not touch the splat
  // drawer.
  m_pSliderSplat->setValue(50);
  m_pSliderSplat->setToolTip(DisplayMenuText("Splats Size"));
  layout->addWidget(m_pSliderSplat);
  // Must come after the children are made and named: it finds m_pSliderSplat by its object name
  // and connects its valueChanged to on_m_pSliderSplat_valueChanged. Renaming the object or the
  // slot breaks the link at run time, not at compile time.
  QMetaObject::connectSlotsByName(this);
}

void CkvDisplaySubMenu::BindCommands() {
  // An existing binding means the controls are already tied, so they only reread their items.
  // Going on instead would connect the mode buttons' clicks a second time. The splat-size slider
  // is missing from the list because it is a plain QSlider without an item.
  if (m_binding) {
    for (CdnQTWidget* widget : std::initializer_list<CdnQTWidget*>{
             m_pTbShowMesh, m_pTbWire, m_pTbWireText, m_pTbText, m_pSMeshTrans, m_pTbBackFace, m_pTBDisplayBgImg,
             m_pTBDisplayCam, m_pTBDisplayAuto, m_pTBDisplayAnimPath, m_pTBDisplayGrid, m_pTBDisplayRuler,
             m_pTBDisplayManual, m_pTBDisplayLabel, m_pTBDisplayGuidLines, m_pTBDisplaySplat})
      widget->InitFromCommand();
    return;
  }
  m_binding = std::make_unique<CfcDialogBinding>(m_editor.Kernel());
  m_binding->Bind(m_pTbShowMesh, CsgKernel::kDraw3dObjectsItem);
  m_binding->Bind(m_pTbWire, CsgKernel::kTexturedShadedModeItem);
  m_binding->Bind(m_pTbWireText, CsgKernel::kTexturedWireModeItem);
  m_binding->Bind(m_pTbText, CsgKernel::kTexturedBlendModeItem);
  // A binding leaves a tool button's click unsent: each mode button sends
  // its mode, and the three show the mode then set (a click on the checked
  // one keeps it checked).
  for (CdnQToolButton* button : {m_pTbWire, m_pTbWireText, m_pTbText})
    connect(button, &QToolButton::clicked, this, [this, button] {
      // Stored before the refresh, so that the three buttons show the mode after the change and
      // not the one before it.
      button->StoreValue();
      for (CdnQToolButton* shown : {m_pTbWire, m_pTbWireText, m_pTbText})
        shown->InitFromCommand();
    });
  m_binding->Bind(m_pSMeshTrans, CsgKernel::kMeshesBlendItem);
  m_binding->Bind(m_pTbBackFace, CsgKernel::kBackFaceCullingItem);
  m_binding->Bind(m_pTBDisplayBgImg, CsgKernel::kDrawImagesItem);
  m_binding->Bind(m_pTBDisplayCam, CsgKernel::kDrawCamerasItem);
  m_binding->Bind(m_pTBDisplayAuto, CsgKernel::kDrawAutomaticPointsItem);
  m_binding->Bind(m_pTBDisplayAnimPath, CsgKernel::kDrawAnimationPathItem);
  m_binding->Bind(m_pTBDisplayGrid, CsgKernel::kDrawGridItem);
  m_binding->Bind(m_pTBDisplayRuler, CsgKernel::kDrawDimensionsItem);
  m_binding->Bind(m_pTBDisplayManual, CsgKernel::kDrawUserGeometryItem);
  m_binding->Bind(m_pTBDisplayLabel, CsgKernel::kDrawLabelsItem);
  m_binding->Bind(m_pTBDisplayGuidLines, CsgKernel::kDrawGuidingLinesItem);
  m_binding->Bind(m_pTBDisplaySplat, CsgKernel::kDrawSplatsItem);
}

// With a reference of 50, slider value 75 gives size 75, and value 4 gives 4, which is raised to
// the floor of 5. The floor keeps the splats from shrinking to nothing at the slider's left end.
void CkvDisplaySubMenu::on_m_pSliderSplat_valueChanged(int value) {
  CfcScene* scene = m_editor.Scene();
  CsgSplatDraw* drawer = scene ? scene->GetSplatDrawer() : nullptr;
  if (!drawer) return;
  // A reference of practically zero would make every slider position give zero, so the drawer's
  // present size is taken instead.
  if (std::fabs(splatReference) <= 1e-10) splatReference = drawer->GetSplatSize();
  float size = splatReference * float(value) / 50.0f;
  if (size <= splatReference / 10.0f) size = splatReference / 10.0f;
  drawer->SetSplatSize(size);
  Cfc3DView* view = GetActive3DView();
  CsgDrawContext* context = view ? view->GetDrawContext() : nullptr;
  // The new size is kept in the drawer even when the active view does not draw splats; only the
  // immediate repaint is spared.
  if (view && context && context->GetDrawSplats()) view->repaint();
}

void CkvDisplaySubMenu::SyncSplatSlider() {
  splatReference = 50.0f;
  CfcScene* scene = m_editor.Scene();
  if (CsgSplatDraw* drawer = scene ? scene->GetSplatDrawer() : nullptr) splatReference = drawer->GetSplatSize();
  // Without the blocker, moving the slider back to 50 would run the valueChanged slot, which
  // writes the size and may repaint the view.
  const QSignalBlocker quiet(m_pSliderSplat);
  m_pSliderSplat->setValue(50);
}

// The flag is inverted against the method's name: true hides. The height limit is set in both
// cases and replaces the 400 pixels from BuildForm; the two methods below work the same way.
void CkvDisplaySubMenu::ShowSplatControls(bool hide) {
  m_pSliderSplat->setVisible(!hide);
  m_pTBDisplaySplat->setVisible(!hide);
  setMaximumHeight(100);
}

void CkvDisplaySubMenu::ShowMeshControls(bool hide) {
  for (QWidget* widget : std::initializer_list<QWidget*>{m_pTbShowMesh, m_pTbWire, m_pTbWireText, m_pTbText,
                                                         m_pTbBackFace, m_pSMeshTrans, line})
    widget->setVisible(!hide);
  setMaximumHeight(100);
}

void CkvDisplaySubMenu::ShowPointCloudControl(bool hide) {
  m_pTBDisplayAuto->setVisible(!hide);
  setMaximumHeight(100);
}

// Other keys are not passed to the base class, so the event stays accepted and does not travel on
// to the parent widget.
void CkvDisplaySubMenu::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) close();
}

}  // namespace commands
}  // namespace zp
