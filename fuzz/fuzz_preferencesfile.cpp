// Fuzz target for the preferences file. Input: one byte that picks the change, then the
// file's bytes. Properties:
// - bytes that are no text are never written over; a text comes back byte for byte
//   through its encoding and through the line editor;
// - read → write with no change gives the same bytes once the file holds every key of
//   the program in the form a write gives it, and a second write never changes anything;
// - read → change one key → read gives that key and every other key unchanged, both for
//   the program's preferences and for any key of the file.

#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "storage/preferencesfile.h"
#include "storage/profiledocument.h"
#include "storage/profiletext.h"

using namespace zr58;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

const QString kSettings = QStringLiteral("settings");
const QString kRecent = QStringLiteral("recent");

bool owned(const QString& section, const QString& key) {
    if (section.compare(kSettings, Qt::CaseInsensitive) == 0) {
        return key.compare(QLatin1String("cnt_mode"), Qt::CaseInsensitive) == 0 ||
               key.compare(QLatin1String("lang"), Qt::CaseInsensitive) == 0 ||
               key.compare(QLatin1String("is_ones"), Qt::CaseInsensitive) == 0;
    }
    if (section.compare(kRecent, Qt::CaseInsensitive) != 0) return false;
    bool ok = false;
    const int k = key.toInt(&ok, 10);
    return ok && QString::number(k) == key && k >= 1 && k <= 7;
}

// Every key of the document other than the program's, with its value.
QList<std::pair<std::pair<QString, QString>, QString>> otherKeys(const ProfileDocument& doc) {
    QList<std::pair<std::pair<QString, QString>, QString>> keys;
    for (const auto& [section, key] : doc.keys()) {
        if (!owned(section, key)) keys.append({{section, key}, *doc.value(section, key)});
    }
    return keys;
}

void requireOthersKept(const ProfileDocument& before, const ProfileDocument& after,
                       const QString& changedSection = QString(),
                       const QString& changedKey = QString()) {
    for (const auto& [name, value] : otherKeys(before)) {
        if (name.first.compare(changedSection, Qt::CaseInsensitive) == 0 &&
            name.second.compare(changedKey, Qt::CaseInsensitive) == 0)
            continue;
        require(after.value(name.first, name.second) == value, "every other key is unchanged");
    }
}

// The file holds the program's keys just as a write of what was read puts them.
bool holdsWhatAWriteGives(const ProfileDocument& doc, const PreferencesReadOutcome& read) {
    if (!read.badValues.isEmpty()) return false;
    const Preferences& p = read.values;
    const std::pair<const char*, int> numbers[] = {
        {"cnt_mode", p.cntMode}, {"lang", p.lang}, {"is_ones", p.isOnes}};
    for (const auto& [key, value] : numbers) {
        if (!doc.value(kSettings, QLatin1String(key))) return false;
    }
    for (int k = 1; k <= 7; ++k) {
        if (doc.value(kRecent, QString::number(k)) != p.recent.value(k - 1)) return false;
    }
    return true;
}

// Values that test the quoting and the line form.
const QString kValues[] = {QString(),
                           QStringLiteral(" a "),
                           QStringLiteral("\"q\""),
                           QStringLiteral("'"),
                           QStringLiteral("x=y"),
                           QStringLiteral(";c"),
                           QStringLiteral("[s]"),
                           QStringLiteral(u"путь\\файл.zrs"),
                           QStringLiteral("\""),
                           QStringLiteral("\t")};
const std::pair<QString, QString> kNewKeys[] = {
    {QStringLiteral("settings"), QStringLiteral("lang")},
    {QStringLiteral("Settings"), QStringLiteral("NEW")},
    {QStringLiteral("Other/Sub"), QStringLiteral("key")},
    {QStringLiteral(u"новый"), QStringLiteral(u"ключ")},
    {QStringLiteral("recent"), QStringLiteral("8")}};

void checkDocument(const QString& text, uint8_t pick) {
    ProfileDocument doc(text);
    require(doc.text() == text, "a text comes back unchanged through the line editor");
    const ProfileDocument before(text);

    const QList<std::pair<QString, QString>> keys = doc.keys();
    const QString& value = kValues[pick % std::size(kValues)];
    std::pair<QString, QString> name = kNewKeys[(pick / 16) % std::size(kNewKeys)];
    if ((pick & 0x08) && !keys.isEmpty()) name = keys[(pick / 16) % keys.size()];
    require(doc.setValue(name.first, name.second, value), "a value without a line break is set");

    const QString changed = doc.text();
    const ProfileDocument again(changed);
    require(again.text() == changed, "a changed text reads back as written");
    require(again.value(name.first, name.second) == value, "the changed key reads back");
    requireOthersKept(before, again, name.first, name.second);
    for (const auto& [section, key] : before.keys()) {
        if (owned(section, key))
            require(again.value(section, key) == before.value(section, key) ||
                        (section.compare(name.first, Qt::CaseInsensitive) == 0 &&
                         key.compare(name.second, Qt::CaseInsensitive) == 0),
                    "the program's keys are unchanged too");
    }
    require(again.keys().size() ==
                before.keys().size() + (before.value(name.first, name.second) ? 0 : 1),
            "a new key is one more key");
}

void checkPreferences(const QByteArray& bytes, const ProfileText& text, uint8_t pick) {
    const std::optional<PreferencesReadOutcome> read = readPreferencesText(bytes);
    require(read.has_value(), "a text is read");
    const ProfileDocument doc(text.text);

    // No change.
    const std::optional<QByteArray> written = writePreferencesText(bytes, read->values);
    require(written.has_value(), "a text is written");
    if (holdsWhatAWriteGives(doc, *read))
        require(*written == bytes, "read → write with no change gives the same bytes");
    const std::optional<ProfileText> writtenText = decodeProfileText(*written);
    require(writtenText.has_value(), "a written file is text");
    if (writtenText->encoding != text.encoding) {
        // Windows-1251 is told from UTF-8 by bytes that are no UTF-8; where those stood
        // only in a line the write changed, what is left reads as UTF-8 (or ASCII).
        require(text.encoding == ProfileEncoding::Windows1251 &&
                    writtenText->encoding == ProfileEncoding::Utf8,
                "the encoding is kept");
        return;
    }
    const std::optional<PreferencesReadOutcome> reread = readPreferencesText(*written);
    require(reread && reread->badValues.isEmpty(), "a written file has no bad values");
    require(reread->values == read->values, "a written file reads back as what was written");
    require(writePreferencesText(*written, read->values) == written,
            "a second write changes nothing");
    requireOthersKept(doc, ProfileDocument(writtenText->text));

    // One preference changed.
    Preferences changed = read->values;
    switch (pick % 4) {
        case 0:
            changed.lang = int(pick) - 128;
            break;
        case 1:
            changed.cntMode = changed.cntMode == 1 ? 0 : 1;
            break;
        case 2:
            changed.isOnes = changed.isOnes == 1 ? 0 : 1;
            break;
        default:
            changed.recent.prepend(QStringLiteral("C:\\Tariffs\\%1.zrs").arg(pick));
            if (changed.recent.size() > 7) changed.recent.removeLast();
            break;
    }
    const std::optional<QByteArray> changedBytes = writePreferencesText(bytes, changed);
    require(changedBytes.has_value(), "a changed text is written");
    if (decodeProfileText(*changedBytes)->encoding != text.encoding) return;  // as above
    const std::optional<PreferencesReadOutcome> changedRead = readPreferencesText(*changedBytes);
    require(changedRead && changedRead->values == changed,
            "read → change one key → read gives that key and the others unchanged");
    requireOthersKept(doc, ProfileDocument(decodeProfileText(*changedBytes)->text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const std::optional<ProfileText> text = decodeProfileText(bytes);
    if (!text) {
        require(!readPreferencesText(bytes), "bytes that are no text are not read");
        require(!writePreferencesText(bytes, Preferences{}), "bytes that are no text are kept");
        return 0;
    }
    require(encodeProfileText(text->text, text->encoding) == bytes,
            "a text comes back byte for byte through its encoding");
    checkDocument(text->text, pick);
    checkPreferences(bytes, *text, pick);
    return 0;
}
