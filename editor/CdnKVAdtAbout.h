// CdnKVAdtAbout: the editor's modal About box: the product banner, the about
// text ("about.htm" beside the program, else a built-in text), the build
// number and the user's consent to the collection of usage data. Every click
// on the consent box posts a usage event; the state is stored in ADT_ANALYTICS
// (UserSettings/AllowAnalytics) when the box closes; the editor window's web
// panel bridge then re-reads it.
#pragma once

#include "editor/CfcEditorContext.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QTextBrowser;

namespace zp {
inline namespace editor {

class CdnKVAdtAbout : public QDialog {
  Q_OBJECT

public:
  // scrollToEnd: the end of the about text is in view; editor: the window
  // whose web panel bridge learns the stored consent (none without one).
  CdnKVAdtAbout(QWidget* parent, bool scrollToEnd, const CfcEditorContext& editor = CfcEditorContext());

  QTextBrowser* GetTextBrowser() const { return textBrowser; }
  QCheckBox* GetAnalyticsCheck() const { return m_pAnalyticsCheck; }
  QLabel* GetVersionLabel() const { return m_pLaVersion; }
  QDialogButtonBox* GetButtons() const { return m_pButtons; }
  bool HadConsentSetting() const { return m_hadConsentSetting; }

public slots:
  // Both store the consent; the web panel bridge re-reads it only when the
  // key existed before the box was built.
  void accept() override;
  void reject() override;
  // Posts "ApproveDataCollection" with "YES" or "NO"; stores nothing.
  void setUsageData(bool isChecked);

private:
  void SetupForm();
  void StoreConsent();

  QLabel* label = nullptr;
  QTextBrowser* textBrowser = nullptr;
  CfcEditorContext m_editor;
  QCheckBox* m_pAnalyticsCheck = nullptr;
  QLabel* m_pLaVersion = nullptr;
  QDialogButtonBox* m_pButtons = nullptr;
  bool m_hadConsentSetting = false;
};

}  // namespace editor
}  // namespace zp
