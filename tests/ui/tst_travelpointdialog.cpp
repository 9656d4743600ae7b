// The travel points grid of the window with its three buttons, the double-click and the
// travel point dialog: what the dialog offers and refuses, its captions, and the boxes a
// refusal of the editor gives. The table's rules are tested in tests/form.

#include <QTemporaryDir>
#include <QtTest>

#include "ui/dialogforms.h"
#include "ui/editcheck.h"
#include "ui/filecontroller.h"
#include "ui/tfrmedittrpoint.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

// Drives the travel points grid of a live window and the dialog its buttons open, then checks grid
// rows, row count and logged messages. Handlers for the dialog are queued in a DialogScript before
// the click that opens it, because the dialog runs inside that click; by the time the click
// returns, the results can be compared. A MessageLog must likewise exist before the action whose
// messages it is to hold. The window is the state the helpers share, and it is replaced for each
// test, so rows added by one test never reach another.
class TravelPointDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts use a decimal comma, such as "0,0", so the number format is set once,
    // before the first window is opened.
    void initTestCase() { useRussianNumbers(); }
    // Qt Test calls this before each test function and again for each data row, so every run
    // begins with the single start-up point "1|0,0|10,0".
    void init() { m_window = openWindow(); }
    // Destroys the old window before the next one is built. Left to the assignment in init(), the
    // new window would be created while the old one still existed.
    void cleanup() { m_window.reset(); }

    void startUpRow();
    void addWithDefaultsFailsOrder();
    void addEqualThenOneTenthMore();
    void addOnFullTableStillOpensDialog();
    void addCancelledChangesNothing();
    void deleteMiddleRow();
    void emptyRowSelectionDoesNothing();
    void editFirstRow();
    // Qt Test pairs a slot named X_data with the slot X: it runs first and fills the table from
    // which X fetches its values. Renaming one without the other breaks the pair.
    void firstStartIsShownNotTyped_data();
    void firstStartIsShownNotTyped();
    void editMiddleRowAgainstNeighbours();
    void doubleClickEdits();
    void dialogRefusesBadFields_data();
    void dialogRefusesBadFields();
    void dialogShowResetsColours();
    void orderMessageOncePerShowing_data();
    void orderMessageOncePerShowing();
    void orderMessageOncePerFileLoad();
    void wholeUnitsRows();
    void forcedTenthsAfterWholeUnitsStart();

private:
    Ui::TForm1* ui() { return m_window->form(); }
    // Takes the row number as the grid's first column shows it, from 1, while selectRow counts
    // from 0: select(3) selects index 2.
    void select(int row) { ui()->TravelGrid->selectRow(row - 1); }
    std::unique_ptr<TForm1> m_window;
};

// A fresh table has five rows with only the first filled. TravelRowCount is one more than the
// number of filled rows, so one point gives 2 here, and a full table of five gives 6 further down.
void TravelPointDialogTest::startUpRow() {
    QCOMPARE(gridRows(*m_window), (QStringList{"1|0,0|10,0", "||", "||", "||", "||"}));
    QCOMPARE(TravelRowCount(*m_window), uint8_t{2});
    QCOMPARE(ui()->TravelGrid->horizontalHeaderItem(0)->text(), QStringLiteral("№"));
    QCOMPARE(ui()->TravelGrid->horizontalHeaderItem(1)->text(), QStringLiteral("Расстояние, км"));
    QCOMPARE(ui()->TravelGrid->columnWidth(0), 30);
}

// The offered start 0,0 is a valid number, so the dialog accepts it, but it equals the start of
// the existing point and a new point must lie beyond the last one. The refusal therefore comes
// after the dialog and carries the window's title as its caption.
void TravelPointDialogTest::addWithDefaultsFailsOrder() {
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
    QCOMPARE(log.last().caption, m_window->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(TravelRowCount(*m_window), uint8_t{2});
}

// Starts must rise strictly. 1,0 is taken after 0,0, a second 1,0 is refused, and 1,1, one step of
// a tenth more, is taken. That leaves three points and a count of 4. The last start is typed with
// a dot, which is read like the comma.
void TravelPointDialogTest::addEqualThenOneTenthMore() {
    MessageLog log;
    DialogScript script;
    script.then(acceptTravelPoint("1,0", "12,5"));
    script.then(acceptTravelPoint("1,0", "13"));
    script.then(acceptTravelPoint("1.1", "13"));
    // Each click uses up one queued handler, in the order they were queued.
    for (int i = 0; i < 3; ++i) ui()->btnAddTrPoint->click();
    QCOMPARE(log.texts(), QStringList{kOrder});
    QCOMPARE(gridRows(*m_window).mid(0, 4),
             (QStringList{"1|0,0|10,0", "2|1,0|12,5", "3|1,1|13,0", "||"}));
    QCOMPARE(TravelRowCount(*m_window), uint8_t{4});
}

// One point is there at the start, so four additions fill the five rows. The fifth click still
// runs the dialog, hence 5 runs, and only then is the point refused; the last row stays at 4,0 and
// the count at 6.
void TravelPointDialogTest::addOnFullTableStillOpensDialog() {
    MessageLog log;
    DialogScript script;
    for (const char* d : {"1", "2", "3", "4", "5"}) script.then(acceptTravelPoint(d, "20"));
    for (int i = 0; i < 5; ++i) ui()->btnAddTrPoint->click();
    QCOMPARE(script.runs(), 5);
    QCOMPARE(log.texts(), QStringList{kFull});
    QCOMPARE(TravelRowCount(*m_window), uint8_t{6});
    QCOMPARE(gridRows(*m_window).last(), QStringLiteral("5|4,0|20,0"));
}

// The typed start 5 would be accepted on OK, so an unchanged count shows that Cancel discards it.
void TravelPointDialogTest::addCancelledChangesNothing() {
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
    QCOMPARE(TravelRowCount(*m_window), uint8_t{2});
}

// Distance and price are the same number in each added point, so a row that moved only in part
// would show up. Deleting row 3 (2,0) moves 3,0 and 4,0 up, renumbers them and lowers the count
// from 6 to 5.
void TravelPointDialogTest::deleteMiddleRow() {
    DialogScript script;
    for (const char* d : {"1", "2", "3", "4"}) script.then(acceptTravelPoint(d, d));
    for (int i = 0; i < 4; ++i) ui()->btnAddTrPoint->click();
    select(3);
    ui()->btnDelTrPoint->click();
    QCOMPARE(gridRows(*m_window),
             (QStringList{"1|0,0|10,0", "2|1,0|1,0", "3|3,0|3,0", "4|4,0|4,0", "||"}));
    QCOMPARE(TravelRowCount(*m_window), uint8_t{5});

    MessageLog log;
    // The first point cannot be deleted even though three others remain; the refusal leaves the
    // count at 5.
    select(1);
    ui()->btnDelTrPoint->click();
    QCOMPARE(log.texts(), QStringList{kMinimum});
    QCOMPARE(TravelRowCount(*m_window), uint8_t{5});
}

// Only row 1 is filled at start-up, so row 3 is empty: Edit opens no dialog, and Delete gives no
// message.
void TravelPointDialogTest::emptyRowSelectionDoesNothing() {
    MessageLog log;
    DialogScript script;
    select(3);
    ui()->btnEditTrPoint->click();
    ui()->btnDelTrPoint->click();
    QCOMPARE(script.runs(), 0);
    QCOMPARE(log.count(), 0);
    QCOMPARE(gridRows(*m_window).first(), QStringLiteral("1|0,0|10,0"));
}

// The first point's price can change but its start must stay 0,0. The second edit submits 0,1 with
// the price 20 and is refused as a whole, so the price remains 15,5.
void TravelPointDialogTest::editFirstRow() {
    MessageLog log;
    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        QCOMPARE(point->form()->editDist->text(), QStringLiteral("0,0"));
        QCOMPARE(point->form()->editPrice->text(), QStringLiteral("10,0"));
        point->form()->editPrice->setText(QStringLiteral("15,5"));
        point->form()->btnOK->click();
    });
    script.then(acceptTravelPoint("0,1", "20"));
    select(1);
    ui()->btnEditTrPoint->click();
    QCOMPARE(gridRows(*m_window).first(), QStringLiteral("1|0,0|15,5"));
    QCOMPARE(log.count(), 0);
    // Row 1 is still selected from the first edit, so this click opens the same point again, as
    // the two equal captions confirm.
    ui()->btnEditTrPoint->click();
    QCOMPARE(log.texts(), QStringList{kFirstRow});
    QCOMPARE(gridRows(*m_window).first(), QStringLiteral("1|0,0|15,5"));
    QCOMPARE(script.captions(), (QStringList{"Точка пути №1", "Точка пути №1"}));
}

// Keys typed into the first point's start change nothing: the price typed with them is
// taken, with no refusal afterwards. Other points and a new one take a start.
void TravelPointDialogTest::firstStartIsShownNotTyped_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("start");
    QTest::newRow("first point") << 1 << "0,0";
    QTest::newRow("second point") << 2 << "0,5";
}

// The point added at 0,3 gives the second data row something to edit. The same keys are then sent
// to both points: row 1 must keep 0,0, while row 2 changes from 0,3 to 0,5. The price is taken in
// both cases.
void TravelPointDialogTest::firstStartIsShownNotTyped() {
    QFETCH(int, row);
    QFETCH(QString, start);
    MessageLog log;
    DialogScript script;
    script.then(acceptTravelPoint("0,3", "12"));
    ui()->btnAddTrPoint->click();
    QCOMPARE(gridRows(*m_window).at(1), QStringLiteral("2|0,3|12,0"));
    bool fixed = false;
    script.then([&fixed](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        QLineEdit* dist = point->form()->editDist;
        fixed = dist->isReadOnly();
        dist->selectAll();
        // Real key events are needed here: setText would change even a read-only box. The
        // selection made before them lets the keys replace the old text instead of being added to
        // it.
        QTest::keyClicks(dist, QStringLiteral("0,5"));
        point->form()->editPrice->setText(QStringLiteral("15,5"));
        point->form()->btnOK->click();
    });
    select(row);
    ui()->btnEditTrPoint->click();
    QCOMPARE(fixed, row == 1);
    QCOMPARE(log.count(), 0);
    QCOMPARE(gridRows(*m_window).at(row - 1), QStringLiteral("%1|%2|15,5").arg(row).arg(start));
    // A new point after it takes a start again.
    script.then([&fixed](QDialog* dialog) {
        // The window keeps one dialog for all its showings, so the read-only state set for the
        // first point must be undone when the dialog opens for another.
        fixed = qobject_cast<TfrmEditTrPoint*>(dialog)->form()->editDist->isReadOnly();
    });
    ui()->btnAddTrPoint->click();
    QVERIFY(!fixed);
}

// Both neighbours are exclusive bounds. Row 3 starts at 2,0 between 1,0 and 3,0, so 1,0 and 3,0
// are each refused and 2,9 is taken.
void TravelPointDialogTest::editMiddleRowAgainstNeighbours() {
    DialogScript script;
    for (const char* d : {"1", "2", "3"}) script.then(acceptTravelPoint(d, "20"));
    for (int i = 0; i < 3; ++i) ui()->btnAddTrPoint->click();
    // Created after the setup, so it holds only the messages of the three edits.
    MessageLog log;
    script.then(acceptTravelPoint("1,0", "30"));
    script.then(acceptTravelPoint("3,0", "30"));
    script.then(acceptTravelPoint("2,9", "30"));
    select(3);
    for (int i = 0; i < 3; ++i) ui()->btnEditTrPoint->click();
    QCOMPARE(log.texts(), (QStringList{kOrder, kOrder}));
    QCOMPARE(gridRows(*m_window).at(2), QStringLiteral("3|2,9|30,0"));
    QCOMPARE(script.captions().last(), QStringLiteral("Точка пути №3"));
}

void TravelPointDialogTest::doubleClickEdits() {
    DialogScript script;
    script.then(acceptTravelPoint("0", "11"));
    QTableWidget* grid = ui()->TravelGrid;
    grid->selectRow(0);
    // The signal is emitted directly, without a mouse event, so the row that a real double-click
    // would select has to be selected beforehand.
    Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
    QCOMPARE(script.runs(), 1);
    QCOMPARE(gridRows(*m_window).first(), QStringLiteral("1|0,0|11,0"));
}

// Each row has one bad field and one good one, and distanceRed tells which box must be marked. The
// limits are passed by one step: 6553,6 km is 65536 tenths, one more than an unsigned 16-bit value
// holds, 100,0 follows 99,9, and 1000 follows 999. The price 12,5 is bad only in whole units, and
// "1O" ends in a letter.
void TravelPointDialogTest::dialogRefusesBadFields_data() {
    QTest::addColumn<bool>("isOnes");
    QTest::addColumn<QString>("distance");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("distanceRed");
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

void TravelPointDialogTest::dialogRefusesBadFields() {
    QFETCH(bool, isOnes);
    QFETCH(QString, distance);
    QFETCH(QString, price);
    QFETCH(QString, line);
    QFETCH(bool, distanceRed);
    // The unit must be switched before the dialog opens, since it decides both the price range and
    // the wording of the refusal.
    if (isOnes) {
        ui()->radioTarifResolution->button(1)->click();
        QVERIFY(m_window->state().IsOnes);
    }
    const QStringList before = gridRows(*m_window);
    MessageLog log;
    DialogScript script;
    bool stayedOpen = false;
    script.then([&](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        point->form()->editDist->setText(distance);
        point->form()->editPrice->setText(price);
        point->form()->btnOK->click();
        // Read inside the handler, straight after OK, because that is when a refusal must have
        // left the dialog open. The flag starts as false, so a handler that never runs fails the
        // test.
        stayedOpen = dialog->isVisible();
        QCOMPARE(isMarkedRejected(point->form()->editDist), distanceRed);
        QCOMPARE(isMarkedRejected(point->form()->editPrice), !distanceRed);
    });
    ui()->btnAddTrPoint->click();
    QVERIFY(stayedOpen);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.last().text, line);
    QCOMPARE(log.last().caption, QStringLiteral("Новая точка пути"));
    // A bad field is refused by the dialog itself, so the message belongs to it and bears its
    // caption, unlike the order refusal, which bears the window's title.
    QCOMPARE(log.last().owner, m_window->findChild<TfrmEditTrPoint*>());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(gridRows(*m_window), before);
}

void TravelPointDialogTest::dialogShowResetsColours() {
    TfrmEditTrPoint* dialog = m_window->findChild<TfrmEditTrPoint*>();
    // Passing false marks the box as rejected. Both marks are set before the dialog is shown, so
    // only the showing itself can clear them.
    markEdit(dialog->form()->editDist, false);
    markEdit(dialog->form()->editPrice, false);
    DialogScript script;
    bool reset = false;
    script.then([&](QDialog*) {
        reset = !isMarkedRejected(dialog->form()->editDist) &&
                !isMarkedRejected(dialog->form()->editPrice);
    });
    ui()->btnAddTrPoint->click();
    QVERIFY(reset);
}

void TravelPointDialogTest::orderMessageOncePerShowing_data() {
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("flags");
    // The firmware version is packed with the major number in the high byte and the minor in the
    // low one: 0x0205 is 2.5.
    QTest::newRow("2.5") << 0x0205 << 0;
    QTest::newRow("4.1 in 1") << 0x0401 << 0;
}

// A block whose points are out of order is still shown, with three points and so a count of 4, and
// the fault is reported once for the whole block, not once per row.
void TravelPointDialogTest::orderMessageOncePerShowing() {
    QFETCH(int, fw);
    QFETCH(int, flags);
    MessageLog log;
    showBlock(*m_window, uint16_t(fw), outOfOrderBlock(uint8_t(flags)));
    QCOMPARE(log.texts(), QStringList{kOrder});
    QCOMPARE(log.last().caption, m_window->windowTitle());
    QCOMPARE(log.last().icon, MessageIcon::Error);
    QCOMPARE(TravelRowCount(*m_window), uint8_t{4});

    log.clear();  // the next showing reports again
    m_window->ShowSettingsBlock();
    QCOMPARE(log.texts(), QStringList{kOrder});
}

// Loading from a file must also give a single message, although the points are both read and shown
// on the way. The load still succeeds and three points appear in the grid.
void TravelPointDialogTest::orderMessageOncePerFileLoad() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.zrs"));
    QVERIFY(writeFileBytes(path, settingsFileOf('3', outOfOrderBlock(0))));
    MessageLog log;
    QVERIFY(fileControllerOf(*m_window).LoadSettingsFile(path));
    QCOMPARE(log.texts(), QStringList{kOrder});
    QCOMPARE(gridRows(*m_window).mid(0, 4),
             (QStringList{"1|0,0|100", "2|1,0|111", "3|2,0|333", "||"}));
}

void TravelPointDialogTest::wholeUnitsRows() {
    ui()->radioTarifResolution->button(1)->click();
    ui()->comboCurrency->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand. The dialog's unit label must follow at once, before the dialog is
    // ever shown.
    Q_EMIT ui()->comboCurrency->activated(1);
    QCOMPARE(m_window->findChild<TfrmEditTrPoint*>()->form()->lblRubKm->text(),
             QStringLiteral("тенге/км"));
    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        QCOMPARE(point->form()->editPrice->text(), QStringLiteral("0"));
        point->form()->editDist->setText(QStringLiteral("2,5"));
        point->form()->editPrice->setText(QStringLiteral("999"));
        point->form()->btnOK->click();
    });
    ui()->btnAddTrPoint->click();
    QCOMPARE(gridRows(*m_window).mid(0, 2), (QStringList{"1|0,0|10", "2|2,5|999"}));
    // The block is built from the form first; the values read below come from that result.
    QVERIFY(m_window->BuildSettingsBlock());
    // Distances are stored in tenths whatever the price unit, so 2,5 becomes 25, while the price
    // in whole units is stored as typed. Index 0 is the second grid row, because the first point's
    // price has its own field, BasePrice.
    QCOMPARE(m_window->settings().u16(travelStartDistOffset(0)), uint16_t{25});
    QCOMPARE(m_window->settings().u16(travelPriceOffset(0)), uint16_t{999});
}

// Firmware 2.5 keeps travel prices in tenths: after a start whose preferences chose
// whole units, the dialog offers and takes tenths.
void TravelPointDialogTest::forcedTenthsAfterWholeUnitsStart() {
    QTemporaryDir folder;
    // The preferences must be on disk before the window opens, since the window takes its unit
    // from them as it starts.
    QVERIFY(writeFileBytes(folder.filePath(QStringLiteral("zr-58e_st.ini")),
                           "[settings]\ncnt_mode=0\nlang=0\nis_ones=1\n"));
    // Replaces the window that init() opened; ui() follows m_window, so the later calls reach the
    // new one.
    m_window = openWindowIn(folder.path());
    QVERIFY(m_window->state().IsOnes);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 1);
    MessageLog log;
    SettingsBlock block = currentBlock();
    // In tenths 105 stands for 10,5, which is what the first grid row must show.
    block.setU16(Field::BasePrice, 105);
    // Showing a block of firmware 2.5 moves the unit choice from index 1, whole units, back to
    // index 0, tenths, overriding the preferences.
    showBlock(*m_window, 0x0205, block);
    QCOMPARE(ui()->radioTarifResolution->itemIndex(), 0);
    DialogScript script;
    script.then([](QDialog* dialog) {
        auto* point = qobject_cast<TfrmEditTrPoint*>(dialog);
        QCOMPARE(point->form()->editPrice->text(), QStringLiteral("0,0"));
        point->form()->editDist->setText(QStringLiteral("2,0"));
        point->form()->editPrice->setText(QStringLiteral("10,5"));
        point->form()->btnOK->click();
    });
    ui()->btnAddTrPoint->click();
    QCOMPARE(log.count(), 0);
    QCOMPARE(gridRows(*m_window).mid(0, 3), (QStringList{"1|0,0|10,5", "2|2,0|10,5", "||"}));
    QVERIFY(m_window->BuildSettingsBlock());
    // The price 10,5 is stored as 105 tenths. Had whole units still been in force, the dialog
    // would have refused the fraction.
    QCOMPARE(m_window->settings().u16(travelPriceOffset(0)), uint16_t{105});
}

// Widgets need a QApplication, which this macro creates before running the tests. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TravelPointDialogTest)
#include "tst_travelpointdialog.moc"
