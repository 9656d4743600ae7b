#pragma once
// Answers that go back into a taximeter are confirmed first. The protocol carries no
// checksum, so one bit changed on the line would otherwise be written back, verified
// and reported as saved: every read whose bytes a write may carry, and the
// identification that decides whose taximeter it is, is taken twice and used only when
// both answers agree. A mismatch earns one more read, which must equal one of the two;
// a taximeter whose answers never agree is not written at all.
//
//   read -> read again -> equal: agreed | differ -> a third -> equals one: agreed
//                                                            -> neither: garbled

#include <QByteArray>
#include <cstdint>

namespace zr58 {

class DeviceLink;

enum class Agreement { Agreed, NoAnswer, Garbled };

// read(answer) fills a fresh answer and says whether one came; agreed gets the answer
// two reads gave alike (or, on NoAnswer, the last one read).
template <typename Answer, typename Read>
Agreement readAgreed(Read read, Answer& agreed) {
    Answer first{};
    if (!read(first)) {
        agreed = first;
        return Agreement::NoAnswer;
    }
    Answer second{};
    if (!read(second)) {
        agreed = second;
        return Agreement::NoAnswer;
    }
    if (first == second) {
        agreed = first;
        return Agreement::Agreed;
    }
    Answer third{};
    if (!read(third)) {
        agreed = third;
        return Agreement::NoAnswer;
    }
    if (third == second || third == first) {
        agreed = third;
        return Agreement::Agreed;
    }
    return Agreement::Garbled;
}

enum class IdentityCheck { Same, Other, Garbled, NoAnswer };

// Right before a write: asks the taximeter on the cable for its identification again and
// compares it with the confirmed one (the bytes as the bring-up read them). Nothing to
// compare (the identification went unanswered then) is Same. A differing answer is read
// once more: the same difference twice is another taximeter, two different ones garbled.
IdentityCheck checkIdentity(DeviceLink& link, const QByteArray& confirmed);

}  // namespace zr58
