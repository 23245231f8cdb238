#include "kefujiqiren/mainwindow/ModMenu.h"

#include "platform/desktop/Constants.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/text/Chars.h"
#include "platform/ui/MessageBoxes.h"
#include "shared/Modini.h"

namespace qzn::mainwindow {

const std::vector<ToolItem>& toolItems() {
    static const std::vector<ToolItem> items{
        {"mnuqfq", "旺旺群发器", "\\qznqfq.exe", "旺旺群发器工具", true},
        {"mnuwwxip", "旺旺显IP", "\\qznip.exe", "旺旺显IP工具", true},
        {"mnupathLockx", "文件夹加密锁", "\\qznfileencode.exe", "文件夹加密锁", true},
        {"mnuShutdown", "暮钟助手", "\\暮钟.exe", "暮钟助手", false},
        {"mnuLockPC", "离开，锁住电脑", "\\qznLock.exe", "客服挂机锁", true},
    };
    return items;
}

const std::vector<WebItem>& webItems() {
    static const std::vector<WebItem> items{
        {"mnu07", "开通店面访客统计", "stats", ""},
        {"mnu13", "查看劣质买家", "badBuyer", ""},
        {"mnu21", "提交建议与意见", "help", "/err.htm"},
        {"mnu22", "推广青禾宝", "promotion", ""},
        {"mnu23", "赞助青禾宝", "sponsor", ""},
        {"mnu32", "官网", "download", ""},
        {"mnu33", "答疑", "help", ""},
        {"mnu35", "货源", "home", ""},
    };
    return items;
}

const WebItem* findWebItem(std::string_view control) {
    for (const WebItem& item : webItems())
        if (control == item.control)
            return &item;
    return nullptr;
}

std::string webSetting(std::string_view key) {
    return std::string(text::trim(shared::readIni("web", key, paths::programFolder() + "\\qzn.ini")));
}

std::string webAddress(const WebItem& item) {
    std::string host = webSetting(item.key);
    if (host.empty())
        return {};
    if (*item.path)
        while (!host.empty() && host.back() == '/')
            host.pop_back();
    return host + item.path;
}

std::string missingToolText(const std::string& toolName) {
    return "你还没安装青禾宝-" + toolName + "吗？\r\n\r\n请去百度搜索或官方网站下载到禾宝目录";
}

bool startTool(const std::string& file, const std::string& toolName) {
    const auto started = process::shell(paths::programFolder() + file, process::ShowMode::Normal);
    if (!started.ok)
        ui::msgBox(missingToolText(toolName), desktop::MB_OK, std::string("打开失败"));
    return started.ok;
}

void openWeb(const std::string& url) {
    // A setting may name https itself; anything else gets http. The opener refuses anything but
    // an http or https address with no blank in it.
    const std::string lower = text::lcase(url);
    const bool hasScheme = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    process::shell(text::trim(std::string("Explorer   ") + (hasScheme ? "" : "http://") + url),
                   process::ShowMode::Normal);
}

} // namespace qzn::mainwindow
