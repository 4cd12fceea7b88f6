/*
 * Builds the strip of tool buttons that floats over the 3D view, dresses it with a style sheet and
 * cuts its outline with a window mask. The constructor lays out the form first, then gives the
 * command buttons their targets and the display button its pop-up panel. Object names tie the
 * parts together: the style rules select widgets by them, and so does the automatic connection of
 * the creation-tools slot. A drag runs from the recorded press through DragTo, which keeps the bar
 * inside the active 3D view and reports to the window. The mask combines a shape drawn at the
 * first resize with an optional clip width.
 */
#include "editor/CfcMenuBar.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/IfcDocumentCommands.h"
#include "framework/qt/CdnQPanels.h"
#include "framework/qt/CdnQToolButton.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QBitmap>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>

namespace zp {
inline namespace editor {

namespace {

// The context string is the lookup key in the translation files; where no translation exists, Qt
// hands back the source text.
QString MenuBarText(const char* text) { return QCoreApplication::translate("MenuBarAdtUI", text); }

// The display options' pop-up: a plain panel until the command handler's own
// panel replaces it.
class CfcMenuBarDisplayPanel : public CkvSubWidget {
public:
  explicit CfcMenuBarDisplayPanel(CdnQToolButton* owner) : CkvSubWidget(owner) {
    setObjectName(QStringLiteral("CkvDisplaySubMenu"));
    resize(160, 120);
  }
  void BindCommands() override {}
};

// One per-state image rule of a button of the sheet.
QString MenuBarButtonRules(const char* button, const char* image, bool hoverOnlyEnabled) {
  const QString b = QLatin1String(button), n = QLatin1String(image);
  // Only the hover and pressed rules take the extra state; the checked and disabled rules stay as
  // they are.
  const QString enabled = hoverOnlyEnabled ? QStringLiteral(":enabled") : QString();
  // With "m_pTBPan", "Pan" and false, the second rule reads QToolButton#m_pTBPan:hover with the
  // image :/ui/RollOver/Pan_Rollover.png. Among rules of equal weight the last one wins, so
  // pressed has to follow hover, and disabled has to come last.
  return QStringLiteral(
             "QToolButton#%1{image:url(\":/ui/Normal State/%2.png\");}"
             "QToolButton#%1%3:hover{image:url(\":/ui/RollOver/%2_Rollover.png\");}"
             "QToolButton#%1%3:pressed,QToolButton#%1:checked{image:url(\":/ui/Down_State/%2_DownState.png\");}"
             "QToolButton#%1:disabled{image:url(\":/ui/Disable_State/%2_DisableState.png\");}")
      .arg(b, n, enabled);
}

QString MenuBarStyleSheet() {
  QString sheet = QStringLiteral(
      "QFrame#MenuBarAdtUI{background-image:url(\":/ui/toolbar_center.png\");}"
      "QWidget#partLeft{background-image:url(\":/ui/toolbar_left.png\");}"
      "QWidget#partRight{background-image:url(\":/ui/toolbar_right.png\");}"
      "QWidget#widgSpace1,QWidget#widgSpace2,QWidget#widgSpace3,QWidget#widgSpace4,QWidget#widgSpace5,"
      "QWidget#widgSpace6,QWidget#widgSpace7,QWidget#widgSpace8{background-image:url(\":/ui/Bar_Separator.png\");}"
      "#label{color:rgb(0, 102, 201);}"
      "QToolTip{background-color:rgb(239, 239, 239);}"
      "#m_pW1,#m_pW2{border:1px solid rgb(206, 207, 209);margin:2px;}"
      "QToolButton{border:none;background:transparent;icon-size:32px;}");
  // Pairs of object name and image base name. The image name becomes part of a resource path, so
  // it has to match the resource files letter for letter, and the object name has to match the one
  // SetupForm gives the button.
  const struct {
    const char* button;
    const char* image;
  } rules[] = {{"m_pTBLassoSelect", "Lasso"},
               {"m_pTbTools", "menu_Create_Ref_point"},
               {"m_pTBPan", "Pan"},
               {"m_pTBDolly", "Dolly"},
               {"m_pTBOrbit", "Orbit"},
               {"m_pTBLock", "Photo_Lock"},
               {"m_pTbVideo", "Export_Videos"},
               {"m_pTbFacebook", "YouTube"},
               {"m_pPkGenerate", "GenerateMesh"},
               {"m_pDisplay", "Settings"},
               {"m_pTBCreatePoint", "Create_Ref_point"},
               {"m_pTBCreateLine", "Create-Ref-line"},
               {"m_pTBDistanceRuler", "Create-Distance-Mesaure"},
               {"m_pTbEmail", "Email"},
               {"m_pTBWorldSpace", "WCS"},
               {"m_pTBRefDistance", "Define-Ref-Mesure"},
               {"m_pPkSynchro", "SynC"}};
  sheet += MenuBarButtonRules("m_pTBSelect", "Selection", true);
  for (const auto& rule : rules)
    sheet += MenuBarButtonRules(rule.button, rule.image, false);
  return sheet;
}

// Makes a spacer or end piece as tall as the bar; its look comes from the style rule for its
// object name.
QWidget* MenuBarFixed(QWidget* parent, const char* name, int width) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QLatin1String(name));
  widget->setFixedSize(width, 50);
  return widget;
}

}  // namespace

CfcMenuBar::CfcMenuBar(CfcApp* window) : QFrame(window), m_window(window) {
  // The button pointers are null until the form is set up, so this comes before any targets are
  // assigned.
  SetupForm();
  setMouseTracking(true);
  // DragTo compares pos() with global coordinates, so the bar has to be a window of its own and
  // not a child placed inside its parent. Changing the flags of a window also hides it, so it
  // needs showing afterwards.
  setWindowFlags(Qt::WindowFlags(0x80B));
  CdnCommandWidget* target = window ? window->GetCommandServer() : nullptr;
  m_pTBSelect->SetCommandTarget(target, kCmdRectangularSelection, -1);
  m_pTBLassoSelect->SetCommandTarget(target, kCmdLassoSelection, -1);
  m_pTBPan->SetCommandTarget(target, kCmdPan, -1);
  m_pTBDolly->SetCommandTarget(target, kCmdDolly, -1);
  m_pTBOrbit->SetCommandTarget(target, kCmdOrbit, -1);
  m_pTBLock->SetCommandTarget(target, kCmdPhotoLock, -1);
  // The form creates this button as not checkable; it becomes a toggle here.
  m_pTBLock->setCheckable(true);
  m_pPkGenerate->SetCommandTarget(target, kCmdGenerateMesh, -1);
  IfcDocumentCommands* commands = IfcDocumentCommands::Get();
  // The command handler may be absent or may return no panel; in both cases the plain panel steps
  // in, so m_displayPanel is non-null from here on.
  m_displayPanel = commands ? commands->MakeDisplayPanel(m_pDisplay) : nullptr;
  if (!m_displayPanel) m_displayPanel = new CfcMenuBarDisplayPanel(m_pDisplay);
  m_pDisplay->SetPopupPanel(m_displayPanel);
  m_pTbVideo->SetCommandTarget(target, kCmdExportVideo, -1);
  m_pTbFacebook->SetCommandTarget(target, kCmdExportVideoToYouTube, -1);
  // Qt matches the slot name on_m_pTbTools_clicked to the child named m_pTbTools and its clicked
  // signal. Renaming either one breaks the connection, and it has to run once the children exist.
  QMetaObject::connectSlotsByName(this);
}

// The panel goes while the buttons still exist. A deleted child leaves its parent's list, so the
// later clean-up of the children does not delete it again.
CfcMenuBar::~CfcMenuBar() { delete m_displayPanel; }

void CfcMenuBar::SetupForm() {
  setObjectName(QStringLiteral("MenuBarAdtUI"));
  setEnabled(true);
  resize(593, 50);
  setMinimumSize(0, 50);
  // Minimum and maximum height are both 50, so only the width can change.
  setMaximumSize(16777215, 50);
  setWindowTitle(MenuBarText("Form"));
  setStyleSheet(MenuBarStyleSheet());
  auto* outer = new QHBoxLayout(this);
  outer->setObjectName(QStringLiteral("horizontalLayout_3"));
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QHBoxLayout();
  inner->setObjectName(QStringLiteral("horizontalLayout_13"));
  inner->setSpacing(0);
  outer->addLayout(inner);
  // Adds a button at the right end of the row, so the order of the calls below is the order on
  // screen.
  auto button = [this, inner](const char* name, const char* tip, bool checkable) {
    auto* b = new CdnQToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(MenuBarText(tip));
    b->setCheckable(checkable);
    inner->addWidget(b);
    return b;
  };
  inner->addWidget(MenuBarFixed(this, "partLeft", 94));
  inner->addWidget(MenuBarFixed(this, "widgSpace6", 4));
  m_pTBSelect = button("m_pTBSelect", "Rectangular Selection", true);
  m_pTBSelect->setChecked(false);
  m_pTBLassoSelect = button("m_pTBLassoSelect", "Lasso Selection", true);
  inner->addWidget(MenuBarFixed(this, "widgSpace5", 4));
  m_pTBPan = button("m_pTBPan", "Pan", true);
  m_pTBPan->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_pTBDolly = button("m_pTBDolly", "Dolly", true);
  m_pTBDolly->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_pTBOrbit = button("m_pTBOrbit", "Orbit", true);
  m_pTBOrbit->setPopupMode(QToolButton::DelayedPopup);
  m_pTBOrbit->setAutoRaise(false);
  m_pTBLock = button("m_pTBLock", "Photo Lock", false);
  inner->addWidget(MenuBarFixed(this, "widgSpace3", 4));
  m_pTbVideo = button("m_pTbVideo", "Export Video", false);
  m_pTbFacebook = button("m_pTbFacebook", "Export to Youtube", false);
  inner->addWidget(MenuBarFixed(this, "widgSpace2", 4));
  m_pTbTools = button("m_pTbTools", "Creation Tools", false);
  inner->addWidget(MenuBarFixed(this, "widgSpace8", 4));
  m_pPkGenerate = button("m_pPkGenerate", "Generate Mesh", false);
  m_pPkGenerate->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QWidget* space1 = MenuBarFixed(this, "widgSpace1", 4);
  space1->setAutoFillBackground(false);
  inner->addWidget(space1);
  // Checked while its pop-up panel is open.
  m_pDisplay = button("m_pDisplay", "Display Settings", true);
  inner->addWidget(MenuBarFixed(this, "partRight", 34));
}

// Both starting points are kept for the whole drag, so each position is computed from the press
// and rounding or skipped motions cannot add up.
void CfcMenuBar::mousePressEvent(QMouseEvent* event) {
  m_dragging = true;
  m_pressGlobal = event->globalPosition().toPoint();
  m_pressPos = pos();
}

void CfcMenuBar::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking is on, so motions also arrive while no button is held.
  if (!m_dragging) return;
  DragTo(event->globalPosition().toPoint());
}

void CfcMenuBar::DragTo(const QPoint& pointer) {
  // Pressed at (500, 300) with the bar at (400, 280), a pointer at (520, 310) gives the candidate
  // (420, 290).
  const QPoint candidate = m_pressPos + (pointer - m_pressGlobal);
  // The current position is the fallback for each axis, and for both when there is no active 3D
  // view.
  QPoint next = pos();
  if (Cfc3DView* view = GetActive3DView()) {
    const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
    // The axes are tested separately, so the bar can slide along one edge while the other axis is
    // held. A candidate outside is dropped, not clamped: in a view from x 100 and 1000 wide, a bar
    // 593 wide accepts x from 100 to 507. The sum left + width is used because QRect::right() is
    // one less.
    if (candidate.x() >= area.left() && candidate.x() + width() <= area.left() + area.width()) next.setX(candidate.x());
    if (candidate.y() >= area.top() && candidate.y() + height() <= area.top() + area.height()) next.setY(candidate.y());
  }
  move(next);
  if (m_window) m_window->OnMenuBarMoved(this);
}

void CfcMenuBar::mouseReleaseEvent(QMouseEvent* event) {
  // The release ends the drag where the pointer is: motions a busy program
  // takes late can have been folded into it.
  if (m_dragging && event->globalPosition().toPoint() != m_pressGlobal) DragTo(event->globalPosition().toPoint());
  m_dragging = false;
}

void CfcMenuBar::resizeEvent(QResizeEvent* event) {
  // The shape is drawn once, at the size of the first resize event; later events only apply the
  // mask again.
  if (!m_shaped) {
    m_shape = QPixmap(size());
    // Pure green marks the pixels to cut away. It stays visible only where the end images are
    // transparent, such as at rounded corners.
    m_shape.fill(QColor(0, 255, 0));
    QPainter painter(&m_shape);
    const QPixmap left(QStringLiteral(":/ui/toolbar_left.png"));
    const QPixmap right(QStringLiteral(":/ui/toolbar_right.png"));
    const int leftWidth = left.isNull() ? 0 : left.width();
    const int rightWidth = right.isNull() ? 0 : right.width();
    if (!left.isNull()) painter.drawPixmap(0, 0, left);
    if (!right.isNull()) painter.drawPixmap(width() - rightWidth, 0, right);
    QPixmap column(1, height());
    column.fill(QColor(255, 0, 0));
    // Red merely stands for "not green" and is not shown on screen. With end images 94 and 34 wide
    // and a bar of 593, the middle is 465 pixels, starting at x 94.
    const int middle = width() - leftWidth - rightWidth;
    if (middle > 0) painter.drawPixmap(QRect(leftWidth, 0, middle, height()), column);
    painter.end();
    m_shaped = true;
  }
  ApplyMask();
  QFrame::resizeEvent(event);
}

void CfcMenuBar::ClipToWidth(int width) {
  // For a bar 593 wide, 400 stays 400, while 593, 700 and -5 all become -1, the value for no
  // clipping.
  const int clip = width < 0 || width >= this->width() ? -1 : width;
  if (clip == m_clipWidth) return;
  m_clipWidth = clip;
  // Before the first resize there is no shape to mask with; the stored width takes effect when
  // resizeEvent applies the mask.
  if (m_shaped) ApplyMask();
}

void CfcMenuBar::ApplyMask() {
  // MaskInColor makes the green pixels transparent, so the region covers everything else.
  QRegion region(m_shape.createMaskFromColor(QColor(0, 255, 0), Qt::MaskInColor));
  // A clip width of 0 still leaves one column, so the clip rectangle does not become empty.
  if (m_clipWidth >= 0) region &= QRegion(0, 0, std::max(1, m_clipWidth), height());
  setMask(region);
}

void CfcMenuBar::moveEvent(QMoveEvent* event) {
  QFrame::moveEvent(event);
  // The view places its tool readout clear of the bar as it paints.
  if (Cfc3DView* view = GetActive3DView()) view->update();
}

void CfcMenuBar::on_m_pTbTools_clicked() {
  m_pTbTools->setChecked(false);
  // The lower left corner of the button, so the menu opens just beneath it.
  const QPoint global = m_pTbTools->mapToGlobal(QPoint(0, 0)) + QPoint(0, m_pTbTools->height());
  const QPoint local = m_pTbTools->mapFromGlobal(global);
  // Popup takes a mouse event, so a right-button press is made up at that corner, in both button
  // and global coordinates.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  if (m_window) m_window->GetViewMenu().Popup(&press, 5, -1);
}

}  // namespace editor
}  // namespace zp
