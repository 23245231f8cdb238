#include "kefujiqiren/dialogs/FrmSetVar.h"

#include "kefujiqiren/engine/Mod1Start.h"
#include "platform/ui/Twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qzn::dialogs {

namespace {

QLabel* label(QWidget* parent, const char* text, int left, int top, int width) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    ui::placeTwips(l, left, top, width, 255);
    return l;
}

QLineEdit* textBox(QWidget* parent, const char* name, const char* text, int left, int top, int width) {
    auto* e = new QLineEdit(QString::fromUtf8(text), parent);
    e->setObjectName(name);
    ui::placeTwips(e, left, top, width, 270);
    return e;
}

} // namespace

FrmSetVar::FrmSetVar(QWidget* parent)
    : ui::Form({.name = "FrmSetVar", .caption = "青禾宝-->参数设置", .maxButton = false}, parent),
      m_controls(this) {
    resize(ui::twipsToPixels(6780), ui::twipsToPixels(5925));

    m_frameSet = new QGroupBox(QStringLiteral("客服机器人参数设置"), this);
    m_frameSet->setObjectName("FrameSet");
    ui::placeTwips(m_frameSet, 120, 120, 6495, 5655);
    QWidget* fr = m_frameSet;

    label(fr, "1、旺旺->卖家账号：", 120, 360, 1900);
    textBox(fr, "TxtMyName", "饰品", 2040, 300, 2175);
    label(fr, "2、主动时打招呼的话：", 120, 840, 1800);
    textBox(fr, "TxtFirst", "什么可以帮您的吗？", 1920, 840, 4215);
    label(fr, "3、与每个客户连续", 120, 1440, 1680);
    textBox(fr, "TxtSunErr", "3", 1800, 1400, 375);
    label(fr, "次匹配不理想，对他说", 2280, 1440, 1800);
    textBox(fr, "TxtErrReply", "，回头聊。", 4080, 1400, 2055);
    textBox(fr, "TxtDelayTime", "1", 240, 1875, 375);
    label(fr, "钟后再向对方打招呼", 720, 1920, 1680);
    textBox(fr, "TxtContiniue", "在吗？", 2400, 1905, 1335);
    label(fr, "再发个[结束语]后保持沉默；", 3840, 1920, 2500);
    label(fr, "4、对每个客户回答", 120, 2520, 1680);
    textBox(fr, "txtMaxAutoChat", "2", 1800, 2505, 375);
    label(fr, "句后发结束语：", 2280, 2520, 1300);
    textBox(fr, "TxtEnd", "我去一下。88", 3600, 2520, 2655);
    label(fr, "8、", 120, 4245, 360);
    auto* passed = new QCheckBox(QStringLiteral("只匹配知识库中我审核通过启用的数据"), fr);
    passed->setObjectName("ChkPassed");
    ui::placeTwips(passed, 480, 4200, 4500, 375);

    auto* autoSend = new QRadioButton(QStringLiteral("自动发送"), fr);
    autoSend->setObjectName(QString::fromStdString(ui::arrayName("OptSend", 0)));
    autoSend->setChecked(true);
    autoSend->setVisible(false);
    auto* manualSend = new QRadioButton(QStringLiteral("手动辅助发送"), fr);
    manualSend->setObjectName(QString::fromStdString(ui::arrayName("OptSend", 1)));
    manualSend->setVisible(false);

    auto* save = new QPushButton(QStringLiteral("保  存 "), fr);
    save->setObjectName("CmdSave");
    ui::placeTwips(save, 2280, 5040, 1215, 495);

    formWindow().mirrorControls();
    formWindow().setTopmost(true);
    engine::showSettings(*this);
}

void FrmSetVar::loadForm() {
    if (formWindow().isLoaded() || !formWindow().load())
        return;
    engine::showSettings(*this);
}

FrmSetVar::~FrmSetVar() {
    if (engine::settingsDialog() == this)
        engine::setSettingsDialog(nullptr);
}

void FrmSetVar::setValue(const std::string& name, int value) {
    m_controls.setValue(name, value);
    if (name == ui::arrayName("OptSend", 0) && value == 0)
        m_controls.setValue(ui::arrayName("OptSend", 1), -1);
}

} // namespace qzn::dialogs
