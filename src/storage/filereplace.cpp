#include "filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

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

}  // namespace

bool replaceFileContent(const QString& path, const QByteArray& bytes) {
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

}  // namespace zr58
