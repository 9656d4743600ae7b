/*
 * Keeps the recent files as entries of digit and path, newest first, and tells its views of each
 * change through changed(). Both add and removeClicked match on captions, so the digit takes part
 * in the comparison.
 */
#include "recentfiles.h"

namespace zr58 {

namespace {

QString withoutAmpersands(QString text) { return text.remove(QLatin1Char('&')); }

}  // namespace

QString RecentEntry::caption() const {
    return QLatin1Char('&') + QString::number(digit) + QLatin1Char(' ') + path;
}

QString RecentEntry::menuText() const {
    QString shown = path;
    // Only the path is doubled; the leading '&' must stay single to mark the digit as the
    // shortcut. Digit 2 with /a&b shows as "&2 /a&&b".
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return QLatin1Char('&') + QString::number(digit) + QLatin1Char(' ') + shown;
}

RecentFiles::RecentFiles(QObject* parent) : QObject(parent) {}

void RecentFiles::add(const QString& path) {
    if (path.isEmpty()) return;
    m_separatorShown = true;
    // The test is on the caption, digit included, not on the bare path.
    m_entries.removeIf([&path](const RecentEntry& entry) {
        return entry.caption().contains(path, Qt::CaseSensitive);
    });
    // Runs after the matching entries are gone, so adding a listed path again does not push out
    // the oldest one.
    if (m_entries.size() >= kMaxEntries) m_entries.removeAt(kMaxEntries - 1);
    m_entries.prepend(RecentEntry{1, path});
    for (int i = 1; i < m_entries.size(); ++i) m_entries[i].digit = i + 1;
    Q_EMIT changed();
}

bool RecentFiles::removeClicked(const RecentEntry& clicked) {
    const QString wanted = withoutAmpersands(clicked.caption());
    for (int i = 0; i < m_entries.size(); ++i) {
        if (withoutAmpersands(m_entries[i].caption()).compare(wanted, Qt::CaseInsensitive) == 0) {
            m_entries.removeAt(i);
            Q_EMIT changed();
            return true;
        }
    }
    return false;
}

QStringList RecentFiles::storedPaths() const {
    QStringList paths;
    for (int i = 0; i < m_entries.size() && i < kStoredEntries; ++i)
        paths.append(m_entries[i].path);
    return paths;
}

}  // namespace zr58
