/*
 * Builds the CPU page of the project settings: device or bare core, clock speed, core ID check,
 * target RAM, endianness and the init sequence run on the target. No handler changes a widget
 * directly. Each one passes a change of ProjectSettings to edit(), and show() sets every widget
 * from a ProjectSettings. Init steps are added, inserted and edited through a modal dialog from
 * askStep. Its two ParamField rows take the shape of the action chosen there. Steps also travel
 * through the clipboard as a record under PRJSET_INITSTEP_FORMAT.
 */
#include "SettingsPages.h"
#include "SettingsWidgets.h"
#include "project/InitSequence.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// These values index the title array in askStep, and editStep receives them as an int, so their
// order must match that array.
enum StepEdit { AddStep, InsertStep, EditStep };

// The field of one parameter of an action: a hexadecimal or decimal field,
// or a list of register or instruction names; "<not used>" without it.
class ParamField {
public:
    // The line edit and the name list share grid column 1; show() makes exactly one of them
    // visible for the parameter's kind.
    ParamField(QWidget* parent, QGridLayout* grid, int row)
        : label_(new QLabel(parent)), edit_(new QLineEdit(parent)), names_(new QComboBox(parent)),
          unit_(new QLabel(parent))
    {
        grid->addWidget(label_, row, 0);
        grid->addWidget(edit_, row, 1);
        grid->addWidget(names_, row, 1);
        grid->addWidget(unit_, row, 2);
    }

    // Keeps the parameter so value() later reads the field back by the same kind. The value is
    // clamped first so the text shown always lies within the parameter's range.
    void show(const ActionParam& param, uint32_t value)
    {
        param_ = param;
        value = INITSEQ_ClampParam(param, value);
        label_->setText(param.kind == ParamKind::None ? QString("Parameter") : qstr(param.label));
        unit_->setText(qstr(param.unit));
        names_->setVisible(param.kind == ParamKind::Named);
        edit_->setVisible(param.kind != ParamKind::Named);
        edit_->setEnabled(param.kind != ParamKind::None);
        // Each call installs a fresh validator parented to the edit. The previous one is deleted
        // so they don't pile up over repeated calls, and the pointer is reset so a None parameter
        // is left with none.
        delete edit_->validator();
        edit_->setValidator(nullptr);
        switch (param.kind) {
        case ParamKind::None:
            // 32767 is QLineEdit's default maximum, which lets the "<not used>" text fit whatever
            // a previous hex kind had set.
            edit_->setMaxLength(32767);
            edit_->setText("<not used>");
            break;
        case ParamKind::Hex:
            // The field holds exactly hexPlaces digits. With hexPlaces 4 and value 0x1A the text
            // is "001A", and the validator accepts at most four hex digits.
            edit_->setMaxLength(param.hexPlaces);
            edit_->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QString("[0-9A-Fa-f]{0,%1}").arg(param.hexPlaces)), edit_));
            edit_->setText(QString("%1").arg(value, param.hexPlaces, 16, QChar('0')).toUpper());
            break;
        case ParamKind::Decimal:
        case ParamKind::Index:
            edit_->setMaxLength(10);
            // Ten digits reach 4294967295 but also admit larger numbers; value() caps those at 32
            // bits.
            edit_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), edit_));
            edit_->setText(QString::number(value));
            break;
        case ParamKind::Named:
            names_->clear();
            for (std::string_view name : param.names)
                names_->addItem(qstr(name));
            // For a named parameter the value is the position in the names list.
            names_->setCurrentIndex(static_cast<int>(value));
            break;
        }
        // The label's mnemonic must focus whichever widget is visible.
        label_->setBuddy(param.kind == ParamKind::Named ? static_cast<QWidget*>(names_) : edit_);
    }

    uint32_t value() const
    {
        switch (param_.kind) {
        case ParamKind::None: return 0;
        // An empty or unparsable field reads as 0 before clamping.
        case ParamKind::Hex: return INITSEQ_ClampParam(param_, edit_->text().toUInt(nullptr, 16));
        case ParamKind::Named:
            // An empty name list gives index -1, which is read as 0.
            return INITSEQ_ClampParam(param_, static_cast<uint32_t>(std::max(names_->currentIndex(), 0)));
        default:
            // Decimal and index texts are parsed as 64-bit and capped at 0xFFFFFFFF before
            // narrowing, so "9999999999" becomes 4294967295 and is then clamped to the parameter's
            // range.
            return INITSEQ_ClampParam(
                param_, static_cast<uint32_t>(std::min<qulonglong>(edit_->text().toULongLong(), 0xFFFFFFFF)));
        }
    }

private:
    ActionParam param_;
    QLabel* label_;
    QLineEdit* edit_;
    QComboBox* names_;
    QLabel* unit_;
};

// " Add action", " Insert action", " Edit action".
bool askStep(QWidget* parent, StepEdit kind, InitStep& step)
{
    // Indexed by StepEdit, so Add, Insert and Edit each get their own title.
    const char* titles[] = {" Add action", " Insert action", " Edit action"};
    QDialog dialog(parent);
    dialog.setObjectName("InitStepDialog");
    dialog.setWindowTitle(titles[kind]);
    auto* grid = new QGridLayout(&dialog);
    auto* type = new QComboBox(&dialog);
    type->setObjectName("ActionType");
    // The rows follow the action numbers 0 to INITSEQ_NUM_ACTIONS-1, so the combo's current index
    // is the action number stored in the step.
    for (int i = 0; i < INITSEQ_NUM_ACTIONS; ++i)
        type->addItem(qstr(INITSEQ_GetAction(i)->name));
    auto* typeLabel = new QLabel("Action &Type", &dialog);
    typeLabel->setBuddy(type);
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(type, 0, 1, 1, 2);
    // Parameter 0 sits on grid row 1 and parameter 1 on row 2, between the action type and the
    // comment.
    ParamField params[2] = {ParamField(&dialog, grid, 1), ParamField(&dialog, grid, 2)};
    auto* comment = new QLineEdit(qstr(step.Comment), &dialog);
    comment->setObjectName("Comment");
    comment->setMaxLength(static_cast<int>(PROJECT_COMMENT_SIZE - 1));
    auto* commentLabel = new QLabel("&Comment", &dialog);
    commentLabel->setBuddy(comment);
    grid->addWidget(commentLabel, 3, 0);
    grid->addWidget(comment, 3, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(buttons, 4, 0, 1, 3);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Reshapes both parameter rows for an action, showing the given values clamped to that
    // action's parameters.
    auto showAction = [&](int action, uint32_t value0, uint32_t value1) {
        const InitAction* row = INITSEQ_GetAction(action);
        params[0].show(row->param[0], value0);
        params[1].show(row->param[1], value1);
    };
    // A step whose action number is unknown opens showing action 0.
    const int action = INITSEQ_GetAction(step.Action) ? step.Action : 0;
    type->setCurrentIndex(action);
    showAction(action, step.Value0, step.Value1);
    // Only a user's choice emits activated, so the step's own values are shown just at opening.
    // Any action picked afterwards, even the original one again, starts both values at 0.
    QObject::connect(type, &QComboBox::activated, &dialog, [&](int chosen) { showAction(chosen, 0, 0); });
    // After Cancel the step is left as the caller passed it.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The step is written only on OK, with values read back through each row's current kind.
    step.Action = type->currentIndex();
    step.Value0 = params[0].value();
    step.Value1 = params[1].value();
    step.Comment = comment->text().toStdString();
    return true;
}

// Text of one parameter for the list; empty when the action number is unknown.
QString paramText(const InitAction* action, int index, uint32_t value)
{
    return action ? qstr(INITSEQ_ParamText(action->param[index], value)) : QString();
}

}  // namespace

CpuPage::CpuPage(ProjectSettingsSheet& sheet) : SettingsPage(sheet)
{
    setObjectName("CpuPage");
    auto* cpu = new QGridLayout;
    deviceMode_ = new QRadioButton("De&vice", this);
    coreMode_ = new QRadioButton("&Core", this);
    mcu_ = new QComboBox(this);
    mcu_->setObjectName("Mcu");
    // Rows are added in MCULIST order, so a row index is the McuIndex that is stored and shown.
    for (int i = 0; i < MCULIST_GetCount(); ++i)
        mcu_->addItem(qstr(MCULIST_GetDisplayName(i)));
    core_ = new QComboBox(this);
    core_->setObjectName("Core");
    // Rows follow PRJSET_CoreChoices, so the core_ handler maps a row straight back to its core.
    for (const CoreChoice& choice : PRJSET_CoreChoices())
        core_->addItem(qstr(choice.name));
    cpu->addWidget(deviceMode_, 0, 0);
    cpu->addWidget(mcu_, 0, 1);
    cpu->addWidget(coreMode_, 1, 0);
    cpu->addWidget(core_, 1, 1);

    clock_ = new QGroupBox("Clock speed", this);
    auto* clockLayout = new QHBoxLayout(clock_);
    autoClock_ = new QRadioButton("Auto de&tection", clock_);
    fixedClock_ = new QRadioButton(clock_);
    fixedClock_->setAccessibleName("Fixed clock");
    clockHz_ = SETTINGS_DecimalEdit(clock_, 10);
    clockHz_->setObjectName("ClockSpeed");
    clockLayout->addWidget(autoClock_);
    clockLayout->addWidget(fixedClock_);
    clockLayout->addWidget(clockHz_);
    clockLayout->addWidget(new QLabel("Hz", clock_));

    checkCoreId_ = new QCheckBox("Chec&k core ID", this);
    coreId_ = SETTINGS_HexEdit(this, 8);
    coreId_->setObjectName("CoreID");
    useRam_ = new QCheckBox("Use target &RAM (faster)", this);
    ramAddr_ = SETTINGS_HexEdit(this, 8);
    ramAddr_->setObjectName("RAMAddr");
    ramSize_ = new QComboBox(this);
    ramSize_->setObjectName("RAMSize");
    endian_ = new QComboBox(this);
    endian_->setObjectName("Endian");
    auto* options = new QGridLayout;
    options->addWidget(checkCoreId_, 0, 0);
    options->addWidget(coreId_, 0, 1);
    options->addWidget(useRam_, 1, 0);
    options->addWidget(new QLabel("Addr", this), 1, 1);
    options->addWidget(ramAddr_, 1, 2);
    options->addWidget(ramSize_, 1, 3);
    options->addWidget(new QLabel("Endian", this), 2, 0);
    options->addWidget(endian_, 2, 1);

    auto* stepsLabel = new QLabel("U&se following init sequence:", this);
    steps_ = new QTreeWidget(this);
    steps_->setObjectName("InitSteps");
    stepsLabel->setBuddy(steps_);
    steps_->setRootIsDecorated(false);
    steps_->setHeaderLabels({"#", "Action", "Value0", "Value1", "Comment"});
    steps_->header()->setSectionResizeMode(4, QHeaderView::Stretch);
    // The copy and paste actions form the list's context menu. WidgetShortcut means Ctrl+C and
    // Ctrl+V act only while the list has focus.
    steps_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("&Copy", steps_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    auto* paste = new QAction("&Paste", steps_);
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WidgetShortcut);
    steps_->addActions({copy, paste});
    connect(copy, &QAction::triggered, this, &CpuPage::copyStep);
    connect(paste, &QAction::triggered, this, &CpuPage::pasteStep);
    auto* buttons = new QVBoxLayout;
    const char* buttonTexts[] = {"&Add", "&Insert", "&Delete", "&Edit", "Up", "D&own"};
    // Button order matters to the handlers below: 0 Add, 1 Insert, 2 Delete, 3 Edit, 4 Up, 5 Down.
    QPushButton* listButtons[6];
    for (int i = 0; i < 6; ++i) {
        listButtons[i] = new QPushButton(buttonTexts[i], this);
        buttons->addWidget(listButtons[i]);
    }
    buttons->addStretch();
    auto* stepsRow = new QHBoxLayout;
    stepsRow->addWidget(steps_, 1);
    stepsRow->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cpu);
    layout->addWidget(clock_);
    layout->addLayout(options);
    layout->addWidget(stepsLabel);
    layout->addLayout(stepsRow, 1);

    // Going back to device mode chooses the MCU again; a negative McuIndex is taken as the first
    // device.
    connect(deviceMode_, &QRadioButton::clicked, this,
            [this] { edit([](ProjectSettings& s) { PRJSET_ChooseMcu(s, std::max(s.cpu.McuIndex, 0)); }); });
    // Core mode is just HasInternalFlash cleared, which show() reads as core mode.
    connect(coreMode_, &QRadioButton::clicked, this,
            [this] { edit([](ProjectSettings& s) { s.cpu.HasInternalFlash = 0; }); });
    connect(mcu_, &QComboBox::activated, this,
            [this](int i) { edit([i](ProjectSettings& s) { PRJSET_ChooseMcu(s, i); }); });
    connect(core_, &QComboBox::activated, this, [this](int i) {
        edit([i](ProjectSettings& s) { s.cpu.Core = PRJSET_CoreChoices()[static_cast<size_t>(i)].core; });
    });
    connect(autoClock_, &QRadioButton::clicked, this,
            [this] { edit([](ProjectSettings& s) { s.cpu.UseAutoSpeed = 1; }); });
    connect(fixedClock_, &QRadioButton::clicked, this,
            [this] { edit([](ProjectSettings& s) { s.cpu.UseAutoSpeed = 0; }); });
    connect(clockHz_, &QLineEdit::editingFinished, this,
            [this] { edit([this](ProjectSettings& s) { s.cpu.ClockSpeed = SETTINGS_Decimal(clockHz_); }); });
    connect(checkCoreId_, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](ProjectSettings& s) { s.cpu.CheckCoreID = on; }); });
    connect(coreId_, &QLineEdit::editingFinished, this,
            [this] { edit([this](ProjectSettings& s) { s.cpu.CoreID = SETTINGS_Hex(coreId_); }); });
    connect(useRam_, &QCheckBox::toggled, this,
            [this](bool on) { edit([on](ProjectSettings& s) { s.cpu.UseRAM = on; }); });
    connect(ramAddr_, &QLineEdit::editingFinished, this,
            [this] { edit([this](ProjectSettings& s) { s.cpu.RAMAddr = SETTINGS_Hex(ramAddr_); }); });
    connect(ramSize_, &QComboBox::activated, this, [this](int i) {
        edit([i](ProjectSettings& s) { s.cpu.RAMSize = PROJECT_RamSizes()[static_cast<size_t>(i)]; });
    });
    // Item data holds the endian mode (0 little, 1 big), since the list may offer only one of
    // them.
    connect(endian_, &QComboBox::activated, this, [this](int i) {
        const auto mode = static_cast<uint8_t>(endian_->itemData(i).toInt());
        edit([mode](ProjectSettings& s) { s.cpu.EndianMode = mode; });
    });
    connect(steps_, &QTreeWidget::itemDoubleClicked, this, [this] { editStep(EditStep); });
    connect(listButtons[0], &QPushButton::clicked, this, [this] { editStep(AddStep); });
    connect(listButtons[1], &QPushButton::clicked, this, [this] { editStep(InsertStep); });
    // Delete needs a selection and removes that row from the stored steps.
    connect(listButtons[2], &QPushButton::clicked, this, [this] {
        const int k = selectedStep();
        if (k >= 0)
            edit([k](ProjectSettings& s) {
                PRJSET_ListDelete(s.cpu.aInitStep, s.cpu.NumInitSteps, static_cast<uint32_t>(k));
            });
    });
    connect(listButtons[3], &QPushButton::clicked, this, [this] { editStep(EditStep); });
    // Swaps the steps at the lower index and the one after it, then selects the step at its new
    // row. Moves that leave the list are refused: Up on row 0 gives (0, -1), and Down on the last
    // of 4 rows gives (3, 4), which reaches the count.
    auto move = [this](int from, int to) {
        const int first = std::min(from, to);
        if (first < 0 || std::max(from, to) >= steps_->topLevelItemCount())
            return;
        edit([first](ProjectSettings& s) {
            PRJSET_ListSwapWithNext(s.cpu.aInitStep, s.cpu.NumInitSteps, static_cast<uint32_t>(first));
        });
        steps_->setCurrentItem(steps_->topLevelItem(to));
    };
    // With no selection Up becomes (-1, -2), which the range check refuses.
    connect(listButtons[4], &QPushButton::clicked, this, [this, move] { move(selectedStep(), selectedStep() - 1); });
    connect(listButtons[5], &QPushButton::clicked, this, [this, move] {
        if (selectedStep() >= 0)
            move(selectedStep(), selectedStep() + 1);
    });
}

// Fills every widget from the settings, so it also undoes any field text that was not taken over.
void CpuPage::show(const ProjectSettings& settings)
{
    const ProjectCPU& c = settings.cpu;
    const bool device = c.HasInternalFlash != 0;
    (device ? deviceMode_ : coreMode_)->setChecked(true);
    // Index -1 blanks whichever of the two lists is not in use.
    mcu_->setCurrentIndex(device ? c.McuIndex : -1);
    mcu_->setEnabled(device);
    core_->setCurrentIndex(device ? -1 : PRJSET_CoreChoiceIndex(c.Core));
    core_->setEnabled(!device);

    clock_->setVisible(PRJSET_ShowsClock(c));
    autoClock_->setEnabled(PRJSET_AutoClockAllowed(c));
    (c.UseAutoSpeed ? autoClock_ : fixedClock_)->setChecked(true);
    clockHz_->setText(QString::number(c.ClockSpeed));
    clockHz_->setEnabled(!c.UseAutoSpeed);

    checkCoreId_->setChecked(c.CheckCoreID);
    SETTINGS_SetHex(coreId_, c.CoreID, 8);
    // In device mode the core ID can be viewed but not typed.
    coreId_->setReadOnly(device);
    coreId_->setEnabled(c.CheckCoreID != 0);
    useRam_->setChecked(c.UseRAM);
    SETTINGS_SetHex(ramAddr_, c.RAMAddr, 8);
    ramAddr_->setEnabled(c.UseRAM != 0);
    ramSize_->setEnabled(c.UseRAM != 0);
    // The size list is rebuilt on every show, offering only the sizes of PROJECT_RamSizes up to
    // PROJECT_RamLimit for this CPU.
    ramSize_->clear();
    const uint32_t limit = PROJECT_RamLimit(c);
    for (uint32_t size : PROJECT_RamSizes())
        if (size <= limit)
            ramSize_->addItem(qstr(PRJSET_RamSizeText(size)));
    const std::span<const uint32_t> sizes = PROJECT_RamSizes();
    // The stored size is rounded against the limit, and its position in the full size table
    // becomes the current row.
    const uint32_t shown = PROJECT_RoundRamSize(c.RAMSize, limit);
    ramSize_->setCurrentIndex(static_cast<int>(std::find(sizes.begin(), sizes.end(), shown) - sizes.begin()));

    const EndianChoices endian = PRJSET_EndianChoices(c);
    endian_->clear();
    // Only the byte orders this CPU allows are offered; a stored mode not among them finds no item
    // and leaves the list blank.
    if (endian.little)
        endian_->addItem("Little endian", 0);
    if (endian.big)
        endian_->addItem("Big endian", 1);
    endian_->setCurrentIndex(endian_->findData(c.EndianMode));
    // The choice is editable only when both orders are possible.
    endian_->setEnabled(endian.little && endian.big);

    // One row per stored step: index, action name, both parameter texts and comment. An unknown
    // action shows "<invalid action>" with empty values.
    std::vector<QStringList> rows;
    for (uint32_t i = 0; i < c.NumInitSteps; ++i) {
        const InitStep& step = c.aInitStep[i];
        const InitAction* action = INITSEQ_GetAction(step.Action);
        rows.push_back({QString::number(i), action ? qstr(action->name) : QString("<invalid action>"),
                        paramText(action, 0, step.Value0), paramText(action, 1, step.Value1), qstr(step.Comment)});
    }
    SETTINGS_SetRows(steps_, rows);
}

// Row of the first selected step, or -1 with nothing selected.
int CpuPage::selectedStep() const
{
    const QList<QTreeWidgetItem*> items = steps_->selectedItems();
    return items.isEmpty() ? -1 : steps_->indexOfTopLevelItem(items.front());
}

// Edit starts the dialog from a copy of the selected step. Add and Insert start from a default
// InitStep and do nothing once the list holds PROJECT_MAX_INIT_STEPS.
void CpuPage::editStep(int kind)
{
    ProjectCPU& c = settings().cpu;
    const int selected = selectedStep();
    InitStep step;
    if (kind == EditStep) {
        if (selected < 0)
            return;
        step = c.aInitStep[static_cast<size_t>(selected)];
    } else if (c.NumInitSteps >= PROJECT_MAX_INIT_STEPS) {
        return;
    }
    // Nothing changes unless the dialog ends with OK.
    if (!askStep(this, static_cast<StepEdit>(kind), step))
        return;
    // Where the step goes. With 3 steps and row 1 selected, Add gives 3 (append), Insert gives 1
    // (before the selection) and Edit overwrites row 1. Insert without a selection appends.
    const uint32_t at = kind == AddStep || selected < 0 ? c.NumInitSteps : static_cast<uint32_t>(selected);
    edit([&](ProjectSettings& s) {
        if (kind == EditStep)
            s.cpu.aInitStep[at] = step;
        else
            PRJSET_ListInsert(s.cpu.aInitStep, s.cpu.NumInitSteps, at, step);
    });
    // Selects the added or edited step.
    steps_->setCurrentItem(steps_->topLevelItem(static_cast<int>(at)));
}

// Puts the selected step on the clipboard as a serialized record under the program's own MIME
// format; the clipboard takes ownership of the QMimeData.
void CpuPage::copyStep()
{
    const int k = selectedStep();
    if (k < 0)
        return;
    const std::string record = PRJSET_InitStepToClipboard(settings().cpu.aInitStep[static_cast<size_t>(k)]);
    auto* mime = new QMimeData;
    mime->setData(qstr(PRJSET_INITSTEP_FORMAT), QByteArray(record.data(), static_cast<qsizetype>(record.size())));
    QApplication::clipboard()->setMimeData(mime);
}

// Does nothing when the clipboard is empty or the list is full. It also does nothing when the
// clipboard has no record in the format, or one that fails to parse.
void CpuPage::pasteStep()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || settings().cpu.NumInitSteps >= PROJECT_MAX_INIT_STEPS)
        return;
    const QByteArray bytes = mime->data(qstr(PRJSET_INITSTEP_FORMAT));
    const std::optional<InitStep> step =
        PRJSET_InitStepFromClipboard(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!step)
        return;
    const int selected = selectedStep();
    // The pasted step goes before the selected row, or at the end without a selection, and is then
    // selected.
    const uint32_t at = selected < 0 ? settings().cpu.NumInitSteps : static_cast<uint32_t>(selected);
    edit([&](ProjectSettings& s) { PRJSET_ListInsert(s.cpu.aInitStep, s.cpu.NumInitSteps, at, *step); });
    steps_->setCurrentItem(steps_->topLevelItem(static_cast<int>(at)));
}
