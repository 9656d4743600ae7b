#pragma once
// Settings of one firmware layout carried onto another, field by field in the window's
// terms: each field is a value with its unit, never a byte of the block (carrySettings of
// settingsvalues.h does the carrying; this is its report in the window's words). For a source
// (an editor showing settings under their own firmware) and a target (an editor showing
// the settings of the firmware they go to), every field the source lets a user set is
//   carried   the target has a field of the same meaning: the value moves, rescaled to
//             the target's unit and resolution ("3" whole roubles becomes "3,0");
//   left out  the target has no such field (the legacy town and out-of-town prices per
//             km mean nothing beside travel points and coefficients), or the value does
//             not fit the target's limits or steps;
// and every field only the target has is kept as the target has it. The target's
// editor then holds the converted settings, checked as a save would check them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "core/firmware.h"
#include "settingseditor.h"

namespace zr58 {

enum class FieldFate { Carried, LeftOut, Kept };

struct ConvertedField {
    QString key;
    QString label;
    QString before;  // the source's value; empty for a kept field
    QString after;   // the value the target ends with; empty for a left-out field
    QString unit;    // the target's unit (the source's for a left-out field)
    FieldFate fate = FieldFate::Carried;
    QString reason;  // why a field is left out
};

struct SettingsConversion {
    uint16_t from = 0;
    uint16_t to = 0;
    QList<ConvertedField> fields;  // carried, then left out, then kept
    SettingsEditor result;         // the target with the carried values, checked
    // What still does not build once every refused field went back to the target's own:
    // nothing can be carried, and nothing is to be written.
    QList<Refusal> refusals;
    bool ok() const { return refusals.isEmpty(); }

    QList<ConvertedField> withFate(FieldFate fate) const;
    QStringList keys(FieldFate fate) const;
};

// The source's settable fields carried onto the target's settings.
SettingsConversion convertSettings(const SettingsEditor& source, const SettingsEditor& target);

// An editor showing a settings file's sections under the firmware fw, over what `base`
// holds (its boxes built into its image first, so sections the file lacks keep them).
// Nothing when the file is not a whole settings file. The lines the boxes' checks gave for
// the file's values go to `messages` when given.
std::optional<SettingsEditor> editorForFile(const QByteArray& file, uint16_t fw,
                                            const SettingsEditor& base,
                                            QStringList* messages = nullptr);

// Whether loading a file of this kind onto settings of firmware fw crosses generations.
bool crossesGeneration(SettingsFileKind kind, uint16_t fw);
// Whether settings of firmware `from` moved onto firmware `to` must be carried value by
// value: the two lay their settings out differently.
bool crossesLayout(uint16_t from, uint16_t to);

// Every firmware release a kind of settings file can come from, oldest first.
QList<uint16_t> firmwaresOfKind(SettingsFileKind kind);

// A firmware a settings file may have been saved on, as the technician is asked about it.
struct FirmwareChoice {
    uint16_t firmware = 0;
    QString text;  // "2.5–2.6 (цены в десятых)"
};
// The layouts of its generation a file of this kind, loaded onto settings of firmware fw,
// may come from, where they read its bytes differently on fw (a kind 2 file on 2.7-2.9:
// prices in tenths on 2.5-2.6, by the file's resolution bit on 2.7-2.9). Empty when the
// file reads alike whichever of them saved it.
QList<FirmwareChoice> fileLayoutChoices(const QByteArray& file, SettingsFileKind kind, uint16_t fw);

// "Цена простоя: 3 → 3,0 руб./мин.", "Цены, город: 20 руб./км — нет у прошивки 4.1",
// "Ночь с: 23 ч. (остается)".
QString conversionLine(const ConvertedField& field);
// The report: a heading line, then the fields by fate under their headings.
QStringList conversionReport(const SettingsConversion& conversion);

}  // namespace zr58
