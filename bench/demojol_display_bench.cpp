// DemoJol's display cost against the line's rate: the real main dialog (on Qt's offscreen
// platform unless QT_QPA_PLATFORM names another, such as xcb under Xvfb) started against the
// virtual board, which runs as a process of its own and streams a weight that changes on
// every frame. For each rate it prints the frames that arrived per second and the dialog
// process's CPU per second of streaming (its user-interface thread and the driver's receive
// thread together), as a percentage of one core.
//
// Each rate is measured three times, each time in a new dialog against a new board, and the
// median is printed: on a shared or virtual machine single runs scatter.
//
// usage: pondus_bench_demojol [--seconds N] [--quick] [rate ...]   (default 5 s at 10 100 1000)
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/app_state.h"
#include "pondus.h"
#include "support/dialog_start.h"
#include "support/scripted_qt_operator.h"
#include "ui/main_dialog.h"

namespace {

// Runs the event loop as the program does (QTest::qWait would sleep between its rounds).
void runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

uint64_t weightFrames() {
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    return statistics.weightFrames;
}

struct Figure {
    int rate;
    double framesPerSecond;
    double corePercent;
};

bool measure(int rate, int seconds, Figure *figure) {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString link = dir.filePath(QStringLiteral("scale-tty"));
    QProcess board;
    board.start(QStringLiteral(PONDUS_BOARD_PROGRAM),
                {QStringLiteral("--family"), QStringLiteral("zantor"), QStringLiteral("--rate"),
                 QString::number(rate), QStringLiteral("--link"), link, QStringLiteral("--quiet")});
    if (!board.waitForStarted(5000)) return false;
    board.write("load 1.250\n");
    for (int i = 0; i < 100 && !QFile::exists(link); ++i) QTest::qWait(20);
    QFile settings(dir.filePath(QStringLiteral("pondus.ini")));
    if (!settings.open(QIODevice::WriteOnly)) return false;
    settings.write("[config]\ncom_port=" + link.toLocal8Bit() + "\n");
    settings.close();

    bool measured = false;
    {
        demojol::AppState state;
        demojol::test::ScriptedQtOperator operatorScript;
        demojol::MainDialog dialog{state, &operatorScript};
        dialog.show();
        if (demojol::test::startAndSettle(dialog, 30000)) {
            // After the power-on zero, which needs a steady platter: from now on the
            // reading moves on every frame.
            board.write("unstable on\n");
            runEventLoop(1000);
            const uint64_t framesBefore = weightFrames();
            const double cpuBefore = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            runEventLoop(seconds * 1000);
            const double elapsed = wall.nsecsElapsed() / 1e9;
            figure->rate = rate;
            figure->corePercent = 100.0 * (cpuSeconds() - cpuBefore) / elapsed;
            figure->framesPerSecond = double(weightFrames() - framesBefore) / elapsed;
            measured = true;
        }
        stopScale();
        exitScale();
    }
    board.write("quit\n");
    board.closeWriteChannel();
    if (!board.waitForFinished(3000)) board.kill();
    return measured;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    int seconds = 5;
    int runs = 3;
    std::vector<int> rates;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (arg == "--quick") {
            seconds = 2;
            runs = 1;
            rates = {100};
        } else {
            rates.push_back(std::atoi(argv[i]));
        }
    }
    if (rates.empty()) rates = {10, 100, 1000};
    const QString home = QDir::currentPath();
    std::printf("DemoJol's main dialog on %s, %d s of streaming per run, median of %d runs\n",
                qgetenv("QT_QPA_PLATFORM").constData(), seconds, runs);
    std::printf("%10s %14s %16s %18s\n", "rate", "frames/s", "CPU (% core)", "CPU per frame");
    for (const int rate : rates) {
        std::vector<Figure> figures;
        for (int run = 0; run < runs; ++run) {
            Figure one{};
            if (!measure(rate, seconds, &one)) {
                std::fprintf(stderr, "rate %d: the dialog did not start against the board\n", rate);
                return 1;
            }
            QDir::setCurrent(home);
            figures.push_back(one);
        }
        std::sort(figures.begin(), figures.end(),
                  [](const Figure &a, const Figure &b) { return a.corePercent < b.corePercent; });
        const Figure figure = figures[figures.size() / 2];
        const double perFrameUs =
            figure.framesPerSecond > 0 ? figure.corePercent * 1e4 / figure.framesPerSecond : 0;
        std::printf("%10d %14.1f %16.2f %15.1f us\n", figure.rate, figure.framesPerSecond,
                    figure.corePercent, perFrameUs);
        std::fflush(stdout);
    }
    return 0;
}
