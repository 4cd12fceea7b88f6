// CfcExportVideo: the movie settings of the animation path (name and folder,
// size preset, width, height, frame rate, codec) and its Render button. The
// widgets are bound to the animation kernel's items, so the settings outlive
// the dialog; the codec lives in the movie renderer's writer. GUI thread
// only.
#pragma once

#include <QtWidgets/QDialog>

#include <memory>

class CdnQBrowseButton;
class CdnQComboBox;
class CdnQLabel;
class CdnQLineEdit;
class CdnQSpinBox;
class CdnQSpinBoxDouble;
class QDialogButtonBox;
class QLabel;
class QPushButton;

namespace zp {
inline namespace imaging {
class CdnCodecChooser;
}  // namespace imaging
inline namespace commands {

class CfcDialogBinding;
class CfcMovieRenderer;

class CfcExportVideo : public QDialog {
  Q_OBJECT

public:
  // The renderer is the command handler's (not owned).
  CfcExportVideo(CfcMovieRenderer* renderer, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~CfcExportVideo() override;

  void Init();

  // True at start-up and after each project opening: the next opening moves
  // the movie into the folder remembered under "Images".
  static bool firstOpening;

  // The chooser the codec button opens (null: the Qt dialog); not owned.
  void SetCodecChooser(CdnCodecChooser* chooser) { m_chooser = chooser; }

  CdnQLineEdit* m_pLaName = nullptr;
  CdnQBrowseButton* m_pOUTPUT_BROWSE = nullptr;
  CdnQLabel* m_pLaFullPath = nullptr;
  CdnQComboBox* m_pVideoPresetCoBox = nullptr;
  CdnQSpinBox* m_pWidthSpinBox = nullptr;
  CdnQSpinBox* m_pHeightSpinBox = nullptr;
  CdnQSpinBoxDouble* m_pFrameRateSpinBox = nullptr;
  CdnQComboBox* m_pFormatCoBox = nullptr;
  QPushButton* m_pCHOOSE_CODEC = nullptr;
  QLabel* m_pFormatHelp = nullptr;
  QPushButton* m_pRENDER = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;

public slots:
  void on_m_pCHOOSE_CODEC_clicked();
  void on_m_pRENDER_clicked();
  void on_m_pOUTPUT_BROWSE_clicked();
  void on_m_pLaName_textChanged(QString text);

private:
  // The movie path (CdnAnimationKernel::kPathItem) as the kernel holds it.
  QString FullPath() const;
  void SendFullPath(const QString& path);

  std::unique_ptr<CfcDialogBinding> binding;
  CfcMovieRenderer* renderer = nullptr;
  bool updatingName = false;
  CdnCodecChooser* m_chooser = nullptr;
};

}  // namespace commands
}  // namespace zp
