#pragma once
// The chat display control: a widget whose borderless inner window holds the browser that
// shows the conversation log. The host appends HTML fragments; a right click offers copy.

#include "chatdisplay/DLumo.h"

#include <QWidget>

namespace qzn::lumo {

class LumoHtmlDlg;

class LumoCtrl : public QWidget, public DLumo {
    Q_OBJECT
public:
    explicit LumoCtrl(QWidget* parent = nullptr);
    ~LumoCtrl() override;

    QWidget* widget() override { return this; }

    std::int32_t BoderWidth() const override { return m_boderWidth; }
    void setBoderWidth(std::int32_t value) override { m_boderWidth = value; }
    bool WithScroll() const override { return m_withScroll; }
    void setWithScroll(bool value) override { m_withScroll = value; }
    std::string sTempURL() const override { return m_sTempURL; }
    void setsTempURL(const std::string& value) override { m_sTempURL = value; }

    void Navi(const std::string& url) override;
    void AddSysMsgText(const std::string& sMsg) override { AddHTML(sMsg); }
    void AddHTML(const std::string& sMsg) override;

    std::optional<std::string> logHtml(int timeoutMs = kLogReadTimeoutMs) override;
    std::optional<std::string> logText(int timeoutMs = kLogReadTimeoutMs) override;
    LogCounts logCounts() const override;

    DispResult invoke(int dispId, DispKind kind, const std::vector<DispValue>& args) override;
    void setClipboardWriter(std::function<void(const std::string&)> writer) override;

    LumoHtmlDlg* htmlDlg() const { return m_htmlDlg; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The right button, pressed or double-clicked anywhere over the control, opens the copy menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showContextMenu();
    void onEditCopy();

    std::int32_t m_boderWidth = 0;
    // Scroll bars show unless the host hides them, so the seller can scroll back through the log.
    bool m_withScroll = true;
    std::string m_sTempURL;
    LumoHtmlDlg* m_htmlDlg = nullptr;
};

} // namespace qzn::lumo
