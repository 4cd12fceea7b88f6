// CfcCodecChooserDlg: the compressor choice of the movie writer as a Qt
// dialog: uncompressed frames ("DIB "), Motion JPEG ("MJPG") with a quality,
// and the default "MSVC" (written as Motion JPEG). GUI thread only.
#pragma once

#include "imaging/sequences/CdnAVISequenceSaver.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QSlider;

namespace zp {
inline namespace commands {

class CfcCodecChooserDlg : public QDialog, public CdnCodecChooser {
  Q_OBJECT

public:
  explicit CfcCodecChooserDlg(QWidget* parent = nullptr);
  ~CfcCodecChooserDlg() override;

  // Runs the dialog modally; false when cancelled.
  bool Choose(CdnCompressorVariables& variables) override;

  QComboBox* GetCodecBox() const { return m_codec; }
  QSlider* GetQualitySlider() const { return m_quality; }
  // The four-character code of an entry.
  static std::uint32_t CodeOf(int index);

private:
  QComboBox* m_codec = nullptr;
  QSlider* m_quality = nullptr;
};

}  // namespace commands
}  // namespace zp
