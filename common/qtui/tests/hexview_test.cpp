/*
 * Checks `HexView`, a memory viewer and editor, against `FakeMemory`, which is reached through a
 * `MemAccessTable` of callbacks that each receive the memory as a `void*` context. The layout
 * helpers `HEXVIEW_BytesPerLine`, `HEXVIEW_AddressDigits` and `HEXVIEW_ParseAddress` are checked
 * without a view. The fixture fills 0x4000 bytes at base 0x1000, each with the low byte of its
 * offset, so a byte's value tells where it lies. Views are sized 720 by 400 for 16 bytes per line
 * and are handed the fixture's memory and table, which outlive them. The tests drive the view with
 * key clicks and read back its texts, its caret and the fake memory.
 */
#include "QtTestApp.h"
#include "qtui/HexView.h"
#include "uihost/ScriptedHost.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Memory for the view: a byte array at base with pending edits that can be reverted.
struct FakeMemory {
    uint32_t base = 0x1000;
    std::vector<uint8_t> bytes;
    // Only the first edit of an address records its byte, so a revert restores the value from
    // before any editing.
    std::map<uint32_t, uint8_t> original;  // bytes before their first edit
    // When non-zero, this replaces the top address, so the view can be shown a range larger than
    // `bytes`.
    uint32_t highOverride = 0;
    bool released = false;
    bool connected = true;
    bool running = false;    // a core that changes the memory
    std::string runControl;  // the view's halt and go calls in order

    bool holds(uint32_t address, uint32_t width) const
    {
        // The sum is done in 64 bits so a range near the top cannot wrap. In 32 bits, address
        // 0xFFFFFFFF with width 4 would wrap to 3.
        return address >= base && static_cast<uint64_t>(address) + width <= base + bytes.size();
    }
    void write(uint32_t address, uint8_t value)
    {
        // `try_emplace` leaves an existing entry untouched, which keeps the byte from before the
        // first edit.
        original.try_emplace(address, bytes[address - base]);
        bytes[address - base] = value;
    }
};

FakeMemory& memory(void* ctx)
{
    return *static_cast<FakeMemory*>(ctx);
}

// Returns -1 for any read that is not wholly inside `bytes`. Otherwise it assembles the value with
// the lowest address as the least significant byte: 78 56 34 12 gives 0x12345678.
template <typename T>
int readLittle(void* ctx, uint32_t address, T* value)
{
    FakeMemory& m = memory(ctx);
    if (!m.holds(address, sizeof(T)))
        return -1;
    T v = 0;
    for (uint32_t k = 0; k < sizeof(T); ++k)
        v |= static_cast<T>(static_cast<T>(m.bytes[address - m.base + k]) << (8 * k));
    *value = v;
    return 0;
}

// Splits the value into bytes, least significant first at the lowest address, and logs each
// through `FakeMemory::write`.
template <typename T>
void writeLittle(void* ctx, uint32_t address, T value)
{
    for (uint32_t k = 0; k < sizeof(T); ++k)
        memory(ctx).write(address + k, static_cast<uint8_t>(value >> (8 * k)));
}

// Fills every callback the tests need except `isHalted`, `halt` and `go`; the run-control test
// adds those.
MemAccessTable fullTable()
{
    MemAccessTable table{};
    table.lowestAddress = [](void* ctx) { return memory(ctx).base; };
    table.highestAddress = [](void* ctx) {
        FakeMemory& m = memory(ctx);
        // By default the top is `base` plus the size minus 1, which is 0x4FFF for the fixture.
        return m.highOverride ? m.highOverride : m.base + static_cast<uint32_t>(m.bytes.size()) - 1;
    };
    table.read8 = readLittle<uint8_t>;
    table.read16 = readLittle<uint16_t>;
    table.read32 = readLittle<uint32_t>;
    table.write8 = writeLittle<uint8_t>;
    table.write16 = writeLittle<uint16_t>;
    table.write32 = writeLittle<uint32_t>;
    table.revertByte = [](void* ctx, uint32_t address) {
        FakeMemory& m = memory(ctx);
        if (auto it = m.original.find(address); it != m.original.end()) {
            m.bytes[address - m.base] = it->second;
            m.original.erase(it);
        }
    };
    table.release = [](void* ctx) { memory(ctx).released = true; };
    table.status = [](void* ctx, uint8_t out[2]) {
        out[0] = 0;
        // The second status byte is 1 while any edit is still pending.
        out[1] = memory(ctx).original.empty() ? 0 : 1;
    };
    table.isConnected = [](void* ctx) { return memory(ctx).connected; };
    return table;
}

class HexViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        mem.bytes.resize(0x4000);
        // Byte k holds k & 0xFF, so the byte at 0x1001 reads 01.
        for (size_t i = 0; i < mem.bytes.size(); ++i)
            mem.bytes[i] = static_cast<uint8_t>(i);
    }

    // A view of a size that shows 16 bytes per line.
    std::unique_ptr<HexView> makeView(const MemAccessTable& access)
    {
        table = access;
        auto view = std::make_unique<HexView>();
        view->resize(720, 400);
        view->show();
        view->activateWindow();
        // The window must be active before key clicks can reach it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // `table` is copied into the fixture, so the pointer handed to the view stays valid for as
        // long as the view lives.
        view->setAccess(&mem, &table);
        return view;
    }

    void type(HexView& view, const char* keys) { QTest::keyClicks(view.dataArea(), keys); }
    void key(HexView& view, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.dataArea(), k, modifiers);
    }

    FakeMemory mem;
    MemAccessTable table{};
};

TEST(HexViewLayout, BytesPerLineAddressDigitsAndAddressParsing)
{
    const int cw = 8;
    // Wide enough for 32 bytes of single items: cw * (3 * 32 + 8) + 32 * 10 + 16.
    EXPECT_EQ(HEXVIEW_BytesPerLine(cw * 104 + 336, cw, 1), 32);
    // One pixel less than the width for 32 drops straight to 16.
    EXPECT_EQ(HEXVIEW_BytesPerLine(cw * 104 + 335, cw, 1), 16);
    EXPECT_EQ(HEXVIEW_BytesPerLine(10, cw, 1), 2);  // nothing fits: two bytes
    EXPECT_EQ(HEXVIEW_BytesPerLine(10, cw, 4), 4);  // never below the item width

    EXPECT_EQ(HEXVIEW_AddressDigits(0x0FF0), 4);
    EXPECT_EQ(HEXVIEW_AddressDigits(0x12340), 5);
    EXPECT_EQ(HEXVIEW_AddressDigits(0xFFFFFFF0), 8);

    // Accepted forms are an optional "0x" in either case followed by one to eight hex digits. A
    // "G", a bare "0x", an empty string, nine digits and an embedded space are all refused.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"0x2000", 0x2000u},  {"0XabCD", 0xABCDu}, {"ffffffff", 0xFFFFFFFFu},   {"12G", std::nullopt},
        {"0x", std::nullopt}, {"", std::nullopt},  {"123456789", std::nullopt}, {"20 00", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(HEXVIEW_ParseAddress(text), expected) << text;
}

TEST_F(HexViewTest, ShowsItemsAsciiAndByteOrder)
{
    mem.bytes[0] = 0x78;
    mem.bytes[1] = 0x56;
    mem.bytes[2] = 0x34;
    mem.bytes[3] = 0x12;
    auto view = makeView(fullTable());
    ASSERT_EQ(view->bytesPerLine(), 16);
    EXPECT_EQ(view->addressText(0), "1000");
    EXPECT_EQ(view->itemText(0, 0), "78");
    view->setItemWidth(4);
    // Width 4 in the default order reads the bytes 78 56 34 12 little-endian, giving 12345678.
    EXPECT_EQ(view->itemText(0, 0), "12345678");
    view->setByteOrderMode(HexView::BigEndian);
    EXPECT_EQ(view->itemText(0, 0), "78563412");
    // 0x78, 0x56 and 0x34 print as "xV4"; 0x12 is not printable, so it shows as a dot.
    EXPECT_EQ(view->asciiText(0).left(4), "xV4.");
    view->setByteOrderMode(HexView::LittleEndian);
    EXPECT_EQ(view->itemText(0, 0), "12345678");
}

TEST_F(HexViewTest, FullRangeUsesEightPlacesAndStopsAtTheTop)
{
    mem.base = 0;
    mem.highOverride = 0xFFFFFFFF;
    auto view = makeView(fullTable());
    EXPECT_EQ(view->addressText(0), "00000000");
    key(*view, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End reaches 0xFFFFFFFF without wrapping.
    EXPECT_EQ(view->caretAddress(), 0xFFFFFFFFu);
    const int last = view->visibleRows() - 1;
    EXPECT_EQ(view->addressText(last), "FFFFFFF0");
    // This address lies beyond `bytes`, so `readLittle` fails, and the line shows "--" instead of
    // a value.
    EXPECT_EQ(view->itemText(last, 15), "--");   // not readable, but shown
    EXPECT_EQ(view->addressText(last + 1), "");  // nothing past the top
}

TEST_F(HexViewTest, WidthButtonsOnlyForTwoOrMoreWidths)
{
    MemAccessTable only8 = fullTable();
    only8.read16 = nullptr;
    only8.read32 = nullptr;
    auto narrow = makeView(only8);
    EXPECT_FALSE(narrow->widthButton(1)->isVisible());
    EXPECT_FALSE(narrow->widthButton(2)->isVisible());
    narrow->setItemWidth(4);
    // Without 16-bit or 32-bit reads, a width of 4 is refused and the width stays 1.
    EXPECT_EQ(narrow->itemWidth(), 1);
    // A byte order mode offers every width over byte reads.
    narrow->setByteOrderMode(HexView::BigEndian);
    EXPECT_TRUE(narrow->widthButton(4)->isVisible());
    narrow->setItemWidth(2);
    // Big-endian over byte reads joins bytes 00 and 01 into 0001.
    EXPECT_EQ(narrow->itemText(0, 0), "0001");

    auto wide = makeView(fullTable());
    EXPECT_TRUE(wide->widthButton(2)->isVisible());
    wide->widthButton(2)->click();
    EXPECT_EQ(wide->itemWidth(), 2);
}

TEST_F(HexViewTest, HexTypingReplacesTheNibbleUnderTheCaret)
{
    mem.bytes[0] = 0x3A;
    auto view = makeView(fullTable());
    view->dataArea()->setFocus();
    // One Right moves the caret from the high nibble to the low nibble of the same byte.
    key(*view, Qt::Key_Right);  // low nibble of the first byte
    type(*view, "5");
    // Only the low nibble changes: 0x3A becomes 0x35, and the caret moves to the high nibble of
    // the next byte.
    EXPECT_EQ(mem.bytes[0], 0x35);
    EXPECT_EQ(view->caretAddress(), 0x1001u);
    EXPECT_EQ(view->caretColumn(), HexView::HighNibble);
    EXPECT_EQ(view->itemText(0, 0), "35");
    EXPECT_TRUE(view->caption().endsWith(" *") || view->caption() == " *");

    type(*view, "zz");  // not hex: nothing happens
    // The byte at 0x1001 keeps its fill value.
    EXPECT_EQ(mem.bytes[1], 0x01);

    // Backspace steps back and restores the original byte.
    key(*view, Qt::Key_Backspace);
    key(*view, Qt::Key_Backspace);
    // The byte comes back through `revertByte`, which `FakeMemory` answers from `original`.
    EXPECT_EQ(mem.bytes[0], 0x3A);
}

TEST_F(HexViewTest, AsciiColumnTypingAndReadOnly)
{
    auto view = makeView(fullTable());
    key(*view, Qt::Key_Tab);
    EXPECT_EQ(view->caretColumn(), HexView::AsciiColumn);
    type(*view, "Hi");
    // In the ASCII column, each typed character is written as its own byte value.
    EXPECT_EQ(mem.bytes[0], 'H');
    EXPECT_EQ(mem.bytes[1], 'i');

    view->setReadOnly(true);
    type(*view, "X");
    // While read-only, the typed character is dropped and byte 2 keeps its fill value.
    EXPECT_EQ(mem.bytes[2], 0x02);
    key(*view, Qt::Key_Tab);  // from the ASCII column to the address box
    EXPECT_TRUE(view->addressBox()->hasFocus());
}

TEST_F(HexViewTest, CaretMovesClampToTheRange)
{
    auto view = makeView(fullTable());
    // The fixture's last address is 0x1000 + 0x4000 - 1 = 0x4FFF.
    const uint32_t last = mem.base + static_cast<uint32_t>(mem.bytes.size()) - 1;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint32_t address;
        int column;
    };
    // The cases run in order from the caret at 0x1000. Left and Up clamp at the start, Down adds
    // 16, and End goes to the last byte of the line (0x101F). Ctrl+End, Right and Down all stay on
    // 0x4FFF, and PageDown moves one screen of rows.
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, 0x1000, HexView::HighNibble},
        {Qt::Key_Up, Qt::NoModifier, 0x1000, HexView::HighNibble},
        {Qt::Key_Down, Qt::NoModifier, 0x1010, HexView::HighNibble},
        {Qt::Key_End, Qt::NoModifier, 0x101F, HexView::LowNibble},
        {Qt::Key_Home, Qt::NoModifier, 0x1010, HexView::HighNibble},
        {Qt::Key_End, Qt::ControlModifier, last, HexView::LowNibble},
        {Qt::Key_Right, Qt::NoModifier, last, HexView::LowNibble},
        {Qt::Key_Down, Qt::NoModifier, last, HexView::LowNibble},
        {Qt::Key_Home, Qt::ControlModifier, 0x1000, HexView::HighNibble},
        {Qt::Key_PageDown, Qt::NoModifier, 0x1000 + 16u * static_cast<uint32_t>(view->visibleRows()),
         HexView::HighNibble},
    };
    for (const Case& c : cases) {
        key(*view, c.key, c.modifiers);
        EXPECT_EQ(view->caretAddress(), c.address) << c.key;
        EXPECT_EQ(view->caretColumn(), c.column) << c.key;
        // The caret stays on screen.
        EXPECT_LE(view->firstVisibleAddress(), view->caretAddress());
    }
}

TEST_F(HexViewTest, AddressBoxScrollsOrWarns)
{
    ScriptedHost host;
    // The queued answer closes the error box raised by the invalid address.
    host.answerMessageBox(MSGRESULT_OK);
    auto view = makeView(fullTable());
    view->addressBox()->setFocus();
    view->addressBox()->setText("0x2000");
    QTest::keyClick(view->addressBox(), Qt::Key_Return);
    EXPECT_EQ(view->firstVisibleAddress(), 0x2000u);

    view->addressBox()->setText("20G0");
    // "20G0" contains a non-hex digit, so the view warns and does not scroll.
    QTest::keyClick(view->addressBox(), Qt::Key_Return);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Not a valid hex value !");
    EXPECT_TRUE(host.messageBoxes()[0].caption.ends_with(" Error"));
    EXPECT_EQ(view->firstVisibleAddress(), 0x2000u);
}

TEST_F(HexViewTest, AddressBoxShowsTheFirstVisibleLine)
{
    // Access is set before the view has its size, as an owner creating a window does.
    mem.base = 0x8005;
    table = fullTable();
    HexView view;
    view.setAccess(&mem, &table);
    view.resize(720, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.bytesPerLine(), 16);
    // The base 0x8005 is rounded down to its 16-byte line, 0x8000.
    EXPECT_EQ(view.addressText(0), "8000");
    EXPECT_EQ(view.addressBox()->text().toStdString(), "0x8000");
    // An eight-figure address shows whole: with the cursor at its end, the
    // box has not scrolled the text's start away.
    QLineEdit& box = *view.addressBox();
    // Returns the caret's x position in the box, after a repaint has applied any horizontal
    // scroll.
    auto cursorX = [&box](int position) {
        box.setCursorPosition(position);
        box.repaint();  // the box scrolls its text when it paints
        return box.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    };
    for (const char* text : {"0x08000000", "0xDEADBEEF", "0xFFFFFFFF"}) {
        box.setText(text);
        const int start = cursorX(0);
        // The caret moves by exactly the text's width only if the start has not been scrolled out
        // of sight.
        EXPECT_EQ(cursorX(static_cast<int>(box.text().size())) - start, box.fontMetrics().horizontalAdvance(text))
            << text;
    }
    view.reload();

    QTest::keyClick(view.dataArea(), Qt::Key_PageDown);
    QTest::keyClick(view.dataArea(), Qt::Key_PageDown);
    // After paging, the box shows the new first visible line in the form "0x" plus upper-case hex.
    EXPECT_EQ(view.addressBox()->text().toStdString(),
              "0x" + QString::number(view.firstVisibleAddress(), 16).toUpper().toStdString());
    EXPECT_GT(view.firstVisibleAddress(), 0x8000u);

    // The data moves (relocation): the box follows on the next reload.
    mem.base = 0x20000005;
    view.reload();
    EXPECT_EQ(view.addressBox()->text().toStdString(),
              "0x" + QString::number(view.firstVisibleAddress(), 16).toUpper().toStdString());
    EXPECT_EQ(view.addressText(0).toStdString(),
              QString::number(view.firstVisibleAddress(), 16).toUpper().toStdString());
    view.setItemWidth(4);
    EXPECT_EQ(view.addressBox()->text().toStdString(),
              "0x" + QString::number(view.firstVisibleAddress(), 16).toUpper().toStdString());

    // What a person types stays until Enter, which shows the line's address.
    view.addressBox()->setFocus();
    view.addressBox()->selectAll();
    // Typing "20000215" while the box has focus must survive a reload unchanged.
    QTest::keyClicks(view.addressBox(), "20000215");
    view.reload();
    EXPECT_EQ(view.addressBox()->text().toStdString(), "20000215");
    QTest::keyClick(view.addressBox(), Qt::Key_Return);
    // Enter scrolls to the line holding the address, 0x20000215 rounded down to 0x20000210, and
    // rewrites the box in the same form.
    EXPECT_EQ(view.firstVisibleAddress(), 0x20000210u);
    EXPECT_EQ(view.addressBox()->text().toStdString(), "0x20000210");
}

TEST_F(HexViewTest, InPlaceEditorWritesOnEnterAndDiscardsOnEscape)
{
    auto view = makeView(fullTable());
    view->setInPlaceEditorMode(true);
    view->setItemWidth(2);
    view->dataArea()->setFocus();
    type(*view, "a");
    auto* editor = qobject_cast<QLineEdit*>(view->itemEditor());
    ASSERT_NE(editor, nullptr);
    // Typing "a" opens the editor and replaces the first digit of 0100.
    EXPECT_EQ(editor->text(), "A100");  // bytes 00 01 read as 0x0100
    EXPECT_EQ(mem.bytes[1], 0x01);      // nothing written yet
    QTest::keyClicks(editor, "BC");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(view->itemEditor(), nullptr);
    EXPECT_EQ(mem.bytes[1], 0xAB);
    // The next two digits overwrite, giving ABC0, which Enter writes little-endian as C0 at 0x1000
    // and AB at 0x1001.
    EXPECT_EQ(mem.bytes[0], 0xC0);
    EXPECT_EQ(view->caretAddress(), 0x1001u);

    key(*view, Qt::Key_Right);
    key(*view, Qt::Key_Right);  // next item
    type(*view, "f");
    editor = qobject_cast<QLineEdit*>(view->itemEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    // Escape closes the editor without writing, so byte 3 keeps its fill value.
    EXPECT_EQ(mem.bytes[3], 0x03);
}

TEST_F(HexViewTest, LostConnectionAndReleaseOnClose)
{
    auto view = makeView(fullTable());
    bool lost = false;
    QObject::connect(view.get(), &HexView::connectionLost, [&] { lost = true; });
    mem.connected = false;
    // The refresh timer notices it; a loaded machine may take a while.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lost; }, 10000));
    view.reset();
    // Destroying the view calls `release` on the access table.
    EXPECT_TRUE(mem.released);
}

TEST_F(HexViewTest, RunningCoreIsHaltedOnlyWhileItsMemoryIsRead)
{
    MemAccessTable access = fullTable();
    access.isHalted = [](void* ctx) { return !memory(ctx).running; };
    access.halt = [](void* ctx) {
        memory(ctx).running = false;
        memory(ctx).runControl += "halt ";
    };
    access.go = [](void* ctx) {
        memory(ctx).running = true;
        memory(ctx).runControl += "go ";
    };
    mem.running = true;
    auto view = makeView(access);
    EXPECT_EQ(view->itemText(0, 0), "00");
    // A running core is halted for the read and then resumed, in that order.
    EXPECT_EQ(mem.runControl, "halt go ");
    EXPECT_TRUE(mem.running);
    // A core that someone else halted is read as it is and stays halted.
    mem.running = false;
    mem.runControl.clear();
    view->reload();
    EXPECT_EQ(view->itemText(0, 0), "00");
    EXPECT_EQ(mem.runControl, "");
    EXPECT_FALSE(mem.running);
}

TEST_F(HexViewTest, LiveRefreshShowsWhatTheMemoryHoldsNow)
{
    auto view = makeView(fullTable());
    EXPECT_EQ(view->itemText(0, 1), "01");
    mem.bytes[1] = 0x42;                    // changed behind the view's back
    EXPECT_EQ(view->itemText(0, 1), "01");  // shown from the cache until it is read again
    view->setLiveRefresh(true);
    bool shown = false;
    // The test polls every 25 ms, for up to 5 seconds in all.
    for (int i = 0; i < 200 && !shown; ++i) {
        QTest::qWait(25);
        shown = view->itemText(0, 1) == "42";
    }
    EXPECT_TRUE(shown);
}

}  // namespace
