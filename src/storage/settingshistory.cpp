#include "settingshistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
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

const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
constexpr int kLongestFolderName = 200;  // well below every file system's name limit

const QRegularExpression& EntryName() {
    static const QRegularExpression name(QStringLiteral(
        "^(\\d{8}-\\d{6}-\\d{3})_fw([0-9a-f]{4})_(read|written)(?:_(\\d{1,6}))?\\.zrs$"));
    return name;
}

bool IsSafeCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

QString Escaped(const QString& serial) {
    QString name;
    for (const char c : serial.toUtf8()) {
        if (IsSafeCharacter(c)) {
            name += QLatin1Char(c);
        } else {
            name += QStringLiteral("_%1").arg(uint(uint8_t(c)), 2, 16, QLatin1Char('0'));
        }
    }
    return name;
}

// The serial a folder was named for; nothing when the name is not one FolderName gives.
std::optional<QString> SerialOfFolder(const QString& folder) {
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
    const QString serial = QString::fromUtf8(bytes);
    if (serial.isEmpty() || SettingsHistory::FolderName(serial) != folder) return std::nullopt;
    return serial;
}

QString EntryFileName(const QDateTime& when, uint16_t fw, HistoryEvent event, int sequence) {
    QString name =
        when.toUTC().toString(kTimeFormat) +
        QStringLiteral("_fw%1_").arg(uint(fw), 4, 16, QLatin1Char('0')) +
        (event == HistoryEvent::Read ? QStringLiteral("read") : QStringLiteral("written"));
    if (sequence > 0) name += QStringLiteral("_%1").arg(sequence);
    return name + QStringLiteral(".zrs");
}

std::optional<HistoryEntry> ParseEntry(const QDir& folder, const QString& fileName) {
    const QRegularExpressionMatch match = EntryName().match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    HistoryEntry entry;
    entry.path = folder.filePath(fileName);
    entry.when = QDateTime::fromString(match.captured(1), kTimeFormat);
    entry.when.setTimeSpec(Qt::UTC);
    entry.firmware = uint16_t(match.captured(2).toUInt(nullptr, 16));
    entry.event =
        match.captured(3) == QLatin1String("read") ? HistoryEvent::Read : HistoryEvent::Written;
    entry.sequence = match.captured(4).toInt();
    if (!entry.when.isValid() || !IsValidFirmwareVersion(entry.firmware)) return std::nullopt;
    // Whole, and of the kind its firmware writes: anything else was damaged or put there.
    const SettingsFileCheck check = InspectSettingsFile(entry.path);
    if (!check.complete() || check.kind != char(FirmwareRules(entry.firmware).fileKind())) {
        qCWarning(lcStorage) << "history entry left out:" << entry.path;
        return std::nullopt;
    }
    return entry;
}

bool NewerFirst(const HistoryEntry& a, const HistoryEntry& b) {
    if (a.when != b.when) return a.when > b.when;
    return a.sequence > b.sequence;
}

}  // namespace

QString SettingsHistory::DefaultRoot() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data folder there is no history, rather than one in the working folder.
    return data.isEmpty() ? QString() : data + QStringLiteral("/zr58-config/history");
}

SettingsHistory::SettingsHistory(QString root) : m_root(std::move(root)) {}

QString SettingsHistory::FolderName(const QString& serial) {
    if (serial.isEmpty()) return QString::fromLatin1(kNoSerialFolder);
    QString shortened = serial;
    QString name = Escaped(shortened);
    while (name.size() > kLongestFolderName) {
        shortened.chop(1);
        name = Escaped(shortened);
    }
    return name;
}

QString SettingsHistory::folderPath(const QString& serial) const {
    return m_root.isEmpty() ? QString() : QDir(m_root).filePath(FolderName(serial));
}

QList<HistoryEntry> SettingsHistory::entries(const QString& serial) const {
    QList<HistoryEntry> found;
    if (m_root.isEmpty()) return found;
    const QDir folder(folderPath(serial));
    const QStringList names = folder.entryList({QStringLiteral("*.zrs")}, QDir::Files);
    for (const QString& name : names) {
        if (std::optional<HistoryEntry> entry = ParseEntry(folder, name)) {
            entry->serial = serial;
            found << *entry;
        }
    }
    std::sort(found.begin(), found.end(), NewerFirst);
    return found;
}

QStringList SettingsHistory::serials() const {
    QStringList found;
    if (m_root.isEmpty()) return found;
    const QStringList folders = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        if (const std::optional<QString> serial = SerialOfFolder(folder)) found << *serial;
    }
    std::sort(found.begin(), found.end());
    return found;
}

RecordOutcome SettingsHistory::record(const QString& serial, const SettingsBlock& block,
                                      uint16_t fw, HistoryEvent event,
                                      const QDateTime& when) const {
    const QByteArray bytes = EncodeSettingsFile(block, fw);
    const QList<HistoryEntry> previous = entries(serial);
    if (!previous.isEmpty() && previous.constFirst().firmware == fw &&
        EntryBytes(previous.constFirst()) == bytes) {
        return RecordOutcome::Unchanged;
    }
    const QString folder = folderPath(serial);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qCWarning(lcStorage) << "cannot create history folder" << folder;
        return RecordOutcome::Failed;
    }
    // Entries stored within the same millisecond keep their order by a sequence number.
    int sequence = 0;
    for (const HistoryEntry& entry : previous) {
        if (entry.when.toString(kTimeFormat) == when.toUTC().toString(kTimeFormat))
            sequence = std::max(sequence, entry.sequence + 1);
    }
    QString path;
    do {
        path = QDir(folder).filePath(EntryFileName(when, fw, event, sequence++));
    } while (QFile::exists(path));
    return ReplaceFileContent(path, bytes) ? RecordOutcome::Stored : RecordOutcome::Failed;
}

QString SettingsHistory::EntryId(const HistoryEntry& entry) {
    const QFileInfo info(entry.path);
    return info.dir().dirName() + QLatin1Char('/') + info.completeBaseName();
}

std::optional<HistoryEntry> SettingsHistory::find(const QString& idOrPath) const {
    if (m_root.isEmpty() || idOrPath.isEmpty()) return std::nullopt;
    const QString root = QFileInfo(m_root).canonicalFilePath();
    if (root.isEmpty()) return std::nullopt;
    // An id is a path relative to the root, with or without its suffix.
    QString id = QDir(m_root).filePath(idOrPath);
    if (!id.endsWith(QLatin1String(".zrs"))) id += QStringLiteral(".zrs");
    for (const QString& path : {id, idOrPath}) {
        const QFileInfo file(QFileInfo(path).canonicalFilePath());
        if (file.filePath().isEmpty() || !file.isFile()) continue;
        QDir folder = file.dir();
        const QString folderName = folder.dirName();
        if (!folder.cdUp() || folder.path() != root) continue;
        const std::optional<QString> serial = SerialOfFolder(folderName);
        if (!serial) continue;
        std::optional<HistoryEntry> entry = ParseEntry(file.dir(), file.fileName());
        if (!entry) continue;
        entry->serial = *serial;
        return entry;
    }
    return std::nullopt;
}

QString SerialTitle(const QString& serial) {
    return serial.isEmpty() ? QStringLiteral("без серийного номера") : serial;
}

QStringList EntryColumns(const HistoryEntry& entry) {
    return {
        entry.when.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
        FirmwareVersionText(entry.firmware),
        entry.event == HistoryEvent::Read ? QStringLiteral("Чтение") : QStringLiteral("Запись")};
}

QByteArray EntryBytes(const HistoryEntry& entry) {
    QFile file(entry.path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace zr58
