// Saving where the folder refuses new files but the file itself may be written, and
// preferences that may not be read. Permission bits mean nothing to root, so every such
// step runs in a child process of this test: as the unprivileged user 65534 (through
// setpriv) when the test runs as root, as the test's own user otherwise.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <optional>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "storage/preferencesfile.h"
#include "storage/recentfiles.h"
#include "storage/settingsfileio.h"

using namespace zr58;

namespace {

constexpr char kChildVariable[] = "ZR58_STORAGE_CHILD";
constexpr uid_t kUnprivileged = 65534;
constexpr int kChildRefused = 1;
constexpr int kChildCannotStart = 3;

SettingsBlock patterned(uint8_t seed) {
    SettingsBlock block;
    for (int i = 0; i < kBlockSize; ++i) block.setU8(i, uint8_t(seed + i * 7));
    return block;
}

const Preferences kChildPreferences{1, 2, 1, {QStringLiteral("/d/new.zrs")}};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

bool setMode(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Owned by the user the child runs as, so that the mode bits decide for it.
bool giveToChild(const QString& path) {
    if (::geteuid() != 0) return true;
    return ::chown(QFile::encodeName(path).constData(), kUnprivileged, kUnprivileged) == 0;
}

// The child's side: one storage step, its result as the exit code (0 done,
// kChildRefused refused) and, for a preferences sync, its outcome on stdout.
int runChild(const QStringList& arguments) {
    const QString action = arguments.value(1);
    const QString path = arguments.value(2);
    if (action == QLatin1String("probe")) return QFileInfo(path).isDir() ? 0 : kChildCannotStart;
    if (action == QLatin1String("save")) {
        return SaveSettingsFile(path, patterned(50), 0x0401) ? 0 : kChildRefused;
    }
    if (action == QLatin1String("save-limited")) {
        // Stops the write half-way: the file may not grow beyond 20 bytes.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{20, 20};
        setrlimit(RLIMIT_FSIZE, &small);
        return SaveSettingsFile(path, patterned(60), 0x0401) ? 0 : kChildRefused;
    }
    if (action == QLatin1String("write-preferences")) {
        return PreferencesFile(path).write(kChildPreferences) ? 0 : kChildRefused;
    }
    if (action == QLatin1String("sync-preferences")) {
        Preferences preferences{1, 1, 1, {}};
        RecentFiles recent;
        recent.add(QStringLiteral("/d/recent.zrs"));
        const bool force = arguments.value(3) == QLatin1String("force");
        const SyncOutcome outcome =
            SyncPreferences(PreferencesFile(path), force, preferences, recent);
        QTextStream(stdout) << "wrote=" << outcome.wrote << " failed=" << outcome.failed
                            << " unreadable=" << outcome.unreadable << " lang=" << preferences.lang
                            << Qt::endl;
        return 0;
    }
    return kChildCannotStart;
}

struct ChildResult {
    int exitCode = -1;
    QString output;
    QString log;  // its warnings, to explain a failure
};

}  // namespace

class TestFilePermissions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void writableFolderStillReplacesAtomically();
    void settingsFileSavedInPlaceInALockedFolder();
    void failedInPlaceSaveKeepsTheOldContent();
    void preferencesWrittenInPlaceInALockedFolder();
    void inPlaceWriteIsFlushedToDisk_data();
    void inPlaceWriteIsFlushedToDisk();
    void newFilesStillRefusedInALockedFolder();
    void preferencesThatMayNotBeReadAreLeftAlone();

private:
    ChildResult runChild(const QStringList& arguments, const QStringList& tracer = {});
    // A folder the child may enter and not change, holding a file it may write.
    QString lockedFolderWith(const QString& name, const QByteArray& content);

    std::optional<QTemporaryDir> m_dir;
    QString m_locked;
};

void TestFilePermissions::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(setMode(m_dir->path(), 0755));  // the child must reach what lies inside
    m_locked = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(m_locked));
    QVERIFY(setMode(m_locked, 0755));
    const ChildResult probe = runChild({QStringLiteral("probe"), m_locked});
    if (probe.exitCode != 0) {
        QSKIP(qPrintable(QStringLiteral("no child process as an unprivileged user (exit %1): %2")
                             .arg(probe.exitCode)
                             .arg(probe.log)));
    }
}

void TestFilePermissions::cleanup() {
    if (!m_locked.isEmpty()) setMode(m_locked, 0755);  // so the folder can be removed
    m_dir.reset();
}

ChildResult TestFilePermissions::runChild(const QStringList& arguments, const QStringList& tracer) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    if (!tracer.isEmpty()) {
        // The leak checker of a sanitized build stops with a fatal error under ptrace.
        QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
        if (!sanitizer.isEmpty()) sanitizer += QLatin1Char(':');
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           sanitizer + QStringLiteral("detect_leaks=0"));
    }
    child.setProcessEnvironment(environment);

    QStringList command{QCoreApplication::applicationFilePath()};
    if (::geteuid() == 0) {
        command =
            QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kUnprivileged),
                        QStringLiteral("--regid=%1").arg(kUnprivileged),
                        QStringLiteral("--clear-groups")} +
            command;
    }
    command = tracer + command + arguments;
    child.start(command.first(), command.mid(1));
    ChildResult result;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        result.log = QStringLiteral("no answer: ") + child.errorString();
        return result;
    }
    result.output = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
    result.log = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return result;
}

QString TestFilePermissions::lockedFolderWith(const QString& name, const QByteArray& content) {
    const QString path = QDir(m_locked).filePath(name);
    if (!writeRaw(path, content) || !setMode(path, 0644) || !giveToChild(path) ||
        !setMode(m_locked, 0555)) {
        return QString();
    }
    return path;
}

// Where the folder allows it, the old file is replaced by a new one in one step.
void TestFilePermissions::writableFolderStillReplacesAtomically() {
    const QString path = m_dir->filePath(QStringLiteral("open.zrs"));
    QVERIFY(writeRaw(path, "old content"));
    QFile oldFile(path);  // held open, its inode cannot be reused by the new file
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    const ino_t before = inodeOf(path);

    QVERIFY(SaveSettingsFile(path, patterned(1), 0x0401));

    QVERIFY(inodeOf(path) != before);
    QCOMPARE(oldFile.readAll(), QByteArray("old content"));  // still the old file
    QCOMPARE(readAll(path), encodeSettingsFile(patterned(1), 0x0401));
}

void TestFilePermissions::settingsFileSavedInPlaceInALockedFolder() {
    const QString path = lockedFolderWith(QStringLiteral("tariff.zrs"), "old content");
    QVERIFY(!path.isEmpty());
    const ino_t before = inodeOf(path);

    const ChildResult child = runChild({QStringLiteral("save"), path});

    QVERIFY2(child.exitCode == 0, qPrintable(child.log));
    QCOMPARE(readAll(path), encodeSettingsFile(patterned(50), 0x0401));
    QCOMPARE(inodeOf(path), before);
    QCOMPARE(QDir(m_locked).entryList(QDir::Files | QDir::Hidden), QStringList{"tariff.zrs"});
}

void TestFilePermissions::failedInPlaceSaveKeepsTheOldContent() {
    const QByteArray old = encodeSettingsFile(patterned(2), 0x0204);  // 17 bytes
    const QString path = lockedFolderWith(QStringLiteral("tariff.zrs"), old);
    QVERIFY(!path.isEmpty());

    const ChildResult child = runChild({QStringLiteral("save-limited"), path});

    QVERIFY2(child.exitCode == kChildRefused, qPrintable(child.log));
    QCOMPARE(readAll(path), old);
}

void TestFilePermissions::preferencesWrittenInPlaceInALockedFolder() {
    const QString path = lockedFolderWith(QString::fromLatin1(PreferencesFile::kFileName),
                                          "[settings]\ncnt_mode=0\nlang=0\nis_ones=0\n");
    QVERIFY(!path.isEmpty());

    const ChildResult child = runChild({QStringLiteral("write-preferences"), m_locked});

    QVERIFY2(child.exitCode == 0, qPrintable(child.log));
    const PreferencesReadOutcome read = PreferencesFile(m_locked).read();
    QVERIFY(!read.failed);
    QCOMPARE(read.values, kChildPreferences);
    QCOMPARE(QDir(m_locked).entryList(QDir::Files | QDir::Hidden),
             QStringList{PreferencesFile::kFileName});
}

// A file rewritten in place has no old copy to fall back on: it is on the disk before
// the write reports success. Seen through strace, where the system lets it trace.
void TestFilePermissions::inPlaceWriteIsFlushedToDisk_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name");
    QTest::newRow("preferences") << "write-preferences"
                                 << QString::fromLatin1(PreferencesFile::kFileName);
    QTest::newRow("settings file") << "save"
                                   << "tariff.zrs";
}
void TestFilePermissions::inPlaceWriteIsFlushedToDisk() {
    QFETCH(QString, action);
    QFETCH(QString, name);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) QSKIP("no strace");
    const QString trace = m_dir->filePath(QStringLiteral("trace"));
    const QString path = lockedFolderWith(name, "[settings]\ncnt_mode=0\nlang=0\nis_ones=0\n");
    QVERIFY(!path.isEmpty());
    const QStringList tracer{strace,
                             QStringLiteral("-f"),
                             QStringLiteral("-qq"),
                             QStringLiteral("-e"),
                             QStringLiteral("trace=fsync,fdatasync"),
                             QStringLiteral("-o"),
                             trace};
    const QString target = action == QLatin1String("save") ? path : m_locked;

    const ChildResult child = runChild({action, target}, tracer);

    if (child.exitCode != 0 && !QFileInfo::exists(trace)) {
        QSKIP(qPrintable(QStringLiteral("strace may not trace here: ") + child.log));
    }
    QVERIFY2(child.exitCode == 0, qPrintable(child.log));
    static const QRegularExpression synced(QStringLiteral("f(data)?sync\\(\\d+\\)\\s*= 0"));
    const QString calls = QString::fromLocal8Bit(readAll(trace));
    QVERIFY2(synced.match(calls).hasMatch(), qPrintable(calls));
}

// Only an existing file may be written in place: a folder that refuses new files still
// refuses a new settings or preferences file.
void TestFilePermissions::newFilesStillRefusedInALockedFolder() {
    QVERIFY(setMode(m_locked, 0555));
    QCOMPARE(runChild({QStringLiteral("save"), QDir(m_locked).filePath(QStringLiteral("new.zrs"))})
                 .exitCode,
             kChildRefused);
    QCOMPARE(runChild({QStringLiteral("write-preferences"), m_locked}).exitCode, kChildRefused);
    QCOMPARE(QDir(m_locked).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A preferences file the program may write but not read: start-up reports it as unread
// (not as a failed save) and the close does not put defaults in its place.
void TestFilePermissions::preferencesThatMayNotBeReadAreLeftAlone() {
    const QByteArray text("[settings]\ncnt_mode=1\nlang=2\nis_ones=1\n[recent]\n1=/d/mine.zrs\n");
    const QString path = m_dir->filePath(QString::fromLatin1(PreferencesFile::kFileName));
    QVERIFY(writeRaw(path, text));
    QVERIFY(giveToChild(path));
    QVERIFY(setMode(path, 0200));
    QVERIFY(setMode(m_dir->path(), 0777));

    const ChildResult start = runChild({QStringLiteral("sync-preferences"), m_dir->path()});
    QVERIFY2(start.exitCode == 0, qPrintable(start.log));
    QCOMPARE(start.output, QStringLiteral("wrote=0 failed=0 unreadable=1 lang=1"));

    const ChildResult close =
        runChild({QStringLiteral("sync-preferences"), m_dir->path(), QStringLiteral("force")});
    QVERIFY2(close.exitCode == 0, qPrintable(close.log));
    QCOMPARE(close.output, QStringLiteral("wrote=1 failed=0 unreadable=1 lang=1"));
    QCOMPARE(readAll(path), text);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QString::fromLatin1(PreferencesFile::kFileName)}));
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable)) return runChild(app.arguments());
    TestFilePermissions test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filepermissions.moc"
