// Which cables a line with --ports all starts: each cable found once, also when it is
// found again after it went away and came back, and new ones as they come.
#include <QTest>

#include "ctl/batch.h"

using namespace zr58::ctl;

class CtlCableRosterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cablesStartedOnce_data() {
        QTest::addColumn<QList<QStringList>>("searches");  // what each search found
        QTest::addColumn<QList<QStringList>>("started");   // what each search started
        QTest::newRow("nothing yet, then two")
            << QList<QStringList>{{}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}}
            << QList<QStringList>{{}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}};
        QTest::newRow("one plugged in later")
            << QList<QStringList>{{"/dev/ttyUSB0"}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}}
            << QList<QStringList>{{"/dev/ttyUSB0"}, {"/dev/ttyUSB1"}};
        QTest::newRow("unplugged and back keeps its run")
            << QList<QStringList>{{"COM3", "COM4"}, {"COM4"}, {"COM3", "COM4"}}
            << QList<QStringList>{{"COM3", "COM4"}, {}, {}};
    }
    void cablesStartedOnce() {
        QFETCH(QList<QStringList>, searches);
        QFETCH(QList<QStringList>, started);
        CableRoster roster;
        for (qsizetype i = 0; i < searches.size(); ++i) {
            QCOMPARE(roster.newCables(searches[i]), started[i]);
        }
    }
};

QTEST_GUILESS_MAIN(CtlCableRosterTest)
#include "tst_ctlcableroster.moc"
