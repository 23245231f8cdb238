/*
 * Holds the engine's two program-wide form pointers, the main window and the settings dialog; each
 * stays null until its setter runs.
 */
#include "kefujiqiren/engine/KfHost.h"

namespace qzn::engine {

namespace {
KfHost* g_kfHost = nullptr;
ControlAccess* g_settingsDialog = nullptr;
} // namespace

KfHost* kfHost() {
    return g_kfHost;
}

void setKfHost(KfHost* host) {
    g_kfHost = host;
}

ControlAccess* settingsDialog() {
    return g_settingsDialog;
}

void setSettingsDialog(ControlAccess* dialog) {
    g_settingsDialog = dialog;
}

} // namespace qzn::engine
