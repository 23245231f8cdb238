#include "ratingchecker/forms/PanelList.h"

#include "ratingchecker/app/ModRating.h"

#include <QWidget>

namespace qzn::rating {

struct PanelList::Impl {
    QWidget* widget = nullptr;
    RatingListData data;
};

PanelList::PanelList(QWidget* parent) : m_impl(std::make_unique<Impl>()) {
    m_impl->widget = new QWidget(parent);
}

PanelList::~PanelList() = default;

QWidget* PanelList::widget() const {
    return m_impl->widget;
}

void PanelList::initialize(const std::vector<QImage>& /*pictures*/) {
    m_impl->data = RatingListData();
    m_impl->data.addHeader(kHeaderTemplate0);
    m_impl->data.addHeader(kHeaderTemplate1);
    m_impl->data.addItem(0, kHintItem, 0);
    redrawAll();
}

std::string PanelList::headerText(int index) const {
    return m_impl->data.headerText(index);
}
void PanelList::setHeaderText(int index, const std::string& text) {
    m_impl->data.setHeaderText(index, text);
}
int PanelList::itemCount(int headerIndex) const {
    return m_impl->data.itemCount(headerIndex);
}
std::string PanelList::itemText(int relative, int index) const {
    return m_impl->data.itemText(relative, index);
}
void PanelList::addItem(int headerIndex, const std::string& text, int picture) {
    m_impl->data.addItem(headerIndex, text, picture);
}
void PanelList::removeItem(int relative, int index) {
    m_impl->data.removeItem(relative, index);
}
void PanelList::redrawAll() {
    m_impl->data.redrawAll();
    m_impl->widget->update();
}

} // namespace qzn::rating
