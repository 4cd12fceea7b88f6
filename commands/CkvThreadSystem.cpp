#include "commands/CkvThreadSystem.h"

#include <QtCore/QProcess>

namespace zp {
inline namespace commands {

CkvThreadSystem::CkvThreadSystem(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)) {}

void CkvThreadSystem::run() { m_exitCode = QProcess::execute(m_program, m_arguments); }

}  // namespace commands
}  // namespace zp
