/*
 * Turns ledger records into one fixed JSON text, names each record by the SHA-256 of that text and
 * checks that the records of a taximeter form an unbroken chain. canonicalText is the base:
 * recordId hashes it, recordFileBytes puts the id in front of it, and recordOfFileBytes accepts
 * only bytes that it can build again exactly. Each record carries the id of the one before it, so
 * a change to an old record shows in verifyChain. The id covers the other fields, so these must be
 * final before it is computed. Any change to the text's keys, order or spelling gives stored
 * records other ids.
 */
#include "serviceledger.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <array>

#include "settingshistory.h"

namespace zr58 {

namespace {

// The name goes into the canonical text and so into the id; the title is only shown to people and
// may be reworded freely.
struct OperationName {
    LedgerOperation operation;
    const char* name;
    const char* title;
};

// Renaming an entry makes stored records with the old name unreadable. An operation without a row
// gets an empty name, which recordOfFileBytes refuses, so a new operation needs a row here and a
// larger array size.
const std::array<OperationName, 8> kOperations = {{
    {LedgerOperation::FirstRead, "first-read", "Первое чтение"},
    {LedgerOperation::Write, "write", "Запись настроек"},
    {LedgerOperation::Set, "set", "Изменение полей"},
    {LedgerOperation::Batch, "batch", "Запись на линии"},
    {LedgerOperation::Restore, "restore", "Восстановление из истории"},
    {LedgerOperation::CounterReset, "counter-reset", "Сброс счетчиков"},
    {LedgerOperation::PasswordChange, "password-change", "Смена пароля"},
    {LedgerOperation::Finding, "finding", "Изменения вне журнала"},
}};

// The canonical text's format; a record of another format is no record of this one.
constexpr int kFormat = 1;
constexpr int kIdLength = 64;  // hex digits of a SHA-256
// Enough digits to show to people; QueuedLedger::find also accepts an id from this length on.
constexpr int kShortIdLength = 16;

// JSON strings as this writer and no other writes them: the few escapes JSON requires,
// and U+FEFF (a reader may take it for a byte-order mark and drop it); every other
// character as its UTF-8 bytes. The reader compares bytes, so one spelling.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The cast matters where char is signed: the bytes of a Cyrillic letter would be negative there,
// count as below 0x20 and be escaped.
bool needsEscape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

void appendString(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    // Most direct case first: text with nothing to escape is copied whole. Both ways must give the
    // same bytes for such text, as the id depends on them.
    if (std::none_of(utf8.cbegin(), utf8.cend(), needsEscape) && !utf8.contains(kByteOrderMark)) {
        out += utf8;
        out += '"';
        return;
    }
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (QByteArrayView(utf8).sliced(i).startsWith(kByteOrderMark)) {
            out += "\\ufeff";
            // The mark is three bytes long: two are skipped here and the third by the loop's own
            // step.
            i += 2;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += QByteArray::number(static_cast<unsigned char>(c), 16)
                               .rightJustified(2, '0');
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Collects the members of one JSON object in the order of the calls. That order is part of the
// hashed text, so calls may not be swapped freely.
class Writer {
public:
    Writer() { m_out.reserve(512); }
    void key(const char* name) {
        if (!m_first) m_out += ',';
        m_first = false;
        m_out += '"';
        m_out += name;  // keys are plain words
        m_out += "\":";
    }
    void text(const char* name, const QString& value) {
        key(name);
        appendString(m_out, value);
    }
    void number(const char* name, int value) {
        key(name);
        m_out += QByteArray::number(value);
    }
    void flag(const char* name, bool value) {
        key(name);
        m_out += value ? "true" : "false";
    }
    // The value must already be complete JSON, as from fieldsText or countersText; nothing is
    // quoted or escaped here.
    void raw(const char* name, const QByteArray& value) {
        key(name);
        m_out += value;
    }
    // The braces are added to a copy, so the collected members stay without them; with no members
    // the result is {}.
    QByteArray object() const { return '{' + m_out + '}'; }

private:
    QByteArray m_out;
    bool m_first = true;
};

// Keeps the order of the list, so the same fields in another order give another text and another
// id.
QByteArray fieldsText(const QList<LedgerField>& fields) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < fields.size(); ++i) {
        Writer field;
        field.text("key", fields[i].key);
        field.text("label", fields[i].label);
        field.text("value", fields[i].value);
        field.text("unit", fields[i].unit);
        out += (i ? "," : "") + field.object();
    }
    return out + ']';
}

QByteArray countersText(const std::optional<LedgerCounters>& counters) {
    // Absent counters are null, which keeps them apart from counters that are present with empty
    // texts.
    if (!counters) return "null";
    Writer out;
    out.text("price", counters->price);
    out.text("time", counters->time);
    out.text("distance", counters->distance);
    out.text("trips", counters->trips);
    return out.object();
}

QByteArray stringsText(const QStringList& texts) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        appendString(out, texts[i]);
    }
    return out + ']';
}

// UTC with milliseconds gives one spelling for one moment, whatever zone the value was in: 12:00
// at +03:00 is written as 09:00:00.000Z. An invalid time becomes an empty text, which
// recordOfFileBytes does not accept.
QString timeText(const QDateTime& when) {
    return when.isValid() ? when.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Reading back: every key of the canonical text, of its type; the caller compares the
// bytes a record of these values makes with the bytes read, so nothing else gets through.
std::optional<QList<LedgerField>> fieldsOf(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QList<LedgerField> fields;
    for (const auto& item : value.toArray()) {
        const QJsonObject object = item.toObject();
        // A missing member or one of another type reads as an empty text here without an error.
        // The final byte comparison catches it: a field without "unit" would be written again with
        // "unit":"" and differ.
        fields << LedgerField{object.value(QLatin1String("key")).toString(),
                              object.value(QLatin1String("label")).toString(),
                              object.value(QLatin1String("value")).toString(),
                              object.value(QLatin1String("unit")).toString()};
    }
    return fields;
}

std::optional<LedgerCounters> countersOf(const QJsonValue& value) {
    // Null and every other value that is no object read as no counters. A stray number passes
    // here, but it would be written back as null and fail the byte comparison.
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    return LedgerCounters{object.value(QLatin1String("price")).toString(),
                          object.value(QLatin1String("time")).toString(),
                          object.value(QLatin1String("distance")).toString(),
                          object.value(QLatin1String("trips")).toString()};
}

QString shortText(const QString& id) {
    return id.isEmpty() ? QStringLiteral("(без id)") : shortId(id);
}

}  // namespace

QString operationName(LedgerOperation operation) {
    for (const OperationName& known : kOperations) {
        if (known.operation == operation) return QString::fromLatin1(known.name);
    }
    return {};
}

// The reverse of operationName; letter case counts, and an unknown or empty name gives none.
std::optional<LedgerOperation> operationOfName(const QString& name) {
    for (const OperationName& known : kOperations) {
        if (name == QLatin1String(known.name)) return known.operation;
    }
    return std::nullopt;
}

QString operationTitle(LedgerOperation operation) {
    for (const OperationName& known : kOperations) {
        // The titles are Cyrillic in UTF-8; read as Latin-1, as the plain ASCII names are, they
        // would come out garbled.
        if (known.operation == operation) return QString::fromUtf8(known.title);
    }
    return {};
}

// Holds every stored field except the id, which cannot be part of its own hash. Because previous
// is included, an id also depends on the record before it, and through that on the whole chain
// behind it.
QByteArray canonicalText(const LedgerRecord& record) {
    Writer out;
    out.number("format", kFormat);
    out.text("previous", record.previous);
    out.text("when", timeText(record.when));
    out.text("bench", record.bench);
    out.text("technician", record.technician);
    out.text("workshop", record.workshop);
    out.text("reason", record.reason);
    out.text("tool", record.toolVersion);
    out.text("operation", operationName(record.operation));
    out.text("serial", record.serial);
    out.text("crc", record.crc);
    out.number("firmware", record.firmware);
    out.flag("verified", record.verified);
    out.flag("needs_verification", record.needsVerification);
    out.raw("before", fieldsText(record.before));
    out.raw("after", fieldsText(record.after));
    out.text("before_image", record.beforeImageHash);
    out.text("after_image", record.afterImageHash);
    out.raw("counters_before", countersText(record.countersBefore));
    out.raw("counters_after", countersText(record.countersAfter));
    out.raw("findings", stringsText(record.findings));
    return out.object();
}

// Computed from the content alone; record.id is not looked at, so the two can be compared. toHex
// gives lower-case digits, the only form isRecordId accepts.
QString recordId(const LedgerRecord& record) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalText(record), QCryptographicHash::Sha256).toHex());
}

// {"id":"...", then the canonical text's keys}, and a line end for people who look.
QByteArray recordFileBytes(const LedgerRecord& record) {
    QByteArray out = "{\"id\":";
    appendString(out, record.id);
    out += ',';
    // Drops the opening brace of the canonical text, since the one before "id" already opens the
    // object. contentIdOfFileBytes relies on this exact layout.
    out += canonicalText(record).mid(1);
    return out + '\n';
}

std::optional<LedgerRecord> recordOfFileBytes(const QByteArray& bytes) {
    // Cheap checks of both ends before parsing; text cut off before its line end stops here.
    if (!bytes.startsWith("{\"id\":") || !bytes.endsWith("}\n")) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const auto text = [&object](const char* key) {
        return object.value(QLatin1String(key)).toString();
    };
    // A missing format reads as 0 and is refused like any other foreign format.
    if (object.value(QLatin1String("format")).toInt() != kFormat) return std::nullopt;
    LedgerRecord record;
    record.id = text("id");
    record.previous = text("previous");
    record.when = QDateTime::fromString(text("when"), Qt::ISODateWithMs);
    record.bench = text("bench");
    record.technician = text("technician");
    record.workshop = text("workshop");
    record.reason = text("reason");
    record.toolVersion = text("tool");
    const std::optional<LedgerOperation> operation = operationOfName(text("operation"));
    // A missing or non-integer value becomes -1 and is refused below, as is one above 0xFFFF, so
    // the later cast to 16 bits loses nothing.
    const int firmware = object.value(QLatin1String("firmware")).toInt(-1);
    const std::optional<QList<LedgerField>> before =
        fieldsOf(object.value(QLatin1String("before")));
    const std::optional<QList<LedgerField>> after = fieldsOf(object.value(QLatin1String("after")));
    // The id is checked for its form only. Whether it belongs to the content is left to
    // verifyChain, which can then name the changed record instead of losing it as unreadable.
    if (!isRecordId(record.id) || !record.when.isValid() || !operation || firmware < 0 ||
        firmware > 0xFFFF || !before || !after)
        return std::nullopt;
    record.operation = *operation;
    record.serial = text("serial");
    record.crc = text("crc");
    record.firmware = static_cast<uint16_t>(firmware);
    record.verified = object.value(QLatin1String("verified")).toBool();
    record.needsVerification = object.value(QLatin1String("needs_verification")).toBool();
    record.before = *before;
    record.after = *after;
    record.beforeImageHash = text("before_image");
    record.afterImageHash = text("after_image");
    record.countersBefore = countersOf(object.value(QLatin1String("counters_before")));
    record.countersAfter = countersOf(object.value(QLatin1String("counters_after")));
    for (const auto& finding : object.value(QLatin1String("findings")).toArray())
        record.findings << finding.toString();
    // Only the very bytes this record makes: a changed byte anywhere is no record.
    if (recordFileBytes(record) != bytes) return std::nullopt;
    return record;
}

QString shortId(const QString& id) { return id.left(kShortIdLength); }

// Compares by key and value; a label or unit that differs alone is no change. Changed and new
// fields come in the order of after, then the dropped ones. With A=1, B=2 before and A=1, C=3
// after, the result is C from empty to 3, then B from 2 to empty.
QList<LedgerChange> changedFields(const LedgerRecord& record) {
    QList<LedgerChange> changes;
    // Without a state before there is nothing to compare, so the fields of after are not told as
    // new.
    if (record.before.isEmpty()) return changes;
    QHash<QString, const LedgerField*> before;
    // The map points into record.before, which must not change while it is in use.
    for (const LedgerField& field : record.before) before.insert(field.key, &field);
    QSet<QString> afterKeys;
    for (const LedgerField& field : record.after) {
        afterKeys.insert(field.key);
        const LedgerField* old = before.value(field.key);
        if (old && old->value == field.value) continue;
        changes << LedgerChange{field.key, field.label, old ? old->value : QString(), field.value,
                                field.unit};
    }
    for (const LedgerField& field : record.before) {
        if (!afterKeys.contains(field.key))
            changes << LedgerChange{field.key, field.label, field.value, QString(), field.unit};
    }
    return changes;
}

// Capitals are refused, so an id has one spelling and can be compared as plain text.
bool isRecordId(const QString& id) {
    return id.size() == kIdLength && std::all_of(id.begin(), id.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

namespace {

QString problemText(const ChainProblem& problem) {
    // Both values go into a single arg call below, so a "%2" inside the serial's title stays text
    // and is not filled in.
    const QString where = serialTitle(problem.serial);
    switch (problem.kind) {
        case ChainProblem::Kind::Changed:
            return QStringLiteral("Журнал %1: запись %2 изменена")
                .arg(where, shortText(problem.recordId));
        case ChainProblem::Kind::Missing:
            return QStringLiteral("Журнал %1: запись %2 удалена")
                .arg(where, shortText(problem.recordId));
        case ChainProblem::Kind::OutOfOrder:
            return QStringLiteral("Журнал %1: запись %2 не на своем месте")
                .arg(where, shortText(problem.recordId));
        case ChainProblem::Kind::Unreadable:
            return QStringLiteral("Журнал %1: запись %2 не читается")
                .arg(where, shortText(problem.recordId));
    }
    return {};
}

}  // namespace

QString contentIdOfFileBytes(const QByteArray& bytes) {
    // {"id":"<64 digits>",  then the canonical text's keys, and the line end
    constexpr qsizetype kHead = 7 + kIdLength + 2;
    // The head is 73 characters: 7 up to and with the id's opening quote, 64 digits, then the
    // closing quote and the comma. With the line end that makes 74, so bytes of that length or
    // less hold no content and give an empty id.
    if (bytes.size() <= kHead + 1) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Puts back the brace that recordFileBytes dropped, so the hash covers the canonical text
    // again and equals recordId without any parsing. Of a 1000-byte file the 926 bytes from offset
    // 73 on are added, the line end left out.
    hash.addData(QByteArrayView("{"));
    hash.addData(QByteArrayView(bytes).sliced(kHead, bytes.size() - kHead - 1));
    return QString::fromLatin1(hash.result().toHex());
}

// For callers that hold records only: the ids are computed from the values. The other form takes
// ids computed beforehand, one for each record and in the same order.
LedgerCheck verifyChain(const QString& serial, const QList<LedgerRecord>& records) {
    QStringList contentIds;
    contentIds.reserve(records.size());
    for (const LedgerRecord& record : records) contentIds << recordId(record);
    return verifyChain(serial, records, contentIds);
}

// Problems are told oldest first: the first is where the chain stops being what it says.
LedgerCheck verifyChain(const QString& serial, const QList<LedgerRecord>& records,
                        const QStringList& contentIds) {
    // Keyed by address and not by id, since two records may carry the same id. A list of ids that
    // is too short gives an empty one, which matches no real id.
    QHash<const LedgerRecord*, QString> contentIdOf;
    for (qsizetype i = 0; i < records.size(); ++i)
        contentIdOf.insert(&records[i], contentIds.value(i));
    LedgerCheck check;
    check.records = static_cast<int>(records.size());
    QList<const LedgerRecord*> ordered;
    for (const LedgerRecord& record : records) ordered << &record;
    // The caller's order does not matter, as the check sorts by time itself; records of the same
    // time keep the order they came in.
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const LedgerRecord* a, const LedgerRecord* b) { return a->when < b->when; });
    QHash<QString, const LedgerRecord*> byId;
    // Changed records are entered too. A record that names a changed one therefore still finds it,
    // and the damage is told once as changed and not again as missing.
    for (const LedgerRecord* record : ordered) byId.insert(record->id, record);

    // The time is kept beside the problem only to sort the findings at the end.
    struct Found {
        QDateTime when;
        ChainProblem problem;
    };
    QList<Found> found;
    const auto add = [&](const QDateTime& when, ChainProblem::Kind kind, const QString& id) {
        ChainProblem problem{kind, serial, id, {}, {}};
        problem.text = problemText(problem);
        found << Found{when, problem};
    };
    QSet<QString> seen;
    QSet<QString> missingTold;
    bool rootSeen = false;
    for (const LedgerRecord* record : ordered) {
        // A record of another serial counts as changed here even when its id fits its content. It
        // is not added to seen, and its link to the one before it is not followed.
        if (record->serial != serial || contentIdOf.value(record) != record->id) {
            add(record->when, ChainProblem::Kind::Changed, record->id);
            continue;
        }
        // The same id a second time is a copy of a record that already has its place in the chain.
        if (seen.contains(record->id)) {
            add(record->when, ChainProblem::Kind::OutOfOrder, record->id);
            continue;
        }
        seen.insert(record->id);
        if (record->previous.isEmpty()) {
            // Records appended later always name one before them: a second first record
            // stands where the chain holds another.
            if (rootSeen) add(record->when, ChainProblem::Kind::OutOfOrder, record->id);
            rootSeen = true;
            continue;
        }
        const LedgerRecord* previous = byId.value(record->previous);
        if (!previous) {
            // The removed record is older than every record that names it.
            if (!missingTold.contains(record->previous)) {
                // The removed record's own time is unknown, so it is set one millisecond before
                // the record that names it: 11:59:59.999 for one of 12:00:00.000. It is then
                // listed ahead of that record's other findings, and only once even if several
                // records name it.
                add(record->when.addMSecs(-1), ChainProblem::Kind::Missing, record->previous);
                missingTold.insert(record->previous);
            }
            continue;
        }
        // The one before must be strictly earlier, so two linked records with the same millisecond
        // are told as out of order.
        if (!(previous->when < record->when))
            add(record->when, ChainProblem::Kind::OutOfOrder, record->id);
    }
    // Without a first record the oldest has lost the ones before it; told above as missing.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.when < b.when; });
    for (const Found& item : found) check.problems << item.problem;
    return check;
}

}  // namespace zr58
