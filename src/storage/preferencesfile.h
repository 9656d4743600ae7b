#pragma once
// The program's preferences file "zr-58e_st.ini": currency, counting mode, tariff
// resolution and the recent files, in the plain initialisation-file form
//   [settings] cnt_mode, lang, is_ones, history_dir, technician, workshop, history_url
//   [recent] 1 .. 7
// (history_dir, the settings history's folder, only once one was chosen; technician and
// workshop, for the service ledger, only once they were set; history_url, the database
// server that keeps the history instead of the folder, only once one was chosen, and
// never with a password)
// It lies directly in the user's configuration folder, or next to the executable when
// that folder cannot be had. At start the file is read, or written when it is missing;
// at closing it is written. Bad values never stop a read: they are reported and taken
// as 0. A write changes the program's own lines only: each value in its line, a missing
// key at the end of its section; every other line is kept byte for byte, and the file
// keeps its encoding (a file of the Windows program may be UTF-16 or Windows-1251). A file
// whose text cannot be read is never written over.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zr58 {

class RecentFiles;

struct Preferences {
    int cntMode = 0;  // 1: time-only counting
    int lang = 0;     // currency item index
    int isOnes = 0;   // 1: tariffs in whole units
    // Top first. A write stores the first seven that read back as themselves (a path
    // with a line break, or with a character the file's code page lacks, is left out);
    // a read gives the non-empty keys 1 to 7.
    QStringList recent;
    // The settings history's folder the user chose; empty: the usual one. Last and with
    // an initialiser of its own, so that preferences spelt {cnt_mode, lang, is_ones,
    // recent} stay whole.
    QString historyDir = {};
    // Who serves taximeters at this bench, for the service ledger; written once set.
    QString technician = {};
    QString workshop = {};
    // The database that keeps the history and the ledger instead of historyDir; empty:
    // the folder. A URL with a password is never read or written.
    QString historyUrl = {};

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// A key whose value is not a decimal integer; it was read as 0.
struct BadPreference {
    QString key;
    QString value;

    friend bool operator==(const BadPreference&, const BadPreference&) = default;
};

struct PreferencesReadOutcome {
    Preferences values;
    QList<BadPreference> badValues;  // in reading order: lang, cnt_mode, is_ones
    bool failed = false;             // the file could not be read; values are defaults
};

class PreferencesFile {
public:
    static constexpr char kFileName[] = "zr-58e_st.ini";

    explicit PreferencesFile(QString folder);

    QString path() const;
    bool exists() const;
    // False when a file is there whose text cannot be read (no permission, not text).
    bool readable() const;
    PreferencesReadOutcome read() const;
    // Writes every key, recent 1 to 7 empty where the list is shorter, and keeps the
    // file's other keys. False when the file could not be written, or when the file
    // there could not be read (it is then left as it is).
    bool write(const Preferences& preferences) const;

private:
    QString m_folder;
};

// The file's content as read and as written, without the file. None when the bytes are
// no text; a write without existing bytes makes a new file.
std::optional<PreferencesReadOutcome> readPreferencesText(const QByteArray& bytes);
std::optional<QByteArray> writePreferencesText(const std::optional<QByteArray>& existing,
                                               const Preferences& preferences);

// The user's configuration folder, created when missing, else the executable's folder.
QString PreferencesFolder();
// preferred when it exists or can be created, else the executable's folder.
QString choosePreferencesFolder(const QString& preferred);

struct SyncOutcome {
    bool wrote = false;  // false: the file was to be read
    bool failed = false;  // not written: "Ошибка сохранения параметров программы"
    bool unreadable = false;  // the file there could not be read; it was left as it is
    QList<BadPreference> badValues;
};

// SyncPreferences: writes preferences (with the recent list's paths) when the file is
// missing or forceWrite is set; otherwise reads the file into preferences and adds its
// recent paths to the list, key 7 first, so key 1 ends on top. A file that cannot be
// read is neither read nor written.
SyncOutcome SyncPreferences(const PreferencesFile& file, bool forceWrite, Preferences& preferences,
                            RecentFiles& recent);

}  // namespace zr58
