#pragma once
// The look of the assistant: the skin menu "更改外观" with its sixteen skins, the glass items
// "开启" and "关闭", and the start-up reading of the section "skin" of "qzn.ini". The handlers
// take what they touch (the INI path, the glass check marks), so the main window only wires
// its menu items to them.

#include <functional>
#include <span>
#include <string>

namespace qzn::mainwindow {

// One skin item of the menu, in menu order.
struct SkinItem {
    const char* control; // the menu item's name
    const char* caption;
    const char* style; // the value stored as "style"
};

// The sixteen skin items in menu order; a separator follows the first item, and another one
// stands between the last item and the glass submenu.
std::span<const SkinItem> skinItems();

// The glass submenu, as the menu shows it.
inline constexpr const char* kSkinMenuControl = "mnuSkin";
inline constexpr const char* kSkinMenuCaption = "更改外观";
inline constexpr const char* kAeroMenuControl = "mnuAero";
inline constexpr const char* kAeroMenuCaption = "玻璃效果";
inline constexpr const char* kAeroOnControl = "mnuOn";
inline constexpr const char* kAeroOnCaption = "开启";
inline constexpr const char* kAeroOffControl = "mnuOff";
inline constexpr const char* kAeroOffCaption = "关闭";

// The check marks of the glass items; a missing callback is skipped.
struct GlassChecks {
    std::function<void(bool)> setOnChecked;
    std::function<void(bool)> setOffChecked;
};

// "default" (exact) or the empty text: the built-in skin; otherwise the skin file at the
// program folder followed by myStyle, with the empty password. A style that would leave the
// program folder is refused and the look stays; false then.
bool setMyskinStyle(const std::string& myStyle);

// Stores the style as key "style" of section "skin"; a failed write is ignored.
void saveSkinStyle(const std::string& iniPath, const std::string& style);

// A skin item's click: the engine call for its style, then the style stored.
void skinItemClick(const std::string& iniPath, const SkinItem& item);

// "开启" and "关闭": the glass switched, the check marks set, key "glass" written.
void mnuOnClick(const std::string& iniPath, const GlassChecks& checks);
void mnuOffClick(const std::string& iniPath, const GlassChecks& checks);

// The main window's load: the stored style applied, then a stored glass of 0 or 1 runs the
// matching glass handler.
void applyStoredSkin(const std::string& iniPath, const GlassChecks& checks);

} // namespace qzn::mainwindow
