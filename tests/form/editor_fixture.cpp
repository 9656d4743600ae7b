/*
 * Builds sample settings blocks and drives a headless settings editor through one action at a
 * time. A driving method changes the editor's state or form, runs the matching editor call and
 * then empties the editor's queues of marks and messages into the rig, so the order is change,
 * call, collect. The marks feed two records, the verdict last given to a box and the boxes checked
 * by the latest step. Tests then read those records, the settings image and the grid rows.
 */
#include "editor_fixture.h"

#include <QLocale>

#include "core/numbertext.h"

namespace zr58::test {

void useRussianNumbers() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

SettingsBlock currentBlock() {
    SettingsBlock b;
    SetImpulsesPerKm(b, 6000);
    // The code is computed for 6000 impulses per km, the same figure as on the line before, so
    // changing one without the other leaves the block inconsistent.
    b.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(6000, 18));
    b.setU16(Field::WaitPrice, 30);
    b.setU16(Field::BasePrice, 100);
    b.setU16(Field::TimePrice, 30);
    b.setU16(Field::BoardingWord, kPullUpBit);
    for (int offset :
         {Field::ZagDistKoeff, Field::NightDistKoeff, Field::ZagTimeKoeff, Field::NightTimeKoeff}) {
        // Stored in tenths, 10 is a coefficient of 1,0.
        b.setU8(offset, 10);
    }
    b.setU8(Field::NightStartHour, 23);
    b.setU8(Field::DayStartHour, 6);
    b.setFirmwareWord(0x0401);
    return b;
}

// Distances are in tenths of a km and the final 0 marks an unused entry. Prices run 111, 222, 333,
// 444, so a test can tell which entry a value came from.
SettingsBlock outOfOrderBlock(uint8_t flags) {
    SettingsBlock block = currentBlock();
    const uint16_t distances[] = {10, 5, 20, 0};
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        block.setU16(travelStartDistOffset(entry), distances[entry]);
        block.setU16(travelPriceOffset(entry), uint16_t(111 * (entry + 1)));
    }
    block.setU8(Field::OptionFlags, flags);
    return block;
}

EditorRig::EditorRig(bool wholeUnitsAtStart) : m_editor(SettingsEditor::headless()) {
    if (wholeUnitsAtStart) {
        // The preferences are applied before the editor is created.
        m_editor = SettingsEditor();
        m_editor.state().IsOnes = true;
        m_editor.create();
        // What creation queued is dropped here, so the rig's record begins with the gating below.
        m_editor.takeMessages();
        m_editor.takeMarks();
    }
    // The window is gated for the firmware it assumes when it is first shown.
    gate(m_editor.state().FwVersion);
}

void EditorRig::collectMarks() {
    m_lastMarks = m_editor.takeMarks();
    // A box that this step did not check keeps its earlier verdict, while m_lastMarks is replaced
    // as a whole.
    for (const FieldMark& mark : std::as_const(m_lastMarks)) m_rejected[mark.name] = !mark.accepted;
}

void EditorRig::collect() {
    collectMarks();
    m_messages += m_editor.takeMessages();
}

bool EditorRig::checkedLast(const QString& box) const {
    for (const FieldMark& mark : m_lastMarks) {
        if (mark.name == box) return true;
    }
    return false;
}

void EditorRig::show(uint16_t fw, const SettingsBlock& block) {
    // Version and image go into the state first, because ShowSettingsBlock takes no arguments.
    state().FwVersion = fw;
    settings() = block;
    showAgain();
}

void EditorRig::showAgain() {
    m_editor.ShowSettingsBlock();
    collect();
}

void EditorRig::gate(uint16_t fw) {
    state().FwVersion = fw;
    m_editor.ApplyFirmwareGating();
    collect();
}

void EditorRig::showCounters() {
    m_editor.ShowCounters();
    collect();
}

bool EditorRig::build() {
    const bool built = m_editor.BuildSettingsBlock();
    collect();
    return built;
}

SettingsBlock EditorRig::workCopy(QString* errors) {
    SettingsBlock work = settings();
    const QString text = m_editor.buildWorkCopy(work);
    // Errors come back as text here, so only marks are collected; the image itself is left as it
    // was.
    collectMarks();
    if (errors) *errors = text;
    return work;
}

void EditorRig::userChooses(int item) {
    form().radioTarifResolution = item;
    m_editor.UpdateTariffResolution();
    collect();
}

void EditorRig::programChooses(int item) {
    // With the flag clear the editor treats the change as its own and does not rescale. It is set
    // again before returning, or later user switches would not rescale either.
    state().ConvertFlag = false;
    form().radioTarifResolution = item;
    m_editor.UpdateTariffResolution();
    state().ConvertFlag = true;
    collect();
}

void EditorRig::applyCurrency(uint8_t index) {
    m_editor.ApplyCurrency(index);
    collect();
}

void EditorRig::setRound(bool on) {
    form().chkIsRound = on;
    m_editor.UpdateRoundingControls();
    collect();
}

QString EditorRig::calcWaitPrice() {
    const QString error = m_editor.calcWaitPrice();
    collect();
    return error;
}

void EditorRig::addPoint(uint16_t distance, uint16_t price) {
    m_editor.appendTravelPoint(distance, price);
    collect();
}

void EditorRig::editPoint(int row, uint16_t distance, uint16_t price) {
    m_editor.editTravelPoint(row, distance, price);
    collect();
}

void EditorRig::deletePoint(int row) {
    m_editor.deleteTravelRow(row);
    collect();
}

QStringList EditorRig::gridRows() const {
    const TravelTable& travel = m_editor.form().TravelGrid;
    const bool isOnes = m_editor.state().IsOnes;
    QStringList rows;
    for (int row = 1; row <= TravelTable::kMaxRows; ++row) {
        if (!travel.inUse(row)) {
            rows << QStringLiteral("||");
            continue;
        }
        const TravelPoint point = travel.row(row);
        rows << QString::number(row) + QLatin1Char('|') + FormatTenths(point.distance) +
                    QLatin1Char('|') + FormatPrice(point.price, isOnes);
    }
    return rows;
}

EditorRig shown(uint16_t fw, uint8_t flags) { return shown(fw, flags, currentBlock()); }

EditorRig shown(uint16_t fw, uint8_t flags, SettingsBlock block) {
    EditorRig rig;
    // The block is a by-value copy, so the caller's stays unchanged; option flags already in it
    // are overwritten by the argument.
    block.setU8(Field::OptionFlags, flags);
    rig.show(fw, block);
    return rig;
}

}  // namespace zr58::test
