#pragma once
// The 8-byte code of a taximeter password, as sent at login and kept in the
// taximeter's password field. Only the first seven characters count.

#include <QString>
#include <array>
#include <cstdint>

namespace zr58 {

using PasswordCode = std::array<uint8_t, 8>;

inline constexpr uint8_t kPasswordFiller = 0x00;
inline constexpr int kPasswordChars = 7;

// The character transform shared with the taximeter: rotate left by three bits.
constexpr uint8_t transformPasswordByte(uint8_t b) {
    return static_cast<uint8_t>((b << 3) | (b >> 5));
}

// Windows-1251 byte of a character; '?' for characters it cannot represent.
uint8_t windows1251Byte(char32_t c);

PasswordCode EncodePassword(const QString& password);

// Whether a new password can be kept whole: at most kPasswordChars characters, each one
// of the Windows-1251 code page. Anything else would be cut or changed by the encoding.
enum class PasswordFit { Fits, TooLong, NotInCodePage };
PasswordFit fitOfNewPassword(const QString& password);

}  // namespace zr58
