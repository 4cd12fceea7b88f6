// orbit_check: measures a project computed from the photo set tests/data/orbit
// against the set's truth (camera centres, focal lengths, the mesh's
// surface), prints the figures and exits with 0 when every tolerance holds,
// 1 when one is missed (each named on standard error), 2 on a bad command line.
//
//   orbit_check <project.3dp>
#include "localbatch/tests/orbit/OrbitCheck.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: orbit_check <project.3dp>\n");
    return 2;
  }
  const localbatch_test::OrbitMeasure measure = localbatch_test::MeasureOrbitProject(arguments[1]);
  std::printf("%s", qPrintable(measure.Summary()));
  const QStringList failures = measure.Failures();
  for (const QString& failure : failures)
    std::fprintf(stderr, "orbit_check: %s\n", qPrintable(failure));
  return failures.isEmpty() ? 0 : 1;
}
