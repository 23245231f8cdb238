#pragma once
// The common controls' report-style list view: one header per column, rows of texts (column 0
// is the item's text, the others its sub-items), single selection, and the control's own sort
// state (the sorting switch, the sort key and the sort order). While the switch is off the rows
// stay in the order they were added; switching it on, or changing the key or the order while it
// is on, sorts them by the texts of the key column (a text comparison, case-insensitive and
// stable). Columns and the list carry a tag text, as the original's controls do.
//
// On the desktop it is a child window of class "ListView20WndClass" that answers the list-view
// messages (Messages.h) and takes mouse messages at list coordinates, the header included, so a
// program can drive it like the other controls. The model holds plain texts, so a list of a
// hundred thousand rows fills and sorts without one widget per row.

#include <QColor>
#include <QEvent>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace qzn::ui {

class ListModel;

class ListView : public QTreeView {
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    // Columns (0-based here; the forms' ColumnHeaders count from 1).
    int columnCount() const;
    // Appends a column; its tag starts as the caption. The result is its index.
    int addColumn(const QString& caption, int widthTwips);
    QString columnCaption(int column) const;
    void setColumnCaption(int column, const QString& caption);
    QString columnTag(int column) const;
    void setColumnTag(int column, const QString& tag);

    // The list's own tag.
    const QString& tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    // Rows in display order.
    int rowCount() const;
    void clearRows();
    // Adds a row (missing texts are empty, extra ones dropped); while sorting is on it takes its
    // place in the order. The result is its display position.
    int addRow(std::vector<QString> texts);
    // Adds many rows at once (one model reset): the fast path of a fill.
    void addRows(std::vector<std::vector<QString>> rows);
    // Empty text outside the rows and columns.
    QString text(int row, int column) const;
    void setText(int row, int column, const QString& text);
    // Sets one column of every row from a function of the display position, in one update.
    void setColumnTexts(int column, const std::function<QString(int row)>& textOf);
    void removeRow(int row);

    // Check boxes in front of the rows (off at first); a fill's rows start unchecked.
    void setCheckable(bool on);
    bool isCheckable() const;
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    // A row's text colour (an invalid colour: the list's own) until the row goes.
    void setRowForeground(int row, const QColor& colour);
    QColor rowForeground(int row) const;

    // Single selection: the selected row's display position, -1 when none.
    int selectedRow() const;
    // Selects the row (and makes it current); an index outside the rows clears the selection.
    void selectRow(int row);

    // Sort state.
    bool sorted() const { return m_sorted; }
    void setSorted(bool on);
    int sortKey() const { return m_sortKey; }
    void setSortKey(int column);
    // 0 ascending, 1 descending.
    int sortOrder() const { return m_sortOrder; }
    void setSortOrder(int order);

    // Events of the form's handlers: ColumnClick (0-based column), Click (left button released
    // over the list's rows area) and MouseUp (any button).
    std::function<void(int column)> onColumnClick;
    std::function<void()> onClick;
    std::function<void(Qt::MouseButton button, QPoint pos)> onMouseUp;

    // A mouse message at list coordinates, delivered to the header or to the rows area below it.
    void deliverMouse(QEvent::Type type, Qt::MouseButton button, QPoint listPos);
    // A row's rectangle in list coordinates (empty when the row is outside the list or scrolled
    // out of sight); a column header's rectangle likewise.
    QRect rowRect(int row) const;
    QRect headerRect(int column) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applySort();
    void syncWidths();

    ListModel* m_model;
    QString m_tag;
    std::vector<int> m_widthsTwips;
    bool m_sorted = false;
    int m_sortKey = 0;
    int m_sortOrder = 0;
};

} // namespace qzn::ui
