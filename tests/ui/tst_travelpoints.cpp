// Travel points: the table's order rules on their own, then the grid with its three
// buttons, the double-click, the dialog's checks and the rebuild from a block.

#include <QTemporaryDir>
#include <QtTest>

#include "ui/dialogforms.h"
#include "ui/editcheck.h"
#include "ui/filecontroller.h"
#include "ui/tfrmedittrpoint.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Checks the order rules of travel points at two levels. The first tests call append, remove, edit
// and clear on a bare TravelTable and compare the outcome each returns. The others reach the same
// rules through a main window, by its buttons and the dialog or by filling the grid from a block,
// where a refusal shows as one of the message texts below. A DialogScript must hold its answers
// before the click that opens the dialog, and a MessageLog must exist before the action whose
// messages are counted. The last tests make sure that one showing, file load or switch of the
// price step reports a wrong order just once.
const QString kOrder = QStringLiteral("Расстояние в таблице должно возрастать от записи к записи");
// The message texts are compared whole, so a change of wording in the program has to be repeated
// here.
const QString kFull = QStringLiteral("Достигнуто максимальное количество точек пути");
const QString kFirstRow = QStringLiteral("Первый участок пути должен начинаться с 0,0 км");
// Given whenever row 1 is to be deleted, even if other points remain, see deleteMiddleRow.
const QString kMinimum = QStringLiteral("Минимум одна точка пути");

// Travel points at 1,0, 0,5 (out of order) and 2,0 km.
SettingsBlock OutOfOrderBlock(uint8_t flags) {
    SettingsBlock block = CurrentBlock();
    // Distances in tenths of a kilometre, one for each entry of the block. Entry 1 is smaller than
    // entry 0 and gets refused; the zero in entry 3 ends the list.
    const uint16_t distances[] = {10, 5, 20, 0};
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        block.setU16(TravelStartDistOffset(entry), distances[entry]);
        // Prices 111, 222, 333 and so on show which entry a grid row came from: a row with 333 is
        // entry 2.
        block.setU16(TravelPriceOffset(entry), uint16_t(111 * (entry + 1)));
    }
    // Sets the whole flags byte, so a caller that wants prices in tenths must pass
    // kTenthsResolutionBit.
    block.setU8(Field::OptionFlags, flags);
    return block;
}

// Fills the table to its limit. Row r holds distance 10 * (r - 1) and a price 100 above it, so row
// 3 is {20, 120} and a moved row can be recognised by its values.
TravelTable FiveRows() {
    TravelTable table;
    for (uint16_t d : {0, 10, 20, 30, 40}) table.append({d, uint16_t(100 + d)});
    return table;
}

}  // namespace

// The table tests build their own TravelTable and leave m_window alone, though init opens a window
// for them too.
class TravelPointsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The grid and the dialog are compared as text with a decimal comma, so the number format is
    // set before the first window opens.
    void initTestCase() { UseRussianNumbers(); }
    void init() { m_window = OpenWindow(); }
    // Destroys the window after each test, so the next one starts again with the single point at
    // 0,0 km.
    void cleanup() { m_window.reset(); }

    // The table on its own
    void tableAppendKeepsOrder();
    void tableHoldsFiveRows();
    void tableRemoveMovesRowsUp();
    void tableEditRules_data();
    void tableEditRules();

    // The window
    void startUpRow();
    void addWithDefaultsFailsOrder();
    void addEqualThenOneTenthMore();
    void addOnFullTableStillOpensDialog();
    void addCancelledChangesNothing();
    void deleteMiddleRow();
    void emptyRowSelectionDoesNothing();
    void editFirstRow();
    void editMiddleRowAgainstNeighbours();
    void doubleClickEdits();
    void dialogRefusesBadFields_data();
    void dialogRefusesBadFields();
    void dialogShowResetsColours();
    void fillRefusesOutOfOrderPoint();
    void fillStopsAtZeroDistance();
    void orderMessageOncePerShowing_data();
    void orderMessageOncePerShowing();
    void orderMessageOncePerFileLoad();
    void orderMessageOncePerResolutionSwitch();
    void wholeUnitsRows();

private:
    Ui::TForm1* ui() { return m_window->form(); }
    // The row is counted from 1, as in the grid's first column and in TravelTable; the grid widget
    // itself counts from 0.
    void select(int row) { ui()->TravelGrid->selectRow(row - 1); }
    std::unique_ptr<TForm1> m_window;
};

void TravelPointsTest::tableAppendKeepsOrder() {
    TravelTable table;
    // The row count is one more than the number of points, so an empty table gives 1.
    QCOMPARE(table.travelRowCount(), uint8_t{1});
    QCOMPARE(table.append({0, 100}), TravelOutcome::Done);
    // An equal distance is refused just like a smaller one; 15 against 15 below is the same case
    // away from zero.
    QCOMPARE(table.append({0, 120}), TravelOutcome::OrderBroken);
    QCOMPARE(table.append({15, 120}), TravelOutcome::Done);
    QCOMPARE(table.append({15, 130}), TravelOutcome::OrderBroken);
    QCOMPARE(table.append({14, 130}), TravelOutcome::OrderBroken);
    // One step, a tenth of a kilometre, above the last row is enough.
    QCOMPARE(table.append({16, 130}), TravelOutcome::Done);
    QCOMPARE(table.travelRowCount(), uint8_t{4});
    QCOMPARE(table.row(3), (TravelPoint{16, 130}));
    // Reading a row that holds no point gives a default TravelPoint and not an error.
    QCOMPARE(table.row(4), TravelPoint{});
}

void TravelPointsTest::tableHoldsFiveRows() {
    TravelTable table = FiveRows();
    QCOMPARE(table.travelRowCount(), uint8_t{6});
    // The distance 50 would keep the order, so the refusal can only come from the full table.
    QCOMPARE(table.append({50, 1}), TravelOutcome::TableFull);
    QCOMPARE(table.travelRowCount(), uint8_t{6});
    table.clear();
    QCOMPARE(table.travelRowCount(), uint8_t{1});
    QCOMPARE(table.row(1), TravelPoint{});
}

// Removing row 3 takes out {20, 120}; rows 4 and 5 move up to 3 and 4, and the freed row 5 reads
// as empty.
void TravelPointsTest::tableRemoveMovesRowsUp() {
    TravelTable table = FiveRows();
    QCOMPARE(table.remove(3), TravelOutcome::Done);
    QCOMPARE(table.travelRowCount(), uint8_t{5});
    QCOMPARE(table.row(3), (TravelPoint{30, 130}));
    QCOMPARE(table.row(4), (TravelPoint{40, 140}));
    QCOMPARE(table.row(5), TravelPoint{});
    // Row 1 cannot be removed even with four points in the table, since it is the start at zero.
    QCOMPARE(table.remove(1), TravelOutcome::LastRowKept);
    // After the first removal row 5 is unused, so the table reports that there is no such row.
    QCOMPARE(table.remove(5), TravelOutcome::NoRow);
    QCOMPARE(table.remove(4), TravelOutcome::Done);  // the last row
    QCOMPARE(table.travelRowCount(), uint8_t{4});
    QCOMPARE(table.row(4), TravelPoint{});
}

// The rows are tried against FiveRows, with distances 0, 10, 20, 30 and 40. Row 3 may therefore
// take 11 to 29, and row 5 has a neighbour only above it.
void TravelPointsTest::tableEditRules_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("distance");
    QTest::addColumn<TravelOutcome>("outcome");
    QTest::newRow("row 1 new price") << 1 << 0 << TravelOutcome::Done;
    // Row 1 has its own outcome: 1 would still lie below row 2, but the first point must stay at
    // zero.
    QTest::newRow("row 1 off zero") << 1 << 1 << TravelOutcome::FirstRowNotAtZero;
    QTest::newRow("middle equals above") << 3 << 10 << TravelOutcome::OrderBroken;
    QTest::newRow("middle equals below") << 3 << 30 << TravelOutcome::OrderBroken;
    QTest::newRow("middle between") << 3 << 29 << TravelOutcome::Done;
    QTest::newRow("last may grow") << 5 << 999 << TravelOutcome::Done;
    QTest::newRow("last not below above") << 5 << 30 << TravelOutcome::OrderBroken;
    // 50 would fit after row 4, so the outcome depends on row 5 being unused; tableEditRules
    // removes it for this tag.
    QTest::newRow("unused row") << 5 << 50 << TravelOutcome::NoRow;
}

void TravelPointsTest::tableEditRules() {
    QFETCH(int, row);
    QFETCH(int, distance);
    QFETCH(TravelOutcome, outcome);
    TravelTable table = FiveRows();
    // The comparison must match the tag in the data function; if one is renamed alone, row 5 stays
    // filled and the edit succeeds.
    if (QByteArray(QTest::currentDataTag()) == "unused row") table.remove(5);
    const TravelTable before = table;
    // No row of the table has the price 777, so a changed row cannot be taken for an old one.
    const TravelPoint point{uint16_t(distance), 777};
    QCOMPARE(table.edit(row, point), outcome);
    // Every row is compared, not just the edited one: a refused edit must change nothing, and a
    // successful one must leave the other rows as they were.
    for (int r = 1; r <= TravelTable::kMaxRows; ++r) {
        const TravelPoint expected =
            (outcome == TravelOutcome::Done && r == row) ? point : before.row(r);
        QCOMPARE(table.row(r), expected);
    }
}

void TravelPointsTest::startUpRow() {
    // A filled row reads number|distance|price, and the four unused rows are shown empty.
    QCOMPARE(GridRows(*m_window), (QStringList{"1|0,0|10,0", "||", "||", "||", "||"}));
    QCOMPARE(m_window->TravelRowCount(), uint8_t{2});
    QCOMPARE(ui()->TravelGrid->horizontalHeaderItem(0)->text(), QStringLiteral("№"));
    QCOMPARE(ui()->TravelGrid->horizontalHeaderItem(1)->text(), QStringLiteral("Расстояние, км"));
    QCOMPARE(ui()->TravelGrid->columnWidth(0), 30);
}

// The dialog starts with 0,0 in both fields. That is a valid entry for the dialog, but it equals
// the distance of row 1, so the table refuses it once OK is pressed.
void TravelPointsTest::addWithDefaultsFailsOrder() {
    MessageLog log;
    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        QCOMPARE(point->form()->editDist->text(), QStringLiteral("0,0"));
        QCOMPARE(point->form()->editPrice->text(), QStringLiteral("0,0"));
        QVERIFY(point->form()->editComment->text().isEmpty());
        point->form()->btnOK->click();
    });
    ui()->btnAddTrPoint->click();
    QCOMPARE(script.captions(), QStringList{QStringLiteral("Новая точка пути")});
    QCOMPARE(log.texts(), QStringList{kOrder});
    // The dialog has already accepted the fields, so the order message comes from the main window
    // and has its title.
    QCOMPARE(log.last().caption, m_window->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(m_window->TravelRowCount(), uint8_t{2});
}

// The steps are used in turn, one for each click: 1,0 is added, 1,0 again is refused, and 1.1 is
// added and shown as 1,1.
void TravelPointsTest::addEqualThenOneTenthMore() {
    MessageLog log;
    DialogScript script;
    script.then(AcceptTravelPoint("1,0", "12,5"));
    script.then(AcceptTravelPoint("1,0", "13"));
    script.then(AcceptTravelPoint("1.1", "13"));
    for (int i = 0; i < 3; ++i) ui()->btnAddTrPoint->click();
    QCOMPARE(log.texts(), QStringList{kOrder});
    QCOMPARE(GridRows(*m_window).mid(0, 4),
             (QStringList{"1|0,0|10,0", "2|1,0|12,5", "3|1,1|13,0", "||"}));
    QCOMPARE(m_window->TravelRowCount(), uint8_t{4});
}

// With the start-up point, four additions fill the table. The dialog still opens for the fifth,
// which is refused after OK.
void TravelPointsTest::addOnFullTableStillOpensDialog() {
    MessageLog log;
    DialogScript script;
    for (const char* d : {"1", "2", "3", "4", "5"}) script.then(AcceptTravelPoint(d, "20"));
    for (int i = 0; i < 5; ++i) ui()->btnAddTrPoint->click();
    QCOMPARE(script.runs(), 5);
    QCOMPARE(log.texts(), QStringList{kFull});
    QCOMPARE(m_window->TravelRowCount(), uint8_t{6});
    QCOMPARE(GridRows(*m_window).last(), QStringLiteral("5|4,0|20,0"));
}

// 5 km would be a valid second point, so only Cancel can be the reason that the count stays at 2.
void TravelPointsTest::addCancelledChangesNothing() {
    MessageLog log;
    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        point->form()->editDist->setText(QStringLiteral("5"));
        point->form()->btnCancel->click();
    });
    ui()->btnAddTrPoint->click();
    QCOMPARE(script.runs(), 1);
    QCOMPARE(log.count(), 0);
    QCOMPARE(m_window->TravelRowCount(), uint8_t{2});
}

// Each added point has the same number as distance and price. When the one at 2,0 km goes, the two
// below it move up and are renumbered 3 and 4.
void TravelPointsTest::deleteMiddleRow() {
    DialogScript script;
    for (const char* d : {"1", "2", "3", "4"}) script.then(AcceptTravelPoint(d, d));
    for (int i = 0; i < 4; ++i) ui()->btnAddTrPoint->click();
    select(3);
    ui()->btnDelTrPoint->click();
    QCOMPARE(GridRows(*m_window),
             (QStringList{"1|0,0|10,0", "2|1,0|1,0", "3|3,0|3,0", "4|4,0|4,0", "||"}));
    QCOMPARE(m_window->TravelRowCount(), uint8_t{5});

    // The log starts here, after the first deletion, so the one expected message belongs to the
    // attempt on row 1.
    MessageLog log;
    select(1);
    ui()->btnDelTrPoint->click();
    QCOMPARE(log.texts(), QStringList{kMinimum});
    QCOMPARE(m_window->TravelRowCount(), uint8_t{5});
}

// Row 3 can be selected in the grid but holds no point at start, so both buttons return without a
// dialog or a message.
void TravelPointsTest::emptyRowSelectionDoesNothing() {
    MessageLog log;
    DialogScript script;
    select(3);
    ui()->btnEditTrPoint->click();
    ui()->btnDelTrPoint->click();
    QCOMPARE(script.runs(), 0);
    QCOMPARE(log.count(), 0);
    QCOMPARE(GridRows(*m_window).first(), QStringLiteral("1|0,0|10,0"));
}

// The first edit keeps the distance at 0,0 and takes the new price. The second asks for 0,1 km,
// and its price of 20 must be dropped along with it.
void TravelPointsTest::editFirstRow() {
    MessageLog log;
    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        QCOMPARE(point->form()->editDist->text(), QStringLiteral("0,0"));
        QCOMPARE(point->form()->editPrice->text(), QStringLiteral("10,0"));
        point->form()->editPrice->setText(QStringLiteral("15,5"));
        point->form()->btnOK->click();
    });
    script.then(AcceptTravelPoint("0,1", "20"));
    select(1);
    ui()->btnEditTrPoint->click();
    QCOMPARE(GridRows(*m_window).first(), QStringLiteral("1|0,0|15,5"));
    QCOMPARE(log.count(), 0);
    ui()->btnEditTrPoint->click();
    QCOMPARE(log.texts(), QStringList{kFirstRow});
    QCOMPARE(GridRows(*m_window).first(), QStringLiteral("1|0,0|15,5"));
    QCOMPARE(script.captions(), (QStringList{"Точка пути №1", "Точка пути №1"}));
}

// Row 3 lies at 2,0 km between 1,0 and 3,0. Both limits are themselves refused, which gives two
// messages, and 2,9 is accepted.
void TravelPointsTest::editMiddleRowAgainstNeighbours() {
    DialogScript script;
    for (const char* d : {"1", "2", "3"}) script.then(AcceptTravelPoint(d, "20"));
    for (int i = 0; i < 3; ++i) ui()->btnAddTrPoint->click();
    MessageLog log;
    script.then(AcceptTravelPoint("1,0", "30"));
    script.then(AcceptTravelPoint("3,0", "30"));
    script.then(AcceptTravelPoint("2,9", "30"));
    select(3);
    for (int i = 0; i < 3; ++i) ui()->btnEditTrPoint->click();
    QCOMPARE(log.texts(), (QStringList{kOrder, kOrder}));
    QCOMPARE(GridRows(*m_window).at(2), QStringLiteral("3|2,9|30,0"));
    QCOMPARE(script.captions().last(), QStringLiteral("Точка пути №3"));
}

void TravelPointsTest::doubleClickEdits() {
    DialogScript script;
    script.then(AcceptTravelPoint("0", "11"));
    QTableWidget* grid = ui()->TravelGrid;
    // The emitted signal does not select a row as a mouse would, so this must come first.
    grid->selectRow(0);
    Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
    QCOMPARE(script.runs(), 1);
    QCOMPARE(GridRows(*m_window).first(), QStringLiteral("1|0,0|11,0"));
}

// Just one field of each row is wrong, and distanceRed says whether it is the distance. The price
// limits depend on isOnes: up to 99,9 in tenths, up to 999 in whole units.
void TravelPointsTest::dialogRefusesBadFields_data() {
    QTest::addColumn<bool>("isOnes");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("distanceRed");
    // The upper limit is the 16-bit one: 6553,5 km is 65535 tenths, so the first row fails by a
    // single step.
    const QString distance = QStringLiteral("Расстояние - число от 0,0 до 6553,5 с шагом 0,1\n");
    QTest::newRow("6553,6 km") << false << "6553,6"
                               << "1" << distance << true;
    QTest::newRow("-1 km") << false << "-1"
                           << "1" << distance << true;
    QTest::newRow("100,0 in tenths") << false << "5"
                                     << "100,0"
                                     << "Базовая цена пути - число от 0,0 до 99,9 с шагом 0,1\n"
                                     << false;
    QTest::newRow("1000 whole") << true << "5"
                                << "1000"
                                << "Базовая цена пути - целое число от 0 до 999\n"
                                << false;
    QTest::newRow("12,5 whole") << true << "5"
                                << "12,5"
                                << "Базовая цена пути - целое число от 0 до 999\n"
                                << false;
    QTest::newRow("letters km") << false << "abc"
                                << "1" << distance << true;
    QTest::newRow("1O in tenths") << false << "5"
                                  << "1O"
                                  << "Базовая цена пути - число от 0,0 до 99,9 с шагом 0,1\n"
                                  << false;
}

void TravelPointsTest::dialogRefusesBadFields() {
    QFETCH(bool, isOnes);
    QFETCH(QString, distance);
    QFETCH(QString, price);
    QFETCH(QString, line);
    QFETCH(bool, distanceRed);
    if (isOnes) {
        ui()->radioTarifResolution->button(1)->click();
        QVERIFY(m_window->state().IsOnes);
    }
    // Must follow the switch to whole units, which alone changes the text of the prices.
    const QStringList before = GridRows(*m_window);
    MessageLog log;
    DialogScript script;
    bool stayedOpen = false;
    // The step runs inside the click below, so the locals it captures by reference are still
    // alive.
    script.then([&](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        point->form()->editDist->setText(distance);
        point->form()->editPrice->setText(price);
        point->form()->btnOK->click();
        stayedOpen = dialog->isVisible();
        QCOMPARE(IsMarkedRejected(point->form()->editDist), distanceRed);
        QCOMPARE(IsMarkedRejected(point->form()->editPrice), !distanceRed);
    });
    ui()->btnAddTrPoint->click();
    QVERIFY(stayedOpen);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.last().text, line);
    QCOMPARE(log.last().caption, QStringLiteral("Новая точка пути"));
    // Unlike an order message, a refused field is reported over the open dialog, with the dialog
    // as owner.
    QCOMPARE(log.last().owner, m_window->frmEditTrPoint());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(GridRows(*m_window), before);
}

// The same dialog object serves all showings. Both fields are marked beforehand, as if an earlier
// entry had been refused, and must be plain when it opens again.
void TravelPointsTest::dialogShowResetsColours() {
    TfrmEditTrPoint* dialog = m_window->frmEditTrPoint();
    MarkEdit(dialog->form()->editDist, false);
    MarkEdit(dialog->form()->editPrice, false);
    DialogScript script;
    bool reset = false;
    script.then([&](QDialog*) {
        reset = !IsMarkedRejected(dialog->form()->editDist) &&
                !IsMarkedRejected(dialog->form()->editPrice);
    });
    ui()->btnAddTrPoint->click();
    QVERIFY(reset);
}

// Fills the grid straight from a block with 1,0, 0,5 and 2,0 km. The middle point is skipped with
// one message and the filling goes on, so 2,0 km with price 33,3 becomes row 3.
void TravelPointsTest::fillRefusesOutOfOrderPoint() {
    SettingsBlock block = CurrentBlock();
    const uint16_t distances[] = {10, 5, 20, 0};
    for (int entry = 0; entry < kTravelPointCount; ++entry) {
        block.setU16(TravelStartDistOffset(entry), distances[entry]);
        block.setU16(TravelPriceOffset(entry), uint16_t(111 * (entry + 1)));
    }
    MessageLog log;
    m_window->FillTravelGrid(block);
    QCOMPARE(log.texts(), QStringList{kOrder});
    QCOMPARE(GridRows(*m_window),
             (QStringList{"1|0,0|10,0", "2|1,0|11,1", "3|2,0|33,3", "||", "||"}));
    QCOMPARE(m_window->TravelRowCount(), uint8_t{4});
}

// Entry 0 keeps the zero distance of CurrentBlock, which ends the list. Entry 1 is therefore not
// shown, although its 1,0 km would be in order, and only the base price 12,3 remains.
void TravelPointsTest::fillStopsAtZeroDistance() {
    SettingsBlock block = CurrentBlock();
    block.setU16(Field::BasePrice, 123);
    block.setU16(TravelStartDistOffset(1), 10);
    block.setU16(TravelPriceOffset(1), 50);
    m_window->FillTravelGrid(block);
    QCOMPARE(GridRows(*m_window), (QStringList{"1|0,0|12,3", "||", "||", "||", "||"}));
    QCOMPARE(m_window->TravelRowCount(), uint8_t{2});
}

// Both price steps are tried where the firmware has the flag: with kTenthsResolutionBit prices are
// in 0,1, without it in 1.
void TravelPointsTest::orderMessageOncePerShowing_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("flags");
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
    MessageLog log;
    // The data columns are plain int, so both values are cast to the widths that the block and the
    // version use.
    ShowBlock(*m_window, uint16_t(fw), OutOfOrderBlock(uint8_t(flags)));
    QCOMPARE(log.texts(), QStringList{kOrder});
    QCOMPARE(log.last().caption, m_window->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    // The base point and two of the block's points are in the grid; the refused one is not
    // counted.
    QCOMPARE(m_window->TravelRowCount(), uint8_t{4});

    log.clear();  // the next showing reports again
    m_window->ShowSettingsBlock();
    QCOMPARE(log.texts(), QStringList{kOrder});
}

// Loading a file also shows its block, and the wrong order must be reported once for the whole
// load. Prices appear as whole units because the flags are 0.
void TravelPointsTest::orderMessageOncePerFileLoad() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.zrs"));
    QVERIFY(WriteFileBytes(path, SettingsFileOf('3', OutOfOrderBlock(0))));
    MessageLog log;
    QVERIFY(m_window->files().LoadSettingsFile(path));
    QCOMPARE(log.texts(), QStringList{kOrder});
    QCOMPARE(GridRows(*m_window).mid(0, 4),
             (QStringList{"1|0,0|100", "2|1,0|111", "3|2,0|333", "||"}));
}

void TravelPointsTest::orderMessageOncePerResolutionSwitch() {
    MessageLog log;
    ShowBlock(*m_window, 0x0401, OutOfOrderBlock(kTenthsResolutionBit));
    // Drops the message given by the showing itself, so that only the one caused by the switch is
    // counted.
    log.clear();
    ui()->radioTarifResolution->button(1)->click();
    QCOMPARE(log.texts(), QStringList{kOrder});
}

void TravelPointsTest::wholeUnitsRows() {
    ui()->radioTarifResolution->button(1)->click();
    // Currency 1 is applied before the dialog is opened, and the dialog's unit label must already
    // have changed.
    m_window->ApplyCurrency(1);
    QCOMPARE(m_window->frmEditTrPoint()->form()->lblRubKm->text(), QStringLiteral("тенге/км"));
    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        // In whole units the default price has no decimal part, unlike the 0,0 offered in tenths.
        QCOMPARE(point->form()->editPrice->text(), QStringLiteral("0"));
        point->form()->editDist->setText(QStringLiteral("2,5"));
        point->form()->editPrice->setText(QStringLiteral("999"));
        point->form()->btnOK->click();
    });
    ui()->btnAddTrPoint->click();
    QCOMPARE(GridRows(*m_window).mid(0, 2), (QStringList{"1|0,0|10", "2|2,5|999"}));
    // A copy of the settings is filled from the grid, so the check reads what the grid produced.
    // Grid row 2 goes to entry 0, as row 1 is the base price.
    SettingsBlock work = m_window->settings();
    m_window->BuildWorkCopy(work);
    // The price step does not touch distances: 2,5 km is stored as 25 tenths, while the price 999
    // is stored as typed.
    QCOMPARE(work.u16(TravelStartDistOffset(0)), uint16_t{25});
    QCOMPARE(work.u16(TravelPriceOffset(0)), uint16_t{999});
}

// The window tests need a full application object, which this main sets up for the table tests as
// well.
QTEST_MAIN(TravelPointsTest)
#include "tst_travelpoints.moc"
