#include "editcheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

namespace zr58 {

void MarkEdit(QLineEdit* edit, bool accepted) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, accepted ? QApplication::palette(edit).color(QPalette::Base)
                                              : QColor(Qt::red));
    edit->setPalette(palette);
}

bool IsMarkedRejected(const QLineEdit* edit) {
    return edit->palette().color(QPalette::Base) == QColor(Qt::red);
}

std::optional<qint64> TakeChecked(QLineEdit* edit, const Checked& result, QString& errors) {
    MarkEdit(edit, result.ok());
    errors += result.message;
    return result.value;
}

}  // namespace zr58
