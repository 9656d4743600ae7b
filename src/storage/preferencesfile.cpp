#include "preferencesfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <optional>
#include <utility>

#include "filereplace.h"
#include "profiletext.h"
#include "recentfiles.h"
#include "storagelog.h"

namespace zr58 {

namespace {

const QString kRecent = QStringLiteral("recent");
const QString kCntMode = QStringLiteral("settings/cnt_mode");
const QString kLang = QStringLiteral("settings/lang");
const QString kIsOnes = QStringLiteral("settings/is_ones");

QString RecentKey(int k) { return kRecent + QLatin1Char('/') + QString::number(k); }

// The order keys are written in; others already in the file follow them.
QStringList WrittenKeyOrder() {
    QStringList keys{kCntMode, kLang, kIsOnes};
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k) keys.append(RecentKey(k));
    return keys;
}

#ifdef Q_OS_WIN
constexpr bool kNewFileCrLf = true;
#else
constexpr bool kNewFileCrLf = false;
#endif

// "section/key" and its value, in the order of the file; the first of equal keys counts.
using IniEntries = QList<std::pair<QString, QString>>;

struct IniFile {
    IniEntries entries;
    ProfileEncoding encoding = ProfileEncoding::Utf8;
    bool crlf = kNewFileCrLf;

    std::optional<QString> value(const QString& key) const {
        for (const auto& [k, v] : entries)
            if (k == key) return v;
        return std::nullopt;
    }
};

bool IsQuoted(const QString& value) {
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
           value.back() == value.front();
}

QString Unquoted(const QString& value) {
    return IsQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

// Quotes keep blanks around a value, and quotes that belong to it, through a read.
QString Quoted(const QString& value) {
    if (value.trimmed() != value || IsQuoted(value))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

// Values are taken verbatim, as the Windows profile functions do: backslashes in paths
// are no escapes and commas no list separators.
IniEntries ParseIni(const QString& text) {
    IniEntries entries;
    QSet<QString> seen;
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            if (end > 0) section = line.mid(1, end - 1).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed().toLower();
        if (eq <= 0 || key.isEmpty() || section.isEmpty()) continue;
        const QString fullKey = section + QLatin1Char('/') + key;
        if (seen.contains(fullKey)) continue;
        seen.insert(fullKey);
        entries.append({fullKey, Unquoted(line.mid(eq + 1).trimmed())});
    }
    return entries;
}

// None when the file is there but its text cannot be had.
std::optional<IniFile> ReadIni(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage) << "cannot read preferences" << path << file.errorString();
        return std::nullopt;
    }
    const std::optional<ProfileText> text = DecodeProfileText(file.readAll());
    if (!text || file.error() != QFileDevice::NoError) {
        qCWarning(lcStorage) << "preferences are no text" << path;
        return std::nullopt;
    }
    return IniFile{ParseIni(text->text), text->encoding, text->crlf};
}

QString IniText(const IniFile& ini) {
    const QString newline = ini.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList keys;
    for (const QString& key : WrittenKeyOrder())
        if (ini.value(key)) keys.append(key);
    for (const auto& entry : ini.entries)
        if (!keys.contains(entry.first)) keys.append(entry.first);

    QStringList sections;
    QHash<QString, QString> bodies;
    for (const QString& fullKey : keys) {
        const qsizetype slash = fullKey.indexOf(QLatin1Char('/'));
        const QString section = fullKey.left(slash);
        if (!bodies.contains(section)) sections.append(section);
        bodies[section] +=
            fullKey.mid(slash + 1) + QLatin1Char('=') + Quoted(*ini.value(fullKey)) + newline;
    }
    QString text;
    for (const QString& section : sections) {
        if (!text.isEmpty()) text += newline;
        text += QLatin1Char('[') + section + QLatin1Char(']') + newline + bodies.value(section);
    }
    return text;
}

void SetValue(IniFile& ini, const QString& key, const QString& value) {
    for (auto& entry : ini.entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    ini.entries.append({key, value});
}

// A path is stored only where it reads back as itself: a line break would end its line
// of the file, and the file's code page may have no form for a character.
bool Storable(const QString& path, ProfileEncoding encoding) {
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r')) &&
           !path.contains(QChar(0)) && ProfileEncodable(path, encoding);
}

// A present value that is not a decimal integer is recorded and read as 0.
int ReadInteger(const IniFile& ini, const QString& key, QList<BadPreference>& bad) {
    const std::optional<QString> text = ini.value(key);
    if (!text) return 0;
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    if (ok) return value;
    bad.append(BadPreference{key.mid(key.indexOf(QLatin1Char('/')) + 1), *text});
    return 0;
}

}  // namespace

PreferencesFile::PreferencesFile(QString folder) : m_folder(std::move(folder)) {}

QString PreferencesFile::path() const { return QDir(m_folder).filePath(QLatin1String(kFileName)); }

bool PreferencesFile::exists() const { return QFileInfo(path()).isFile(); }

bool PreferencesFile::readable() const { return !exists() || ReadIni(path()).has_value(); }

PreferencesReadOutcome PreferencesFile::read() const {
    PreferencesReadOutcome outcome;
    const std::optional<IniFile> ini = exists() ? ReadIni(path()) : std::nullopt;
    if (!ini) {
        outcome.failed = true;
        return outcome;
    }
    Preferences& values = outcome.values;
    values.lang = ReadInteger(*ini, kLang, outcome.badValues);
    values.cntMode = ReadInteger(*ini, kCntMode, outcome.badValues);
    values.isOnes = ReadInteger(*ini, kIsOnes, outcome.badValues);
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k) {
        const QString recentPath = ini->value(RecentKey(k)).value_or(QString());
        if (!recentPath.isEmpty()) values.recent.append(recentPath);
    }
    return outcome;
}

bool PreferencesFile::write(const Preferences& preferences) const {
    IniFile ini;
    if (QFileInfo::exists(path())) {
        // What the file holds besides the program's keys is kept; a file whose text
        // cannot be read is not replaced by one that has lost it.
        std::optional<IniFile> existing = exists() ? ReadIni(path()) : std::nullopt;
        if (!existing) {
            qCWarning(lcStorage) << "preferences left as they are" << path();
            return false;
        }
        ini = std::move(*existing);
    }
    SetValue(ini, kCntMode, QString::number(preferences.cntMode));
    SetValue(ini, kLang, QString::number(preferences.lang));
    SetValue(ini, kIsOnes, QString::number(preferences.isOnes));
    QStringList recent;
    for (const QString& recentPath : preferences.recent) {
        if (recent.size() < RecentFiles::kStoredEntries && Storable(recentPath, ini.encoding))
            recent.append(recentPath);
    }
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k)
        SetValue(ini, RecentKey(k), recent.value(k - 1));
    return ReplaceFileContent(path(), EncodeProfileText(IniText(ini), ini.encoding));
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
    return ChoosePreferencesFolder(preferred);
}

QString ChoosePreferencesFolder(const QString& preferred) {
    if (!preferred.isEmpty() && QDir().mkpath(preferred)) return QDir(preferred).absolutePath();
    return QCoreApplication::applicationDirPath();
}

SyncOutcome SyncPreferences(const PreferencesFile& file, bool forceWrite, Preferences& preferences,
                            RecentFiles& recent) {
    SyncOutcome outcome;
    if (!file.exists() || forceWrite) {
        outcome.wrote = true;
        if (!file.readable()) {
            outcome.unreadable = true;
            return outcome;
        }
        Preferences written = preferences;
        written.recent.clear();
        for (const RecentEntry& entry : recent.entries()) written.recent.append(entry.path);
        outcome.failed = !file.write(written);
        return outcome;
    }
    PreferencesReadOutcome read = file.read();
    if (read.failed) {
        outcome.unreadable = true;
        return outcome;
    }
    outcome.badValues = read.badValues;
    preferences = read.values;
    for (auto it = preferences.recent.crbegin(); it != preferences.recent.crend(); ++it)
        recent.add(*it);
    return outcome;
}

}  // namespace zr58
