// CkvMsDNSA: the message box with a "Do not show me this again" check box.
// Exec(key) shows it modally unless the user ticked the box on an earlier
// showing under the same key; the answers live in the settings file ADT_UI,
// group DoNotShowAgain, one boolean per key (true or absent: show).
#pragma once

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zp {
inline namespace editor {

class CkvMsDNSA : public QDialog {
public:
  // The form as designed: the manual-stitch warning with "Proceed" and
  // "Go Back".
  explicit CkvMsDNSA(QWidget* parent);
  // An empty button text hides that button; icon kinds 1 error, 2 info (the
  // second button hidden), 3 question, others warning.
  CkvMsDNSA(QWidget* parent, const QString& title, const QString& text, const QString& proceedText,
            const QString& goBackText, int iconKind);

  // 1 (first button) or 0 (second button, closed); 1 at once when the box
  // was silenced for this key. A shown box stores the negation of its check
  // box under the key.
  int Exec(const QString& key);

  QLabel* GetIconLabel() const { return m_pLaIcon; }
  QLabel* GetTextLabel() const { return m_pLaText; }
  QCheckBox* GetCheckBox() const { return m_pCBDoNotShowAgain; }
  QPushButton* GetProceedButton() const { return m_pPBProceed; }
  QPushButton* GetGoBackButton() const { return m_pPBGoBack; }

private:
  void SetupForm();

  QLabel* m_pLaIcon = nullptr;
  QLabel* m_pLaText = nullptr;
  QCheckBox* m_pCBDoNotShowAgain = nullptr;
  QPushButton* m_pPBProceed = nullptr;
  QPushButton* m_pPBGoBack = nullptr;
};

}  // namespace editor
}  // namespace zp
