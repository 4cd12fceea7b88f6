/*
 * Runs the dialog that sets up a movie and starts its rendering. The output path is not held in
 * the dialog: it lives in the editor kernel's data server under CdnAnimationKernel::kPathItem, and
 * every change of folder or name reads or rewrites it there. Init must run before that path is
 * touched, because it makes the binding through which the server is reached and ties the size,
 * rate, preset and format widgets to their items. Codec and frame rate go straight to the
 * renderer's saver. Render asks before overwriting, hides the dialog, runs the renderer and
 * closes.
 */
#include "commands/CfcExportVideo.h"

#include "commands/CfcCodecChooserDlg.h"
#include "commands/CfcDialogBinding.h"
#include "commands/CfcMovieRenderer.h"
#include "commands/CfcTemporaryFiles.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnDataServer.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnDefaultFolders.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQPanels.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "imaging/sequences/CdnAVISequenceSaver.h"
#include "kernel/animation/CdnAnimationKernel.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace zp {
inline namespace commands {

// Shared by all dialogs of one program run: the first Init clears it, and later ones keep the
// server's path as long as its folder can still be written.
bool CfcExportVideo::firstOpening = true;

namespace {

QLabel* VideoHeader(const QString& html, QWidget* parent) {
  auto* label = new QLabel(html, parent);
  label->setFrameShape(QFrame::StyledPanel);
  return label;
}

// Where a first video goes without a remembered folder: the user's videos
// folder, else the pictures folder, else home (the first that is there to
// write into).
QString VideoStartFolder() {
  // writableLocation may return an empty string or a folder that does not exist yet, hence the
  // tests on each candidate. The home path at the end is returned untested, so the caller gets a
  // folder name even when no candidate passes.
  for (QStandardPaths::StandardLocation location :
       {QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isDir() && info.isWritable()) return folder;
  }
  return QDir::homePath();
}

// Whether the user may make a file in the folder (checked with the
// process's effective ids, as the file's creation will be).
bool VideoFolderWritable(const QString& folder) {
  // Making a file in a directory takes both write and search permission, so W_OK alone would
  // accept a folder in which the creation then fails. AT_EACCESS selects the effective ids;
  // without it faccessat checks the real ones.
  return !folder.isEmpty() && QFileInfo(folder).isDir() &&
         ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The folder of a first video: the photos' folder (remembered under
// "Images") while it can be written, else the project's (not one of the
// program's temporary folders), else the user's own.
QString VideoFirstFolder(const QString& project) {
  const QString images = GetDefaultFolder(QStringLiteral("Images"));
  if (VideoFolderWritable(images)) return images;
  // An empty or relative project name is passed over, since absolutePath would resolve it against
  // the process's current directory. For "/data/site/a.x" the candidate folder is "/data/site".
  if (QFileInfo(project).isAbsolute()) {
    const QString folder = QFileInfo(project).absolutePath();
    if (VideoFolderWritable(folder) && !IsInProgramTemporaryFolder(folder)) return folder;
  }
  return VideoStartFolder();
}

// Keeps a typed name to a single path component, so that it cannot move the file into another
// folder: "a/b\c" becomes "abc". A text of slashes alone becomes empty, which the name field's
// handler ignores.
QString VideoNameWithoutSlashes(QString text) {
  text.remove(QLatin1Char('/'));
  text.remove(QLatin1Char('\\'));
  return text;
}

}  // namespace

CfcExportVideo::CfcExportVideo(CfcMovieRenderer* movieRenderer, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), renderer(movieRenderer) {
  setObjectName(QStringLiteral("ExportVideoUI"));
  resize(391, 326);
  setWindowTitle(tr("Movie Render Option"));
  auto* top = new QVBoxLayout(this);
  top->addWidget(VideoHeader(tr("<html><body><b>Animation Output</b></body></html>"), this));
  auto* output = new QGridLayout;
  output->addWidget(new QLabel(tr("File name"), this), 0, 0);
  m_pLaName = new CdnQLineEdit(this);
  m_pLaName->setObjectName(QStringLiteral("m_pLaName"));
  // Set before the slots are connected, so this text does not reach on_m_pLaName_textChanged,
  // which would use the binding before Init has made it. Init replaces it with the name from the
  // server's path.
  m_pLaName->setText(QStringLiteral("myVideo"));
  output->addWidget(m_pLaName, 0, 1);
  m_pOUTPUT_BROWSE = new CdnQBrowseButton(this);
  m_pOUTPUT_BROWSE->setObjectName(QStringLiteral("m_pOUTPUT_BROWSE"));
  m_pOUTPUT_BROWSE->setMinimumHeight(23);
  output->addWidget(m_pOUTPUT_BROWSE, 0, 2);
  output->addWidget(new QLabel(tr("File Location"), this), 1, 0);
  m_pLaFullPath = new CdnQLabel(this);
  m_pLaFullPath->setObjectName(QStringLiteral("m_pLaFullPath"));
  output->addWidget(m_pLaFullPath, 1, 1, 1, 2);
  top->addLayout(output);
  top->addSpacerItem(new QSpacerItem(20, 8));
  top->addWidget(VideoHeader(tr("<html><body><b>Movie Settings</b></body></html>"), this));
  auto* settings = new QGridLayout;
  settings->addWidget(new QLabel(tr("Video Presets"), this), 0, 0);
  m_pVideoPresetCoBox = new CdnQComboBox(this);
  m_pVideoPresetCoBox->setObjectName(QStringLiteral("m_pVideoPresetCoBox"));
  m_pVideoPresetCoBox->setToolTip(tr("Choose output size among common preset used."));
  settings->addWidget(m_pVideoPresetCoBox, 0, 1);
  settings->addWidget(new QLabel(tr("Width"), this), 1, 0);
  m_pWidthSpinBox = new CdnQSpinBox(this);
  m_pWidthSpinBox->setObjectName(QStringLiteral("m_pWidthSpinBox"));
  m_pWidthSpinBox->setToolTip(tr("Choose Width of the output movie."));
  settings->addWidget(m_pWidthSpinBox, 1, 1);
  settings->addWidget(new QLabel(tr("Height"), this), 2, 0);
  m_pHeightSpinBox = new CdnQSpinBox(this);
  m_pHeightSpinBox->setObjectName(QStringLiteral("m_pHeightSpinBox"));
  m_pHeightSpinBox->setToolTip(tr("Choose Height of the output movie."));
  settings->addWidget(m_pHeightSpinBox, 2, 1);
  settings->addWidget(new QLabel(tr("Frame Rate"), this), 3, 0);
  m_pFrameRateSpinBox = new CdnQSpinBoxDouble(this);
  m_pFrameRateSpinBox->setObjectName(QStringLiteral("m_pFrameRateSpinBox"));
  m_pFrameRateSpinBox->setToolTip(tr("Number of frame by second."));
  settings->addWidget(m_pFrameRateSpinBox, 3, 1);
  settings->addWidget(new QLabel(tr("Output Format"), this), 4, 0);
  auto* format = new QHBoxLayout;
  m_pFormatCoBox = new CdnQComboBox(this);
  m_pFormatCoBox->setObjectName(QStringLiteral("m_pFormatCoBox"));
  format->addWidget(m_pFormatCoBox);
  m_pCHOOSE_CODEC = new QPushButton(tr("Codec..."), this);
  m_pCHOOSE_CODEC->setObjectName(QStringLiteral("m_pCHOOSE_CODEC"));
  format->addWidget(m_pCHOOSE_CODEC);
  settings->addLayout(format, 4, 1, 1, 2);
  m_pFormatHelp = new QLabel(this);
  m_pFormatHelp->setObjectName(QStringLiteral("m_pFormatHelp"));
  settings->addWidget(m_pFormatHelp, 4, 3);
  top->addLayout(settings);
  top->addStretch();
  auto* bottom = new QHBoxLayout;
  // Render stands outside the button box and works through its own clicked slot; the box supplies
  // only Cancel.
  m_pRENDER = new QPushButton(tr("Render"), this);
  m_pRENDER->setObjectName(QStringLiteral("m_pRENDER"));
  bottom->addWidget(m_pRENDER);
  m_pButtonBox = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
  m_pButtonBox->setObjectName(QStringLiteral("m_pButtonBox"));
  bottom->addWidget(m_pButtonBox);
  top->addLayout(bottom);
  connect(m_pButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_pButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Each call puts the second widget right after the first in the tab chain, so the pairs have to
  // be given in the order of the chain.
  setTabOrder(m_pOUTPUT_BROWSE, m_pVideoPresetCoBox);
  setTabOrder(m_pVideoPresetCoBox, m_pWidthSpinBox);
  setTabOrder(m_pWidthSpinBox, m_pHeightSpinBox);
  setTabOrder(m_pHeightSpinBox, m_pFrameRateSpinBox);
  setTabOrder(m_pFrameRateSpinBox, m_pRENDER);
  setTabOrder(m_pRENDER, m_pButtonBox);
  // Connects the slots named on_<object name>_<signal>. The children must exist and carry their
  // object names by now; renaming a widget's object without its slot would leave the button or
  // field without effect.
  QMetaObject::connectSlotsByName(this);

  setWindowOpacity(1.0);
  setSizeGripEnabled(false);
  // In folder mode the button's path is a folder, to which on_m_pOUTPUT_BROWSE_clicked appends the
  // file name.
  m_pOUTPUT_BROWSE->kind = CdnQBrowseButton::kFolder;
  m_pOUTPUT_BROWSE->setText(tr("Choose Folder..."));
  Init();
  // Comes after Init, which binds the frame rate box to its item, so the saver starts with the
  // rate of the bound box.
  if (renderer) {
    m_pFormatHelp->setText(renderer->GetSaver().GetCodecName().ToQString());
    renderer->GetSaver().SetFrameRate(float(m_pFrameRateSpinBox->value()));
  }
  // Replaces the flags passed to the constructor. It is done before the dialog is shown, because
  // setWindowFlags hides a window that is already visible.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
}

CfcExportVideo::~CfcExportVideo() = default;

// Asks the server afresh on each call, so callers see the path as last executed there. Needs the
// binding made by Init; with no data server the record is returned as InitQuery left it.
QString CfcExportVideo::FullPath() const {
  CdnDataControl record;
  record.InitQuery(CdnAnimationKernel::kPathItem);
  if (CdnDataServer* server = binding->GetDataServer()) server->Query(record, 0);
  return record.GetText().ToQString();
}

// Stores the path through the server and then has the label reload itself from its item, so that
// it shows what the server holds rather than the text passed in. Without a server nothing changes.
void CfcExportVideo::SendFullPath(const QString& path) {
  CdnDataServer* server = binding->GetDataServer();
  if (!server) return;
  CdnDataControl record;
  record.InitQuery(CdnAnimationKernel::kPathItem);
  record.SetText(CdnString(path));
  server->Execute(record);
  m_pLaFullPath->InitFromCommand();
}

void CfcExportVideo::Init() {
  // Without a renderer the binding is made on a null kernel, which is why the users of
  // GetDataServer test its result.
  binding = std::make_unique<CfcDialogBinding>(renderer ? renderer->Editor().Kernel() : nullptr);
  binding->Bind(m_pLaFullPath, CdnAnimationKernel::kPathItem);
  binding->Bind(m_pFormatCoBox, CdnAnimationKernel::kFormatItem, CdnAnimationKernel::kFormatsItem);
  binding->Bind(m_pVideoPresetCoBox, CdnAnimationKernel::kPresetItem, CdnAnimationKernel::kPresetListItem);
  binding->Bind(m_pWidthSpinBox, CdnAnimationKernel::kWidthItem);
  binding->Bind(m_pHeightSpinBox, CdnAnimationKernel::kHeightItem);
  binding->Bind(m_pFrameRateSpinBox, CdnAnimationKernel::kFrameRateItem);
  // A remembered folder that can no longer be written is chosen anew, as at
  // the first opening.
  if (firstOpening || !VideoFolderWritable(QFileInfo(FullPath()).absolutePath())) {
    firstOpening = false;
    CfcEditorKernel* kernel = renderer ? renderer->Editor().Kernel() : nullptr;
    // Without a kernel the project name is empty, which makes VideoFirstFolder skip the project's
    // folder.
    const QString folder = VideoFirstFolder(kernel ? kernel->GetDocumentName().ToQString() : QString());
    SendFullPath(folder + QLatin1Char('/') + QFileInfo(FullPath()).completeBaseName());
  }
  // setText emits textChanged; the flag makes the handler return, so filling the field from the
  // path does not write a path back. Without it, merely opening the dialog would rewrite the
  // stored path.
  updatingName = true;
  m_pLaName->setText(QFileInfo(FullPath()).completeBaseName());
  updatingName = false;
  // The same "Images" key under which VideoFirstFolder looks up the remembered folder.
  m_pOUTPUT_BROWSE->SetFolders(QStringLiteral("Images"), QString());
}

void CfcExportVideo::on_m_pCHOOSE_CODEC_clicked() {
  CdnDataControl record;
  record.InitQuery(CdnAnimationKernel::kFormatItem);
  if (CdnDataServer* server = binding->GetDataServer()) server->Query(record, 0);
  // The format is taken from the server, not from the combo box. For a format other than AVI, or
  // without a renderer, the click does nothing.
  if (record.GetIntValue() != CdnAnimationKernel::kAviFormat || !renderer) return;
  CdnAVISequenceSaver& saver = renderer->GetSaver();
  // The saver gets the current rate before the codec is chosen, and the box takes the saver's rate
  // afterwards, so the two agree even if the choice changed it.
  saver.SetFrameRate(float(m_pFrameRateSpinBox->value()));
  // A chooser set in m_chooser takes the place of the dialog; otherwise one is made for this click
  // alone.
  if (m_chooser) {
    saver.ChooseCodec(*m_chooser);
  } else {
    CfcCodecChooserDlg chooser(window());
    saver.ChooseCodec(chooser);
  }
  m_pFormatHelp->setText(saver.GetCodecName().ToQString());
  m_pFrameRateSpinBox->setValue(saver.GetFrameRate());
}

void CfcExportVideo::on_m_pOUTPUT_BROWSE_clicked() {
  const QString folder = m_pOUTPUT_BROWSE->path;
  // With no folder in the button the stored path stays as it is.
  if (folder.isEmpty()) return;
  SendFullPath(folder + QLatin1Char('/') + VideoNameWithoutSlashes(m_pLaName->text()) + QStringLiteral(".avi"));
}

void CfcExportVideo::on_m_pLaName_textChanged(QString text) {
  if (updatingName) return;
  // Only the name part is exchanged: with "/v/old.avi" stored, typing "new" sends "/v/new.avi".
  // The folder is read back from the server, so a folder browsed earlier is kept.
  const QString folder = QFileInfo(FullPath()).absolutePath();
  const QString name = VideoNameWithoutSlashes(text);
  // While the field is empty, as when the user clears it to type another name, the last path stays
  // in force.
  if (name.isEmpty()) return;
  SendFullPath(folder + QLatin1Char('/') + name + QStringLiteral(".avi"));
}

void CfcExportVideo::on_m_pRENDER_clicked() {
  // No is the default button, so pressing Enter does not overwrite. Any answer but Yes returns
  // with the dialog still open and its settings unchanged.
  if (QFileInfo::exists(FullPath())) {
    const QString text = tr("The file %1 already exist on the disk. Do you want to overwrite it?")
                             .arg(m_pLaName->text() + QStringLiteral(".avi"));
    if (CdnMessageBox::Question(this, tr("File already exist"), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) != QMessageBox::Yes)
      return;
  }
  // The dialog is out of the way while the movie renders. Being hidden, it cannot serve as the
  // parent of the messages below, which therefore take parentWidget().
  hide();
  if (renderer) {
    // The rate may have been edited since the saver last received it, so it is handed over again
    // just before the run.
    renderer->GetSaver().SetFrameRate(float(m_pFrameRateSpinBox->value()));
    // An abort by the user is not an error; a failed run is reported, and
    // so is the end of one that wrote its file.
    if (renderer->RenderVideo(CdnString()))
      CdnMessageBox::Information(parentWidget(), CdnApplication::GetProductName().ToQString(),
                                 tr("The video was written to %1.").arg(QDir::toNativeSeparators(FullPath())));
    else if (!renderer->IsCancelled()) {
      QString text = tr("An error occured while rendering the video");
      // The renderer's reason goes on a line of its own, and is left out when there is none.
      if (!renderer->GetFailure().isEmpty()) text += QLatin1Char('\n') + renderer->GetFailure();
      CdnMessageBox::Critical(parentWidget(), CdnApplication::GetProductName().ToQString(), text);
    }
  }
  // Reached after success, failure and abort alike, and also without a renderer: once past the
  // overwrite question, the dialog closes as accepted.
  done(QDialog::Accepted);
}

}  // namespace commands
}  // namespace zp
