#include "passwordcode.h"

#include <QList>

#include "windows1251.h"

namespace zr58 {

uint8_t Windows1251Byte(char32_t c) { return ToWindows1251(c).value_or('?'); }

PasswordCode EncodePassword(const QString& password) {
    PasswordCode code;
    code.fill(kPasswordFiller);
    const QList<uint> chars = password.toUcs4();
    for (int i = 0; i < kPasswordChars && i < chars.size(); ++i) {
        code[i] = TransformPasswordByte(Windows1251Byte(chars[i]));
    }
    return code;
}

PasswordFit FitOfNewPassword(const QString& password) {
    const QList<uint> chars = password.toUcs4();
    if (chars.size() > kPasswordChars) return PasswordFit::TooLong;
    for (const uint c : chars) {
        if (!ToWindows1251(c)) return PasswordFit::NotInCodePage;
    }
    return PasswordFit::Fits;
}

}  // namespace zr58
