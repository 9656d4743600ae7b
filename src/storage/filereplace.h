#pragma once
// Replacing a file's whole content. Where the folder allows it the new content goes to
// a temporary file that then takes the file's place, so that a failure leaves the old
// content whole. A folder without write permission holds no temporary file: an
// existing file that may itself be written is then rewritten in place, and is on the
// disk before the write reports success.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "historystore.h"

namespace zr58 {

// False when the content could not be written; the reason goes to the storage log.
bool replaceFileContent(const QString& path, const QByteArray& bytes);

// Stores bytes as a new file of the folder, under nameAt(n) for the first n from first on
// that no file holds: the content is whole on the disk under a hidden temporary name
// before it takes its name in one step that never replaces a file (another process may
// store into the same folder at the same moment). The path, or nothing on a failure.
std::optional<QString> storeNewFile(const QString& folder, const QByteArray& bytes,
                                    const std::function<QString(int)>& nameAt, int first = 0);

// Stores bytes under a name that follows from them: Unchanged when the file is there with
// these bytes, Failed when it holds others or cannot be read or stored.
RecordOutcome keepNamedFile(const QString& folder, const QString& name, const QByteArray& bytes);

// Temporaries that a store or a replacement killed half-way leaves behind where the
// system has no unnamed temporary files (a network folder): ".new-XXXXXX" of
// storeNewFile, "NAME.XXXXXX" of replaceFileContent (only a tail of capitals, small
// letters and digits: never a copy a person named). The next store into the folder
// removes those older than kStaleTemporaryAgeSeconds; no store under way takes that long.
inline constexpr int kStaleTemporaryAgeSeconds = 3600;
bool isNewFileTemporary(const QString& fileName);
// Removes the names (of files in folder) that are stale temporaries of storeNewFile.
void removeStaleTemporaries(const QString& folder, const QStringList& names);

// Puts what was written to the open file on the disk (Qt has no call for it; QSaveFile
// does it only for its temporary file). False when the system refused.
bool syncToDisk(QFileDevice& file);

}  // namespace zr58
