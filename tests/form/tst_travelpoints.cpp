// Travel points in the form: the table's order rules on their own, then adding,
// editing and deleting rows through the editor, and the rebuild from a block with its
// one message per showing.

#include <QtTest>

#include "editor_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Row r holds distance 10*(r-1) and price 100 more than that, so row 3 is {20, 120}. The gaps of
// ten leave room to edit a row between its neighbours. The outcomes of append() go unchecked here;
// tableHoldsFiveRows() confirms the count.
TravelTable fiveRows() {
    TravelTable table;
    for (uint16_t d : {0, 10, 20, 30, 40}) table.append({d, uint16_t(100 + d)});
    return table;
}

}  // namespace

class TravelPointsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected grid strings carry a decimal comma, as in "10,0", so the number format has to
    // be set before the first case runs.
    void initTestCase() { useRussianNumbers(); }
    // QtTest calls this before each test function and each data row, so rows and messages of one
    // case can't leak into the next.
    void init() { m_rig = EditorRig(); }

    // The table on its own
    void tableAppendKeepsOrder();
    void tableHoldsFiveRows();
    void tableRemoveMovesRowsUp();
    void tableEditRules_data();
    void tableEditRules();

    // The editor's rows
    void startUpRow();
    void addAtZeroFailsOrder();
    void addEqualThenOneTenthMore();
    void addOnFullTable();
    void deleteMiddleRow();
    void deleteUnusedRowDoesNothing();
    void editFirstRow();
    void editMiddleRowAgainstNeighbours();
    void showRefusesOutOfOrderPoint();
    void showStopsAtZeroDistance();
    void orderMessageOncePerShowing_data();
    void orderMessageOncePerShowing();
    void orderMessageOncePerResolutionSwitch();
    void wholeUnitsRows();

private:
    EditorRig m_rig;
};

void TravelPointsTest::tableAppendKeepsOrder() {
    TravelTable table;
    // The count is one more than the filled rows: 1 for an empty table, 6 for a full one. The
    // checks below read it that way.
    QCOMPARE(table.travelRowCount(), uint8_t{1});
    QCOMPARE(table.append({0, 100}), TravelOutcome::Done);
    // Distances must rise strictly, so an equal one is refused just like a smaller one. A refused
    // append leaves no trace: six calls with three accepted give a count of 4.
    QCOMPARE(table.append({0, 120}), TravelOutcome::OrderBroken);
    QCOMPARE(table.append({15, 120}), TravelOutcome::Done);
    QCOMPARE(table.append({15, 130}), TravelOutcome::OrderBroken);
    QCOMPARE(table.append({14, 130}), TravelOutcome::OrderBroken);
    QCOMPARE(table.append({16, 130}), TravelOutcome::Done);
    QCOMPARE(table.travelRowCount(), uint8_t{4});
    QCOMPARE(table.row(3), (TravelPoint{16, 130}));
    QCOMPARE(table.row(4), TravelPoint{});
}

void TravelPointsTest::tableHoldsFiveRows() {
    TravelTable table = fiveRows();
    QCOMPARE(table.travelRowCount(), uint8_t{6});
    // Distance 50 would be in order after 40, so the refusal can only come from the table being
    // full.
    QCOMPARE(table.append({50, 1}), TravelOutcome::TableFull);
    QCOMPARE(table.travelRowCount(), uint8_t{6});
    table.clear();
    QCOMPARE(table.travelRowCount(), uint8_t{1});
    QCOMPARE(table.row(1), TravelPoint{});
}

void TravelPointsTest::tableRemoveMovesRowsUp() {
    TravelTable table = fiveRows();
    // Row 3 {20, 120} goes, the two rows below move up one place, and the vacated row 5 reads as a
    // default point again.
    QCOMPARE(table.remove(3), TravelOutcome::Done);
    QCOMPARE(table.travelRowCount(), uint8_t{5});
    QCOMPARE(table.row(3), (TravelPoint{30, 130}));
    QCOMPARE(table.row(4), (TravelPoint{40, 140}));
    QCOMPARE(table.row(5), TravelPoint{});
    // Row 1 is refused even though three more rows are filled. Row 5 was emptied by the removal
    // above, hence NoRow on the next line.
    QCOMPARE(table.remove(1), TravelOutcome::LastRowKept);
    QCOMPARE(table.remove(5), TravelOutcome::NoRow);
    QCOMPARE(table.remove(4), TravelOutcome::Done);  // the last row
    QCOMPARE(table.travelRowCount(), uint8_t{4});
    QCOMPARE(table.row(4), TravelPoint{});
}

void TravelPointsTest::tableEditRules_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("distance");
    QTest::addColumn<TravelOutcome>("outcome");
    QTest::newRow("row 1 new price") << 1 << 0 << TravelOutcome::Done;
    QTest::newRow("row 1 off zero") << 1 << 1 << TravelOutcome::FirstRowNotAtZero;
    // Row 3 of fiveRows() sits between 10 and 30, and both bounds are exclusive: 10 and 30 fail,
    // 29 passes. Row 5 has only the row above to respect, so 999 passes and 30 fails.
    QTest::newRow("middle equals above") << 3 << 10 << TravelOutcome::OrderBroken;
    QTest::newRow("middle equals below") << 3 << 30 << TravelOutcome::OrderBroken;
    QTest::newRow("middle between") << 3 << 29 << TravelOutcome::Done;
    QTest::newRow("last may grow") << 5 << 999 << TravelOutcome::Done;
    QTest::newRow("last not below above") << 5 << 30 << TravelOutcome::OrderBroken;
    // tableEditRules() looks for this exact tag to free row 5 first, so both places must change
    // together. Distance 50 would fit the order, which leaves the missing row as the only ground
    // for refusal.
    QTest::newRow("unused row") << 5 << 50 << TravelOutcome::NoRow;
}

void TravelPointsTest::tableEditRules() {
    QFETCH(int, row);
    QFETCH(int, distance);
    QFETCH(TravelOutcome, outcome);
    TravelTable table = fiveRows();
    if (QByteArray(QTest::currentDataTag()) == "unused row") table.remove(5);
    // Copied after the optional removal, so the comparison below starts from the table that edit()
    // really sees.
    const TravelTable before = table;
    // No row of fiveRows() has the price 777, so an accepted edit shows even where the distance
    // stays the same, as in "row 1 new price".
    const TravelPoint point{uint16_t(distance), 777};
    QCOMPARE(table.edit(row, point), outcome);
    // Rows are numbered from 1. Going through the whole table proves that a refused edit changes
    // nothing and an accepted one changes its own row only.
    for (int r = 1; r <= TravelTable::kMaxRows; ++r) {
        const TravelPoint expected =
            (outcome == TravelOutcome::Done && r == row) ? point : before.row(r);
        QCOMPARE(table.row(r), expected);
    }
}

void TravelPointsTest::startUpRow() {
    // A grid row reads "number|distance|price", and an unused one is "||". One filled row gives
    // the count 2, by the same one-more rule as in the table.
    QCOMPARE(m_rig.gridRows(), (QStringList{"1|0,0|10,0", "||", "||", "||", "||"}));
    QCOMPARE(m_rig.travelRowCount(), uint8_t{2});
}

// The travel point dialog starts at 0,0 km: accepted as it is, it breaks the order.
void TravelPointsTest::addAtZeroFailsOrder() {
    m_rig.addPoint(0, 0);
    QCOMPARE(m_rig.messages(), QStringList{kOrder});
    QCOMPARE(m_rig.travelRowCount(), uint8_t{2});
}

// Points are passed in tenths: 10 shows as 1,0 and 11 as 1,1. The refused second point takes no
// row number, so the third becomes row 3.
void TravelPointsTest::addEqualThenOneTenthMore() {
    m_rig.addPoint(10, 125);
    m_rig.addPoint(10, 130);
    m_rig.addPoint(11, 130);
    QCOMPARE(m_rig.messages(), QStringList{kOrder});
    QCOMPARE(m_rig.gridRows().mid(0, 4),
             (QStringList{"1|0,0|10,0", "2|1,0|12,5", "3|1,1|13,0", "||"}));
    QCOMPARE(m_rig.travelRowCount(), uint8_t{4});
}

void TravelPointsTest::addOnFullTable() {
    // The start-up row already takes one of the five places, so 10 to 40 fit and 50 brings the
    // single message.
    for (uint16_t d : {10, 20, 30, 40, 50}) m_rig.addPoint(d, 200);
    QCOMPARE(m_rig.messages(), QStringList{kFull});
    QCOMPARE(m_rig.travelRowCount(), uint8_t{6});
    QCOMPARE(m_rig.gridRows().last(), QStringLiteral("5|4,0|20,0"));
}

void TravelPointsTest::deleteMiddleRow() {
    // The distance doubles as the price, so a row that moves up must bring both of its values
    // along.
    for (uint16_t d : {10, 20, 30, 40}) m_rig.addPoint(d, d);
    m_rig.deletePoint(3);
    QCOMPARE(m_rig.gridRows(),
             (QStringList{"1|0,0|10,0", "2|1,0|1,0", "3|3,0|3,0", "4|4,0|4,0", "||"}));
    QCOMPARE(m_rig.travelRowCount(), uint8_t{5});
    QCOMPARE(m_rig.messages(), QStringList());

    m_rig.deletePoint(1);
    QCOMPARE(m_rig.messages(), QStringList{kMinimum});
    QCOMPARE(m_rig.travelRowCount(), uint8_t{5});
}

void TravelPointsTest::deleteUnusedRowDoesNothing() {
    // Only row 1 is filled at this point. The editor stays silent, with no message for the user.
    m_rig.deletePoint(3);
    QCOMPARE(m_rig.messages(), QStringList());
    QCOMPARE(m_rig.gridRows().first(), QStringLiteral("1|0,0|10,0"));
    QCOMPARE(m_rig.travelRowCount(), uint8_t{2});
}

void TravelPointsTest::editFirstRow() {
    m_rig.editPoint(1, 0, 155);
    QCOMPARE(m_rig.gridRows().first(), QStringLiteral("1|0,0|15,5"));
    QCOMPARE(m_rig.messages(), QStringList());
    // The first row must stay at distance zero. The refused edit drops its price too, so 15,5 from
    // the accepted edit remains.
    m_rig.editPoint(1, 1, 200);
    QCOMPARE(m_rig.messages(), QStringList{kFirstRow});
    QCOMPARE(m_rig.gridRows().first(), QStringLiteral("1|0,0|15,5"));
}

void TravelPointsTest::editMiddleRowAgainstNeighbours() {
    for (uint16_t d : {10, 20, 30}) m_rig.addPoint(d, 200);
    QCOMPARE(m_rig.messages(), QStringList());
    // Row 3 is at 20 between 10 and 30. Both equal distances are refused with a message each, then
    // 29 fits and shows as 2,9.
    m_rig.editPoint(3, 10, 300);
    m_rig.editPoint(3, 30, 300);
    m_rig.editPoint(3, 29, 300);
    QCOMPARE(m_rig.messages(), (QStringList{kOrder, kOrder}));
    QCOMPARE(m_rig.gridRows().at(2), QStringLiteral("3|2,9|30,0"));
}

void TravelPointsTest::showRefusesOutOfOrderPoint() {
    SettingsBlock block = currentBlock();
    // Entry 1 (5) is refused because it is below 10, yet reading goes on: 20 is compared with the
    // last accepted point and becomes row 3 with price 333, shown as 33,3. The zero in entry 3
    // ends the list without a message, although its price is set.
    const uint16_t distances[] = {10, 5, 20, 0};
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        block.setU16(travelStartDistOffset(entry), distances[entry]);
        block.setU16(travelPriceOffset(entry), uint16_t(111 * (entry + 1)));
    }
    block.setU8(Field::OptionFlags, kTenthsResolutionBit);
    m_rig.show(0x0401, block);
    QCOMPARE(m_rig.messages(), QStringList{kOrder});
    QCOMPARE(m_rig.gridRows(), (QStringList{"1|0,0|10,0", "2|1,0|11,1", "3|2,0|33,3", "||", "||"}));
    QCOMPARE(m_rig.travelRowCount(), uint8_t{4});
}

void TravelPointsTest::showStopsAtZeroDistance() {
    SettingsBlock block = currentBlock();
    block.setU16(Field::BasePrice, 123);
    // Only entry 1 is filled. The zero distance of entry 0 ends the list before it, so the grid
    // keeps just the base price row, 123 shown as 12,3.
    block.setU16(travelStartDistOffset(1), 10);
    block.setU16(travelPriceOffset(1), 50);
    block.setU8(Field::OptionFlags, kTenthsResolutionBit);
    m_rig.show(0x0401, block);
    QCOMPARE(m_rig.gridRows(), (QStringList{"1|0,0|12,3", "||", "||", "||", "||"}));
    QCOMPARE(m_rig.travelRowCount(), uint8_t{2});
}

void TravelPointsTest::orderMessageOncePerShowing_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("flags");
    // The version has its major number in the high byte and its minor number in the low one:
    // 0x0205 is 2.5.
    QTest::newRow("2.5") << 0x0205 << 0;
    QTest::newRow("2.7 in 0,1") << 0x0207 << int(kTenthsResolutionBit);
    QTest::newRow("2.7 in 1") << 0x0207 << 0;
    QTest::newRow("3.0 in 1") << 0x0300 << 0;
    QTest::newRow("4.1 in 0,1") << 0x0401 << int(kTenthsResolutionBit);
    QTest::newRow("4.1 in 1") << 0x0401 << 0;
}

void TravelPointsTest::orderMessageOncePerShowing() {
    QFETCH(int, fw);
    QFETCH(int, flags);
    m_rig.show(uint16_t(fw), outOfOrderBlock(uint8_t(flags)));
    // The whole list is compared, so a second order message from the same showing would fail the
    // case.
    QCOMPARE(m_rig.messages(), QStringList{kOrder});
    QCOMPARE(m_rig.travelRowCount(), uint8_t{4});

    m_rig.clearMessages();  // the next showing reports again
    m_rig.showAgain();
    QCOMPARE(m_rig.messages(), QStringList{kOrder});
}

void TravelPointsTest::orderMessageOncePerResolutionSwitch() {
    m_rig.show(0x0401, outOfOrderBlock(kTenthsResolutionBit));
    // Drops the message from show(), so what is left below comes from the resolution switch alone.
    m_rig.clearMessages();
    m_rig.userChooses(SettingsForm::kWholeUnitsItem);
    QCOMPARE(m_rig.messages(), QStringList{kOrder});
}

void TravelPointsTest::wholeUnitsRows() {
    m_rig.userChooses(SettingsForm::kWholeUnitsItem);
    m_rig.addPoint(25, 999);
    QCOMPARE(m_rig.messages(), QStringList());
    // In whole units only the price loses its decimal: 999 reads as 999, while distance 25 still
    // reads as 2,5.
    QCOMPARE(m_rig.gridRows().mid(0, 2), (QStringList{"1|0,0|10", "2|2,5|999"}));
    const SettingsBlock work = m_rig.workCopy();
    // Grid row 1 is the base price and has no travel entry, so grid row 2 lands in entry 0 with
    // its raw values.
    QCOMPARE(work.u16(travelStartDistOffset(0)), uint16_t{25});
    QCOMPARE(work.u16(travelPriceOffset(0)), uint16_t{999});
}

QTEST_GUILESS_MAIN(TravelPointsTest)
#include "tst_travelpoints.moc"
