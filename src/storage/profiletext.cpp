/*
 * Finds the encoding of a file's bytes, decodes them, and later encodes edited text in that same
 * encoding. A byte-order mark decides first, then valid UTF-8, and Windows-1251 takes what is
 * left. The mark is cut off before decoding and put back by encodeProfileText, so the text between
 * the two calls does not contain it.
 */
#include "profiletext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "core/windows1251.h"

namespace zr58 {

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEMark("\xFF\xFE", 2);
const QByteArray kUtf16BEMark("\xFE\xFF", 2);

QString decodeWindows1251(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) text.append(fromWindows1251(static_cast<uint8_t>(c)));
    return text;
}

// Stateless makes a sequence cut off at the end of the bytes an error instead of a state kept for
// a next call; hasError then rejects it.
std::optional<QString> decode(QStringConverter::Encoding encoding, const QByteArray& bytes) {
    // The file's own mark is taken off before; a mark after it is a character of the text.
    QStringDecoder decoder(
        encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// All encodings pass through here, so a NUL is refused whichever way the bytes were decoded.
std::optional<ProfileText> decoded(std::optional<QString> text, ProfileEncoding encoding) {
    if (!text || text->contains(QChar(0))) return std::nullopt;
    return ProfileText{*text, encoding};
}

}  // namespace

std::optional<ProfileText> decodeProfileText(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf16LEMark) || bytes.startsWith(kUtf16BEMark)) {
        // The mark is two bytes itself, so the whole size is odd exactly when the text after it
        // is.
        if (bytes.size() % 2 != 0) return std::nullopt;
        const bool little = bytes.startsWith(kUtf16LEMark);
        return decoded(
            decode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, bytes.mid(2)),
            little ? ProfileEncoding::Utf16LE : ProfileEncoding::Utf16BE);
    }
    if (bytes.startsWith(kUtf8Mark)) {
        return decoded(decode(QStringConverter::Utf8, bytes.mid(kUtf8Mark.size())),
                       ProfileEncoding::Utf8WithMark);
    }
    // Plain ASCII is valid UTF-8 and ends here, so Cyrillic added to such a file later is written
    // as UTF-8. After a UTF-8 mark, by contrast, invalid bytes fail without a try at Windows-1251.
    if (auto utf8 = decode(QStringConverter::Utf8, bytes)) {
        return decoded(std::move(utf8), ProfileEncoding::Utf8);
    }
    return decoded(decodeWindows1251(bytes), ProfileEncoding::Windows1251);
}

bool profileEncodable(const QString& text, ProfileEncoding encoding) {
    if (encoding != ProfileEncoding::Windows1251) return true;
    for (const QChar c : text) {
        if (!toWindows1251(c.unicode())) return false;
    }
    return true;
}

QByteArray encodeProfileText(const QString& text, ProfileEncoding encoding) {
    switch (encoding) {
        case ProfileEncoding::Utf8:
            return text.toUtf8();
        case ProfileEncoding::Utf8WithMark:
            return kUtf8Mark + text.toUtf8();
        case ProfileEncoding::Utf16LE: {
            // The encoder writes no mark unless asked to, hence the one put in front by hand.
            QStringEncoder encoder(QStringConverter::Utf16LE);
            return kUtf16LEMark + QByteArray(encoder(text));
        }
        case ProfileEncoding::Utf16BE: {
            QStringEncoder encoder(QStringConverter::Utf16BE);
            return kUtf16BEMark + QByteArray(encoder(text));
        }
        case ProfileEncoding::Windows1251:
            break;
    }
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) bytes.append(char(toWindows1251(c.unicode()).value_or('?')));
    return bytes;
}

}  // namespace zr58
