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
    // choices: the firmwares the file may come from, `assumed` chosen first; a single one
    // is known (a history entry's) and offers no choice.
    TfrmConvertSettings(const QString& fileName, const QList<FirmwareChoice>& choices,
                        uint16_t assumed, Convert convert, QWidget* parent = nullptr);

    const SettingsConversion& conversion() const { return *m_conversion; }

private:
    void showConversion(uint16_t fileFirmware);

    Convert m_convert;
    QString m_fileName;
    std::optional<SettingsConversion> m_conversion;
    QLabel* m_lblConversion = nullptr;
    QPushButton* m_btnConvert = nullptr;
    QComboBox* m_comboFileFirmware = nullptr;
    QTableWidget* m_gridConversion = nullptr;
};

}  // namespace zr58
