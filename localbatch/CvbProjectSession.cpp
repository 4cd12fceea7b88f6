/*
 * Sets up a kernel, a scene over its project and the link joining them, and takes them apart in
 * reverse.
 */
#include "localbatch/CvbProjectSession.h"

#include <QtCore/QDir>

namespace zp {
inline namespace localbatch {

CvbProjectSession::CvbProjectSession() {
  m_preferences.GetPreferences().SetWorkingDir(CdnString(QDir::tempPath() + QLatin1Char('/')));
  m_kernel = std::make_unique<CfckKernel>(&m_preferences);
  m_scene = std::make_unique<CsgScene>(&m_kernel->Main().GetProject());
  m_link = std::make_unique<CsgSceneKernelLink>(m_scene.get());
  m_kernel->SetScene(m_link.get());
}

CvbProjectSession::~CvbProjectSession() {
  m_kernel->Main().ClearUndo();
  // The kernel was given a bare pointer to the link, so it is cleared first.
  m_kernel->SetScene(nullptr);
  m_link.reset();
  m_scene.reset();
  m_kernel.reset();
}

}  // namespace localbatch
}  // namespace zp
