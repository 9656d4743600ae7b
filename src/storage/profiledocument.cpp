/*
 * Splits the text of an initialisation file into lines, indexes the first place of each key inside
 * a section, and joins the lines again after edits. The constructor makes the one full scan; value
 * and setValue then find their line through the index, by case-folded names. Lines in m_lines
 * never shift: a new key hangs on an anchor line's added list and a new section goes to the end,
 * so the line numbers held in m_keys and m_sectionEnds stay right. text() writes each line
 * followed by what was added to it.
 */
#include "profiledocument.h"

namespace zr58 {

namespace {

QString folded(const QString& name) { return name.toCaseFolded(); }

// The length test also keeps a lone quote mark from counting as a pair: it is both front and back,
// and valueOf would read it as empty.
bool isQuoted(const QString& value) {
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
           value.back() == value.front();
}

// Quotes keep blanks around a value, and quotes that belong to it, through a read.
QString quoted(const QString& value) {
    // A value 'a' that has its own quotes is stored as "'a'"; valueOf strips the outer pair only,
    // so it reads back unchanged.
    if (value.trimmed() != value || isQuoted(value))
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

// Values are taken verbatim, as the Windows profile functions do: backslashes in paths
// are no escapes and commas no list separators.
QString valueOf(const QString& keyLine) {
    // Only the first '=' divides the line, so 1=/a=b.zrs gives /a=b.zrs. Blanks are trimmed before
    // the quotes are looked at, so those inside the quotes survive.
    const QString value = keyLine.mid(keyLine.indexOf(QLatin1Char('=')) + 1).trimmed();
    return isQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

bool isContent(const QString& trimmed) {
    return !trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char(';'));
}

}  // namespace

ProfileDocument::ProfileDocument(const QString& text, const QString& newline) {
    // Split at every line end, each kept with its line.
    QHash<QString, int> endings;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r') continue;
        const qsizetype endLength =
            (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ? 2 : 1;
        Line line{text.mid(start, i - start), text.mid(i, endLength), {}};
        ++endings[line.ending];
        m_lines.push_back(std::move(line));
        // Steps over the second character of a "\r\n", which would otherwise count as an empty
        // line of its own.
        i += endLength - 1;
        start = i + 1;
    }
    // Text after the last line end is a line without an ending; a text that ends in a line end
    // gets no extra empty line.
    if (start < text.size()) m_lines.push_back(Line{text.mid(start), QString(), {}});

    // Lines added later end as most lines of the text do.
    m_newline = newline;
    int most = 0;
    for (auto it = endings.cbegin(); it != endings.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() == m_newline)) {
            most = it.value();
            m_newline = it.key();
        }
    }

    std::optional<QString> section;  // case-folded; none before the first section
    QString sectionSpelt;
    bool firstOfItsName = false;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const QString line = m_lines[size_t(i)].text.trimmed();
        if (!isContent(line)) continue;
        const bool bracket = line.startsWith(QLatin1Char('['));
        // A line with '[' but no ']' opens no section. It falls through as content of the current
        // one, and bracket keeps it from being taken as a key.
        if (const qsizetype end = line.indexOf(QLatin1Char(']')); bracket && end > 0) {
            sectionSpelt = line.mid(1, end - 1).trimmed();
            section = folded(sectionSpelt);
            // When a section name comes again, its keys are still indexed but its lines no longer
            // move the section's end, so new keys go to the first section of that name.
            firstOfItsName = !m_sectionEnds.contains(*section);
            if (firstOfItsName) m_sectionEnds.insert(*section, i);
            continue;
        }
        if (!section) continue;
        // Set before the key test, so that content without a '=' counts too. Blank lines and
        // comments were skipped above, so a new key lands before those that close the section.
        if (firstOfItsName) m_sectionEnds[*section] = i;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        if (bracket || eq <= 0 || key.isEmpty()) continue;
        const Name name{*section, folded(key)};
        // A later duplicate gets no place in the index: value and setValue do not reach it, and
        // its line stays as it was.
        if (m_keys.contains(name)) continue;
        m_keys.insert(name, Place{i, -1});
        m_keyOrder.append({sectionSpelt, key});
    }
}

const ProfileDocument::Line& ProfileDocument::at(Place place) const {
    const Line& line = m_lines[size_t(place.line)];
    return place.added < 0 ? line : line.added[size_t(place.added)];
}

ProfileDocument::Line& ProfileDocument::at(Place place) {
    Line& line = m_lines[size_t(place.line)];
    return place.added < 0 ? line : line.added[size_t(place.added)];
}

std::optional<QString> ProfileDocument::value(const QString& section, const QString& key) const {
    const auto it = m_keys.constFind(Name{folded(section), folded(key)});
    if (it == m_keys.cend()) return std::nullopt;
    return valueOf(at(*it).text);
}

// The end of a line added after anchor: the anchor's own, which a last line without one
// gets first.
QString ProfileDocument::endingAfter(Line& anchor) {
    // Without this the added line would run on in the same line as the anchor's text.
    if (anchor.ending.isEmpty()) anchor.ending = m_newline;
    return anchor.ending;
}

bool ProfileDocument::setValue(const QString& section, const QString& key, const QString& value) {
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) return false;
    const Name name{folded(section), folded(key)};
    if (const auto it = m_keys.constFind(name); it != m_keys.cend()) {
        Line& line = at(*it);
        // Compares what the line reads as, not how it is spelt: a value 5 written in quotes keeps
        // them when 5 is set.
        if (valueOf(line.text) == value) return true;
        // The key as spelt and the blanks around the value stay.
        qsizetype valueStart = line.text.indexOf(QLatin1Char('=')) + 1;
        while (valueStart < line.text.size() && line.text[valueStart].isSpace()) ++valueStart;
        qsizetype valueEnd = line.text.size();
        while (valueEnd > valueStart && line.text[valueEnd - 1].isSpace()) --valueEnd;
        // With "lang = 1 " and the value 3, valueStart is 7 and valueEnd 8, which gives "lang = 3
        // ".
        line.text = line.text.left(valueStart) + quoted(value) + line.text.mid(valueEnd);
        return true;
    }
    auto end = m_sectionEnds.constFind(name.first);
    if (end == m_sectionEnds.cend()) {
        // A new section at the end of the file, a blank line before it.
        if (!m_lines.empty()) {
            Line& last = m_lines.back();
            const Line& shown = last.added.empty() ? last : last.added.back();
            // Both blank and ending are worked out before the push_back below, which may move the
            // lines and leave last and shown dangling.
            const bool blank = shown.text.trimmed().isEmpty();
            const QString ending = endingAfter(last);
            if (!blank) m_lines.push_back(Line{QString(), ending, {}});
        }
        m_lines.push_back(Line{QLatin1Char('[') + section + QLatin1Char(']'), m_newline, {}});
        end = m_sectionEnds.insert(name.first, int(m_lines.size()) - 1);
    }
    // The anchor stays the same however many keys are added; they gather in its added list in the
    // order of the calls.
    Line& anchor = m_lines[size_t(*end)];
    const QString ending = endingAfter(anchor);
    anchor.added.push_back(Line{key + QLatin1Char('=') + quoted(value), ending, {}});
    m_keys.insert(name, Place{*end, int(anchor.added.size()) - 1});
    m_keyOrder.append({section, key});
    return true;
}

QList<std::pair<QString, QString>> ProfileDocument::keys() const { return m_keyOrder; }

QString ProfileDocument::text() const {
    // The first pass only adds up the length, so that the text is built in one allocation.
    qsizetype size = 0;
    for (const Line& line : m_lines) {
        size += line.text.size() + line.ending.size();
        for (const Line& added : line.added) size += added.text.size() + added.ending.size();
    }
    QString text;
    text.reserve(size);
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.ending;
        for (const Line& added : line.added) {
            text += added.text;
            text += added.ending;
        }
    }
    return text;
}

}  // namespace zr58
