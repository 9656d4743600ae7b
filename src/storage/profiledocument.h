#pragma once
// The text of an initialisation file as lines that can be edited one at a time, the way
// the Windows profile functions change a file: a value is replaced in its own line, a
// new key goes to the end of its section and a new section to the end of the file.
// Every other line (comments, blank lines, text before the first section, sections of
// any name) comes back as it was, with its own line end ("\r\n", "\n" or a lone "\r").
// Section and key names are looked up without regard to letter case; of equal keys the
// first counts, also across sections given twice. Reading, lookups and writing back take
// time in proportion to the file.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace zr58 {

class ProfileDocument {
public:
    // newline ends the lines added to a text that has none of its own.
    explicit ProfileDocument(const QString& text = QString(),
                             const QString& newline = QStringLiteral("\n"));

    // The value with blanks around it dropped, and one pair of quotes around it.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Leaves the line as it is when it already reads as value. False for a value with
    // a line break, which no line can hold.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Every key that counts as (section, key), spelt as at its first place, in file order.
    QList<std::pair<QString, QString>> keys() const;
    QString text() const;

private:
    struct Line {
        QString text;             // without its end
        QString ending;           // empty only for the last line of a text without a final end
        std::vector<Line> added;  // new keys of its section, written after it
    };
    struct Place {
        int line;
        int added;  // -1: the line itself
    };
    using Name = std::pair<QString, QString>;  // case-folded section and key

    const Line& at(Place place) const;
    Line& at(Place place);
    QString endingAfter(Line& anchor);

    std::vector<Line> m_lines;
    QHash<Name, Place> m_keys;
    QList<std::pair<QString, QString>> m_keyOrder;  // as spelt
    QHash<QString, int> m_sectionEnds;  // the last line of content of each name's first section
    QString m_newline;
};

}  // namespace zr58
