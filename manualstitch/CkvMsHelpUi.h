// CkvMsHelpUi: the step indicator of the manual stitch window's bottom row:
// the matched-point counter text and four numbered dots, green for matched
// points, yellow for partly matched ones, grey for the rest.
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <vector>

namespace zp {
inline namespace manualstitch {

class CkvMsHelpUi : public QWidget {
public:
  explicit CkvMsHelpUi(QWidget* parent = nullptr);

  // Stores the counts, the per-point states (only their number is used)
  // and the counter text; the window repaints.
  void SetState(int matched, int partial, const std::vector<int>& states, const QString& text);
  int GetMatched() const { return m_matched; }
  int GetPartial() const { return m_partial; }
  const QString& GetText() const { return m_text; }
  // The top colour of dot i (0 to 3) under the stored state.
  QColor DotTopColour(int i) const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_matched = 0;
  int m_partial = 0;
  int m_radius = 11;
  std::vector<int> m_states;
  QString m_text;
};

}  // namespace manualstitch
}  // namespace zp
