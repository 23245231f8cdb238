#pragma once
// What the main window's menus start and open besides its dialogs: the suite's other programs
// and the outside tools from the program folder, and the maker's web pages in the browser.
// The pages' addresses are settings of the installation, in "qzn.ini" beside the programs,
// section "web", each a host name optionally followed by a path, without scheme:
//   stats      the shop-visitor statistics site
//   badBuyer   the bad-buyer site (also opened by the bad-buyer report dialog)
//   help       the help site (the suggestion page is its "/err.htm")
//   promotion  the promotion site
//   sponsor    the sponsoring (payment) site
//   download   the software download site
//   home       the maker's home page
// A page whose setting is empty is not opened.

#include <string>
#include <string_view>
#include <vector>

namespace qzn::mainwindow {

// A menu item that starts a program of the program folder.
struct ToolItem {
    const char* control;  // "mnuLockPC"
    const char* caption;  // "离开，锁住电脑"
    const char* file;     // "\qznLock.exe"
    const char* toolName; // named in the box when it cannot be started
    bool separatorAfter;  // the tools menu has a separator after the item
};
// The tools menu's five programs, in menu order (the rating checker is started by showZhongCP).
const std::vector<ToolItem>& toolItems();

// A menu item that opens a page of the maker.
struct WebItem {
    const char* control; // "mnu21"
    const char* caption; // "提交建议与意见"
    const char* key;     // setting in section "web"
    const char* path;    // fixed path after the setting's value ("" for none)
};
// The eight web pages of the menus.
const std::vector<WebItem>& webItems();
const WebItem* findWebItem(std::string_view control);

// The value of the key in section "web" of the program folder's "qzn.ini", trimmed.
std::string webSetting(std::string_view key);
// The item's address (setting and path); empty when its setting is empty.
std::string webAddress(const WebItem& item);

// Starts the program folder's file (which begins with "\") with a normal, focused window and
// forgets it; a program that cannot be started gives the "打开失败" box naming the tool.
// True when it started.
bool startTool(const std::string& file, const std::string& toolName);
// The text of the box for a tool that cannot be started.
std::string missingToolText(const std::string& toolName);

// Opens the address (without scheme http is put before it; an address may name https itself) in the browser:
// "Explorer   http://" and the address, trimmed, handed to the platform's opener as one argument. Only http
// and https addresses are opened; every failure is silent.
void openWeb(const std::string& url);

} // namespace qzn::mainwindow
