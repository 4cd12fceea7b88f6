// WizardUI: the capture wizard's form: a fixed 900 x 565 window with three
// pages in a stacked widget (start, photos, processing) and every widget the
// wizard's logic touches, under the object names its slots are connected by.
#pragma once

#include <QtCore/QCoreApplication>

class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QCheckBox;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSlider;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace zp {
inline namespace wizard {

class CdnKVPictureScene;
class CdnKvWizardOrganize;

class WizardUI {
  Q_DECLARE_TR_FUNCTIONS(WizardUI)

public:
  // Builds the widgets on the window and shows page 0; the caller connects
  // the slots by name afterwards.
  void setupUi(QDialog* window);

  QStackedWidget* m_pMainStackedWidget = nullptr;
  // Page 0.
  QWidget* page_1 = nullptr;
  QFrame* m_pFrameLeft1 = nullptr;
  QFrame* m_pOnlineF = nullptr;
  QFrame* m_pFrameRecent = nullptr;
  QFrame* m_pFrameLeft2 = nullptr;
  // The line that says what the service allows (hidden while it allows all).
  QLabel* m_pLaService = nullptr;
  QLabel* label_7 = nullptr;
  QToolButton* m_pBCreateScene = nullptr;
  QToolButton* m_pBLoadScene = nullptr;
  QToolButton* m_pBEmptyScene = nullptr;
  QPushButton* m_pBRecent[4] = {};
  QToolButton* m_pBVideo[4] = {};
  // Page 1.
  QWidget* page_2 = nullptr;
  QToolButton* m_pTbBack = nullptr;
  QToolButton* m_pBLaunchStitch = nullptr;
  QLabel* m_pLaNumberOfPic = nullptr;
  QToolButton* m_pPbOrganize = nullptr;
  QToolButton* m_pBLoad = nullptr;
  QLineEdit* m_pLESceneName = nullptr;
  QCheckBox* m_pCbLocal = nullptr;
  CdnKvWizardOrganize* m_pWidgetOrganize = nullptr;
  QWidget* m_pWidgetIG = nullptr;
  QScrollBar* verticalScrollBar = nullptr;
  CdnKVPictureScene* m_pGallery = nullptr;
  QFrame* m_pFGalleryOpt = nullptr;
  QLabel* m_pLaStatus = nullptr;
  QLabel* m_pLaZoom = nullptr;
  QToolButton* m_pTBZoomOut = nullptr;
  QSlider* m_pSliderZoom = nullptr;
  QToolButton* m_pTBZoomIn = nullptr;
  // Page 2.
  QWidget* page_3 = nullptr;
  QLabel* m_pLaUpload = nullptr;
  QLabel* m_pLaCreate = nullptr;
  QLabel* m_pLaDownload = nullptr;
  // Under step 2: what became of the service while a job is followed (hidden otherwise).
  QLabel* m_pLaJobNote = nullptr;
  QWidget* m_pWidgetUpload = nullptr;
  QWidget* m_pWidgetCreate = nullptr;
  QWidget* m_pWidgetDownload = nullptr;
  QProgressBar* m_pProgressUpload = nullptr;
  QProgressBar* m_pProgressCreation = nullptr;
  QProgressBar* m_pProgressDownload = nullptr;
  QFrame* m_pFrameRecent_2 = nullptr;
  QToolButton* m_pBVideo_2[4] = {};
};

}  // namespace wizard
}  // namespace zp
