#include "editor/Cfc3DView.h"

#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

Cfc3DView::Cfc3DView(QWidget* parent) : QWidget(parent), m_summary(new QLabel(this)) {
  setObjectName(QStringLiteral("Cfc3DView"));
  auto* layout = new QVBoxLayout(this);
  m_summary->setObjectName(QStringLiteral("m_pSummary"));
  m_summary->setAlignment(Qt::AlignCenter);
  layout->addWidget(m_summary);
}

Cfc3DView::~Cfc3DView() = default;

QString Cfc3DView::GetSummary() const { return m_summary->text(); }

void Cfc3DView::UpdateContent() {
  CfcApp* window = GetMainWindow();
  CfcEditorKernel* kernel = window ? window->GetKernel() : nullptr;
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) {
    m_summary->clear();
    return;
  }
  const QString name = kernel->GetDocumentName().ToQString();
  m_summary->setText(QStringLiteral("%1\n%2 photos, %3 camera devices")
                         .arg(name.isEmpty() ? tr("Untitled") : name)
                         .arg(db->GetShotIterator().Count())
                         .arg(db->GetCameraDeviceIterator().Count()));
  update();
}

void Cfc3DView::UpdateThumbnails(int) { UpdateContent(); }
