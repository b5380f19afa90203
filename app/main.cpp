// DemoJol: the service program for the A/D board of a retail scale.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "pondus.h"
#include "ui/main_dialog.h"
#include "ui/resource_fonts.h"

namespace {

const char kUsage[] =
    "usage: DemoJol [--help] [--version] [Qt options such as -platform NAME or -style NAME]\n"
    "The service program for the A/D board of a scale: choose the board family, press Start,\n"
    "and the weight, the tare and the board's flags show live. The port is com_port in\n"
    "section [config] of ./pondus.ini; the manual is help/Instruction.html beside it.\n"
    "It needs a display (DISPLAY or WAYLAND_DISPLAY), or a Qt platform chosen with\n"
    "QT_QPA_PLATFORM or -platform (offscreen draws without one).\n";

// "DemoJol 3.3.0, driver Zantor DLL v3.3", as pondus-cli --version reads.
void printVersion() {
    char driver[32] = {};  // showVersion writes 15 bytes and no terminator
    showVersion(driver);
    std::printf("DemoJol %s, driver %s\n", DEMOJOL_VERSION, driver);
}

// Whether Qt has somewhere to open the window. Without a display and without a platform
// chosen, Qt would print several lines about its plugins and abort.
bool windowCanOpen(int argc, char **argv) {
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = std::getenv(variable);
        if (value && *value) return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}

QtMessageHandler qtHandler = nullptr;

// Without XDG_RUNTIME_DIR (su, ssh without a login session, a container) Qt falls back to
// /tmp/runtime-<user>, which it makes with mode 0700 and whose owner and mode it checks, and
// says so on every start. That fallback is sound, so the notice is left out; Qt's complaints
// about a runtime directory with the wrong owner or mode still come through. Setting the
// variable here instead would hand a made-up session directory to every program DemoJol starts
// and repeat checks that Qt already makes.
void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    qtHandler(type, context, message);
}

}  // namespace

int main(int argc, char **argv) {
    // Answered before Qt starts: they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            printVersion();
            return 0;
        }
    }
    if (!windowCanOpen(argc, argv)) {
        std::fputs(
            "DemoJol: no display (neither DISPLAY nor WAYLAND_DISPLAY is set) to open its "
            "window on; run it in a desktop session or over ssh -X\n",
            stderr);
        return 1;
    }
    qtHandler = qInstallMessageHandler(onQtMessage);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DemoJol"));
    // One look on every desktop, unless the user asks for another style.
    bool styleChosen = qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE");
    for (int i = 1; i < argc; ++i) {
        styleChosen |= QByteArray(argv[i]).startsWith("-style");
    }
    if (!styleChosen) QApplication::setStyle(QStringLiteral("Fusion"));
    demojol::useProgramFonts();

    demojol::AppState state;
    demojol::MainDialog dialog(state);
    // The program ends with its dialog. The scale is neither stopped nor closed on the way
    // out: the process's end closes the port.
    dialog.exec();
    return 0;
}
