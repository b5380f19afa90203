/*
 * Turns a board family number into its name, and loads the window pointer once so that the null
 * check and the post use the same window.
 */
#include "app_state.h"

namespace demojol {

const char *familyName(int adType) {
    static const char *const names[] = {"Zantor", "Telvo", "Orvel", "Sivra", "Quavin"};
    return adType >= 0 && adType < 5 ? names[adType] : "unknown";
}

bool postRequest(const AppState &state, unsigned request) {
    PondusWindow *window = state.mainWindow.load();
    if (!window) return false;
    window->post(window->context, request, 0, 0);
    return true;
}

}  // namespace demojol
