/*
 * Builds line edits whose regular-expression validators admit only hexadecimal or decimal figures,
 * and converts their text to and from uint32_t. It also formats 0x-prefixed hex text and updates a
 * QTreeWidget's top-level rows in place. The edit factories and the parsers work in pairs, since
 * the validator caps how many figures a field holds.
 */
#include "SettingsWidgets.h"

#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <algorithm>

QLineEdit* SETTINGS_HexEdit(QWidget* parent, int places)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(places);
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString("[0-9A-Fa-f]{0,%1}").arg(places)), edit));
    return edit;
}

void SETTINGS_SetHex(QLineEdit* edit, uint32_t value, int places)
{
    // Pads to places figures with zeros: 0x1A with 8 places gives 0000001A. The field width is
    // only a minimum, so a longer value is not cut.
    edit->setText(QString("%1").arg(value, places, 16, QChar('0')).toUpper());
}

uint32_t SETTINGS_Hex(const QLineEdit* edit)
{
    // Empty or unparsable text gives 0.
    return edit->text().toUInt(nullptr, 16);
}

QLineEdit* SETTINGS_DecimalEdit(QWidget* parent, int maxChars)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxChars);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QString("[0-9]{0,%1}").arg(maxChars)), edit));
    return edit;
}

uint32_t SETTINGS_Decimal(const QLineEdit* edit)
{
    // Parses as 64 bits first and then clamps, so 99999999999 becomes 0xFFFFFFFF instead of
    // wrapping. Empty text gives 0.
    return static_cast<uint32_t>(std::min<qulonglong>(edit->text().toULongLong(), 0xFFFFFFFFu));
}

void SETTINGS_SetRows(QTreeWidget* list, const std::vector<QStringList>& rows)
{
    const auto count = static_cast<int>(rows.size());
    // Surplus rows are removed from the end first, so items kept at lower indexes, and any
    // selection on them, stay.
    while (list->topLevelItemCount() > count)
        delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (!item) {
            list->addTopLevelItem(new QTreeWidgetItem(rows[static_cast<size_t>(i)]));
            continue;
        }
        // Only columns that differ are written. Columns beyond this row's list keep their old
        // text.
        for (int column = 0; column < rows[static_cast<size_t>(i)].size(); ++column)
            if (item->text(column) != rows[static_cast<size_t>(i)][column])
                item->setText(column, rows[static_cast<size_t>(i)][column]);
    }
}

QString SETTINGS_HexText(uint32_t value)
{
    return "0x" + QString("%1").arg(value, 8, 16, QChar('0')).toUpper();
}
