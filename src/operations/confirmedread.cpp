#include "confirmedread.h"

#include "link/devicelink.h"

namespace zr58 {

namespace {

bool readIdentity(DeviceLink& link, QByteArray& answer, int size) {
    answer = QByteArray(size, '\0');
    return link.ReadBlock(kIdentCommand, reinterpret_cast<uint8_t*>(answer.data()), size);
}

}  // namespace

IdentityCheck checkIdentity(DeviceLink& link, const QByteArray& confirmed) {
    if (confirmed.isEmpty()) return IdentityCheck::Same;
    const int size = int(confirmed.size());
    QByteArray first;
    if (!readIdentity(link, first, size)) return IdentityCheck::NoAnswer;
    if (first == confirmed) return IdentityCheck::Same;
    QByteArray second;
    if (!readIdentity(link, second, size)) return IdentityCheck::NoAnswer;
    if (second == confirmed) return IdentityCheck::Same;
    return second == first ? IdentityCheck::Other : IdentityCheck::Garbled;
}

}  // namespace zr58
