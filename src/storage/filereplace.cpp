#include "filereplace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>

#include "storagelog.h"

#if defined(Q_OS_WIN)
#include <io.h>
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace zr58 {

namespace {

bool writeWhole(QFileDevice& file, const QByteArray& bytes) {
    // A buffer that did not reach the disk is only noticed by flush().
    return file.write(bytes) == bytes.size() && file.flush();
}

bool writeAndSync(QFileDevice& file, const QByteArray& bytes) {
    return writeWhole(file, bytes) && syncToDisk(file);
}

// Writing in place loses the old content on a failure; it is put back when possible.
bool rewriteInPlace(const QString& path, const QByteArray& bytes) {
    // Unbuffered: a failed write keeps no bytes back that would stand in the way of
    // putting the old content back.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        // A file that may be written but not read: nothing to put back.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
            writeAndSync(file, bytes))
            return true;
        qCWarning(lcStorage) << "cannot write" << path << file.errorString();
        return false;
    }
    const QByteArray old = file.readAll();
    // No old copy is left to fall back on: the content is on the disk before success.
    if (file.seek(0) && file.resize(0) && writeAndSync(file, bytes)) return true;
    qCWarning(lcStorage) << "cannot write" << path << file.errorString();
    if (!(file.seek(0) && file.resize(0) && writeAndSync(file, old))) {
        qCWarning(lcStorage) << "cannot restore" << path << file.errorString();
    }
    return false;
}

constexpr int kTemporaryTail = 6;  // the XXXXXX of a temporary name

bool isTemporaryTail(QStringView tail) {
    if (tail.size() != kTemporaryTail) return false;
    return std::all_of(tail.begin(), tail.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

bool isStale(const QFileInfo& file) {
    return file.isFile() && !file.isSymLink() &&
           file.lastModified().secsTo(QDateTime::currentDateTime()) > kStaleTemporaryAgeSeconds;
}

void removeIfStale(const QDir& folder, const QString& name) {
    const QFileInfo file(folder.filePath(name));
    if (!isStale(file)) return;
    if (QFile::remove(file.filePath())) {
        qCInfo(lcStorage) << "removed a temporary a broken store left:" << file.filePath();
    }
}

// A random tail as the system makes it, not a word a person would give a copy
// ("backup"): capitals, small letters and digits all in it. A temporary whose tail
// lacks one is left (about two in five).
bool isReplacementTail(QStringView tail) {
    const auto has = [tail](char16_t from, char16_t to) {
        return std::any_of(tail.begin(), tail.end(),
                           [from, to](QChar c) { return c >= from && c <= to; });
    };
    return isTemporaryTail(tail) && has(u'A', u'Z') && has(u'a', u'z') && has(u'0', u'9');
}

// QSaveFile's own temporary, "NAME.XXXXXX", beside the file it replaces.
void removeStaleReplacements(const QString& path) {
    const QFileInfo target(path);
    const QDir folder = target.dir();
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (isReplacementTail(QStringView(name).mid(prefix.size()))) removeIfStale(folder, name);
    }
}

}  // namespace

bool isNewFileTemporary(const QString& fileName) {
    static const QString prefix = QStringLiteral(".new-");
    return fileName.startsWith(prefix) && isTemporaryTail(QStringView(fileName).mid(prefix.size()));
}

void removeStaleTemporaries(const QString& folder, const QStringList& names) {
    const QDir dir(folder);
    for (const QString& name : names) {
        if (isNewFileTemporary(name)) removeIfStale(dir, name);
    }
}

bool replaceFileContent(const QString& path, const QByteArray& bytes) {
    removeStaleReplacements(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo info(path);
        if (info.isFile() && info.isWritable()) return rewriteInPlace(path, bytes);
        qCWarning(lcStorage) << "cannot create" << path << file.errorString();
        return false;
    }
    if (!writeWhole(file, bytes)) {
        qCWarning(lcStorage) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcStorage) << "cannot replace" << path << file.errorString();
        return false;
    }
    return true;
}

// A name taken meanwhile is passed over; so many in a row means something else is wrong.
constexpr int kNameAttempts = 1000;

std::optional<QString> storeNewFile(const QString& folder, const QByteArray& bytes,
                                    const std::function<QString(int)>& nameAt, int first) {
    const QDir dir(folder);
    // A leading dot: never taken for an entry, and hidden from people looking.
    QTemporaryFile temporary(dir.filePath(QStringLiteral(".new-XXXXXX")));
    if (!temporary.open() || !writeAndSync(temporary, bytes)) {
        qCWarning(lcStorage) << "cannot write in" << folder << temporary.errorString();
        return std::nullopt;
    }
    temporary.close();
    for (int n = first; n < first + kNameAttempts; ++n) {
        const QString path = dir.filePath(nameAt(n));
        if (QFile::exists(path)) continue;
        // QFile::rename never replaces a file (renameat2 RENAME_NOREPLACE, or link).
        if (temporary.rename(path)) {
            temporary.setAutoRemove(false);
            return path;
        }
        if (!QFile::exists(path)) {
            qCWarning(lcStorage) << "cannot name" << path << temporary.errorString();
            return std::nullopt;
        }
    }
    qCWarning(lcStorage) << "no free name in" << folder;
    return std::nullopt;
}

bool syncToDisk(QFileDevice& file) {
#if defined(Q_OS_WIN)
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#elif defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    return file.flush();
#endif
}

RecordOutcome keepNamedFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    if (QFile held(QDir(folder).filePath(name)); held.exists()) {
        if (!held.open(QIODevice::ReadOnly)) return RecordOutcome::Failed;
        return held.readAll() == bytes ? RecordOutcome::Unchanged : RecordOutcome::Failed;
    }
    const std::optional<QString> stored =
        storeNewFile(folder, bytes, [&name](int) { return name; });
    return stored ? RecordOutcome::Stored : RecordOutcome::Failed;
}

}  // namespace zr58
