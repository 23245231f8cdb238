/*
 * Wraps a pcsListBox behind the RatingList interface, so the rating code works only with
 * std::string text and indexes. The constructor creates the list as a child of the given widget
 * and sets its colours, fonts and spacing. initialize must be called afterwards: it resets the
 * list, loads the pictures in order, adds the two headers and puts the hint item under header 0.
 * Impl keeps only a raw pointer, and PanelList never deletes the widget; Qt deletes it with its
 * parent.
 */
#include "ratingchecker/forms/PanelList.h"

#include "ratingchecker/app/ModRating.h"
#include "ratingchecker/controls/pcsListBox.h"

#include <QFont>

namespace qzn::rating {

namespace {

// Header fonts are bold and item fonts are not; all of them are 9 point, so changing the size here
// changes every font in the list.
QFont songti(bool bold) {
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    font.setBold(bold);
    return font;
}

// Converts from UTF-8, which matches the fromUtf8 used for the header and hint constants.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

struct PanelList::Impl {
    pcsListBox* list = nullptr;
};

// Only the look is set here; the list stays empty until initialize runs.
PanelList::PanelList(QWidget* parent) : m_impl(std::make_unique<Impl>()) {
    auto* list = new pcsListBox(parent);
    // The panel's property values.
    list->setBackColor(0xE8E8E8);
    list->setHeaderFont(songti(true));
    list->setHeaderExpandFont(songti(true));
    list->setHeaderForeColor(0x4D4D4D);
    list->setHeaderExpandForeColor(0x4D4D4D);
    list->setHeaderOpacity(255);
    list->setMaxHeaderPin(4);
    list->setItemFont(songti(false));
    list->setItemSelFont(songti(false));
    list->setItemHeight(20);
    list->setItemBackColor(0xF3F3F3);
    list->setItemForeColor(0x737373);
    list->setItemSelBackColor(0x8B6425);
    list->setItemSelForeColor(0xFFFFFF);
    list->setItemOpacity(255);
    list->setItemSpacing(25);
    list->setSeparatorColor(0xD3D3D3);
    list->setSeparatorSpacing(30);
    list->setAutoSpacingSeparator(true);
    list->setAutoRedraw(true);
    m_impl->list = list;
}

PanelList::~PanelList() = default;

QWidget* PanelList::widget() const {
    return m_impl->list;
}

void PanelList::initialize(const std::vector<QImage>& pictures) {
    pcsListBox& list = *m_impl->list;
    // Resets the list before anything is added, so calling initialize again starts over instead of
    // adding to what is there.
    list.InitializeListBox();
    for (const QImage& picture : pictures)
        list.AddImage(picture);
    list.AddHeader(QString::fromUtf8(kHeaderKey0), QString::fromUtf8(kHeaderTemplate0));
    list.AddHeader(QString::fromUtf8(kHeaderKey1), QString::fromUtf8(kHeaderTemplate1));
    // Picture index 0 is the first image added above, so the pictures must be loaded before this
    // item is added.
    list.AddItem(0, QString::fromUtf8(kHintItem), 0);
    list.RedrawAll();
}

std::string PanelList::headerText(int index) const {
    // An index with no header yields an empty string rather than a failure; itemText below does
    // the same.
    return m_impl->list->HeaderText(index).value_or(QString()).toStdString();
}
void PanelList::setHeaderText(int index, const std::string& text) {
    m_impl->list->setHeaderText(index, q(text));
}
int PanelList::itemCount(int headerIndex) const {
    return m_impl->list->ItemCount(headerIndex);
}
std::string PanelList::itemText(int relative, int index) const {
    return m_impl->list->ItemText(relative, index).value_or(QString()).toStdString();
}
void PanelList::addItem(int headerIndex, const std::string& text, int picture) {
    m_impl->list->AddItem(headerIndex, q(text), picture);
}
void PanelList::removeItem(int relative, int index) {
    m_impl->list->RemoveItem(relative, index);
}
void PanelList::redrawAll() {
    m_impl->list->RedrawAll();
}

} // namespace qzn::rating
