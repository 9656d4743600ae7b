/*
 * Encodes a password character by character through Windows-1251 and a bit rotation: "A", 0x41,
 * becomes 0x0A. EncodePassword silently cuts and substitutes, so fitOfNewPassword must be asked
 * beforehand.
 */
#include "passwordcode.h"

#include <QList>

#include "windows1251.h"

namespace zr58 {

uint8_t windows1251Byte(char32_t c) { return toWindows1251(c).value_or('?'); }

PasswordCode EncodePassword(const QString& password) {
    PasswordCode code;
    // Short passwords keep the filler after their last character; the eighth byte is always
    // filler.
    code.fill(kPasswordFiller);
    const QList<uint> chars = password.toUcs4();
    for (int i = 0; i < kPasswordChars && i < chars.size(); ++i) {
        code[i] = transformPasswordByte(windows1251Byte(chars[i]));
    }
    return code;
}

PasswordFit fitOfNewPassword(const QString& password) {
    const QList<uint> chars = password.toUcs4();
    if (chars.size() > kPasswordChars) return PasswordFit::TooLong;
    for (const uint c : chars) {
        if (!toWindows1251(c)) return PasswordFit::NotInCodePage;
    }
    return PasswordFit::Fits;
}

}  // namespace zr58
