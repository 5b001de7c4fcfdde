/*
 * Builds the flash page of the project settings. The flash is chosen from the device list,
 * detected automatically (DeviceIndex 0) or handled by a custom RAMCode file. The page also sets
 * base address, bus organization, ID checks and the sectors to work on: either a start/end range
 * or individual sector flags. Handlers pass each change of the settings to edit(). show() sets the
 * widgets from ProjectFlash: the mode through show() itself, then the device's wiring choices and
 * facts, then the sector lists.
 */
#include "SettingsPages.h"
#include "SettingsWidgets.h"
#include "frame/Msg.h"
#include "platform/FileDialog.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "uihost/UiHost.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <set>

namespace {

// Formats a byte count with TEXT_FormatSize into a zero-filled 32-character buffer.
QString sizeText(uint32_t bytes)
{
    char text[32] = {};
    TEXT_FormatSize(text, sizeof text, bytes);
    return text;
}

// " Select flash device": the external devices of the list, optionally of
// one manufacturer. The chosen device's index, or 0 after Cancel.
int askFlashDevice(QWidget* parent, int current)
{
    // Modal and local; its result is a device-list index, never a pointer into the dialog.
    QDialog dialog(parent);
    dialog.setObjectName("SelectFlashDevice");
    dialog.setWindowTitle(" Select flash device");
    auto* filter = new QComboBox(&dialog);
    filter->setObjectName("Manufacturer");
    filter->addItem("<All>");
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName("FlashDevices");
    list->setRootIsDecorated(false);
    list->setHeaderLabels({"Manufacturer", "Device", "Size", "NumSectors", "8bit Id", "16bit Id", "Buswidth"});
    std::set<QString> manufacturers;
    // Index 0 is skipped, as are internal devices and entries that FLASHLIST_Get cannot deliver.
    // Each row keeps its list index in UserRole so the index survives sorting and filtering.
    for (int i = 1; i < FLASHLIST_GetCount(); ++i) {
        const std::optional<FlashDevice> device = FLASHLIST_Get(i);
        if (!device || device->internal)
            continue;
        auto* item =
            new QTreeWidgetItem({qstr(device->manufacturer), qstr(device->name), sizeText(FLASHLIST_GetChipSize(i)),
                                 QString::number(device->sectors.size()), SETTINGS_HexText(device->id8),
                                 SETTINGS_HexText(device->id16), QString::number(device->width)});
        item->setData(0, Qt::UserRole, i);
        list->addTopLevelItem(item);
        // The device already in the settings starts out selected.
        if (i == current)
            list->setCurrentItem(item);
        // The set keeps each manufacturer once and in sorted order for the filter list.
        manufacturers.insert(qstr(device->manufacturer));
    }
    for (const QString& name : manufacturers)
        filter->addItem(name);
    list->header()->resizeSections(QHeaderView::ResizeToContents);
    // Filter row 0 is "<All>" and shows every device. Any other row hides devices whose
    // manufacturer column differs from the chosen name.
    QObject::connect(filter, &QComboBox::currentIndexChanged, &dialog, [list, filter](int index) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setHidden(index > 0 && list->topLevelItem(i)->text(0) != filter->currentText());
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK is refused when nothing is selected or the selection is hidden by the filter: a beep and
    // a warning box, and the dialog stays open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const QList<QTreeWidgetItem*> chosen = list->selectedItems();
        if (chosen.isEmpty() || chosen.front()->isHidden()) {
            UIHOST_Get().beep(0, 0);
            MSG_Box(handleOf(&dialog), "You have to select a device", "", {MsgButtons::Ok, MsgIcon::Warning, false},
                    MSGRESULT_OK);
            return;
        }
        dialog.accept();
    });
    // A double-click emits the button box's accepted signal, so it runs the same selection check
    // as OK.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, buttons, &QDialogButtonBox::accepted);
    auto* layout = new QVBoxLayout(&dialog);
    auto* filterRow = new QFormLayout;
    filterRow->addRow("Manufacturer", filter);
    layout->addLayout(filterRow);
    layout->addWidget(list);
    layout->addWidget(buttons);
    dialog.resize(640, 420);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // Accept happens only after the check found a selected item, so the list has one here.
    return list->selectedItems().front()->data(0, Qt::UserRole).toInt();
}

}  // namespace

FlashPage::FlashPage(ProjectSettingsSheet& sheet) : SettingsPage(sheet)
{
    setObjectName("FlashPage");
    auto* choice = new QGridLayout;
    deviceMode_ = new QRadioButton("Select flash &device", this);
    deviceName_ = new QLabel(this);
    deviceName_->setObjectName("DeviceName");
    select_ = new QPushButton("...", this);
    select_->setObjectName("SelectDevice");
    autoMode_ = new QRadioButton("&Automatically detect flash memory", this);
    customMode_ = new QRadioButton("Use custom &RAMCode", this);
    customFile_ = new QLineEdit(this);
    customFile_->setObjectName("CustomRAMCode");
    customFile_->setMaxLength(static_cast<int>(PROJECT_PATH_SIZE - 1));
    browse_ = new QPushButton("...", this);
    choice->addWidget(deviceMode_, 0, 0);
    choice->addWidget(deviceName_, 0, 1);
    choice->addWidget(select_, 0, 2);
    choice->addWidget(autoMode_, 1, 0, 1, 3);
    choice->addWidget(customMode_, 2, 0);
    choice->addWidget(customFile_, 2, 1);
    choice->addWidget(browse_, 2, 2);

    auto* wiring = new QHBoxLayout;
    base_ = SETTINGS_HexEdit(this, 8);
    base_->setObjectName("BaseAddr");
    auto* baseLabel = new QLabel("Base &Addr", this);
    baseLabel->setBuddy(base_);
    bits_ = new QComboBox(this);
    bits_->setObjectName("OrgNumBits");
    chips_ = new QComboBox(this);
    chips_->setObjectName("OrgNumChips");
    auto* organizationLabel = new QLabel("&Organization", this);
    organizationLabel->setBuddy(bits_);
    auto* chipsLabel = new QLabel("C&hip(s)", this);
    chipsLabel->setBuddy(chips_);
    wiring->addWidget(baseLabel);
    wiring->addWidget(base_);
    wiring->addWidget(organizationLabel);
    wiring->addWidget(bits_);
    wiring->addWidget(new QLabel("Bits x", this));
    wiring->addWidget(chips_);
    wiring->addWidget(chipsLabel);
    wiring->addStretch();

    checkManufacturer_ = new QCheckBox("Check &manufacturer flash Id", this);
    checkProduct_ = new QCheckBox("Check &product flash Id", this);
    auto* facts = new QGroupBox("Flash device", this);
    auto* factsLayout = new QFormLayout(facts);
    const char* factNames[] = {"Manufacturer", "Chip", "Size", "Sectors", "Buswidth", "Id"};
    // Labels are made in the order Manufacturer, Chip, Size, Sectors, Buswidth, Id, which is the
    // order of the indices 0 to 5 that showDevice fills.
    for (size_t i = 0; i < std::size(facts_); ++i) {
        facts_[i] = new QLabel(facts);
        facts_[i]->setObjectName(QString("Fact%1").arg(factNames[i]));
        factsLayout->addRow(factNames[i], facts_[i]);
    }

    auto* sectors = new QGroupBox("Sectors", this);
    auto* sectorsLayout = new QGridLayout(sectors);
    rangeMode_ = new QRadioButton("Start/End &sector", sectors);
    listMode_ = new QRadioButton("I&ndividual sectors", sectors);
    startSector_ = new QComboBox(sectors);
    startSector_->setObjectName("StartBank");
    endSector_ = new QComboBox(sectors);
    endSector_->setObjectName("EndBank");
    auto* startLabel = new QLabel("&Start Addr", sectors);
    startLabel->setBuddy(startSector_);
    auto* endLabel = new QLabel("&End Addr", sectors);
    endLabel->setBuddy(endSector_);
    sectors_ = new QListWidget(sectors);
    sectors_->setObjectName("SectorList");
    // Each click toggles a sector, and the selection handler mirrors the whole list into the
    // flags.
    sectors_->setSelectionMode(QAbstractItemView::MultiSelection);
    const char* selectTexts[] = {"&All", "&None", "&Invert"};
    auto* selectRow = new QHBoxLayout;
    for (size_t i = 0; i < 3; ++i) {
        selectButtons_[i] = new QPushButton(selectTexts[i], sectors);
        selectRow->addWidget(selectButtons_[i]);
    }
    ranges_ = new QLabel(sectors);
    ranges_->setObjectName("SelectedRanges");
    ranges_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    sectorsLayout->addWidget(rangeMode_, 0, 0, 1, 2);
    sectorsLayout->addWidget(startLabel, 1, 0);
    sectorsLayout->addWidget(startSector_, 1, 1);
    sectorsLayout->addWidget(endLabel, 2, 0);
    sectorsLayout->addWidget(endSector_, 2, 1);
    sectorsLayout->addWidget(listMode_, 3, 0, 1, 2);
    sectorsLayout->addWidget(sectors_, 4, 0, 1, 2);
    sectorsLayout->addLayout(selectRow, 5, 0, 1, 2);
    sectorsLayout->addWidget(new QLabel("Selected ranges:", sectors), 0, 2);
    sectorsLayout->addWidget(ranges_, 1, 2, 5, 1);
    sectorsLayout->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(choice);
    left->addLayout(wiring);
    left->addWidget(checkManufacturer_);
    left->addWidget(checkProduct_);
    top->addLayout(left, 1);
    top->addWidget(facts);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sectors, 1);

    // Device mode leaves custom RAMCode. DeviceIndex 0 means automatic detection, so -1 marks
    // device mode with no device yet. The selection dialog then opens, and after Cancel the index
    // stays -1.
    connect(deviceMode_, &QRadioButton::clicked, this, [this] {
        edit([](ProjectSettings& s) {
            s.flash.UseCustomRAMCode = 0;
            if (s.flash.DeviceIndex == 0)
                s.flash.DeviceIndex = -1;  // no device chosen yet
        });
        chooseDevice();
    });
    connect(select_, &QPushButton::clicked, this, &FlashPage::chooseDevice);
    connect(autoMode_, &QRadioButton::clicked, this, [this] {
        edit([](ProjectSettings& s) {
            // Automatic detection is DeviceIndex 0 with custom RAMCode off.
            s.flash.DeviceIndex = 0;
            s.flash.UseCustomRAMCode = 0;
        });
    });
    connect(customMode_, &QRadioButton::clicked, this, [this] {
        edit([](ProjectSettings& s) {
            s.flash.DeviceIndex = 0;
            s.flash.UseCustomRAMCode = 1;
            s.cpu.UseRAM = 1;  // a custom RAMCode runs in target RAM
        });
    });
    connect(customFile_, &QLineEdit::editingFinished, this, [this] {
        edit([this](ProjectSettings& s) { s.flash.CustomRAMCode = customFile_->text().toStdString(); });
    });
    connect(browse_, &QPushButton::clicked, this, [this] {
        // The buffer starts with the current file name, truncated to PATH_MAX_CHARS-1 characters.
        // It is stored only when the dialog ends with a file chosen.
        std::array<char, PATH_MAX_CHARS> path{};
        std::snprintf(path.data(), path.size(), "%s", customFile_->text().toStdString().c_str());
        if (FILEDLG_Open(path.data(), path.size(), "Open custom RAMCode", {{"All Files (*.*)", "*.*"}}, handleOf(this),
                         FILEDLG_MUSTEXIST))
            edit([&](ProjectSettings& s) { s.flash.CustomRAMCode = path.data(); });
    });
    connect(base_, &QLineEdit::editingFinished, this,
            [this] { edit([this](ProjectSettings& s) { s.flash.BaseAddr = SETTINGS_Hex(base_); }); });
    // Item data holds the number of bits or chips itself, since the choices offered depend on the
    // device.
    connect(bits_, &QComboBox::activated, this, [this](int i) {
        const auto bits = static_cast<uint8_t>(bits_->itemData(i).toInt());
        edit([bits](ProjectSettings& s) { s.flash.OrgNumBits = bits; });
    });
    connect(chips_, &QComboBox::activated, this, [this](int i) {
        const auto chips = static_cast<uint8_t>(chips_->itemData(i).toInt());
        edit([chips](ProjectSettings& s) { s.flash.OrgNumChips = chips; });
    });
    // CheckId is a bit mask: 1 checks the manufacturer ID, 2 the product ID. With CheckId 3,
    // unticking the product box gives 3 & ~2 = 1.
    auto checkBit = [this](QCheckBox* box, uint8_t bit) {
        connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
            edit([=](ProjectSettings& s) {
                s.flash.CheckId = static_cast<uint8_t>(on ? s.flash.CheckId | bit : s.flash.CheckId & ~bit);
            });
        });
    };
    checkBit(checkManufacturer_, 1);
    checkBit(checkProduct_, 2);
    connect(rangeMode_, &QRadioButton::clicked, this,
            [this] { edit([](ProjectSettings& s) { s.flash.BankSelMode = 0; }); });
    connect(listMode_, &QRadioButton::clicked, this,
            [this] { edit([](ProjectSettings& s) { s.flash.BankSelMode = 1; }); });
    // The row is the start sector. A later end is kept, an earlier one is raised: start 5 with end
    // 3 makes end 5.
    connect(startSector_, &QComboBox::activated, this, [this](int i) {
        edit([i](ProjectSettings& s) {
            s.flash.StartBank = static_cast<uint32_t>(i);
            s.flash.EndBank = std::max(s.flash.EndBank, s.flash.StartBank);  // the end never before the start
        });
    });
    // The end list begins at the start sector, so a row's data holds the real sector index, not
    // the row number.
    connect(endSector_, &QComboBox::activated, this, [this](int i) {
        edit([this, i](ProjectSettings& s) {
            s.flash.EndBank = static_cast<uint32_t>(endSector_->itemData(i).toInt());
        });
    });
    // The list's selection is copied into aSectorSel for every listed sector, never past
    // PROJECT_NUM_SECTOR_FLAGS.
    connect(sectors_, &QListWidget::itemSelectionChanged, this, [this] {
        edit([this](ProjectSettings& s) {
            for (int i = 0; i < sectors_->count() && i < PROJECT_NUM_SECTOR_FLAGS; ++i)
                s.flash.aSectorSel[static_cast<size_t>(i)] = sectors_->item(i)->isSelected() ? 1 : 0;
        });
    });
    // All sets each listed sector's flag to 1, None to 0, and Invert flips it.
    for (int button = 0; button < 3; ++button) {
        connect(selectButtons_[button], &QPushButton::clicked, this, [this, button] {
            edit([this, button](ProjectSettings& s) {
                for (int i = 0; i < sectors_->count() && i < PROJECT_NUM_SECTOR_FLAGS; ++i) {
                    uint8_t& flag = s.flash.aSectorSel[static_cast<size_t>(i)];
                    flag = button == 0 ? 1 : button == 1 ? 0 : !flag;
                }
            });
        });
    }
}

// askFlashDevice returns 0 after Cancel, so only a chosen device, with a positive index, reaches
// PRJSET_ChooseFlashDevice.
void FlashPage::chooseDevice()
{
    const int chosen = askFlashDevice(this, settings().flash.DeviceIndex);
    if (chosen > 0)
        edit([chosen](ProjectSettings& s) { PRJSET_ChooseFlashDevice(s.flash, chosen); });
}

void FlashPage::show(const ProjectSettings& settings)
{
    const ProjectFlash& f = settings.flash;
    const bool custom = f.UseCustomRAMCode != 0;
    // Custom RAMCode takes precedence. Otherwise DeviceIndex 0 is automatic, and any other index,
    // -1 included, is device mode.
    const bool automatic = !custom && f.DeviceIndex == 0;
    (custom ? customMode_ : automatic ? autoMode_ : deviceMode_)->setChecked(true);
    select_->setEnabled(!custom && !automatic);
    customFile_->setText(qstr(f.CustomRAMCode));
    customFile_->setEnabled(custom);
    browse_->setEnabled(custom);
    SETTINGS_SetHex(base_, f.BaseAddr, 8);
    checkManufacturer_->setChecked(f.CheckId & 1);
    checkProduct_->setChecked(f.CheckId & 2);
    showDevice(f);
    showSectors(f);
}

void FlashPage::showDevice(const ProjectFlash& f)
{
    // Only a positive index names a device; 0 and -1 leave the name and facts empty.
    const std::optional<FlashDevice> device = f.DeviceIndex > 0 ? FLASHLIST_Get(f.DeviceIndex) : std::nullopt;
    deviceName_->setText(device ? qstr(device->name) : QString());
    // Without a device, a default FlashDevice supplies the bit and chip choices.
    const FlashDevice external;  // automatic detection and custom RAMCode offer every wiring
    const std::vector<int> bits = PRJSET_BitsChoices(device ? *device : external);
    const std::vector<int> chips = PRJSET_ChipsChoices(device ? *device : external);
    bits_->clear();
    for (int b : bits)
        bits_->addItem(QString::number(b), b);
    // An organization not among the choices finds no item and leaves the list blank.
    bits_->setCurrentIndex(bits_->findData(f.OrgNumBits));
    chips_->clear();
    for (int c : chips)
        chips_->addItem(QString::number(c), c);
    chips_->setCurrentIndex(chips_->findData(f.OrgNumChips));
    if (!device) {
        for (QLabel* fact : facts_)
            fact->clear();
        return;
    }
    facts_[0]->setText(qstr(device->manufacturer));
    facts_[1]->setText(qstr(device->name));
    // Size comes from FLASHLIST_GetChipSize for the device's list index.
    facts_[2]->setText(sizeText(FLASHLIST_GetChipSize(f.DeviceIndex)));
    facts_[3]->setText(QString::number(device->sectors.size()));
    facts_[4]->setText(QString::number(device->width));
    // The ID shown follows the organization: the 8-bit ID at 8 bits, the 16-bit ID otherwise.
    facts_[5]->setText(SETTINGS_HexText(f.OrgNumBits == 8 ? device->id8 : device->id16));
}

void FlashPage::showSectors(const ProjectFlash& f)
{
    // A negative index is looked up as 0. When no device is delivered, the bank is built over no
    // sectors, and its count is capped by PROJECT_NUM_SECTOR_FLAGS.
    const std::optional<FlashDevice> device = FLASHLIST_Get(std::max(f.DeviceIndex, 0));
    const FlashBank bank(f, device ? std::span<const FlashSector>(device->sectors) : std::span<const FlashSector>());
    const int count = std::min(bank.count(), PROJECT_NUM_SECTOR_FLAGS);
    rangeMode_->setChecked(f.BankSelMode == 0);
    listMode_->setChecked(f.BankSelMode == 1);

    // Both lists are rebuilt only when the number of sectors or the first start text differs from
    // what the start list holds, as after choosing another device.
    if (startSector_->count() != count
        || (count > 0 && startSector_->itemText(0) != qstr(PRJSET_SectorStartText(bank, 0)))) {
        startSector_->clear();
        sectors_->clear();
        for (int i = 0; i < count; ++i) {
            startSector_->addItem(qstr(PRJSET_SectorStartText(bank, i)));
            sectors_->addItem(qstr(PRJSET_SectorRangeText(bank, i)));
        }
    }
    // The stored start is capped at the last sector; with no sectors the index is -1 and the list
    // is blank.
    startSector_->setCurrentIndex(std::min<int>(static_cast<int>(f.StartBank), count - 1));
    // The end list begins at the start sector.
    endSector_->clear();
    // The end list runs from the start shown to the last sector. With start 2 and 6 sectors, its
    // rows hold 2 to 5, and a stored end of 4 is found at row 2 through its data.
    for (int i = std::max(startSector_->currentIndex(), 0); i < count; ++i)
        endSector_->addItem(qstr(PRJSET_SectorEndText(bank, i)), i);
    endSector_->setCurrentIndex(endSector_->findData(std::min<int>(static_cast<int>(f.EndBank), count - 1)));
    // Selection follows each sector's stored flag.
    for (int i = 0; i < count; ++i)
        sectors_->item(i)->setSelected(f.aSectorSel[static_cast<size_t>(i)] != 0);
    // Only the widgets of the active selection mode are enabled.
    startSector_->setEnabled(f.BankSelMode == 0);
    endSector_->setEnabled(f.BankSelMode == 0);
    sectors_->setEnabled(f.BankSelMode == 1);
    for (QPushButton* button : selectButtons_)
        button->setEnabled(f.BankSelMode == 1);
    // The ranges text comes with CRLF line ends; the label gets plain newlines.
    ranges_->setText(qstr(PRJSET_SelectedRangesText(bank)).replace("\r\n", "\n"));
}
