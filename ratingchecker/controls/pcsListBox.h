#pragma once
// The rating checker's grouped list, owner-drawn in pixels: a top list of items that belong
// to no header, then group headers each followed by its items while expanded. Headers that
// scroll above the top edge stay pinned there, stacked, up to MaxHeaderPin of them. Rows are
// blended onto a persistent surface with constant opacities so that a background picture can
// shine through; only rows inside the view are drawn, and the header rows are pre-rendered by
// the layout, so scrolling repaints without a new layout.
//
// Children (mirrored as child windows when the list sits on a form): picDraw, the visible
// surface; pHdr, the hidden header strip; pSB, the scrollbar shown while the content is taller
// than the control.
//
// Colours are Windows colour values (&HBBGGRR; the high bit names a system colour). A text colour
// that cannot be read on what its row draws under it gives way to the nearest readable colour of
// its hue, as the forms' texts do under the skins. Errors the original reports to its caller come
// back by value: an empty optional from a getter, false from a setter.

#include "ratingchecker/controls/pcsScrollbar.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QLabel;

namespace qzn::rating {

// A Windows colour value as a Qt colour.
QColor winColor(std::uint32_t value);

class pcsListBox;

// The visible surface: shows the list's persistent image and hands its mouse to the list.
class pcsListSurface : public QWidget {
    Q_OBJECT
public:
    explicit pcsListSurface(pcsListBox* list);
    QImage& image() { return m_image; }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    pcsListBox* m_list;
    QImage m_image;
};

class pcsListBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 22;

    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    struct Item {
        QString ItemText;
        int ItemImage = -1;
        bool ItemSeparator = false;
        bool ItemSelected = false;
        double CustomItemHeight = 0;
        double CustomItemSpacing = 0;
        QFont CustomItemFont;
        QFont CustomItemSelFont;
        std::uint32_t CustomItemBackColor = 0;
        std::uint32_t CustomItemForeColor = 0;
        std::uint32_t CustomItemSelBackColor = 0;
        std::uint32_t CustomItemSelForeColor = 0;
        bool useDefaultHeight = true;
        bool useDefaultSpacing = true;
        bool useDefaultFont = true;
        bool useDefaultSelFont = true;
        bool useDefaultBackColor = true;
        bool useDefaultForeColor = true;
        bool useDefaultSelBackColor = true;
        bool useDefaultSelForeColor = true;
        Rect itemRect;
    };

    struct Header {
        QString HeaderKey;
        QString HeaderText;
        bool HeaderExpand = true;
        bool HeaderPin = true;
        Rect headerRect;
        int itemsHeight = 0;
        std::vector<Item> items;
        bool pinnedNow = false;
    };

    struct Image {
        QImage picture;
        int width = 0;
        int height = 0;
    };

    explicit pcsListBox(QWidget* parent = nullptr);
    ~pcsListBox() override;

    // Methods.
    void InitializeListBox();
    bool AddImage(const QImage& lPicture);
    void AddHeader(const QString& HeaderKey, const QVariant& HeaderText, bool HeaderExpand = true,
                   bool HeaderPin = true);
    void AddItem(const QVariant& ItemRelative, const QVariant& ItemText, int ItemPicture = -1,
                 bool ItemSeparator = false);
    void RedrawAll();
    void RemoveItem(std::int32_t Relative, std::int32_t Index);
    void RemoveHeader(std::int32_t Index);
    void Clear();
    std::int32_t ItemCount(std::int32_t HeaderIndex) const;
    std::int32_t HeaderCount() const { return static_cast<std::int32_t>(m_headers.size()); }
    void SortHeaderItems(std::int32_t HeaderIndex, bool bSortDescending);
    void SortNoHeaderItems(bool bSortDescending);

    // Header and item properties.
    std::optional<QString> HeaderText(std::int32_t Index) const;
    void setHeaderText(std::int32_t Index, const QString& text);
    std::optional<QString> ItemText(std::int32_t Relative, std::int32_t Index) const;
    bool setItemText(std::int32_t Relative, std::int32_t Index, const QString& text);
    std::optional<int> ItemImage(std::int32_t Relative, std::int32_t Index) const;
    bool setItemImage(std::int32_t Relative, std::int32_t Index, int image);
    std::optional<bool> ItemSeparator(std::int32_t Relative, std::int32_t Index) const;
    bool setItemSeparator(std::int32_t Relative, std::int32_t Index, bool separator);
    std::optional<bool> ItemSelected(std::int32_t Relative, std::int32_t Index) const;
    bool setItemSelected(std::int32_t Relative, std::int32_t Index, bool selected);
    std::optional<double> CustomItemHeight(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemHeight(std::int32_t Relative, std::int32_t Index, double height);
    std::optional<double> CustomItemSpacing(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemSpacing(std::int32_t Relative, std::int32_t Index, double spacing);
    std::optional<QFont> CustomItemFont(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemFont(std::int32_t Relative, std::int32_t Index, const QFont& font);
    std::optional<QFont> CustomItemSelFont(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemSelFont(std::int32_t Relative, std::int32_t Index, const QFont& font);
    std::optional<std::uint32_t> CustomItemBackColor(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemBackColor(std::int32_t Relative, std::int32_t Index, std::uint32_t colour);
    std::optional<std::uint32_t> CustomItemForeColor(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemForeColor(std::int32_t Relative, std::int32_t Index, std::uint32_t colour);
    std::optional<std::uint32_t> CustomItemSelBackColor(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemSelBackColor(std::int32_t Relative, std::int32_t Index, std::uint32_t colour);
    std::optional<std::uint32_t> CustomItemSelForeColor(std::int32_t Relative, std::int32_t Index) const;
    bool setCustomItemSelForeColor(std::int32_t Relative, std::int32_t Index, std::uint32_t colour);

    // Read-only values. The image count is not kept in 16 bits, so it does not wrap.
    std::int32_t ImageCount() const { return static_cast<std::int32_t>(m_images.size()); }
    std::int32_t ItemWidth() const { return m_rowWidth; }
    QString SelectedItem() const;

    // Properties.
    bool AutoRedraw() const { return m_autoRedraw; }
    void setAutoRedraw(bool on);
    std::uint32_t BackColor() const { return m_backColor; }
    void setBackColor(std::uint32_t colour);
    const QImage& Background() const { return m_background; }
    void setBackground(const QImage& picture);
    QFont HeaderFont() const { return m_headerFont; }
    void setHeaderFont(const QFont& font);
    QFont HeaderExpandFont() const { return m_headerExpandFont; }
    void setHeaderExpandFont(const QFont& font);
    std::uint32_t HeaderForeColor() const { return m_headerForeColor; }
    void setHeaderForeColor(std::uint32_t colour);
    std::uint32_t HeaderExpandForeColor() const { return m_headerExpandForeColor; }
    void setHeaderExpandForeColor(std::uint32_t colour);
    std::uint8_t HeaderOpacity() const { return m_headerOpacity; }
    void setHeaderOpacity(std::uint8_t opacity);
    std::int16_t MaxHeaderPin() const { return m_maxHeaderPin; }
    void setMaxHeaderPin(std::int16_t count);
    QFont ItemFont() const { return m_itemFont; }
    void setItemFont(const QFont& font);
    QFont ItemSelFont() const { return m_itemSelFont; }
    void setItemSelFont(const QFont& font);
    double ItemHeight() const { return m_itemHeight; }
    void setItemHeight(double height);
    std::uint32_t ItemBackColor() const { return m_itemBackColor; }
    void setItemBackColor(std::uint32_t colour);
    std::uint32_t ItemForeColor() const { return m_itemForeColor; }
    void setItemForeColor(std::uint32_t colour);
    std::uint32_t ItemSelBackColor() const { return m_itemSelBackColor; }
    void setItemSelBackColor(std::uint32_t colour);
    std::uint32_t ItemSelForeColor() const { return m_itemSelForeColor; }
    void setItemSelForeColor(std::uint32_t colour);
    std::uint8_t ItemOpacity() const { return m_itemOpacity; }
    void setItemOpacity(std::uint8_t opacity);
    double ItemSpacing() const { return m_itemSpacing; }
    void setItemSpacing(double spacing);
    std::uint32_t SeparatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::uint32_t colour);
    double SeparatorSpacing() const { return m_separatorSpacing; }
    void setSeparatorSpacing(double spacing);
    bool AutoSpacingSeparator() const { return m_autoSpacingSeparator; }
    void setAutoSpacingSeparator(bool on);

    // The container's persistence: every property under its own name, a zero value (False,
    // black, none) not written; reading leaves a missing key's property as it is, no redraw.
    void ReadProperties(const QVariantMap& bag);
    void WriteProperties(QVariantMap& bag) const;

    // Layout and paint state, for the host's tests and the benchmark.
    const std::vector<Header>& headers() const { return m_headers; }
    const std::vector<Item>& topItems() const { return m_topItems; }
    const std::vector<std::int32_t>& pinnedSlots() const { return m_pinnedSlots; }
    bool pinOverflow() const { return m_pinOverflow; }
    int topItemsHeight() const { return m_topItemsHeight; }
    int contentHeight() const { return m_contentHeight; }
    std::pair<std::int32_t, std::int32_t> selectedPos() const { return m_selectedPos; }
    pcsScrollbar* pSB() const { return m_pSB; }
    pcsListSurface* picDraw() const { return m_picDraw; }
    const QImage& surface() const { return m_picDraw->image(); }
    const QImage& headerBitmap(bool expanded) const { return m_headerBitmaps[expanded ? 1 : 0]; }
    // Paints the current view onto the surface without a new layout (what a scroll does).
    void paintList();

signals:
    void Click();
    void DblClick();
    void ItemClick(std::int32_t headerIndex, std::int32_t itemIndex);
    void HeaderClick(std::int32_t headerIndex);
    void MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y);
    void Scroll();
    void Resize();
    void Change();
    void propertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class pcsListSurface;

    void refreshView(bool newLayout);
    void layoutItems();
    void buildHeaderBitmaps(int width);
    void drawItem(QPainter& p, const Item& item, int y);
    void drawPinned(QPainter& p, const Header& h, int y);
    void selectHeaderFont(QPainter& p, const Header& h) const;
    QColor readableText(std::uint32_t design, const std::vector<QColor>& under) const;
    void surfaceMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods,
                          QPointF at);
    void clickAt(double y);
    void clearHotItem();
    void scrollTo(double value);
    void wheelBy(double notches);
    void propertySet(const char* name, bool redraw = true);
    template <class T, class V>
    void assignProperty(T& member, const V& value, const char* name, bool redraw = true) {
        member = value;
        propertySet(name, redraw);
    }

    // Item addressing: the item, or null with error set for an index outside a header's items.
    const Item* itemAt(std::int32_t relative, std::int32_t index, bool& error) const;
    Item* itemAt(std::int32_t relative, std::int32_t index, bool& error);
    template <class T, class Get>
    std::optional<T> getItem(std::int32_t relative, std::int32_t index, Get get) const;
    template <class Set>
    bool setItem(std::int32_t relative, std::int32_t index, Set set, bool errorIgnored = false);

    double effectiveHeight(const Item& item) const;
    double effectiveSpacing(const Item& item) const;
    int viewHeight() const { return height(); }
    int innerWidth() const { return width(); }

    pcsListSurface* m_picDraw = nullptr;
    QLabel* m_pHdr = nullptr;
    pcsScrollbar* m_pSB = nullptr;
    QImage m_headerStrip;

    std::vector<Header> m_headers;
    std::vector<Item> m_topItems;
    std::vector<Image> m_images;
    std::pair<std::int32_t, std::int32_t> m_selectedPos{-1, -1};
    int m_topItemsHeight = 0;
    int m_contentHeight = 0;
    int m_rowWidth = 0;
    std::vector<std::int32_t> m_pinnedSlots;
    bool m_pinOverflow = false;
    QImage m_headerBitmaps[2];
    // What lies under a header's text: the colours of its picture where the text's line runs.
    std::vector<QColor> m_headerUnder[2];
    // The readable colours chosen, by design colour and what lies under it.
    mutable std::map<std::vector<QRgb>, QColor> m_readable;
    bool m_layingOut = false;

    bool m_autoRedraw = false;
    std::uint32_t m_backColor = 0xE8E8E8;
    QImage m_background;
    QFont m_headerFont;
    QFont m_headerExpandFont;
    std::uint32_t m_headerForeColor = 0x4D4D4D;
    std::uint32_t m_headerExpandForeColor = 0x4D4D4D;
    std::uint8_t m_headerOpacity = 255;
    std::int16_t m_maxHeaderPin = 4;
    QFont m_itemFont;
    QFont m_itemSelFont;
    double m_itemHeight = 20;
    std::uint32_t m_itemBackColor = 0xF3F3F3;
    std::uint32_t m_itemForeColor = 0x737373;
    std::uint32_t m_itemSelBackColor = 0x8B6425;
    std::uint32_t m_itemSelForeColor = 0xFFFFFF;
    std::uint8_t m_itemOpacity = 255;
    double m_itemSpacing = 25;
    std::uint32_t m_separatorColor = 0xD3D3D3;
    double m_separatorSpacing = 30;
    bool m_autoSpacingSeparator = true;
};

} // namespace qzn::rating
