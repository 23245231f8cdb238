#include "ratingchecker/app/RatingList.h"

#include "ratingchecker/app/ModRating.h"

namespace qzn::rating {

void clearGroup(RatingList& list, int headerIndex) {
    if (headerIndex < 0)
        return;
    for (int i = list.itemCount(headerIndex) - 1; i >= 0; --i)
        list.removeItem(headerIndex, i);
}

void resetHeaders(RatingList& list) {
    list.setHeaderText(0, kHeaderTemplate0);
    list.setHeaderText(1, kHeaderTemplate1);
}

void fillHeaderNames(std::string_view buyer, std::string_view /*seller*/, RatingList& list) {
    list.setHeaderText(0, fillTemplate(kHeaderTemplate0, "num", buyer));
    list.setHeaderText(1, fillTemplate(kHeaderTemplate1, "num", buyer));
}

std::vector<std::string> groupLines(const RatingList& list, int headerIndex) {
    std::vector<std::string> lines;
    const int n = list.itemCount(headerIndex);
    for (int i = 0; i < n; ++i)
        lines.push_back(list.itemText(headerIndex, i));
    return lines;
}

} // namespace qzn::rating

namespace qzn::rating {

std::string RatingListData::headerText(int index) const {
    return valid(index) ? m_groups[index].text : std::string();
}

void RatingListData::setHeaderText(int index, const std::string& text) {
    if (valid(index))
        m_groups[index].text = text;
}

int RatingListData::itemCount(int headerIndex) const {
    if (headerIndex == -1)
        return static_cast<int>(m_top.size());
    if (headerIndex >= static_cast<int>(m_groups.size()))
        return -1;
    return valid(headerIndex) ? static_cast<int>(m_groups[headerIndex].items.size()) : 0;
}

std::string RatingListData::itemText(int relative, int index) const {
    const auto& items = relative == -1 ? m_top : valid(relative) ? m_groups[relative].items : m_top;
    return index >= 0 && index < static_cast<int>(items.size()) ? items[index] : std::string();
}

void RatingListData::addItem(int headerIndex, const std::string& text, int /*picture*/) {
    if (valid(headerIndex))
        m_groups[headerIndex].items.push_back(text);
    else
        m_top.push_back(text);
}

void RatingListData::removeItem(int relative, int index) {
    auto& items = relative == -1 ? m_top : valid(relative) ? m_groups[relative].items : m_top;
    if (index >= 0 && index < static_cast<int>(items.size()))
        items.erase(items.begin() + index);
}

} // namespace qzn::rating
