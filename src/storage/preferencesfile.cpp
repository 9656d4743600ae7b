#include "preferencesfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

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
constexpr char kNewline[] = "\r\n";
#else
constexpr char kNewline[] = "\n";
#endif

// Files written by other programs may be in the local 8-bit code page.
QString DecodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLocal8Bit(bytes);
}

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

// Values are taken verbatim, as the Windows profile functions do: Qt's own INI format
// would read backslashes in paths as escapes and commas as list separators.
bool ReadPlainIni(QIODevice& device, QSettings::SettingsMap& map) {
    QString section;
    const QStringList lines = DecodeText(device.readAll()).split(QLatin1Char('\n'));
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
        if (!map.contains(fullKey)) map.insert(fullKey, Unquoted(line.mid(eq + 1).trimmed()));
    }
    return true;
}

bool WritePlainIni(QIODevice& device, const QSettings::SettingsMap& map) {
    QStringList keys;
    for (const QString& key : WrittenKeyOrder())
        if (map.contains(key)) keys.append(key);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (!keys.contains(it.key())) keys.append(it.key());

    QStringList sections;
    QHash<QString, QString> bodies;
    for (const QString& fullKey : keys) {
        const qsizetype slash = fullKey.indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QStringLiteral("general") : fullKey.left(slash);
        QString value = map.value(fullKey).toString();
        // A line break inside a value would start a new line of the file.
        value.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!bodies.contains(section)) sections.append(section);
        bodies[section] +=
            fullKey.mid(slash + 1) + QLatin1Char('=') + Quoted(value) + QLatin1String(kNewline);
    }
    QString text;
    for (const QString& section : sections) {
        if (!text.isEmpty()) text += QLatin1String(kNewline);
        text += QLatin1Char('[') + section + QLatin1Char(']') + QLatin1String(kNewline) +
                bodies.value(section);
    }
    const QByteArray bytes = text.toUtf8();
    return device.write(bytes) == bytes.size();
}

QSettings::Format PlainIniFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), ReadPlainIni, WritePlainIni);
    return format;
}

// A present value that is not a decimal integer is recorded and read as 0.
int ReadInteger(const QSettings& settings, const QString& key, QList<BadPreference>& bad) {
    if (!settings.contains(key)) return 0;
    const QString text = settings.value(key).toString();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok) return value;
    bad.append(BadPreference{key.mid(key.indexOf(QLatin1Char('/')) + 1), text});
    return 0;
}

}  // namespace

PreferencesFile::PreferencesFile(QString folder) : m_folder(std::move(folder)) {}

QString PreferencesFile::path() const { return QDir(m_folder).filePath(QLatin1String(kFileName)); }

bool PreferencesFile::exists() const { return QFileInfo(path()).isFile(); }

PreferencesReadOutcome PreferencesFile::read() const {
    PreferencesReadOutcome outcome;
    const QSettings settings(path(), PlainIniFormat());
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcStorage) << "cannot read preferences" << path();
        outcome.failed = true;
        return outcome;
    }
    Preferences& values = outcome.values;
    values.lang = ReadInteger(settings, kLang, outcome.badValues);
    values.cntMode = ReadInteger(settings, kCntMode, outcome.badValues);
    values.isOnes = ReadInteger(settings, kIsOnes, outcome.badValues);
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k) {
        const QString recentPath = settings.value(RecentKey(k)).toString();
        if (!recentPath.isEmpty()) values.recent.append(recentPath);
    }
    return outcome;
}

bool PreferencesFile::write(const Preferences& preferences) const {
    QSettings settings(path(), PlainIniFormat());
    settings.setValue(kCntMode, QString::number(preferences.cntMode));
    settings.setValue(kLang, QString::number(preferences.lang));
    settings.setValue(kIsOnes, QString::number(preferences.isOnes));
    for (int k = 1; k <= RecentFiles::kStoredEntries; ++k)
        settings.setValue(RecentKey(k), preferences.recent.value(k - 1));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcStorage) << "cannot write preferences" << path();
        return false;
    }
    return true;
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
        Preferences written = preferences;
        written.recent = recent.storedPaths();
        outcome.failed = !file.write(written);
        return outcome;
    }
    PreferencesReadOutcome read = file.read();
    if (read.failed) {
        outcome.failed = true;
        return outcome;
    }
    outcome.badValues = read.badValues;
    preferences = read.values;
    for (auto it = preferences.recent.crbegin(); it != preferences.recent.crend(); ++it)
        recent.add(*it);
    return outcome;
}

}  // namespace zr58
