#pragma once
// What the rating checker does with its grouped list: the members of the list control it calls,
// and the procedures it builds on them for the two groups and their headers.

#include <string>
#include <string_view>
#include <vector>

namespace qzn::rating {

class RatingList {
public:
    virtual ~RatingList() = default;
    // The header's caption; empty for an index outside the headers.
    virtual std::string headerText(int index) const = 0;
    virtual void setHeaderText(int index, const std::string& text) = 0;
    // -1 for the top list, a header index for its group: the number of items; -1 for an index
    // beyond the last header.
    virtual int itemCount(int headerIndex) const = 0;
    virtual std::string itemText(int relative, int index) const = 0;
    // Appends an item to the header's group (picture -1: none).
    virtual void addItem(int headerIndex, const std::string& text, int picture = -1) = 0;
    virtual void removeItem(int relative, int index) = 0;
    virtual void redrawAll() = 0;
};

// Removes every item of the header's group, the last first; an index that does not exist
// changes nothing.
void clearGroup(RatingList& list, int headerIndex);
// Both headers back to their templates.
void resetHeaders(RatingList& list);
// Both templates with "[name]" filled with the buyer; "{num}" stays.
void fillHeaderNames(std::string_view buyer, std::string_view seller, RatingList& list);
// The items of a group, in order.
std::vector<std::string> groupLines(const RatingList& list, int headerIndex);

} // namespace qzn::rating

namespace qzn::rating {

// The list's headers and items as plain data, for code that has no list control at hand.
class RatingListData : public RatingList {
public:
    struct Group {
        std::string text;
        std::vector<std::string> items;
    };
    void addHeader(const std::string& text) { m_groups.push_back({text, {}}); }
    std::string headerText(int index) const override;
    void setHeaderText(int index, const std::string& text) override;
    int itemCount(int headerIndex) const override;
    std::string itemText(int relative, int index) const override;
    void addItem(int headerIndex, const std::string& text, int picture = -1) override;
    void removeItem(int relative, int index) override;
    void redrawAll() override { ++m_redraws; }
    int redraws() const { return m_redraws; }

private:
    bool valid(int h) const { return h >= 0 && h < static_cast<int>(m_groups.size()); }
    std::vector<Group> m_groups;
    std::vector<std::string> m_top;
    int m_redraws = 0;
};

} // namespace qzn::rating
