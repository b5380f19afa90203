#include "app_state.h"

namespace demojol {

bool postRequest(const AppState &state, unsigned request) {
    PondusWindow *window = state.mainWindow.load();
    if (!window) return false;
    window->post(window->context, request, 0, 0);
    return true;
}

}  // namespace demojol
