/*
 * Offers the codec table as a combo box whose row number is also the table index, so CodeOf turns
 * a selection straight into a code. Choose writes to the caller's variables only after OK; a
 * cancelled dialog leaves them as they were.
 */
#include "commands/CfcCodecChooserDlg.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QSlider>

namespace zp {
inline namespace commands {

namespace {

// The first character lands in the lowest byte: "MJPG" gives 0x47504A4D. The casts to uint8_t keep
// a negative char from spreading its sign into the higher bytes.
constexpr std::uint32_t CodecFourCC(const char (&c)[5]) {
  return std::uint32_t(std::uint8_t(c[0])) | std::uint32_t(std::uint8_t(c[1])) << 8 |
         std::uint32_t(std::uint8_t(c[2])) << 16 | std::uint32_t(std::uint8_t(c[3])) << 24;
}

struct CodecEntry {
  const char* label;
  std::uint32_t code;
};

const CodecEntry kCodecEntries[] = {
    {"Full Frames (Uncompressed)", CodecFourCC("DIB ")},
    {"Motion JPEG", CodecFourCC("MJPG")},
    {"Video Compressor (MSVC)", CodecFourCC("MSVC")},
};

}  // namespace

CfcCodecChooserDlg::CfcCodecChooserDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Video Compression"));
  auto* layout = new QFormLayout(this);
  m_codec = new QComboBox(this);
  for (const CodecEntry& entry : kCodecEntries)
    m_codec->addItem(tr(entry.label));
  // Row 1 is Motion JPEG; reordering the table changes this default.
  m_codec->setCurrentIndex(1);
  layout->addRow(tr("Compressor:"), m_codec);
  m_quality = new QSlider(Qt::Horizontal, this);
  m_quality->setRange(0, 100);
  m_quality->setValue(75);
  layout->addRow(tr("Compression Quality:"), m_quality);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addRow(buttons);
  // Connected after the starting row is set, so it first runs on a later change; the slider starts
  // enabled, which suits Motion JPEG.
  connect(m_codec, &QComboBox::currentIndexChanged, this,
          [this](int index) { m_quality->setEnabled(CodeOf(index) != CodecFourCC("DIB ")); });
}

CfcCodecChooserDlg::~CfcCodecChooserDlg() = default;

std::uint32_t CfcCodecChooserDlg::CodeOf(int index) {
  // A combo box without a selection has index -1, which gives 0 here.
  if (index < 0 || index >= int(std::size(kCodecEntries))) return 0;
  return kCodecEntries[index].code;
}

bool CfcCodecChooserDlg::Choose(CdnCompressorVariables& variables) {
  if (exec() != QDialog::Accepted) return false;
  variables.handler = CodeOf(m_codec->currentIndex());
  // The slider's 0 to 100 becomes 0 to 10000, so the initial 75 is stored as 7500.
  variables.quality = m_quality->value() * 100;
  variables.compressorOpen = variables.handler != CodecFourCC("DIB ");
  return true;
}

}  // namespace commands
}  // namespace zp
