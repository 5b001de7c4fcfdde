// Small pieces the settings dialogs share: hexadecimal and decimal fields,
// and the conversions between the project's texts and Qt's.
#pragma once

#include "uihost/UiHost.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string_view>
#include <vector>

class QTreeWidget;

inline QString qstr(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline WindowHandle handleOf(QWidget* widget)
{
    return static_cast<QWidget*>(widget);
}

// A field for up to places hexadecimal figures, shown with all of them.
QLineEdit* SETTINGS_HexEdit(QWidget* parent, int places);
void SETTINGS_SetHex(QLineEdit* edit, uint32_t value, int places);
uint32_t SETTINGS_Hex(const QLineEdit* edit);
// A field for a decimal number of up to maxChars figures (at most 0xFFFFFFFF).
QLineEdit* SETTINGS_DecimalEdit(QWidget* parent, int maxChars);
uint32_t SETTINGS_Decimal(const QLineEdit* edit);
// Shows rows in a list, changing only what differs, so that the selection
// stays (the list may be refilled from its own selection signal).
void SETTINGS_SetRows(QTreeWidget* list, const std::vector<QStringList>& rows);
// "0x" and eight upper-case figures.
QString SETTINGS_HexText(uint32_t value);
