#pragma once
// The GUI stall of the wizard's benchmarks: a 16 ms precise timer on the GUI
// thread whose longest lateness (milliseconds beyond its period) says how
// long the event loop was held up while it ran.

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>

class GuiStallMeter {
public:
  GuiStallMeter() {
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_tick, &QTimer::timeout, [this] {
      const qint64 now = m_clock.elapsed();
      m_worst = std::max(m_worst, static_cast<double>(now - m_last - 16));
      m_last = now;
    });
    m_tick.start(16);
  }
  double Worst() const { return m_worst; }

private:
  QElapsedTimer m_clock;
  QTimer m_tick;
  double m_worst = 0.0;
  qint64 m_last = 0;
};
