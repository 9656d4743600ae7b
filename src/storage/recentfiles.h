#pragma once
// The recent-files list shown at the end of the File menu, kept as plain data so the
// menu is only a view of it. Newest entry first, at most eight; the preferences file
// keeps the first seven. Each entry remembers the digit it is shown with: a removal
// leaves the other digits as they were until the next addition renumbers the list.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace zr58 {

struct RecentEntry {
    int digit = 0;  // the "&N" shown before the path
    QString path;

    // "&N path": the text the list's matching rules work on.
    QString caption() const;
    // The caption for a menu action: a '&' inside the path is doubled so it shows as itself.
    QString menuText() const;

    friend bool operator==(const RecentEntry&, const RecentEntry&) = default;
};

class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 8;
    static constexpr int kStoredEntries = 7;

    explicit RecentFiles(QObject* parent = nullptr);

    const QList<RecentEntry>& entries() const { return m_entries; }
    // True once the first entry was added; the separator stays when the list empties again.
    bool separatorShown() const { return m_separatorShown; }

    // AddRecentFile: puts the path on top. An empty path is ignored; every entry whose
    // caption contains the path (case-sensitive) is dropped first; the list keeps eight.
    void add(const QString& path);
    // Drops the clicked entry after its file failed to load. It is found by its caption,
    // ignoring '&' and letter case; the other entries keep their digits.
    bool removeClicked(const RecentEntry& clicked);
    // The paths for the preferences file, top first.
    QStringList storedPaths() const;

Q_SIGNALS:
    void changed();

private:
    QList<RecentEntry> m_entries;
    bool m_separatorShown = false;
};

}  // namespace zr58
