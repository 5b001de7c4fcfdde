/*
 * Builds a dialog that edits a list of numeric fields, with one label and one line edit per field,
 * laid out in dialog units. The caller's fields are held as a span, so they must outlive the
 * dialog. `edits_` is filled in field order, so an edit's position in it is the index of its
 * field. Every key press on an edit goes through `eventFilter`, which asks `VALUE_AcceptChar`
 * whether the character may go in. OK goes through `accept`, which hands all texts to
 * `VALUE_ConfirmFields` and closes only when that returns a negative index.
 */
#include "qtui/ValueDialogView.h"

#include "DialogUnits.h"
#include "uihost/ValueField.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <string>

ValueDialogView::ValueDialogView(QWidget* owner, std::string_view title, std::span<ValueField> fields)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fields_(fields)
{
    setObjectName("ValueDialog");
    // The explicit size is needed because a `string_view` need not end in a null character.
    setWindowTitle(QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    const DialogUnits du(*this);
    const int count = static_cast<int>(fields.size());
    // The height grows 26 units per field on top of 68, with 125 as the floor. One field gives 94,
    // so 125 is used; three fields give 146.
    setFixedSize(du.x(305), du.y(std::max(count * 26 + 68, 125)));

    for (int i = 0; i < count; ++i) {
        const ValueField& field = fields[static_cast<size_t>(i)];
        auto* label = new QLabel(QString::fromStdString(field.name), this);
        label->setGeometry(du.rect(10, 27 + 26 * i, 70, 30));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The edit starts with the field's current value, formatted by `VALUE_FormatField` (0x1A
        // in radix 16 shows as "1A" in the tests).
        auto* edit = new QLineEdit(QString::fromStdString(VALUE_FormatField(field, field.value)), this);
        edit->setObjectName(QString("field%1").arg(180 + i));
        edit->setGeometry(du.rect(85, 24 + 26 * i, 100, 21));
        // Installing the filter lets `eventFilter` see each key press before the edit inserts it.
        edit->installEventFilter(this);
        // With the edit as buddy, the "&" mnemonic in the field name moves focus to the edit.
        label->setBuddy(edit);
        edits_.push_back(edit);
    }

    auto* ok = new QPushButton("OK", this);
    ok->setGeometry(du.rect(210, 24, 75, 23));
    // As the default button, OK is pressed by Enter in any edit, so Enter also runs the range
    // check in `accept`.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ValueDialogView::accept);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(du.rect(210, 53, 75, 23));
    connect(cancel, &QPushButton::clicked, this, &ValueDialogView::reject);

    // With the first value selected, the first character typed replaces it instead of being
    // appended.
    if (!edits_.empty()) {
        edits_.front()->setFocus();
        edits_.front()->selectAll();
    }
}

void ValueDialogView::accept()
{
    std::vector<std::string> texts;
    for (const QLineEdit* edit : edits_)
        texts.push_back(edit->text().toStdString());
    // A non-negative result names the field to correct, as an index into `edits_`; `at` throws if
    // it lies outside.
    const int focus = VALUE_ConfirmFields(this, fields_, texts);
    if (focus >= 0) {
        QLineEdit* edit = edits_.at(static_cast<size_t>(focus));
        edit->setFocus();
        edit->selectAll();
        // The dialog stays open so the refused value can be retyped in place.
        return;
    }
    QDialog::accept();
}

bool ValueDialogView::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on this dialog's own edits are judged; everything else gets the base class
    // behaviour.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto it = std::find(edits_.begin(), edits_.end(), watched);
    if (it == edits_.end())
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    // Keys with no single printable character (backspace, arrows, DEL) and Ctrl or Alt
    // combinations return false, so the edit handles them unchanged.
    if (typed.size() != 1 || typed.at(0).unicode() < 0x20 || typed.at(0).unicode() == 0x7F
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;  // control characters and shortcuts pass
    // The distance from the start of `edits_` is also the field's index, because both lists share
    // one order.
    const ValueField& field = fields_[static_cast<size_t>(it - edits_.begin())];
    QLineEdit* edit = *it;
    // A typed character replaces the selection: judge it against the text
    // that remains, with the caret where the selection began.
    QString remaining = edit->text();
    int caret = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        caret = edit->selectionStart();
        remaining.remove(caret, edit->selectedText().size());
    }
    // A non-ASCII character is passed as 0x7F, which is one byte, instead of a truncated UTF-16
    // code unit.
    const char character = typed.at(0).unicode() < 0x80 ? static_cast<char>(typed.at(0).unicode()) : '\x7F';
    // Returning true consumes the event, so a refused character never reaches the edit.
    return !VALUE_AcceptChar(field, remaining.toStdString(), static_cast<size_t>(caret), character);
}
