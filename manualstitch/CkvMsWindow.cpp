/*
 * Runs the dialog in which a common point is marked in a left photo and two right photos, then
 * hands the project to the capture wizard for recalculation. The form is built first, then the
 * constructor ties its three panes to the window and takes the keyboard. SetLeftShots and
 * SetRightShots fill the photo lists, and the step buttons walk through them in a ring, a shot id
 * of -1 standing for no photo. The panes report the mouse, and PaneWithMouse decides which of them
 * a key or a deletion applies to. The current and hovered point indices, -1 for none, are shared
 * by the menu, the keys and the navigation.
 */
#include "manualstitch/CkvMsWindow.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CkvMsDNSA.h"
#include "framework/qt/ICaptureWizard.h"
#include "manualstitch/CkvMsHelpUi.h"
#include "manualstitch/CkvMsMagnifier.h"
#include "manualstitch/CkvMsView.h"
#include "scenegraph/cameras/CsgLocator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace zp {
inline namespace manualstitch {

namespace {

// Equal minimum and maximum widths pin the button at 20 pixels, so the spare width of a row goes
// to its pane. The name must match an on_<name>_clicked slot, because connectSlotsByName pairs the
// two by text.
QToolButton* MsMakeStepButton(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  button->setMinimumSize(20, 0);
  button->setMaximumSize(20, 16777215);
  return button;
}

// The parent owns the returned pane. It has no link to the window yet: the constructor calls
// SetWindow once the whole form exists.
CkvMsView* MsMakePane(QWidget* parent, const char* name, const CfcEditorContext& editor) {
  auto* pane = new CkvMsView(parent, editor);
  pane->setObjectName(QString::fromLatin1(name));
  pane->setFrameShape(QFrame::StyledPanel);
  pane->setFrameShadow(QFrame::Raised);
  return pane;
}

// Active and Inactive get the same grey so that the number does not change colour when the window
// loses activation; only the disabled state is darker.
QLabel* MsMakeStepNumber(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font(QStringLiteral("Arial Black"), 37);
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, QColor(191, 191, 191));
  palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(191, 191, 191));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
  label->setPalette(palette);
  label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Word wrap lets the long sentences of RetranslateUi fold inside the column instead of forcing the
// window wider.
QLabel* MsMakeInstruction(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  label->setWordWrap(true);
  return label;
}

QFrame* MsMakeLine(QWidget* parent, const char* name) {
  auto* line = new QFrame(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

// The # selectors match object names set in SetupUi, so renaming a widget there silently drops its
// styling. The general QToolButton rules also reach the wand button, but its own # rules win
// because an id selector is more specific.
const char* const kMsStyleSheet =
    "#m_pGlobalFrame { background-color: rgb(64, 64, 64); border : 2px solid black }\n"
    "#m_pLaText, #m_pLaMatched { color: rgb(255, 255, 255) }\n"
    "#m_pTopRightFrame, #m_pBottomRightFrame { border-style : solid; border-color : black; border-left-width :1px }\n"
    "#m_pBottomRightFrame { border-top-width :1px }\n"
    "QToolButton { background-color: rgb(64, 64, 64); border: 0px; color: rgb(255, 255, 255) }\n"
    "QToolButton:hover { background-color: rgb(165, 165, 165) }\n"
    "#m_pTBAutoMatch { color: rgb(0, 0, 0); border : 1px solid black; border-radius : 4px; background-color: rgb(255, "
    "255, 255) }\n"
    "#m_pTBAutoMatch:pressed, #m_pTBAutoMatch:checked, #m_pTBAutoMatch:checked:pressed { padding:0px; "
    "background-color: rgb(175, 222, 248) }\n";

}  // namespace

// ---------------------------------------------------------------------------
// The form.

void CkvMsWindowUi::SetupUi(QDialog* dialog, const CfcEditorContext& editor) {
  // Widgets are created with their final parent, while nested layouts are built without one and
  // get their owner when they are added to an outer layout. The object names are more than labels:
  // both the style sheet and the automatic slot connection look widgets up by them.
  dialog->setObjectName(QStringLiteral("ManualStitchNewDesignUI"));
  dialog->resize(1026, 722);
  verticalLayout_4 = new QVBoxLayout(dialog);
  verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
  m_pGlobalFrame = new QFrame(dialog);
  m_pGlobalFrame->setObjectName(QStringLiteral("m_pGlobalFrame"));
  m_pGlobalFrame->setFrameShape(QFrame::StyledPanel);
  m_pGlobalFrame->setFrameShadow(QFrame::Raised);
  gridLayout = new QGridLayout(m_pGlobalFrame);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setContentsMargins(0, 0, 0, 0);
  verticalLayout_3 = new QVBoxLayout();
  verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
  verticalLayout_3->setContentsMargins(0, 9, 0, 9);
  horizontalLayout_4 = new QHBoxLayout();
  horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
  m_pTBLeftPrev = MsMakeStepButton(m_pGlobalFrame, "m_pTBLeftPrev");
  horizontalLayout_4->addWidget(m_pTBLeftPrev);
  m_pLeftView = MsMakePane(m_pGlobalFrame, "m_pLeftView", editor);
  horizontalLayout_4->addWidget(m_pLeftView);
  m_pTBLeftNext = MsMakeStepButton(m_pGlobalFrame, "m_pTBLeftNext");
  horizontalLayout_4->addWidget(m_pTBLeftNext);
  // Stretch 1 gives the row with the left pane the spare height, and the instructions below keep
  // just what their text needs.
  verticalLayout_3->addLayout(horizontalLayout_4, 1);
  verticalLayout_2 = new QVBoxLayout();
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  gridLayout_2 = new QGridLayout();
  gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
  // Rows 0, 2 and 4 pair a step number with its instruction, and rows 1 and 3 are lines across
  // both columns. The member names do not follow the step order: label, label_3 and label_2 show
  // 1, 2 and 3, next to label_6, label_7 and label_8.
  label = MsMakeStepNumber(m_pGlobalFrame, "label");
  gridLayout_2->addWidget(label, 0, 0);
  label_6 = MsMakeInstruction(m_pGlobalFrame, "label_6");
  gridLayout_2->addWidget(label_6, 0, 1);
  line_2 = MsMakeLine(m_pGlobalFrame, "line_2");
  gridLayout_2->addWidget(line_2, 1, 0, 1, 2);
  label_3 = MsMakeStepNumber(m_pGlobalFrame, "label_3");
  gridLayout_2->addWidget(label_3, 2, 0);
  label_7 = MsMakeInstruction(m_pGlobalFrame, "label_7");
  gridLayout_2->addWidget(label_7, 2, 1);
  line = MsMakeLine(m_pGlobalFrame, "line");
  gridLayout_2->addWidget(line, 3, 0, 1, 2);
  label_2 = MsMakeStepNumber(m_pGlobalFrame, "label_2");
  gridLayout_2->addWidget(label_2, 4, 0);
  label_8 = MsMakeInstruction(m_pGlobalFrame, "label_8");
  gridLayout_2->addWidget(label_8, 4, 1);
  verticalLayout_2->addLayout(gridLayout_2);
  verticalLayout_3->addLayout(verticalLayout_2);
  gridLayout->addLayout(verticalLayout_3, 0, 0);

  verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  m_pTopRightFrame = new QFrame(m_pGlobalFrame);
  m_pTopRightFrame->setObjectName(QStringLiteral("m_pTopRightFrame"));
  m_pTopRightFrame->setFrameShape(QFrame::StyledPanel);
  m_pTopRightFrame->setFrameShadow(QFrame::Raised);
  horizontalLayout_3 = new QHBoxLayout(m_pTopRightFrame);
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
  m_pTBtopPrev = MsMakeStepButton(m_pTopRightFrame, "m_pTBtopPrev");
  horizontalLayout_3->addWidget(m_pTBtopPrev);
  m_pRightTopView = MsMakePane(m_pTopRightFrame, "m_pRightTopView", editor);
  horizontalLayout_3->addWidget(m_pRightTopView, 1);
  m_pTBtopNext = MsMakeStepButton(m_pTopRightFrame, "m_pTBtopNext");
  horizontalLayout_3->addWidget(m_pTBtopNext);
  verticalLayout->addWidget(m_pTopRightFrame);
  m_pBottomRightFrame = new QFrame(m_pGlobalFrame);
  m_pBottomRightFrame->setObjectName(QStringLiteral("m_pBottomRightFrame"));
  m_pBottomRightFrame->setFrameShape(QFrame::StyledPanel);
  m_pBottomRightFrame->setFrameShadow(QFrame::Raised);
  horizontalLayout = new QHBoxLayout(m_pBottomRightFrame);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  m_pTBbottomPrev = MsMakeStepButton(m_pBottomRightFrame, "m_pTBbottomPrev");
  horizontalLayout->addWidget(m_pTBbottomPrev);
  m_pRightBottomView = MsMakePane(m_pBottomRightFrame, "m_pRightBottomView", editor);
  // Keeps the lower pane at least 80 pixels high when the right column gets short.
  m_pRightBottomView->setMinimumHeight(80);
  horizontalLayout->addWidget(m_pRightBottomView, 1);
  m_pTBbottomNext = MsMakeStepButton(m_pBottomRightFrame, "m_pTBbottomNext");
  horizontalLayout->addWidget(m_pTBbottomNext);
  verticalLayout->addWidget(m_pBottomRightFrame);
  gridLayout->addLayout(verticalLayout, 0, 1);
  // Equal stretch factors share the spare width evenly between the left photo and the two right
  // ones.
  gridLayout->setColumnStretch(0, 1);
  gridLayout->setColumnStretch(1, 1);
  verticalLayout_4->addWidget(m_pGlobalFrame);

  horizontalLayout_2 = new QHBoxLayout();
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_5 = new QHBoxLayout();
  horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
  m_pTBAutoMatch = new QToolButton(dialog);
  m_pTBAutoMatch->setObjectName(QStringLiteral("m_pTBAutoMatch"));
  m_pTBAutoMatch->setIcon(QIcon(QStringLiteral(":/ui/ui_wand.png")));
  m_pTBAutoMatch->setIconSize(QSize(30, 26));
  m_pTBAutoMatch->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_pTBAutoMatch->setCheckable(true);
  // Suggestions start switched on. The checked state lives in this button alone, and
  // IsSuggestionOn reads it from here.
  m_pTBAutoMatch->setChecked(true);
  horizontalLayout_5->addWidget(m_pTBAutoMatch);
  verticalLayout_5 = new QVBoxLayout();
  verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
  m_pHelpUi = new CkvMsHelpUi(dialog);
  m_pHelpUi->setObjectName(QStringLiteral("m_pHelpUi"));
  m_pHelpUi->setMinimumSize(20, 30);
  m_pHelpUi->setMaximumHeight(30);
  verticalLayout_5->addWidget(m_pHelpUi);
  horizontalLayout_5->addLayout(verticalLayout_5);
  horizontalLayout_2->addLayout(horizontalLayout_5);
  m_pPBStitch = new QPushButton(dialog);
  m_pPBStitch->setObjectName(QStringLiteral("m_pPBStitch"));
  horizontalLayout_2->addWidget(m_pPBStitch);
  m_pPBClose = new QPushButton(dialog);
  m_pPBClose->setObjectName(QStringLiteral("m_pPBClose"));
  horizontalLayout_2->addWidget(m_pPBClose);
  // The first item, holding the wand button and the help, takes the spare width, which pushes
  // Submit and Close to the right edge.
  horizontalLayout_2->setStretch(0, 1);
  verticalLayout_4->addLayout(horizontalLayout_2);

  // Needs the labels and buttons to exist, since it writes to them without null checks.
  RetranslateUi(dialog);
  // Going through close() means closeEvent runs, which gives the keyboard back and updates the
  // editor's thumbnails.
  QObject::connect(m_pPBClose, &QPushButton::clicked, dialog, &QDialog::close);
  // Has to come after the children are created and named: it searches the dialog's children for
  // names matching its on_<name>_<signal> slots, and a widget added later would stay unconnected.
  QMetaObject::connectSlotsByName(dialog);
}

// Holds the visible texts apart from the construction, so it can be called again to switch
// language. The step numbers and the "..." of the step buttons are set without translation.
void CkvMsWindowUi::RetranslateUi(QDialog* dialog) {
  // The context string is part of the lookup key of each text. Changing it, or the English
  // wording, makes the lookup miss and the English text appears.
  auto tr = [](const char* text) { return QCoreApplication::translate("ManualStitchNewDesignUI", text); };
  dialog->setWindowTitle(tr("Manual Stitch"));
  for (QToolButton* button :
       {m_pTBLeftPrev, m_pTBLeftNext, m_pTBtopPrev, m_pTBtopNext, m_pTBbottomPrev, m_pTBbottomNext})
    button->setText(QStringLiteral("..."));
  label->setText(QStringLiteral("1"));
  label_3->setText(QStringLiteral("2"));
  label_2->setText(QStringLiteral("3"));
  label_6->setText(
      tr("Select images on the right that share a common point with the image above (e.g. corner, "
         "window, logo, etc.)"));
  label_7->setText(
      tr("Click in the image above, and then the two images at right to set the position of the common point"));
  label_8->setText(tr("Repeat steps 1 & 2 to define a total of four matched points"));
  m_pTBAutoMatch->setText(tr("Suggest\n  Points"));
  m_pTBAutoMatch->setToolTip(
      tr("When enabled, the application suggests an image and location for the third point "
         "after you have selected the first two points."));
  m_pPBStitch->setText(tr("Submit"));
  m_pPBClose->setText(tr("Close"));
}

// ---------------------------------------------------------------------------
// Construction and opening.

CkvMsWindow::CkvMsWindow(const CfcEditorContext& editor, Qt::WindowFlags flags)
    : QDialog(editor.HasWindow() ? editor.DialogParent() : nullptr, flags), m_editor(editor) {
  QWidget* parent = parentWidget();
  // Comes before the other steps because Panes() and the m_ui members used below are filled in
  // here.
  m_ui.SetupUi(this, m_editor);
  setStyleSheet(QString::fromLatin1(kMsStyleSheet));
  setWindowOpacity(1.0);
  if (parent) {
    // Takes 90% of the parent's size and shifts by 5% of it, which centres the dialog. A parent of
    // 1000 x 800 at (100, 50) gives 900 x 720 at (150, 90).
    resize(static_cast<int>(parent->width() * 0.9), static_cast<int>(parent->height() * 0.9));
    move(parent->pos() + QPoint(static_cast<int>(parent->width() * 0.05), static_cast<int>(parent->height() * 0.05)));
  }
  // The panes call back through this plain pointer. They are children of the dialog, so Qt deletes
  // them only after the window's own destructor body has run.
  for (CkvMsView* pane : Panes())
    pane->SetWindow(this);
  // Panes start as non-reference, so only the left one has to be told.
  m_ui.m_pLeftView->SetReference(true);
  m_currentPoint = -1;
  m_hoveredPoint = -1;
  m_matchedCount = 0;
  m_menuOpen = false;
  m_paintCount = 0;
  // Replaces the flags given to QDialog above. Qt hides a widget when its window flags change, so
  // this belongs here, before the dialog is first shown.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // Centres on the editor window using the dialog's actual size, which may differ from the
  // requested 90% if the layout's minimum size is larger.
  if (QWidget* app = m_editor.HasWindow() ? m_editor.DialogParent() : nullptr)
    move(app->x() + (app->width() - width()) / 2, app->y() + (app->height() - height()) / 2);
  // From here key events go to this window whichever widget has the focus, so each way out has to
  // pass through ReleaseKeyboard or the editor would get no keys.
  grabKeyboard();
  m_keyboardGrabbed = true;
  setFocusPolicy(Qt::NoFocus);
  m_suggestions.clear();
  setMouseTracking(true);
}

CkvMsWindow::~CkvMsWindow() {
  ReleaseKeyboard();
  // Null unless a menu is open, and deleting null does nothing. Deleting the menu here also takes
  // it off the child list, so Qt does not delete it again.
  delete m_contextMenu;
}

// Called on close, on hide and from the destructor, often in that sequence for one window. The
// flag lets the first call do the work and turns the later ones into no-ops.
void CkvMsWindow::ReleaseKeyboard() {
  if (!m_keyboardGrabbed) return;
  releaseKeyboard();
  m_keyboardGrabbed = false;
}

// The order is fixed: left, top right, bottom right. PaneWithMouse searches in this order.
std::vector<CkvMsView*> CkvMsWindow::Panes() const {
  return {m_ui.m_pLeftView, m_ui.m_pRightTopView, m_ui.m_pRightBottomView};
}

// Relies on the mouse flag that each pane keeps for itself. Returns null when the pointer is over
// none of them, for example over a button, so callers must check the result.
CkvMsView* CkvMsWindow::PaneWithMouse() const {
  for (CkvMsView* pane : Panes())
    if (pane && pane->HasMouse()) return pane;
  return nullptr;
}

// Returns the two panes without the mouse. With the mouse in the bottom pane, or in no pane at
// all, the result is the left and the top pane.
std::vector<CkvMsView*> CkvMsWindow::OtherPanes() const {
  CkvMsView* mouse = PaneWithMouse();
  if (mouse == m_ui.m_pLeftView) return {m_ui.m_pRightTopView, m_ui.m_pRightBottomView};
  if (mouse == m_ui.m_pRightTopView) return {m_ui.m_pLeftView, m_ui.m_pRightBottomView};
  return {m_ui.m_pLeftView, m_ui.m_pRightTopView};
}

// Asks for one extra repaint of the window, on the second call. The counter goes 1, 2 (update), 3
// and then stays there, so the repaint that update() causes cannot set off another.
void CkvMsWindow::CountPanePaint() {
  if (m_paintCount >= 3) return;
  if (++m_paintCount == 2) update();
}

bool CkvMsWindow::IsSuggestionOn() const { return m_ui.m_pTBAutoMatch && m_ui.m_pTBAutoMatch->isChecked(); }

// A shotId of -1 is passed on as it is; StepRightShot uses it to empty a pane for which it found
// no photo.
void CkvMsWindow::LoadPaneShot(CkvMsView* pane, int shotId) {
  if (pane) pane->SetShot(shotId);
}

// Shows two neighbouring photos of the list, starting at start and wrapping at the end. With shots
// {4, 7, 9}, start 1 gives 7 and 9, and start 2 gives 9 and 4. Fewer than two photos cannot fill
// both panes, so the list and both ids are reset and nothing is loaded.
void CkvMsWindow::SetRightShots(const std::vector<int>& shots, int start) {
  if (shots.size() < 2) {
    m_rightShots.clear();
    m_topShot = m_bottomShot = -1;
    return;
  }
  m_rightShots = shots;
  const auto count = static_cast<unsigned>(shots.size());
  // The unsigned cast folds the negative case into the range test: -1 becomes a huge value, fails
  // both comparisons below and ends in the last branch, which shows the first two photos.
  const auto i = static_cast<unsigned>(start);
  if (i < count - 1) {
    m_topShot = shots[i];
    m_bottomShot = shots[i + 1];
  } else if (i == count - 1) {
    m_topShot = shots[i];
    m_bottomShot = shots[0];
  } else {
    m_topShot = shots[0];
    m_bottomShot = shots[1];
  }
  LoadPaneShot(m_ui.m_pRightTopView, m_topShot);
  LoadPaneShot(m_ui.m_pRightBottomView, m_bottomShot);
  update();
}

void CkvMsWindow::SetLeftShots(const std::vector<int>& shots, int start) {
  if (shots.empty()) {
    m_leftShots.clear();
    m_targetShot = -1;
    return;
  }
  m_leftShots = shots;
  // A start outside the list falls back to the first photo, which exists because the empty list
  // was handled above.
  m_targetShot = start >= 0 && start < static_cast<int>(shots.size()) ? shots[start] : shots[0];
  LoadPaneShot(m_ui.m_pLeftView, m_targetShot);
  // With a single photo a step would wrap round to the same one, so both buttons are switched off.
  m_ui.m_pTBLeftPrev->setEnabled(shots.size() >= 2);
  m_ui.m_pTBLeftNext->setEnabled(shots.size() >= 2);
  update();
}

// ---------------------------------------------------------------------------
// Navigation.

void CkvMsWindow::StepLeftShot(int direction, bool resetPoint) {
  if (m_leftShots.empty()) return;
  const auto n = static_cast<int>(m_leftShots.size());
  const auto found = std::find(m_leftShots.begin(), m_leftShots.end(), m_targetShot);
  int index;
  // The shown photo is not in the list, so a step forward enters at the first entry and a step
  // back at the last.
  if (found == m_leftShots.end())
    index = direction > 0 ? 0 : n - 1;
  else
    index = ((static_cast<int>(found - m_leftShots.begin()) + direction) % n + n) % n;
  m_targetShot = m_leftShots[index];
  LoadPaneShot(m_ui.m_pLeftView, m_targetShot);
  if (resetPoint) {
    // With resetPoint the marking starts afresh on the new photo: no point is current, and the
    // match count is brought up to date with that.
    m_currentPoint = -1;
    UpdateMatchCount();
  }
  update();
}

void CkvMsWindow::StepRightShot(CkvMsView* pane, int direction) {
  // With exactly two photos both are already on screen, one in each right pane, so there is
  // nothing to step to.
  if (m_rightShots.size() == 2 || m_rightShots.empty() || !pane) return;
  const bool top = pane == m_ui.m_pRightTopView;
  // A reference, so the assignment to mine at the end changes the member of the pane being
  // stepped; other is a copy that is only compared.
  int& mine = top ? m_topShot : m_bottomShot;
  const int other = top ? m_bottomShot : m_topShot;
  const auto n = static_cast<int>(m_rightShots.size());
  const auto found = std::find(m_rightShots.begin(), m_rightShots.end(), mine);
  int next = -1;
  if (found != m_rightShots.end()) {
    const int start = static_cast<int>(found - m_rightShots.begin());
    CdnDatabase* db = GetDatabase();
    // Walks round the ring from the current photo, passing over the one in the other right pane
    // and ids the database no longer knows. In {3, 5, 8, 9} with 5 on top and 8 below, a step
    // forward on top skips 8 and takes 9. Stopping before n keeps it from returning to its start.
    for (int step = 1; step < n; ++step) {
      const int candidate = m_rightShots[((start + direction * step) % n + n) % n];
      if (candidate != other && db && db->GetShot(candidate)) {
        next = candidate;
        break;
      }
    }
  }
  // Stays -1 when the current photo is not in the list or no other candidate qualifies, and the
  // pane is then given no photo.
  mine = next;
  LoadPaneShot(pane, next);
  update();
}

void CkvMsWindow::StepRightShotForward(CkvMsView* pane) { StepRightShot(pane, 1); }

void CkvMsWindow::StepRightShotBackward(CkvMsView* pane) { StepRightShot(pane, -1); }

// ---------------------------------------------------------------------------
// Boxes and submission.

int CkvMsWindow::AskBox(const CkvMsBox& box) {
  CkvMsDNSA dialog(this, box.title, box.text, box.first, box.second, box.icon);
  return dialog.Exec(box.key);
}

int CkvMsWindow::AskIncomplete() {
  // The box's own form: "Manual Stitch Incomplete", "Proceed" and "Go Back".
  CkvMsDNSA dialog(this);
  return dialog.Exec(QStringLiteral("showBadMatchNumberPopup"));
}

void CkvMsWindow::on_m_pPBStitch_clicked() {
  // With four or more matched points the warning is skipped. With three or fewer it is shown, and
  // a result of 0 returns to the marking with nothing changed.
  if (m_matchedCount <= 3 && AskIncomplete() == 0) return;
  // Only a result of 1 goes on to the submission; any other answer leaves the window open.
  if (AskBox({tr("Confirm Submission"),
              tr("You are about to leave the application and resubmit your scene for calculation. This can take "
                 "several minutes."),
              tr("Continue"), QString(), 2, QStringLiteral("showContinueToStitch")}) != 1)
    return;
  SubmitAfterStitch();
}

void CkvMsWindow::SubmitAfterStitch() {
  ICaptureWizard* wizard = GetCaptureWizard();
  // Checked before close(), so without a wizard the window stays open and the editor stays
  // visible.
  if (!wizard) return;
  // Closing first runs closeEvent while the editor is still on screen, so the keyboard is free
  // before the wizard window appears and the editor is hidden.
  close();
  if (QWidget* window = wizard->GetWizardWindow()) window->show();
  if (CfcApp* app = m_editor.Window()) app->HideEditor();
  CdnDatabase* db = GetDatabase();
  // The project's name without its folder and extension: the wizard finds the
  // open project by it (a name cut at its first dot would name another file).
  const QString name = db ? QFileInfo(db->GetName().ToQString()).completeBaseName() : QString();
  wizard->SubmitCapture(nullptr, true, name, nullptr);
}

// ---------------------------------------------------------------------------
// Slots.

void CkvMsWindow::on_m_pTBLeftPrev_clicked() { StepLeftShot(-1, true); }
void CkvMsWindow::on_m_pTBLeftNext_clicked() { StepLeftShot(1, true); }
void CkvMsWindow::on_m_pTBtopPrev_clicked() { StepRightShotBackward(m_ui.m_pRightTopView); }
void CkvMsWindow::on_m_pTBtopNext_clicked() { StepRightShotForward(m_ui.m_pRightTopView); }
void CkvMsWindow::on_m_pTBbottomPrev_clicked() { StepRightShotBackward(m_ui.m_pRightBottomView); }
void CkvMsWindow::on_m_pTBbottomNext_clicked() { StepRightShotForward(m_ui.m_pRightBottomView); }
// The button has already toggled its own checked state when clicked arrives, so there is nothing
// to store and a repaint is enough.
void CkvMsWindow::on_m_pTBAutoMatch_clicked() { update(); }
void CkvMsWindow::OnTimerFinish() {}
void CkvMsWindow::DeleteSelected() { DeletePointEverywhere(); }

void CkvMsWindow::DeleteOneSelected() {
  // The photo is the one under the mouse, not the one last clicked; with the mouse outside the
  // panes nothing is deleted.
  if (CkvMsView* pane = PaneWithMouse()) DeletePointInShot(pane->GetShot());
}

// ---------------------------------------------------------------------------
// Events.

void CkvMsWindow::mousePressEvent(QMouseEvent* event) {
  const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
  // Ignores a press while both buttons are held, or with Ctrl, Alt or Shift down.
  if ((event->buttons() & both) == both ||
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)))
    return;
  if (event->button() == Qt::RightButton) {
    // A right press makes the hovered point the current one, so the menu acts on what lies under
    // the pointer. Over empty space this sets -1, which disables both entries below.
    m_currentPoint = m_hoveredPoint;
    UpdateMatchCount();
    update();
  }
  m_contextMenu = new QMenu(this);
  QAction* all = m_contextMenu->addAction(QIcon(QStringLiteral(":/ui/ui_delete.png")), tr("Delete Point in All Images"),
                                          this, &CkvMsWindow::DeleteSelected);
  // The keys shown beside the two entries are the ones keyPressEvent handles for the same
  // deletions, so the two places have to be changed together.
  all->setShortcut(QKeySequence(Qt::Key_Delete));
  QAction* one = m_contextMenu->addAction(tr("Delete Point in Image"), this, &CkvMsWindow::DeleteOneSelected);
  one->setShortcut(QKeySequence(Qt::Key_Backspace));
  all->setEnabled(m_currentPoint != -1);
  one->setEnabled(m_currentPoint != -1);
  m_menuOpen = true;
  // exec runs its own event loop until the menu is gone, so other handlers of this window can run
  // meanwhile. m_menuOpen tells them about it, and the Escape branch of keyPressEvent may already
  // have set m_contextMenu to null by the time exec returns.
  m_contextMenu->exec(event->globalPosition().toPoint());
  m_menuOpen = false;
  delete m_contextMenu;
  m_contextMenu = nullptr;
}

void CkvMsWindow::keyPressEvent(QKeyEvent* event) {
  CkvMsView* pane = PaneWithMouse();
  // While the magnifier of the pane under the mouse is visible, that pane gets the keys, so Delete
  // or Space does not reach the commands below. Escape is kept here.
  if (pane && pane->GetMagnifier()->isVisible() && event->key() != Qt::Key_Escape) {
    pane->HandleKey(event);
    return;
  }
  // Keys without a case are dropped and not passed to QDialog, whose own handling would close the
  // window on Escape.
  switch (event->key()) {
    case Qt::Key_Escape:
      if (m_menuOpen && m_contextMenu) {
        m_contextMenu->hide();
        // mousePressEvent is still inside exec at this point, so the menu is deleted later rather
        // than at once. Clearing the pointer turns the delete that follows exec into a no-op and
        // prevents a double deletion.
        m_contextMenu->deleteLater();
        m_contextMenu = nullptr;
        m_menuOpen = false;
      }
      break;
    case Qt::Key_Backspace: DeleteOneSelected(); break;
    case Qt::Key_Delete:
      if (m_currentPoint != -1) DeleteSelected();
      break;
    case Qt::Key_Space:
      SelectNextPoint();
      // The panes keep their own hover flags, which do not follow a change of the current point by
      // themselves, so they are recomputed before the repaint.
      for (CkvMsView* view : Panes())
        view->RecomputeHover();
      update();
      break;
    default: break;
  }
}

void CkvMsWindow::keyReleaseEvent(QKeyEvent*) {}

bool CkvMsWindow::event(QEvent* event) {
  // The window holds the keyboard: the editor's shortcuts (Space, Delete,
  // ...) must not take its keys first.
  if (event->type() == QEvent::ShortcutOverride) {
    // Once the override is accepted, Qt sends the key as an ordinary key press, which arrives in
    // keyPressEvent, instead of triggering a shortcut.
    event->accept();
    return true;
  }
  return QDialog::event(event);
}

void CkvMsWindow::resizeEvent(QResizeEvent*) {}

void CkvMsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Submit is disabled first on each showing, and the count is then worked out anew from the
  // current state.
  m_ui.m_pPBStitch->setEnabled(false);
  UpdateMatchCount();
}

// Markers may have changed while the window was open, so the editor's thumbnail strip recomputes
// its marker status before its photo list is invalidated and the view redrawn. Without an active
// 3D view or a strip this part is skipped, and the keyboard is released either way.
void CkvMsWindow::closeEvent(QCloseEvent* event) {
  ReleaseKeyboard();
  if (Cfc3DView* view = GetActive3DView())
    if (CfcThumbnailsView* strip = view->GetThumbnailsView()) {
      strip->ComputeMarkerStatus();
      strip->InvalidatePhotoList();
      view->Refresh();
    }
  QDialog::closeEvent(event);
}

// Covers a window that is hidden without being closed; after closeEvent the release has already
// happened and this call does nothing.
void CkvMsWindow::hideEvent(QHideEvent* event) {
  ReleaseKeyboard();
  QDialog::hideEvent(event);
}

}  // namespace manualstitch
}  // namespace zp

// The moc output is compiled here: the objects of this folder join the
// editor library through $<TARGET_OBJECTS>, which leaves the autogen
// compilation unit out.
#include "moc_CkvMsWindow.cpp"
