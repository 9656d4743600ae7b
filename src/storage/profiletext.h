#pragma once
// The text of an initialisation file as the Windows profile functions leave it: UTF-16
// with its byte-order mark (kept so when the file started that way), or 8-bit text,
// which is UTF-8 (with or without a mark) or, when it is not valid UTF-8, the Russian
// ANSI code page Windows-1251. A file is written back in the encoding it was read with,
// so the Windows program still reads it; line ends stay in the text, each line's own.

#include <QByteArray>
#include <QString>
#include <optional>

namespace zr58 {

enum class ProfileEncoding { Utf8, Utf8WithMark, Utf16LE, Utf16BE, Windows1251 };

struct ProfileText {
    QString text;
    ProfileEncoding encoding = ProfileEncoding::Utf8;
};

// None when the bytes are no text: UTF-16 of an odd length, or a NUL character.
std::optional<ProfileText> decodeProfileText(const QByteArray& bytes);

// True when every character of text has a form in the encoding.
bool profileEncodable(const QString& text, ProfileEncoding encoding);
// The bytes of text with the encoding's mark; characters without a form become '?'.
QByteArray encodeProfileText(const QString& text, ProfileEncoding encoding);

}  // namespace zr58
