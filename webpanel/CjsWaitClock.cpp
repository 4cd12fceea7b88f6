#include "webpanel/CjsPorts.h"
#include "webpanel/CjsWaitClock.h"
#include "webpanel/IJsInteropHost.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace zp {
inline namespace webpanel {

CjsWaitClock::~CjsWaitClock() = default;
CjsPanelPort::~CjsPanelPort() = default;
CjsProjectPort::~CjsProjectPort() = default;
IJsInteropHost::~IJsInteropHost() = default;

void CjsEventLoopWaitClock::Wait(int ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace webpanel
}  // namespace zp
