/*
 * Builds the six pages of the preferences dialog by hand with Qt layouts and ties their widgets to
 * preference items. Each constructor follows the same path: a titled header, the widgets with
 * their object names and limits, then a run of PagesBind calls that register each widget with the
 * server and fill it. Controls with an effect of their own are connected to handler methods
 * instead and act as soon as they are clicked. The proxy page also relies on two process-wide
 * slots, the installed connection test and the settings being tried, which its static methods
 * expose to other code. The test has to be installed before a click on its button can do anything.
 */
#include "editor/CfcPrefPages.h"

#include "preferences/CdnPreferenceItemIds.h"
#include "editor/CfcApp.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQValueWidgets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <utility>

namespace zp {
inline namespace editor {

namespace {

// Looks the text up in the "FCUI" translation context. Qt returns the source text itself when no
// translation is found, so a changed literal falls back to its untranslated wording until the
// catalogue has the new key.
QString PagesText(const char* text) { return QCoreApplication::translate("FCUI", text); }

// One slot for the whole process, shared by both setters, the seam and the button's handler. A
// static inside a function is built on first use, so code that runs during static initialisation
// can reach it too.
CfcPrefProxyPage::ExplainedConnectionTest& PagesConnectionTest() {
  static CfcPrefProxyPage::ExplainedConnectionTest test;
  return test;
}

// A borrowed pointer, null while no test runs. The click handler points it at a local variable of
// its own, so it has to be put back before that handler returns.
const CdnPreferences*& PagesSettingsUnderTest() {
  static const CdnPreferences* settings = nullptr;
  return settings;
}

// The frame and its label start without a parent; the layouts they are added to hand them to the
// page, which then deletes them. QLabel detects the tags and shows the string as rich text.
QWidget* PagesHeader(const QString& html) {
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  auto* inner = new QVBoxLayout(frame);
  inner->addWidget(new QLabel(html));
  return frame;
}

// The page's form title and its column, headed by a label in a styled
// panel.
QVBoxLayout* PagesStart(QWidget* page, const QString& headerHtml) {
  page->setWindowTitle(QStringLiteral("Form"));
  // Constructing the layout on the page makes it the page's top-level layout, so widgets added to
  // it or to its nested layouts become children of the page.
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(PagesHeader(headerHtml));
  return layout;
}

// The reason as a sentence of its own on a next line; nothing without one.
QString PagesReasonLine(QString why) {
  // Works on its own copy of the reason. For example " host not found " becomes a line break
  // followed by "Host not found.", while "Timed out." keeps its single full stop.
  why = why.trimmed();
  // Has to come before the capital letter is set, because why[0] needs at least one character. A
  // reason of blanks only is empty after trimming and ends here as well.
  if (why.isEmpty()) return why;
  why[0] = why[0].toUpper();
  if (!why.endsWith(QLatin1Char('.'))) why += QLatin1Char('.');
  return QLatin1Char('\n') + why;
}

// The text goes between the tags as it is, without escaping, so any markup characters in it are
// read as markup.
QString PagesBold(const QString& text) { return QStringLiteral("<b>") + text + QStringLiteral("</b>"); }

// Binds a widget to its preference item (a combo box also to the item of
// its choices) and fills it.
void PagesBind(CdnWidgetServer* server, CdnQTWidget* widget, std::int32_t item, std::int32_t listItem = -1,
               std::int32_t subId = -1) {
  // Without a server the page is still built in full, but its widgets keep the values their
  // constructors gave them. The registration comes first because it gives the widget the item that
  // the fill then works from.
  if (!server) return;
  server->RegisterWidget(widget, item, item, -1, listItem, subId);
  widget->InitFromCommand();
}

// W needs a constructor taking the parent and must be a QObject. The parent owns the result. The
// object name is what findChild and style sheet selectors match, so renaming it can break a lookup
// elsewhere.
template <class W> W* PagesNamed(QWidget* parent, const char* name) {
  auto* widget = new W(parent);
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// For widgets that have setText. Only the text is translated; the object name stays the same in
// every language.
template <class W> W* PagesNamedText(QWidget* parent, const char* name, const char* text) {
  W* widget = PagesNamed<W>(parent, name);
  widget->setText(PagesText(text));
  return widget;
}

// Wraps each string in its own paragraph. Qt breaks long lines in a rich-text tool tip but not in
// a plain one, so the html form also keeps these long texts from becoming one very wide line.
QString PagesParagraphs(std::initializer_list<QString> paragraphs) {
  QString html = QStringLiteral("<html><body>");
  for (const QString& p : paragraphs)
    html += QStringLiteral("<p>") + p + QStringLiteral("</p>");
  return html + QStringLiteral("</body></html>");
}

QFrame* PagesLine() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

// ---- General page

CfcPrefGeneralPage::CfcPrefGeneralPage(QWidget* parent, CfcApp* window, CdnWidgetServer* server)
    : QWidget(parent), m_window(window) {
  // The header takes the first place in the column; the grid and the final stretch follow below
  // it.
  QVBoxLayout* layout = PagesStart(this, PagesBold(PagesText("General Settings")));
  resize(493, 462);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  // The next free grid row. The last widget placed on a row advances it with row++, so a new field
  // can be inserted without renumbering those after it.
  int row = 0;

  const QString first = PagesText(
      "This is the directory where all temporary elements will be stored ( such as "
      "thumbnails ).");
  const QString browse = PagesText("Use the browse button to create new directory.");
  auto* workingLabel = new QLabel(PagesText("Working Directory"));
  workingLabel->setToolTip(PagesParagraphs(
      {first,
       PagesText("Beware when using shared directory, cleaning mean deleting all files in this temporary folder."),
       browse}));
  m_pLEWorkingDir = PagesNamed<CdnQLineEdit>(this, "m_pLEWorkingDir");
  // Blocks typing only: the text can still be set from code, so the folder is changed through the
  // browse button or by the binding.
  m_pLEWorkingDir->setReadOnly(true);
  m_pLEWorkingDir->setToolTip(PagesParagraphs(
      {first,
       PagesText("A subfolder named Ardentine will be added automaticaly to assure that we don't erase some of your "
                 "personnal data."),
       browse}));
  m_pBrowseWorking = PagesNamed<CdnQBrowseButton>(this, "m_pBrowseWorking");
  m_pBrowseWorking->setText(QStringLiteral("..."));
  m_pBrowseWorking->kind = CdnQBrowseButton::kFolder;
  // Ties the button to the field beside it, so the field has to exist before this line.
  m_pBrowseWorking->targetLineEdit = m_pLEWorkingDir;
  m_pBrowseWorking->setToolTip(QStringLiteral("<html><body><p>") + PagesText("Browse and create ") +
                               PagesBold(PagesText("directory")) + QStringLiteral(".</p></body></html>"));
  grid->addWidget(workingLabel, row, 0);
  grid->addWidget(m_pLEWorkingDir, row, 1);
  grid->addWidget(m_pBrowseWorking, row++, 2);

  m_pCBClear = PagesNamedText<QCheckBox>(this, "m_pCBClear", "Clear Temporary Directory at Closing");
  m_pCBClear->setToolTip(
      PagesParagraphs({PagesText("This will clean your working directory when closing the application."),
                       PagesText("At the next launch, this option will be unchecked again."),
                       PagesBold(PagesText("ALL the files in the directory will be deleted."))}));
  grid->addWidget(m_pCBClear, row++, 0, 1, 3);
  // Reserves an otherwise empty row as a gap of 10 pixels. The gap uses up a row number, hence the
  // increment here too.
  grid->setRowMinimumHeight(row++, 10);

  m_pCOUpAxis = PagesNamed<CdnQComboBox>(this, "m_pCOUpAxis");
  m_pCOUpAxis->setMaximumWidth(80);
  m_pLEZoomFactor = PagesNamed<CdnQLineEdit>(this, "m_pLEZoomFactor");
  m_pLEZoomFactor->setMaximumWidth(80);
  m_pLESnapTolerance = PagesNamed<CdnQLineEdit>(this, "m_pLESnapTolerance");
  m_pLESnapTolerance->setMaximumWidth(80);
  const std::pair<const char*, QWidget*> fields[] = {
      {"Up Axis", m_pCOUpAxis}, {"Quick Zoom Factor", m_pLEZoomFactor}, {"Snapping Tolerance", m_pLESnapTolerance}};
  // The order of the array is the order on the form. Each pair fills one row, with the label in
  // column 0 and the field in column 1, aligned left so that its width limit of 80 does not centre
  // it in the cell.
  for (const auto& [label, widget] : fields) {
    grid->addWidget(new QLabel(PagesText(label)), row, 0);
    grid->addWidget(widget, row++, 1, Qt::AlignLeft);
  }
  m_pCLockAtNearest = PagesNamedText<CdnQCheckBox>(this, "m_pCLockAtNearest", "Lock during Photo Orbit");
  m_pInvertZoomWheel = PagesNamedText<CdnQCheckBox>(this, "m_pInvertZoomWheel", "Invert Zoom Wheel");
  m_pFreeOrbitNavigation = PagesNamedText<CdnQCheckBox>(this, "m_pFreeOrbitNavigation", "Free Orbit Navigation");
  m_pCBModifierForCam =
      PagesNamedText<CdnQCheckBox>(this, "m_pCBModifierForCam", "Press Alt to show image on mouse over camera");
  m_pCBSynchroSave = PagesNamedText<CdnQCheckBox>(this, "m_pCBSynchroSave",
                                                  "Synchronize project data to Vexholm server when saving files");
  for (CdnQCheckBox* box :
       {m_pCLockAtNearest, m_pInvertZoomWheel, m_pFreeOrbitNavigation, m_pCBModifierForCam, m_pCBSynchroSave})
    grid->addWidget(box, row++, 0, 1, 3);
  grid->setRowMinimumHeight(row++, 10);
  m_pPBCleanDNSA = PagesNamedText<QToolButton>(this, "m_pPBCleanDNSA", "Clean all \"do not show again\" saved states");
  m_pPBCleanDNSA->setMinimumHeight(23);
  grid->addWidget(m_pPBCleanDNSA, row++, 0, 1, 3);
  grid->setRowMinimumHeight(row++, 10);
  m_pPBResetAllPref = PagesNamedText<QPushButton>(this, "m_pPBResetAllPref", "Reset All Preferences");
  grid->addWidget(m_pPBResetAllPref, row++, 0, 1, 3);
  // Takes up the spare height, which keeps the rows together at the top when the dialog is taller
  // than the page needs.
  layout->addStretch();

  // This box has no preference item: its state is read from the window, and without a window it
  // starts unticked. Setting it here does not run the handler, since Qt emits clicked for a user's
  // action and not for setChecked.
  m_pCBClear->setChecked(window && window->IsClearTempOnExit());
  // Passing this as the context object makes Qt drop the connection when the page is destroyed, so
  // the captured pointer is not used after that.
  connect(m_pCBClear, &QCheckBox::clicked, this, [this] { on_m_pCBClear_clicked(); });
  connect(m_pPBCleanDNSA, &QToolButton::clicked, this, [this] { on_m_pPBCleanDNSA_clicked(); });
  connect(m_pPBResetAllPref, &QPushButton::clicked, this, [this] { on_m_pPBResetAllPref_clicked(); });

  // The bindings come last, once the widgets exist and have their limits. The up-axis box takes
  // two items, one for the chosen value and one for the list of choices.
  PagesBind(server, m_pLEWorkingDir, kPrefWorkingDirItem);
  PagesBind(server, m_pCOUpAxis, kPrefUpAxisItem, kPrefUpAxisListItem);
  PagesBind(server, m_pLEZoomFactor, kPrefQuickZoomFactorItem);
  PagesBind(server, m_pLESnapTolerance, kPrefSnappingToleranceItem);
  PagesBind(server, m_pCLockAtNearest, kPrefLockAtNearestCamItem);
  PagesBind(server, m_pInvertZoomWheel, kPrefInvertZoomWheelItem);
  PagesBind(server, m_pFreeOrbitNavigation, kPrefFreeOrbitItem);
  PagesBind(server, m_pCBModifierForCam, kPrefModifierForCameraViewItem);
  PagesBind(server, m_pCBSynchroSave, kPrefSynchroOnSaveItem);
}

// Hands the new state straight to the window at each click instead of going through the widget
// server. Without a window the click changes only the box.
void CfcPrefGeneralPage::on_m_pCBClear_clicked() {
  if (m_window) m_window->SetClearTempOnExit(m_pCBClear->isChecked());
}

void CfcPrefGeneralPage::on_m_pPBCleanDNSA_clicked() {
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  settings->beginGroup(QStringLiteral("DoNotShowAgain"));
  // An empty key tells QSettings to remove all keys of the current group. The group therefore has
  // to be open at this point; with none open the same call would clear the whole store.
  settings->remove(QString());
  settings->endGroup();
  // Writes the removal out now instead of leaving it to a later automatic save.
  settings->sync();
}

// Erases nothing itself. It asks for confirmation, raises a flag on the main window and closes
// that window; the flag then stands for the reset at exit.
void CfcPrefGeneralPage::on_m_pPBResetAllPref_clicked() {
  const QString application = CdnApplication::GetProductName().ToQString();
  const QString text = PagesText(
                           "You are about to erase all your preferences.\n\nThe %1 will be closed "
                           "automatically (you will be prompted to save your current file).\n\n Are you sure "
                           "you want to do that?")
                           .arg(application);
  // The last argument makes No the default button, so pressing Enter does not start the reset.
  // Dismissing the box in any way other than Yes also leaves everything as it was.
  if (CdnMessageBox::Question(this, application, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
      QMessageBox::Yes)
    return;
  // The local name hides QWidget::window(), which is why the last line of this method has to call
  // it as this->window().
  CfcApp* window = m_window;
  if (!window) return;
  // Raised before the close, so that whatever runs during the close already finds it set.
  window->SetResetOnExit(true);
  // A close the user refuses (saving cancelled) keeps the preferences: the
  // flag would otherwise erase them at some later, unrelated close.
  if (!window->close()) {
    window->SetResetOnExit(false);
    return;
  }
  // Reached only when the main window accepted the close. Rejecting ends the dialog without
  // accepting it; the cast gives null, and nothing happens, when the page stands in something
  // other than a QDialog.
  if (auto* dialog = qobject_cast<QDialog*>(this->window())) dialog->reject();
}

// ---- Display page

CfcPrefDisplayPage::CfcPrefDisplayPage(QWidget* parent, CdnWidgetServer* server) : QWidget(parent) {
  QVBoxLayout* layout = PagesStart(this, PagesBold(PagesText("Display settings")));
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int row = 0;
  // The three size boxes share the range 0.01 to 10. A stepped one moves by hundredths, from 1.00
  // to 1.01 for example; the mesh thickness passes false and keeps the step and decimals of its
  // class.
  const auto sizeBox = [this](const char* name, bool stepped) {
    auto* box = PagesNamed<CdnQSpinBoxDouble>(this, name);
    box->setRange(0.01, 10.0);
    if (stepped) {
      box->setSingleStep(0.01);
      box->setDecimals(2);
    }
    return box;
  };
  // Captures the row counter by reference, so these calls can be mixed with the check boxes placed
  // directly on the same grid. A null unit leaves the third column empty.
  const auto valueRow = [&](const char* label, QWidget* widget, const char* unit) {
    grid->addWidget(new QLabel(PagesText(label)), row, 0);
    grid->addWidget(widget, row, 1);
    if (unit) grid->addWidget(new QLabel(PagesText(unit)), row, 2);
    ++row;
  };
  // The box stands to the right of its text.
  const auto check = [this](const char* name, const char* text) {
    auto* box = PagesNamedText<CdnQCheckBox>(this, name, text);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
  };
  m_pCOImgPlaneResolution = PagesNamed<CdnQComboBox>(this, "m_pCOImgPlaneResolution");
  valueRow("Image Plane Resolution", m_pCOImgPlaneResolution, "pixels");
  m_pDSPointSize = sizeBox("m_pDSPointSize", true);
  valueRow("Point Size ", m_pDSPointSize, "pixels");
  m_pDSLineSize = sizeBox("m_pDSLineSize", true);
  valueRow("Line Size", m_pDSLineSize, "pixels");
  m_pSBMeshThickness = sizeBox("m_pSBMeshThickness", false);
  valueRow("Mesh Thickness", m_pSBMeshThickness, "pixels");
  m_pCBAntialiasing = check("m_pCBAntialiasing", "Antialiasing");
  m_pCBDrawAxis = check("m_pCBDrawAxis", "Draw Axis");
  m_pCBTexCompression = check("m_pCBTexCompression", "Texture Compression");
  for (CdnQCheckBox* box : {m_pCBAntialiasing, m_pCBDrawAxis, m_pCBTexCompression})
    grid->addWidget(box, row++, 0, 1, 2, Qt::AlignLeft);
  m_pSBTexCacheSize = PagesNamed<CdnQSpinBox>(this, "m_pSBTexCacheSize");
  // Qt's spin boxes stop at 99 by default and clamp larger values. The limit is therefore raised
  // before the binding fills the box, or a larger stored size would be cut down on display.
  m_pSBTexCacheSize->setMaximum(9999999);
  valueRow("Texture Cache Size", m_pSBTexCacheSize, "Mo");
  m_pCBDraftMesh = check("m_pCBDraftMesh", "Highlight Edges of Draft Mesh");
  grid->addWidget(m_pCBDraftMesh, row++, 0, 1, 2, Qt::AlignLeft);

  layout->addWidget(PagesLine());
  auto* launch = new QLabel(PagesBold(PagesText("Launch default settings")));
  launch->setAlignment(Qt::AlignCenter);
  layout->addWidget(launch);
  // A second grid with fixed row numbers. Its column widths are independent of those in the grid
  // above.
  auto* defaults = new QGridLayout;
  layout->addLayout(defaults);
  m_pCBDrawGrid = check("m_pCBDrawGrid", "Draw Grid");
  m_pCBDrawSplat = check("m_pCBDrawSplat", "Draw Splats");
  m_pCBDrawSplat->setToolTip(QStringLiteral("<html><body><p>") + PagesText("Draw Splat ") +
                             PagesText("at loading by default") + QStringLiteral("</p></body></html>"));
  m_pCOISplatDrawMode = PagesNamed<CdnQComboBox>(this, "m_pCOISplatDrawMode");
  m_pCBDrawPoints = check("m_pCBDrawPoints", "Draw Points");
  m_pCBDrawPoints->setToolTip(PagesText("Draw Points at loading by default"));
  m_pCBDrawCameras = check("m_pCBDrawCameras", "Draw Cameras");
  m_pCBDrawCameras->setToolTip(PagesText("Draw Cameras at loading by default"));
  defaults->addWidget(m_pCBDrawGrid, 0, 0, Qt::AlignLeft);
  defaults->addWidget(m_pCBDrawSplat, 1, 0, Qt::AlignLeft);
  // Shares row 1 with the splat check box, as the mode belongs to that option.
  defaults->addWidget(m_pCOISplatDrawMode, 1, 1);
  defaults->addWidget(m_pCBDrawPoints, 2, 0, Qt::AlignLeft);
  defaults->addWidget(m_pCBDrawCameras, 3, 0, Qt::AlignLeft);
  layout->addStretch();

  // Limits and steps are already set at this point, so the values filled in here meet the final
  // ranges.
  PagesBind(server, m_pCOImgPlaneResolution, kPrefImagePlaneSizeItem, kPrefImagePlaneSizeListItem);
  PagesBind(server, m_pDSPointSize, kPrefGLPointSizeItem, -1, 0);
  PagesBind(server, m_pDSLineSize, kPrefGLLineSizeItem, -1, 0);
  PagesBind(server, m_pSBMeshThickness, kPrefMeshThicknessItem);
  PagesBind(server, m_pCBAntialiasing, kPrefAntiAliasingItem);
  PagesBind(server, m_pCBDrawAxis, kPrefDrawAxisItem);
  PagesBind(server, m_pCBTexCompression, kPrefTextureCompressionItem);
  PagesBind(server, m_pSBTexCacheSize, kPrefTextureCacheSizeItem, -1, 0);
  PagesBind(server, m_pCBDraftMesh, kPrefDraftMeshDisplayItem);
  PagesBind(server, m_pCBDrawGrid, kPrefDisplayGridItem);
  PagesBind(server, m_pCBDrawSplat, kPrefDisplaySplatItem);
  PagesBind(server, m_pCOISplatDrawMode, kPrefSplatDrawModeItem, kPrefSplatDrawModeListItem);
  PagesBind(server, m_pCBDrawPoints, kPrefDisplayPointsItem);
  PagesBind(server, m_pCBDrawCameras, kPrefDisplayCamerasItem);
  // These three are hidden only after being bound, so they stay registered with their items
  // although the user can't see them. An explicit hide also keeps them hidden when the page itself
  // is shown.
  m_pCBDrawPoints->hide();
  m_pCBDrawSplat->hide();
  m_pCOISplatDrawMode->hide();
}

// ---- Colors page

CfcPrefColorPage::CfcPrefColorPage(QWidget* parent, CdnWidgetServer* server) : QWidget(parent) {
  QVBoxLayout* layout = PagesStart(this, PagesBold(PagesText("Colors")));
  // One entry describes a colour button. The label is an untranslated key that is translated when
  // the button is built, and column counts pairs of button and label, not grid columns.
  struct Colour {
    const char* name;
    const char* label;
    std::int32_t item;
    int row, column;
  };
  // Two pairs per row, the three background colours on one row.
  const Colour uiColours[] = {
      {"m_pColorSelected", "Selection", kPrefObjectSelectedColorItem, 0, 0},
      {"m_pColorGrid", "Grid & HUD", kPrefGridColorItem, 0, 1},
      {"m_pColorCam", "Camera", kPrefCameraColorItem, 1, 0},
      {"m_pColorTool", "Tool", kPrefToolColorItem, 1, 1},
      {"m_pColorLocator", "3D Point", kPrefLocatorColorItem, 2, 0},
      {"m_pColorLine", "3D Line", kPrefLineColorItem, 2, 1},
      {"m_pColorRuler", "Measure", kPrefRulerColorItem, 3, 0},
      {"m_pColorGuiding", "Guiding Line", kPrefGuidingLinesColorItem, 3, 1},
      {"m_pColorBackgroundTop", "Background (Top)", kPref3DBackgroundColorTopItem, 4, 0},
      {"m_pColorBackgroundBotto", "Background (Bottom)", kPref3DBackgroundColorBottomItem, 4, 1},
      {"m_pColorHorizon", "Horizon", kPref3DBackgroundColorItem, 4, 2}};
  // All four entries sit on row 0, so the gizmo's colours form a single line. The positions start
  // again from zero because each group has its own grid.
  const Colour gizmoColours[] = {{"m_pColorOrigin", "Origin", kPrefMultiAxisColorItem, 0, 0},
                                 {"m_pColorXAxis", "X-Axis", kPrefXAxisColorItem, 0, 1},
                                 {"m_pColorYAxis", "Y-Axis", kPrefYAxisColorItem, 0, 2},
                                 {"m_pColorZAxis", "Z-Axis", kPrefZAxisColorItem, 0, 3}};
  // Runs parallel to m_buttons: both grow together in the group lambda, so the same index gives a
  // button and its item. With 11 interface colours and 4 gizmo colours each ends up with 15
  // entries.
  std::vector<std::int32_t> items;
  // The array parameter is auto because the two arrays differ in length and so in type. Taken by
  // reference, each keeps its size and can be walked by the range loop.
  const auto group = [&](const char* title, const auto& colours) {
    layout->addWidget(PagesHeader(PagesBold(PagesText(title))));
    auto* grid = new QGridLayout;
    for (const Colour& c : colours) {
      auto* button = PagesNamed<CdnQColorButton>(this, c.name);
      button->setText(QStringLiteral("..."));
      // Each pair takes two grid columns. The horizon colour, for example, has column 2, which
      // puts its button in grid column 4 and its label in column 5.
      grid->addWidget(button, c.row, 2 * c.column);
      grid->addWidget(new QLabel(PagesText(c.label)), c.row, 2 * c.column + 1);
      m_buttons.push_back(button);
      items.push_back(c.item);
    }
    // The labels were created without a parent; they become children of the page when their grid
    // joins its layout here.
    layout->addLayout(grid);
  };
  // The order of these two calls fixes the order of m_buttons, which GetButtons hands out:
  // interface colours first, then the gizmo's.
  group("UI Elements", uiColours);
  group("WCS Gizmo", gizmoColours);
  QFrame* line = PagesLine();
  layout->addWidget(line);
  m_pCBUseStyleSheet = PagesNamedText<CdnQCheckBox>(this, "m_pCBUseStyleSheet", "Use new style (restart needed)");
  layout->addWidget(m_pCBUseStyleSheet);
  layout->addStretch();
  // Pairs the two vectors by index. Adding to one of them without the other would bind the wrong
  // items or read past the end.
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    PagesBind(server, m_buttons[i], items[i]);
  PagesBind(server, m_pCBUseStyleSheet, kPrefUseStyleSheetItem);
  // The style option is bound first and then hidden together with its separating line, which would
  // otherwise stand alone at the foot of the page.
  m_pCBUseStyleSheet->hide();
  line->hide();
}

// ---- Memory page

CfcPrefMemory::CfcPrefMemory(QWidget* parent, CdnWidgetServer* server) : CdnQWidgetPage(parent) {
  // The whole string, tags included, is the translation key, so a translation has to carry the
  // markup as well.
  QVBoxLayout* layout = PagesStart(this, PagesText("<html><body><b>Image Cache Size</b></body></html>"));
  m_pRAMSlider = PagesNamed<CdnQSlider>(this, "m_pRAMSlider");
  m_pRAMSlider->setOrientation(Qt::Horizontal);
  // The slider counts in percent, and the range is set before the binding so that the value filled
  // in is not limited by another range. A tick every 10 gives eleven marks from 0 to 100.
  m_pRAMSlider->setRange(0, 100);
  m_pRAMSlider->setTickPosition(QSlider::TicksBelow);
  m_pRAMSlider->setTickInterval(10);
  auto* sliderRow = new QHBoxLayout;
  sliderRow->addWidget(new QLabel(PagesText("% of physical RAM ")));
  sliderRow->addWidget(m_pRAMSlider, 1);
  layout->addLayout(sliderRow);
  // The equal stretches between the three labels spread them over the width, so that 0, 50 and 100
  // stand near the left end, the middle and the right end of the slider.
  auto* scale = new QHBoxLayout;
  scale->addWidget(new QLabel(QStringLiteral(" 0 ")));
  scale->addStretch();
  scale->addWidget(new QLabel(QStringLiteral("  50")));
  scale->addStretch();
  scale->addWidget(new QLabel(QStringLiteral("100")));
  layout->addLayout(scale);
  auto* megsRow = new QHBoxLayout;
  m_pRAMMegs = PagesNamed<CdnQLineEdit>(this, "m_pRAMMegs");
  m_pRAMMegs->setAlignment(Qt::AlignRight);
  m_pRAMMegs->setMaximumWidth(60);
  // Kept in a variable, unlike the other labels here, because it has to be hidden along with its
  // field below.
  auto* megsUnit = new QLabel(PagesText("Mo"));
  megsRow->addWidget(m_pRAMMegs);
  megsRow->addWidget(megsUnit);
  megsRow->addStretch();
  layout->addLayout(megsRow);
  layout->addStretch();
  PagesBind(server, m_pRAMSlider, kPrefCacheSizeItem);
  PagesBind(server, m_pRAMMegs, kPrefCacheBudgetItem);
  // The field stays bound to its item while hidden; only the slider is offered to the user.
  m_pRAMMegs->hide();
  megsUnit->hide();
}

// ---- Magnifier page

CfcPrefMagnifierPage::CfcPrefMagnifierPage(QWidget* parent, CdnWidgetServer* server) : QWidget(parent) {
  QVBoxLayout* layout = PagesStart(this, PagesBold(PagesText("Magnifier Settings")));
  // Nothing on this page links the box to the two fields below it: ticking or clearing it leaves
  // them as they are.
  m_pCBMagnifier = PagesNamedText<CdnQCheckBox>(this, "m_pCBMagnifier", "Use Magnifier");
  layout->addWidget(m_pCBMagnifier);
  auto* grid = new QGridLayout;
  m_pLEMagniSize = PagesNamed<CdnQLineEdit>(this, "m_pLEMagniSize");
  m_pLEMagniSize->setMaximumWidth(50);
  m_pLEMagniZoom = PagesNamed<CdnQLineEdit>(this, "m_pLEMagniZoom");
  grid->addWidget(new QLabel(PagesText("Size")), 0, 0);
  grid->addWidget(m_pLEMagniSize, 0, 1);
  grid->addWidget(new QLabel(PagesText("pixels")), 0, 2);
  grid->addWidget(new QLabel(PagesText("Zoom factor")), 1, 0);
  grid->addWidget(m_pLEMagniZoom, 1, 1);
  layout->addLayout(grid);
  layout->addStretch();
  // As on the other pages, a null server skips all three bindings and leaves the box unticked and
  // the fields empty.
  PagesBind(server, m_pCBMagnifier, kPrefMagnifierEnableItem);
  PagesBind(server, m_pLEMagniSize, kPrefMagnifierSizeItem);
  PagesBind(server, m_pLEMagniZoom, kPrefMagnifierZoomItem);
}

// ---- Connection page

void CfcPrefProxyPage::SetConnectionTest(ConnectionTest test) {
  // An empty function must not be wrapped: the lambda around it would make the slot look filled,
  // so the seam would report a test and a click would call an empty std::function, which throws.
  // Storing null keeps both checks right. A wrapped test ignores the reason pointer, so its
  // failure message has no extra line.
  if (test)
    PagesConnectionTest() = [test = std::move(test)](QString*) { return test(); };
  else
    PagesConnectionTest() = nullptr;
}

// Fills the same slot as SetConnectionTest, so whichever setter ran last decides the test. An
// empty function turns the button off again.
void CfcPrefProxyPage::SetConnectionTestWithReason(ExplainedConnectionTest test) {
  PagesConnectionTest() = std::move(test);
}

// The lambda looks at the slot when it is called, not when this constant is built, so a test
// installed later is still seen.
const CdnSeam CfcPrefProxyPage::kConnectionTestSeam = {
    "the proxy page's connection test (CfcPrefProxyPage::SetConnectionTest)", "main installs it",
    [] { return static_cast<bool>(PagesConnectionTest()); }};

CfcPrefProxyPage::CfcPrefProxyPage(QWidget* parent, CdnWidgetServer* server) : QWidget(parent) {
  QVBoxLayout* layout = PagesStart(this, PagesBold(PagesText("General Settings")));
  auto* note =
      new QLabel(PagesText("Automatic configuration may override manual settings. To ensure the use of manual "
                           "settings, disable automatic configuration."));
  note->setWordWrap(true);
  layout->addWidget(note);
  p_cbAutomaticDetection = new CdnQCheckBox(this);
  p_cbAutomaticDetection->setObjectName(QStringLiteral("p_cbAutomaticDetection"));
  p_cbAutomaticDetection->setText(PagesText("Automatically detect settings"));
  // This default shows only when the page is not bound; otherwise the binding further down fills
  // the box.
  p_cbAutomaticDetection->setChecked(true);
  layout->addWidget(p_cbAutomaticDetection);
  // Qt disables the contents of a checkable group box while it is unticked, so its fields can be
  // edited only once the group is switched on. They start unticked, and the tick itself is a
  // setting that ShownSettings reads.
  const auto group = [this](const char* name, const char* title) {
    auto* box = new CdnQGroupBox(this);
    box->setObjectName(QLatin1String(name));
    box->setTitle(PagesText(title));
    box->setCheckable(true);
    box->setChecked(false);
    return box;
  };
  const auto field = [this](const char* name) {
    auto* edit = new CdnQLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    return edit;
  };
  m_gbAutomaticScript = group("m_gbAutomaticScript", "Use automatic configuration script");
  m_leScriptAddress = field("m_leScriptAddress");
  // Building the form on the group box makes the field added to it a child of that box, which is
  // what lets the box enable and disable it.
  auto* scriptForm = new QFormLayout(m_gbAutomaticScript);
  scriptForm->addRow(PagesText("Address"), m_leScriptAddress);
  layout->addWidget(m_gbAutomaticScript);

  layout->addWidget(new QLabel(QStringLiteral("<b>") + PagesText("Proxy Server") + QStringLiteral("</b>")));
  m_gbProxyServer = group("m_gbProxyServer", "Use a proxy server");
  m_leProxyAddress = field("m_leProxyAddress");
  m_leProxyPort = field("m_leProxyPort");
  m_leProxyPort->setMaximumWidth(50);
  auto* proxyForm = new QFormLayout(m_gbProxyServer);
  proxyForm->addRow(PagesText("Address"), m_leProxyAddress);
  proxyForm->addRow(PagesText("Port"), m_leProxyPort);
  layout->addWidget(m_gbProxyServer);
  m_gbAuthentication = group("m_gbAuthentication", "Authentication");
  m_leLogin = field("m_leLogin");
  m_lePasswd = field("m_lePasswd");
  // Masks only the display: text() still returns the real characters, and ShownSettings depends on
  // that.
  m_lePasswd->setEchoMode(QLineEdit::Password);
  auto* authenticationForm = new QFormLayout(m_gbAuthentication);
  authenticationForm->addRow(PagesText("Login"), m_leLogin);
  authenticationForm->addRow(PagesText("Password"), m_lePasswd);
  layout->addWidget(m_gbAuthentication);

  m_pbConnectionTest = new QPushButton(PagesText("Test Connection"), this);
  m_pbConnectionTest->setObjectName(QStringLiteral("m_pbConnectionTest"));
  auto* testRow = new QHBoxLayout;
  testRow->addStretch();
  testRow->addWidget(m_pbConnectionTest);
  testRow->addStretch();
  layout->addLayout(testRow);
  layout->addStretch();
  connect(m_pbConnectionTest, &QPushButton::clicked, this, [this] { on_m_pbConnectionTest_clicked(); });

  PagesBind(server, p_cbAutomaticDetection, kPrefProxyAutomaticDetectionItem);
  PagesBind(server, m_gbAutomaticScript, kPrefProxyAutomaticScriptItem);
  PagesBind(server, m_leScriptAddress, kPrefProxyAutomaticScriptAddressItem);
  PagesBind(server, m_gbProxyServer, kPrefProxyServerItem);
  PagesBind(server, m_leProxyAddress, kPrefProxyServerAddressItem);
  PagesBind(server, m_leProxyPort, kPrefProxyServerPortItem);
  PagesBind(server, m_gbAuthentication, kPrefProxyAuthenticationItem);
  PagesBind(server, m_leLogin, kPrefProxyLoginItem);
  PagesBind(server, m_lePasswd, kPrefProxyPasswdItem);
}

// The result points into a running click handler, so callers should use it at once and not keep it
// beyond the test.
const CdnPreferences* CfcPrefProxyPage::GetSettingsUnderTest() { return PagesSettingsUnderTest(); }

// Copies base and overwrites only the connection settings with what the widgets hold, so
// everything else comes from base. Neither base nor the page is changed.
CdnPreferences CfcPrefProxyPage::ShownSettings(const CdnPreferences& base) const {
  CdnPreferences shown(base);
  // Takes the text as typed, blanks included; only the port below is trimmed.
  const auto text = [](const CdnQLineEdit* edit) { return CdnString(edit->text()); };
  shown.SetProxyAutomaticDetection(p_cbAutomaticDetection->isChecked());
  shown.SetProxyAutomaticScript(m_gbAutomaticScript->isChecked());
  shown.SetProxyAutomaticScriptAddress(text(m_leScriptAddress));
  shown.SetProxyServer(m_gbProxyServer->isChecked());
  shown.SetProxyServerAddress(text(m_leProxyAddress));
  bool isNumber = false;
  const int port = m_leProxyPort->text().trimmed().toInt(&isNumber);
  // Text that is not a whole number keeps the port of base. " 8080 " is trimmed and gives 8080,
  // while an empty field or "80a" fails the conversion and changes nothing.
  if (isNumber) shown.SetProxyServerPort(port);
  shown.SetProxyAuthentication(m_gbAuthentication->isChecked());
  shown.SetProxyLogin(text(m_leLogin));
  shown.SetProxyPasswd(text(m_lePasswd));
  return shown;
}

// Publishes the shown settings, runs the installed test and reports its result: above zero a
// success message, zero a warning with the reason if there is one, below zero nothing at all.
void CfcPrefProxyPage::on_m_pbConnectionTest_clicked() {
  const ExplainedConnectionTest& test = PagesConnectionTest();
  if (!test) return;
  // The settings on the page are tried, applied or not: the test's requests
  // take their proxy from them while it runs.
  const CdnPreferences* live = CdnApplication::GetPreferences();
  // A local copy that lives until the handler returns, so the pointer published below stays valid
  // throughout the test. Default preferences serve as the base when the application has none.
  const CdnPreferences shown = ShownSettings(live ? *live : CdnPreferences());
  // Remembers the previous pointer instead of assuming null. If a second test starts while one is
  // running, the inner one gives the outer one its settings back when it ends.
  const CdnPreferences* outer = PagesSettingsUnderTest();
  PagesSettingsUnderTest() = &shown;
  BeginWaitCursor();
  // Stays empty unless the test fills it in, and then adds nothing to the warning.
  QString why;
  const int result = test(&why);
  EndWaitCursor();
  // Restored before any message box opens, because a box runs its own event loop: requests made
  // while it is open should no longer find the settings under test.
  PagesSettingsUnderTest() = outer;
  if (result < 0) return;
  if (result > 0)
    CdnMessageBox::Information(this, PagesText("Test Connection"),
                               PagesText("Success! Your connection is working properly."));
  else
    CdnMessageBox::Warning(this, PagesText("Test Connection"),
                           PagesText("The application is unable to connect. Check your connection settings and try "
                                     "again.") +
                               PagesReasonLine(why));
}

}  // namespace editor
}  // namespace zp
