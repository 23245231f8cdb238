#include "kefujiqiren/mainwindow/ModSkin.h"

#include "platform/paths/Paths.h"
#include "platform/skin/SkinEngine.h"
#include "platform/skin/SkinStyle.h"
#include "shared/Modini.h"

#include <array>
#include <optional>

namespace qzn::mainwindow {
namespace {

constexpr const char* kSection = "skin";
constexpr const char* kStyleKey = "style";
constexpr const char* kGlassKey = "glass";

constexpr std::array<SkinItem, 16> kSkinItems{{
    {"mnuqq2010", "QQ2010(默认)", "default"},
    {"mnuQQ2008", "QQ2008", "/QQ2008.she"},
    {"mnuRed", "新年大吉", "/XinChunDaJie.she"},
    {"mnuFace1", "白色简约", "/BaiSeJianYue.she"},
    {"mnuFace2", "复古木纹", "/FuGuMuWen.she"},
    {"mnuFace3", "时尚元素", "/ShiShnagXingXi.she"},
    {"mnuFace4", "蓝色宝石", "/LanSeBaoShi.she"},
    {"mnuFace5", "天蓝淡雅", "/TianLanDanYa.she"},
    {"mnuFace6", "Vista风格", "/aero.she"},
    {"sda1", "黑色时代", "/she/1.she"},
    {"dfghf54", "灰色苹果", "/she/8.she"},
    {"edfsdf34", "骇客时代", "/she/3.she"},
    {"dtgregh4", "魔幻乱舞", "/she/4.she"},
    {"fsdf4", "锦绣时代", "/she/5.she"},
    {"hrth5", "蓝色巨人", "/she/6.she"},
    {"qwf4", "亮影时空", "/she/7.she"},
}};

void setChecks(const GlassChecks& checks, bool on) {
    if (checks.setOnChecked)
        checks.setOnChecked(on);
    if (checks.setOffChecked)
        checks.setOffChecked(!on);
}

} // namespace

std::span<const SkinItem> skinItems() {
    return kSkinItems;
}

bool setMyskinStyle(const std::string& myStyle) {
    return skin::attachStyle(paths::programFolder(), myStyle);
}

void saveSkinStyle(const std::string& iniPath, const std::string& style) {
    shared::writeIni(kSection, kStyleKey, style, iniPath);
}

void skinItemClick(const std::string& iniPath, const SkinItem& item) {
    setMyskinStyle(item.style);
    saveSkinStyle(iniPath, item.style);
}

void mnuOnClick(const std::string& iniPath, const GlassChecks& checks) {
    skin::SkinH_SetAero(1);
    setChecks(checks, true);
    shared::writeIni(kSection, kGlassKey, "1", iniPath);
}

void mnuOffClick(const std::string& iniPath, const GlassChecks& checks) {
    skin::SkinH_SetAero(0);
    setChecks(checks, false);
    shared::writeIni(kSection, kGlassKey, "0", iniPath);
}

void applyStoredSkin(const std::string& iniPath, const GlassChecks& checks) {
    setMyskinStyle(shared::readIni(kSection, kStyleKey, iniPath));
    std::optional<int> glass = skin::glassSwitch(shared::readIni(kSection, kGlassKey, iniPath));
    if (glass == 1)
        mnuOnClick(iniPath, checks);
    else if (glass == 0)
        mnuOffClick(iniPath, checks);
}

} // namespace qzn::mainwindow
