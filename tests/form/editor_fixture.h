#pragma once
// Shared helpers of the form tests: a headless settings editor driven the way the window
// drives its own. It keeps every message the window would have boxed and the last mark
// of every box (the window's red colour), so that a rule is tested without a window.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/settingsblock.h"
#include "form/settingseditor.h"

namespace zr58::test {

// Decimal commas, as with Russian regional settings.
void useRussianNumbers();

// A plausible current-layout block: impulses 6000, speed 18, prices, neutral
// coefficients in tenths, night 23-6, no travel points.
SettingsBlock currentBlock();

// The travel point table's messages.
inline const QString kOrder =
    QStringLiteral("Расстояние в таблице должно возрастать от записи к записи");
inline const QString kFull = QStringLiteral("Достигнуто максимальное количество точек пути");
inline const QString kFirstRow = QStringLiteral("Первый участок пути должен начинаться с 0,0 км");
inline const QString kMinimum = QStringLiteral("Минимум одна точка пути");
// currentBlock() with travel points at 1,0, 0,5 (out of order) and 2,0 km.
SettingsBlock outOfOrderBlock(uint8_t flags);

class EditorRig {
public:
    // As the window starts: created, then gated for the firmware it assumes. With
    // wholeUnitsAtStart as after preferences that chose the resolution "1".
    explicit EditorRig(bool wholeUnitsAtStart = false);

    SettingsEditor& editor() { return m_editor; }
    SettingsForm& form() { return m_editor.form(); }
    EditorState& state() { return m_editor.state(); }
    SettingsBlock& settings() { return m_editor.state().settings; }

    // A block put into the editor as a device read puts it, and shown.
    void show(uint16_t fw, const SettingsBlock& block);
    // The settings image shown again.
    void showAgain();
    // The firmware assumed and the form gated for it, as at the window's first show.
    void gate(uint16_t fw);
    void showCounters();
    // The boxes checked; on success the image is replaced.
    bool build();
    // The boxes built into a copy of the image; the error lines in *errors.
    SettingsBlock workCopy(QString* errors = nullptr);
    // The resolution choice changed by the user, or by the program (ConvertFlag clear).
    void userChooses(int item);
    void programChooses(int item);
    void applyCurrency(uint8_t index);
    void setRound(bool on);
    // The "V" button; the error text when it refused.
    QString calcWaitPrice();
    void addPoint(uint16_t distance, uint16_t price);
    void editPoint(int row, uint16_t distance, uint16_t price);
    void deletePoint(int row);

    // Messages the window would have shown so far, one box each.
    const QStringList& messages() const { return m_messages; }
    void clearMessages() { m_messages.clear(); }
    // Whether the box is red now, and whether the last step checked it at all.
    bool rejected(const QString& box) const { return m_rejected.value(box, false); }
    bool checkedLast(const QString& box) const;
    // The travel grid as the window shows it, row by row ("1|0,0|10,0", "||" unused).
    QStringList gridRows() const;
    uint8_t travelRowCount() const { return m_editor.form().TravelGrid.travelRowCount(); }

private:
    void collect();
    void collectMarks();

    SettingsEditor m_editor;
    QStringList m_messages;
    QHash<QString, bool> m_rejected;
    QList<FieldMark> m_lastMarks;
};

// An editor showing currentBlock() (or block) with the given option flags on firmware fw.
EditorRig shown(uint16_t fw, uint8_t flags = kTenthsResolutionBit);
EditorRig shown(uint16_t fw, uint8_t flags, SettingsBlock block);

}  // namespace zr58::test
