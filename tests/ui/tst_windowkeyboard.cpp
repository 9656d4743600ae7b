// The window without a mouse and through a screen reader: the travel point table lets Tab
// go and opens a point on Enter or F2, a rejected box on another page takes the focus
// and turns back once corrected, every box has a name of its own in the accessibility
// tree, and a new settings file is proposed a name.

#include <QAccessible>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include "ui/editcheck.h"
#include "window_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

struct Named {
    QString name;
    QString object;
};

// Every visible interface of the tree below `root` with the given role.
void collect(QAccessibleInterface* root, QAccessible::Role role, QList<Named>& out) {
    if (!root || root->state().invisible) return;
    if (root->role() == role) {
        out << Named{root->text(QAccessible::Name),
                     root->object() ? root->object()->objectName() : QString()};
    }
    for (int i = 0; i < root->childCount(); ++i) collect(root->child(i), role, out);
}

bool activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

}  // namespace

class TestWindowKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    void tableKeys_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("F2") << int(Qt::Key_F2);
    }
    void tableKeys() {
        QFETCH(int, key);
        auto window = openWindow();
        MessageLog log;
        DialogScript script;
        QTableWidget* grid = window->form()->TravelGrid;
        QSignalSpy save(window->form()->btnSave, &QPushButton::clicked);
        grid->selectRow(0);
        QTest::keyClick(grid, Qt::Key(key));
        QCOMPARE(script.runs(), 1);
        QVERIFY(script.captions().first().startsWith(QStringLiteral("Точка пути")));
        QCOMPARE(save.count(), 0);
        QVERIFY(log.texts().isEmpty());
    }

    void tabLeavesTheTable_data() {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("Tab") << false;
        QTest::newRow("Shift+Tab") << true;
    }
    void tabLeavesTheTable() {
        QFETCH(bool, backwards);
        auto window = openWindow();
        QVERIFY(activate(window.get()));
        QTableWidget* grid = window->form()->TravelGrid;
        grid->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid->hasFocus());
        grid->setCurrentCell(1, 1);
        QTest::keyClick(grid, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_VERIFY(!grid->hasFocus());
        QVERIFY(QApplication::focusWidget());
    }

    // "Час - целое число от 0 до 23" for a box on the other page: the page turns and the
    // box takes the focus; a still wrong value keeps it red, a right one turns it back.
    void rejectedBoxTakesTheFocus() {
        auto window = openWindow();
        QVERIFY(activate(window.get()));
        MessageLog log;
        Ui::TForm1* ui = window->form();
        QCOMPARE(ui->PageControl1->currentWidget(), ui->tabMain);
        ui->editNightStartHour->setText(QStringLiteral("25"));
        QVERIFY(!window->BuildSettingsBlock());
        QCOMPARE(log.count(), 1);
        QVERIFY(ui->PageControl1->currentWidget()->isAncestorOf(ui->editNightStartHour));
        QTRY_VERIFY(ui->editNightStartHour->hasFocus());
        QVERIFY(isMarkedRejected(ui->editNightStartHour));
        QTest::keyClicks(ui->editNightStartHour, QStringLiteral("-1"));  // replaces the selection
        QCOMPARE(ui->editNightStartHour->text(), QStringLiteral("-1"));
        QVERIFY(isMarkedRejected(ui->editNightStartHour));
        QTest::keyClick(ui->editNightStartHour, Qt::Key_Backspace);
        QTest::keyClick(ui->editNightStartHour, Qt::Key_Backspace);
        QVERIFY(isMarkedRejected(ui->editNightStartHour));
        QTest::keyClick(ui->editNightStartHour, Qt::Key_9);
        QCOMPARE(ui->editNightStartHour->text(), QStringLiteral("9"));
        QVERIFY(!isMarkedRejected(ui->editNightStartHour));
    }

    // A screen reader tells the boxes apart: each editable box it reaches has a name of
    // its own; the table and the indicators are named too.
    void accessibleNames_data() {
        QTest::addColumn<int>("fw");
        QTest::addColumn<int>("tab");
        for (int fw : {0x0108, 0x0209, 0x0401}) {
            for (int tab = 0; tab < 3; ++tab) QTest::addRow("%x tab %d", fw, tab) << fw << tab;
        }
    }
    void accessibleNames() {
        QFETCH(int, fw);
        QFETCH(int, tab);
        auto window = openWindow();
        showBlock(*window, uint16_t(fw), currentBlock());
        if (!window->form()->PageControl1->isTabVisible(tab)) QSKIP("no such page");
        window->form()->PageControl1->setCurrentIndex(tab);
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
        QVERIFY(root);
        QList<Named> boxes;
        collect(root, QAccessible::EditableText, boxes);
        QVERIFY(boxes.size() >= 3);
        QSet<QString> seen;
        for (const Named& box : std::as_const(boxes)) {
            QVERIFY2(!box.name.trimmed().isEmpty(), qPrintable(box.object));
            QVERIFY2(!seen.contains(box.name),
                     qPrintable(box.object + QStringLiteral(": ") + box.name));
            seen.insert(box.name);
        }
        QList<Named> tables;
        collect(root, QAccessible::Table, tables);
        for (const Named& table : std::as_const(tables))
            QVERIFY2(!table.name.isEmpty(), qPrintable(table.object));
        Ui::TForm1* ui = window->form();
        for (QWidget* lamp :
             {static_cast<QWidget*>(ui->shpStatus), static_cast<QWidget*>(ui->lblFWVer),
              static_cast<QWidget*>(ui->shpPortOpened), static_cast<QWidget*>(ui->lblPortNum)}) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(lamp);
            QVERIFY(face);
            QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(lamp->objectName()));
        }
    }

    // A check box or a radio button is named by its own text, not by the setting's label
    // (a caption on two lines by both).
    void choicesKeepTheirText_data() {
        QTest::addColumn<int>("fw");
        for (int fw : {0x0108, 0x0401}) QTest::addRow("%x", fw) << fw;
    }
    void choicesKeepTheirText() {
        QFETCH(int, fw);
        auto window = openWindow();
        showBlock(*window, uint16_t(fw), currentBlock());
        int named = 0;
        for (QAbstractButton* choice : window->centralWidget()->findChildren<QAbstractButton*>()) {
            if (!choice->isCheckable() || choice->text().isEmpty()) continue;
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(choice);
            QVERIFY(face);
            const QString shown = choice->text().remove(QLatin1Char('&'));
            QVERIFY2(face->text(QAccessible::Name).startsWith(shown),
                     qPrintable(face->text(QAccessible::Name) + QStringLiteral(" / ") + shown));
            ++named;
        }
        QVERIFY(named >= 8);
    }

    // The lamps' labels say their role and their value, and follow the value.
    void lampsSayRoleAndValue_data() {
        QTest::addColumn<QString>("firmware");  // empty: no taximeter
        QTest::addColumn<QString>("port");      // empty: no port open
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("portName");
        QTest::newRow("nothing") << QString() << QString()
                                 << "Версия ПО таксометра: таксометр не подключен"
                                 << "Порт кабеля: не открыт";
        QTest::newRow("port only") << QString() << "COM12"
                                   << "Версия ПО таксометра: таксометр не подключен"
                                   << "Порт кабеля: COM12";
        QTest::newRow("taximeter") << "3.7"
                                   << "ttyUSB0"
                                   << "Версия ПО таксометра: 3.7"
                                   << "Порт кабеля: ttyUSB0";
    }
    void lampsSayRoleAndValue() {
        QFETCH(QString, firmware);
        QFETCH(QString, port);
        QFETCH(QString, version);
        QFETCH(QString, portName);
        auto window = openWindow();
        window->showDevice(QStringLiteral("4.1"));
        window->showPort(QStringLiteral("COM3"));
        window->showDevice(firmware.isEmpty() ? std::nullopt : std::optional<QString>(firmware));
        window->showPort(port.isEmpty() ? std::nullopt : std::optional<QString>(port));
        const auto nameOf = [](QWidget* widget) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            return face ? face->text(QAccessible::Name) : QString();
        };
        QCOMPARE(nameOf(window->form()->lblFWVer), version);
        QCOMPARE(nameOf(window->form()->lblPortNum), portName);
    }

    // Tab goes round every control with a focus it can show; no stop is a container that
    // shows nothing (the pages' scroll area after "Выход"). ZR58_FOCUS_SHOT=FOLDER keeps
    // the first stops after "Выход" as pictures (screenshots/focus.sh).
    void tabStopsShowTheFocus() {
        auto window = openWindow();
        QVERIFY(activate(window.get()));
        QWidget* start = window->form()->btnExit;
        start->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(start->hasFocus());
        const QString shots = qEnvironmentVariable("ZR58_FOCUS_SHOT");
        QStringList stops;
        for (int step = 0; step < 200; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (focused == start) break;
            stops << focused->objectName();
            QVERIFY2(!focused->inherits("QScrollArea"), qPrintable(stops.join(QLatin1Char(' '))));
            QVERIFY2(focused->isVisible() && focused->isEnabled() &&
                         (focused->focusPolicy() & Qt::TabFocus),
                     qPrintable(focused->objectName()));
            if (!shots.isEmpty() && step < 4) {
                window->grab().save(
                    QDir(shots).filePath(QStringLiteral("focus-%1.png").arg(step + 1)));
            }
        }
        QCOMPARE(QApplication::focusWidget(), start);
        QVERIFY2(stops.size() >= 20, qPrintable(stops.join(QLatin1Char(' '))));
    }

    void proposedFileName() {
        auto window = openWindow();
        MessageLog log;
        DialogScript script;
        window->showIdentification(QStringLiteral("004217"), std::nullopt);
        QString proposed;
        script.then([&](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            if (!files->selectedFiles().isEmpty())
                proposed = QFileInfo(files->selectedFiles().constFirst()).fileName();
        });
        window->form()->mnuSaveFile->trigger();
        QCOMPARE(script.runs(), 1);
        QCOMPARE(proposed,
                 QStringLiteral("004217_%1.zrs").arg(QDate::currentDate().toString(Qt::ISODate)));
    }

    void calcButtonSaysWhatItProposes() {
        auto window = openWindow();
        showBlock(*window, 0x0108, currentBlock());
        QVERIFY(window->form()->btnCalcWaitPrice->isVisible());
        QVERIFY(
            window->form()->btnCalcWaitPrice->toolTip().contains(QStringLiteral("цену простоя")));
    }
};

QTEST_MAIN(TestWindowKeyboard)
#include "tst_windowkeyboard.moc"
