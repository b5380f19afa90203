// demojol-screenshot: draws the real main dialog into a PNG file.
//
//   demojol-screenshot OUTPUT.png [--start] [--page N] [--click NAME]
//                      [--operator FIFO --after-start "cmd;cmd"]
//
// Run in a folder with a pondus.ini that names a (virtual) board. With --start it presses
// Start and waits until the power-on zero phase has ended and the board's readings are on
// the display. --after-start writes operator commands for a virtual board (one per line)
// into FIFO once the scale runs, before the readings are counted. --page N shows tab N
// (0 Main .. 5 Traffic). --click presses the button of that object name once the scale runs
// and the commands are sent (readSpanButton, specNextButton, ...).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <cstdio>

#include "core/app_state.h"
#include "ui/main_dialog.h"

namespace {

QString option(const QStringList &arguments, const QString &name) {
    const qsizetype at = arguments.indexOf(name);
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

}  // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2 || arguments.at(1).startsWith(QLatin1String("--"))) {
        std::fprintf(stderr,
                     "usage: demojol-screenshot OUTPUT.png [--start] [--page N] [--click NAME] "
                     "[--operator FIFO --after-start \"cmd;cmd\"]\n");
        return 2;
    }
    const QString output = arguments.at(1);
    const bool start = arguments.contains(QStringLiteral("--start"));
    const int page = option(arguments, QStringLiteral("--page")).toInt();
    QString click = option(arguments, QStringLiteral("--click"));
    const QString operatorPath = option(arguments, QStringLiteral("--operator"));
    const QStringList afterStart =
        option(arguments, QStringLiteral("--after-start")).split(u';', Qt::SkipEmptyParts);

    demojol::AppState state;
    demojol::MainDialog dialog(state);
    dialog.show();
    demojol::TabSheet *sheet = dialog.tabSheet();
    if (page > 0 && page < sheet->pageCount()) sheet->tabBar()->setCurrentIndex(page);
    if (start) dialog.core().pressStart();

    bool commandsSent = afterStart.isEmpty();
    int readings = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    int result = 1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool running = dialog.core().phase() == demojol::MainDialogCore::ScalePhase::Running;
        if (running && !commandsSent) {
            QFile board(operatorPath);
            if (!board.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "demojol-screenshot: cannot write to %s\n",
                             qPrintable(operatorPath));
                application.quit();
                return;
            }
            for (const QString &command : afterStart)
                board.write(command.trimmed().toUtf8() + '\n');
            commandsSent = true;
            readings = 0;
            return;
        }
        if (running && commandsSent && !click.isEmpty()) {
            if (auto *button = dialog.findChild<QPushButton *>(click)) button->click();
            click.clear();
            readings = 0;
            return;
        }
        if (running && commandsSent && dialog.core().workerIdle()) ++readings;
        // Two seconds of readings after the start, so that the display has settled.
        if (!start || readings >= 20) {
            result = dialog.grab().save(output) ? 0 : 1;
            if (result != 0) {
                std::fprintf(stderr, "demojol-screenshot: cannot write %s\n", qPrintable(output));
            }
            application.quit();
        } else if (clock.elapsed() > 30000) {
            std::fprintf(stderr, "demojol-screenshot: the scale did not start within 30 s\n");
            application.quit();
        }
    });
    poll.start(100);
    application.exec();
    return result;
}
