#include "settingshistory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <algorithm>
#include <optional>

#include "core/firmware.h"
#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "filereplace.h"
#include "settingsfileio.h"
#include "storagelog.h"

namespace zr58 {

namespace {

constexpr int kLongestFolderName = 200;  // well below every file system's name limit
constexpr qsizetype kTimeLength = 19;    // "20261214-160233-123"
// Taken in a serial's folder while an entry is stored (hidden: never an entry).
constexpr char kStoreLockName[] = ".store.lock";
constexpr int kStoreLockStaleMs = 10000;
constexpr int kStoreLockWaitMs = 5000;
const QString kSuffix = QStringLiteral(".zrs");

bool isSafeCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

QString escaped(const QString& serial) {
    QString name;
    for (const char c : serial.toUtf8()) {
        if (isSafeCharacter(c)) {
            name += QLatin1Char(c);
        } else {
            name += QStringLiteral("_%1").arg(uint(uint8_t(c)), 2, 16, QLatin1Char('0'));
        }
    }
    return name;
}

// The serial a folder was named for; nothing when the name is not one folderName gives.
std::optional<QString> serialOfFolder(const QString& folder) {
    if (folder == QLatin1String(kNoSerialFolder)) return QString();
    QByteArray bytes;
    const QByteArray name = folder.toLatin1();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) != '_') {
            bytes += name.at(i);
            continue;
        }
        bool ok = false;
        const int code = name.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok) return std::nullopt;
        bytes += char(code);
        i += 2;
    }
    // A byte-order mark at the start is a character of the serial like any other.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString serial = decoder(bytes);
    if (serial.isEmpty() || SettingsHistory::folderName(serial) != folder) return std::nullopt;
    return serial;
}

// Entry names are read and written by hand rather than with a regular expression and a
// date format: those pull in code that grows zr58ctl's memory by a good part of a MiB.
bool allDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// "20261214-160233-123": UTC to the millisecond.
QString timeText(const QDateTime& when) {
    const QDateTime utc = when.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1%2%3-%4%5%6-%7")
        .arg(QString::number(d.year()), two(d.month()), two(d.day()), two(t.hour()),
             two(t.minute()), two(t.second()),
             QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0')));
}

std::optional<QDateTime> timeOf(QStringView text) {
    if (text.size() != 19 || text.at(8) != QLatin1Char('-') || text.at(15) != QLatin1Char('-') ||
        !allDigits(text.mid(0, 8)) || !allDigits(text.mid(9, 6)) || !allDigits(text.mid(16, 3))) {
        return std::nullopt;
    }
    const QDate date(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    const QTime time(text.mid(9, 2).toInt(), text.mid(11, 2).toInt(), text.mid(13, 2).toInt(),
                     text.mid(16, 3).toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// "fw0401": the firmware word in lower-case hex.
std::optional<uint16_t> firmwareOf(QStringView text) {
    if (text.size() != 6 || !text.startsWith(QLatin1String("fw"))) return std::nullopt;
    uint16_t word = 0;
    for (const QChar c : text.mid(2)) {
        const int digit = c >= QLatin1Char('0') && c <= QLatin1Char('9')   ? c.unicode() - '0'
                          : c >= QLatin1Char('a') && c <= QLatin1Char('f') ? c.unicode() - 'a' + 10
                                                                           : -1;
        if (digit < 0) return std::nullopt;
        word = uint16_t(word * 16 + digit);
    }
    return word;
}

QString fileNameOf(const QDateTime& when, uint16_t fw, HistoryEvent event, int sequence,
                   const QString& bench) {
    QString name =
        timeText(when) + QStringLiteral("_fw%1_").arg(uint(fw), 4, 16, QLatin1Char('0')) +
        (event == HistoryEvent::Read ? QStringLiteral("read") : QStringLiteral("written"));
    if (sequence > 0) name += QStringLiteral("_%1").arg(sequence);
    if (!bench.isEmpty()) name += QLatin1Char('_') + bench;
    return name + kSuffix;
}

constexpr qsizetype kLongestHostPart = 24;
constexpr qsizetype kRandomPartLength = 8;

// "<host>-<8 hex digits>": lower-case letters and digits before the dash.
bool isBenchTag(QStringView text) {
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 1 || dash > kLongestHostPart || text.size() != dash + 1 + kRandomPartLength)
        return false;
    const auto lowerOrDigit = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    };
    const auto hex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    };
    return std::all_of(text.begin(), text.begin() + dash, lowerOrDigit) &&
           std::all_of(text.begin() + dash + 1, text.end(), hex);
}

// "<time>_fw<word>_<read|written>[_<sequence>].zrs"; nothing for any other name.
std::optional<HistoryEntry> entryOfName(const QString& fileName) {
    if (!fileName.endsWith(kSuffix)) return std::nullopt;
    QList<QStringView> parts = QStringView(fileName).chopped(kSuffix.size()).split(u'_');
    HistoryEntry entry;
    if (parts.size() > 3 && isBenchTag(parts.constLast())) {
        entry.bench = parts.takeLast().toString();
    }
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    const std::optional<QDateTime> when = timeOf(parts.at(0));
    const std::optional<uint16_t> firmware = firmwareOf(parts.at(1));
    const QStringView event = parts.at(2);
    if (!when || !firmware ||
        (event != QLatin1String("read") && event != QLatin1String("written"))) {
        return std::nullopt;
    }
    entry.when = *when;
    entry.firmware = *firmware;
    entry.event = event == QLatin1String("read") ? HistoryEvent::Read : HistoryEvent::Written;
    if (parts.size() == 4) {
        if (parts.at(3).size() > 6 || !allDigits(parts.at(3))) return std::nullopt;
        entry.sequence = parts.at(3).toInt();
    }
    // Only the form the history writes ("_0", "_07" or a year "0999" are not it): one
    // entry never has two names.
    if (fileNameOf(entry.when, entry.firmware, entry.event, entry.sequence, entry.bench) !=
        fileName)
        return std::nullopt;
    return entry;
}

// The bytes a whole entry of the firmware holds: its file kind's length.
qint64 entryLength(uint16_t fw) { return settingsFileLength(FirmwareRules(fw).fileKind()); }

// An entry by its name alone: nothing of the file is read.
std::optional<HistoryEntry> namedEntry(const QDir& folder, const QString& fileName) {
    std::optional<HistoryEntry> entry = entryOfName(fileName);
    if (!entry || !IsValidFirmwareVersion(entry->firmware)) return std::nullopt;
    entry->path = folder.filePath(fileName);
    return entry;
}

// Whole, and of the kind its firmware writes: anything else was damaged or put there.
bool isWholeEntry(const HistoryEntry& entry) {
    const SettingsFileCheck check = inspectSettingsFile(entry.path);
    if (!check.complete() || check.kind != FirmwareRules(entry.firmware).fileKind()) {
        qCWarning(lcStorage) << "history entry left out:" << entry.path;
        return false;
    }
    return true;
}

std::optional<HistoryEntry> parseEntry(const QDir& folder, const QString& fileName) {
    std::optional<HistoryEntry> entry = namedEntry(folder, fileName);
    if (!entry || !isWholeEntry(*entry)) return std::nullopt;
    return entry;
}

// The names of a folder's files (never links) that may be entries, newest first: the
// time leads every entry's name in a fixed width, so names order as their times do;
// names of the same millisecond order by their sequence numbers.
// Temporaries a store left go to *temporaries when asked for.
QStringList namesNewestFirst(const QString& folder, QStringList* temporaries = nullptr) {
    QStringList names;
    for (QDirIterator it(folder, QDir::Files | QDir::NoSymLinks | QDir::Hidden); it.hasNext();) {
        it.next();
        const QString name = it.fileName();
        if (temporaries && isNewFileTemporary(name)) *temporaries << name;
        if (name.size() > kTimeLength && !name.startsWith(QLatin1Char('.'))) names << name;
    }
    const auto sequenceOf = [](const QString& name) {
        const std::optional<HistoryEntry> entry = entryOfName(name);
        return entry ? entry->sequence : -1;
    };
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order =
            QStringView(a).left(kTimeLength).compare(QStringView(b).left(kTimeLength));
        if (order != 0) return order > 0;
        const int sequenceA = sequenceOf(a);
        const int sequenceB = sequenceOf(b);
        // Two benches' entries of one millisecond: every bench orders them alike.
        return sequenceA != sequenceB ? sequenceA > sequenceB : a > b;
    });
    return names;
}

bool newerFirst(const HistoryEntry& a, const HistoryEntry& b) {
    if (a.when != b.when) return a.when > b.when;
    return a.sequence > b.sequence;
}

}  // namespace

QString SettingsHistory::defaultRoot() {
    // Benches that share one folder, or a fleet operator's copy, name it.
    QString chosen = qEnvironmentVariable("ZR58_HISTORY_DIR");
    if (!chosen.isEmpty()) return chosen;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data folder there is no history, rather than one in the working folder.
    return data.isEmpty() ? QString() : data + QStringLiteral("/zr58-config/history");
}

QString SettingsHistory::benchTag() {
    static const QString tag = [] {
        QString host;
        for (const QChar c : QSysInfo::machineHostName().toLower()) {
            if (host.size() == kLongestHostPart) break;
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                (c >= QLatin1Char('a') && c <= QLatin1Char('z'))) {
                host += c;
            }
        }
        if (host.isEmpty()) host = QStringLiteral("bench");
        // Two processes of one host (two benches on one PC, or a program run twice).
        return host + QStringLiteral("-%1").arg(QRandomGenerator::system()->generate(), 8, 16,
                                                QLatin1Char('0'));
    }();
    return tag;
}

SettingsHistory::SettingsHistory(QString root) : m_root(std::move(root)) {}

QString SettingsHistory::folderName(const QString& serial) {
    if (serial.isEmpty()) return QString::fromLatin1(kNoSerialFolder);
    QString shortened = serial;
    QString name = escaped(shortened);
    while (name.size() > kLongestFolderName) {
        // A whole character at a time: half of a pair would name another serial.
        const bool pair = shortened.size() >= 2 && shortened.back().isLowSurrogate() &&
                          shortened.at(shortened.size() - 2).isHighSurrogate();
        shortened.chop(pair ? 2 : 1);
        name = escaped(shortened);
    }
    return name;
}

QString SettingsHistory::folderPath(const QString& serial) const {
    return m_root.isEmpty() ? QString() : QDir(m_root).filePath(folderName(serial));
}

// Entries are files of their own in the serial's folder; links are none (a link may lead
// anywhere, and no entry is ever stored as one). The names and sizes come from the
// folder alone, so that a listing of many thousands of entries opens none of them: a
// file cut short, the damage a store can leave, has the wrong size. Whoever uses an
// entry checks its content (find, the loading of a settings file).
QList<HistoryEntry> SettingsHistory::entries(const QString& serial) const {
    QList<HistoryEntry> found = scan(serial, nullptr);
    std::sort(found.begin(), found.end(), newerFirst);
    return found;
}

QStringList SettingsHistory::damagedEntries(const QString& serial) const {
    QStringList damaged;
    scan(serial, &damaged);
    damaged.sort();
    return damaged;
}

QList<HistoryEntry> SettingsHistory::scan(const QString& serial, QStringList* damaged) const {
    QList<HistoryEntry> found;
    if (m_root.isEmpty()) return found;
    const QString path = folderPath(serial);
    if (QFileInfo(path).isSymLink()) return found;
    const QDir folder(path);
    QDirIterator it(path, QDir::Files | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        std::optional<HistoryEntry> entry = namedEntry(folder, it.fileName());
        if (!entry) continue;
        entry->serial = serial;
        if (it.fileInfo().size() < entryLength(entry->firmware)) {
            qCWarning(lcStorage) << "history entry left out:" << entry->path;
            if (damaged) *damaged << entryId(*entry);
            continue;
        }
        found << *entry;
    }
    return found;
}

std::optional<HistoryEntry> SettingsHistory::newestEntry(const QString& serial) const {
    if (m_root.isEmpty()) return std::nullopt;
    const QString path = folderPath(serial);
    if (QFileInfo(path).isSymLink()) return std::nullopt;
    const QDir folder(path);
    for (const QString& name : namesNewestFirst(path)) {
        std::optional<HistoryEntry> entry = namedEntry(folder, name);
        if (!entry) continue;
        const QFileInfo file(entry->path);
        if (file.isSymLink() || file.size() < entryLength(entry->firmware)) continue;
        entry->serial = serial;
        return entry;
    }
    return std::nullopt;
}

QStringList SettingsHistory::serials() const {
    QStringList found;
    if (m_root.isEmpty()) return found;
    const QStringList folders =
        QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& folder : folders) {
        if (const std::optional<QString> serial = serialOfFolder(folder)) found << *serial;
    }
    std::sort(found.begin(), found.end());
    return found;
}

QString SettingsHistory::rootProblem() const {
    if (m_root.isEmpty()) return QStringLiteral("нет папки данных пользователя");
    const QFileInfo root(m_root);
    if (!root.exists()) return QStringLiteral("папки нет");
    if (!root.isDir()) return QStringLiteral("это не папка");
    if (!root.isReadable() || !root.isExecutable()) return QStringLiteral("нет прав на чтение");
    return {};
}

QString SettingsHistory::rootProblemText() const {
    const QString problem = rootProblem();
    if (problem.isEmpty()) return {};
    return QStringLiteral("История настроек %1 не читается: %2")
        .arg(QDir::toNativeSeparators(m_root), problem);
}

RecordOutcome SettingsHistory::record(const QString& serial, const SettingsBlock& block,
                                      uint16_t fw, HistoryEvent event,
                                      const QDateTime& when) const {
    const QByteArray bytes = encodeSettingsFile(block, fw);
    const QString folder = folderPath(serial);
    if (folder.isEmpty()) return RecordOutcome::Failed;
    if (!QDir().mkpath(folder)) {
        qCWarning(lcStorage) << "cannot create history folder" << folder;
        return RecordOutcome::Failed;
    }
    // Benches that share the folder take turns from the look at the newest entry to the
    // store, so that the same settings stored by two at once are kept once. A lock that
    // cannot be had in time (a bench hung) does not stop the store.
    QLockFile turn(QDir(folder).filePath(QLatin1String(kStoreLockName)));
    turn.setStaleLockTime(kStoreLockStaleMs);
    if (!turn.tryLock(kStoreLockWaitMs)) {
        qCWarning(lcStorage) << "storing without the folder's lock:" << folder << turn.error();
    }
    QStringList temporaries;
    // Only the newest whole entry is opened, and no other entry is even parsed: older
    // ones do not decide anything, and a taximeter may have many thousands.
    const QStringList names = namesNewestFirst(folder, &temporaries);
    removeStaleTemporaries(folder, temporaries);
    for (const QString& name : names) {
        const std::optional<HistoryEntry> entry = namedEntry(QDir(folder), name);
        if (!entry || !isWholeEntry(*entry)) continue;
        if (entry->firmware == fw && entryBytes(*entry) == bytes) return RecordOutcome::Unchanged;
        break;
    }
    // Entries stored within the same millisecond keep their order by a sequence number.
    const QString time = timeText(when);
    int sequence = 0;
    for (const QString& name : names) {
        if (!name.startsWith(time)) {
            if (QStringView(name).left(kTimeLength) < QStringView(time)) break;
            continue;
        }
        if (const std::optional<HistoryEntry> entry = entryOfName(name))
            sequence = std::max(sequence, entry->sequence + 1);
    }
    // Other benches take names of their own; the cables of this one take turns.
    static QMutex storing;
    const QMutexLocker lock(&storing);
    const QString bench = benchTag();
    const std::optional<QString> stored = storeNewFile(
        folder, bytes, [&](int n) { return fileNameOf(when, fw, event, n, bench); }, sequence);
    return stored ? RecordOutcome::Stored : RecordOutcome::Failed;
}

std::optional<QString> SettingsHistory::serialOfFolderName(const QString& folder) {
    return serialOfFolder(folder);
}

QString SettingsHistory::entryFileName(const HistoryEntry& entry) {
    return fileNameOf(entry.when, entry.firmware, entry.event, entry.sequence, entry.bench);
}

std::optional<HistoryEntry> SettingsHistory::entryOfFileName(const QString& fileName) {
    return entryOfName(fileName);
}

QString SettingsHistory::entryId(const HistoryEntry& entry) {
    if (entry.path.isEmpty()) {
        return folderName(entry.serial) + QLatin1Char('/') +
               entryFileName(entry).chopped(kSuffix.size());
    }
    const QFileInfo info(entry.path);
    return info.dir().dirName() + QLatin1Char('/') + info.completeBaseName();
}

QString SettingsHistory::location() const { return QDir::toNativeSeparators(m_root); }

RecordOutcome SettingsHistory::keep(const HistoryEntry& entry, const QByteArray& bytes) const {
    const QString folder = folderPath(entry.serial);
    if (folder.isEmpty() || !QDir().mkpath(folder)) return RecordOutcome::Failed;
    const QString name = entryFileName(entry);
    return keepNamedFile(folder, name, bytes);
}

QByteArray SettingsHistory::entryBytes(const HistoryEntry& entry) const {
    return zr58::entryBytes(entry);
}

std::optional<HistoryEntry> SettingsHistory::find(const QString& idOrPath) const {
    if (m_root.isEmpty() || idOrPath.isEmpty()) return std::nullopt;
    const QString root = QFileInfo(m_root).canonicalFilePath();
    if (root.isEmpty()) return std::nullopt;
    // An id is a path relative to the root, with or without its suffix.
    QString id = QDir(m_root).filePath(idOrPath);
    if (!id.endsWith(kSuffix)) id += kSuffix;
    for (const QString& path : {id, idOrPath}) {
        const QFileInfo file(QFileInfo(path).canonicalFilePath());
        if (file.filePath().isEmpty() || !file.isFile()) continue;
        QDir folder = file.dir();
        const QString folderName = folder.dirName();
        if (!folder.cdUp() || folder.path() != root) continue;
        const std::optional<QString> serial = serialOfFolder(folderName);
        if (!serial) continue;
        std::optional<HistoryEntry> entry = parseEntry(file.dir(), file.fileName());
        if (!entry) continue;
        entry->serial = *serial;
        return entry;
    }
    return std::nullopt;
}

QString serialTitle(const QString& serial) {
    return serial.isEmpty() ? QStringLiteral("без серийного номера") : serial;
}

QStringList entryColumns(const HistoryEntry& entry) {
    return {
        entry.when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
        FirmwareVersionText(entry.firmware),
        entry.event == HistoryEvent::Read ? QStringLiteral("Чтение") : QStringLiteral("Запись")};
}

QByteArray entryBytes(const HistoryEntry& entry) {
    QFile file(entry.path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace zr58
