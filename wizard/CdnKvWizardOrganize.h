// CdnKvWizardOrganize: the narrow tab beside the wizard's photo area,
// labelled "Organize Photos" (reading upwards). A click inside the band of
// its tab shape clicks the wizard's organise button, which shows or hides
// the photo area; the tab is light while the area is shown and dark while
// it is hidden. GUI thread only.
#pragma once

#include <QtCore/QRect>
#include <QtWidgets/QWidget>

namespace zp {
inline namespace wizard {

class CdnKvWizardOrganize : public QWidget {
public:
  explicit CdnKvWizardOrganize(QWidget* parent = nullptr);

  bool IsHovered() const { return m_hovered; }
  // Where the text lay at the last paint; left and right run along the height.
  const QRect& TextRect() const { return m_textRect; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // The wizard's widget of the given object name (null when missing).
  QWidget* WizardWidget(const char* name) const;

  bool m_hovered = false;
  QRect m_textRect;
};

}  // namespace wizard
}  // namespace zp
