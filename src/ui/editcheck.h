#pragma once
// Marks checked edit boxes: a rejected box turns red, an accepted one
// gets the normal window colour back, and the message line joins the error text.

#include <QString>
#include <cstdint>
#include <optional>

#include "core/validators.h"

class QLineEdit;

namespace zr58 {

void markEdit(QLineEdit* edit, bool accepted);
bool isMarkedRejected(const QLineEdit* edit);

// Colours the box by the result, appends its message to errors, gives the value.
std::optional<qint64> takeChecked(QLineEdit* edit, const Checked& result, QString& errors);

}  // namespace zr58
