// zr58ctl and settings files of another firmware generation, as real processes: convert
// writes the carried file and its report, write --convert reports then writes exactly the
// carried values, diff compares through the conversion, show names the firmware it took,
// and a file cut anywhere is refused with status 3.

#include <QFile>
#include <QJsonArray>
#include <QtTest>
#include <memory>

#include "core/settingsfile.h"
#include "ctl_fixture.h"

using namespace zr58;
using namespace zr58::test;

namespace {

// Saved by a 1.1 taximeter: 5000 impulses, 20 km/h, town 20 and out of town 30 per km,
// wait 3 per minute in whole units, the pull-up resistor on.
QByteArray fileOfFirmware11() {
    SettingsBlock block;
    SetImpulsesPerKm(block, 5000);
    block.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(5000, 20));
    block.setU16(Field::WaitPrice, 3);
    block.setU16(Field::BasePrice, 20);
    block.setU16(Field::TimePrice, 30);
    block.setU16(Field::BoardingWord, kPullUpBit);
    return encodeSettingsFile(block, 0x0101);
}

// A 4.1 taximeter's memory after fileOfFirmware11() was carried into it: the impulses, the
// speed, the wait price in tenths and the pull-up resistor; the rest as it was.
SettingsBlock carriedOnto(SettingsBlock memory) {
    SetImpulsesPerKm(memory, 5000);
    memory.setU16(Field::WaitSpeedCode, WaitSpeedCodeFor(5000, 20));
    memory.setU16(Field::WaitPrice, 30);
    memory.setU16(Field::BoardingWord, memory.u16(Field::BoardingWord) | kPullUpBit);
    return memory;
}

QStringList keysOf(const QJsonArray& fields) {
    QStringList keys;
    for (const QJsonValue& field : fields) keys << field.toObject().value("key").toString();
    return keys;
}

QJsonObject fieldOf(const QJsonArray& fields, const QString& key) {
    for (const QJsonValue& field : fields) {
        if (field.toObject().value("key").toString() == key) return field.toObject();
    }
    return {};
}

}  // namespace

class TestCtlConvert : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<CtlFixture> f;

private Q_SLOTS:
    void init() {
        f = std::make_unique<CtlFixture>();
        QVERIFY(f->isValid());
    }
    void cleanup() { f.reset(); }

    // The 1.1 file onto 4.1: the wait price keeps its roubles, the legacy prices per km are
    // left out, and the written file shows the carried values under 4.1.
    // The file being carried is never written over (it is the only copy of the old
    // generation's settings); a link to it is the same file.
    void convertOntoItselfIsRefused() {
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        QVERIFY(QFile::link(in, f->path(QStringLiteral("link.zrs"))));
        for (const QString& out : {in, f->path(QStringLiteral("link.zrs"))}) {
            const CtlRun run = f->run({"convert", in, "--to", "4.1", "-o", out});
            QVERIFY2(run.endedWith(3), qPrintable(run.describe()));
            QVERIFY2(run.errText().contains(QStringLiteral("другой файл")),
                     qPrintable(run.describe()));
            QCOMPARE(f->readFile(QStringLiteral("f11.zrs")), fileOfFirmware11());
        }
    }

    void convertWritesTheCarriedFile() {
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        const QString out = f->path(QStringLiteral("f41.zrs"));
        const CtlRun run =
            f->run({"convert", in, "--firmware", "1.1", "--to", "4.1", "-o", out, "--json"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QString error;
        const std::optional<QJsonObject> report = jsonObjectOf(run.out, &error);
        QVERIFY2(report, qPrintable(error + run.describe()));
        QCOMPARE(report->value("from").toString(), QStringLiteral("1.1"));
        QCOMPARE(report->value("to").toString(), QStringLiteral("4.1"));
        QCOMPARE(report->value("from_assumed").toBool(), false);
        const QJsonArray leftOut = report->value("left_out").toArray();
        QCOMPARE(keysOf(leftOut), (QStringList{"price_town", "price_out_of_town"}));
        const QJsonObject wait = fieldOf(report->value("carried").toArray(), "wait_price");
        QCOMPARE(wait.value("before").toString(), QStringLiteral("3"));
        // In the decimal mark of the program's locale.
        QCOMPARE(wait.value("after").toString().replace(',', '.'), QStringLiteral("3.0"));
        QVERIFY(keysOf(report->value("kept").toArray()).contains("travel_point_1"));

        const QByteArray written = f->readFile(QStringLiteral("f41.zrs"));
        QCOMPARE(written.size(), 53);
        QVERIFY(written.startsWith("ZR3"));
        const CtlRun shown = f->run({"show", out, "--json"});
        QVERIFY2(shown.endedWith(0), qPrintable(shown.describe()));
        const QJsonObject settings =
            jsonObjectOf(shown.out, &error).value_or(QJsonObject()).value("settings").toObject();
        QCOMPARE(settings.value("wait_price").toDouble(), 3.0);
        QCOMPARE(settings.value("impulses_per_km").toDouble(), 5000.0);
        QCOMPARE(settings.value("wait_speed").toDouble(), 20.0);
        QCOMPARE(settings.value("pullup_resistor").toBool(), true);

        // For people: the same report, line by line.
        const CtlRun text = f->run({"convert", in, "--firmware", "1.1", "--to", "4.1", "-o", out});
        QVERIFY2(text.endedWith(0), qPrintable(text.describe()));
        QVERIFY2(text.outText().contains(
                     QRegularExpression(QStringLiteral("Цена простоя: 3 → 3[,.]0 руб\\./мин\\."))),
                 qPrintable(text.describe()));
        QVERIFY2(text.outText().contains(QStringLiteral("Не переносятся:")),
                 qPrintable(text.describe()));
    }

    // "-o -": standard output carries the carried file alone, the report goes to
    // standard error.
    void convertToStandardOutput() {
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        const QString out = f->path(QStringLiteral("f41.zrs"));
        const CtlRun file = f->run({"convert", in, "--firmware", "1.1", "--to", "4.1", "-o", out});
        QVERIFY2(file.endedWith(0), qPrintable(file.describe()));
        const CtlRun piped = f->run({"convert", in, "--firmware", "1.1", "--to", "4.1", "-o", "-"});
        QVERIFY2(piped.endedWith(0), qPrintable(piped.describe()));
        QCOMPARE(piped.out, f->readFile(QStringLiteral("f41.zrs")));
        QVERIFY2(piped.errText().contains(QStringLiteral("Не переносятся:")),
                 qPrintable(piped.describe()));
    }

    // A file keeps its generation only: show says which firmware it took, --firmware
    // another one of the same generation, and refuses one of another generation.
    void showNamesTheFirmwareItTook_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("assumed");
        QTest::addColumn<double>("wait");
        QTest::newRow("assumed 1.8: halves") << QStringList{} << 0 << "1.8" << true << 1.5;
        QTest::newRow("named 1.1: whole units")
            << QStringList{"--firmware", "1.1"} << 0 << "1.1" << false << 3.0;
        QTest::newRow("named 4.1: another generation")
            << QStringList{"--firmware", "4.1"} << 3 << "" << false << 0.0;
    }
    void showNamesTheFirmwareItTook() {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, firmware);
        QFETCH(bool, assumed);
        QFETCH(double, wait);
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        const CtlRun json = f->run(QStringList{"show", in, "--json"} + options);
        QVERIFY2(json.endedWith(status), qPrintable(json.describe()));
        const CtlRun text = f->run(QStringList{"show", in} + options);
        QVERIFY2(text.endedWith(status), qPrintable(text.describe()));
        if (status != 0) {
            QVERIFY2(text.errText().contains(QStringLiteral("другого поколения")),
                     qPrintable(text.describe()));
            return;
        }
        QString error;
        const QJsonObject object = jsonObjectOf(json.out, &error).value_or(QJsonObject());
        QCOMPARE(object.value("firmware").toString(), firmware);
        QCOMPARE(object.value("firmware_assumed").toBool(), assumed);
        QCOMPARE(object.value("settings").toObject().value("wait_price").toDouble(), wait);
        QCOMPARE(text.outText().contains(QStringLiteral("предположена")), assumed);
    }

    // Without --convert a file of another generation is refused as before; with it, the
    // report comes first and the taximeter receives exactly the carried values.
    void writeConvertWritesTheCarriedValues() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        const CtlRun refused = f->run(QStringList{"write", in} << f->portOptions());
        QVERIFY2(refused.endedWith(3), qPrintable(refused.describe()));
        QVERIFY(f->memoryIs(f->startMemory()));

        const CtlRun run =
            f->run(QStringList{"write", in, "--convert", "--firmware", "1.1"} << f->portOptions());
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        const QString out = run.outText();
        const qsizetype report = out.indexOf(QStringLiteral("Перенос настроек с прошивки 1.1"));
        QVERIFY2(report >= 0, qPrintable(run.describe()));
        QVERIFY2(out.indexOf(QStringLiteral("Изменено:")) > report, qPrintable(run.describe()));
        QVERIFY(f->memoryIs(carriedOnto(f->startMemory())));
    }

    // The line takes --convert as write does: each taximeter gets the carried values.
    void batchConvertWritesTheCarriedValues() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        const QString report = f->path(QStringLiteral("report.csv"));
        const CtlRun run = f->run({"batch", in, "--report", report, "--count", "1", "--convert",
                                   "--firmware", "1.1", "--port", f->link(), "--timeout", "60"});
        QVERIFY2(run.endedWith(0), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("Перенос настроек с прошивки 1.1")),
                 qPrintable(run.describe()));
        QVERIFY(f->memoryIs(carriedOnto(f->startMemory())));
    }

    // diff compares a file of another generation as it would be carried, and says so.
    void diffAcrossGenerations() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        const CtlRun run = f->run(QStringList{"diff", in, "--firmware", "1.1"} << f->portOptions());
        QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("через перенос настроек")),
                 qPrintable(run.describe()));
        QVERIFY2(run.changeLines().filter(QStringLiteral("Цена простоя:")).size() == 1,
                 qPrintable(run.describe()));
        QVERIFY2(run.outText().contains(QStringLiteral("Цены, город: 20 руб./км")),
                 qPrintable(run.describe()));
        QVERIFY(f->memoryIs(f->startMemory()));
    }

    // A file of another generation whose carried fields are the taximeter's but which holds
    // fields the taximeter cannot: status 1, and the first line says why, never that
    // nothing differs.
    void diffNamesWhatIsNotCarried() {
        QVERIFY2(f->startSim(), qPrintable(f->simErrors()));
        const QString held =
            f->writeSettingsFile(QStringLiteral("held.zrs"), f->startMemory(), 0x0401);
        const QString old = f->path(QStringLiteral("f11.zrs"));
        const CtlRun convert = f->run({"convert", held, "--to", "1.1", "-o", old});
        QVERIFY2(convert.endedWith(0), qPrintable(convert.describe()));
        const CtlRun run =
            f->run(QStringList{"diff", old, "--firmware", "1.1"} << f->portOptions());
        QVERIFY2(run.endedWith(1), qPrintable(run.describe()));
        QVERIFY2(run.outLines().value(0).startsWith(QStringLiteral("Не переносятся: Цены, город")),
                 qPrintable(run.describe()));
        QVERIFY2(!run.outText().contains(QStringLiteral("Различий нет")),
                 qPrintable(run.describe()));
        QVERIFY2(run.changeLines().isEmpty(), qPrintable(run.describe()));
    }

    // A file cut anywhere after its header is damaged: status 3 from show and convert,
    // and nothing is written.
    void cutFileRefused_data() {
        QTest::addColumn<QByteArray>("content");
        for (const uint16_t fw : {uint16_t(0x0101), uint16_t(0x0206), uint16_t(0x0401)}) {
            SimSetup setup;
            setup.firmware = FirmwareVersionText(fw);
            const QByteArray whole = encodeSettingsFile(defaultSimMemory(setup), fw);
            for (int length = 3; length < whole.size(); ++length)
                QTest::addRow("%s, %d of %d", qPrintable(setup.firmware), length, int(whole.size()))
                    << whole.left(length);
        }
    }
    void cutFileRefused() {
        QFETCH(QByteArray, content);
        const QString in = f->writeFile(QStringLiteral("cut.zrs"), content);
        const CtlRun show = f->run({"show", in});
        QVERIFY2(show.endedWith(3), qPrintable(show.describe()));
        QVERIFY2(show.errText().contains(QStringLiteral("обрезан")), qPrintable(show.describe()));
        const QString out = f->path(QStringLiteral("out.zrs"));
        const CtlRun convert = f->run({"convert", in, "--to", "2.6", "-o", out});
        QVERIFY2(convert.endedWith(3), qPrintable(convert.describe()));
        QVERIFY(!QFile::exists(out));
    }

    void convertStatuses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::newRow("no --to") << QStringList{"convert", "@IN", "-o", "@DIR/o.zrs"} << 2;
        QTest::newRow("no -o") << QStringList{"convert", "@IN", "--to", "4.1"} << 2;
        QTest::newRow("bad --to") << QStringList{"convert", "@IN", "--to", "4", "-o", "@DIR/o.zrs"}
                                  << 2;
        QTest::newRow("--convert with read") << QStringList{"read", "--convert"} << 2;
        QTest::newRow("missing file")
            << QStringList{"convert", "@DIR/none.zrs", "--to", "4.1", "-o", "@DIR/o.zrs"} << 3;
        QTest::newRow("output is a folder")
            << QStringList{"convert", "@IN", "--to", "4.1", "-o", "@DIR"} << 3;
        QTest::newRow("JSON and the file both on standard output")
            << QStringList{"convert", "@IN", "--to", "4.1", "-o", "-", "--json"} << 2;
    }
    void convertStatuses() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        const QString in = f->writeFile(QStringLiteral("f11.zrs"), fileOfFirmware11());
        arguments.replaceInStrings(QStringLiteral("@IN"), in);
        arguments.replaceInStrings(QStringLiteral("@DIR"), f->dir());
        const CtlRun run = f->run(arguments);
        QVERIFY2(run.endedWith(status), qPrintable(run.describe()));
        QVERIFY2(!run.errText().trimmed().isEmpty(), "a message says why");
    }
};

QTEST_GUILESS_MAIN(TestCtlConvert)
#include "tst_ctlconvert.moc"
