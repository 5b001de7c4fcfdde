/*
 * Shows and edits a 32-bit address space as a hex table beside an ASCII column, reading and
 * writing through the callbacks of a MemAccessTable. HexView owns a strip of controls (address
 * box, item-width buttons, Refresh) and a HexDataArea below it. The data area only measures and
 * forwards paint, key, mouse and wheel events back to the view. All reads go through a cache of
 * the visible window, which scrolling reuses, edits and reloads drop, and the 200 ms timer drops
 * when live refresh is on. Typed figures go straight into memory, or through a HexItemEditor laid
 * over the item when in-place editing is on.
 */
#include "qtui/HexView.h"

#include "platform/Text.h"
#include "uihost/UiHost.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

namespace {

// Pixel height of the control strip; the data area starts right below it.
constexpr int kStripHeight = 30;
// Pixels kept free between the data area's frame and the table on each side.
constexpr int kInset = 2;
// Pixels between the left edge of an item or ASCII cell and its first character; clicks and the
// caret use the same offset.
constexpr int kCellPadding = 5;
// Status of a cache slot whose address lies outside low()..high(). It is never read and paints as
// blanks, unlike a failed read, which shows as dashes.
constexpr int8_t kOutside = -128;  // item outside the shown range: blank
// The item widths in button order. Their index is what widthIndex returns, and each is also the id
// of its button in the group.
constexpr int kWidths[3] = {1, 2, 4};
// One past the highest address. It caps windows and lines near the top of memory, which 32-bit
// arithmetic would wrap.
constexpr uint64_t kAddressSpace = 0x100000000ULL;

// Reverses the byte order of a 2- or 4-byte item and leaves bytes alone: 0x1234 at width 2 becomes
// 0x3412, and 0x11223344 at width 4 becomes 0x44332211.
uint32_t swapItem(uint32_t value, int width)
{
    if (width == 2)
        return static_cast<uint16_t>((value >> 8) | (value << 8));
    if (width == 4)
        return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
    return value;
}

// Byte k of an item in display order (k = 0 is the most significant).
uint8_t displayByte(uint32_t value, int width, int k)
{
    // For example, value 0x11223344 at width 4 gives 0x11 for k = 0 and 0x44 for k = 3.
    return static_cast<uint8_t>(value >> (8 * (width - 1 - k)));
}

// Replaces byte k in display order. Value 0x11223344, width 4, k = 1 and byte 0xAA give shift 16
// and the result 0x11AA3344.
uint32_t withDisplayByte(uint32_t value, int width, int k, uint8_t byte)
{
    const int shift = 8 * (width - 1 - k);
    return (value & ~(0xFFu << shift)) | (static_cast<uint32_t>(byte) << shift);
}

// Upper-case hex, zero-padded to places figures, so 0xAB with 4 places reads "00AB".
QString hexText(uint32_t value, int places)
{
    return QString("%1").arg(value, places, 16, QChar('0')).toUpper();
}

// Maps a width of 1, 2 or 4 to index 0, 1 or 2 of kWidths. Any other width counts as 4.
int widthIndex(int width)
{
    return width == 1 ? 0 : width == 2 ? 1 : 2;
}

// Widths that keep a control's text whole in the font in use, never below
// the strip's layout in pixels.
int lineEditWidth(const QLineEdit& edit, const QString& widest, int pixels)
{
    constexpr int kInnerMargin = 2;  // QLineEdit's own margin left and right of the text
    const QMargins text = edit.textMargins();
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    // Asks the style for the frame size around the widest text plus the inner and text margins, so
    // the result fits the style's own frame.
    const QSize contents(edit.fontMetrics().horizontalAdvance(widest) + 1 + 2 * kInnerMargin + text.left()
                             + text.right(),
                         edit.fontMetrics().height());
    return std::max(pixels, edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &edit).width());
}

// The text width, plus the style's button margin and both frame widths, with pixels as the least
// width.
int buttonWidth(const QPushButton& button, int pixels)
{
    const QStyle& style = *button.style();
    const int text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
    return std::max(pixels, text + style.pixelMetric(QStyle::PM_ButtonMargin)
                                + 2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth));
}

}  // namespace

// Halves a line of 32 bytes until its address column, hex items, gaps and ASCII text fit the inner
// width. With charWidth 8, itemWidth 1 and innerWidth 600, 32 needs 1168 and 16 needs 624, while 8
// needs 352, so 8 is chosen. Halving stops at itemWidth, and the result is at least 2. The count
// therefore stays a power of two, which lineStart's mask relies on.
int HEXVIEW_BytesPerLine(int innerWidth, int charWidth, int itemWidth)
{
    int n = 32;
    while (n > itemWidth && innerWidth < charWidth * (3 * n + 8) + (n / itemWidth) * 10 + 16)
        n /= 2;
    return std::max(n, 2);
}

// Counts the hex figures of the last line's address, from 4 up to 8. 0x12345 gives 5 and 0xFF0
// gives 4.
int HEXVIEW_AddressDigits(uint32_t lastLineAddress)
{
    int places = 1;
    while (places < 8 && (lastLineAddress >> (4 * places)) != 0)
        ++places;
    return std::max(places, 4);
}

// Accepts an optional 0x or 0X prefix and then 1 to 8 ASCII hex figures of either case. An empty
// text, a bare prefix, 9 or more figures or any other character gives nullopt. Since at most 8
// figures are read, the value cannot overflow.
std::optional<uint32_t> HEXVIEW_ParseAddress(const QString& text)
{
    QString figures = text;
    if (figures.startsWith("0x", Qt::CaseInsensitive))
        figures.remove(0, 2);
    if (figures.isEmpty() || figures.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (const QChar c : figures) {
        const int figure = c.unicode() < 0x80 ? TEXT_HexDigit(c.unicode()) : -1;
        if (figure < 0)
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(figure);
    }
    return value;
}

// ---- the data area ---------------------------------------------------------

class HexDataArea final : public QAbstractScrollArea {
public:
    // The area uses the system's fixed-width font, so each figure takes charWidth pixels and the
    // columns line up.
    explicit HexDataArea(HexView& view) : QAbstractScrollArea(&view), view_(view)
    {
        setObjectName("HexDataArea");
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setCursor(Qt::ArrowCursor);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::TypeWriter);
        viewport()->setFont(font);
        setFont(font);
    }

    // All geometry is derived from the font on every call, so a font change is taken up by the
    // next layout, paint or click.
    int charWidth() const { return fontMetrics().horizontalAdvance(QLatin1Char('0')); }
    int lineHeight() const { return fontMetrics().height() + fontMetrics().leading() + 2; }
    QRect inner() const { return viewport()->rect().adjusted(kInset, kInset, -kInset, -kInset); }
    int bytesPerLine() const { return HEXVIEW_BytesPerLine(inner().width(), charWidth(), view_.width_); }
    // Row 0 of the inner rect is the header, so the data rows are one fewer than the lines that
    // fit, and there is always at least one.
    int rows() const { return std::max(inner().height() / lineHeight() - 1, 1); }
    // Always wide enough for 8 figures plus a gap, however many digits addressText actually uses.
    int addressWidth() const { return 8 * charWidth() + 10; }
    int itemWidth() const { return 2 * view_.width_ * charWidth() + 10; }
    int itemX(int item) const { return inner().left() + addressWidth() + item * itemWidth(); }
    int asciiX() const { return itemX(bytesPerLine() / view_.width_); }
    // Data row 0 sits one line below the top, under the header row.
    int rowY(int row) const { return inner().top() + (row + 1) * lineHeight(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        view_.paintData(painter);
    }
    void keyPressEvent(QKeyEvent* event) override { view_.keyInData(event); }
    void mousePressEvent(QMouseEvent* event) override { view_.clickAt(event->position().toPoint()); }
    void wheelEvent(QWheelEvent* event) override { view_.wheel(event->angleDelta().y()); }
    // A new size can change bytesPerLine and rows, so the scroll range is computed again after the
    // base class has laid out the scroll bar.
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        view_.updateScrollRange();
    }
    // Nothing is moved pixel by pixel. The scroll bar's value decides the first line, so the
    // address box is updated and the whole viewport is painted again.
    void scrollContentsBy(int, int) override
    {
        view_.updateAddressBox();
        viewport()->update();
    }
    // Returning false keeps Tab and Backtab as key presses, which keyInData uses to move between
    // the hex and ASCII columns and the address box.
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the view
    // The caret is painted only while the area has the focus, so gaining or losing it repaints.
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }

private:
    HexView& view_;
};

// ---- the in-place editor ---------------------------------------------------

class HexItemEditor final : public QLineEdit {
public:
    HexItemEditor(HexView& view, QWidget* parent) : QLineEdit(parent), view_(view)
    {
        setObjectName("HexItemEditor");
        setFrame(false);
    }

protected:
    // Alt shortcuts come first so that they also work while the editor has the focus.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (view_.altShortcut(event))
            return;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: view_.closeEditor(true, cursorPosition()); return;
        case Qt::Key_Escape: view_.closeEditor(false, cursorPosition()); return;
        // Tab writes the item and then leaves the caret in the ASCII column. This overrides the
        // nibble column that closeEditor has just set.
        case Qt::Key_Tab:
            view_.closeEditor(true, cursorPosition());
            view_.caretColumn_ = HexView::AsciiColumn;
            view_.data_->viewport()->update();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        // Cursor movement stays inside the editor, and only typed figures overwrite.
        case Qt::Key_End: QLineEdit::keyPressEvent(event); return;
        default: break;
        }
        // Only one ASCII hex figure is taken. Backspace, Delete and every other key have no
        // effect, so the text always keeps its full 2 * width figures.
        const QString typed = event->text();
        const int figure =
            typed.size() == 1 && typed.at(0).unicode() < 0x80 ? TEXT_HexDigit(typed.at(0).unicode()) : -1;
        if (figure < 0)
            return;  // anything else is ignored
        const int position = cursorPosition();
        // The cursor is after the last figure. closeEditor leaves the caret on the item's last
        // byte, moveCaret advances it to the next item's first byte, and keyInData handles the
        // same figure again, which opens the editor on that item.
        if (position >= maxLength()) {
            // Typing past the last figure writes the value and goes on with the next item.
            HexView& view = view_;
            view.closeEditor(true, maxLength());
            view.moveCaret(static_cast<int64_t>(view.caretOffset_) + 1, HexView::HighNibble);
            view.keyInData(event);
            return;
        }
        // Overwrites in place rather than inserting, so the length stays fixed.
        QString value = text();
        value[position] = typed.at(0).toUpper();
        setText(value);
        setCursorPosition(position + 1);
    }
    // Losing the focus to something else writes the value. closeEditor hides the editor before it
    // moves the focus away, so when this runs from inside closeEditor, isVisible is false and
    // nothing is written twice.
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (isVisible())
            view_.closeEditor(true, cursorPosition());
    }

private:
    HexView& view_;
};

// ---- the view --------------------------------------------------------------

HexView::HexView(QWidget* parent) : QWidget(parent)
{
    // The strip's controls are placed at fixed pixel positions in a 30-pixel band, and resizeEvent
    // gives the rest to the data area.
    setObjectName("ViewMem_FrameClass");
    setMinimumSize(209, 103);

    addressLabel_ = new QLabel("A&ddress:", this);
    // The strip's fixed places, widened where the label's font needs more room.
    const int labelWidth = std::max(40, addressLabel_->sizeHint().width());
    addressLabel_->setGeometry(5, 5, labelWidth, 20);
    addressBox_ = new QLineEdit("0x0", this);
    addressBox_->setObjectName("AddressBox");
    // Room for the widest address: D is the widest hexadecimal figure in common fonts.
    addressBox_->setGeometry(labelWidth + 10, 5, lineEditWidth(*addressBox_, "0xDDDDDDDD", 70), 20);
    // The view's eventFilter handles Enter, Tab, focus changes and Alt shortcuts for the address
    // box.
    addressBox_->installEventFilter(this);
    addressLabel_->setBuddy(addressBox_);

    // The width buttons stay hidden until updateButtons finds at least two supported widths. They
    // take no focus, so keys stay with the data or the address box.
    auto* group = new QButtonGroup(this);
    const char* labels[3] = {"x&1", "x&2", "x&4"};
    for (int i = 0; i < 3; ++i) {
        widthButtons_[i] = new QPushButton(labels[i], this);
        widthButtons_[i]->setCheckable(true);
        widthButtons_[i]->setFocusPolicy(Qt::NoFocus);
        widthButtons_[i]->hide();
        group->addButton(widthButtons_[i], kWidths[i]);
    }
    // The button ids are the widths themselves, so a click passes 1, 2 or 4 straight to
    // setItemWidth.
    connect(group, &QButtonGroup::idClicked, this, &HexView::setItemWidth);
    refresh_ = new QPushButton("&Refresh", this);
    refresh_->setFocusPolicy(Qt::NoFocus);
    refresh_->hide();
    connect(refresh_, &QPushButton::clicked, this, &HexView::reload);

    data_ = new HexDataArea(*this);
    data_->viewport()->installEventFilter(this);
    setFocusProxy(data_);
    // A window that opens puts the focus on the data, not on the address box.
    setTabOrder(data_, addressBox_);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &HexView::tick);
    // Polls every 200 ms for a lost connection, a change of the modified state and live refresh.
    timer_->start(200);
}

// Gives the context back through the table's release callback, if there is one, while holding the
// same lock as every other access to the table.
HexView::~HexView()
{
    std::lock_guard lock(mutex_);
    timer_->stop();
    if (table_ && table_->release)
        table_->release(ctx_);
}

QWidget* HexView::dataArea() const
{
    return data_;
}

QWidget* HexView::itemEditor() const
{
    // Counts the editor only while it is shown, since it is created once and then just hidden and
    // shown.
    return editor_ && editor_->isVisible() ? editor_ : nullptr;
}

QPushButton* HexView::widthButton(int width) const
{
    return widthButtons_[widthIndex(width)];
}

// Replaces the memory source. The caret goes back to the first address, and the cache of the old
// source is dropped.
void HexView::setAccess(void* ctx, const MemAccessTable* table)
{
    std::lock_guard lock(mutex_);
    ctx_ = ctx;
    table_ = table;
    caretOffset_ = 0;
    caretColumn_ = HighNibble;
    // 255 is neither 0 nor 1, so the tick below always emits the caption for the new source.
    lastModified_ = 255;
    dropCache();
    // status[0] != 0 shows the Refresh button, and status[1] is the modified flag that isModified
    // reads.
    if (table_ && table_->status) {
        uint8_t status[2] = {0, 0};
        table_->status(ctx_, status);
        refresh_->setVisible(status[0] != 0);
    }
    // Keeps the width if the new table still supports it. Otherwise it takes the first supported
    // one of 1, 2 and 4, and falls back to 1 if none is supported.
    if (!supportsWidth(width_)) {
        const int* supported =
            std::find_if(std::begin(kWidths), std::end(kWidths), [this](int width) { return supportsWidth(width); });
        width_ = supported != std::end(kWidths) ? *supported : 1;
    }
    updateButtons();
    updateScrollRange();
    data_->verticalScrollBar()->setValue(0);
    updateAddressBox();
    data_->viewport()->update();
    tick();
}

void HexView::access(void*& ctx, const MemAccessTable*& table) const
{
    std::lock_guard lock(mutex_);
    ctx = ctx_;
    table = table_;
}

int HexView::itemWidth() const
{
    return width_;
}

// Clicking a button checks it in the group even when nothing changes. The early updateButtons puts
// the check marks back to the width actually in use.
void HexView::setItemWidth(int width)
{
    std::lock_guard lock(mutex_);
    if (width == width_ || !supportsWidth(width)) {
        updateButtons();
        return;
    }
    // Taken before width_ changes, because bytesPerLine, and with it the address of the first
    // line, depends on the width.
    const uint32_t firstShown = firstVisibleAddress();
    width_ = width;
    dropCache();
    updateButtons();
    updateScrollRange();
    // Scrolls so that the line holding the previously first address is on top again. moveCaret
    // then clamps the caret and makes it visible in the new layout.
    scrollToLine((lineStart(firstShown) - alignedLow()) / static_cast<uint32_t>(bytesPerLine()));
    moveCaret(caretOffset_, caretColumn_);
    data_->viewport()->update();
}

// Swapped display modes combine bytes from read8, so they can allow every width. Going back to
// as-read order may leave width_ unsupported, so it falls back to 1.
void HexView::setByteOrderMode(int mode)
{
    std::lock_guard lock(mutex_);
    byteOrder_ = mode;
    if (!supportsWidth(width_))
        width_ = 1;
    dropCache();
    updateButtons();
    updateScrollRange();
    data_->viewport()->update();
}

void HexView::setInPlaceEditorMode(bool on)
{
    std::lock_guard lock(mutex_);
    inPlaceEditor_ = on;
}

void HexView::setLiveRefresh(bool on)
{
    std::lock_guard lock(mutex_);
    liveRefresh_ = on;
}

void HexView::setReadOnly(bool on)
{
    std::lock_guard lock(mutex_);
    readOnly_ = on;
    data_->viewport()->update();
}

bool HexView::isReadOnly() const
{
    return readOnly_;
}

// The fixed range is used only while lowest < highest. Equal values, such as 0 and 0, make low()
// and high() use the table's range again. reload takes mutex_ again on this thread, so the lock
// here nests.
void HexView::setFixedRange(uint32_t lowest, uint32_t highest)
{
    std::lock_guard lock(mutex_);
    fixedLow_ = lowest;
    fixedHigh_ = highest;
    reload();
}

// Reads everything afresh, keeps the caret where it was within the new range, and repaints.
void HexView::reload()
{
    std::lock_guard lock(mutex_);
    dropCache();
    updateScrollRange();
    moveCaret(caretOffset_, caretColumn_);
    data_->viewport()->update();
}

void HexView::setTitle(const QString& title)
{
    title_ = title;
    emit captionChanged(caption());
}

QString HexView::title() const
{
    return title_;
}

void HexView::setFileName(const QString& fileName)
{
    fileName_ = fileName;
    emit captionChanged(caption());
}

QString HexView::fileName() const
{
    return fileName_;
}

// Asks the table every time through its status callback, without caching. Without a table or a
// status callback the view counts as unmodified.
bool HexView::isModified() const
{
    std::lock_guard lock(mutex_);
    if (!table_ || !table_->status)
        return false;
    uint8_t status[2] = {0, 0};
    table_->status(ctx_, status);
    return status[1] != 0;
}

// With both a title and a file name the caption reads "title - [file *]", and otherwise it is
// whichever is set. The " *" is added only while isModified holds.
QString HexView::caption() const
{
    const QString mark = isModified() ? " *" : "";
    if (!title_.isEmpty() && !fileName_.isEmpty())
        return title_ + " - [" + fileName_ + mark + "]";
    return (title_.isEmpty() ? fileName_ : title_) + mark;
}

// ---- range and geometry ----------------------------------------------------

uint32_t HexView::low() const
{
    // A fixed range wins over the table's bounds. Without a table or a lowestAddress callback, the
    // lowest address is 0.
    if (fixedLow_ < fixedHigh_)
        return fixedLow_;
    return table_ && table_->lowestAddress ? table_->lowestAddress(ctx_) : 0;
}

uint32_t HexView::high() const
{
    if (fixedLow_ < fixedHigh_)
        return fixedHigh_;
    // The table's highest address is never taken below low(). Without a callback, the view covers
    // the whole 32-bit space.
    return table_ && table_->highestAddress ? std::max(table_->highestAddress(ctx_), low()) : 0xFFFFFFFF;
}

uint32_t HexView::lineStart(uint32_t address) const
{
    // Rounds down to a multiple of bytesPerLine, a power of two: with 16 bytes per line, 0x1237
    // becomes 0x1230.
    return address & ~static_cast<uint32_t>(bytesPerLine() - 1);
}

uint32_t HexView::alignedLow() const
{
    return lineStart(low());
}

// Aligns to the item width counted from alignedLow. With width 4 and alignedLow 0x1000, 0x1006
// gives 0x1004.
uint32_t HexView::itemStart(uint32_t address) const
{
    return address - (address - alignedLow()) % static_cast<uint32_t>(width_);
}

// With the whole space and 16 bytes per line this is 0xFFFFFFF0 / 16 + 1 = 0x10000000 lines.
uint64_t HexView::lineCount() const
{
    return (lineStart(high()) - alignedLow()) / static_cast<uint32_t>(bytesPerLine()) + 1;
}

int HexView::bytesPerLine() const
{
    return data_->bytesPerLine();
}

int HexView::visibleRows() const
{
    return data_->rows();
}

// Without a table only byte width counts as supported. In a swapped byte order any width is built
// from byte reads whenever read8 exists. Otherwise a width needs its own single or block read
// callback.
bool HexView::supportsWidth(int width) const
{
    if (!table_)
        return width == 1;
    if (byteOrder_ != AsRead && table_->read8)
        return true;
    switch (width) {
    case 1: return table_->read8 || table_->blockRead8;
    case 2: return table_->read16 || table_->blockRead16;
    case 4: return table_->read32 || table_->blockRead32;
    default: return false;
    }
}

// The buttons show only when there is a choice, meaning two or more widths. Those shown are laid
// out left to right, 11 pixels after the address box with 4 pixels between them, and Refresh
// follows the last one.
void HexView::updateButtons()
{
    const int supported = static_cast<int>(
        std::count_if(std::begin(kWidths), std::end(kWidths), [this](int width) { return supportsWidth(width); }));
    int x = addressBox_->geometry().right() + 1 + 11;
    for (int i = 0; i < 3; ++i) {
        const bool shown = supported >= 2 && supportsWidth(kWidths[i]);
        widthButtons_[i]->setVisible(shown);
        widthButtons_[i]->setChecked(kWidths[i] == width_);
        if (shown) {
            const int buttonPixels = buttonWidth(*widthButtons_[i], 20);
            widthButtons_[i]->setGeometry(x, 5, buttonPixels, 20);
            x += buttonPixels + 4;
        }
    }
    refresh_->setGeometry(x, 5, buttonWidth(*refresh_, 60), 20);
}

// The scroll value is the first shown line, so its maximum is lineCount minus the visible rows,
// kept within 0..INT32_MAX. One page is one screen of rows.
void HexView::updateScrollRange()
{
    QScrollBar* bar = data_->verticalScrollBar();
    const int64_t maximum = static_cast<int64_t>(lineCount()) - data_->rows();
    bar->setRange(0, static_cast<int>(std::clamp<int64_t>(maximum, 0, INT32_MAX)));
    bar->setPageStep(data_->rows());
    bar->setSingleStep(1);
    // The line size and the range decide the first line's address, even where the position stays.
    updateAddressBox();
}

// Any line is clamped to the scroll bar's range, so callers may pass lines past either end.
void HexView::scrollToLine(int64_t line)
{
    QScrollBar* bar = data_->verticalScrollBar();
    bar->setValue(static_cast<int>(std::clamp<int64_t>(line, bar->minimum(), bar->maximum())));
}

int HexView::scrollPosition() const
{
    return data_->verticalScrollBar()->value();
}

// The address of scroll line n is alignedLow plus n whole lines.
uint32_t HexView::firstVisibleAddress() const
{
    return alignedLow() + static_cast<uint32_t>(scrollPosition()) * static_cast<uint32_t>(bytesPerLine());
}

void HexView::updateAddressBox()
{
    // An address being typed stays until Enter or until the box loses the focus.
    if (addressBox_->isModified())
        return;
    const bool selected = addressBox_->hasSelectedText();
    // Formats the address in hex and upper-cases it, then restores the lower-case prefix, so 0xabc
    // shows as "0xABC". A selection that existed is kept, so the text stays selected while the box
    // has the focus.
    addressBox_->setText(QString("0x%1").arg(firstVisibleAddress(), 0, 16).toUpper().replace("0X", "0x"));
    if (selected)
        addressBox_->selectAll();
}

// The data area takes the full width and everything below the 30-pixel strip, and never a negative
// height.
void HexView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    data_->setGeometry(0, kStripHeight, width(), std::max(height() - kStripHeight, 0));
}

// ---- reading and writing ---------------------------------------------------

uint32_t HexView::toDisplay(uint32_t value) const
{
    // Values are stored in memory order and swapped only for display, and only in big-endian mode.
    return byteOrder_ == BigEndian ? swapItem(value, width_) : value;
}

// Returns the read's status: negative for a failure, otherwise the callback's result. It is -1
// when no callback fits the width.
int HexView::readItem(uint32_t address, uint32_t& value) const
{
    int result = -1;
    if (width_ == 1 && table_->read8) {
        uint8_t v = 0;
        result = table_->read8(ctx_, address, &v);
        value = v;
    } else if (width_ == 2 && table_->read16) {
        uint16_t v = 0;
        result = table_->read16(ctx_, address, &v);
        value = v;
    } else if (width_ == 4 && table_->read32) {
        uint32_t v = 0;
        result = table_->read32(ctx_, address, &v);
        value = v;
    } else if (table_->read8) {
        // Byte reads combined as the wider read would deliver them (low byte first).
        value = 0;
        result = 0;
        for (int k = 0; k < width_; ++k) {
            uint8_t byte = 0;
            const int one = table_->read8(ctx_, address + static_cast<uint32_t>(k), &byte);
            if (one < 0)
                return one;
            result = std::max(result, one);
            value |= static_cast<uint32_t>(byte) << (8 * k);
        }
    }
    return result;
}

// Fills count items starting at address, together with one status byte per item.
void HexView::readItems(uint32_t address, uint32_t count, uint32_t* values, int8_t* status) const
{
    // A running core is halted for the read only and goes on right after it,
    // so a view of a running target never stops it for longer.
    const bool halted = table_->isHalted && table_->halt && !table_->isHalted(ctx_);
    if (halted)
        table_->halt(ctx_);
    // A block read of a width smaller than 32 bits goes into a temporary vector and is then
    // widened into values.
    if (width_ == 1 && table_->blockRead8) {
        std::vector<uint8_t> bytes(count);
        table_->blockRead8(ctx_, address, count, bytes.data(), status);
        std::copy(bytes.begin(), bytes.end(), values);
    } else if (width_ == 2 && table_->blockRead16) {
        std::vector<uint16_t> halves(count);
        table_->blockRead16(ctx_, address, count, halves.data(), status);
        std::copy(halves.begin(), halves.end(), values);
    } else if (width_ == 4 && table_->blockRead32) {
        table_->blockRead32(ctx_, address, count, values, status);
    } else {
        // Item by item, the status is clamped to -1, 0 or 1, so any failure reads as -1, with the
        // same meaning that block reads give.
        for (uint32_t i = 0; i < count; ++i) {
            const int result = readItem(address + i * static_cast<uint32_t>(width_), values[i]);
            status[i] = static_cast<int8_t>(std::clamp(result, -1, 1));
        }
    }
    if (halted && table_->go)
        table_->go(ctx_);
}

// Keeps one window of rows + 1 lines, which includes the partly shown bottom row, starting at the
// first visible address. It is capped at the end of the address space. The window is built again
// only when its start or its item count has changed.
void HexView::fillCache() const
{
    if (!table_)
        return;
    const uint32_t start = firstVisibleAddress();
    const uint64_t bytes =
        std::min<uint64_t>(static_cast<uint64_t>(data_->rows() + 1) * bytesPerLine(), kAddressSpace - start);
    const auto count = static_cast<uint32_t>(bytes / static_cast<uint32_t>(width_));
    if (cache_ && cache_->start == start && cache_->values.size() == count)
        return;

    Cache fresh;
    fresh.start = start;
    fresh.values.assign(count, 0);
    fresh.status.assign(count, kOutside);
    std::vector<bool> wanted(count, false);
    const uint32_t lowest = low();
    const uint32_t highest = high();
    // Addresses outside low()..high() keep kOutside and are never read.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t address = start + i * static_cast<uint32_t>(width_);
        if (address < lowest || address > highest)
            continue;
        // Items the old window already holds are moved, not read again.
        if (cache_) {
            // In 64 bits and behind the start check, so an address below the old start cannot wrap
            // into a valid index.
            const uint64_t old = static_cast<uint64_t>(address) - cache_->start;
            if (address >= cache_->start && old % static_cast<uint32_t>(width_) == 0
                && old / static_cast<uint32_t>(width_) < cache_->values.size()) {
                fresh.values[i] = cache_->values[old / static_cast<uint32_t>(width_)];
                fresh.status[i] = cache_->status[old / static_cast<uint32_t>(width_)];
                continue;
            }
        }
        wanted[i] = true;
    }
    // Each run of wanted items is read with one readItems call. After scrolling down one 16-byte
    // line with 10 rows at width 1, the 160 items that overlap are moved and only the last 16 are
    // read.
    for (uint32_t i = 0; i < count;) {
        if (!wanted[i]) {
            ++i;
            continue;
        }
        uint32_t end = i;
        while (end < count && wanted[end])
            ++end;
        readItems(start + i * static_cast<uint32_t>(width_), end - i, &fresh.values[i], &fresh.status[i]);
        i = end;
    }
    cache_ = std::move(fresh);
}

void HexView::dropCache()
{
    cache_.reset();
}

// displayValue is in display order and is swapped back to memory order before writing. The byte
// fallback writes the low byte first, like readItem's fallback reads.
void HexView::writeItem(uint32_t address, uint32_t displayValue)
{
    const uint32_t value = byteOrder_ == BigEndian ? swapItem(displayValue, width_) : displayValue;
    if (width_ == 1 && table_->write8)
        table_->write8(ctx_, address, static_cast<uint8_t>(value));
    else if (width_ == 2 && table_->write16)
        table_->write16(ctx_, address, static_cast<uint16_t>(value));
    else if (width_ == 4 && table_->write32)
        table_->write32(ctx_, address, value);
    else if (table_->write8)
        for (int k = 0; k < width_; ++k)
            table_->write8(ctx_, address + static_cast<uint32_t>(k), static_cast<uint8_t>(value >> (8 * k)));
    // The write may change other shown bytes as well as the modified state. So the whole cache
    // goes, and tick updates the caption's mark right away.
    dropCache();
    data_->viewport()->update();
    tick();
}

// ---- what is shown ---------------------------------------------------------

const HexView::Cache& HexView::cachedLine(int row, uint32_t& lineAddress) const
{
    // The caller indexes the window by row, since the window always starts at the first visible
    // line.
    fillCache();
    lineAddress = firstVisibleAddress() + static_cast<uint32_t>(row * bytesPerLine());
    return *cache_;
}

QString HexView::addressText(int row) const
{
    std::lock_guard lock(mutex_);
    // In 64 bits so that a row past the top of memory is recognized instead of wrapping to address
    // 0.
    const uint64_t address = static_cast<uint64_t>(firstVisibleAddress()) + static_cast<uint64_t>(row) * bytesPerLine();
    // An empty text marks a row past the last line, and paintData stops at the first one.
    if (address > lineStart(high()) || address >= kAddressSpace)
        return {};
    return hexText(static_cast<uint32_t>(address), HEXVIEW_AddressDigits(lineStart(high())));
}

QString HexView::itemText(int row, int item) const
{
    std::lock_guard lock(mutex_);
    if (!table_)
        return {};
    uint32_t lineAddress = 0;
    const Cache& cache = cachedLine(row, lineAddress);
    // The window holds bytesPerLine / width items per row, so this is the item's slot.
    const size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(bytesPerLine() / width_) + static_cast<size_t>(item);
    // Outside the range or past the window shows blanks of the item's width. A failed read shows
    // dashes.
    if (index >= cache.values.size() || cache.status[index] == kOutside)
        return QString(2 * width_, ' ');
    if (cache.status[index] < 0)
        return QString(2 * width_, '-');
    return hexText(toDisplay(cache.values[index]), 2 * width_);
}

QString HexView::asciiText(int row) const
{
    std::lock_guard lock(mutex_);
    QString text;
    if (!table_)
        return text;
    uint32_t lineAddress = 0;
    const Cache& cache = cachedLine(row, lineAddress);
    const int items = bytesPerLine() / width_;
    for (int item = 0; item < items; ++item) {
        const size_t index = static_cast<size_t>(row) * static_cast<size_t>(items) + static_cast<size_t>(item);
        // One character per byte in display order. The status belongs to the whole item, so every
        // byte of a failed item shows as a dot.
        for (int k = 0; k < width_; ++k) {
            if (index >= cache.values.size() || cache.status[index] == kOutside)
                text += ' ';
            else if (cache.status[index] < 0)
                text += '.';
            else {
                const uint8_t byte = displayByte(toDisplay(cache.values[index]), width_, k);
                // Control characters, also those of the upper half, show as dots.
                text += byte < 0x20 || (byte >= 0x7F && byte < 0xA0) ? QChar('.') : QChar(byte);
            }
        }
    }
    return text;
}

bool HexView::isHighlighted(int row, int item) const
{
    std::lock_guard lock(mutex_);
    if (!table_)
        return false;
    uint32_t lineAddress = 0;
    const Cache& cache = cachedLine(row, lineAddress);
    const size_t index =
        static_cast<size_t>(row) * static_cast<size_t>(bytesPerLine() / width_) + static_cast<size_t>(item);
    // Cells whose read status is non-negative with its low bit set are painted red. readItem's
    // clamp turns any positive result into 1.
    return index < cache.status.size() && cache.status[index] >= 0 && (cache.status[index] & 1);
}

void HexView::paintData(QPainter& painter) const
{
    std::lock_guard lock(mutex_);
    const QPalette& palette = data_->palette();
    const QColor face = palette.color(QPalette::Button);
    QColor background = palette.color(QPalette::Base);
    // Read-only mode mixes about 48/256 of white into the button face. A face channel of 200
    // becomes (12240 + 41600) / 256 = 210.
    if (readOnly_)
        background = QColor((48 * 255 + 208 * face.red()) / 256, (48 * 255 + 208 * face.green()) / 256,
                            (48 * 255 + 208 * face.blue()) / 256);
    painter.fillRect(data_->viewport()->rect(), background);
    painter.setFont(data_->font());

    const QRect inner = data_->inner();
    const int lineHeight = data_->lineHeight();
    const int cw = data_->charWidth();
    const int items = bytesPerLine() / width_;
    const int asciiX = data_->asciiX();

    // Draws a raised cell: light lines on the top and left, dark lines on the bottom and right,
    // and centered text.
    auto headerCell = [&](QRect cell, const QString& text) {
        painter.fillRect(cell, face);
        painter.setPen(palette.color(QPalette::Light));
        painter.drawLine(cell.topLeft(), cell.topRight());
        painter.drawLine(cell.topLeft(), cell.bottomLeft());
        painter.setPen(palette.color(QPalette::Dark));
        painter.drawLine(cell.bottomLeft(), cell.bottomRight());
        painter.drawLine(cell.topRight(), cell.bottomRight());
        painter.setPen(palette.color(QPalette::ButtonText));
        painter.drawText(cell, Qt::AlignCenter, text);
    };

    headerCell(QRect(inner.left(), inner.top(), data_->addressWidth(), lineHeight), QString());
    // Each header label is the item's byte offset within the line in hex. Width 4 with 16 bytes
    // gives 0, 4, 8 and C.
    for (int item = 0; item < items; ++item)
        headerCell(QRect(data_->itemX(item), inner.top(), data_->itemWidth(), lineHeight),
                   QString::number(item * width_, 16).toUpper());
    headerCell(QRect(asciiX, inner.top(), std::max(inner.right() - asciiX + 1, 0), lineHeight), "ASCII");
    if (!table_)
        return;

    const int rows = data_->rows();
    const uint32_t caret = caretAddress();
    const bool focused = data_->hasFocus() && !itemEditor();
    // One row past the full ones is painted so that a partly visible last row still shows.
    // Painting stops below the inner rect or past the last line.
    for (int row = 0; row < rows + 1; ++row) {
        const int y = data_->rowY(row);
        if (y >= inner.bottom())
            break;
        const QString address = addressText(row);
        if (address.isEmpty())
            break;
        headerCell(QRect(inner.left(), y, data_->addressWidth(), lineHeight), address);
        const QString ascii = asciiText(row);
        for (int item = 0; item < items; ++item) {
            const QString text = itemText(row, item);
            const bool highlight = isHighlighted(row, item);
            const QRect cell(data_->itemX(item) + kCellPadding, y, 2 * width_ * cw, lineHeight);
            if (highlight) {
                painter.fillRect(cell, Qt::red);
                painter.fillRect(QRect(asciiX + kCellPadding + item * width_ * cw, y, width_ * cw, lineHeight),
                                 Qt::red);
            }
            painter.setPen(highlight ? Qt::white : palette.color(QPalette::Text));
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, text);
            painter.drawText(QRect(asciiX + kCellPadding + item * width_ * cw, y, width_ * cw, lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, ascii.mid(item * width_, width_));
        }
        // The caret: an inverted box over the nibble or character under it.
        const uint32_t lineAddress = firstVisibleAddress() + static_cast<uint32_t>(row * bytesPerLine());
        // The caret is drawn only when it lies on this row and the data has the focus with no
        // editor open. Its box sits over the byte's character in the ASCII column, or over its
        // high or low figure in the item.
        if (focused && caret >= lineAddress && caret - lineAddress < static_cast<uint32_t>(bytesPerLine())) {
            const int byte = static_cast<int>(caret - lineAddress);
            QRect box;
            if (caretColumn_ == AsciiColumn)
                box = QRect(asciiX + kCellPadding + byte * cw, y, cw, lineHeight);
            else
                box = QRect(data_->itemX(byte / width_) + kCellPadding + (2 * (byte % width_) + caretColumn_ - 1) * cw,
                            y, cw, lineHeight);
            // XOR with white inverts the colours under the box, so the figure stays readable on
            // any background.
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(box, Qt::white);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }
}

// ---- caret and keys --------------------------------------------------------

uint32_t HexView::caretAddress() const
{
    // caretOffset_ counts from low(), not from alignedLow(), so offset 0 is the first address in
    // range.
    return low() + caretOffset_;
}

int HexView::caretColumn() const
{
    return caretColumn_;
}

// Clamps the offset to 0..high()-low(). Running off the start puts a hex caret on the high figure,
// and running off the end puts it on the low figure. The caret is then scrolled into view and
// repainted.
void HexView::moveCaret(int64_t offset, int column)
{
    const int64_t last = static_cast<int64_t>(high()) - low();
    caretColumn_ = column;
    if (offset < 0) {
        offset = 0;
        if (column != AsciiColumn)
            caretColumn_ = HighNibble;
    } else if (offset > last) {
        offset = last;
        if (column != AsciiColumn)
            caretColumn_ = LowNibble;
    }
    caretOffset_ = static_cast<uint32_t>(offset);
    ensureCaretVisible();
    data_->viewport()->update();
}

// In hex columns the caret steps high figure, low figure, then the next byte's high figure. In the
// ASCII column it steps byte by byte.
void HexView::stepForward()
{
    if (caretColumn_ == HighNibble)
        moveCaret(caretOffset_, LowNibble);
    else
        moveCaret(static_cast<int64_t>(caretOffset_) + 1, caretColumn_ == AsciiColumn ? AsciiColumn : HighNibble);
}

// At offset 0 only the step from the low figure back to the high one happens.
void HexView::stepBack()
{
    if (caretColumn_ == LowNibble)
        moveCaret(caretOffset_, HighNibble);
    else if (caretOffset_ > 0)
        moveCaret(static_cast<int64_t>(caretOffset_) - 1, caretColumn_ == AsciiColumn ? AsciiColumn : LowNibble);
}

// Scrolls as little as needed: the caret's line becomes the top row when it is above the screen,
// and the bottom row when it is below.
void HexView::ensureCaretVisible()
{
    const int64_t line = (lineStart(caretAddress()) - alignedLow()) / static_cast<uint32_t>(bytesPerLine());
    const int rows = data_->rows();
    if (line < scrollPosition())
        scrollToLine(line);
    else if (line >= scrollPosition() + rows)
        scrollToLine(line - rows + 1);
}

// Alt+1, 2 and 4 pick the width, Alt+D goes to the address box and Alt+R reloads, matching the &
// marks of the labels. Every other key is left to the caller.
bool HexView::altShortcut(QKeyEvent* event)
{
    if (!(event->modifiers() & Qt::AltModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_1: setItemWidth(1); return true;
    case Qt::Key_2: setItemWidth(2); return true;
    case Qt::Key_4: setItemWidth(4); return true;
    case Qt::Key_D: addressBox_->setFocus(Qt::ShortcutFocusReason); return true;
    case Qt::Key_R: reload(); return true;
    default: return false;
    }
}

void HexView::keyInData(QKeyEvent* event)
{
    std::lock_guard lock(mutex_);
    if (!table_ || altShortcut(event))
        return;
    const int64_t offset = caretOffset_;
    const int64_t line = bytesPerLine();
    const int column = caretColumn_;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const uint32_t lineOfCaret = lineStart(caretAddress());
    switch (event->key()) {
    case Qt::Key_Left: stepBack(); return;
    case Qt::Key_Right: stepForward(); return;
    case Qt::Key_Up: moveCaret(offset - line, column); return;
    case Qt::Key_Down: moveCaret(offset + line, column); return;
    case Qt::Key_PageUp: moveCaret(offset - line * data_->rows(), column); return;
    case Qt::Key_PageDown: moveCaret(offset + line * data_->rows(), column); return;
    // Home goes to the start of the caret's line. With low() inside the line, the negative offset
    // clamps to 0. Ctrl+Home goes to the first address of the range.
    case Qt::Key_Home:
        if (control)
            moveCaret(0, column == AsciiColumn ? AsciiColumn : HighNibble);
        else
            moveCaret(static_cast<int64_t>(lineOfCaret) - low(), column == AsciiColumn ? AsciiColumn : HighNibble);
        return;
    // End goes to the last byte of the caret's line, clamped to the range, and Ctrl+End goes to
    // the last address.
    case Qt::Key_End:
        if (control)
            moveCaret(static_cast<int64_t>(high()) - low(), column == AsciiColumn ? AsciiColumn : LowNibble);
        else
            moveCaret(static_cast<int64_t>(lineOfCaret) + line - 1 - low(),
                      column == AsciiColumn ? AsciiColumn : LowNibble);
        return;
    case Qt::Key_Backtab:
        if (column != AsciiColumn)
            addressBox_->setFocus(Qt::BacktabFocusReason);
        return;
    // Tab moves from the hex column to the ASCII column, and from there to the address box.
    // Backtab goes to the address box from a hex column only.
    case Qt::Key_Tab:
        if (column == AsciiColumn)
            addressBox_->setFocus(Qt::TabFocusReason);
        else
            moveCaret(offset, AsciiColumn);
        return;
    // Backspace steps back first and then reverts the byte now under the caret.
    case Qt::Key_Backspace:
        if (!readOnly_) {
            stepBack();
            revertUnderCaret();
        }
        return;
    default: break;
    }
    const QString typed = event->text();
    // Text with Ctrl held and keys yielding more than one character are ignored, as is all typing
    // in read-only mode.
    if (readOnly_ || typed.size() != 1 || control)
        return;
    const ushort character = typed.at(0).unicode();
    if (column == AsciiColumn) {
        // Takes printable ASCII and also 127.
        if (character >= 32 && character <= 127)
            typeAscii(static_cast<uint8_t>(character));
        return;
    }
    const int figure = character < 0x80 ? TEXT_HexDigit(character) : -1;
    if (figure < 0)
        return;
    if (inPlaceEditor_)
        openEditor(figure);
    else
        typeHex(figure);
}

// Overwrites one figure of the item as displayed. With width 2, k = 1 and the high figure, the
// shift is 4, so 0x1234 with figure A becomes 0x12A4. The write is skipped if nothing changes, but
// the caret always moves on.
void HexView::typeHex(int nibble)
{
    const uint32_t address = caretAddress();
    const uint32_t item = itemStart(address);
    const int k = static_cast<int>(address - item);
    uint32_t value = 0;
    if (readItem(item, value) >= 0) {
        const uint32_t shown = toDisplay(value);
        const int shift = 8 * (width_ - 1 - k) + (caretColumn_ == HighNibble ? 4 : 0);
        const uint32_t changed = (shown & ~(0xFu << shift)) | (static_cast<uint32_t>(nibble) << shift);
        if (changed != shown)
            writeItem(item, changed);
    }
    stepForward();
}

// Replaces the whole display byte under the caret with the character and writes the item only if
// it changed.
void HexView::typeAscii(uint8_t character)
{
    const uint32_t address = caretAddress();
    const uint32_t item = itemStart(address);
    const int k = static_cast<int>(address - item);
    uint32_t value = 0;
    if (readItem(item, value) >= 0) {
        const uint32_t shown = toDisplay(value);
        const uint32_t changed = withDisplayByte(shown, width_, k, character);
        if (changed != shown)
            writeItem(item, changed);
    }
    stepForward();
}

// The table reverts single bytes, so every byte of the item is reverted and read back. The item is
// then written with the earlier edited values everywhere except byte k, which takes the reverted
// value. The final reload shows the result.
void HexView::revertUnderCaret()
{
    if (!table_->revertByte)
        return;
    const uint32_t address = caretAddress();
    const uint32_t item = itemStart(address);
    const int k = static_cast<int>(address - item);
    uint32_t before = 0;
    if (readItem(item, before) < 0)
        return;
    for (int b = 0; b < width_; ++b)
        table_->revertByte(ctx_, item + static_cast<uint32_t>(b));
    uint32_t reverted = 0;
    if (readItem(item, reverted) >= 0) {
        const uint8_t original = displayByte(toDisplay(reverted), width_, k);
        // The other bytes of the item keep their edits.
        if (displayByte(toDisplay(before), width_, k) != original || before != reverted)
            writeItem(item, withDisplayByte(toDisplay(before), width_, k, original));
    }
    reload();
}

void HexView::clickAt(QPoint position)
{
    std::lock_guard lock(mutex_);
    data_->setFocus(Qt::MouseFocusReason);
    if (!table_)
        return;
    // Turns the click into a data row under the header. Clicks on the header or below the full
    // rows are ignored.
    const int row = (position.y() - data_->inner().top()) / data_->lineHeight() - 1;
    if (row < 0 || row >= data_->rows())
        return;
    const int cw = data_->charWidth();
    const int items = bytesPerLine() / width_;
    const uint32_t lineAddress = firstVisibleAddress() + static_cast<uint32_t>(row * bytesPerLine());
    // In the ASCII column the byte comes from the character cell, clamped to the line.
    if (position.x() >= data_->asciiX()) {
        const int byte = std::clamp((position.x() - data_->asciiX() - kCellPadding) / cw, 0, bytesPerLine() - 1);
        moveCaret(static_cast<int64_t>(lineAddress) + byte - low(), AsciiColumn);
        return;
    }
    // Otherwise the click picks an item and one of its figures. Figure 3 of item 2 at width 2
    // lands on byte 2 * 2 + 1 of the line with the low figure. Clicks on the address column, or
    // past the last item and before the ASCII column, move nothing.
    const int item = (position.x() - data_->itemX(0)) / data_->itemWidth();
    if (position.x() < data_->itemX(0) || item >= items)
        return;
    const int nibble = std::clamp((position.x() - data_->itemX(item) - kCellPadding) / cw, 0, 2 * width_ - 1);
    moveCaret(static_cast<int64_t>(lineAddress) + item * width_ + nibble / 2 - low(), HighNibble + nibble % 2);
}

// Deltas add up until one notch of 120 is reached, so fine-grained wheels also scroll. The
// remainder keeps its sign, and a positive delta scrolls up.
void HexView::wheel(int delta)
{
    std::lock_guard lock(mutex_);
    wheelRemainder_ += delta;
    const int lines = wheelRemainder_ / 120;
    wheelRemainder_ %= 120;
    if (lines != 0)
        scrollToLine(scrollPosition() - lines);
}

// Enter in the address box: a text that does not parse brings up a warning box through the UI host
// and keeps the text as typed.
void HexView::enterAddress()
{
    std::lock_guard lock(mutex_);
    const std::optional<uint32_t> address = HEXVIEW_ParseAddress(addressBox_->text().trimmed());
    if (!address) {
        MessageBoxRequest request;
        request.owner = this;
        request.caption = (QApplication::applicationDisplayName() + " Error").toStdString();
        request.text = "Not a valid hex value !";
        request.icon = MsgIcon::Warning;
        UIHOST_Get().messageBox(request);
        return;
    }
    // Out-of-range addresses are clamped to low()..high(). The address's line goes to the top as
    // far as the scroll range allows.
    const uint32_t shown = std::clamp(*address, low(), high());
    scrollToLine((lineStart(shown) - alignedLow()) / static_cast<uint32_t>(bytesPerLine()));
    // Clearing the modified flag lets updateAddressBox replace the typed text with the first shown
    // line's address, which is then selected.
    addressBox_->setModified(false);
    updateAddressBox();
    addressBox_->selectAll();
}

bool HexView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == addressBox_) {
        // Queued so that the selection is made after the line edit has handled the focus-in event
        // itself.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, addressBox_, &QLineEdit::selectAll);
        // Leaving the box drops any unfinished typing and shows the current address again.
        if (event->type() == QEvent::FocusOut) {
            addressBox_->setModified(false);
            updateAddressBox();
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                enterAddress();
                return true;
            }
            // Tab goes to the data's first hex figure, and Backtab goes to its ASCII column.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                caretColumn_ = key->key() == Qt::Key_Tab ? HighNibble : AsciiColumn;
                data_->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (altShortcut(key))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- in-place editor -------------------------------------------------------

QRect HexView::itemRect(uint32_t address) const
{
    // Geometry of the item cell at address on the screen, grown by 2 pixels on each side so the
    // frameless editor covers the cell.
    const uint32_t line = lineStart(address);
    const int row = static_cast<int>((line - firstVisibleAddress()) / static_cast<uint32_t>(bytesPerLine()));
    const int item = static_cast<int>((address - line) / static_cast<uint32_t>(width_));
    return QRect(data_->itemX(item) + kCellPadding - 2, data_->rowY(row) - 2, 2 * width_ * data_->charWidth() + 4,
                 data_->lineHeight() + 4);
}

// Opens the editor over the item under the caret with the figure just typed in place and the
// cursor after it. Nothing opens when the item cannot be read.
void HexView::openEditor(int nibble)
{
    const uint32_t address = caretAddress();
    const uint32_t item = itemStart(address);
    uint32_t value = 0;
    if (readItem(item, value) < 0)
        return;
    // Created once as a child of the viewport and then reused, so later calls only hide and show
    // it.
    if (!editor_) {
        editor_ = new HexItemEditor(*this, data_->viewport());
        editor_->setFont(data_->font());
    }
    // The figure index of the caret within the item's text, two figures per byte.
    const int position = 2 * static_cast<int>(address - item) + caretColumn_ - 1;
    QString text = hexText(toDisplay(value), 2 * width_);
    text[position] = QString::number(nibble, 16).toUpper().at(0);
    editor_->setMaxLength(2 * width_);
    editor_->setText(text);
    editor_->setGeometry(itemRect(item));
    editor_->setCursorPosition(position + 1);
    editor_->show();
    editor_->setFocus();
}

// The text is taken before hiding, and hiding happens before the focus moves, so the editor's
// focusOutEvent sees it hidden. A value is written only when it parses and differs from the memory
// as displayed.
void HexView::closeEditor(bool write, int cursor)
{
    if (!editor_ || !editor_->isVisible())
        return;
    const uint32_t address = caretAddress();
    const uint32_t item = itemStart(address);
    const QString text = editor_->text();
    editor_->hide();
    data_->setFocus();
    if (write) {
        if (const std::optional<uint32_t> value = HEXVIEW_ParseAddress(text)) {
            uint32_t current = 0;
            if (readItem(item, current) >= 0 && toDisplay(current) != *value)
                writeItem(item, *value);
        }
    }
    // Puts the caret on the figure at the editor's cursor. A cursor past the end lands on the
    // item's last low figure.
    const int position = std::clamp(cursor, 0, 2 * width_ - 1);
    moveCaret(static_cast<int64_t>(item) + position / 2 - low(), HighNibble + position % 2);
}

// ---- timer -----------------------------------------------------------------

void HexView::tick()
{
    std::lock_guard lock(mutex_);
    if (!table_)
        return;
    // A lost connection stops the timer for good and emits connectionLost once. Only setAccess
    // restarts polling, through a new table.
    if (table_->isConnected && !table_->isConnected(ctx_)) {
        timer_->stop();
        emit connectionLost();
        return;
    }
    // The caption is sent only when the modified state flips, which keeps window titles from
    // updating every 200 ms.
    const int modified = isModified() ? 1 : 0;
    if (modified != lastModified_) {
        lastModified_ = modified;
        emit captionChanged(caption());
    }
    // Live refresh forces the next paint to read the whole window again.
    if (liveRefresh_) {
        dropCache();
        data_->viewport()->update();
    }
}
