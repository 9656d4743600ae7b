#pragma once
// Replacing a file's whole content. Where the folder allows it the new content goes to
// a temporary file that then takes the file's place, so that a failure leaves the old
// content whole. A folder without write permission holds no temporary file: an
// existing file that may itself be written is then rewritten in place, and is on the
// disk before the write reports success.

#include <QByteArray>
#include <QString>

namespace zr58 {

// False when the content could not be written; the reason goes to the storage log.
bool replaceFileContent(const QString& path, const QByteArray& bytes);

}  // namespace zr58
