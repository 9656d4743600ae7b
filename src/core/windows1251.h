#pragma once

// The Windows-1251 code page, built in: Qt 6 has no codec for it without Core5Compat.
// Passwords are encoded through it, and preferences files of the Windows program may be
// written in it.

#include <QChar>
#include <cstdint>
#include <optional>

namespace zr58 {

// The character of a byte; 0x98, which has no character, stands for itself as the
// Windows conversion functions take it.
QChar fromWindows1251(uint8_t byte);
// The byte of a character, if the code page has one.
std::optional<uint8_t> toWindows1251(char32_t c);

}  // namespace zr58
