/*
 * Builds the wizard's whole window in code: a fixed-size dialog with one stacked widget holding
 * the start, photo and processing pages. Small helpers create the named widgets and the blocks
 * that repeat, namely the big buttons, the video rows and the processing steps. Object names carry
 * much of the design, because the window's one large style sheet selects by them and the organiser
 * tab finds its partners by them. No signals are connected here; the function only creates,
 * arranges and sets starting states. The order in which pages are added fixes their indexes.
 */
#include "wizard/WizardUI.h"

#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKvWizardOrganize.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace zp {
inline namespace wizard {

namespace {

// The parent may be null, as for the three pages, which get their owner when they are added to the
// stack.
template <class T> T* Named(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The size is a minimum, so a longer translated text can still widen the button. Its colours come
// from the window's style sheet, which lists these buttons by name.
QToolButton* BigButton(QWidget* parent, const char* name, const QString& text, const char* icon) {
  auto* button = Named<QToolButton>(parent, name);
  button->setText(text);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(32, 32));
  button->setMinimumSize(220, 40);
  return button;
}

// This table, the next two and the texts in VideoRow run in parallel, so an entry must move in all
// of them together. Index 1, for example, joins m_pBVideo3, the First Project text and
// 1_firstProject_thumb.png.
const char* const kVideoNames[4] = {"m_pBVideo1", "m_pBVideo3", "m_pBVideo4", "m_pBVideo5"};
// The processing page repeats the same row, and its own names keep a lookup by name unambiguous
// within the window.
const char* const kVideoNames2[4] = {"m_pBVideo1_2", "m_pBVideo3_2", "m_pBVideo4_2", "m_pBVideo5_2"};
const char* const kVideoIcons[4] = {":/ui/Shooting_Tips.png", ":/ui/1_firstProject_thumb.png",
                                    ":/ui/2_navigation_thumb.png", ":/ui/4_animations_thumb.png"};

// Fills buttons[0] to buttons[3], so both arrays passed in must have room for four entries.
void VideoRow(QWidget* page, QBoxLayout* layout, const char* const* names, QToolButton** buttons) {
  // Translated on each call, because tr uses the translators installed at that moment; a table at
  // file level would be filled before any could be installed.
  const QString texts[4] = {WizardUI::tr("Shooting Tips"), WizardUI::tr("First Project"), WizardUI::tr("Navigation"),
                            WizardUI::tr("Learn...")};
  auto* row = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    buttons[i] = Named<QToolButton>(page, names[i]);
    buttons[i]->setText(texts[i]);
    buttons[i]->setIcon(QIcon(QString::fromLatin1(kVideoIcons[i])));
    buttons[i]->setIconSize(QSize(96, 54));
    buttons[i]->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    buttons[i]->setAutoRaise(true);
    row->addWidget(buttons[i]);
  }
  // Takes up the remaining width, so the four buttons stay together at the left.
  row->addStretch();
  layout->addLayout(row);
}

// A dark frame with the "Videos" heading over a row of tutorial buttons.
QFrame* VideoFrame(QWidget* page, const char* frameName, const char* labelName, const char* const* names,
                   QToolButton** buttons) {
  // The frame's name selects its dark background in the style sheet, so a new frame needs its name
  // added there too.
  auto* frame = Named<QFrame>(page, frameName);
  auto* layout = new QVBoxLayout(frame);
  auto* heading = Named<QLabel>(frame, labelName);
  heading->setText(WizardUI::tr("<html><b>Videos</b></html>"));
  layout->addWidget(heading);
  // The frame, not the page, is passed as parent, which makes the buttons match the rules written
  // for tool buttons inside that frame.
  VideoRow(frame, layout, names, buttons);
  return frame;
}

// Adds one numbered processing step to the page: a title row with a state label, and below it a
// container with the progress bar. The label, container and bar come back through the reference
// parameters, which setupUi binds to its members. The container is also the return value.
QWidget* Step(QWidget* page, QVBoxLayout* layout, const char* number, const QString& title, const char* stateName,
              QLabel*& state, const char* widgetName, QWidget*& widget, const char* barName, QProgressBar*& bar) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromLatin1(number), page));
  row->addWidget(new QLabel(title, page));
  state = Named<QLabel>(page, stateName);
  state->setText(WizardUI::tr("In Progress"));
  row->addWidget(state);
  layout->addLayout(row);
  // The bar sits in a container separate from the title row, so hiding the container takes the bar
  // away and leaves the title and state in place.
  widget = Named<QWidget>(page, widgetName);
  auto* inner = new QHBoxLayout(widget);
  bar = Named<QProgressBar>(widget, barName);
  inner->addWidget(bar);
  layout->addWidget(widget);
  return widget;
}

}  // namespace

void WizardUI::setupUi(QDialog* window) {
  // The style sheet's QDialog#WizardUI rule, which draws the splash background, depends on this
  // name.
  window->setObjectName(QStringLiteral("WizardUI"));
  // The window cannot grow with its content, which is why texts of unknown length, such as the
  // service line and the job note, are set to wrap.
  window->setFixedSize(900, 565);
  window->setFont(QFont(QStringLiteral("Arial")));
  window->setWindowIcon(QIcon(QStringLiteral(":/ui/logoSmall .png")));
  window->setWindowTitle(tr("Zelvo Pindle"));
  // Rules of equal weight are decided by order, the last one winning. The big buttons therefore
  // list hover, then pressed, then disabled: a button that is both hovered and pressed gets the 2
  // pixel border. Renaming a widget below without changing its selector here silently loses its
  // styling.
  window->setStyleSheet(QStringLiteral(
      "QDialog#WizardUI { background-image: url(:/ui/splash.png); background-repeat: no-repeat; }\n"
      "QFrame#m_pFrameLeft1, QFrame#m_pOnlineF, QFrame#m_pFrameLeft2, QFrame#m_pFrameRecent, "
      "QFrame#m_pFrameRecent_2 { background: rgba(0, 0, 0, 200); }\n"
      // The start page's notice of refused temporary and working folders, as the offline notice.
      "QLabel#m_pLaTemporaryFolders { color: white; background: rgba(0, 0, 0, 200); padding: 9px; }\n"
      // The photo page's own labels only: the dialogs opened on its board keep their dark text.
      "QFrame#m_pFrameLeft1 QLabel, QFrame#m_pOnlineF QLabel, QFrame#m_pFrameLeft2 QLabel, "
      "QFrame#m_pFrameRecent QLabel, QFrame#m_pFrameRecent_2 QLabel, QWidget#page_2 > QLabel, "
      "QWidget#page_2 > QCheckBox, QWidget#page_3 QLabel { color: white; }\n"
      "QToolButton#m_pBCreateScene, QToolButton#m_pBLoadScene, QToolButton#m_pBEmptyScene, "
      "QToolButton#m_pBLaunchStitch, QToolButton#m_pBLoad, QToolButton#m_pPbOrganize "
      "{ color: white; background: black; border: 1px solid black; padding: 4px; }\n"
      "QToolButton#m_pBCreateScene:hover, QToolButton#m_pBLoadScene:hover, QToolButton#m_pBEmptyScene:hover, "
      "QToolButton#m_pBLaunchStitch:hover, QToolButton#m_pBLoad:hover, QToolButton#m_pPbOrganize:hover "
      "{ border: 1px solid rgb(150, 150, 150); }\n"
      "QToolButton#m_pBCreateScene:pressed, QToolButton#m_pBLoadScene:pressed, QToolButton#m_pBEmptyScene:pressed, "
      "QToolButton#m_pBLaunchStitch:pressed, QToolButton#m_pBLoad:pressed, QToolButton#m_pPbOrganize:pressed "
      "{ border: 2px solid rgb(150, 150, 150); }\n"
      "QToolButton#m_pBCreateScene:disabled, QToolButton#m_pBLoadScene:disabled, "
      "QToolButton#m_pBEmptyScene:disabled, QToolButton#m_pBLaunchStitch:disabled, QToolButton#m_pBLoad:disabled, "
      "QToolButton#m_pPbOrganize:disabled { color: rgb(120, 120, 120); background: rgb(45, 45, 45); "
      "border: 1px solid rgb(70, 70, 70); }\n"
      "QPushButton[flat=\"true\"], QFrame#m_pFrameLeft2 QToolButton, QFrame#m_pFrameRecent_2 QToolButton "
      "{ color: white; background: transparent; border: none; padding: 2px; }\n"
      "QPushButton[flat=\"true\"]:hover, QFrame#m_pFrameLeft2 QToolButton:hover, "
      "QFrame#m_pFrameRecent_2 QToolButton:hover { color: black; background: rgb(199, 200, 202); }\n"
      "QPushButton[flat=\"true\"]:pressed, QFrame#m_pFrameLeft2 QToolButton:pressed, "
      "QFrame#m_pFrameRecent_2 QToolButton:pressed { border: 2px solid rgb(199, 200, 202); }\n"
      "QToolButton#m_pTbBack { border: none; color: rgb(0, 153, 255); font: 14pt \"MS Shell Dlg 2\"; }\n"
      "QToolButton#m_pTbBack:hover { color: white; }\n"
      "QFrame#m_pFGalleryOpt { background: rgba(250, 250, 250, 250); border-top: 1px solid black; }\n"
      "QFrame#m_pFGalleryOpt QLabel { color: black; }\n"
      "QLabel#m_pLaUpload, QLabel#m_pLaCreate, QLabel#m_pLaDownload { color: white; }"));

  auto* outer = new QVBoxLayout(window);
  m_pMainStackedWidget = Named<QStackedWidget>(window, "m_pMainStackedWidget");
  outer->addWidget(m_pMainStackedWidget);

  // Page 0: start. The left column holds the three big buttons, the
  // service line and the recent files; the tutorials run along the bottom.
  page_1 = Named<QWidget>(nullptr, "page_1");
  auto* start = new QVBoxLayout(page_1);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  m_pFrameLeft1 = Named<QFrame>(page_1, "m_pFrameLeft1");
  auto* create = new QVBoxLayout(m_pFrameLeft1);
  label_7 = Named<QLabel>(m_pFrameLeft1, "label_7");
  label_7->setText(tr("<html><span style=\"font-size:16pt;\"><b>Get Started</b></span></html>"));
  create->addWidget(label_7);
  m_pBCreateScene = BigButton(m_pFrameLeft1, "m_pBCreateScene", tr("Create a New Capture"), ":/ui/createIcon.png");
  m_pBLoadScene = BigButton(m_pFrameLeft1, "m_pBLoadScene", tr("Open an Existing Capture"), ":/ui/openIcon.png");
  m_pBEmptyScene = BigButton(m_pFrameLeft1, "m_pBEmptyScene", tr("Create an Empty Project"), ":/ui/emptyIcon.png");
  create->addWidget(m_pBCreateScene);
  create->addWidget(m_pBLoadScene);
  create->addWidget(m_pBEmptyScene);
  left->addWidget(m_pFrameLeft1);
  m_pOnlineF = Named<QFrame>(page_1, "m_pOnlineF");
  auto* online = new QVBoxLayout(m_pOnlineF);
  m_pLaService = Named<QLabel>(m_pOnlineF, "m_pLaService");
  // Links in this text can be used by mouse and keyboard, but the label does not open them itself;
  // they are reported through linkActivated.
  m_pLaService->setWordWrap(true);
  m_pLaService->setTextFormat(Qt::AutoText);
  m_pLaService->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  online->addWidget(m_pLaService);
  // Hidden explicitly, so showing the window does not reveal the frame; until something shows it,
  // it takes no space in the column.
  m_pOnlineF->hide();
  left->addWidget(m_pOnlineF);
  m_pFrameRecent = Named<QFrame>(page_1, "m_pFrameRecent");
  auto* recentColumn = new QVBoxLayout(m_pFrameRecent);
  auto* recentLabel = Named<QLabel>(m_pFrameRecent, "label_22");
  recentLabel->setText(tr("<html><b>Recent<br>Files</b></html>"));
  recentColumn->addWidget(recentLabel);
  auto* recent = new QHBoxLayout;
  // The names count from 1 while the array counts from 0: m_pBRecent[0] is named m_pBRecent1 and
  // m_pBRecent[3] is m_pBRecent4. The temporary byte array lives until the end of the statement,
  // and Named has copied the text by then.
  for (int i = 0; i < 4; ++i) {
    m_pBRecent[i] =
        Named<QPushButton>(m_pFrameRecent, QStringLiteral("m_pBRecent%1").arg(i + 1).toLatin1().constData());
    m_pBRecent[i]->setIcon(QIcon(QStringLiteral(":/ui/noIcon.png")));
    m_pBRecent[i]->setIconSize(QSize(64, 48));
    // The style sheet matches these buttons through their flat property rather than by name. Such
    // property rules are not re-evaluated on their own when the property changes later, so it is
    // set at creation.
    m_pBRecent[i]->setFlat(true);
    recent->addWidget(m_pBRecent[i]);
  }
  recent->addStretch();
  recentColumn->addLayout(recent);
  left->addWidget(m_pFrameRecent);
  // Keeps the frames at the top of the column; the stretch after the column keeps the right side
  // of the page free.
  left->addStretch();
  columns->addLayout(left);
  columns->addStretch(1);
  // Stretch 1 gives the columns all spare height, which holds the video frame at the bottom edge.
  start->addLayout(columns, 1);
  m_pFrameLeft2 = VideoFrame(page_1, "m_pFrameLeft2", "label_23", kVideoNames, m_pBVideo);
  start->addWidget(m_pFrameLeft2);
  // Adding the page hands its ownership to the stack and gives it the next index. Indexes run one
  // behind the names: page_1 is 0, page_2 is 1 and page_3 is 2.
  m_pMainStackedWidget->addWidget(page_1);

  // Page 1: photos.
  page_2 = Named<QWidget>(nullptr, "page_2");
  auto* photos = new QVBoxLayout(page_2);
  auto* top = new QHBoxLayout;
  m_pTbBack = Named<QToolButton>(page_2, "m_pTbBack");
  m_pTbBack->setText(tr("<< Back"));
  top->addWidget(m_pTbBack);
  m_pLESceneName = Named<QLineEdit>(page_2, "m_pLESceneName");
  top->addWidget(m_pLESceneName);
  top->addStretch();
  m_pLaNumberOfPic = Named<QLabel>(page_2, "m_pLaNumberOfPic");
  // External links are not enabled on this label, so a click on the anchor is delivered as
  // linkActivated with the text toto and opens nothing by itself.
  m_pLaNumberOfPic->setText(tr("<a href=\"toto\">20 photos</a>"));
  m_pLaNumberOfPic->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(m_pLaNumberOfPic);
  auto* selected = Named<QLabel>(page_2, "label");
  selected->setText(tr("<html>selected for upload</html>"));
  top->addWidget(selected);
  photos->addLayout(top);
  auto* buttons = new QHBoxLayout;
  // The organiser tab looks this button up by its object name and clicks it, so both controls
  // trigger the same action.
  m_pPbOrganize = BigButton(page_2, "m_pPbOrganize", tr("Organize Photos"), ":/ui/organize.png");
  m_pBLoad = BigButton(page_2, "m_pBLoad", tr("Add More Photos"), ":/ui/add_photos.png");
  m_pBLaunchStitch = BigButton(page_2, "m_pBLaunchStitch", tr("Create Project"), ":/ui/compute.png");
  m_pCbLocal = Named<QCheckBox>(page_2, "m_pCbLocal");
  m_pCbLocal->setText(tr("Stitch On Local"));
  buttons->addWidget(m_pPbOrganize);
  buttons->addWidget(m_pBLoad);
  buttons->addWidget(m_pCbLocal);
  buttons->addStretch();
  buttons->addWidget(m_pBLaunchStitch);
  photos->addLayout(buttons);
  // The organiser tab also reads this widget's visibility by name to choose between its light and
  // dark look.
  m_pWidgetIG = Named<QWidget>(page_2, "m_pWidgetIG");
  auto* board = new QVBoxLayout(m_pWidgetIG);
  // Without margins the gallery, scroll bar and option bar reach the edges of the board.
  board->setContentsMargins(0, 0, 0, 0);
  auto* boardRow = new QHBoxLayout;
  m_pGallery = Named<CdnKVPictureScene>(m_pWidgetIG, "m_pGallery");
  // A free-standing scroll bar beside the gallery; this function places it but does not tie its
  // value to the gallery.
  verticalScrollBar = Named<QScrollBar>(m_pWidgetIG, "verticalScrollBar");
  verticalScrollBar->setOrientation(Qt::Vertical);
  boardRow->addWidget(m_pGallery, 1);
  boardRow->addWidget(verticalScrollBar);
  board->addLayout(boardRow, 1);
  m_pFGalleryOpt = Named<QFrame>(m_pWidgetIG, "m_pFGalleryOpt");
  auto* options = new QHBoxLayout(m_pFGalleryOpt);
  m_pLaStatus = Named<QLabel>(m_pFGalleryOpt, "m_pLaStatus");
  options->addWidget(m_pLaStatus, 1);
  m_pLaZoom = Named<QLabel>(m_pFGalleryOpt, "m_pLaZoom");
  m_pLaZoom->setText(QStringLiteral("100%"));
  m_pLaZoom->setToolTip(tr("Current Zoom Value"));
  options->addWidget(m_pLaZoom);
  m_pTBZoomOut = Named<QToolButton>(m_pFGalleryOpt, "m_pTBZoomOut");
  // Tool buttons show only their icon by default, so the sign is not drawn next to the picture.
  m_pTBZoomOut->setText(QStringLiteral("-"));
  m_pTBZoomOut->setToolTip(tr("Decrease Zoom"));
  m_pTBZoomOut->setIcon(QIcon(QStringLiteral(":/ui/minus.png")));
  options->addWidget(m_pTBZoomOut);
  m_pSliderZoom = Named<QSlider>(m_pFGalleryOpt, "m_pSliderZoom");
  // Needed because a slider created with just a parent is vertical.
  m_pSliderZoom->setOrientation(Qt::Horizontal);
  m_pSliderZoom->setToolTip(tr("Change Zoom"));
  m_pSliderZoom->setRange(0, 100);
  // Starts in the middle of its range, next to a label that starts at 100%. Nothing here links the
  // two, so code that changes the zoom has to keep them in step.
  m_pSliderZoom->setValue(50);
  options->addWidget(m_pSliderZoom);
  m_pTBZoomIn = Named<QToolButton>(m_pFGalleryOpt, "m_pTBZoomIn");
  m_pTBZoomIn->setText(QStringLiteral("+"));
  m_pTBZoomIn->setToolTip(tr("Increase Zoom"));
  m_pTBZoomIn->setIcon(QIcon(QStringLiteral(":/ui/plus.png")));
  options->addWidget(m_pTBZoomIn);
  board->addWidget(m_pFGalleryOpt);
  auto* area = new QHBoxLayout;
  m_pWidgetOrganize = Named<CdnKvWizardOrganize>(page_2, "m_pWidgetOrganize");
  m_pWidgetOrganize->setMinimumSize(30, 0);
  // Equal minimum and maximum fix the width at 30, which the tab's cross is laid out to fit. The
  // large number is Qt's upper limit for widget sizes and leaves the height free.
  m_pWidgetOrganize->setMaximumSize(30, 16777215);
  area->addWidget(m_pWidgetOrganize);
  // The stretch gives the board all the width beside the tab while it is visible.
  area->addWidget(m_pWidgetIG, 1);
  // With the board hidden the organiser's tab stays at the left edge.
  area->addStretch();
  photos->addLayout(area, 1);
  m_pMainStackedWidget->addWidget(page_2);

  // Page 2: processing.
  page_3 = Named<QWidget>(nullptr, "page_3");
  auto* processing = new QVBoxLayout(page_3);
  auto* heading = Named<QLabel>(page_3, "label_32");
  heading->setText(tr("<html><b>Processing</b></html>"));
  processing->addWidget(heading);
  // Each call adds its step below the previous one, so the order of the calls is the order on the
  // page and must agree with the numbers passed in.
  Step(page_3, processing, "1.", tr("<html>Upload Photos...</html>"), "m_pLaUpload", m_pLaUpload, "m_pWidgetUpload",
       m_pWidgetUpload, "m_pProgressUpload", m_pProgressUpload);
  Step(page_3, processing, "2.", tr("<html>Create Capture...</html>"), "m_pLaCreate", m_pLaCreate, "m_pWidgetCreate",
       m_pWidgetCreate, "m_pProgressCreation", m_pProgressCreation);
  // Added between steps 2 and 3, so the note appears directly under the Create Capture bar.
  m_pLaJobNote = Named<QLabel>(page_3, "m_pLaJobNote");
  m_pLaJobNote->setWordWrap(true);
  // A widget's own style sheet outranks that of its window, so this colour wins over the white set
  // for labels on page_3.
  m_pLaJobNote->setStyleSheet(QStringLiteral("color: rgb(255, 204, 102);"));
  m_pLaJobNote->hide();
  processing->addWidget(m_pLaJobNote);
  Step(page_3, processing, "3.", tr("<html>Download Capture...</html>"), "m_pLaDownload", m_pLaDownload,
       "m_pWidgetDownload", m_pWidgetDownload, "m_pProgressDownload", m_pProgressDownload);
  processing->addStretch(1);
  // Despite its name this frame holds the video row, not recent files. Its tool buttons are styled
  // by the m_pFrameRecent_2 rules.
  m_pFrameRecent_2 = VideoFrame(page_3, "m_pFrameRecent_2", "label_24", kVideoNames2, m_pBVideo_2);
  processing->addWidget(m_pFrameRecent_2);
  m_pMainStackedWidget->addWidget(page_3);

  // Runs after the pages are added, since an index without a page would be ignored, and makes the
  // start page the first one seen.
  m_pMainStackedWidget->setCurrentIndex(0);
}

}  // namespace wizard
}  // namespace zp
