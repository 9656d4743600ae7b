// The preferences file: written at first start, read at the next, its exact text, bad
// values reported and read as 0, files written by the Windows profile functions, write
// failures, and the choice of its folder.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "storage/preferencesfile.h"
#include "storage/recentfiles.h"

using namespace zr58;

// Runs the preferences file through whole cycles in a temporary folder: raw bytes are put in
// place, SyncPreferences or PreferencesFile reads or rewrites them, and the resulting bytes and
// values are compared. The bool passed to SyncPreferences is the switch: with false an existing
// file is only read, with true it is written as at a close. Where a result has to be read as the
// next run would see it, copyToNewFolder first moves it to another path. The metatype declarations
// let the data functions carry these types as table columns.
Q_DECLARE_METATYPE(zr58::Preferences)
Q_DECLARE_METATYPE(QList<zr58::BadPreference>)

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a missing file
// shows up only because the expected bytes are not empty.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opened without the Text flag, so the line ends in the bytes reach the disk unchanged on Windows
// too. WriteOnly drops earlier content, and a short write counts as a failure.
bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A new file ends its lines the platform's way: CR LF on Windows, as its profile
// functions and editors write them.
QByteArray expectedText(const Preferences& p, const QStringList& recent) {
    // Keys stand in the order a new file gets them. No history_dir line is expected here, since an
    // empty history folder adds no key.
    QByteArray text = "[settings]\ncnt_mode=" + QByteArray::number(p.cntMode) +
                      "\nlang=" + QByteArray::number(p.lang) +
                      "\nis_ones=" + QByteArray::number(p.isOnes) + "\n\n[recent]\n";
    // The seven keys are written even when the list is shorter: value() gives an empty string past
    // the end, so one path yields "1=/d/a.zrs" and then "2=" to "7=".
    for (int k = 1; k <= 7; ++k)
        text += QByteArray::number(k) + "=" + recent.value(k - 1).toUtf8() + "\n";
#ifdef Q_OS_WIN
    // Done once at the end, while the text holds only bare LF, so no CR is doubled.
    text.replace("\n", "\r\n");
#endif
    return text;
}

// UTF-16 little-endian with its byte-order mark, unit by unit: what the Windows profile
// functions write to a file that started that way.
QByteArray utf16LEWithMark(const char16_t* text) {
    // The length is given because the two bytes are data, not a text to be measured.
    QByteArray bytes("\xFF\xFE", 2);
    // Stops at the first zero unit, so the text cannot hold one itself. The low byte goes first:
    // И, U+0418, becomes 18 04.
    for (const char16_t* c = text; *c; ++c) {
        bytes.append(char(*c & 0xFF));
        bytes.append(char(*c >> 8));
    }
    return bytes;
}

// Preferences as the Windows program leaves them: CR LF, Cyrillic paths, a section of
// its own.
constexpr char16_t kWindowsText[] =
    u"[settings]\r\ncnt_mode=1\r\nlang=1\r\nis_ones=1\r\n[recent]\r\n"
    u"1=C:\\Users\\Иван\\Тарифы\\город.zrs\r\n2=D:\\ZR-58\\Загород №2.zrs\r\n"
    u"3=\r\n4=\r\n5=\r\n6=\r\n7=\r\n[window]\r\nleft=100\r\n";
// The same text as kWindowsText in UTF-8, without a mark. The 2 after the № is spelled \x32
// because a plain digit would be taken into the hex escape before it.
const QByteArray kWindowsUtf8(
    "[settings]\r\ncnt_mode=1\r\nlang=1\r\nis_ones=1\r\n[recent]\r\n1=C:\\Users\\\xd0\x98"
    "\xd0\xb2\xd0\xb0\xd0\xbd\\\xd0\xa2\xd0\xb0\xd1\x80\xd0\xb8\xd1\x84\xd1\x8b\\\xd0\xb3\xd0"
    "\xbe\xd1\x80\xd0\xbe\xd0\xb4.zrs\r\n2=D:\\ZR-58\\\xd0\x97\xd0\xb0\xd0\xb3\xd0\xbe\xd1\x80"
    "\xd0\xbe\xd0\xb4 \xe2\x84\x96\x32.zrs\r\n3=\r\n4=\r\n5=\r\n6=\r\n7=\r\n[window]\r\n"
    "left=100\r\n");
// The same text with one byte for each Cyrillic letter. These bytes are not valid UTF-8: C8
// announces a following byte from 80 to BF, but E2 comes next.
const QByteArray kWindows1251(
    "[settings]\r\ncnt_mode=1\r\nlang=1\r\nis_ones=1\r\n[recent]\r\n1=C:\\Users\\\xc8\xe2"
    "\xe0\xed\\\xd2\xe0\xf0\xe8\xf4\xfb\\\xe3\xee\xf0\xee\xe4.zrs\r\n2=D:\\ZR-58\\\xc7\xe0"
    "\xe3\xee\xf0\xee\xe4 \xb9\x32.zrs\r\n3=\r\n4=\r\n5=\r\n6=\r\n7=\r\n[window]\r\nleft=100\r\n");

// What a close writes over kWindowsText: the window's values and recent list
// (top first: /d/日本.zrs, /home/иван/ночь.zrs, C:\Users\Иван\Тарифы\город.zrs).
constexpr char16_t kRewrittenText[] =
    u"[settings]\r\ncnt_mode=0\r\nlang=2\r\nis_ones=0\r\n[recent]\r\n1=/d/日本.zrs\r\n"
    u"2=/home/иван/ночь.zrs\r\n3=C:\\Users\\Иван\\Тарифы\\город.zrs\r\n4=\r\n5=\r\n6=\r\n"
    u"7=\r\n[window]\r\nleft=100\r\n";
// Windows-1251 has no form for 日本: that path is left out.
const QByteArray kRewritten1251(
    "[settings]\r\ncnt_mode=0\r\nlang=2\r\nis_ones=0\r\n[recent]\r\n1=/home/\xe8\xe2\xe0"
    "\xed/\xed\xee\xf7\xfc.zrs\r\n2=C:\\Users\\\xc8\xe2\xe0\xed\\\xd2\xe0\xf0\xe8\xf4\xfb\\"
    "\xe3\xee\xf0\xee\xe4.zrs\r\n3=\r\n4=\r\n5=\r\n6=\r\n7=\r\n[window]\r\nleft=100\r\n");

// What the sample texts above must read as. The empty keys 3 to 7 give no entries, so the list has
// two paths and not seven.
const Preferences kWindowsPreferences{1,
                                      1,
                                      1,
                                      {QStringLiteral(u"C:\\Users\\Иван\\Тарифы\\город.zrs"),
                                       QStringLiteral(u"D:\\ZR-58\\Загород №2.zrs")}};

// Keeps the order of the entries, top of the list first, which is also the order of the numbered
// keys.
QStringList pathsOf(const RecentFiles& recent) {
    QStringList paths;
    for (const RecentEntry& entry : recent.entries()) paths.append(entry.path);
    return paths;
}

}  // namespace

namespace zr58 {
// For QCOMPARE failure output.
char* toString(const BadPreference& bad) { return QTest::toString(bad.key + "=" + bad.value); }
}  // namespace zr58

class TestPreferencesFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Called before each test and again before each data row, so no row sees files of the one
    // before.
    void init() {
        // emplace destroys the previous QTemporaryDir first, which removes that folder with its
        // content, and then makes a new one.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void firstStartWritesEveryKey() {
        const PreferencesFile file(m_dir->path());
        // Making the object must not create the file, or the sync below would take the path of a
        // later start and only read.
        QVERIFY(!file.exists());
        Preferences window;  // the window's defaults
        RecentFiles recent;

        const SyncOutcome outcome = SyncPreferences(file, false, window, recent);

        QVERIFY(outcome.wrote);
        QVERIFY(!outcome.failed);
        QVERIFY(file.exists());
        QCOMPARE(file.path(), m_dir->filePath("zr-58e_st.ini"));
        QCOMPARE(readAll(file.path()), expectedText(Preferences{}, {}));
        // Hidden files are listed as well, so a temporary or lock file left behind by the write
        // would fail here.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"zr-58e_st.ini"});
        QCOMPARE(window, Preferences{});
        QVERIFY(recent.entries().isEmpty());
    }

    void nextStartReadsWhatWasWritten() {
        const PreferencesFile file(m_dir->path());
        Preferences atClose{1, 2, 1, {}};
        RecentFiles before;
        // Each add goes on top, so f9 ends first and f1 last. The seven stored paths are f9 down
        // to f3, which is why the last caption below names f3 under number 7.
        for (int n = 1; n <= 9; ++n) before.add(QString("/d/f%1.zrs").arg(n));
        QVERIFY(!SyncPreferences(file, true, atClose, before).failed);
        QCOMPARE(readAll(file.path()), expectedText(atClose, before.storedPaths()));

        Preferences atStart;
        RecentFiles after;
        // The file exists in the copied folder and no write is forced, so this call takes the
        // reading path and fills the default values and the empty list.
        const SyncOutcome outcome =
            SyncPreferences(PreferencesFile(copyToNewFolder(file)), false, atStart, after);

        QVERIFY(!outcome.wrote);
        QVERIFY(!outcome.failed);
        QVERIFY(outcome.badValues.isEmpty());
        QCOMPARE(atStart.cntMode, 1);
        QCOMPARE(atStart.lang, 2);
        QCOMPARE(atStart.isOnes, 1);
        // Key 1 ends on top; the eighth and ninth entries were never stored.
        QCOMPARE(pathsOf(after), before.storedPaths());
        QCOMPARE(after.entries().size(), 7);
        QCOMPARE(after.entries().last().caption(), QString("&7 /d/f3.zrs"));
    }

    void readingLeavesTheFileAlone() {
        const PreferencesFile file(m_dir->path());
        const QByteArray text = expectedText(Preferences{0, 1, 0, {}}, {"/d/a.zrs"});
        QVERIFY(writeRaw(file.path(), text));
        // Each value differs from the one in the file, so a value that was not taken over would
        // show.
        Preferences window{1, 0, 1, {}};
        RecentFiles recent;
        recent.add("/d/other.zrs");

        QVERIFY(!SyncPreferences(file, false, window, recent).wrote);

        QCOMPARE(readAll(file.path()), text);
        QCOMPARE(window.lang, 1);
        QCOMPARE(window.cntMode, 0);
        // A path read from the file goes above those already in the list; the list is not
        // replaced.
        QCOMPARE(pathsOf(recent), (QStringList{"/d/a.zrs", "/d/other.zrs"}));
    }

    // The program's keys are changed where they stand; what it does not know is kept.
    void forceWriteRewritesAnExistingFile() {
        const PreferencesFile file(m_dir->path());
        // Sections and keys stand in an unusual order on purpose. The list has one path, so key 3
        // stays where it is but becomes empty, and the missing keys 1, 2 and 4 to 7 follow it in
        // order of number.
        QVERIFY(writeRaw(file.path(),
                         "[recent]\n3=/x.zrs\n[settings]\nis_ones=1\nlang=2\n"
                         "cnt_mode=1\nwidth=5\n[extra]\nk=v\n"));
        Preferences window{0, 1, 0, {}};
        RecentFiles recent;
        recent.add("/d/a.zrs");

        const SyncOutcome outcome = SyncPreferences(file, true, window, recent);

        QVERIFY(outcome.wrote);
        QVERIFY(!outcome.failed);
        QCOMPARE(readAll(file.path()),
                 QByteArray("[recent]\n3=\n1=/d/a.zrs\n2=\n4=\n5=\n6=\n7=\n[settings]\n"
                            "is_ones=0\nlang=1\ncnt_mode=0\nwidth=5\n[extra]\nk=v\n"));
    }

    // A write that changes one of the program's keys changes that key's line and nothing
    // else: every other line comes back byte for byte, with its own line end.
    void aWriteChangesOnlyTheKeysLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The seven keys are all present, so a write has nothing to add and the one changed digit
        // is the only difference to expect.
        const QByteArray recent = "[recent]\n1=/d/a.zrs\n2=\n3=\n4=\n5=\n6=\n7=\n";
        const QByteArray settings = "[settings]\ncnt_mode=1\nlang=1\nis_ones=1\n";
        // Builds the expected bytes from the input by turning the first lang=1 into lang=2. A row
        // must therefore hold that text with no blank or quote next to the equals sign.
        const auto row = [](const char* name, const QByteArray& before) {
            QByteArray after = before;
            // The search runs on a lower-case copy, which has the same length, so the position
            // also fits the original. With the plain settings text "ang=1" starts at 23, and 23 +
            // 4 = 27 is the digit.
            const qsizetype at = after.toLower().indexOf("ang=1") + 4;
            after[at] = '2';
            QTest::newRow(name) << before << after;
        };
        row("CR line ends", QByteArray(settings + recent).replace('\n', '\r'));
        // Written out on both sides because row() looks for adjacent bytes, while UTF-16 puts a
        // zero byte after each of these letters.
        QTest::newRow("CR line ends, UTF-16")
            << utf16LEWithMark(
                   u"[settings]\rcnt_mode=1\rlang=1\ris_ones=1\r[recent]\r1=/d/a.zrs\r"
                   u"2=\r3=\r4=\r5=\r6=\r7=\r")
            << utf16LEWithMark(
                   u"[settings]\rcnt_mode=1\rlang=2\ris_ones=1\r[recent]\r1=/d/a.zrs\r"
                   u"2=\r3=\r4=\r5=\r6=\r7=\r");
        row("section name with a slash", settings + "[Other/Sub]\nkey=value\n" + recent);
        row("comments and lines before the first section", "; written by hand\nversion two\n\n" +
                                                               settings + "; counting\n" + recent +
                                                               "; the end\n");
        // Names are matched without regard to case, but the spelling found in the file has to
        // stay.
        row("letter case",
            "[Settings]\nCnt_Mode=1\nLANG=1\nIs_Ones=1\n[RECENT]\n1=/d/a.zrs\n"
            "2=\n3=\n4=\n5=\n6=\n7=\n[Window]\nLeft=100\n");
        // The quotes and the blanks inside them belong to keys the program does not know, so they
        // must not be tidied away.
        row("quotes around other values",
            settings + "[window]\ntitle=\"  my taxi  \"\nname='x'\nempty=\"\"\n" + recent);
        row("one CRLF line among LF lines",
            "[settings]\r\ncnt_mode=1\nlang=1\nis_ones=1\n" + recent);
        // Here the changed line itself ends in a lone CR, between neighbours that end in CR LF and
        // LF.
        row("CRLF and CR among LF lines",
            "[settings]\ncnt_mode=1\r\nlang=1\ris_ones=1\n\r\n" + recent);
        // The blanks after the value stay too: "  lang=1  " becomes "  lang=2  ". Dropping the
        // last byte of the recent section leaves "7=" without a line end, and the write must not
        // add one.
        row("blanks, indentation, no line end at the end",
            "\n\n  [settings]  \n\tcnt_mode = 1\n  lang=1  \nis_ones =1\n\n\n" + recent.chopped(1));
        // Lang=5 is the same key in other letters. It must neither win at reading, where lang has
        // to be 1, nor be changed by the write.
        row("the first of two equal keys counts",
            "[settings]\ncnt_mode=1\nlang=1\nis_ones=1\nLang=5\n" + recent);
        // The lang=7 in the repeated section is neither read nor changed; the first section
        // decides.
        row("a section given twice", settings + recent + "[settings]\nwidth=5\nlang=7\n");
        // A mark read as the file's encoding leaves a second one as the text's own.
        row("a second byte-order mark, UTF-8",
            "\xEF\xBB\xBF\xEF\xBB\xBF; made by hand\n" + settings + recent);
        QTest::newRow("a second byte-order mark, UTF-16")
            << utf16LEWithMark(
                   u"\uFEFF; made by hand\r\n[settings]\r\ncnt_mode=1\r\nlang=1\r\n"
                   u"is_ones=1\r\n[recent]\r\n1=/d/a.zrs\r\n2=\r\n3=\r\n4=\r\n5=\r\n"
                   u"6=\r\n7=\r\n")
            << utf16LEWithMark(
                   u"\uFEFF; made by hand\r\n[settings]\r\ncnt_mode=1\r\nlang=2\r\n"
                   u"is_ones=1\r\n[recent]\r\n1=/d/a.zrs\r\n2=\r\n3=\r\n4=\r\n5=\r\n"
                   u"6=\r\n7=\r\n");
        // Quotes and blanks are taken off at reading, so both values read as 1. Since they do not
        // change, their lines must keep their quotes and blanks.
        row("a value in quotes", "[settings]\ncnt_mode=\"1\"\nlang=1\nis_ones= 1 \n" + recent);
    }
    void aWriteChangesOnlyTheKeysLine() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(), before));
        const PreferencesReadOutcome read = file.read();
        QVERIFY(!read.failed);
        QCOMPARE(read.badValues, QList<BadPreference>());
        // The rows differ only in form, so they must all read as the same values; the write that
        // follows then changes nothing but lang.
        QCOMPARE(read.values, (Preferences{1, 1, 1, {"/d/a.zrs"}}));
        Preferences changed = read.values;
        changed.lang = 2;

        QVERIFY(file.write(changed));

        QCOMPARE(readAll(file.path()), after);
        // Checks that the changed text is still understood, besides having the expected bytes.
        QCOMPARE(PreferencesFile(copyToNewFolder(file)).read().values, changed);
    }

    // The history folder a bench chose is kept beside the other keys, also those the
    // program does not know; going back to the usual folder leaves the key empty.
    void historyFolderKeptWithTheOtherKeys() {
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(),
                         "[settings]\ncnt_mode=1\nlang=1\nis_ones=1\nzoom=3\n"
                         "[window]\nLeft=100\n"));
        Preferences chosen = file.read().values;
        // An absent key reads as an empty folder, and that is no error.
        QCOMPARE(chosen.historyDir, QString());
        chosen.historyDir = QStringLiteral("/srv/bench share/history");
        QVERIFY(file.write(chosen));
        QCOMPARE(file.read().values, chosen);
        const QByteArray text = readAll(file.path());
        // The new key goes behind zoom, the last key of its section, and not next to the program's
        // other keys. The blank in the path needs no quotes.
        QVERIFY2(text.startsWith("[settings]\ncnt_mode=1\nlang=1\nis_ones=1\nzoom=3\n"
                                 "history_dir=/srv/bench share/history\n"),
                 text.constData());
        QVERIFY2(text.contains("[window]\nLeft=100\n"), text.constData());
        // Once the key stands in the file, clearing the folder empties its value but keeps the
        // line.
        chosen.historyDir.clear();
        QVERIFY(file.write(chosen));
        QCOMPARE(file.read().values, chosen);
        QVERIFY2(readAll(file.path()).contains("\nhistory_dir=\n"), text.constData());
    }

    // The server chosen instead of the folder is kept beside the folder, which stays for a
    // return to it; a URL that carries a password is never written, and one put into the
    // file by hand is not read, so that the next write drops the password.
    void historyUrlKeptWithoutPassword_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("kept");
        QTest::newRow("server") << "postgresql://bench@db.fleet:5432/zr58?sslmode=require"
                                << "postgresql://bench@db.fleet:5432/zr58?sslmode=require";
        QTest::newRow("socket") << "postgresql:///zr58?host=/run/postgresql"
                                << "postgresql:///zr58?host=/run/postgresql";
        QTest::newRow("password") << "postgresql://bench:s3cret@db.fleet/zr58"
                                  << "";
        QTest::newRow("password in the query") << "postgres://bench@db.fleet/zr58?password=s3cret"
                                               << "";
        QTest::newRow("no url") << "/srv/history"
                                << "";
    }
    void historyUrlKeptWithoutPassword() {
        QFETCH(QString, url);
        QFETCH(QString, kept);
        const PreferencesFile file(m_dir->path());
        Preferences chosen;
        chosen.historyDir = QStringLiteral("/srv/bench share/history");
        chosen.historyUrl = url;
        QVERIFY(file.write(chosen));
        QByteArray text = readAll(file.path());
        QVERIFY2(!text.contains("s3cret"), text.constData());
        // Whole lines, whichever line end the system writes.
        const QList<QByteArray> lines = text.replace("\r\n", "\n").split('\n');
        QVERIFY2(lines.contains("history_dir=/srv/bench share/history"), text.constData());
        QCOMPARE(file.read().values.historyUrl, kept);
        if (!kept.isEmpty()) {
            QVERIFY2(lines.contains("history_url=" + kept.toUtf8()), text.constData());
        }

        // Put there by hand: neither used nor kept.
        QVERIFY(writeRaw(file.path(),
                         "[settings]\ncnt_mode=0\nhistory_url=" + url.toUtf8() + "\nzoom=3\n"));
        Preferences read = file.read().values;
        QCOMPARE(read.historyUrl, kept);
        QVERIFY(file.write(read));
        text = readAll(file.path());
        QVERIFY2(!text.contains("s3cret"), text.constData());
        QVERIFY2(text.contains("zoom=3\n"), text.constData());
    }

    // The technician and workshop are kept beside keys the program does not know, in the
    // file's own encoding; a file that never had them set gets no such keys.
    void technicianKeptWithTheOtherKeys() {
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(), "[settings]\ncnt_mode=0\nzoom=3\n[window]\nLeft=100\n"));
        Preferences chosen = file.read().values;
        QVERIFY(file.write(chosen));
        QVERIFY(!readAll(file.path()).contains("technician"));
        chosen.technician = QStringLiteral("Иванов И. И.");
        chosen.workshop = QStringLiteral("Мастерская «Север», Тверь");
        QVERIFY(file.write(chosen));
        QCOMPARE(file.read().values, chosen);
        const QByteArray text = readAll(file.path());
        QVERIFY2(text.contains("zoom=3\n"), text.constData());
        QVERIFY2(text.contains("[window]\nLeft=100\n"), text.constData());
        QVERIFY2(text.contains(QStringLiteral("technician=Иванов И. И.\n").toUtf8()),
                 text.constData());
        chosen.technician.clear();
        QVERIFY(file.write(chosen));
        QCOMPARE(file.read().values, chosen);
        QVERIFY2(readAll(file.path()).contains("\ntechnician=\n"), text.constData());
    }

    // Keys of the program that the file lacks go to the end of their section, before
    // the blank lines that part it from the next; a missing section goes to the end.
    void missingKeysGoToTheEndOfTheirSection_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The new settings stand before the blank line that closes their section, and the new
        // recent keys before the trailing comment. The path moves from key 3 to key 1 because the
        // list is stored from 1 upwards without gaps.
        QTest::newRow("keys of both sections")
            << QByteArray(
                   "[settings]\r\nlang=1\r\n\r\n[window]\r\nleft=1\r\n[recent]\r\n3=/d/"
                   "x.zrs\r\n; last\r\n")
            << QByteArray(
                   "[settings]\r\nlang=1\r\ncnt_mode=0\r\nis_ones=0\r\n\r\n[window]\r\n"
                   "left=1\r\n[recent]\r\n3=\r\n1=/d/x.zrs\r\n2=\r\n4=\r\n5=\r\n6=\r\n7=\r\n"
                   "; last\r\n");
        // The only line end in the input is a CR, so the added lines use CR as well. The
        // unfinished last line is closed first, and a blank line is put before each new section.
        QTest::newRow("no section of the program, no line end at the end")
            << QByteArray("[window]\rleft=1")
            << QByteArray(
                   "[window]\rleft=1\r\r[settings]\rcnt_mode=0\rlang=1\ris_ones=0\r\r"
                   "[recent]\r1=/d/x.zrs\r2=\r3=\r4=\r5=\r6=\r7=\r");
    }
    void missingKeysGoToTheEndOfTheirSection() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(), before));

        QVERIFY(file.write(Preferences{0, 1, 0, {"/d/x.zrs"}}));

        QCOMPARE(readAll(file.path()), after);
    }

    void badValuesAreReportedAndReadAsZero_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<Preferences>("read");
        QTest::addColumn<QList<BadPreference>>("bad");
        using Bad = QList<BadPreference>;
        QTest::newRow("lang letters") << QByteArray("cnt_mode=1\nlang=abc\nis_ones=1")
                                      << Preferences{1, 0, 1, {"/d/a.zrs"}} << Bad{{"lang", "abc"}};
        // An empty value counts as bad, unlike a missing key, which reads as 0 without a report.
        QTest::newRow("cnt_mode empty")
            << QByteArray("cnt_mode=\nlang=2\nis_ones=1") << Preferences{0, 2, 1, {"/d/a.zrs"}}
            << Bad{{"cnt_mode", ""}};
        QTest::newRow("is_ones decimal")
            << QByteArray("cnt_mode=1\nlang=1\nis_ones=1.5") << Preferences{1, 1, 0, {"/d/a.zrs"}}
            << Bad{{"is_ones", "1.5"}};
        QTest::newRow("lang hex") << QByteArray("cnt_mode=1\nlang=0x1\nis_ones=1")
                                  << Preferences{1, 0, 1, {"/d/a.zrs"}} << Bad{{"lang", "0x1"}};
        // The digits are valid, but 99999999999 is beyond a 32-bit integer, so it must be reported
        // and not cut down to some other number.
        QTest::newRow("too large")
            << QByteArray("cnt_mode=99999999999\nlang=1\nis_ones=1")
            << Preferences{0, 1, 1, {"/d/a.zrs"}} << Bad{{"cnt_mode", "99999999999"}};
        // The report follows the program's own order, lang, cnt_mode, is_ones, and not the order
        // of the lines in the file.
        QTest::newRow("all bad, reading order")
            << QByteArray("is_ones=\ncnt_mode=z\nlang=abc") << Preferences{0, 0, 0, {"/d/a.zrs"}}
            << Bad{{"lang", "abc"}, {"cnt_mode", "z"}, {"is_ones", ""}};
        QTest::newRow("keys missing")
            << QByteArray() << Preferences{0, 0, 0, {"/d/a.zrs"}} << Bad{};
        // A sign in front of the number and blanks around it are accepted; a negative number is
        // not treated as bad.
        QTest::newRow("sign and blanks") << QByteArray("cnt_mode=-1\nlang = 7 \nis_ones=+1")
                                         << Preferences{-1, 7, 1, {"/d/a.zrs"}} << Bad{};
    }
    void badValuesAreReportedAndReadAsZero() {
        QFETCH(QByteArray, settings);
        QFETCH(Preferences, read);
        QFETCH(QList<BadPreference>, bad);
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(), "[settings]\n" + settings + "\n[recent]\n1=/d/a.zrs\n"));
        // 5 occurs in no row, so a value that was left alone instead of being set to 0 would be
        // seen.
        Preferences window{5, 5, 5, {}};
        RecentFiles recent;

        const SyncOutcome outcome = SyncPreferences(file, false, window, recent);

        // Bad values do not lead to a repair: the file is not rewritten at a start.
        QVERIFY(!outcome.wrote);
        QVERIFY(!outcome.failed);
        QCOMPARE(outcome.badValues, bad);
        QCOMPARE(window, read);
        QCOMPARE(pathsOf(recent), QStringList{"/d/a.zrs"});
    }

    // The profile functions of Windows write values verbatim, with CR LF line ends.
    void fileOfTheWindowsProfileFunctionsIsRead() {
        const PreferencesFile file(m_dir->path());
        // The bytes hold traps for a reader that interprets values: \n in C:\Users\new must stay
        // two characters, the comma must not split the path, and lang=9 under [RECENT] must not
        // replace the lang of the settings.
        QVERIFY(writeRaw(file.path(),
                         "; comment\r\n[Settings]\r\nCNT_MODE=1\r\nlang=2\r\n"
                         "is_ones=1\r\n\r\n[RECENT]\r\n1=C:\\Users\\new\\a,b.zrs\r\n"
                         "2=\"D:\\quoted.zrs\"\r\n3=\r\n"
                         "4=C:\\\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\\t.zrs\r\n"
                         "lang=9\r\n"));
        const PreferencesReadOutcome outcome = file.read();
        QVERIFY(!outcome.failed);
        QVERIFY(outcome.badValues.isEmpty());
        // The quotes around the second path are gone, and the empty key 3 leaves no gap: the path
        // of key 4 is the third entry.
        QCOMPARE(outcome.values, (Preferences{1,
                                              2,
                                              1,
                                              {"C:\\Users\\new\\a,b.zrs", "D:\\quoted.zrs",
                                               QString::fromUtf8("C:\\Иван\\t.zrs")}}));
    }

    void windowsFilesAreRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("UTF-16 with mark") << utf16LEWithMark(kWindowsText);
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + kWindowsUtf8;
        QTest::newRow("UTF-8") << kWindowsUtf8;
        QTest::newRow("UTF-8, LF") << QByteArray(kWindowsUtf8).replace("\r\n", "\n");
        QTest::newRow("Windows-1251") << kWindows1251;
    }
    void windowsFilesAreRead() {
        QFETCH(QByteArray, bytes);
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(), bytes));
        Preferences window;
        RecentFiles recent;

        const SyncOutcome outcome = SyncPreferences(file, false, window, recent);

        QVERIFY(!outcome.wrote);
        QVERIFY(!outcome.failed);
        QVERIFY(outcome.badValues.isEmpty());
        QCOMPARE(window, kWindowsPreferences);
        QCOMPARE(pathsOf(recent), kWindowsPreferences.recent);
        // Reading alone must not convert the encoding or the line ends.
        QCOMPARE(readAll(file.path()), bytes);
    }

    // A close writes the file back in the encoding and line ends it had, keeping what
    // the program does not know.
    void windowsFilesKeepTheirForm_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("UTF-16 with mark")
            << utf16LEWithMark(kWindowsText) << utf16LEWithMark(kRewrittenText);
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF") + kWindowsUtf8
            << QByteArray("\xEF\xBB\xBF") + QString::fromUtf16(kRewrittenText).toUtf8();
        QTest::newRow("UTF-8, LF")
            << QByteArray(kWindowsUtf8).replace("\r\n", "\n")
            << QString::fromUtf16(kRewrittenText).toUtf8().replace("\r\n", "\n");
        // With the top path left out, the others move up one key, so /home/иван/ночь.zrs is stored
        // under 1 instead of 2.
        QTest::newRow("Windows-1251") << kWindows1251 << kRewritten1251;
    }
    void windowsFilesKeepTheirForm() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, written);
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(), bytes));
        Preferences window{0, 2, 0, {}};
        RecentFiles recent;
        // Added from the bottom up, because the path added last ends on top.
        recent.add(QStringLiteral(u"C:\\Users\\Иван\\Тарифы\\город.zrs"));
        recent.add(QStringLiteral(u"/home/иван/ночь.zrs"));
        recent.add(QStringLiteral(u"/d/日本.zrs"));

        const SyncOutcome outcome = SyncPreferences(file, true, window, recent);

        QVERIFY(outcome.wrote);
        QVERIFY(!outcome.failed);
        QCOMPARE(readAll(file.path()), written);
    }

    // A file whose text cannot be had is neither taken for defaults nor written over.
    void textThatCannotBeReadIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        // One extra byte after complete two-byte units leaves half a unit at the end, so the text
        // cannot be decoded whole.
        QTest::newRow("UTF-16 of odd length")
            << utf16LEWithMark(u"[settings]\r\nlang=1\r\n") + QByteArray("x");
        // The length is given because the array would otherwise end at the first zero byte. The
        // literal is split before the 1, since \0 followed by a digit would be read as one octal
        // escape.
        QTest::newRow("NUL bytes without a mark") << QByteArray(
            "[\0s\0e\0t\0]\0\r\0\n\0l\0=\0"
            "1\0",
            20);
    }
    void textThatCannotBeReadIsLeftAlone() {
        QFETCH(QByteArray, bytes);
        const PreferencesFile file(m_dir->path());
        QVERIFY(writeRaw(file.path(), bytes));
        QVERIFY(file.read().failed);
        QVERIFY(!file.readable());
        // Set to values other than the defaults, so that falling back to defaults would be
        // noticed.
        Preferences window{1, 2, 1, {}};
        RecentFiles recent;
        recent.add(QStringLiteral("/d/a.zrs"));

        const SyncOutcome atStart = SyncPreferences(file, false, window, recent);
        // The sync reports this case as unreadable and not as failed, although read() itself
        // reports failed.
        QVERIFY(atStart.unreadable);
        QVERIFY(!atStart.failed);
        QCOMPARE(window, (Preferences{1, 2, 1, {}}));
        QCOMPARE(pathsOf(recent), QStringList{"/d/a.zrs"});

        // Even a forced write must hold back here; the bytes compared below are the ones put in at
        // the start.
        const SyncOutcome atClose = SyncPreferences(file, true, window, recent);
        QVERIFY(atClose.unreadable);
        QVERIFY(!file.write(window));
        QCOMPARE(readAll(file.path()), bytes);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"zr-58e_st.ini"});
    }

    // A path is stored so that it reads back as itself, or not at all: a line break
    // would make it name another file after a restart.
    void recentPathWithALineBreakIsNotStored() {
        const PreferencesFile file(m_dir->path());
        RecentFiles recent;
        const QStringList paths{"/d/1.zrs",          "/d/2.zrs", "/d/3.zrs", "/d/4.zrs",
                                "/d/cr\rreturn.zrs", "/d/5.zrs", "/d/6.zrs", "/d/line\nbreak.zrs"};
        // Added in reverse, so the list shows the paths in the order written above.
        for (auto it = paths.crbegin(); it != paths.crend(); ++it) recent.add(*it);
        QCOMPARE(pathsOf(recent), paths);
        Preferences window;

        QVERIFY(!SyncPreferences(file, true, window, recent).failed);

        const QByteArray text = readAll(file.path());
        // Looks for the tails behind the line breaks, so a path cut at its break or spread over
        // two lines is caught as well.
        QVERIFY(!text.contains("break"));
        QVERIFY(!text.contains("return"));
        const PreferencesReadOutcome read = PreferencesFile(copyToNewFolder(file)).read();
        QVERIFY(!read.failed);
        // Leaving out the fifth path closes the gap. The eighth would be next in line for a key
        // that this frees, and it must be left out for its own line break.
        QCOMPARE(read.values.recent, (QStringList{"/d/1.zrs", "/d/2.zrs", "/d/3.zrs", "/d/4.zrs",
                                                  "/d/5.zrs", "/d/6.zrs"}));
    }

    void awkwardPathsSurviveAWriteAndARead() {
        const PreferencesFile file(m_dir->path());
        // Reading strips blanks and quotes around a value, so the last two paths come back whole
        // only if the write protects them. The test fixes the round trip, not the form used in the
        // file.
        const QStringList paths{"C:\\Users\\new\\a, b;c.zrs", "/d/key=value #1.zrs",
                                QString::fromUtf8("/home/иван/настройки.zrs"), " /d/blank.zrs ",
                                "\"/d/quoted.zrs\""};
        QVERIFY(file.write(Preferences{0, 1, 1, paths}));
        const PreferencesReadOutcome outcome = PreferencesFile(copyToNewFolder(file)).read();
        QVERIFY(!outcome.failed);
        QCOMPARE(outcome.values, (Preferences{0, 1, 1, paths}));
    }

    void aFileThatCannotBeWrittenIsReported_data() {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("folder is a regular file") << true;
        QTest::newRow("file name taken by a folder") << false;
    }
    void aFileThatCannotBeWrittenIsReported() {
        QFETCH(bool, folderIsAFile);
        QString folder = m_dir->path();
        if (folderIsAFile) {
            folder = m_dir->filePath("plain");
            QVERIFY(writeRaw(folder, "x"));
        } else {
            // A folder with the file's own name blocks the write, though the folder around it is
            // writable.
            QVERIFY(QDir(folder).mkdir("zr-58e_st.ini"));
        }
        const PreferencesFile file(folder);
        // A folder of that name does not count as the file, so the sync takes this for a first
        // start and tries to write.
        QVERIFY(!file.exists());
        Preferences window;
        RecentFiles recent;

        const SyncOutcome outcome = SyncPreferences(file, false, window, recent);

        // wrote tells that a write was attempted and failed how it ended, so both are set here.
        QVERIFY(outcome.wrote);
        QVERIFY(outcome.failed);
        QVERIFY(!file.write(Preferences{}));
        QVERIFY(!QFileInfo(file.path()).isFile());
    }

    void unreadableFileIsReported() {
        QVERIFY(QDir(m_dir->path()).mkdir("zr-58e_st.ini"));
        const PreferencesReadOutcome outcome = PreferencesFile(m_dir->path()).read();
        QVERIFY(outcome.failed);
        // After a failed read the values are plain defaults, which is why a caller has to look at
        // failed before using them.
        QCOMPARE(outcome.values, Preferences{});
    }

    void folderIsTakenWhenItCanBeHad() {
        const QString existing = m_dir->path();
        QCOMPARE(choosePreferencesFolder(existing), existing);

        // Neither level exists yet, so the choice has to create the whole path and not just the
        // last folder.
        const QString missing = m_dir->filePath("a/b");
        QCOMPARE(choosePreferencesFolder(missing), missing);
        QVERIFY(QFileInfo(missing).isDir());
    }

    void executableFolderIsTheFallback_data() {
        QTest::addColumn<QString>("preferred");
        QTest::newRow("none") << QString();
        // plain is a regular file, so no folder can be made below it.
        QTest::newRow("under a regular file") << QString("plain/config");
    }
    void executableFolderIsTheFallback() {
        QFETCH(QString, preferred);
        QVERIFY(writeRaw(m_dir->filePath("plain"), "x"));
        // An empty name is passed on as it is: filePath of an empty name gives the temporary
        // folder itself, which can be had, and the fallback would not be reached.
        const QString folder = preferred.isEmpty() ? preferred : m_dir->filePath(preferred);
        QCOMPARE(choosePreferencesFolder(folder), QCoreApplication::applicationDirPath());
    }

#ifdef Q_OS_LINUX
    void configHomeIsThePreferencesFolder() {
        // A null array means the variable was not set, which differs from one set to an empty
        // value; the restore below depends on it.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        const QString config = m_dir->filePath("config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // The result is kept and the variable restored before any check, because a failing
        // QCOMPARE leaves the function at once and later tests would run with the changed
        // variable.
        const QString folder = PreferencesFolder();
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);

        QCOMPARE(folder, config);
        QVERIFY(QFileInfo(config).isDir());
        QCOMPARE(PreferencesFile(folder).path(), config + "/zr-58e_st.ini");
    }
#endif

private:
    // What the next run would read: this process answers from what it wrote itself.
    QString copyToNewFolder(const PreferencesFile& file) {
        // The counter gives a new folder on each call, run1, run2 and so on. QFile::copy does not
        // overwrite, so a reused name would fail.
        const QString folder = m_dir->filePath(QString("run%1").arg(++m_runs));
        if (!QDir().mkpath(folder) || !QFile::copy(file.path(), folder + "/zr-58e_st.ini"))
            return QString();
        return folder;
    }

    // Held in an optional so that init can replace it; a QTemporaryDir cannot be copied or
    // assigned.
    std::optional<QTemporaryDir> m_dir;
    int m_runs = 0;
};

// Creates a QCoreApplication without a GUI, which applicationDirPath needs. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPreferencesFile)
#include "tst_preferencesfile.moc"
