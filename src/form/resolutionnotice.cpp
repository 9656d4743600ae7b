#include "resolutionnotice.h"

#include <QStringList>

namespace zr58 {

QString resolutionLossText(const QList<ListedField>& before, const QList<ListedField>& after,
                           const QString& resolutionText) {
    QStringList lines;
    for (const FieldChange& change : compareListings(before, after)) {
        if (change.key == QLatin1String("resolution") || change.before.isEmpty() ||
            change.after.isEmpty()) {
            continue;
        }
        lines << changeLine(change);
    }
    if (lines.isEmpty()) return {};
    return QStringLiteral("При точности %1 округлено: ").arg(resolutionText) +
           lines.join(QStringLiteral("; "));
}

}  // namespace zr58
