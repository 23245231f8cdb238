#include "platform/ui/ListView.h"

#include "platform/skin/TextColours.h"
#include "platform/ui/Twips.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>

namespace qzn::ui {

// Rows of texts in display order; each row keeps a serial so that the selection follows it
// through a sort.
class ListModel : public QAbstractTableModel {
public:
    struct Column {
        QString caption;
        QString tag;
    };
    struct Row {
        std::vector<QString> texts;
        std::uint64_t serial = 0;
        bool checked = false;
        QColor foreground; // invalid: the list's own text colour
    };

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const Row& row = rows[static_cast<std::size_t>(index.row())];
        if (role == Qt::CheckStateRole && checkable && index.column() == 0)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ForegroundRole && row.foreground.isValid())
            return row.foreground;
        if (role == Qt::ToolTipRole) {
            // A tip that looks like markup would be drawn as such: it is shown as plain text.
            const QString tip = text(index.row(), index.column());
            return Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal) : tip;
        }
        if (role != Qt::DisplayRole)
            return {};
        return text(index.row(), index.column());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (checkable && index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole || !checkable || index.column() != 0)
            return false;
        rows[static_cast<std::size_t>(index.row())].checked = value.toInt() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    void rowChanged(int row) {
        emit dataChanged(index(row, 0), index(row, static_cast<int>(columns.size()) - 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= static_cast<int>(columns.size()))
            return {};
        return columns[static_cast<std::size_t>(section)].caption;
    }

    QString text(int row, int column) const {
        if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0)
            return {};
        const auto& texts = rows[static_cast<std::size_t>(row)].texts;
        return column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)] : QString();
    }
    Row makeRow(std::vector<QString> texts) {
        texts.resize(columns.size());
        return {std::move(texts), ++nextSerial, false, {}};
    }
    void headerChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }
    void reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    void insertAt(int pos, Row row) {
        beginInsertRows({}, pos, pos);
        rows.insert(rows.begin() + pos, std::move(row));
        endInsertRows();
    }
    void appendColumn(Column column) {
        const int at = static_cast<int>(columns.size());
        beginInsertColumns({}, at, at);
        columns.push_back(std::move(column));
        for (Row& r : rows)
            r.texts.resize(columns.size());
        endInsertColumns();
    }
    void eraseRow(int row) {
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
    }
    void cellChanged(int row, int column) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i, {Qt::DisplayRole});
    }
    void columnChanged(int column) {
        if (!rows.empty())
            emit dataChanged(index(0, column), index(static_cast<int>(rows.size()) - 1, column),
                             {Qt::DisplayRole});
    }

    std::vector<Column> columns;
    std::vector<Row> rows;
    bool checkable = false;
    std::uint64_t nextSerial = 0;
};

namespace {

// The first column with its check box: the style keeps a margin on both sides of the check and
// of the text, which in a column as narrow as the design's running numbers ("序号", 600 twips)
// leaves "10" as "…". The text stands right after the check, without margins, and is never
// elided; the check itself is drawn and hit where the style puts it.
class ListItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!hasCheck(index))
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        const QRect check = checkRect(opt);
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {check.right() + 1 - opt.rect.left() + kGap + opt.fontMetrics.horizontalAdvance(text) + 1,
                base.height()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!hasCheck(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QRect textRect = opt.rect;
        textRect.setLeft(checkRect(opt).right() + 1 + kGap);
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
        painter->save();
        painter->setClipRect(textRect);
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(
            group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine, text);
        painter->restore();
    }

protected:
    // A row's colour of the form's design gives way where it cannot be read on the list.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant design = index.data(Qt::ForegroundRole);
        if (design.canConvert<QColor>())
            option->palette.setColor(
                QPalette::Text,
                skin::readableColour(design.value<QColor>(), {option->palette.color(QPalette::Base)}));
    }

private:
    static constexpr int kGap = 2;

    static bool hasCheck(const QModelIndex& index) {
        return index.column() == 0 && (index.flags() & Qt::ItemIsUserCheckable);
    }
    static QRect checkRect(const QStyleOptionViewItem& opt) {
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
    }
};

} // namespace

ListView::ListView(QWidget* parent) : QTreeView(parent), m_model(new ListModel) {
    m_model->setParent(this);
    setModel(m_model);
    setItemDelegate(new ListItemDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(0);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (onColumnClick)
            onColumnClick(column);
    });
}

ListView::~ListView() = default;

int ListView::columnCount() const {
    return static_cast<int>(m_model->columns.size());
}

int ListView::addColumn(const QString& caption, int widthTwips) {
    m_model->appendColumn({caption, caption});
    m_widthsTwips.push_back(std::max(0, widthTwips));
    syncWidths();
    return columnCount() - 1;
}

void ListView::syncWidths() {
    for (std::size_t c = 0; c < m_widthsTwips.size(); ++c)
        setColumnWidth(static_cast<int>(c), twipsToPixels(m_widthsTwips[c]));
}

QString ListView::columnCaption(int column) const {
    if (column < 0 || column >= columnCount())
        return {};
    return m_model->columns[static_cast<std::size_t>(column)].caption;
}

void ListView::setColumnCaption(int column, const QString& caption) {
    if (column < 0 || column >= columnCount())
        return;
    m_model->columns[static_cast<std::size_t>(column)].caption = caption;
    m_model->headerChanged(column);
}

QString ListView::columnTag(int column) const {
    if (column < 0 || column >= columnCount())
        return {};
    return m_model->columns[static_cast<std::size_t>(column)].tag;
}

void ListView::setColumnTag(int column, const QString& tag) {
    if (column >= 0 && column < columnCount())
        m_model->columns[static_cast<std::size_t>(column)].tag = tag;
}

int ListView::rowCount() const {
    return static_cast<int>(m_model->rows.size());
}

void ListView::clearRows() {
    m_model->reset([this] { m_model->rows.clear(); });
}

int ListView::addRow(std::vector<QString> texts) {
    ListModel::Row row = m_model->makeRow(std::move(texts));
    int pos = rowCount();
    if (m_sorted && m_sortKey >= 0 && m_sortKey < columnCount()) {
        const QString& key = row.texts[static_cast<std::size_t>(m_sortKey)];
        const auto k = static_cast<std::size_t>(m_sortKey);
        // After the rows of equal text, as a stable sort would put it.
        auto it = std::upper_bound(m_model->rows.begin(), m_model->rows.end(), key,
                                   [this, k](const QString& text, const ListModel::Row& r) {
                                       const int c = QString::compare(text, r.texts[k], Qt::CaseInsensitive);
                                       return m_sortOrder == 0 ? c < 0 : c > 0;
                                   });
        pos = static_cast<int>(it - m_model->rows.begin());
    }
    m_model->insertAt(pos, std::move(row));
    return pos;
}

void ListView::addRows(std::vector<std::vector<QString>> rows) {
    if (rows.empty())
        return;
    const int selected = selectedRow();
    const std::uint64_t keep = selected >= 0 ? m_model->rows[static_cast<std::size_t>(selected)].serial : 0;
    m_model->reset([&] {
        m_model->rows.reserve(m_model->rows.size() + rows.size());
        for (auto& texts : rows)
            m_model->rows.push_back(m_model->makeRow(std::move(texts)));
    });
    if (m_sorted)
        applySort();
    else if (keep)
        selectRow(selected);
}

QString ListView::text(int row, int column) const {
    return m_model->text(row, column);
}

void ListView::setText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    m_model->rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)] = text;
    m_model->cellChanged(row, column);
}

void ListView::setColumnTexts(int column, const std::function<QString(int row)>& textOf) {
    if (column < 0 || column >= columnCount())
        return;
    for (int r = 0; r < rowCount(); ++r)
        m_model->rows[static_cast<std::size_t>(r)].texts[static_cast<std::size_t>(column)] = textOf(r);
    m_model->columnChanged(column);
}

void ListView::setCheckable(bool on) {
    m_model->reset([&] { m_model->checkable = on; });
}

bool ListView::isCheckable() const {
    return m_model->checkable;
}

bool ListView::isChecked(int row) const {
    return row >= 0 && row < rowCount() && m_model->rows[static_cast<std::size_t>(row)].checked;
}

void ListView::setChecked(int row, bool checked) {
    if (!m_model->checkable || row < 0 || row >= rowCount())
        return;
    m_model->rows[static_cast<std::size_t>(row)].checked = checked;
    m_model->rowChanged(row);
}

void ListView::setRowForeground(int row, const QColor& colour) {
    if (row < 0 || row >= rowCount())
        return;
    m_model->rows[static_cast<std::size_t>(row)].foreground = colour;
    m_model->rowChanged(row);
}

QColor ListView::rowForeground(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return m_model->rows[static_cast<std::size_t>(row)].foreground;
}

void ListView::removeRow(int row) {
    if (row >= 0 && row < rowCount())
        m_model->eraseRow(row);
}

int ListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListView::selectRow(int row) {
    if (row < 0 || row >= rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::setSorted(bool on) {
    m_sorted = on;
    if (on)
        applySort();
}

void ListView::setSortKey(int column) {
    m_sortKey = column;
    if (m_sorted)
        applySort();
}

void ListView::setSortOrder(int order) {
    m_sortOrder = order == 0 ? 0 : 1;
    if (m_sorted)
        applySort();
}

void ListView::applySort() {
    if (m_sortKey < 0 || m_sortKey >= columnCount() || rowCount() < 2)
        return;
    const int selected = selectedRow();
    const std::uint64_t keep = selected >= 0 ? m_model->rows[static_cast<std::size_t>(selected)].serial : 0;
    const auto k = static_cast<std::size_t>(m_sortKey);
    const bool descending = m_sortOrder != 0;
    m_model->reset([&] {
        std::stable_sort(m_model->rows.begin(), m_model->rows.end(),
                         [k, descending](const ListModel::Row& a, const ListModel::Row& b) {
                             const int c = QString::compare(a.texts[k], b.texts[k], Qt::CaseInsensitive);
                             return descending ? c > 0 : c < 0;
                         });
    });
    if (!keep)
        return;
    for (int r = 0; r < rowCount(); ++r)
        if (m_model->rows[static_cast<std::size_t>(r)].serial == keep) {
            selectRow(r);
            break;
        }
}

void ListView::mousePressEvent(QMouseEvent* event) {
    // The right button selects the row under it too, as the common control does.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            selectRow(index.row());
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    const QPoint pos = viewport()->mapTo(this, event->position().toPoint());
    if (button != Qt::RightButton)
        QTreeView::mouseReleaseEvent(event);
    else
        event->accept();
    if (button == Qt::LeftButton && onClick)
        onClick();
    if (onMouseUp)
        onMouseUp(button, pos);
}

void ListView::deliverMouse(QEvent::Type type, Qt::MouseButton button, QPoint listPos) {
    QWidget* target = viewport();
    if (!header()->isHidden() && header()->geometry().contains(listPos))
        target = header()->viewport();
    const QPointF p = target->mapFrom(this, listPos);
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, p, target->mapToGlobal(p), button, held, QApplication::keyboardModifiers());
    QCoreApplication::sendEvent(target, &e);
}

QRect ListView::rowRect(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    QRect r = visualRect(m_model->index(row, 0));
    if (!r.isValid())
        return {};
    r.setLeft(0);
    r.setWidth(viewport()->width());
    r = r.intersected(viewport()->rect());
    if (r.isEmpty())
        return {};
    return r.translated(viewport()->mapTo(this, QPoint(0, 0)));
}

QRect ListView::headerRect(int column) const {
    if (column < 0 || column >= columnCount() || header()->isHidden())
        return {};
    const int x = header()->sectionViewportPosition(column);
    const QRect r(x, 0, header()->sectionSize(column), header()->height());
    return r.translated(header()->mapTo(this, QPoint(0, 0)));
}

} // namespace qzn::ui
