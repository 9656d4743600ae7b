// Fault drills around the technician's dialogs: a password change whose answer is lost
// or wrong, and a taximeter that goes away while a dialog or a question is open.
// See drill_fixture.h for the rig and what every drill checks.
#include <QMessageBox>
#include <QtTest>

#include "drill_fixture.h"
#include "ui/devicecontroller.h"

using namespace zr58;
using namespace zr58::test;

class TestPasswordDrills : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useRussianNumbers(); }

    // An empty new password takes the protection off: asked first, told as such. "Нет"
    // sends nothing; "Да" leaves a taximeter that asks no password at the next login.
    void emptyNewPasswordAsksFirst_data() {
        QTest::addColumn<bool>("agree");
        QTest::newRow("Нет: nothing sent") << false;
        QTest::newRow("Да: Пароль снят") << true;
    }
    void emptyNewPasswordAsksFirst() {
        QFETCH(bool, agree);
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        rig.script.then(Login(QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        Answers answers;
        answers.replies << (agree ? QMessageBox::Yes : QMessageBox::No);
        rig.script.then(newPassword(QStringLiteral("secret"), QString()));
        rig.taximeter.clearReceived();
        rig.form()->btnChangePassword->click();
        QCOMPARE(answers.questions, QStringList{QStringLiteral("Снять пароль с таксометра?")});
        if (!agree) {
            QVERIFY(answers.boxes.isEmpty());
            QCOMPARE(rig.taximeter.memory().region(Regions::password),
                     code(QStringLiteral("secret")));
            return;
        }
        QCOMPARE(answers.texts(), QStringList{QStringLiteral("Пароль снят")});
        QCOMPARE(answers.boxes.first().caption, QStringLiteral("Изменение пароля"));
        QCOMPARE(answers.boxes.first().icon, MessageIcon::Information);
        QCOMPARE(rig.taximeter.memory().region(Regions::password), code(QString()));
        QVERIFY(!rig.taximeter.passwordSet());
    }

    // Silent while the password changes: before the read nothing is written; after the
    // write only the read-back is lost, so the taximeter holds the new password while
    // the window keeps the old code. Either way the next login takes the password the
    // taximeter really holds.
    void silentDuringPasswordChange_data() {
        QTest::addColumn<int>("answered");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("held");
        QTest::newRow("at the read")
            << 0 << QStringLiteral("Устройство не отвечает") << QStringLiteral("secret");
        QTest::newRow("at the read-back")
            << 1 << QStringLiteral("Ошибка записи") << QStringLiteral("fresh");
    }
    void silentDuringPasswordChange() {
        QFETCH(int, answered);
        QFETCH(QString, message);
        QFETCH(QString, held);
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        rig.script.then(Login(QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.script.then(newPassword(QStringLiteral("secret"), QStringLiteral("fresh")));
        rig.taximeter.stopAnsweringAfter(answered);
        rig.form()->btnChangePassword->click();
        QCOMPARE(rig.boxes.texts(), QStringList{message});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Изменение пароля"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.taximeter.memory().region(Regions::password), code(held));
        QCOMPARE(rig.window->settings().region(Regions::password), code(QStringLiteral("secret")));

        QVERIFY(rig.waitReset());
        rig.script.then(Login(held));
        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.script.runs(), 3);
        QCOMPARE(rig.window->settings().region(Regions::password), code(held));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // A corrupted read-back of the password write: the taximeter took the new code,
    // the window keeps the old one, and after a reboot the new password logs in.
    void corruptReadBackOfPasswordChange() {
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        rig.script.then(Login(QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        rig.script.then(newPassword(QStringLiteral("secret"), QStringLiteral("fresh")));
        rig.taximeter.corruptNextReadBack();
        rig.form()->btnChangePassword->click();
        QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Ошибка записи")});
        QCOMPARE(rig.taximeter.memory().region(Regions::password), code(QStringLiteral("fresh")));
        QCOMPARE(rig.window->settings().region(Regions::password), code(QStringLiteral("secret")));
        QVERIFY(rig.link().deviceReady());

        rig.script.then(Login(QStringLiteral("fresh")));
        rig.taximeter.reboot();
        QVERIFY(rig.waitReset());
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.window->settings().region(Regions::password), code(QStringLiteral("fresh")));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        QCOMPARE(rig.boxes.records.size(), 1);
        rig.checkFilesIntact();
    }

    // The taximeter goes away while the dialog "Изменение пароля" is open: "Принять" still
    // gets an answer, and nothing is sent.
    void linkLostWhilePasswordDialogOpen() {
        sim::Options options;
        options.password = QStringLiteral("secret");
        DrillRig rig(options);
        rig.script.then(Login(QStringLiteral("secret")));
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        bool gone = false;
        rig.script.then([&](QDialog* dialog) {
            rig.taximeter.stopAnsweringAfter(0);
            gone = rig.waitReset();  // the probe fails while the dialog is open
            newPassword(QStringLiteral("secret"), QStringLiteral("fresh"))(dialog);
        });
        const int writes = rig.taximeter.writeCount();
        rig.form()->btnChangePassword->click();
        QVERIFY(gone);
        QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Устройство не отвечает")});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Изменение пароля"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.taximeter.writeCount(), writes);
        QCOMPARE(rig.taximeter.memory().region(Regions::password), code(QStringLiteral("secret")));

        rig.script.then(Login(QStringLiteral("secret")));
        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }

    // The taximeter goes away while the counter-reset question is open: "Да" still gets
    // an answer, and the counters stay as they were.
    void linkLostWhileCounterQuestionOpen() {
        DrillRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.waitReadies(1));
        const QByteArray counters = rig.window->settings().region(Regions::Counter);
        const QString shownCount = rig.form()->editFiscCntCount->text();
        bool gone = false;
        setMessageInterceptor([&](const MessageRecord& record) {
            if (record.icon == MessageIcon::Question) {
                rig.taximeter.stopAnsweringAfter(0);
                gone = rig.waitReset();  // the probe fails while the question is open
                return int(QMessageBox::Yes);
            }
            rig.boxes.records << record;
            return int(QMessageBox::Ok);
        });
        const int writes = rig.taximeter.writeCount();
        rig.form()->Button1->click();
        QVERIFY(gone);
        QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Устройство не отвечает")});
        QCOMPARE(rig.boxes.records[0].caption, QStringLiteral("Сброс счетчиков"));
        QCOMPARE(rig.boxes.records[0].icon, MessageIcon::Error);
        QCOMPARE(rig.taximeter.writeCount(), writes);
        QCOMPARE(rig.window->settings().region(Regions::Counter), counters);
        QCOMPARE(rig.form()->editFiscCntCount->text(), shownCount);

        rig.taximeter.stopAnsweringAfter(sim::kNoLimit);
        QVERIFY(rig.waitReadies(2));
        QCOMPARE(rig.shownBytes(), rig.deviceBytes());
        rig.checkFilesIntact();
    }
};

QTEST_MAIN(TestPasswordDrills)
#include "tst_passworddrills.moc"
