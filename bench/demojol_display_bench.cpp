// DemoJol's display cost against the line's rate: the real main dialog (on Qt's offscreen
// platform unless QT_QPA_PLATFORM names another, such as xcb under Xvfb) started against the
// virtual board, which runs as a process of its own and streams a weight that changes on
// every frame. For each rate it prints the frames that arrived per second and the dialog
// process's CPU per second of streaming as a percentage of one core: the whole process, its
// user-interface thread, and the driver's threads (the receive thread, and the traffic
// receiver's poster). Next to it, in the same run, the driver alone: the same board and rate
// read by startScaleWnd with a window that drops every notification, which is what the line
// costs any program before it shows anything.
//
// Each figure is measured three times, each time in a new dialog against a new board, and the
// median is printed: on a shared or virtual machine single runs scatter.
//
// usage: pondus_bench_demojol [--seconds N] [--runs N] [--quick] [rate ...]
//        (default 5 s, 3 runs, at 10 100 1000)
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <dirent.h>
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

// The times this process's threads gave up the processor: one for each wait that ended.
double contextSwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_nvcsw + usage.ru_nivcsw);
}

// The CPU time of this process's main thread, which runs the event loop.
double mainThreadSeconds() {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(getpid()));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses: utime and stime are the
    // 14th and 15th of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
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
    double uiPercent;  // the main thread's share; the rest is the driver's threads
    double switchesPerSecond;
};

// A window for the driver-alone figure: every notification is dropped.
void dropNotification(void *, unsigned, std::uintptr_t, std::intptr_t) {}

bool measure(int rate, int seconds, bool withDialog, Figure *figure) {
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

    // Streams for the given time and records what it cost.
    const auto stream = [&] {
        // After the power-on zero, which needs a steady platter: from now on the reading
        // moves on every frame.
        board.write("unstable on\n");
        runEventLoop(1000);
        const uint64_t framesBefore = weightFrames();
        const double cpuBefore = cpuSeconds();
        const double uiBefore = mainThreadSeconds();
        const double switchesBefore = contextSwitches();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(seconds * 1000);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        figure->rate = rate;
        figure->corePercent = 100.0 * (cpuSeconds() - cpuBefore) / elapsed;
        figure->uiPercent = 100.0 * (mainThreadSeconds() - uiBefore) / elapsed;
        figure->switchesPerSecond = (contextSwitches() - switchesBefore) / elapsed;
        figure->framesPerSecond = double(weightFrames() - framesBefore) / elapsed;
    };
    bool measured = false;
    if (withDialog) {
        demojol::AppState state;
        demojol::test::ScriptedQtOperator operatorScript;
        demojol::MainDialog dialog{state, &operatorScript};
        dialog.show();
        if (demojol::test::startAndSettle(dialog, 30000)) {
            stream();
            measured = true;
        }
        stopScale();
        exitScale();
    } else {
        PondusWindow dropping{&dropNotification, nullptr};
        if (openScale() == 0 && startScaleWnd(&dropping) == 0) {
            stream();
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
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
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
    std::printf("DemoJol's main dialog on %s, %d s of streaming per run, median of %d runs;\n"
                "CPU in %% of one core per second of streaming\n",
                qgetenv("QT_QPA_PLATFORM").constData(), seconds, runs);
    std::printf("%6s %9s %8s %10s %10s %9s %8s %10s %9s %9s\n", "rate", "frames/s", "dialog",
                "UI thread", "driver's", "display", "driver", "dialog per", "wake-ups", "wake-ups");
    std::printf("%6s %9s %8s %10s %10s %9s %8s %10s %9s %9s\n", "", "", "process", "", "threads",
                "(dialog -", "alone", "frame [us]", "/s dialog", "/s alone");
    std::printf("%6s %9s %8s %10s %10s %9s %8s %10s %9s %9s\n", "", "", "", "", "", "alone)", "",
                "", "", "");
    // The median run of a series, by the whole process's CPU.
    const auto median = [&](int rate, bool withDialog, Figure *figure) {
        std::vector<Figure> figures;
        for (int run = 0; run < runs; ++run) {
            Figure one{};
            if (!measure(rate, seconds, withDialog, &one)) {
                std::fprintf(stderr, "rate %d: the %s did not start against the board\n", rate,
                             withDialog ? "dialog" : "driver");
                return false;
            }
            QDir::setCurrent(home);
            figures.push_back(one);
        }
        std::sort(figures.begin(), figures.end(),
                  [](const Figure &a, const Figure &b) { return a.corePercent < b.corePercent; });
        *figure = figures[figures.size() / 2];
        return true;
    };
    for (const int rate : rates) {
        Figure dialog{};
        Figure alone{};
        if (!median(rate, true, &dialog) || !median(rate, false, &alone)) return 1;
        const double perFrameUs =
            dialog.framesPerSecond > 0 ? dialog.corePercent * 1e4 / dialog.framesPerSecond : 0;
        std::printf("%6d %9.1f %8.2f %10.2f %10.2f %9.2f %8.2f %10.1f %9.0f %9.0f\n", dialog.rate,
                    dialog.framesPerSecond, dialog.corePercent, dialog.uiPercent,
                    dialog.corePercent - dialog.uiPercent, dialog.corePercent - alone.corePercent,
                    alone.corePercent, perFrameUs, dialog.switchesPerSecond,
                    alone.switchesPerSecond);
        std::fflush(stdout);
    }
    return 0;
}
