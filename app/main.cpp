// DemoJol: the service program for the A/D board of a retail scale.
#include <QApplication>

#include "core/app_state.h"
#include "ui/main_dialog.h"

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DemoJol"));
    // One look on every desktop, unless the user asks for another style.
    bool styleChosen = qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE");
    for (int i = 1; i < argc; ++i) {
        styleChosen |= QByteArray(argv[i]).startsWith("-style");
    }
    if (!styleChosen) QApplication::setStyle(QStringLiteral("Fusion"));

    demojol::AppState state;
    demojol::MainDialog dialog(state);
    // The program ends with its dialog. The scale is neither stopped nor closed on the way
    // out: the process's end closes the port.
    dialog.exec();
    return 0;
}
