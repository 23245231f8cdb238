#pragma once
// How an injected key reads on the desktop, from its key state: the message it makes and the
// flags its low-level hooks see. The in-process desktop and the desktop service both use it.

#include "platform/desktop/DesktopModel.h"

namespace qzn::desktop {

// The generic key of a left/right key (VK_LSHIFT -> VK_SHIFT ...); any other key itself.
std::uint32_t genericKey(std::uint32_t vk);

struct KeyStroke {
    std::uint32_t vk = 0; // low byte of the key given
    std::uint32_t generic = 0;
    bool up = false;
    bool extended = false;
    // Alt counts for a key going down once Alt is down (itself included), for a key going up
    // while Alt is still down (Alt's own release included); Ctrl the same way.
    bool altDown = false;
    bool ctrlDown = false;
    Msg message = 0;             // WM_KEYDOWN / WM_KEYUP, or the WM_SYS* forms
    std::uint32_t hookFlags = 0; // LLKHF_*, the key being injected
};

// keybd_event's key and flags (KEYEVENTF_*) against the model's key state and focus.
KeyStroke keyStroke(const DesktopModel& model, std::uint32_t vk, std::uint32_t flags);

} // namespace qzn::desktop
