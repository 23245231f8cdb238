#pragma once
// The host side of the chat display control: create it by ProgID, as a window creates the
// controls placed on it. The ProgID leads through the registry to the control's library, which
// is loaded and asked for a control. A control that is not registered, or whose library is
// missing or does not load, gives null: the host shows no display and carries on.

#include "chatdisplay/DLumo.h"

#include <string>

class QWidget;

namespace qzn::lumo {

// The library registered for progId, empty when there is none.
std::string registeredLibraryPath(const std::string& progId);

// A control from the library at libraryPath as a child of parent; null on any failure, with the
// reason in error when given.
DLumo* createControlFromLibrary(const std::string& libraryPath, QWidget* parent,
                                std::string* error = nullptr);

// A control of progId (e.g. kProgId) as a child of parent; null when it cannot be created.
DLumo* createControl(const std::string& progId, QWidget* parent, std::string* error = nullptr);

} // namespace qzn::lumo
