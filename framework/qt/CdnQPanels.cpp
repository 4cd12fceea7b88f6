/*
 * Opens pop-up panels for a tool button and turns a chosen path into the text or an item of
 * another widget. A panel binds its commands before it shows and reports its closing to the owning
 * button. A click on the browse button runs ChoosePath, completes the suffix and hands the path to
 * the line edit or, when none is set, to the combo box.
 */
#include "framework/qt/CdnQPanels.h"

#include "framework/qt/CdnDefaultFolders.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQToolButton.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QComboBox>

// The panel has no parent widget, so Qt does not delete it along with the button.
CkvSubWidget::CkvSubWidget(CdnQToolButton* owner)
    : QWidget(nullptr, Qt::Popup | Qt::WindowStaysOnTopHint), m_owner(owner) {}

CkvSubWidget::~CkvSubWidget() = default;

void CkvSubWidget::ShowPanel() {
  m_openedByButton = true;
  BindCommands();
  show();
}

void CkvSubWidget::closeEvent(QCloseEvent* event) {
  event->accept();
  if (m_openedByButton && m_owner) m_owner->UncheckUnlessHovered();
  // Cleared so that a later close leaves the button alone unless the panel was marked as opened by
  // it again.
  m_openedByButton = false;
}

CdnQBrowseButton::CdnQBrowseButton(QWidget* parent) : QToolButton(parent) {
  setText(QStringLiteral("..."));
  connect(this, &QToolButton::clicked, this, &CdnQBrowseButton::performClick);
}

CdnQBrowseButton::~CdnQBrowseButton() = default;

void CdnQBrowseButton::SetFolders(const QString& startFolderId, const QString& fallbackFolderId) {
  startFolder = startFolderId;
  fallbackFolder = fallbackFolderId;
}

QString CdnQBrowseButton::ChoosePath() {
  if (kind == kFolder)
    return GetExistingDirectoryWithDefault(parentWidget(), tr("Choose a directory"), startFolder, fallbackFolder,
                                           QFileDialog::ShowDirsOnly);
  if (kind != kFile) return QString();
  // No dialog options: sheet dialogs, which the forms would turn off, exist on
  // no platform here.
  if (dialogKind == kSaveDialog)
    return GetSaveFileNameWithDefault(parentWidget(), tr("choose a file"), startFolder, fallbackFolder, nameFilter,
                                      nullptr, {});
  if (dialogKind == kOpenDialog)
    return GetOpenFileNameWithDefault(parentWidget(), tr("choose a file"), startFolder, fallbackFolder, nameFilter,
                                      nullptr, {});
  return QString();
}

void CdnQBrowseButton::performClick() {
  const QString chosen = ChoosePath();
  // A cancelled dialog leaves path and both targets as they were.
  if (chosen.isEmpty()) return;
  path = chosen;
  // With the suffix .dat, run becomes run.dat and run.dat stays. The comparison heeds case, so
  // run.DAT becomes run.DAT.dat.
  if (kind == kFile && !suffix.isEmpty() && !path.endsWith(suffix, Qt::CaseSensitive)) path += suffix;
  if (targetLineEdit) {
    targetLineEdit->setText(path);
    // A read-only bound line edit has already sent the text from its
    // textChanged connection; sending again would execute twice.
    auto* bound = qobject_cast<CdnQLineEdit*>(targetLineEdit);
    // setText does not emit editingFinished, so an editable bound field has to be sent here.
    if (bound && !bound->isReadOnly()) bound->Apply();
  } else if (targetComboBox) {
    targetComboBox->insertItem(targetComboBox->count(), QIcon(), path, QVariant());
    targetComboBox->setCurrentIndex(targetComboBox->count() - 1);
  }
}

CdnQWidgetPage::CdnQWidgetPage(QWidget* parent) : QWidget(parent) {}
CdnQWidgetPage::~CdnQWidgetPage() = default;
