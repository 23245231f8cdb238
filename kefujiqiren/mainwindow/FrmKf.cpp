/*
 * Builds and runs the program's main window. The constructor builds a menu bar over a client area,
 * then the two panels, the hidden log boxes, the menus and the named loop timers, and registers
 * for run-state changes before calling load. load makes this window the engine's host, applies the
 * stored skin, lays out the frames, hooks the desktop window, opens the phrase page when
 * "show.htm" exists, and switches the timers on last. Both panels carry the same three work-mode
 * buttons, kept in step through setWorkMode while m_optionGuard stops the echoed toggles. Closing
 * runs unloadSteps once, gated by m_unload, and then hands off to the unloaded handler a single
 * time.
 */
#include "kefujiqiren/mainwindow/FrmKf.h"

#include "chatdisplay/DLumo.h"
#include "chatdisplay/LumoHost.h"
#include "kefujiqiren/dialogs/DefaultForms.h"
#include "kefujiqiren/dialogs/FormControls.h"
#include "kefujiqiren/dialogs/FrmKeyWord.h"
#include "kefujiqiren/dialogs/FrmReport.h"
#include "kefujiqiren/dialogs/FrmRnd.h"
#include "kefujiqiren/dialogs/FrmSetVar.h"
#include "kefujiqiren/dialogs/FrmTeachChat.h"
#include "kefujiqiren/dialogs/frmAlways.h"
#include "kefujiqiren/dialogs/frmKnowledge.h"
#include "kefujiqiren/engine/KnowledgeMatch.h"
#include "kefujiqiren/engine/Mod1Start.h"
#include "kefujiqiren/engine/ModFollowUp.h"
#include "kefujiqiren/engine/ModKfjqr.h"
#include "kefujiqiren/engine/ModVarkf.h"
#include "kefujiqiren/engine/Moddbcon.h"
#include "kefujiqiren/engine/Modhookkf.h"
#include "kefujiqiren/mainwindow/ModMenu.h"
#include "kefujiqiren/mainwindow/ModSkin.h"
#include "kefujiqiren/mainwindow/ModTray.h"
#include "kefujiqiren/mainwindow/PhrasePagePane.h"
#include "kefujiqiren/mainwindow/PhrasePanel.h"
#include "kefujiqiren/mainwindow/ProductIcon.h"
#include "kefujiqiren/mainwindow/frmMSG.h"
#include "kefujiqiren/mainwindow/frmrili.h"
#include "platform/desktop/Api.h"
#include "platform/html/web/WebPage.h"
#include "platform/loop/Loop.h"
#include "platform/paths/Paths.h"
#include "platform/process/Process.h"
#include "platform/skin/TextColours.h"
#include "platform/text/Chars.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Twips.h"
#include "shared/ModFun.h"
#include "shared/ModHook.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace qzn::mainwindow {

namespace {

// Message-box and toast texts use Windows line breaks; text that goes into a Qt box is converted
// to "\n" first.
constexpr const char* kCrLf = "\r\n";
// Index 0, 1 and 2 are the work-mode numbers that setWorkMode stores in the engine's memory, and
// every array here is indexed the same way.
constexpr const char* kModeCaptions[3] = {"手工模式", "半自动模式", "全自动模式"};
// Each label sits 240 twips right of its option button: 240 + 240 = 480, 1440 + 240 = 1680, and in
// the full-auto panel 1320 + 240 = 1560.
constexpr int kOption2Left[3] = {240, 1440, 2760};
constexpr int kOption1Left[3] = {240, 1320, 2640};
constexpr int kLabMode2Left[3] = {480, 1680, 3000};
constexpr int kLabMode1Left[3] = {480, 1560, 2880};
constexpr int kLabModeWidth[3] = {855, 975, 975};
// cmdStartClick treats an account box that still holds this text as empty.
constexpr const char* kAccountPlaceholder = "请输入你的E客服账号";
// showZhongCP looks for a window with this caption before it starts the tool again.
constexpr const char* kRatingCheckerCaption = "青禾宝->中差评工具";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Adds text at the end of a hidden log box without reading or setting what it holds, so that a
// line costs what it holds however long the log has grown.
void appendToBox(QPlainTextEdit* box, const std::string& text) {
    // The cursor is built on the document rather than the edit, so the box's own cursor and scroll
    // position are left alone.
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(q(text).replace("\r\n", "\n"));
}

// Indexes 0 and 1 get their own text; every other index, 2 included, gets the full-auto text.
std::string modeToast(int index) {
    switch (index) {
    case 0:
        return std::string("【手工模式下】，") + kCrLf + kCrLf +
               "你选择的内容将被复制到聊天窗口发言区而不发送出去";
    case 1:
        return std::string("【半自动模式下】，") + kCrLf + kCrLf + "你选择的内容将被发送出去";
    default:
        return std::string("【全自动模式】即机器人替你聊天，") + kCrLf + kCrLf + "请取消客服工作台模式";
    }
}

QGroupBox* frame(QWidget* parent, const char* name, const char* caption = "") {
    auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
    f->setObjectName(name);
    return f;
}

QLabel* label(QWidget* parent, const std::string& name, const char* caption, int l, int t, int w, int h) {
    auto* lab = new QLabel(QString::fromUtf8(caption), parent);
    lab->setObjectName(q(name));
    ui::placeTwips(lab, l, t, w, h);
    return lab;
}

// The comparisons are strict, so rectangles that only share an edge do not overlap; for example
// lefts and rights 0..100 and 100..200 give false. A dialog docked exactly against the main window
// is therefore not made top-most.
bool overlap(const desktop::Rect& a, const desktop::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The chosen mode's label is red, of a lightness readable on the skin; the others show the text
// colour of the look in use, black without a skin, so they stay readable on a dark skin.
void showModeChosen(QLabel* lab, bool chosen) {
    // The palette is reset first so a red set for an earlier choice does not linger under the new
    // colour.
    lab->setPalette(QPalette());
    skin::setTextColour(lab, chosen ? QColor(0xff, 0x00, 0x00) : QColor());
}

} // namespace

// The build order matters. The timers' handlers use the phrase panel made in buildControls, load
// reads menu items made in buildMenus, and load starts the timers.
FrmKf::FrmKf(QWidget* parent)
    : ui::Form({.name = "FrmKf", .caption = engine::kMainCaption, .maxButton = false}, parent) {
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowIcon(productIcon());
    // The phrase page's editor is the program's phrase manager.
    m_phraseManagerForm = [] { return &dialogs::defaultForm<dialogs::frmAlways>(); };
    buildControls();
    buildMenus();
    buildTimers();
    formWindow().mirrorControls();
    // Registered before load, so a run state set during loading already enables the right one of
    // Start and Stop; the destructor removes the listener again.
    engine::setRunStateListener([this](std::int16_t state) { onRunStateChanged(state); });
    load();
}

// The host is cleared only while it is still this window, so a newer host is left in place.
FrmKf::~FrmKf() {
    for (auto& [name, t] : m_timers)
        t->setEnabled(false);
    engine::setRunStateListener(nullptr);
    if (engine::kfHost() == this)
        engine::setKfHost(nullptr);
}

// ---- building

void FrmKf::buildControls() {
    // A non-native menu bar lives inside the window's client. resizeEvent later sizes the bar and
    // the client area below it to the window; the 4000-pixel sizes only hold until then.
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    m_client = new QWidget(this);
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, 4000, menuHeight);
    m_client->setGeometry(0, menuHeight, 4000, 4000);

    // The phrase panel has to come first. It creates m_label2[1], and buildFullAutoPanel then
    // loops over both Label2 entries.
    buildPhrasePanel(m_client);
    buildFullAutoPanel(m_client);
    buildHiddenBoxes(m_client);
}

void FrmKf::buildPhrasePanel(QWidget* client) {
    m_frameKF = frame(client, "FrameKF");
    for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(m_frameKF);
        o->setObjectName(q(ui::arrayName("Option2", i)));
        ui::placeTwips(o, kOption2Left[i], 170, 200, 180);
        m_option2[i] = o;
        m_labMode2[i] = label(m_frameKF, ui::arrayName("labMode2", i), kModeCaptions[i], kLabMode2Left[i],
                              165, kLabModeWidth[i], 255);
        // The filter turns a left click released on the label into choosing that mode (see
        // eventFilter).
        m_labMode2[i]->installEventFilter(this);
    }
    // This happens before the toggled signal is connected further down, so the design's first
    // choice does not run setWorkMode.
    m_option2[0]->setChecked(true);
    // An empty 255-twip label whose only job is to show the mode tooltip on mouse move.
    m_label2[1] = label(m_frameKF, ui::arrayName("Label2", 1), "", 0, 120, 255, 255);

    label(m_frameKF, "laSearch", "查询：", 120, 525, 615, 255);
    m_txtKey = new QLineEdit(QStringLiteral("选择分类"), m_frameKF);
    m_txtKey->setObjectName("TxtKey");
    ui::placeTwips(m_txtKey, 600, 480, 1215, 270);
    m_txtSearch = new QLineEdit(QStringLiteral("搜素常用语"), m_frameKF);
    m_txtSearch->setObjectName("txtSearch");
    ui::placeTwips(m_txtSearch, 1920, 480, 2055, 270);

    m_web = new QWebEngineView(m_frameKF);
    m_web->setObjectName("web");
    // On the desktop the page is a browser pane, read and clicked like a chat window's panes.
    m_web->setProperty(ui::CLASS_PROPERTY, "Internet Explorer_Server");
    ui::placeTwips(m_web, 75, 840, 3900, 5655);

    m_frameFenlei = frame(m_frameKF, "FrameFenlei");
    ui::placeTwips(m_frameFenlei, 600, 720, 1215, 1815);
    m_lstFenlei = new QListWidget(m_frameFenlei);
    m_lstFenlei->setObjectName("LstFenlei");
    ui::placeTwips(m_lstFenlei, 30, 240, 1095, 960);
    m_cmdCloseFenlei = new QPushButton(QStringLiteral("显示分类"), m_frameFenlei);
    m_cmdCloseFenlei->setObjectName("cmdCloseFenlei");
    ui::placeTwips(m_cmdCloseFenlei, 60, 1320, 1050, 375);
    m_frameFenlei->setVisible(false);
    m_frameFenlei->raise();
    // The panel asks for the page through a callback, because the page exists only after load
    // finds "show.htm" and stays null without it.
    m_phrasePanel = std::make_unique<PhrasePanel>(
        PhrasePanel::Controls{m_txtKey, m_txtSearch, m_frameFenlei, m_lstFenlei, m_cmdCloseFenlei},
        [this] { return phrasePage(); },
        [this](std::int64_t id, const std::string& text, const std::string& type) {
            return openPhraseManager(id, text, type);
        });

    // Each option reports both toggled and clicked. The pair is resolved in onOptionToggled and
    // onOptionClicked, so one mouse click switches only once.
    for (int i = 0; i < 3; ++i) {
        connect(m_option2[i], &QRadioButton::toggled, this,
                [this, i](bool on) { onOptionToggled(i, false, on); });
        connect(m_option2[i], &QRadioButton::clicked, this, [this, i] { onOptionClicked(i, false); });
    }
}

void FrmKf::buildFullAutoPanel(QWidget* client) {
    m_frameSet = frame(client, "FrameSet");
    for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(m_frameSet);
        o->setObjectName(q(ui::arrayName("Option1", i)));
        ui::placeTwips(o, kOption1Left[i], 170, 200, 180);
        m_option1[i] = o;
        m_labMode1[i] = label(m_frameSet, ui::arrayName("labMode1", i), kModeCaptions[i], kLabMode1Left[i],
                              170, kLabModeWidth[i], 255);
        m_labMode1[i]->installEventFilter(this);
        // These options are connected before their first check, unlike the phrase panel's, so the
        // check below does run setWorkMode.
        connect(o, &QRadioButton::toggled, this, [this, i](bool on) { onOptionToggled(i, true, on); });
        connect(o, &QRadioButton::clicked, this, [this, i] { onOptionClicked(i, true); });
    }
    // The design's choice, not the seller's: the mode is set, without a toast.
    m_designChoice = true;
    m_option1[0]->setChecked(true);
    m_designChoice = false;
    m_label2[0] = label(m_frameSet, ui::arrayName("Label2", 0), "", 0, 0, 255, 255);
    // Covers both Label2 labels: [1] from the phrase panel and [0] just made.
    for (QLabel* l : m_label2) {
        l->setMouseTracking(true);
        l->installEventFilter(this);
        // A label without a window of its own lies below the controls with one: the option button
        // it reaches over by 15 twips keeps its clicks there.
        l->lower();
    }

    m_frameHistory = frame(m_frameSet, "FrameHistory");
    ui::placeTwips(m_frameHistory, 60, 360, 3990, 4500);
    label(m_frameHistory, ui::arrayName("Label1", 0), "1、旺旺->卖家账号：", 118, 295, 2055, 255);
    m_txtMyName = new QLineEdit(m_frameHistory);
    m_txtMyName->setObjectName("TxtMyName");
    m_txtMyName->setEnabled(false);
    ui::placeTwips(m_txtMyName, 2040, 240, 1815, 270);

    std::string why;
    // On failure createControl returns null and leaves its reason in why. m_lumoWidget then stays
    // null, Lumo1() returns null and addHtml does nothing.
    m_lumo = lumo::createControl(lumo::kProgId, m_frameHistory, &why);
    if (m_lumo) {
        m_lumoWidget = m_lumo->widget();
        m_lumoWidget->setObjectName("Lumo1");
        ui::placeTwips(m_lumoWidget, 60, 600, 3735, 3135);
    }

    m_cmdStart = new QPushButton(QStringLiteral("开始工作"), m_frameHistory);
    m_cmdStart->setObjectName("CmdStart");
    ui::placeTwips(m_cmdStart, 120, 3840, 1575, 495);
    m_cmdStop = new QPushButton(QStringLiteral("停止"), m_frameHistory);
    m_cmdStop->setObjectName("CmdStop");
    m_cmdStop->setEnabled(false);
    ui::placeTwips(m_cmdStop, 1920, 3840, 855, 495);
    m_command1 = new QPushButton(QStringLiteral("小提示"), m_frameHistory);
    m_command1->setObjectName("Command1");
    ui::placeTwips(m_command1, 3000, 3840, 855, 495);
    connect(m_cmdStart, &QPushButton::clicked, this, [this] { cmdStartClick(); });
    connect(m_cmdStop, &QPushButton::clicked, this, [this] { cmdStopClick(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { command1Click(); });

    m_frametest = frame(m_frameSet, "Frametest", "关键字测试：");
    ui::placeTwips(m_frametest, 60, 4920, 3950, 1500);
    label(m_frametest, "Label10", "2、当对方发来：", 120, 260, 2295, 255);
    m_txtKeyTest = new QLineEdit(m_frametest);
    m_txtKeyTest->setObjectName("TxtKeyTest");
    m_txtKeyTest->setToolTip(QStringLiteral("输入关键字，按回车键"));
    ui::placeTwips(m_txtKeyTest, 1560, 200, 2295, 270);
    // Enter released in this box runs the keyword test (see eventFilter).
    m_txtKeyTest->installEventFilter(this);
    label(m_frametest, "Label11", "3、机器人的回复：", 120, 600, 1695, 255);
    m_txtTestResult = new QPlainTextEdit(m_frametest);
    m_txtTestResult->setObjectName("TxtTestResult");
    m_txtTestResult->setToolTip(QStringLiteral("测试关键字的结果显示"));
    m_txtTestResult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Two whole lines in the design's height, whatever border the skin draws.
    m_txtTestResult->document()->setDocumentMargin(1);
    ui::placeTwips(m_txtTestResult, 120, 840, 3735, 615);
}

void FrmKf::buildHiddenBoxes(QWidget* client) {
    // Builds an invisible plain-text box at a design position; the engine appends to these through
    // the host methods and reads them back.
    auto box = [client](const char* name, const char* tip, int l, int t, int w, int h) {
        auto* b = new QPlainTextEdit(client);
        b->setObjectName(name);
        b->setToolTip(QString::fromUtf8(tip));
        b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Stores the robot appends to all day: no one types into them, and an undo history
        // would keep a second copy of the day.
        b->setUndoRedoEnabled(false);
        ui::placeTwips(b, l, t, w, h);
        b->setVisible(false);
        return b;
    };
    m_txtHistory = box("TxtHistory", "机器人工作记录", 9600, 5880, 180, 270);
    m_txtFail = box("TxtFail", "机器人匹配不够聪明的记录", 7800, 7560, 3495, 375);
    // A hidden one-line box used by the engine as a scratch text through setTempText and tempText.
    m_txtTemp = new QLineEdit(client);
    m_txtTemp->setObjectName("TxtTemp");
    ui::placeTwips(m_txtTemp, 11520, 7080, 1575, 495);
    m_txtTemp->setVisible(false);
}

QAction* FrmKf::addWebItem(QMenu* menu, const std::string& name) {
    // The name must be one findWebItem knows, because its caption is read here. The item pointer
    // is kept for the click.
    const WebItem* item = findWebItem(name);
    QAction* a = addItem(menu, name, item->caption);
    connect(a, &QAction::triggered, this, [this, item] {
        // The setting is read at the click, so an edited "qzn.ini" counts at once.
        if (std::string url = webAddress(*item); !url.empty())
            openWeb(url);
    });
    return a;
}

QAction* FrmKf::addItem(QMenu* menu, const std::string& name, const char* caption) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(q(name));
    // Each action is filed under its object name so that menuItem, load's glass checks and
    // mnu41Click can find it later. A repeated name replaces the earlier entry.
    m_menuItems[name] = a;
    return a;
}

void FrmKf::buildMenus() {
    // A top menu's own action is filed under the menu's name as well, so it can be found like any
    // item.
    auto top = [this](const char* name, const char* caption) {
        QMenu* m = m_menuBar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        m_menuItems[name] = m->menuAction();
        return m;
    };
    auto sub = [this](QMenu* parent, const char* name, const char* caption) {
        QMenu* m = parent->addMenu(QString::fromUtf8(caption));
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        m_menuItems[name] = m->menuAction();
        return m;
    };

    // 知识库: the dialogs open beside the main window once they are built.
    QMenu* mnu00 = top("mnu00", "知识库");
    connect(addItem(mnu00, "mnu02", "知识库"), &QAction::triggered, this,
            [this] { dockBeside(&dialogs::knowledgeForm(), 10); });
    connect(addItem(mnu00, "mnu03", "培训机器人"), &QAction::triggered, this,
            [this] { dockBeside(&dialogs::defaultForm<dialogs::FrmTeachChat>(), 10); });
    connect(addItem(mnu00, "mnu04", "添加关键字"), &QAction::triggered, this,
            [this] { dockBeside(&dialogs::keyWordForm(), 10); });
    mnu00->addSeparator();
    connect(addItem(mnu00, "mnu05", "广告语设置"), &QAction::triggered, this,
            [this] { dockBeside(&dialogs::defaultForm<dialogs::FrmRnd>(), 10); });
    connect(addItem(mnu00, "mnu06", "常用语设置"), &QAction::triggered, this,
            [this] { dockBeside(&dialogs::defaultForm<dialogs::frmAlways>(), 10); });
    mnu00->addSeparator();

    QMenu* mnu0 = top("mnu0", "设置");
    mnu0->addSeparator();
    connect(addItem(mnu0, "mnu01", "参数设置"), &QAction::triggered, this, [this] {
        // Closed by the seller since start-up: touching it loads it again.
        if (auto* dialog = dynamic_cast<dialogs::FrmSetVar*>(engine::settingsDialog())) {
            dialog->loadForm();
            dockBeside(dialog, 10);
        }
    });
    mnu0->addSeparator();
    addWebItem(mnu0, "mnu07");
    mnu0->addSeparator();
    QMenu* skin = sub(mnu0, kSkinMenuControl, kSkinMenuCaption);
    // Only the first skin item gets a separator after it, which sets it apart from the rest.
    bool first = true;
    for (const SkinItem& item : skinItems()) {
        connect(addItem(skin, item.control, item.caption), &QAction::triggered, this,
                [item] { skinItemClick(engine::memory().iniPath, item); });
        if (first)
            skin->addSeparator();
        first = false;
    }
    skin->addSeparator();
    QMenu* aero = sub(skin, kAeroMenuControl, kAeroMenuCaption);
    QAction* on = addItem(aero, kAeroOnControl, kAeroOnCaption);
    QAction* off = addItem(aero, kAeroOffControl, kAeroOffCaption);
    on->setCheckable(true);
    off->setCheckable(true);
    // Each click builds fresh callbacks that set the two aero items' check marks, so the handlers
    // decide both marks whatever the click toggled.
    auto checks = [on, off] {
        return GlassChecks{[on](bool c) { on->setChecked(c); }, [off](bool c) { off->setChecked(c); }};
    };
    // A click toggles a checkable item before the handler runs; the handler sets the marks.
    connect(on, &QAction::triggered, this, [checks] { mnuOnClick(engine::memory().iniPath, checks()); });
    connect(off, &QAction::triggered, this, [checks] { mnuOffClick(engine::memory().iniPath, checks()); });

    QMenu* tools = top("mnugj", "工具");
    QMenu* rating = sub(tools, "mnu1", "中差评");
    connect(addItem(rating, "mnu11", "显示中差评窗口"), &QAction::triggered, this, [this] { showZhongCP(); });
    rating->addSeparator();
    connect(addItem(rating, "mnu12", "举报劣质买家"), &QAction::triggered, this,
            [this] { dockBeside(&dialogs::defaultForm<dialogs::FrmReport>(), 20); });
    addWebItem(rating, "mnu13");
    tools->addSeparator();
    // Tools come from a table, each with its file and name, and a separator wherever the table
    // asks for one.
    for (const ToolItem& t : toolItems()) {
        connect(addItem(tools, t.control, t.caption), &QAction::triggered, this,
                [t] { mainwindow::startTool(t.file, t.toolName); });
        if (t.separatorAfter)
            tools->addSeparator();
    }
    QMenu* other = sub(tools, "mnuToolqita", "其他");
    connect(addItem(other, "mnurili", "日历查询"), &QAction::triggered, this,
            [this] { dockBeside(&calendarForm(), 10); });

    QMenu* feedback = top("mnu2", "反馈");
    addWebItem(feedback, "mnu21");
    addWebItem(feedback, "mnu22");
    addWebItem(feedback, "mnu23");

    QMenu* help = top("mnu3", "帮助");
    connect(addItem(help, "mnu30", "关于"), &QAction::triggered, this, [] {
        ui::msgBox(std::string("关于禾宝?") + kCrLf + kCrLf + "请去百度贴吧（青禾宝）了解。", desktop::MB_OK,
                   std::string(engine::kProgramTitle));
    });
    addWebItem(help, "mnu32");
    addWebItem(help, "mnu33");
    connect(addItem(help, "mnu34", "版本"), &QAction::triggered, this, [] {
        ui::msgBox("当前版本：阿里旺旺专版 beta0.8", desktop::MB_OK, std::string(engine::kProgramTitle));
    });
    help->addSeparator();
    addWebItem(help, "mnu35");

    QMenu* topMost = top("mnu4", "置顶");
    // Two exclusive items: index 0 keeps the window top-most and starts checked, matching the
    // TopMost command that load sends.
    for (int i = 0; i < 2; ++i) {
        QAction* a =
            addItem(topMost, ui::arrayName("mnu41", i), i == 0 ? "总是在窗口的最前端" : "取消在窗口的最前端");
        a->setCheckable(true);
        a->setChecked(i == 0);
        // The handler decides the marks, so undo the toggle a click made first.
        connect(a, &QAction::triggered, this, [this, a, i](bool) {
            a->setChecked(!a->isChecked());
            mnu41Click(i);
        });
    }
}

void FrmKf::buildTimers() {
    // Interval in milliseconds for each named timer; the timers are enabled only at the end of
    // load.
    const std::pair<const char*, int> timers[] = {
        {"TimerPaste", 300},      {"TimerDel", 300}, {"TimerEdit", 300},   {"TimerOnlineEdit", 300},
        {"TimerWebSearch", 1000}, {"Timer2", 5000},  {"TimConfirm", 9000},
    };
    for (const auto& [name, ms] : timers)
        m_timers[name] = std::make_unique<LoopTimer>(name, ms);
    timer("TimerPaste").onTick = [this] { m_phrasePanel->TimerPasteTick(); };
    timer("TimerDel").onTick = [this] { m_phrasePanel->TimerDelTick(); };
    timer("TimerEdit").onTick = [this] { m_phrasePanel->TimerEditTick(); };
    timer("TimerOnlineEdit").onTick = [this] { m_phrasePanel->TimerOnlineEditTick(); };
    // The follow-up and the suggestions wait for a delivery under way; one tick of each is held.
    timer("Timer2").onTick = [this] {
        // std::exchange returns the old flag. While a tick still waits for a delivery, later ticks
        // are dropped, so at most one is queued. The flag is cleared just before the tick runs.
        if (std::exchange(m_timer2Held, true))
            return;
        // The QPointer drops the tick if the window has gone by the time the delivery ends.
        engine::runAfterDelivery([self = QPointer<FrmKf>(this)] {
            if (!self)
                return;
            self->m_timer2Held = false;
            engine::timer2Tick();
        });
    };
    timer("TimerWebSearch").onTick = [this] {
        if (std::exchange(m_webSearchHeld, true))
            return;
        engine::runAfterDelivery([self = QPointer<FrmKf>(this)] {
            if (!self)
                return;
            self->m_webSearchHeld = false;
            // The tick is given the last suggestion member, which it can read and change.
            engine::timerWebSearchTick(self->m_lastSuggestion);
        });
    };
    // The update check receives its own timer, through which it can act on it.
    timer("TimConfirm").onTick = [this] { m_updateCheck.tick(timer("TimConfirm")); };
}

// ---- load, resize, unload

void FrmKf::load() {
    engine::RobotMemory& mem = engine::memory();
    // Set first, so engine calls made during loading already reach this window.
    engine::setKfHost(this);

    // These callbacks look the aero items up by name, so buildMenus must have run.
    GlassChecks checks{[this](bool c) { m_menuItems[kAeroOnControl]->setChecked(c); },
                       [this](bool c) { m_menuItems[kAeroOffControl]->setChecked(c); }};
    applyStoredSkin(mem.iniPath, checks);

    // Both frames share one place and only one shows at a time; switchFrame flips them later.
    setFramePos(m_frameSet);
    setFramePos(m_frameKF);
    m_frameKF->setVisible(true);
    m_frameSet->setVisible(false);
    ui::moveTwips(m_frameFenlei, 600, 720);
    addHtml("<font size=2 color=red>机器人全自动回复记录区</font><hr>");
    // Only the left edge moves, to 60 twips; the top stays as designed.
    ui::moveTwips(m_frametest, 60, ui::topTwips(m_frametest));
    resetFormSize();
    // Kept so the window procedure can be restored on unload, and so that hideEvent knows load has
    // run.
    m_ownHwnd = hwnd();
    shared::installShellHook(m_ownHwnd, engine::makeKfWndProc());
    shared::windowCommand(hwnd(), shared::WindowCode::TopMost);
    m_txtHistory->setPlainText(
        q(std::string(kCrLf) + kCrLf + kCrLf + kCrLf + "====机器人聊天记录显示区===").replace("\r\n", "\n"));

    const std::string page = paths::toNative(paths::programFolder() + "\\show.htm");
    // Without the file there is no page object, phrasePage() returns null, and the phrase feed and
    // page server are never attached.
    if (std::filesystem::exists(page)) {
        m_webPage = std::make_unique<html::WebPage>(m_web);
        // Each completed document rebuilds the phrase table with no type and no search key.
        m_webPage->onDocumentComplete([this](bool) { CreateTB("", ""); });
        m_phrasePanel->feed().attach(m_web->page());
        servePhrasePage(formWindow().controlHwnd("web"), m_web, m_webPage.get());
        m_webPage->navigate(QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString());
    }

    engine::buildConnString(paths::programFolder() + "\\answer.dll");
    fillCategoryList();
    showTaskbarBand();

    // The timers start last, after everything their handlers use exists.
    for (auto& [name, t] : m_timers)
        t->setEnabled(true);
}

void FrmKf::resizeEvent(QResizeEvent* event) {
    ui::Form::resizeEvent(event);
    // The base Form may resize before buildControls has made the bar, which is null until then.
    if (m_menuBar) {
        const int h = m_menuBar->sizeHint().height();
        m_menuBar->setGeometry(0, 0, width(), h);
        // The client never gets a negative height when the window is shorter than the menu bar.
        m_client->setGeometry(0, h, width(), std::max(0, height() - h));
    }
    onResize();
}

void FrmKf::changeEvent(QEvent* event) {
    ui::Form::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        onResize();
}

void FrmKf::onResize() {
    // resetFormSize resizes the window, which calls back here; m_inResize stops that loop. Nothing
    // runs once unloading has begun.
    if (m_inResize || m_unload != UnloadState::Loaded)
        return;
    m_inResize = true;
    // Restored: snapped back to the fixed size. Minimised while not running: hidden. Minimised
    // while running: restored, with one restore queued at a time.
    if (!isMinimized()) {
        resetFormSize();
    } else if (engine::memory().runState != 1) {
        // Hidden once the minimise has finished, so the desktop window follows.
        loop::post([self = QPointer<FrmKf>(this)] {
            if (self && self->isMinimized() && engine::memory().runState != 1)
                self->hide();
        });
    } else if (!m_restorePending) {
        // Undone once the minimise has finished, outside the event that reported it.
        m_restorePending = true;
        loop::post([self = QPointer<FrmKf>(this)] {
            if (self)
                self->onMinimisedWhileRunning();
        });
    }
    m_inResize = false;
}

void FrmKf::onMinimisedWhileRunning() {
    // Cleared first so that a later minimise can queue another restore.
    m_restorePending = false;
    loop::doEvents();
    showNormal();
    shared::windowCommand(hwnd(), shared::WindowCode::ShowNormal);
    desktop::bringWindowToTop(hwnd());
    desktop::setForegroundWindow(hwnd());
    // One warning at a time: a minimise while it is up (the idle lock minimises every window
    // every two seconds) only brings the window back. The box waits in a loop of its own, so it
    // opens once no reply road is under way: opened inside a road's wait, it would hold that
    // buyer's reply, and every buyer after, until the seller closes it.
    if (m_minimiseWarning)
        return;
    m_minimiseWarning = true;
    // Queued rather than shown here, so the box's own message loop never runs inside a reply under
    // way.
    engine::runWhenRobotIdle([self = QPointer<FrmKf>(this)] {
        if (!self || self->m_unload != UnloadState::Loaded)
            return;
        ui::msgBox(std::string("在全自动模式工作下，请勿最小化或关闭本窗口") + kCrLf + kCrLf +
                       "你可以先停止工作再执行关闭等操作",
                   desktop::MB_ICONHAND);
        // self is checked again because the box runs its own loop, during which the window may
        // have been destroyed.
        if (self)
            self->m_minimiseWarning = false;
    });
}

void FrmKf::closeEvent(QCloseEvent* event) {
    // Running means a first close is inside unloadSteps' waits, which pump the loop; Done means
    // the unload has already finished.
    switch (m_unload) {
    case UnloadState::Running:
        // A second close while the first is unloading: the first one finishes the unload.
        event->ignore();
        return;
    case UnloadState::Done:
        event->accept();
        return;
    case UnloadState::Loaded:
        break;
    }
    unloadSteps();
    event->accept();
    // The handler runs after the event is accepted, so it sees the window closing and may end the
    // program.
    finishUnload();
}

void FrmKf::hideEvent(QHideEvent* event) {
    ui::Form::hideEvent(event);
    // Hidden because its desktop window was destroyed without a close: unloaded all the same.
    if (m_unload == UnloadState::Loaded && m_ownHwnd != 0 && !formWindow().isLoaded()) {
        loop::post([self = QPointer<FrmKf>(this)] {
            if (!self || self->m_unload != UnloadState::Loaded)
                return;
            self->unloadSteps();
            self->finishUnload();
        });
    }
}

void FrmKf::unloadSteps() {
    // Set before the waits below, whose pumping can deliver a second close or hide; those see
    // Running and do not start another unload.
    m_unload = UnloadState::Running;
    // Nothing may type into a chat window while the program goes down.
    timer("TimerPaste").setEnabled(false);
    timer("Timer2").setEnabled(false);
    loop::waitPumping(100);
    shared::restoreWndProc(m_ownHwnd);
    loop::doEvents();
    loop::waitPumping(1000);

    // The other forms, the last loaded first; this window, the first loaded, is not visited.
    for (std::size_t i = ui::loadedForms().size(); i-- > 0;) {
        const auto forms = ui::loadedForms();
        if (i >= forms.size() || forms[i] == &formWindow())
            continue;
        // Skips any form named "FrmKf", not only this window's own.
        if (forms[i]->name() != "FrmKf")
            forms[i]->unload();
        loop::doEvents();
        loop::waitPumping(100);
    }
    // The band is no form of the Forms collection; it goes with them.
    if (m_tray)
        m_tray->unload();
    for (auto& [name, t] : m_timers)
        t->setEnabled(false);
    if (engine::kfHost() == this)
        engine::setKfHost(nullptr);
    m_unload = UnloadState::Done;
}

// The handler is moved out and the member cleared before the call, so it runs at most once, even
// if it ends the program or starts another unload.
void FrmKf::finishUnload() {
    if (!m_onUnloaded)
        return;
    // Once only, and the handler may end the program.
    auto handler = std::move(m_onUnloaded);
    m_onUnloaded = nullptr;
    handler();
}

bool FrmKf::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move) {
        // A dialog made top-most over the main window goes back to its design once moved off it.
        for (const QPointer<QWidget>& d : m_raisedDialogs) {
            if (d != watched)
                continue;
            if (ui::FormWindow* f = ui::FormWindow::of(d); f && f->widget() == d)
                if (!overlap(f->outerRect(), formWindow().outerRect()))
                    keepAboveMain(*f, false);
            break;
        }
        return ui::Form::eventFilter(watched, event);
    }
    if (watched == m_txtKeyTest && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            testKeyWord();
        // Returning false lets the key go on to the line edit as usual.
        return false;
    }
    // Any mouse move reaching the filter ends here; over a Label2 it also sets the mode tooltip
    // first.
    if (event->type() == QEvent::MouseMove) {
        for (QLabel* l : m_label2)
            if (watched == l)
                l->setToolTip(QStringLiteral("请选择客服工作模式"));
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A click: the left button let go over the label it was pressed on.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* target = qobject_cast<QWidget*>(watched);
        // A press that slides off the label before release does not count, and neither does any
        // button but the left.
        if (mouse->button() != Qt::LeftButton || !target ||
            !target->rect().contains(mouse->position().toPoint()))
            return ui::Form::eventFilter(watched, event);
        for (int i = 0; i < 3; ++i) {
            if (watched == m_labMode1[i]) {
                // The option is checked under the guard so that its toggled signal does not switch
                // a second time; setWorkMode is called directly instead, with the other panel's
                // button as the twin.
                selectOption(m_option1[i], true);
                setWorkMode(i, m_option1[i], m_option2[i]);
            } else if (watched == m_labMode2[i]) {
                selectOption(m_option2[i], true);
                setWorkMode(i, m_option2[i], m_option1[i]);
            }
        }
    }
    return ui::Form::eventFilter(watched, event);
}

// ---- work modes

void FrmKf::selectOption(QRadioButton* option, bool checked) {
    // A counter rather than a flag, so nested guarded calls (setWorkMode is reached from inside
    // onOptionToggled) keep it raised until the outermost call ends.
    ++m_optionGuard;
    option->setChecked(checked);
    --m_optionGuard;
}

void FrmKf::onOptionToggled(int index, bool firstPanel, bool checked) {
    // The button losing its check also signals toggled; only the newly checked one acts.
    if (!checked || m_optionGuard > 0)
        return;
    // A choice by mouse or keyboard; the click that may follow must not switch again.
    QRadioButton* clicked = firstPanel ? m_option1[index] : m_option2[index];
    // Qt signals toggled before clicked for one mouse click, so the click is recognised and
    // skipped. The posted reset clears the mark when no click follows, as with a keyboard choice.
    m_toggledByUser = clicked;
    loop::post([self = QPointer<FrmKf>(this), clicked] {
        if (self && self->m_toggledByUser == clicked)
            self->m_toggledByUser = nullptr;
    });
    setWorkMode(index, clicked, firstPanel ? m_option2[index] : m_option1[index]);
}

void FrmKf::onOptionClicked(int index, bool firstPanel) {
    QRadioButton* clicked = firstPanel ? m_option1[index] : m_option2[index];
    if (m_toggledByUser == clicked) {
        m_toggledByUser = nullptr;
        return;
    }
    // A click on the option already chosen.
    setWorkMode(index, clicked, firstPanel ? m_option2[index] : m_option1[index]);
}

void FrmKf::setWorkMode(int index, QRadioButton* clicked, QRadioButton* twin) {
    engine::RobotMemory& mem = engine::memory();
    // Modes 0 and 1 are refused while the robot runs, and both panels go back to showing
    // full-auto.
    if ((index == 0 || index == 1) && mem.runState == 1) {
        ui::msgBox("当前正在执行全自动模式，请先停止工作");
        selectOption(m_option1[2], true);
        selectOption(m_option2[2], true);
        return;
    }
    // Modes 0 and 1 show the phrase panel; mode 2 shows the full-auto panel.
    switchFrame(index != 2);
    if (clicked && twin)
        selectOption(twin, clicked->isChecked());
    // Read before workMode is overwritten: only a change into mode 2 from another mode while
    // running answers waiting chats. Choosing 2 again does nothing more.
    const bool startsAnswering = index == 2 && mem.workMode != 2 && mem.runState == 1;
    mem.workMode = static_cast<std::int16_t>(index);
    // The load's choice keeps the labels' design colours and shows no toast.
    if (m_designChoice)
        return;
    for (int i = 0; i < 3; ++i) {
        showModeChosen(m_labMode1[i], i == index);
        showModeChosen(m_labMode2[i], i == index);
    }
    showToast(modeToast(index));
    // The robot works in the mode chosen (suggestions, or answers once started): its knowledge
    // index is loaded now rather than while the first buyer waits.
    engine::prepareKnowledgeIndex();
    // A start remembered in the settings: the robot answers from now on, the chats that wait too.
    if (startsAnswering)
        engine::answerWaitingChats();
}

void FrmKf::switchFrame(bool flag) {
    m_frameKF->setVisible(flag);
    m_frameSet->setVisible(!flag);
}

void FrmKf::setFramePos(QWidget* frame) {
    ui::placeTwips(frame, 120, 10, 4095, 6495);
}

void FrmKf::resetFormSize() {
    formWindow().setOuterSizeTwips(kFormWidthTwips, kFormHeightTwips);
}

// ---- start, stop, top-most, hints

void FrmKf::cmdStartClick() {
    const std::string name = m_txtMyName->text().toStdString();
    if (name.empty() || name == kAccountPlaceholder) {
        ui::msgBox(std::string("请绑定正确的卖家账号作为机器人客服") + kCrLf + kCrLf +
                   "提示：在菜单栏里--参数配置");
        return;
    }
    // Start does nothing outside full-auto mode (2).
    if (engine::memory().workMode != 2)
        return;
    // The window stops being top-most first, because while running mnu41Click refuses to make it
    // top-most.
    mnu41Click(1);
    engine::setRunState(1);
    engine::prepareKnowledgeIndex();
    // The chats that opened while the robot did not work wait for their answer too.
    engine::answerWaitingChats();
}

void FrmKf::cmdStopClick() {
    engine::setRunState(0);
}

void FrmKf::onRunStateChanged(std::int16_t state) {
    m_cmdStart->setEnabled(state != 1);
    m_cmdStop->setEnabled(state == 1);
}

// Top-most is refused while running; otherwise the two marks are set exclusively and the window
// follows.
void FrmKf::mnu41Click(int index) {
    if (index == 0 && engine::memory().runState == 1) {
        ui::msgBox("全自动模式下，本窗口不能置顶,请先停止工作", desktop::MB_ICONHAND);
        return;
    }
    menuItem(ui::arrayName("mnu41", index))->setChecked(true);
    menuItem(ui::arrayName("mnu41", 1 - index))->setChecked(false);
    shared::windowCommand(hwnd(), index == 0 ? shared::WindowCode::TopMost : shared::WindowCode::NotTopMost);
}

void FrmKf::command1Click() {
    ui::msgBox(std::string("使用全自动模式，请确定已经取消客服工作台模式") + kCrLf + kCrLf +
               "取消方式---进入旺旺系统设置-->" + kCrLf + kCrLf +
               "客服设置-->客服设置-->别勾上（启用客服工作台模式）");
}

void FrmKf::testKeyWord() {
    engine::RobotMemory& mem = engine::memory();
    // The engine sees -1 while a test runs; every return path sets it back to 0.
    mem.keywordTestActive = -1;
    const std::string key = m_txtKeyTest->text().toStdString();
    if (key.empty()) {
        m_txtTestResult->setPlainText(QStringLiteral("请输入关键字测试"));
        m_txtKeyTest->setFocus();
        mem.keywordTestActive = 0;
        return;
    }
    std::int16_t found = 0;
    std::string answer = engine::findAnswer(key, found);
    const bool haveRandom = !mem.randomReplies.empty();
    // With no match and random replies available, the answer becomes the hint plus a random reply.
    // A match whose answer is blank after trimming gets a random reply with the hint after it
    // instead. The hint text is not blank, so after the first case the second cannot also fire.
    if (found == 0 && haveRandom)
        answer = std::string("(提示：没匹配到，机器人随机说：)") + kCrLf + kCrLf + engine::drawRandomReply();
    if (text::trim(answer).empty() && haveRandom)
        answer = engine::drawRandomReply() + kCrLf + "(提示：没匹配到，机器人随机回复)";
    m_txtTestResult->setPlainText(q(answer).replace("\r\n", "\n"));
    mem.keywordTestActive = 0;
}

// ---- the phrase page, the taskbar band and the launchers

void FrmKf::CreateTB(const std::string& aType, const std::string& searchKeyStr) {
    m_phrasePanel->CreateTB(aType, searchKeyStr);
}

html::Page* FrmKf::phrasePage() {
    return m_webPage.get();
}

void FrmKf::fillCategoryList() {
    m_phrasePanel->fillCategoryList();
}

bool FrmKf::openPhraseManager(std::int64_t id, const std::string& text, const std::string& type) {
    // False when no manager form can be had; otherwise its three fields are filled and it is
    // docked 5 twips from the main window.
    QWidget* manager = m_phraseManagerForm ? m_phraseManagerForm() : nullptr;
    if (!manager)
        return false;
    dialogs::FormControls controls(manager);
    controls.setText("txtId", std::to_string(id));
    controls.setText("txtEdit", text);
    controls.setText("TxtEditkey", type);
    dockBeside(manager, 5);
    return true;
}

void FrmKf::showTaskbarBand() {
    // Made once at load; unloadSteps unloads it with the forms.
    m_tray = std::make_unique<frmTray>(*this);
}

void FrmKf::openWeb(const std::string& url) {
    mainwindow::openWeb(url);
}

void FrmKf::showZhongCP() {
    const desktop::Hwnd h = desktop::findWindow(std::nullopt, std::string(kRatingCheckerCaption));
    // A window with the caption counts only when its class is the program's own main class; it is
    // restored rather than started again.
    if (h != 0 && shared::getClassText(h) == engine::kMainClass) {
        shared::windowCommand(h, shared::WindowCode::ShowNormal);
        return;
    }
    mainwindow::startTool("\\qzn.exe", "中差评工具");
}

// Worked example: main left 1000 and width 4000 give mainRight 5000, and a gap of 10 gives left
// 5010. A dialog 3000 wide would reach 8010, past a work area ending at 7000. On the left it would
// start at 1000 − 10 − 3000 = −2010, before the area's left of 0. It is therefore placed at max(0,
// 7000 − 3000) = 4000, over the main window.
void FrmKf::dockBeside(QWidget* dialog, int gapTwips) {
    if (!dialog)
        return;
    // A dialog minimised (by the seller, or by the idle lock) comes back first: its size and place
    // are those of its normal window, and show() alone would leave it minimised.
    if (dialog->isMinimized())
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
    // A FormWindow whose widget is not this dialog belongs to another form and is not used; sizes
    // then come from the frame geometry.
    ui::FormWindow* f = ui::FormWindow::of(dialog);
    if (f && f->widget() != dialog)
        f = nullptr;
    const int width = f ? f->widthTwips() : ui::pixelsToTwips(dialog->frameGeometry().width());
    const int height = f ? f->heightTwips() : ui::pixelsToTwips(dialog->frameGeometry().height());
    const int mainLeft = formWindow().leftTwips();
    const int mainTop = formWindow().topTwips();
    const int mainRight = mainLeft + formWindow().widthTwips();
    const desktop::Rect area = desktop::workArea();
    const int areaLeft = ui::pixelsToTwips(area.left);
    const int areaTop = ui::pixelsToTwips(area.top);
    const int areaRight = ui::pixelsToTwips(area.right);
    const int areaBottom = ui::pixelsToTwips(area.bottom);

    // Right of the main window where the work area has room for it, else on its left where
    // that has room; where neither has, as near to the right place as the work area allows,
    // over the main window. Never partly off the work area, so every control can be reached.
    int left = mainRight + gapTwips;
    if (left + width > areaRight) {
        if (const int onLeft = mainLeft - gapTwips - width; onLeft >= areaLeft)
            left = onLeft;
        else
            left = std::max(areaLeft, areaRight - width);
    }
    // The dialog starts level with the main window's top, moves up only as far as needed to end
    // above the work area's bottom, and never goes above its top.
    const int top = std::max(areaTop, std::min(mainTop, areaBottom - height));
    if (f)
        f->moveTwips(left, top);
    else
        dialog->move(ui::twipsToPixels(left), ui::twipsToPixels(top));
    if (f)
        keepAboveMain(*f, overlap(f->outerRect(), formWindow().outerRect()));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (f)
        desktop::bringWindowToTop(f->hwnd());
}

void FrmKf::keepAboveMain(ui::FormWindow& dialog, bool overMain) {
    // Destroyed dialogs drop out of the list first, so only live ones are compared.
    std::erase_if(m_raisedDialogs, [](const QPointer<QWidget>& w) { return w.isNull(); });
    QWidget* widget = dialog.widget();
    const auto raised = std::find(m_raisedDialogs.begin(), m_raisedDialogs.end(), widget);
    // Only dialogs raised here are tracked, and only those are lowered again; a dialog top-most by
    // its own design is never touched.
    if (overMain && formWindow().isTopmost()) {
        // Under the top-most main window it would hide what it overlaps: top-most itself while
        // they overlap. A dialog top-most by its design stays as it is.
        if (raised == m_raisedDialogs.end() && !dialog.isTopmost()) {
            dialog.setTopmost(true);
            m_raisedDialogs.emplace_back(widget);
            widget->installEventFilter(this);
        }
    } else if (raised != m_raisedDialogs.end()) {
        m_raisedDialogs.erase(raised);
        widget->removeEventFilter(this);
        dialog.setTopmost(false);
    }
}

// ---- KfHost

std::string FrmKf::myName() const {
    return m_txtMyName->text().toStdString();
}

void FrmKf::setMyName(const std::string& text) {
    m_txtMyName->setText(q(text));
}

void FrmKf::appendHistory(const std::string& text) {
    appendToBox(m_txtHistory, text);
    // The cursor and scroll bar move to the end so the newest line of the visible history shows.
    m_txtHistory->moveCursor(QTextCursor::End);
    m_txtHistory->verticalScrollBar()->setValue(m_txtHistory->verticalScrollBar()->maximum());
}

std::string FrmKf::historyText() const {
    // Read back with Windows line breaks, as the engine writes them.
    return m_txtHistory->toPlainText().replace("\n", "\r\n").toStdString();
}

void FrmKf::appendFail(const std::string& text) {
    appendToBox(m_txtFail, text);
}

std::string FrmKf::failText() const {
    return m_txtFail->toPlainText().replace("\n", "\r\n").toStdString();
}

void FrmKf::setTempText(const std::string& text) {
    m_txtTemp->setText(q(text));
}

std::string FrmKf::tempText() const {
    return m_txtTemp->text().toStdString();
}

lumo::DLumo* FrmKf::Lumo1() const {
    // Null whenever the chat display could not be created at build time.
    return m_lumoWidget ? m_lumo : nullptr;
}

void FrmKf::addHtml(const std::string& html) {
    if (lumo::DLumo* l = Lumo1())
        l->AddHTML(html);
}

void FrmKf::startTimer2() {
    timer("Timer2").setEnabled(true);
}

void FrmKf::stopTimer2() {
    timer("Timer2").setEnabled(false);
}

bool FrmKf::timer2Enabled() const {
    return timer("Timer2").enabled();
}

bool FrmKf::isVisible() const {
    return QWidget::isVisible();
}

QAction* FrmKf::menuItem(const std::string& name) const {
    // Null for a name no menu item was filed under.
    auto it = m_menuItems.find(name);
    return it == m_menuItems.end() ? nullptr : it->second;
}

LoopTimer& FrmKf::timer(const std::string& name) {
    // at() throws std::out_of_range for a name buildTimers did not create.
    return *m_timers.at(name);
}

const LoopTimer& FrmKf::timer(const std::string& name) const {
    return *m_timers.at(name);
}

} // namespace qzn::mainwindow
