// Presses Start on a real main dialog and waits until the scale runs and no command run is
// under way (the power-on phase ends with a SPEC read on some families).
#pragma once

#include <QtTest>

#include "ui/main_dialog.h"

namespace demojol::test {

inline bool startAndSettle(MainDialog &dialog, int timeoutMs) {
    dialog.core().pressStart();
    return QTest::qWaitFor(
        [&] {
            return dialog.core().phase() == MainDialogCore::ScalePhase::Running &&
                   dialog.core().workerIdle();
        },
        timeoutMs);
}

}  // namespace demojol::test
