// A bare Qt application that starts and quits at once: the anchor bench/bench_start.cpp times the
// program's start against (built with the benchmarks as bench_bare_qt).
#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  return app.exec();
}
