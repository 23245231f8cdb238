#include "platform/desktop/Keys.h"

namespace qzn::desktop {

std::uint32_t genericKey(std::uint32_t vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

KeyStroke keyStroke(const DesktopModel& model, std::uint32_t vk, std::uint32_t flags) {
    KeyStroke k;
    k.vk = vk & 0xFF;
    k.generic = genericKey(k.vk);
    k.up = (flags & KEYEVENTF_KEYUP) != 0;
    k.extended = (flags & KEYEVENTF_EXTENDEDKEY) != 0;
    k.altDown = model.isKeyDown(VK_MENU) || (!k.up && k.generic == VK_MENU);
    k.ctrlDown = model.isKeyDown(VK_CONTROL) || (!k.up && k.generic == VK_CONTROL);
    const bool sys = (k.altDown && !k.ctrlDown) || (!model.focus() && model.active());
    k.message = sys ? (k.up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (k.up ? WM_KEYUP : WM_KEYDOWN);
    k.hookFlags = LLKHF_INJECTED | (k.up ? LLKHF_UP : 0) | (k.altDown ? LLKHF_ALTDOWN : 0) |
                  (k.extended ? LLKHF_EXTENDED : 0);
    return k;
}

} // namespace qzn::desktop
