#include "localbatch/CvbProgressFile.h"

#include <QtCore/QSaveFile>

#include <algorithm>
#include <charconv>

namespace zp {
inline namespace localbatch {

namespace {

// Numbers in the C locale whatever the user's.
QByteArray Decimal(double value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof(text), value);
  return ec == std::errc() ? QByteArray(text, static_cast<qsizetype>(end - text)) : QByteArray("0");
}

// One line: line breaks in a message would shift the lines after it.
QByteArray Line(const QString& message) {
  QString text = message;
  text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.toUtf8();
}

}  // namespace

void CvbProgressFile::Store(const QByteArray& text) {
  if (m_path.isEmpty()) return;
  QSaveFile file(m_path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  file.write(text);
  file.commit();
}

void CvbProgressFile::Write(int step, double fraction, const QString& message) {
  m_lastStep = step;
  if (m_format == CaptureStatus)
    Store("0\n" + Decimal(std::clamp(fraction, 0.0, 1.0)) + '\n' + QByteArray::number(step) + '\n' + Line(message) +
          '\n');
  else
    Store(QByteArray::number(kKeyPointStages) + '\n' + QByteArray::number(std::min(step, kKeyPointStages - 1)) + '\n' +
          Line(message) + '\n');
}

void CvbProgressFile::Finish(int status, const QString& message) {
  if (m_format == CaptureStatus)
    Store(QByteArray::number(status) + "\n1\n" + QByteArray::number(kCaptureEndStep) + '\n' + Line(message) + '\n');
  else if (status == 0)
    Store(QByteArray::number(kKeyPointStages) + '\n' + QByteArray::number(kKeyPointStages) + '\n' + Line(message) +
          '\n');
  else
    Store(QByteArray::number(kKeyPointStages) + '\n' + QByteArray::number(std::min(m_lastStep, kKeyPointStages - 1)) +
          '\n' + Line(message) + '\n');
}

}  // namespace localbatch
}  // namespace zp
