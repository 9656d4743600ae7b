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

Q_DECLARE_METATYPE(zr58::Preferences)
Q_DECLARE_METATYPE(QList<zr58::BadPreference>)

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ExpectedText(const Preferences& p, const QStringList& recent) {
    QByteArray text = "[settings]\ncnt_mode=" + QByteArray::number(p.cntMode) +
                      "\nlang=" + QByteArray::number(p.lang) +
                      "\nis_ones=" + QByteArray::number(p.isOnes) + "\n\n[recent]\n";
    for (int k = 1; k <= 7; ++k)
        text += QByteArray::number(k) + "=" + recent.value(k - 1).toUtf8() + "\n";
    return text;
}

QStringList Paths(const RecentFiles& recent) {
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
    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    void firstStartWritesEveryKey() {
        const PreferencesFile file(m_dir->path());
        QVERIFY(!file.exists());
        Preferences window;  // the window's defaults
        RecentFiles recent;

        const SyncOutcome outcome = SyncPreferences(file, false, window, recent);

        QVERIFY(outcome.wrote);
        QVERIFY(!outcome.failed);
        QVERIFY(file.exists());
        QCOMPARE(file.path(), m_dir->filePath("zr-58e_st.ini"));
        QCOMPARE(ReadAll(file.path()), ExpectedText(Preferences{}, {}));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"zr-58e_st.ini"});
        QCOMPARE(window, Preferences{});
        QVERIFY(recent.entries().isEmpty());
    }

    void nextStartReadsWhatWasWritten() {
        const PreferencesFile file(m_dir->path());
        Preferences atClose{1, 2, 1, {}};
        RecentFiles before;
        for (int n = 1; n <= 9; ++n) before.add(QString("/d/f%1.zrs").arg(n));
        QVERIFY(!SyncPreferences(file, true, atClose, before).failed);
        QCOMPARE(ReadAll(file.path()), ExpectedText(atClose, before.storedPaths()));

        Preferences atStart;
        RecentFiles after;
        const SyncOutcome outcome =
            SyncPreferences(PreferencesFile(CopyToNewFolder(file)), false, atStart, after);

        QVERIFY(!outcome.wrote);
        QVERIFY(!outcome.failed);
        QVERIFY(outcome.badValues.isEmpty());
        QCOMPARE(atStart.cntMode, 1);
        QCOMPARE(atStart.lang, 2);
        QCOMPARE(atStart.isOnes, 1);
        // Key 1 ends on top; the eighth and ninth entries were never stored.
        QCOMPARE(Paths(after), before.storedPaths());
        QCOMPARE(after.entries().size(), 7);
        QCOMPARE(after.entries().last().caption(), QString("&7 /d/f3.zrs"));
    }

    void readingLeavesTheFileAlone() {
        const PreferencesFile file(m_dir->path());
        const QByteArray text = ExpectedText(Preferences{0, 1, 0, {}}, {"/d/a.zrs"});
        QVERIFY(WriteRaw(file.path(), text));
        Preferences window{1, 0, 1, {}};
        RecentFiles recent;
        recent.add("/d/other.zrs");

        QVERIFY(!SyncPreferences(file, false, window, recent).wrote);

        QCOMPARE(ReadAll(file.path()), text);
        QCOMPARE(window.lang, 1);
        QCOMPARE(window.cntMode, 0);
        QCOMPARE(Paths(recent), (QStringList{"/d/a.zrs", "/d/other.zrs"}));
    }

    // Known keys come first in their order; keys the program does not know are kept.
    void forceWriteRewritesAnExistingFile() {
        const PreferencesFile file(m_dir->path());
        QVERIFY(WriteRaw(file.path(),
                         "[recent]\n3=/x.zrs\n[settings]\nis_ones=1\nlang=2\n"
                         "cnt_mode=1\nwidth=5\n[extra]\nk=v\n"));
        Preferences window{0, 1, 0, {}};
        RecentFiles recent;
        recent.add("/d/a.zrs");

        const SyncOutcome outcome = SyncPreferences(file, true, window, recent);

        QVERIFY(outcome.wrote);
        QVERIFY(!outcome.failed);
        QCOMPARE(ReadAll(file.path()),
                 QByteArray("[settings]\ncnt_mode=0\nlang=1\nis_ones=0\nwidth=5\n\n[recent]\n"
                            "1=/d/a.zrs\n2=\n3=\n4=\n5=\n6=\n7=\n\n[extra]\nk=v\n"));
    }

    void badValuesAreReportedAndReadAsZero_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<Preferences>("read");
        QTest::addColumn<QList<BadPreference>>("bad");
        using Bad = QList<BadPreference>;
        QTest::newRow("lang letters") << QByteArray("cnt_mode=1\nlang=abc\nis_ones=1")
                                      << Preferences{1, 0, 1, {"/d/a.zrs"}} << Bad{{"lang", "abc"}};
        QTest::newRow("cnt_mode empty")
            << QByteArray("cnt_mode=\nlang=2\nis_ones=1") << Preferences{0, 2, 1, {"/d/a.zrs"}}
            << Bad{{"cnt_mode", ""}};
        QTest::newRow("is_ones decimal")
            << QByteArray("cnt_mode=1\nlang=1\nis_ones=1.5") << Preferences{1, 1, 0, {"/d/a.zrs"}}
            << Bad{{"is_ones", "1.5"}};
        QTest::newRow("lang hex") << QByteArray("cnt_mode=1\nlang=0x1\nis_ones=1")
                                  << Preferences{1, 0, 1, {"/d/a.zrs"}} << Bad{{"lang", "0x1"}};
        QTest::newRow("too large")
            << QByteArray("cnt_mode=99999999999\nlang=1\nis_ones=1")
            << Preferences{0, 1, 1, {"/d/a.zrs"}} << Bad{{"cnt_mode", "99999999999"}};
        QTest::newRow("all bad, reading order")
            << QByteArray("is_ones=\ncnt_mode=z\nlang=abc") << Preferences{0, 0, 0, {"/d/a.zrs"}}
            << Bad{{"lang", "abc"}, {"cnt_mode", "z"}, {"is_ones", ""}};
        QTest::newRow("keys missing")
            << QByteArray() << Preferences{0, 0, 0, {"/d/a.zrs"}} << Bad{};
        QTest::newRow("sign and blanks") << QByteArray("cnt_mode=-1\nlang = 7 \nis_ones=+1")
                                         << Preferences{-1, 7, 1, {"/d/a.zrs"}} << Bad{};
    }
    void badValuesAreReportedAndReadAsZero() {
        QFETCH(QByteArray, settings);
        QFETCH(Preferences, read);
        QFETCH(QList<BadPreference>, bad);
        const PreferencesFile file(m_dir->path());
        QVERIFY(WriteRaw(file.path(), "[settings]\n" + settings + "\n[recent]\n1=/d/a.zrs\n"));
        Preferences window{5, 5, 5, {}};
        RecentFiles recent;

        const SyncOutcome outcome = SyncPreferences(file, false, window, recent);

        QVERIFY(!outcome.wrote);
        QVERIFY(!outcome.failed);
        QCOMPARE(outcome.badValues, bad);
        QCOMPARE(window, read);
        QCOMPARE(Paths(recent), QStringList{"/d/a.zrs"});
    }

    // The profile functions of Windows write values verbatim, with CR LF line ends.
    void fileOfTheWindowsProfileFunctionsIsRead() {
        const PreferencesFile file(m_dir->path());
        QVERIFY(WriteRaw(file.path(),
                         "; comment\r\n[Settings]\r\nCNT_MODE=1\r\nlang=2\r\n"
                         "is_ones=1\r\n\r\n[RECENT]\r\n1=C:\\Users\\new\\a,b.zrs\r\n"
                         "2=\"D:\\quoted.zrs\"\r\n3=\r\n"
                         "4=C:\\\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\\t.zrs\r\n"
                         "lang=9\r\n"));
        const PreferencesReadOutcome outcome = file.read();
        QVERIFY(!outcome.failed);
        QVERIFY(outcome.badValues.isEmpty());
        QCOMPARE(outcome.values, (Preferences{1,
                                              2,
                                              1,
                                              {"C:\\Users\\new\\a,b.zrs", "D:\\quoted.zrs",
                                               QString::fromUtf8("C:\\Иван\\t.zrs")}}));
    }

    void awkwardPathsSurviveAWriteAndARead() {
        const PreferencesFile file(m_dir->path());
        const QStringList paths{"C:\\Users\\new\\a, b;c.zrs", "/d/key=value #1.zrs",
                                QString::fromUtf8("/home/иван/настройки.zrs"), " /d/blank.zrs ",
                                "\"/d/quoted.zrs\""};
        QVERIFY(file.write(Preferences{0, 1, 1, paths}));
        const PreferencesReadOutcome outcome = PreferencesFile(CopyToNewFolder(file)).read();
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
            QVERIFY(WriteRaw(folder, "x"));
        } else {
            QVERIFY(QDir(folder).mkdir("zr-58e_st.ini"));
        }
        const PreferencesFile file(folder);
        QVERIFY(!file.exists());
        Preferences window;
        RecentFiles recent;

        const SyncOutcome outcome = SyncPreferences(file, false, window, recent);

        QVERIFY(outcome.wrote);
        QVERIFY(outcome.failed);
        QVERIFY(!file.write(Preferences{}));
        QVERIFY(!QFileInfo(file.path()).isFile());
    }

    void unreadableFileIsReported() {
        QVERIFY(QDir(m_dir->path()).mkdir("zr-58e_st.ini"));
        const PreferencesReadOutcome outcome = PreferencesFile(m_dir->path()).read();
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.values, Preferences{});
    }

    void folderIsTakenWhenItCanBeHad() {
        const QString existing = m_dir->path();
        QCOMPARE(ChoosePreferencesFolder(existing), existing);

        const QString missing = m_dir->filePath("a/b");
        QCOMPARE(ChoosePreferencesFolder(missing), missing);
        QVERIFY(QFileInfo(missing).isDir());
    }

    void executableFolderIsTheFallback_data() {
        QTest::addColumn<QString>("preferred");
        QTest::newRow("none") << QString();
        QTest::newRow("under a regular file") << QString("plain/config");
    }
    void executableFolderIsTheFallback() {
        QFETCH(QString, preferred);
        QVERIFY(WriteRaw(m_dir->filePath("plain"), "x"));
        const QString folder = preferred.isEmpty() ? preferred : m_dir->filePath(preferred);
        QCOMPARE(ChoosePreferencesFolder(folder), QCoreApplication::applicationDirPath());
    }

#ifdef Q_OS_LINUX
    void configHomeIsThePreferencesFolder() {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        const QString config = m_dir->filePath("config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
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
    QString CopyToNewFolder(const PreferencesFile& file) {
        const QString folder = m_dir->filePath(QString("run%1").arg(++m_runs));
        if (!QDir().mkpath(folder) || !QFile::copy(file.path(), folder + "/zr-58e_st.ini"))
            return QString();
        return folder;
    }

    std::optional<QTemporaryDir> m_dir;
    int m_runs = 0;
};

QTEST_GUILESS_MAIN(TestPreferencesFile)
#include "tst_preferencesfile.moc"
