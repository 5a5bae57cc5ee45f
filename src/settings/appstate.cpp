#include "settings/appstate.h"

namespace tarvel {

AppState &AppState::shared() {
    static AppState *state = new AppState;
    return *state;
}

AppState::AppState(QObject *parent)
    : QObject(parent) {
}

AppState::~AppState() = default;

} // namespace tarvel
