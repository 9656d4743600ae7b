// The line-noise drill: one bit of the bring-up's first reading flipped, at every byte of
// the memory (0-75) and of the identification, under every command that writes (write,
// set, restore, batch). Each run either leaves the memory exactly as the same run without
// the flip does, or fails and leaves it untouched. zr58ctl and zr58-sim run as the real
// programs, several pairs at once, the simulator answering at once.

#include <QtTest>
#include <memory>
#include <vector>

#include "core/settingsblock.h"
#include "ctl_fixture.h"
#include "storage/settingshistory.h"

using namespace zr58;
using namespace zr58::test;

namespace {

constexpr int kPairs = 8;  // pairs of zr58ctl and zr58-sim running at once
const QString kSerial = QStringLiteral("580123");

enum class Command { Write, Set, Restore, Batch };

struct Drill {
    Command command = Command::Write;
    QString flip;  // --flip of the simulator; empty: the run without a fault
    QString name;
};

QString commandName(Command command) {
    switch (command) {
        case Command::Write:
            return QStringLiteral("write");
        case Command::Set:
            return QStringLiteral("set");
        case Command::Restore:
            return QStringLiteral("restore");
        case Command::Batch:
            break;
    }
    return QStringLiteral("batch");
}

// What the taximeter holds before and what the write and restore bring.
SettingsBlock changed(SettingsBlock block) {
    block.setU8(Field::NightStartHour, 21);
    block.setU16(Field::WaitPrice, 45);
    return block;
}

// The bring-up's first reading: bytes 0-62 in the first memory read, 63-75 in the
// second (after the identification), the identification in the first of its kind.
QString flipAt(bool ident, int offset) {
    const int bit = offset % 8;
    if (ident) return QStringLiteral("ident1:%1:%2").arg(offset).arg(bit);
    if (offset < kPlainBytes) return QStringLiteral("read1:%1:%2").arg(offset).arg(bit);
    return QStringLiteral("read2:%1:%2").arg(offset - kPlainBytes).arg(bit);
}

}  // namespace

class TestCtlDrills : public QObject {
    Q_OBJECT
private:
    // One pair: its scratch folder, its simulator and the entry restore writes back.
    struct Pair {
        std::unique_ptr<CtlFixture> fixture = std::make_unique<CtlFixture>();
        QString entry;
        QProcess ctl;
        Drill drill;
    };

    std::vector<std::unique_ptr<Pair>> m_pairs;
    SettingsBlock m_start;
    QHash<int, SettingsBlock> m_expected;  // by command: what a run without a fault leaves

    QStringList arguments(Pair& pair) const {
        CtlFixture& f = *pair.fixture;
        const QString file = f.path(QStringLiteral("line.zrs"));
        switch (pair.drill.command) {
            case Command::Write:
                return QStringList{"write", file} << f.portOptions();
            case Command::Set:
                return QStringList{"set", "night_start_hour=21", "wait_price=4,5"}
                       << f.portOptions();
            case Command::Restore:
                return QStringList{"restore", pair.entry} << f.portOptions();
            case Command::Batch:
                break;
        }
        return QStringList{"batch",   file, "--report", f.path(QStringLiteral("report.csv")),
                           "--count", "1"}
               << f.portOptions();
    }

    bool startDrill(Pair& pair, const Drill& drill) {
        pair.drill = drill;
        SimSetup setup;
        setup.serial = kSerial;
        setup.memory = m_start;
        if (!drill.flip.isEmpty()) setup.extra = QStringList{"--flip", drill.flip};
        QFile::remove(pair.fixture->path(QStringLiteral("report.csv")));
        return pair.fixture->startSim(setup) && pair.fixture->start(pair.ctl, arguments(pair));
    }

    // Runs the drills, kPairs at a time; a failure names the drill.
    void runAll(const QList<Drill>& drills) {
        for (qsizetype first = 0; first < drills.size(); first += kPairs) {
            const qsizetype count = std::min<qsizetype>(kPairs, drills.size() - first);
            for (qsizetype i = 0; i < count; ++i) {
                QVERIFY2(startDrill(*m_pairs[i], drills[first + i]),
                         qPrintable(drills[first + i].name));
            }
            for (qsizetype i = 0; i < count; ++i) {
                check(*m_pairs[i]);
                if (QTest::currentTestFailed()) return;
            }
        }
    }

    void check(Pair& pair) {
        CtlFixture& f = *pair.fixture;
        const CtlRun run = CtlFixture::finish(pair.ctl);
        QVERIFY(f.stopSim());
        const QString what = pair.drill.name + QStringLiteral(": ") + run.describe();
        QVERIFY2(run.finished && run.exitStatus == QProcess::NormalExit, qPrintable(what));
        const std::optional<SettingsBlock> held = f.memory();
        QVERIFY2(held, qPrintable(what));
        const int command = int(pair.drill.command);
        if (pair.drill.flip.isEmpty()) {
            QVERIFY2(run.exitCode == 0, qPrintable(what));
            QVERIFY2(*held != m_start, qPrintable(what));
            m_expected.insert(command, *held);
            return;
        }
        if (run.exitCode == 0) {
            QVERIFY2(f.memoryIs(m_expected.value(command)), qPrintable(what));
            if (pair.drill.command == Command::Batch) {
                const QByteArray report = f.readFile(QStringLiteral("report.csv"));
                QVERIFY2(report.contains("," + kSerial.toUtf8() + ",4.1,written"),
                         qPrintable(what + QString::fromUtf8(report)));
            }
        } else {
            QVERIFY2(f.memoryIs(m_start), qPrintable(what));
        }
    }

private Q_SLOTS:
    void initTestCase() {
        for (int i = 0; i < kPairs; ++i) {
            auto pair = std::make_unique<Pair>();
            CtlFixture& f = *pair->fixture;
            QVERIFY(f.isValid());
            SimSetup setup;
            setup.serial = kSerial;
            if (i == 0) m_start = defaultSimMemory(setup);
            f.writeSettingsFile(QStringLiteral("line.zrs"), changed(m_start), 0x0401);
            // The entry restore brings back: a read of the taximeter holding the changes.
            setup.memory = changed(m_start);
            QVERIFY2(f.startSim(setup), qPrintable(f.simErrors()));
            const CtlRun read = f.run(QStringList{"read"} << f.portOptions());
            QVERIFY2(read.endedWith(0), qPrintable(read.describe()));
            QVERIFY(f.stopSim());
            const QList<HistoryEntry> entries = SettingsHistory(f.historyRoot()).entries(kSerial);
            QCOMPARE(entries.size(), 1);
            pair->entry = SettingsHistory::entryId(entries.first());
            m_pairs.push_back(std::move(pair));
        }
        QList<Drill> faultFree;
        for (Command command : {Command::Write, Command::Set, Command::Restore, Command::Batch}) {
            faultFree.append({command, QString(), commandName(command)});
        }
        runAll(faultFree);
    }

    void oneFlippedBit_data() {
        QTest::addColumn<int>("command");
        for (Command command : {Command::Write, Command::Set, Command::Restore, Command::Batch}) {
            QTest::newRow(qPrintable(commandName(command))) << int(command);
        }
    }
    // Every byte of the memory and of the identification, one bit flipped at a time.
    void oneFlippedBit() {
        QFETCH(int, command);
        QVERIFY(m_expected.contains(command));
        QList<Drill> drills;
        for (int offset = 0; offset < kDeviceBytes; ++offset) {
            const QString flip = flipAt(false, offset);
            drills.append({Command(command), flip, QStringLiteral("memory byte %1").arg(offset)});
        }
        for (int offset = 0; offset < 8; ++offset) {
            drills.append({Command(command), flipAt(true, offset),
                           QStringLiteral("identification byte %1").arg(offset)});
        }
        runAll(drills);
    }
};

QTEST_GUILESS_MAIN(TestCtlDrills)
#include "tst_ctldrills.moc"
