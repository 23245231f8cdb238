#pragma once
// The pop-up toast: one message in red that rises from the bottom right corner of the work
// area, stands for the rest of five seconds and unloads itself. It never takes the keyboard
// focus, so the robot's paste and send keys keep going to the chat window. The rating checker
// carries its own copy with other design values.

#include "platform/ui/Form.h"

#include <cstdint>
#include <string>

class QLabel;

namespace qzn::mainwindow {

// Sizes in twips, colours &HBBGGRR, as the form was designed.
struct ToastDesign {
    std::string caption;
    bool sizable = true; // sizable tool window; else fixed tool window
    int clientWidth = 0;
    int clientHeight = 0;
    int labelLeft = 0;
    int labelTop = 0;
    int labelWidth = 0;
    int labelHeight = 0;
    std::string labelText = "消息内容";
    std::uint32_t labelColour = 0x000000FF; // red
    std::string fontName = "宋体";
    int fontPoints = 9;
    int tickMs = 100;    // Timer1
    int riseStep = 100;  // twips per tick
    int bottomGap = 400; // twips between the risen toast and the work area's bottom
    int lifeTicks = 50;  // ticks from load to unload

    static ToastDesign assistant();
    static ToastDesign ratingChecker();
};

class frmMSG : public ui::Form {
    Q_OBJECT
public:
    explicit frmMSG(ToastDesign design = ToastDesign::assistant(), QWidget* parent = nullptr);
    ~frmMSG() override;

    // Sets the label's text, loading the form first when it is not loaded.
    void setMessage(const std::string& text);
    // Shows the form, not modal, without taking the focus.
    void showToast();

    QLabel* LabMSG() const { return m_labMSG; }
    const ToastDesign& design() const { return m_design; }
    bool isLoaded() const { return m_loaded; }
    int toastSlide() const { return m_toastSlide; }
    int toastTicks() const { return m_toastTicks; }
    // The form's outer corner in twips, as the load and the ticks set it.
    int leftTwips() const { return m_left; }
    int topTwips() const { return m_top; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void unload();
    void tick();
    void resetState();

    ToastDesign m_design;
    QLabel* m_labMSG = nullptr;
    bool m_loaded = false;
    std::int64_t m_timer1 = 0;
    std::int16_t m_toastSlide = 0;
    std::int16_t m_toastTicks = 0;
    int m_left = 0;
    int m_top = 0;
};

// The program's toast form, created with the design set before its first use.
void setToastDesign(const ToastDesign& design);
frmMSG& toastForm();
// What every caller does: the label gets the text, then the form shows.
void showToast(const std::string& text);

} // namespace qzn::mainwindow
