// The hex memory view: shows a 32-bit address space as lines of 8-, 16- or
// 32-bit items with an ASCII column, and lets the user jump, scroll, change
// the item width, refresh and edit in place. Every read, write and state
// query goes through the owner's access table, so the view works the same
// over a memory image and over live target memory.
//
// The view owns its access context from setAccess on: closing it calls the
// table's release entry. A core that runs is halted for each read only (the
// table's halt before it, go after it).
#pragma once

#include "memview/MemAccessTable.h"

#include <QWidget>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class HexDataArea;
class HexItemEditor;

// Bytes shown per line for an inner width of the data area.
int HEXVIEW_BytesPerLine(int innerWidth, int charWidth, int itemWidth);
// Places of the address column: what the last line address needs, at least 4.
int HEXVIEW_AddressDigits(uint32_t lastLineAddress);
// Address box text: optional "0x"/"0X", then hexadecimal figures, nothing else.
std::optional<uint32_t> HEXVIEW_ParseAddress(const QString& text);

class HexView : public QWidget {
    Q_OBJECT
public:
    // Byte order modes: values as the table reads them, big-endian display
    // (16- and 32-bit values swapped), little-endian display.
    enum ByteOrder { AsRead = 0, BigEndian = 1, LittleEndian = 2 };
    enum Column { AsciiColumn = 0, HighNibble = 1, LowNibble = 2 };

    explicit HexView(QWidget* parent = nullptr);
    ~HexView() override;

    void setAccess(void* ctx, const MemAccessTable* table);
    void access(void*& ctx, const MemAccessTable*& table) const;
    void setItemWidth(int width);
    int itemWidth() const;
    void setByteOrderMode(int mode);
    void setInPlaceEditorMode(bool on);
    // Live memory: every tick of the 200 ms timer reads the visible rows again.
    void setLiveRefresh(bool on);
    void setReadOnly(bool on);
    bool isReadOnly() const;
    // A fixed range replaces the table's lowest and highest address while low < high.
    void setFixedRange(uint32_t low, uint32_t high);
    // Drops the cache and repaints: the next paint reads everything again.
    void reload();

    void setTitle(const QString& title);
    QString title() const;
    void setFileName(const QString& fileName);
    QString fileName() const;
    // "title - [file *]", or the one that is set with the mark when modified.
    QString caption() const;
    bool isModified() const;

    // What a person sees, for owners and tests.
    uint32_t caretAddress() const;
    int caretColumn() const;
    uint32_t firstVisibleAddress() const;
    int bytesPerLine() const;
    int visibleRows() const;
    QString addressText(int row) const;
    QString itemText(int row, int item) const;
    QString asciiText(int row) const;
    bool isHighlighted(int row, int item) const;
    QLineEdit* addressBox() const { return addressBox_; }
    QWidget* dataArea() const;
    QWidget* itemEditor() const;
    QPushButton* widthButton(int width) const;
    QPushButton* refreshButton() const { return refresh_; }

signals:
    void captionChanged(const QString& caption);
    // The table reports that the memory is gone; the owner closes the view.
    void connectionLost();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class HexDataArea;
    friend class HexItemEditor;

    struct Cache {
        uint32_t start = 0;
        std::vector<uint32_t> values;  // one per item, as the table reads them
        std::vector<int8_t> status;    // 0 read, 1 highlight, negative unreadable, kOutside
    };

    // Range and geometry.
    uint32_t low() const;
    uint32_t high() const;
    uint32_t lineStart(uint32_t address) const;
    uint32_t alignedLow() const;
    uint32_t itemStart(uint32_t address) const;
    uint64_t lineCount() const;
    bool supportsWidth(int width) const;
    void updateButtons();
    void updateScrollRange();
    void scrollToLine(int64_t line);
    int scrollPosition() const;
    void updateAddressBox();

    // Reading and writing items.
    void fillCache() const;
    void readItems(uint32_t address, uint32_t count, uint32_t* values, int8_t* status) const;
    int readItem(uint32_t address, uint32_t& value) const;
    void writeItem(uint32_t address, uint32_t displayValue);
    uint32_t toDisplay(uint32_t value) const;
    const Cache& cachedLine(int row, uint32_t& lineAddress) const;

    // Caret and keys.
    void moveCaret(int64_t offset, int column);
    void stepForward();
    void stepBack();
    void ensureCaretVisible();
    void keyInData(QKeyEvent* event);
    bool altShortcut(QKeyEvent* event);
    void typeHex(int nibble);
    void typeAscii(uint8_t character);
    void revertUnderCaret();
    void clickAt(QPoint position);
    void wheel(int delta);
    void enterAddress();

    // In-place editor.
    void openEditor(int nibble);
    void closeEditor(bool write, int cursor);
    QRect itemRect(uint32_t address) const;

    void paintData(QPainter& painter) const;
    void tick();
    void dropCache();

    mutable std::recursive_mutex mutex_;
    void* ctx_ = nullptr;
    const MemAccessTable* table_ = nullptr;
    int width_ = 1;
    int byteOrder_ = AsRead;
    // No fixed range until an owner sets one: the table's range is shown.
    uint32_t fixedLow_ = 0xFFFFFFFF;
    uint32_t fixedHigh_ = 0;
    uint32_t caretOffset_ = 0;
    int caretColumn_ = HighNibble;
    bool readOnly_ = false;
    bool inPlaceEditor_ = false;
    int lastModified_ = 255;
    bool liveRefresh_ = false;
    int wheelRemainder_ = 0;
    QString title_;
    QString fileName_;
    mutable std::optional<Cache> cache_;

    QLabel* addressLabel_;
    QLineEdit* addressBox_;
    QPushButton* widthButtons_[3];
    QPushButton* refresh_;
    HexDataArea* data_;
    HexItemEditor* editor_ = nullptr;
    QTimer* timer_;
};
