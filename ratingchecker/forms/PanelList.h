#pragma once
// The panel's grouped list Picasa as the rating checker uses it: the list control with the
// panel's property values, its three pictures, its two headers and the hint item.

#include "ratingchecker/app/RatingList.h"

#include <QImage>

#include <memory>
#include <vector>

class QWidget;

namespace qzn::rating {

class PanelList : public RatingList {
public:
    explicit PanelList(QWidget* parent);
    ~PanelList() override;

    QWidget* widget() const;
    // InitializeListBox, the pictures, the two headers, the hint item, RedrawAll.
    void initialize(const std::vector<QImage>& pictures);

    std::string headerText(int index) const override;
    void setHeaderText(int index, const std::string& text) override;
    int itemCount(int headerIndex) const override;
    std::string itemText(int relative, int index) const override;
    void addItem(int headerIndex, const std::string& text, int picture = -1) override;
    void removeItem(int relative, int index) override;
    void redrawAll() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qzn::rating
