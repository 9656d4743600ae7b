// Fuzz target for the settings history's names and its lookup. Input: one byte that picks
// what the rest is, then the rest:
//   0: an id or a path for find(), in UTF-8 ("{root}" and "{dir}" stand for the history's
//      root and the folder around it, which holds copies and links that lead out of it);
//   1: a serial, in UTF-16 (the folder name it gets, parsed back);
//   2: a folder name, in UTF-8 (parsed, written again);
//   3: a file name, in UTF-8 (parsed, written again);
//   4: an entry's time, firmware, event and sequence (its file name, parsed back).
// Properties: nothing outside the root is ever accepted, and whatever find() accepts it
// finds again by its id; name → parse → name is the identity for folders and files.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/settingsblock.h"
#include "core/settingsfile.h"
#include "storage/settingshistory.h"

using namespace zr58;

namespace {

void require(bool condition, const char* what, const QString& text = QString()) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s [%s]\n", what, qUtf8Printable(text));
    std::abort();
}

const QString kName = QStringLiteral("20261214-120000-000_fw0401_read.zrs");

struct Scene {
    QTemporaryDir dir;
    QString root;
    QString canonicalRoot;
};
Scene* g_scene = nullptr;

SettingsBlock patterned(uint8_t seed) {
    SettingsBlock block;
    for (int i = 0; i < kBlockSize; ++i) block.setU8(i, uint8_t(seed + i * 7));
    return block;
}

bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A history of three taximeters, and around it whole entries that are not its own: a copy
// outside, a folder one level too deep, a folder no serial gives, and links out of it.
bool buildScene(Scene& scene) {
    if (!scene.dir.isValid()) return false;
    scene.root = scene.dir.filePath(QStringLiteral("history"));
    const SettingsHistory history(scene.root);
    const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0), Qt::UTC);
    for (const QString& serial : {QStringLiteral("580123"), QStringLiteral("a/b"), QString()}) {
        if (history.record(serial, patterned(1), 0x0401, HistoryEvent::Read, noon) !=
            RecordOutcome::Stored)
            return false;
    }
    const QByteArray whole = encodeSettingsFile(patterned(1), 0x0401);
    const QString outside = scene.dir.filePath(QStringLiteral("outside/580123"));
    scene.canonicalRoot = QFileInfo(scene.root).canonicalFilePath();
    return QDir().mkpath(outside) && QDir(scene.root).mkpath(QStringLiteral("580123/deeper")) &&
           QDir(scene.root).mkpath(QStringLiteral("_zz")) &&
           writeRaw(outside + u'/' + kName, whole) &&
           writeRaw(scene.root + QStringLiteral("/580123/deeper/") + kName, whole) &&
           writeRaw(scene.root + QStringLiteral("/_zz/") + kName, whole) &&
           QFile::link(
               outside + u'/' + kName,
               scene.root + QStringLiteral("/580123/20261214-130000-000_fw0401_read.zrs")) &&
           QFile::link(outside, scene.root + QStringLiteral("/777")) &&
           !scene.canonicalRoot.isEmpty();
}

void checkFind(QString named) {
    named.replace(QStringLiteral("{root}"), g_scene->root)
        .replace(QStringLiteral("{dir}"), g_scene->dir.path());
    const SettingsHistory history(g_scene->root);
    const std::optional<HistoryEntry> entry = history.find(named);
    if (!entry) return;
    const QFileInfo file(QFileInfo(entry->path).canonicalFilePath());
    require(file.isFile(), "an entry found is a file", named);
    QDir folder = file.dir();
    require(folder.dirName() == SettingsHistory::folderName(entry->serial),
            "an entry lies in its serial's folder", named);
    require(folder.cdUp() && folder.path() == g_scene->canonicalRoot,
            "nothing outside the root is accepted", named);
    require(SettingsHistory::entryFileName(*entry) == file.fileName(),
            "an entry's name is the one it was written with", named);
    const std::optional<HistoryEntry> again = history.find(SettingsHistory::entryId(*entry));
    require(again && again->path == entry->path && again->serial == entry->serial,
            "an entry is found again by its id", named);
}

bool isValidUtf16(const QString& text) { return QString::fromUtf8(text.toUtf8()) == text; }

void checkSerial(const QString& serial) {
    const QString folder = SettingsHistory::folderName(serial);
    require(!folder.isEmpty() && folder.size() <= 200, "a folder name is short", serial);
    if (serial.isEmpty()) {
        require(folder == QLatin1String(kNoSerialFolder), "no serial, no-serial", serial);
    } else {
        for (const QChar c : folder) {
            require((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                        (c >= u'A' && c <= u'Z') || c == u'_',
                    "a folder name holds letters, digits and '_' only", serial);
        }
    }
    const std::optional<QString> parsed = SettingsHistory::serialOfFolderName(folder);
    require(parsed.has_value(), "a serial's folder name is read back", serial);
    require(SettingsHistory::folderName(*parsed) == folder, "name → parse → name", serial);
    if (isValidUtf16(serial)) {
        require(serial.startsWith(*parsed), "a folder name gives the serial or its start", serial);
        if (serial.toUtf8().size() * 3 <= 200)
            require(*parsed == serial, "a short serial comes back whole", serial);
    }
}

void checkFolderName(const QString& folder) {
    const std::optional<QString> serial = SettingsHistory::serialOfFolderName(folder);
    if (!serial) return;
    require(SettingsHistory::folderName(*serial) == folder, "folder → serial → folder", folder);
    require(folder != QLatin1String(".") && folder != QLatin1String("..") &&
                !folder.contains(u'/') && !folder.contains(u'\\'),
            "a folder name stays in its folder", folder);
}

void checkFileName(const QString& name) {
    const std::optional<HistoryEntry> entry = SettingsHistory::entryOfFileName(name);
    if (!entry) return;
    require(SettingsHistory::entryFileName(*entry) == name, "file name → entry → file name", name);
}

void checkEntryFields(const uint8_t* data, size_t size) {
    uint64_t raw = 0;
    for (size_t i = 0; i < 8; ++i) raw = (raw << 8) | (i < size ? data[i] : 0);
    // Years 1000 to 9999, to the millisecond.
    const QDateTime first(QDate(1000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    const quint64 span = quint64(last.toMSecsSinceEpoch() - first.toMSecsSinceEpoch()) + 1;
    HistoryEntry entry;
    entry.when = first.addMSecs(qint64(raw % span));
    entry.firmware = uint16_t((size > 8 ? data[8] : 0) | ((size > 9 ? data[9] : 0) << 8));
    entry.event = (size > 10 && data[10] & 1) ? HistoryEvent::Written : HistoryEvent::Read;
    const uint32_t sequence = (size > 11 ? data[11] : 0) | ((size > 12 ? data[12] : 0) << 8) |
                              ((size > 13 ? data[13] : 0) << 16);
    entry.sequence = int(sequence % 1000000);
    const QString name = SettingsHistory::entryFileName(entry);
    const std::optional<HistoryEntry> parsed = SettingsHistory::entryOfFileName(name);
    require(parsed.has_value(), "a written name is read", name);
    require(parsed->when == entry.when && parsed->firmware == entry.firmware &&
                parsed->event == entry.event && parsed->sequence == entry.sequence,
            "entry → file name → entry", name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Scene scene;
    if (!buildScene(scene)) {
        std::fprintf(stderr, "cannot build the history to search\n");
        std::abort();
    }
    g_scene = &scene;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    switch (data[0] % 5) {
        case 0:
            checkFind(QString::fromUtf8(rest, length));
            break;
        case 1:
            checkSerial(QString(reinterpret_cast<const QChar*>(rest), length / 2));
            break;
        case 2:
            checkFolderName(QString::fromUtf8(rest, length));
            break;
        case 3:
            checkFileName(QString::fromUtf8(rest, length));
            break;
        default:
            checkEntryFields(data + 1, size - 1);
            break;
    }
    return 0;
}
