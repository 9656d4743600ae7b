#include "preferencesfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <utility>

#include "databaseaddress.h"
#include "filereplace.h"
#include "profiledocument.h"
#include "profiletext.h"
#include "recentfiles.h"
#include "storagelog.h"

namespace zr58 {

namespace {

const QString kSettings = QStringLiteral("settings");
const QString kRecent = QStringLiteral("recent");
const QString kCntMode = QStringLiteral("cnt_mode");
const QString kLang = QStringLiteral("lang");
const QString kIsOnes = QStringLiteral("is_ones");
const QString kHistoryDir = QStringLiteral("history_dir");
const QString kTechnician = QStringLiteral("technician");
const QString kWorkshop = QStringLiteral("workshop");
const QString kHistoryUrl = QStringLiteral("history_url");

#ifdef Q_OS_WIN
const QString kNewFileNewline = QStringLiteral("\r\n");
#else
const QString kNewFileNewline = QStringLiteral("\n");
#endif

// The encoding travels with the document, so that a file is written back in the encoding it was
// read in.
struct IniFile {
    ProfileDocument document;
    ProfileEncoding encoding = ProfileEncoding::Utf8;
};

std::optional<IniFile> parseIni(const QByteArray& bytes) {
    const std::optional<ProfileText> text = decodeProfileText(bytes);
    if (!text) return std::nullopt;
    return IniFile{ProfileDocument(text->text, kNewFileNewline), text->encoding};
}

// None when the file is there but its text cannot be had.
std::optional<IniFile> readIni(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage) << "cannot read preferences" << path << file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A read that broke off counts as no text: parsing the part that arrived would let a later
    // write store a shortened file.
    std::optional<IniFile> ini =
        file.error() == QFileDevice::NoError ? parseIni(bytes) : std::nullopt;
    if (!ini) qCWarning(lcStorage) << "preferences are no text" << path;
    return ini;
}

// A path is stored only where it reads back as itself: a line break would end its line
// of the file, and the file's code page may have no form for a character.
bool storable(const QString& path, ProfileEncoding encoding) {
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r')) &&
           !path.contains(QChar(0)) && profileEncodable(path, encoding);
}

// A server's URL is kept only as it may be used: one that carries a password (put there
// by hand) is neither used nor written back, so that the next write drops the password.
QString keptUrl(const QString& url) {
    return url.isEmpty() || !databaseUrlProblem(url).isEmpty() ? QString() : url;
}

// A present value that is not a decimal integer is recorded and read as 0.
int readInteger(const ProfileDocument& ini, const QString& key, QList<BadPreference>& bad) {
    // A missing key gives 0 without a complaint; only a value that is there and does not parse,
    // such as "abc", gives 0 and an entry in bad.
    const std::optional<QString> text = ini.value(kSettings, key);
    if (!text) return 0;
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    if (ok) return value;
    bad.append(BadPreference{key, *text});
    return 0;
}

// A number already stored in another spelling ("+1", "01") is left as it stands.
void writeInteger(ProfileDocument& ini, const QString& key, int value) {
    bool ok = false;
    // ok matters when value is 0: toInt() also returns 0 for a missing key or for "abc", and
    // without the test that would pass for a stored 0 and never be corrected.
    if (ini.value(kSettings, key).value_or(QString()).toInt(&ok, 10) == value && ok) return;
    ini.setValue(kSettings, key, QString::number(value));
}

PreferencesReadOutcome readPreferences(const ProfileDocument& ini) {
    PreferencesReadOutcome outcome;
    Preferences& values = outcome.values;
    values.lang = readInteger(ini, kLang, outcome.badValues);
    values.cntMode = readInteger(ini, kCntMode, outcome.badValues);
    values.isOnes = readInteger(ini, kIsOnes, outcome.badValues);
    values.historyDir = ini.value(kSettings, kHistoryDir).value_or(QString());
    values.technician = ini.value(kSettings, kTechnician).value_or(QString());
    values.workshop = ini.value(kSettings, kWorkshop).value_or(QString());
    values.historyUrl = keptUrl(ini.value(kSettings, kHistoryUrl).value_or(QString()));
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k) {
        const QString recentPath = ini.value(kRecent, QString::number(k)).value_or(QString());
        if (!recentPath.isEmpty()) values.recent.append(recentPath);
    }
    return outcome;
}

QByteArray writePreferences(IniFile ini, const Preferences& preferences) {
    writeInteger(ini.document, kCntMode, preferences.cntMode);
    writeInteger(ini.document, kLang, preferences.lang);
    writeInteger(ini.document, kIsOnes, preferences.isOnes);
    // A file that never had a folder chosen, or a technician set, stays as earlier
    // versions wrote it.
    const auto writeText = [&ini](const QString& key, const QString& value) {
        if ((!value.isEmpty() && storable(value, ini.encoding)) ||
            ini.document.value(kSettings, key)) {
            ini.document.setValue(kSettings, key,
                                  storable(value, ini.encoding) ? value : QString());
        }
    };
    writeText(kHistoryDir, preferences.historyDir);
    writeText(kTechnician, preferences.technician);
    writeText(kWorkshop, preferences.workshop);
    writeText(kHistoryUrl, keptUrl(preferences.historyUrl));
    QStringList recent;
    for (const QString& recentPath : preferences.recent) {
        if (recent.size() < RecentFiles::kStoredEntries && storable(recentPath, ini.encoding))
            recent.append(recentPath);
    }
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k)
        ini.document.setValue(kRecent, QString::number(k), recent.value(k - 1));
    return encodeProfileText(ini.document.text(), ini.encoding);
}

}  // namespace

PreferencesFile::PreferencesFile(QString folder) : m_folder(std::move(folder)) {}

QString PreferencesFile::path() const { return QDir(m_folder).filePath(QLatin1String(kFileName)); }

bool PreferencesFile::exists() const { return QFileInfo(path()).isFile(); }

// A missing file counts as readable, since nothing in it could be lost by writing; this lets the
// first write go ahead.
bool PreferencesFile::readable() const { return !exists() || readIni(path()).has_value(); }

// failed is set for a missing file as well as for an unreadable one; a caller that must tell them
// apart asks exists() first, as SyncPreferences() does.
PreferencesReadOutcome PreferencesFile::read() const {
    const std::optional<IniFile> ini = exists() ? readIni(path()) : std::nullopt;
    if (!ini) {
        PreferencesReadOutcome outcome;
        outcome.failed = true;
        return outcome;
    }
    return readPreferences(ini->document);
}

bool PreferencesFile::write(const Preferences& preferences) const {
    IniFile ini{ProfileDocument(QString(), kNewFileNewline), ProfileEncoding::Utf8};
    // This test is wider than exists(), which accepts only a file: a folder of the same name gets
    // in here, yields no document and makes the write fail.
    if (QFileInfo::exists(path())) {
        // What the file holds besides the program's keys is kept; a file whose text
        // cannot be read is not replaced by one that has lost it.
        std::optional<IniFile> existing = exists() ? readIni(path()) : std::nullopt;
        if (!existing) {
            qCWarning(lcStorage) << "preferences left as they are" << path();
            return false;
        }
        ini = std::move(*existing);
    }
    return replaceFileContent(path(), writePreferences(std::move(ini), preferences));
}

std::optional<PreferencesReadOutcome> readPreferencesText(const QByteArray& bytes) {
    const std::optional<IniFile> ini = parseIni(bytes);
    if (!ini) return std::nullopt;
    return readPreferences(ini->document);
}

// Without existing bytes it starts from an empty UTF-8 document; with bytes that do not decode it
// returns nothing, so the caller has no text to overwrite them with.
std::optional<QByteArray> writePreferencesText(const std::optional<QByteArray>& existing,
                                               const Preferences& preferences) {
    std::optional<IniFile> ini =
        existing ? parseIni(*existing)
                 : IniFile{ProfileDocument(QString(), kNewFileNewline), ProfileEncoding::Utf8};
    if (!ini) return std::nullopt;
    return writePreferences(std::move(*ini), preferences);
}

QString PreferencesFolder() {
#ifdef Q_OS_WIN
    // The roaming application-data folder itself; Qt's AppDataLocation appends the
    // organisation and application names.
    const QString preferred = qEnvironmentVariable("APPDATA");
#else
    const QString preferred =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    return choosePreferencesFolder(preferred);
}

QString choosePreferencesFolder(const QString& preferred) {
    // mkpath() creates missing parents and also succeeds when the folder is already there. An
    // empty or uncreatable path falls back to the program's own folder, which Qt knows only once
    // the application object exists.
    if (!preferred.isEmpty() && QDir().mkpath(preferred)) return QDir(preferred).absolutePath();
    return QCoreApplication::applicationDirPath();
}

SyncOutcome SyncPreferences(const PreferencesFile& file, bool forceWrite, Preferences& preferences,
                            RecentFiles& recent) {
    SyncOutcome outcome;
    if (!file.exists() || forceWrite) {
        // Says that the write direction was taken, not that it succeeded: unreadable and failed
        // tell how it ended.
        outcome.wrote = true;
        // Asked before writing, because write() returns the same false for an unreadable file as
        // for a failed replacement.
        if (!file.readable()) {
            outcome.unreadable = true;
            return outcome;
        }
        // A copy, so the caller's preferences keep their own recent list; the paths written come
        // from recent alone.
        Preferences written = preferences;
        written.recent.clear();
        for (const RecentEntry& entry : recent.entries()) written.recent.append(entry.path);
        outcome.failed = !file.write(written);
        return outcome;
    }
    PreferencesReadOutcome read = file.read();
    // Returns before anything is assigned, so the caller's preferences and recent list stay as
    // they were.
    if (read.failed) {
        outcome.unreadable = true;
        return outcome;
    }
    outcome.badValues = read.badValues;
    preferences = read.values;
    // Runs from last to first: for stored a, b, c the calls are add(c), add(b), add(a), so the
    // file's entry 1 is the last one added.
    for (auto it = preferences.recent.crbegin(); it != preferences.recent.crend(); ++it)
        recent.add(*it);
    return outcome;
}

}  // namespace zr58
