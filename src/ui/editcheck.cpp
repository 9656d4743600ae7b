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

std::optional<qint64> EditTenths(QLineEdit* edit, const QString& title, uint16_t lower,
                                 uint16_t upper, QString& errors) {
    return TakeChecked(edit, CheckTenths(edit->text(), title, lower, upper), errors);
}

std::optional<qint64> EditHundredths(QLineEdit* edit, const QString& title, uint16_t lower,
                                     uint16_t upper, QString& errors) {
    return TakeChecked(edit, CheckHundredths(edit->text(), title, lower, upper), errors);
}

std::optional<qint64> EditInteger(QLineEdit* edit, const QString& title, uint16_t lower,
                                  uint16_t upper, QString& errors) {
    return TakeChecked(edit, CheckInteger(edit->text(), title, lower, upper), errors);
}

std::optional<qint64> EditHour(QLineEdit* edit, QString& errors) {
    return TakeChecked(edit, CheckHour(edit->text()), errors);
}

}  // namespace zr58
