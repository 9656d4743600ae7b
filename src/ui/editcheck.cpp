/*
 * Keeps the verdict of a check in the edit box itself: the Base colour of its palette is both what
 * the user sees and what isMarkedRejected reads back, so no separate flag exists.
 */
#include "editcheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

namespace zr58 {

void markEdit(QLineEdit* edit, bool accepted) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, accepted ? QApplication::palette(edit).color(QPalette::Base)
                                              : QColor(Qt::red));
    edit->setPalette(palette);
}

bool isMarkedRejected(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Base) == QColor(Qt::red);
}

std::optional<qint64> takeChecked(QLineEdit* edit, const Checked& result, QString& errors) {
    markEdit(edit, result.ok());
    errors += result.message;
    return result.value;
}

}  // namespace zr58
