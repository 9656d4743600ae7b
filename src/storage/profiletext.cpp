#include "profiletext.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace zr58 {

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEMark("\xFF\xFE", 2);
const QByteArray kUtf16BEMark("\xFE\xFF", 2);

// Windows-1251 bytes 0x80 to 0xFF; 0x98 has no character and stands for itself, as
// the Windows conversion functions take it.
constexpr std::array<char16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

QString FromWindows1251(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(byte < 0x80 ? QChar(byte) : QChar(kWindows1251High[byte - 0x80]));
    }
    return text;
}

std::optional<char> ToWindows1251(QChar c) {
    if (c.unicode() < 0x80) return static_cast<char>(c.unicode());
    for (size_t i = 0; i < kWindows1251High.size(); ++i) {
        if (kWindows1251High[i] == c.unicode()) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

std::optional<QString> Decode(QStringConverter::Encoding encoding, const QByteArray& bytes) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<ProfileText> Decoded(std::optional<QString> text, ProfileEncoding encoding) {
    if (!text || text->contains(QChar(0))) return std::nullopt;
    return ProfileText{*text, encoding, text->contains(QLatin1String("\r\n"))};
}

}  // namespace

std::optional<ProfileText> DecodeProfileText(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf16LEMark) || bytes.startsWith(kUtf16BEMark)) {
        if (bytes.size() % 2 != 0) return std::nullopt;
        const bool little = bytes.startsWith(kUtf16LEMark);
        return Decoded(
            Decode(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, bytes.mid(2)),
            little ? ProfileEncoding::Utf16LE : ProfileEncoding::Utf16BE);
    }
    if (bytes.startsWith(kUtf8Mark)) {
        return Decoded(Decode(QStringConverter::Utf8, bytes.mid(kUtf8Mark.size())),
                       ProfileEncoding::Utf8WithMark);
    }
    if (auto utf8 = Decode(QStringConverter::Utf8, bytes)) {
        return Decoded(std::move(utf8), ProfileEncoding::Utf8);
    }
    return Decoded(FromWindows1251(bytes), ProfileEncoding::Windows1251);
}

bool ProfileEncodable(const QString& text, ProfileEncoding encoding) {
    if (encoding != ProfileEncoding::Windows1251) return true;
    for (const QChar c : text) {
        if (!ToWindows1251(c)) return false;
    }
    return true;
}

QByteArray EncodeProfileText(const QString& text, ProfileEncoding encoding) {
    switch (encoding) {
        case ProfileEncoding::Utf8:
            return text.toUtf8();
        case ProfileEncoding::Utf8WithMark:
            return kUtf8Mark + text.toUtf8();
        case ProfileEncoding::Utf16LE: {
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
    for (const QChar c : text) bytes.append(ToWindows1251(c).value_or('?'));
    return bytes;
}

}  // namespace zr58
