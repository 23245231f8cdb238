/*
 * Creates the chat display control from a library: createControl turns a ProgID into a library
 * path, and createControlFromLibrary loads that library, checks that its exported ProgID is
 * kProgId, calls its factory with the parent and gives the control a writer for the desktop's
 * clipboard. Each failure returns null, with the reason in error when one is given.
 */
#include "chatdisplay/LumoHost.h"

#include "platform/desktop/Api.h"
#include "platform/process/Process.h"

#include <cstring>
#include <dlfcn.h>

namespace qzn::lumo {

namespace {

// Copy from the log: a clipboard that cannot be opened takes nothing.
void copyToDesktopClipboard(const std::string& text) {
    // Owner 0 means no window owns the clipboard; it is emptied first so the copied text is all it
    // holds.
    if (!desktop::openClipboard(0))
        return;
    desktop::emptyClipboard();
    desktop::setClipboardText(text);
    desktop::closeClipboard();
}

} // namespace

std::string registeredLibraryPath(const std::string& progId) {
    return process::registeredControlPath(progId);
}

DLumo* createControlFromLibrary(const std::string& libraryPath, QWidget* parent, std::string* error) {
    const auto fail = [error](std::string why) -> DLumo* {
        if (error != nullptr)
            *error = std::move(why);
        return nullptr;
    };
    // An empty path, which is what registeredLibraryPath gives for an unregistered ProgID, fails
    // before anything is loaded.
    if (libraryPath.empty())
        return fail("control not registered");
    // The library stays loaded for the program's lifetime: its controls may live until the end.
    void* module = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        return fail(why != nullptr ? why : "cannot load the control's library");
    }
    using Factory = void* (*)(void*);
    using ProgIdOf = const char* (*)();
    auto progIdOf = reinterpret_cast<ProgIdOf>(dlsym(module, kProgIdSymbol));
    auto factory = reinterpret_cast<Factory>(dlsym(module, kFactorySymbol));
    // A library that exports a factory under another ProgID is refused before its factory is
    // called.
    if (factory == nullptr || progIdOf == nullptr || std::strcmp(progIdOf(), kProgId) != 0)
        return fail("the library holds no chat display control");
    void* created = factory(parent);
    if (created == nullptr)
        return fail("the control could not be created");
    auto* control = static_cast<DLumo*>(created);
    // Copies from every control made here go to the desktop's clipboard instead of the toolkit's.
    control->setClipboardWriter(&copyToDesktopClipboard);
    return control;
}

DLumo* createControl(const std::string& progId, QWidget* parent, std::string* error) {
    return createControlFromLibrary(registeredLibraryPath(progId), parent, error);
}

} // namespace qzn::lumo
