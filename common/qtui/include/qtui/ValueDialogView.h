// The value dialog as widgets: one to three numeric fields over the frame's
// field model (VALUE_AcceptChar for typing, VALUE_ConfirmFields for OK).
#pragma once

#include "uihost/UiHost.h"

#include <QDialog>

#include <span>
#include <string_view>
#include <vector>

class QLineEdit;

class ValueDialogView final : public QDialog {
    Q_OBJECT
public:
    ValueDialogView(QWidget* owner, std::string_view title, std::span<ValueField> fields);

    QLineEdit* edit(int index) const { return edits_.at(static_cast<size_t>(index)); }

    // OK: checks every field; stores the values and closes only when all are valid.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::span<ValueField> fields_;
    std::vector<QLineEdit*> edits_;
};
