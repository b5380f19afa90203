// demojol-screenshot: draws the real main dialog into a PNG file, and beside it
// (OUTPUT.png.widgets) the list of the widgets it shows.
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
//
// The widget list has one line per visible widget: its class, object name, place in the
// dialog, text, state and font face, sorted. Unlike the picture it does not change with the fonts'
// rendering, so a check can tell whether a committed picture still shows the dialog as it
// is (scripts/screenshot.sh --check). What differs from run to run is replaced: the working
// folder by <work>, clock times by <time>, the Traffic page's counts by <n>; of a list or
// table only the column titles are written, as its rows are the line's live frames.
#include <cxxabi.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/app_state.h"
#include "ui/main_dialog.h"
#include "ui/resource_fonts.h"

namespace {

QString option(const QStringList &arguments, const QString &name) {
    const qsizetype at = arguments.indexOf(name);
    return at > 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// The widget's own class, not the nearest one with Qt's meta-object: the dialog's displays
// and lamps are QLabels to Qt.
QString className(const QWidget &widget) {
    const char *mangled = typeid(widget).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 ? name.get() : mangled);
}

// The column titles of a list or table.
QString headerTitles(const QAbstractItemView &view) {
    QStringList titles;
    if (const QAbstractItemModel *model = view.model()) {
        for (int column = 0; column < model->columnCount(); ++column)
            titles << model->headerData(column, Qt::Horizontal).toString();
    }
    return titles.join(u'|');
}

QString tabTitles(const QTabBar &tabs) {
    QStringList titles;
    for (int tab = 0; tab < tabs.count(); ++tab) titles << tabs.tabText(tab);
    return titles.join(u'|') + QStringLiteral(" current=%1").arg(tabs.currentIndex());
}

// What the widget says, and the state of a button or group that can be checked.
QString widgetText(const QWidget &widget, QStringList *state) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget)) {
        if (button->isCheckable()) *state << (button->isChecked() ? "checked" : "unchecked");
        return button->text();
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(&widget)) {
        if (group->isCheckable()) *state << (group->isChecked() ? "checked" : "unchecked");
        return group->title();
    }
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(&widget)) return edit->text();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(&widget))
        return edit->toPlainText();
    if (const auto *edit = qobject_cast<const QTextEdit *>(&widget)) return edit->toPlainText();
    if (const auto *box = qobject_cast<const QComboBox *>(&widget)) return box->currentText();
    if (const auto *tabs = qobject_cast<const QTabBar *>(&widget)) return tabTitles(*tabs);
    if (const auto *view = qobject_cast<const QAbstractItemView *>(&widget))
        return headerTitles(*view);
    return QString();
}

// Replaces what differs from one drawing to the next.
QString withoutVolatileParts(const QWidget &widget, QString text, const QStringList &workFolder) {
    for (const QString &path : workFolder) text.replace(path, QStringLiteral("<work>"));
    static const QRegularExpression clockTime(QStringLiteral("\\b\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?"));
    text.replace(clockTime, QStringLiteral("<time>"));
    // The frames counted during the drawing's two seconds of readings.
    if (widget.objectName() == QLatin1String("trafficCounters")) {
        static const QRegularExpression count(QStringLiteral("\\d+"));
        text.replace(count, QStringLiteral("<n>"));
    }
    return text;
}

// The text in quotes on one line.
QString quoted(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'"', QStringLiteral("\\\""));
    text.replace(u'\n', QStringLiteral("\\n"));
    return u'"' + text + u'"';
}

// One line per widget the window shows, itself included, sorted.
QStringList widgetList(const QWidget &window) {
    // The folder the scale's link and pondus.ini are in.
    const QStringList workFolder{QDir::current().canonicalPath(), QDir::currentPath()};
    QList<const QWidget *> widgets{&window};
    for (const QWidget *child : window.findChildren<QWidget *>()) {
        if (child->isVisibleTo(&window)) widgets << child;
    }
    QStringList lines;
    for (const QWidget *widget : widgets) {
        QStringList state;
        const QString text = withoutVolatileParts(
            *widget, widget == &window ? window.windowTitle() : widgetText(*widget, &state),
            workFolder);
        if (!widget->isEnabled()) state << QStringLiteral("disabled");
        // The face the widget draws its text in, as fontconfig resolved it: a family that
        // follows the machine's preferences shows here even where the layout stays.
        const QFontInfo face(widget->font());
        state << QStringLiteral("font=%1/%2px").arg(QString(face.family()).replace(u' ', u'_'))
                     .arg(face.pixelSize());
        const QPoint at = widget->mapTo(&window, QPoint(0, 0));
        lines << QStringLiteral("%1 %2 %3,%4 %5x%6 %7%8")
                     .arg(className(*widget),
                          widget->objectName().isEmpty() ? QStringLiteral("-")
                                                         : widget->objectName())
                     .arg(at.x())
                     .arg(at.y())
                     .arg(widget->width())
                     .arg(widget->height())
                     .arg(quoted(text), state.isEmpty() ? QString() : u' ' + state.join(u' '));
    }
    lines.sort();
    return lines;
}

bool writeWidgetList(const QWidget &window, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const QString &line : widgetList(window)) file.write(line.toUtf8() + '\n');
    return file.error() == QFileDevice::NoError;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    demojol::useProgramFonts();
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
            const QString widgets = output + QStringLiteral(".widgets");
            result = dialog.grab().save(output) && writeWidgetList(dialog, widgets) ? 0 : 1;
            if (result != 0) {
                std::fprintf(stderr, "demojol-screenshot: cannot write %s or %s\n",
                             qPrintable(output), qPrintable(widgets));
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
