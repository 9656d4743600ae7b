#pragma once
// "Перенос настроек": what loading a settings file of another firmware generation would
// do to the window, field by field: carried with its old and new value, left out with the
// reason, kept as the window has it. A file does not say which firmware saved it, only
// its generation: the technician may name the firmware, and the table follows.
// "Перенести" accepts the conversion shown; "Отмена" (the default button) changes nothing.

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

#include "form/settingsconversion.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zr58 {

class TfrmConvertSettings : public QDialog {
    Q_OBJECT
public:
    using Convert = std::function<SettingsConversion(uint16_t fileFirmware)>;
    // source: what is carried, "Файл route.zrs" or "Запись истории таксометра 004100 от
    // ..."; choices: the firmwares it may come from, `assumed` chosen first; a single one is
    // known (a history entry's) and offers no choice.
    TfrmConvertSettings(const QString& source, const QList<FirmwareChoice>& choices,
                        uint16_t assumed, Convert convert, QWidget* parent = nullptr);
    // The firmwares offered by their version texts.
    TfrmConvertSettings(const QString& source, const QList<uint16_t>& firmwares, uint16_t assumed,
                        Convert convert, QWidget* parent = nullptr);
    static QList<FirmwareChoice> choicesOf(const QList<uint16_t>& firmwares);

    const SettingsConversion& conversion() const { return *m_conversion; }

private:
    void showConversion(uint16_t fileFirmware);

    Convert m_convert;
    QString m_source;
    std::optional<SettingsConversion> m_conversion;
    QLabel* m_lblConversion = nullptr;
    QPushButton* m_btnConvert = nullptr;
    QComboBox* m_comboFileFirmware = nullptr;
    QTableWidget* m_gridConversion = nullptr;
};

}  // namespace zr58
