#include "ratingchecker/controls/pcsListBox.h"

#include "platform/skin/TextColours.h"
#include "platform/text/Convert.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qzn::rating {

namespace {

constexpr int kHdr = pcsListBox::kHeaderHeight;

int whole(double v) {
    return static_cast<int>(text::bankersRound(v));
}

QImage loadHeaderStrip() {
    QImage strip(QStringLiteral(":/qzn/controls/pcsListBoxHeader.png"));
    return strip.isNull() ? strip : strip.convertToFormat(QImage::Format_RGB32);
}

std::int16_t vbButton(Qt::MouseButtons b) {
    std::int16_t v = 0;
    if (b & Qt::LeftButton)
        v |= 1;
    if (b & Qt::RightButton)
        v |= 2;
    if (b & Qt::MiddleButton)
        v |= 4;
    return v;
}

std::int16_t vbShift(Qt::KeyboardModifiers m) {
    std::int16_t v = 0;
    if (m & Qt::ShiftModifier)
        v |= 1;
    if (m & Qt::ControlModifier)
        v |= 2;
    if (m & Qt::AltModifier)
        v |= 4;
    return v;
}

QString trimBlanks(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// A variant's number, when the original language would call it numeric.
std::optional<double> numberOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QByteArray utf8 = v.toString().toUtf8();
        return text::toDouble(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    }
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1.0 : 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// over drawn onto under with a constant opacity.
QColor blend(const QColor& under, const QColor& over, std::uint8_t opacity) {
    auto mix = [opacity](int u, int o) { return (u * (255 - opacity) + o * opacity) / 255; };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()),
                  mix(under.blue(), over.blue()));
}

// A picture with per-pixel alpha onto the surface: ((255 - a) x surface + a x picture) / 256.
void drawAlphaPicture(QImage& surface, const QImage& picture, int x, int y) {
    for (int py = 0; py < picture.height(); ++py) {
        const int sy = y + py;
        if (sy < 0 || sy >= surface.height())
            continue;
        const auto* src = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
        auto* dst = reinterpret_cast<QRgb*>(surface.scanLine(sy));
        for (int px = 0; px < picture.width(); ++px) {
            const int sx = x + px;
            if (sx < 0 || sx >= surface.width())
                continue;
            const QRgb s = src[px];
            const int a = qAlpha(s);
            if (a == 255) {
                dst[sx] = s | 0xFF000000u;
            } else if (a != 0) {
                const QRgb d = dst[sx];
                auto mix = [a](int under, int over) { return ((255 - a) * under + a * over) / 256; };
                dst[sx] = qRgb(mix(qRed(d), qRed(s)), mix(qGreen(d), qGreen(s)), mix(qBlue(d), qBlue(s)));
            }
        }
    }
}

} // namespace

QColor winColor(std::uint32_t value) {
    if (value & 0x80000000u) {
        // System colours: the nearest roles of the palette.
        const QPalette pal = QApplication::palette();
        switch (value & 0xFF) {
        case 5:
            return pal.color(QPalette::Base);
        case 8:
        case 18:
            return pal.color(QPalette::Text);
        case 13:
            return pal.color(QPalette::Highlight);
        case 14:
            return pal.color(QPalette::HighlightedText);
        default:
            return pal.color(QPalette::Button);
        }
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// The surface.

pcsListSurface::pcsListSurface(pcsListBox* list) : QWidget(list), m_list(list) {
    setObjectName(QStringLiteral("picDraw"));
    setProperty(ui::CLASS_PROPERTY, QStringLiteral("ThunderRT6PictureBoxDC"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void pcsListSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_image.isNull())
        p.fillRect(rect(), winColor(m_list->BackColor()));
    else
        p.drawImage(0, 0, m_image);
}

void pcsListSurface::mousePressEvent(QMouseEvent* e) {
    m_list->surfaceMouseDown(e->button(), e->buttons(), e->modifiers(), e->position());
}

void pcsListSurface::mouseMoveEvent(QMouseEvent* e) {
    emit m_list->MouseMove(vbButton(e->buttons()), vbShift(e->modifiers()),
                           static_cast<float>(e->position().x()), static_cast<float>(e->position().y()));
}

void pcsListSurface::mouseReleaseEvent(QMouseEvent* e) {
    emit m_list->MouseUp(vbButton(e->button()), vbShift(e->modifiers()),
                         static_cast<float>(e->position().x()), static_cast<float>(e->position().y()));
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit m_list->Click();
}

void pcsListSurface::mouseDoubleClickEvent(QMouseEvent* e) {
    m_list->surfaceMouseDown(e->button(), e->buttons(), e->modifiers(), e->position());
    emit m_list->DblClick();
}

void pcsListSurface::wheelEvent(QWheelEvent* e) {
    m_list->wheelBy(e->angleDelta().y() / 120.0);
    e->accept();
}

// The list.

pcsListBox::pcsListBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pcsListBox"));
    m_picDraw = new pcsListSurface(this);

    m_headerStrip = loadHeaderStrip();
    m_pHdr = new QLabel(this);
    m_pHdr->setObjectName(QStringLiteral("pHdr"));
    m_pHdr->setProperty(ui::CLASS_PROPERTY, QStringLiteral("ThunderRT6PictureBoxDC"));
    m_pHdr->setPixmap(QPixmap::fromImage(m_headerStrip));
    m_pHdr->resize(m_headerStrip.size());
    m_pHdr->hide();

    m_pSB = new pcsScrollbar(this);
    m_pSB->setObjectName(QStringLiteral("pSB"));
    m_pSB->hide();
    connect(m_pSB, &pcsScrollbar::Scroll, this, [this] {
        emit Scroll();
        // The layout that moved the value paints when it is done.
        if (!m_layingOut)
            refreshView(false);
    });

    // The container's ambient font, copied; the headers' made bold.
    m_itemFont = font();
    m_itemSelFont = font();
    m_headerFont = font();
    m_headerFont.setBold(true);
    m_headerExpandFont = m_headerFont;
    RedrawAll();
}

pcsListBox::~pcsListBox() = default;

// Methods.

void pcsListBox::InitializeListBox() {
    m_headers.clear();
    m_topItems.clear();
    m_images.clear();
    m_selectedPos = {-1, -1};
}

bool pcsListBox::AddImage(const QImage& lPicture) {
    Image img;
    const bool measured = !lPicture.isNull();
    if (measured) {
        img.picture = lPicture.hasAlphaChannel() ? lPicture.convertToFormat(QImage::Format_ARGB32)
                                                 : lPicture.convertToFormat(QImage::Format_RGB32);
        img.width = lPicture.width();
        img.height = lPicture.height();
    }
    m_images.push_back(std::move(img));
    emit Change();
    return measured;
}

void pcsListBox::AddHeader(const QString& HeaderKey, const QVariant& HeaderText, bool HeaderExpand,
                           bool HeaderPin) {
    Header h;
    h.HeaderKey = trimBlanks(HeaderKey);
    h.HeaderText = HeaderText.toString();
    h.HeaderExpand = HeaderExpand;
    h.HeaderPin = HeaderPin;
    m_headers.push_back(std::move(h));
    emit Change();
}

void pcsListBox::AddItem(const QVariant& ItemRelative, const QVariant& ItemText, int ItemPicture,
                         bool ItemSeparator) {
    std::vector<Item>* target = &m_topItems;
    if (!m_headers.empty()) {
        if (const auto n = numberOf(ItemRelative)) {
            const double index = text::bankersRound(*n);
            if (index >= 0 && index < static_cast<double>(m_headers.size()))
                target = &m_headers[static_cast<std::size_t>(index)].items;
        } else {
            const QString key = trimBlanks(ItemRelative.toString()).toLower();
            for (Header& h : m_headers)
                if (h.HeaderKey.toLower() == key) {
                    target = &h.items;
                    break;
                }
        }
    }
    Item item;
    item.ItemText = ItemText.toString();
    item.ItemImage = ItemPicture;
    item.ItemSeparator = ItemSeparator;
    target->push_back(std::move(item));
    emit Change();
}

void pcsListBox::RedrawAll() {
    refreshView(true);
}

void pcsListBox::RemoveItem(std::int32_t Relative, std::int32_t Index) {
    clearHotItem();
    std::vector<Item>* target = nullptr;
    if (Relative == -1)
        target = &m_topItems;
    else if (Relative >= 0 && Relative < HeaderCount())
        target = &m_headers[static_cast<std::size_t>(Relative)].items;
    if (!target || Index < 0 || Index >= static_cast<std::int32_t>(target->size()))
        return;
    target->erase(target->begin() + Index);
    for (auto it = target->begin() + Index; it != target->end(); ++it)
        it->ItemSelected = false;
    emit Change();
    RedrawAll();
}

void pcsListBox::RemoveHeader(std::int32_t Index) {
    if (Index < 0 || Index >= HeaderCount())
        return;
    m_headers.erase(m_headers.begin() + Index);
    // The selection follows its header, or goes with it.
    if (m_selectedPos.first == Index)
        m_selectedPos = {-1, -1};
    else if (m_selectedPos.first > Index)
        --m_selectedPos.first;
    emit Change();
    RedrawAll();
}

void pcsListBox::Clear() {
    m_headers.clear();
    m_topItems.clear();
    m_selectedPos = {-1, -1};
    RedrawAll();
    emit Change();
}

std::int32_t pcsListBox::ItemCount(std::int32_t HeaderIndex) const {
    if (HeaderIndex == -1)
        return static_cast<std::int32_t>(m_topItems.size());
    if (HeaderIndex < -1)
        return 0;
    if (HeaderIndex >= HeaderCount())
        return -1;
    return static_cast<std::int32_t>(m_headers[static_cast<std::size_t>(HeaderIndex)].items.size());
}

namespace {

// Only the texts change places; every other field stays in its slot. Equal texts are
// indistinguishable, so any sort gives what the neighbour-swapping passes give.
void sortTexts(std::vector<pcsListBox::Item>& items, bool descending) {
    std::vector<QString> texts;
    texts.reserve(items.size());
    for (const auto& i : items)
        texts.push_back(i.ItemText);
    // Code unit by code unit.
    auto less = [](const QString& a, const QString& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    };
    if (descending)
        std::stable_sort(texts.begin(), texts.end(),
                         [&](const QString& a, const QString& b) { return less(b, a); });
    else
        std::stable_sort(texts.begin(), texts.end(), less);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].ItemText = std::move(texts[i]);
}

} // namespace

void pcsListBox::SortHeaderItems(std::int32_t HeaderIndex, bool bSortDescending) {
    if (HeaderIndex >= 0 && HeaderIndex < HeaderCount())
        sortTexts(m_headers[static_cast<std::size_t>(HeaderIndex)].items, bSortDescending);
}

void pcsListBox::SortNoHeaderItems(bool bSortDescending) {
    sortTexts(m_topItems, bSortDescending);
}

// Header and item properties.

std::optional<QString> pcsListBox::HeaderText(std::int32_t Index) const {
    if (Index < 0 || Index >= HeaderCount())
        return std::nullopt;
    return m_headers[static_cast<std::size_t>(Index)].HeaderText;
}

void pcsListBox::setHeaderText(std::int32_t Index, const QString& text) {
    if (Index < 0 || Index >= HeaderCount())
        return;
    m_headers[static_cast<std::size_t>(Index)].HeaderText = text;
    if (m_autoRedraw)
        RedrawAll();
}

const pcsListBox::Item* pcsListBox::itemAt(std::int32_t relative, std::int32_t index, bool& error) const {
    error = false;
    if (relative == -1)
        return index >= 0 && index < static_cast<std::int32_t>(m_topItems.size())
                   ? &m_topItems[static_cast<std::size_t>(index)]
                   : nullptr;
    if (relative < 0 || relative >= HeaderCount())
        return nullptr;
    const auto& items = m_headers[static_cast<std::size_t>(relative)].items;
    if (index < 0 || index >= static_cast<std::int32_t>(items.size())) {
        error = true;
        return nullptr;
    }
    return &items[static_cast<std::size_t>(index)];
}

pcsListBox::Item* pcsListBox::itemAt(std::int32_t relative, std::int32_t index, bool& error) {
    return const_cast<Item*>(std::as_const(*this).itemAt(relative, index, error));
}

template <class T, class Get>
std::optional<T> pcsListBox::getItem(std::int32_t relative, std::int32_t index, Get get) const {
    bool error = false;
    const Item* item = itemAt(relative, index, error);
    if (error)
        return std::nullopt;
    static const Item empty = [] {
        Item i;
        i.ItemImage = 0;
        return i;
    }();
    return get(item ? *item : empty);
}

template <class Set>
bool pcsListBox::setItem(std::int32_t relative, std::int32_t index, Set set, bool errorIgnored) {
    bool error = false;
    Item* item = itemAt(relative, index, error);
    if (error)
        return errorIgnored;
    if (item) {
        set(*item);
        if (m_autoRedraw)
            RedrawAll();
    }
    return true;
}

std::optional<QString> pcsListBox::ItemText(std::int32_t r, std::int32_t i) const {
    return getItem<QString>(r, i, [](const Item& it) { return it.ItemText; });
}
bool pcsListBox::setItemText(std::int32_t r, std::int32_t i, const QString& v) {
    return setItem(r, i, [&](Item& it) { it.ItemText = v; });
}
std::optional<int> pcsListBox::ItemImage(std::int32_t r, std::int32_t i) const {
    return getItem<int>(r, i, [](const Item& it) { return it.ItemImage; });
}
bool pcsListBox::setItemImage(std::int32_t r, std::int32_t i, int v) {
    return setItem(r, i, [&](Item& it) { it.ItemImage = v; });
}
std::optional<bool> pcsListBox::ItemSeparator(std::int32_t r, std::int32_t i) const {
    return getItem<bool>(r, i, [](const Item& it) { return it.ItemSeparator; });
}
bool pcsListBox::setItemSeparator(std::int32_t r, std::int32_t i, bool v) {
    return setItem(r, i, [&](Item& it) { it.ItemSeparator = v; });
}
std::optional<bool> pcsListBox::ItemSelected(std::int32_t r, std::int32_t i) const {
    return getItem<bool>(r, i, [](const Item& it) { return it.ItemSelected; });
}
bool pcsListBox::setItemSelected(std::int32_t r, std::int32_t i, bool v) {
    bool error = false;
    if (!itemAt(r, i, error))
        return !error;
    if (v)
        clearHotItem();
    return setItem(r, i, [&](Item& it) {
        it.ItemSelected = v;
        if (v)
            m_selectedPos = {r, i};
    });
}
std::optional<double> pcsListBox::CustomItemHeight(std::int32_t r, std::int32_t i) const {
    return getItem<double>(r, i, [](const Item& it) { return it.CustomItemHeight; });
}
bool pcsListBox::setCustomItemHeight(std::int32_t r, std::int32_t i, double v) {
    return setItem(r, i, [&](Item& it) {
        it.CustomItemHeight = v;
        it.useDefaultHeight = false;
    });
}
std::optional<double> pcsListBox::CustomItemSpacing(std::int32_t r, std::int32_t i) const {
    return getItem<double>(r, i, [](const Item& it) { return it.CustomItemSpacing; });
}
bool pcsListBox::setCustomItemSpacing(std::int32_t r, std::int32_t i, double v) {
    return setItem(r, i, [&](Item& it) {
        it.CustomItemSpacing = v;
        it.useDefaultSpacing = false;
    });
}
std::optional<QFont> pcsListBox::CustomItemFont(std::int32_t r, std::int32_t i) const {
    return getItem<QFont>(r, i, [](const Item& it) { return it.CustomItemFont; });
}
bool pcsListBox::setCustomItemFont(std::int32_t r, std::int32_t i, const QFont& v) {
    return setItem(r, i, [&](Item& it) {
        it.CustomItemFont = v;
        it.useDefaultFont = false;
    });
}
std::optional<QFont> pcsListBox::CustomItemSelFont(std::int32_t r, std::int32_t i) const {
    return getItem<QFont>(r, i, [](const Item& it) { return it.CustomItemSelFont; });
}
bool pcsListBox::setCustomItemSelFont(std::int32_t r, std::int32_t i, const QFont& v) {
    return setItem(r, i, [&](Item& it) {
        it.CustomItemSelFont = v;
        it.useDefaultSelFont = false;
    });
}
std::optional<std::uint32_t> pcsListBox::CustomItemBackColor(std::int32_t r, std::int32_t i) const {
    return getItem<std::uint32_t>(r, i, [](const Item& it) { return it.CustomItemBackColor; });
}
bool pcsListBox::setCustomItemBackColor(std::int32_t r, std::int32_t i, std::uint32_t v) {
    return setItem(
        r, i,
        [&](Item& it) {
            it.CustomItemBackColor = v;
            it.useDefaultBackColor = false;
        },
        true);
}
std::optional<std::uint32_t> pcsListBox::CustomItemForeColor(std::int32_t r, std::int32_t i) const {
    return getItem<std::uint32_t>(r, i, [](const Item& it) { return it.CustomItemForeColor; });
}
bool pcsListBox::setCustomItemForeColor(std::int32_t r, std::int32_t i, std::uint32_t v) {
    return setItem(r, i, [&](Item& it) {
        it.CustomItemForeColor = v;
        it.useDefaultForeColor = false;
    });
}
std::optional<std::uint32_t> pcsListBox::CustomItemSelBackColor(std::int32_t r, std::int32_t i) const {
    return getItem<std::uint32_t>(r, i, [](const Item& it) { return it.CustomItemSelBackColor; });
}
bool pcsListBox::setCustomItemSelBackColor(std::int32_t r, std::int32_t i, std::uint32_t v) {
    return setItem(r, i, [&](Item& it) {
        it.CustomItemSelBackColor = v;
        it.useDefaultSelBackColor = false;
    });
}
std::optional<std::uint32_t> pcsListBox::CustomItemSelForeColor(std::int32_t r, std::int32_t i) const {
    return getItem<std::uint32_t>(r, i, [](const Item& it) { return it.CustomItemSelForeColor; });
}
bool pcsListBox::setCustomItemSelForeColor(std::int32_t r, std::int32_t i, std::uint32_t v) {
    return setItem(r, i, [&](Item& it) {
        it.CustomItemSelForeColor = v;
        it.useDefaultSelForeColor = false;
    });
}

QString pcsListBox::SelectedItem() const {
    return QStringLiteral("%1:%2").arg(m_selectedPos.first).arg(m_selectedPos.second);
}

// Properties.

void pcsListBox::propertySet(const char* name, bool redraw) {
    emit propertyChanged(QString::fromLatin1(name));
    if (redraw)
        RedrawAll();
}

void pcsListBox::setAutoRedraw(bool on) {
    assignProperty(m_autoRedraw, on, "AutoRedraw", false);
}
void pcsListBox::setBackColor(std::uint32_t c) {
    assignProperty(m_backColor, c, "BackColor");
}
void pcsListBox::setBackground(const QImage& picture) {
    assignProperty(m_background, picture, "Background");
}
void pcsListBox::setHeaderFont(const QFont& f) {
    assignProperty(m_headerFont, f, "HeaderFont");
}
void pcsListBox::setHeaderExpandFont(const QFont& f) {
    assignProperty(m_headerExpandFont, f, "HeaderExpandFont");
}
void pcsListBox::setHeaderForeColor(std::uint32_t c) {
    assignProperty(m_headerForeColor, c, "HeaderForeColor");
}
void pcsListBox::setHeaderExpandForeColor(std::uint32_t c) {
    assignProperty(m_headerExpandForeColor, c, "HeaderExpandForeColor");
}
void pcsListBox::setHeaderOpacity(std::uint8_t o) {
    assignProperty(m_headerOpacity, o, "HeaderOpacity");
}
void pcsListBox::setMaxHeaderPin(std::int16_t n) {
    assignProperty(m_maxHeaderPin, n, "MaxHeaderPin");
}
void pcsListBox::setItemFont(const QFont& f) {
    assignProperty(m_itemFont, f, "ItemFont");
}
void pcsListBox::setItemSelFont(const QFont& f) {
    assignProperty(m_itemSelFont, f, "ItemSelFont");
}
void pcsListBox::setItemHeight(double h) {
    assignProperty(m_itemHeight, h, "ItemHeight");
}
void pcsListBox::setItemBackColor(std::uint32_t c) {
    assignProperty(m_itemBackColor, c, "ItemBackColor");
}
void pcsListBox::setItemForeColor(std::uint32_t c) {
    assignProperty(m_itemForeColor, c, "ItemForeColor");
}
void pcsListBox::setItemSelBackColor(std::uint32_t c) {
    assignProperty(m_itemSelBackColor, c, "ItemSelBackColor");
}
void pcsListBox::setItemSelForeColor(std::uint32_t c) {
    assignProperty(m_itemSelForeColor, c, "ItemSelForeColor");
}
void pcsListBox::setItemOpacity(std::uint8_t o) {
    assignProperty(m_itemOpacity, o, "ItemOpacity");
}
void pcsListBox::setItemSpacing(double s) {
    assignProperty(m_itemSpacing, s, "ItemSpacing");
}
void pcsListBox::setSeparatorColor(std::uint32_t c) {
    assignProperty(m_separatorColor, c, "SeparatorColor");
}
void pcsListBox::setSeparatorSpacing(double s) {
    assignProperty(m_separatorSpacing, s, "SeparatorSpacing");
}
void pcsListBox::setAutoSpacingSeparator(bool on) {
    assignProperty(m_autoSpacingSeparator, on, "AutoSpacingSeparator");
}

namespace {

template <class T> void readKey(const QVariantMap& bag, const char* key, T& into) {
    const auto it = bag.find(QString::fromLatin1(key));
    if (it != bag.end() && it->canConvert<T>())
        into = it->value<T>();
}

} // namespace

void pcsListBox::ReadProperties(const QVariantMap& bag) {
    readKey(bag, "AutoRedraw", m_autoRedraw);
    readKey(bag, "BackColor", m_backColor);
    readKey(bag, "Background", m_background);
    readKey(bag, "HeaderFont", m_headerFont);
    readKey(bag, "HeaderExpandFont", m_headerExpandFont);
    readKey(bag, "HeaderForeColor", m_headerForeColor);
    readKey(bag, "HeaderExpandForeColor", m_headerExpandForeColor);
    readKey(bag, "HeaderOpacity", m_headerOpacity);
    readKey(bag, "MaxHeaderPin", m_maxHeaderPin);
    readKey(bag, "ItemFont", m_itemFont);
    readKey(bag, "ItemSelFont", m_itemSelFont);
    readKey(bag, "ItemHeight", m_itemHeight);
    readKey(bag, "ItemBackColor", m_itemBackColor);
    readKey(bag, "ItemForeColor", m_itemForeColor);
    readKey(bag, "ItemSelBackColor", m_itemSelBackColor);
    readKey(bag, "ItemSelForeColor", m_itemSelForeColor);
    readKey(bag, "ItemOpacity", m_itemOpacity);
    readKey(bag, "ItemSpacing", m_itemSpacing);
    readKey(bag, "SeparatorColor", m_separatorColor);
    readKey(bag, "SeparatorSpacing", m_separatorSpacing);
    readKey(bag, "AutoSpacingSeparator", m_autoSpacingSeparator);
}

void pcsListBox::WriteProperties(QVariantMap& bag) const {
    auto put = [&bag](const char* key, const QVariant& v, bool zero) {
        if (!zero)
            bag.insert(QString::fromLatin1(key), v);
    };
    put("AutoRedraw", m_autoRedraw, !m_autoRedraw);
    put("BackColor", m_backColor, m_backColor == 0);
    put("Background", m_background, m_background.isNull());
    put("HeaderFont", m_headerFont, false);
    put("HeaderExpandFont", m_headerExpandFont, false);
    put("HeaderForeColor", m_headerForeColor, m_headerForeColor == 0);
    put("HeaderExpandForeColor", m_headerExpandForeColor, m_headerExpandForeColor == 0);
    put("HeaderOpacity", m_headerOpacity, m_headerOpacity == 0);
    put("MaxHeaderPin", m_maxHeaderPin, m_maxHeaderPin == 0);
    put("ItemFont", m_itemFont, false);
    put("ItemSelFont", m_itemSelFont, false);
    put("ItemHeight", m_itemHeight, m_itemHeight == 0);
    put("ItemBackColor", m_itemBackColor, m_itemBackColor == 0);
    put("ItemForeColor", m_itemForeColor, m_itemForeColor == 0);
    put("ItemSelBackColor", m_itemSelBackColor, m_itemSelBackColor == 0);
    put("ItemSelForeColor", m_itemSelForeColor, m_itemSelForeColor == 0);
    put("ItemOpacity", m_itemOpacity, m_itemOpacity == 0);
    put("ItemSpacing", m_itemSpacing, m_itemSpacing == 0);
    put("SeparatorColor", m_separatorColor, m_separatorColor == 0);
    put("SeparatorSpacing", m_separatorSpacing, m_separatorSpacing == 0);
    put("AutoSpacingSeparator", m_autoSpacingSeparator, !m_autoSpacingSeparator);
}

// Layout and paint.

double pcsListBox::effectiveHeight(const Item& item) const {
    return item.useDefaultHeight ? m_itemHeight : item.CustomItemHeight;
}

double pcsListBox::effectiveSpacing(const Item& item) const {
    return item.useDefaultSpacing ? m_itemSpacing : item.CustomItemSpacing;
}

void pcsListBox::refreshView(bool newLayout) {
    if (newLayout)
        layoutItems();
    const int w = std::max(0, innerWidth() - (m_pSB->isVisibleTo(this) ? pcsScrollbar::kWidth : 0));
    m_picDraw->setGeometry(0, 0, w, viewHeight());
    paintList();
    m_picDraw->update();
}

void pcsListBox::layoutItems() {
    m_layingOut = true;
    // Heights in whole pixels, negative ones as none, so positions only grow.
    auto rowHeight = [this](const Item& i) { return std::max(0, whole(effectiveHeight(i))); };
    m_topItemsHeight = 0;
    for (const Item& i : m_topItems)
        m_topItemsHeight += rowHeight(i);
    std::int64_t content = m_topItemsHeight;
    for (Header& h : m_headers) {
        h.itemsHeight = 0;
        if (h.HeaderExpand)
            for (const Item& i : h.items)
                h.itemsHeight += rowHeight(i);
        content += kHdr + h.itemsHeight;
    }
    m_contentHeight = static_cast<int>(std::min<std::int64_t>(content, INT32_MAX));
    const int view = viewHeight();
    if (m_contentHeight > view) {
        m_pSB->setVisible(true);
        m_pSB->setMax(m_contentHeight - view);
        m_pSB->setGeometry(innerWidth() - pcsScrollbar::kWidth, 0, pcsScrollbar::kWidth, view);
    } else {
        m_pSB->setVisible(false);
        m_pSB->setValue(0);
    }
    m_pSB->setWheelStep(3 * std::max(1.0, m_itemHeight));
    m_rowWidth = std::max(0, innerWidth() - (m_pSB->isVisibleTo(this) ? pcsScrollbar::kWidth : 0));
    buildHeaderBitmaps(m_rowWidth);

    int y = 0;
    for (Item& i : m_topItems) {
        i.itemRect = {0, y, m_rowWidth, y + rowHeight(i)};
        y = i.itemRect.bottom;
    }
    int top = m_topItemsHeight;
    for (Header& h : m_headers) {
        h.headerRect = {0, top, m_rowWidth, top + kHdr};
        int iy = h.headerRect.bottom;
        if (h.HeaderExpand)
            for (Item& i : h.items) {
                i.itemRect = {0, iy, m_rowWidth, iy + rowHeight(i)};
                iy = i.itemRect.bottom;
            }
        top = h.headerRect.bottom + h.itemsHeight;
    }
    m_layingOut = false;
}

void pcsListBox::buildHeaderBitmaps(int w) {
    for (int b = 0; b < 2; ++b) {
        m_headerBitmaps[b] = QImage();
        if (w <= 0)
            continue;
        QImage bmp(w, kHdr, QImage::Format_RGB32);
        bmp.fill(QColor(209, 211, 214));
        QPainter p(&bmp);
        if (!m_headerStrip.isNull()) {
            p.drawImage(QRect(0, 0, w, kHdr), m_headerStrip, QRect(0, 0, 1, kHdr));
            p.drawImage(QPoint(0, 0), m_headerStrip, QRect(b == 0 ? 1 : 23, 0, 22, kHdr));
        }
        p.setPen(winColor(0x9B9B9B));
        p.drawLine(w - 1, 0, w - 1, kHdr);
        p.end();
        // The text's line, centred in the header from the text's left edge to the right edge line,
        // as it shows over the list's back colour.
        const int line = std::min(kHdr, QFontMetrics(b == 0 ? m_headerFont : m_headerExpandFont).height());
        const QRect textArea(25, (kHdr - line) / 2, w - 26, line);
        m_headerUnder[b].clear();
        if (textArea.width() > 0)
            for (const QColor& c : skin::coloursOf(bmp.copy(textArea)))
                m_headerUnder[b].push_back(blend(winColor(m_backColor), c, m_headerOpacity));
        m_headerBitmaps[b] = std::move(bmp);
    }
}

QColor pcsListBox::readableText(std::uint32_t design, const std::vector<QColor>& under) const {
    const QColor colour = winColor(design);
    std::vector<QRgb> key{colour.rgb()};
    for (const QColor& c : under)
        key.push_back(c.rgb());
    auto it = m_readable.find(key);
    if (it == m_readable.end()) {
        // A few designs and backs at a time; the choice is made once for each pair.
        if (m_readable.size() > 64)
            m_readable.clear();
        it = m_readable.emplace(std::move(key), skin::readableColour(colour, under)).first;
    }
    return it->second;
}

void pcsListBox::selectHeaderFont(QPainter& p, const Header& h) const {
    p.setFont(h.HeaderExpand ? m_headerExpandFont : m_headerFont);
    p.setPen(readableText(h.HeaderExpand ? m_headerExpandForeColor : m_headerForeColor,
                          m_headerUnder[h.HeaderExpand ? 1 : 0]));
}

void pcsListBox::drawPinned(QPainter& p, const Header& h, int y) {
    const QImage& bmp = m_headerBitmaps[h.HeaderExpand ? 1 : 0];
    if (!bmp.isNull()) {
        p.setOpacity(m_headerOpacity / 255.0);
        p.drawImage(0, y, bmp);
        p.setOpacity(1.0);
    }
    selectHeaderFont(p, h);
    p.drawText(QRect(25, y, std::max(0, m_rowWidth - 25), kHdr),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, h.HeaderText);
}

void pcsListBox::drawItem(QPainter& p, const Item& item, int y) {
    const int h = item.itemRect.bottom - item.itemRect.top;
    const bool sel = item.ItemSelected && !item.ItemSeparator;
    const QFont& font = sel ? (item.useDefaultSelFont ? m_itemSelFont : item.CustomItemSelFont)
                            : (item.useDefaultFont ? m_itemFont : item.CustomItemFont);
    const std::uint32_t fore =
        sel ? (item.useDefaultSelForeColor ? m_itemSelForeColor : item.CustomItemSelForeColor)
            : (item.useDefaultForeColor ? m_itemForeColor : item.CustomItemForeColor);
    const int indent = whole(effectiveSpacing(item));
    const std::uint32_t back =
        sel ? (item.useDefaultSelBackColor ? m_itemSelBackColor : item.CustomItemSelBackColor)
            : (item.useDefaultBackColor ? m_itemBackColor : item.CustomItemBackColor);
    if (m_itemOpacity != 0 && h > 0 && m_rowWidth > 0) {
        p.setOpacity(m_itemOpacity / 255.0);
        p.fillRect(0, y, m_rowWidth, h, winColor(back));
        p.setOpacity(1.0);
    }
    // The row's back over the list's back colour.
    const QColor pen = readableText(fore, {blend(winColor(m_backColor), winColor(back), m_itemOpacity)});
    p.setFont(font);
    p.setPen(pen);
    if (item.ItemSeparator) {
        const int s = m_autoSpacingSeparator ? whole(QFontMetricsF(font).horizontalAdvance(item.ItemText) + 8)
                                             : whole(m_separatorSpacing);
        const int m = h / 2;
        if (s < m_rowWidth) {
            p.setPen(winColor(m_separatorColor));
            p.drawLine(s, y + m - 1, m_rowWidth - 1, y + m - 1);
            p.drawLine(s, y + m + 1, m_rowWidth - 1, y + m + 1);
            p.setPen(pen);
        }
        p.drawText(QRect(0, y, std::max(0, s), h), Qt::AlignCenter | Qt::TextSingleLine, item.ItemText);
        return;
    }
    p.drawText(QRect(indent, y, std::max(0, m_rowWidth - indent), h),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.ItemText);
    if (item.ItemImage >= 0 && item.ItemImage < ImageCount()) {
        const Image& img = m_images[static_cast<std::size_t>(item.ItemImage)];
        if (img.picture.isNull())
            return;
        const int x = indent - img.width - 3;
        const int py = y + whole((h - img.height) / 2.0);
        if (img.picture.hasAlphaChannel()) {
            p.end();
            drawAlphaPicture(m_picDraw->image(), img.picture, x, py);
            p.begin(&m_picDraw->image());
        } else {
            p.drawImage(x, py, img.picture);
        }
    }
}

void pcsListBox::paintList() {
    QImage& surface = m_picDraw->image();
    const int w = m_picDraw->width();
    const int view = viewHeight();
    if (w <= 0 || view <= 0) {
        surface = QImage();
        return;
    }
    if (surface.size() != QSize(w, view))
        surface = QImage(w, view, QImage::Format_RGB32);
    surface.fill(winColor(m_backColor));
    QPainter p(&surface);
    if (!m_background.isNull())
        p.drawImage(0, 0, m_background);

    const double scroll = m_pSB->Value();
    const int s = whole(scroll);
    const int viewBottom = s + view;
    // Rows above the view are skipped by bisection: rows lie in content order.
    auto drawRows = [&](const std::vector<Item>& items) {
        auto first = std::lower_bound(items.begin(), items.end(), s, [](const Item& i, int scrollTop) {
            return i.itemRect.bottom < scrollTop;
        });
        for (auto it = first; it != items.end(); ++it) {
            if (it->itemRect.top >= viewBottom)
                break;
            drawItem(p, *it, it->itemRect.top - s);
        }
    };
    drawRows(m_topItems);
    if (m_headers.empty())
        return;

    // The pin stack, rebuilt from the scroll position.
    m_pinnedSlots.clear();
    m_pinOverflow = false;
    for (Header& h : m_headers)
        h.pinnedNow = false;
    if (m_maxHeaderPin >= 1) {
        const int slotCount = std::min<int>(m_maxHeaderPin, HeaderCount());
        m_pinnedSlots.assign(static_cast<std::size_t>(slotCount), -1);
        int stackBottom = 0;
        int used = 0;
        for (std::int32_t i = 0; i < HeaderCount(); ++i) {
            Header& h = m_headers[static_cast<std::size_t>(i)];
            if (!h.HeaderPin || !(h.headerRect.top - s < stackBottom))
                continue;
            stackBottom = std::min(stackBottom + kHdr, kHdr * (slotCount - 1));
            h.pinnedNow = true;
            if (slotCount == 1) {
                m_pinnedSlots[0] = i;
            } else if (used < slotCount) {
                m_pinnedSlots[static_cast<std::size_t>(used++)] = i;
            } else {
                std::rotate(m_pinnedSlots.begin(), m_pinnedSlots.begin() + 1, m_pinnedSlots.end());
                m_pinnedSlots.back() = i;
                m_pinOverflow = true;
            }
        }
    }

    // Headers in place, then the items of the expanded ones.
    for (const Header& h : m_headers) {
        if (h.headerRect.top >= viewBottom)
            break;
        if (h.headerRect.top < s - kHdr)
            continue;
        const int vt = h.headerRect.top - s;
        if (!h.pinnedNow) {
            const QImage& bmp = m_headerBitmaps[h.HeaderExpand ? 1 : 0];
            if (!bmp.isNull()) {
                p.setOpacity(m_headerOpacity / 255.0);
                p.drawImage(0, vt, bmp);
                p.setOpacity(1.0);
            }
        }
        selectHeaderFont(p, h);
        p.drawText(QRect(25, vt, std::max(0, m_rowWidth - 25), kHdr),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, h.HeaderText);
    }
    for (const Header& h : m_headers) {
        if (h.headerRect.top >= viewBottom)
            break;
        if (h.HeaderExpand)
            drawRows(h.items);
    }

    // The pinned copies over everything.
    int y = 0;
    for (std::int32_t slot : m_pinnedSlots) {
        if (slot < 0)
            continue;
        const Header& h = m_headers[static_cast<std::size_t>(slot)];
        if (!(h.headerRect.top - s < y))
            continue;
        drawPinned(p, h, y);
        y += kHdr;
    }
}

// Mouse.

void pcsListBox::surfaceMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons,
                                  Qt::KeyboardModifiers mods, QPointF at) {
    Q_UNUSED(buttons);
    emit MouseDown(vbButton(button), vbShift(mods), static_cast<float>(at.x()), static_cast<float>(at.y()));
    if (button == Qt::LeftButton)
        clickAt(at.y());
}

void pcsListBox::scrollTo(double value) {
    m_pSB->setValue(value);
}

void pcsListBox::wheelBy(double notches) {
    if (m_pSB->isVisibleTo(this))
        scrollTo(m_pSB->Value() - notches * m_pSB->wheelStep());
}

void pcsListBox::clearHotItem() {
    bool error = false;
    if (Item* item = itemAt(m_selectedPos.first, m_selectedPos.second, error))
        item->ItemSelected = false;
    m_selectedPos = {-1, -1};
}

void pcsListBox::clickAt(double Y) {
    const double scroll = m_pSB->Value();
    const int s = whole(scroll);
    const int view = viewHeight();
    int e = 0;
    for (std::size_t i = 0; i < m_pinnedSlots.size(); ++i) {
        const std::int32_t slot = m_pinnedSlots[i];
        if (slot < 0 || slot >= HeaderCount())
            continue;
        const Header& h = m_headers[static_cast<std::size_t>(slot)];
        const int slotTop = kHdr * static_cast<int>(i);
        if (Y >= slotTop && Y <= slotTop + kHdr && h.pinnedNow) {
            const int place = static_cast<int>(i) + (m_pinOverflow ? 1 : 0);
            scrollTo(h.headerRect.top - kHdr * place);
            emit HeaderClick(slot);
            return;
        }
        e += kHdr;
    }
    for (std::int32_t i = 0; i < HeaderCount(); ++i) {
        Header& h = m_headers[static_cast<std::size_t>(i)];
        const int vt = h.headerRect.top - s;
        if (vt > view)
            break;
        if (vt <= -kHdr)
            continue;
        if (vt <= Y && Y <= vt + kHdr && Y > e - kHdr) {
            emit HeaderClick(i);
            if (vt < e) {
                scrollTo(h.headerRect.top - e);
            } else {
                h.HeaderExpand = !h.HeaderExpand;
                RedrawAll();
            }
            return;
        }
    }
    // Items: the top list, then the expanded headers'.
    std::int32_t hitHeader = -2;
    std::int32_t hitIndex = -1;
    auto search = [&](const std::vector<Item>& items, std::int32_t header, bool& endClick) {
        for (std::size_t k = 0; k < items.size(); ++k) {
            const Item& it = items[k];
            const int vt = it.itemRect.top - s;
            const int h = it.itemRect.bottom - it.itemRect.top;
            if (vt > view) {
                endClick = header == -1;
                return false;
            }
            if (vt < -h || it.ItemSeparator)
                continue;
            if (vt <= Y && Y <= vt + h) {
                hitHeader = header;
                hitIndex = static_cast<std::int32_t>(k);
                return true;
            }
        }
        return false;
    };
    bool endClick = false;
    bool hit = search(m_topItems, -1, endClick);
    if (endClick)
        return;
    for (std::int32_t i = 0; !hit && i < HeaderCount(); ++i) {
        const Header& h = m_headers[static_cast<std::size_t>(i)];
        if (!h.HeaderExpand || h.items.empty())
            continue;
        if (h.headerRect.top - s > view)
            return;
        hit = search(h.items, i, endClick);
    }
    if (!hit) {
        RedrawAll();
        return;
    }
    emit ItemClick(hitHeader, hitIndex);
    clearHotItem();
    bool error = false;
    Item* item = itemAt(hitHeader, hitIndex, error);
    if (!item)
        return;
    item->ItemSelected = true;
    const int vt = item->itemRect.top - s;
    if (vt < e)
        scrollTo(item->itemRect.top - e);
    m_selectedPos = {hitHeader, hitIndex};
    RedrawAll();
}

void pcsListBox::resizeEvent(QResizeEvent*) {
    emit Resize();
    RedrawAll();
}

} // namespace qzn::rating
