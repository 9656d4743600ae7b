// Fuzz target for what the bring-up makes of the taximeter's answers: the memory as read and
// the identification record. The input is one shape byte, then the taximeter's memory (bytes
// 0-75), then its identification record (8 bytes); missing bytes are zero. A taximeter on
// the in-memory port logs in and answers every read from that memory and every
// identification with that record, cut short where the shape says. The outcome is checked
// against what those answers allow: a taximeter whose answers came whole and whose version
// is valid somewhere is read; what was read is in the block byte for byte and nothing else
// is; each decoded value is within its range and is the value the bytes hold; a refused read
// leaves nothing of itself behind.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/firmware.h"
#include "core/settingsblock.h"
#include "link/devicelink.h"
#include "link/memoryserialport.h"
#include "operations/bringup.h"
#include "sim/commandparser.h"

using namespace zr58;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

// Which answers come short: those of the plain read (bytes 0-62), of the identification,
// or of the read of the extended section (bytes 63-75).
enum class Cut { None, Plain, Ident, Extended };

struct Answers {
    QByteArray memory = QByteArray(256, '\0');  // what a read of any offset answers
    QByteArray ident = QByteArray(kIdentRecordBytes, '\0');
    Cut cut = Cut::None;
    int cutBytes = 0;         // missing at the end of each answer that is cut
    bool serialOnly = false;  // the identification answers 3 bytes, as old taximeters do
    bool oneByOne = false;    // every byte a chunk of its own
};

// The shape byte: bits 0-2 which answers are cut (5 the plain read's, 6 the
// identification's, 7 the extended section's, else none), bits 3-5 by how many bytes (1-8),
// bit 6 the identification answers the serial's 3 bytes only, bit 7 one byte per chunk.
Answers answersFrom(const uint8_t* data, size_t size) {
    Answers a;
    const uint8_t shape = size > 0 ? data[0] : 0;
    // Most inputs answer whole: a cut answer costs a reply timeout.
    static constexpr Cut kCuts[8] = {Cut::None, Cut::None,  Cut::None,  Cut::None,
                                     Cut::None, Cut::Plain, Cut::Ident, Cut::Extended};
    a.cut = kCuts[shape & 7];
    a.cutBytes = 1 + ((shape >> 3) & 7);
    a.serialOnly = (shape & 0x40) != 0;
    a.oneByOne = (shape & 0x80) != 0;
    for (size_t i = 1; i < size && i <= size_t(kDeviceBytes); ++i)
        a.memory[int(i - 1)] = char(data[i]);
    for (size_t i = 0; i < size_t(kIdentRecordBytes) && 1 + kDeviceBytes + i < size; ++i)
        a.ident[int(i)] = char(data[1 + kDeviceBytes + i]);
    return a;
}

uint16_t blockVersion(const Answers& a) {
    return uint16_t((uint8_t(a.memory[Field::FirmwareVersion]) << 8) |
                    uint8_t(a.memory[Field::FirmwareVersion + 1]));
}

// The whole record is asked for where the block's version is damaged or its firmware keeps
// a record; else the serial's three bytes.
int identAskedFor(uint16_t blockFw) {
    const bool record = !IsValidFirmwareVersion(blockFw) || FirmwareRules(blockFw).identRecord();
    return record ? kIdentRecordBytes : 3;
}

class NoPrompts : public LinkPrompter {
public:
    void showLoginMessage(const QString&, const QString&) override {
        require(false, "an open hello asks nothing of the person");
    }
    std::optional<QString> askPassword() override {
        require(false, "an open hello asks for no password");
        return std::nullopt;
    }
};

// The taximeter behind the port: an open hello, then reads and identifications answered.
class Taximeter {
public:
    // identAsked: the bytes an identification is asked for (the command does not say).
    Taximeter(MemorySerialPort& port, const Answers& answers, int identAsked, DeviceLink*& link)
        : m_port(port), m_answers(answers), m_link(link), m_identAsked(identAsked) {
        port.setResponder([this](const QByteArray& written) { return respond(written); });
    }

private:
    QByteArray respond(const QByteArray& written) {
        if (written == QByteArray(1, char(kHelloAnswer))) return {};
        for (char byte : written) {
            if (const auto command = m_parser.feed(uint8_t(byte))) answer(*command);
        }
        return {};
    }

    void answer(const sim::Command& command) {
        require(command.kind != sim::Command::Kind::Write, "a bring-up writes nothing");
        QByteArray bytes;
        bool cut = false;
        int asked = command.count;
        if (command.kind == sim::Command::Kind::Identify) {
            bytes = m_answers.serialOnly ? m_answers.ident.left(3) : m_answers.ident;
            cut = m_answers.cut == Cut::Ident;
            asked = m_identAsked;
        } else {
            bytes = m_answers.memory.mid(command.offset, command.count);
            cut = (m_answers.cut == Cut::Plain && command.offset < kPlainBytes) ||
                  (m_answers.cut == Cut::Extended && command.offset + command.count > kPlainBytes);
        }
        if (cut) bytes.chop(m_answers.cutBytes);
        // A whole answer never meets the reply timeout, however slow the machine; a cut
        // one is given up on soon.
        m_link->tmrGetSettingsTO().setInterval(bytes.size() < asked ? 10 : 60000);
        if (m_answers.oneByOne) {
            for (char byte : bytes) m_port.feed(QByteArray(1, byte));
        } else {
            m_port.feed(bytes);
        }
    }

    MemorySerialPort& m_port;
    const Answers& m_answers;
    DeviceLink*& m_link;
    int m_identAsked;
    sim::CommandParser m_parser;
};

bool waitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60000);
    QTimer wake;  // ends each wait below now and then, so that the deadline is seen
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Outcome {
    BringUpResult result;
    SettingsBlock block;
    uint16_t fw = 0;
};

Outcome bringUp(const Answers& answers) {
    auto spare = std::make_unique<MemorySerialPort>();
    MemorySerialPort& port = *spare;
    DeviceLink* linkSeen = nullptr;
    Taximeter taximeter(port, answers, identAskedFor(blockVersion(answers)), linkSeen);
    NoPrompts prompts;
    DeviceLink link(nullptr,
                    [&spare]() -> std::unique_ptr<SerialPortIo> { return std::move(spare); });
    linkSeen = &link;
    link.setPrompter(&prompts);
    link.setPortFinder([] { return std::optional<QString>(QStringLiteral("/dev/ttyFUZZ0")); });
    link.start();
    require(link.portOpen(), "the in-memory port opens");
    port.feed(QByteArray(1, char(kHelloOpen)));
    require(waitFor([&] { return link.state() == LinkState::LoggedIn; }), "an open hello logs in");
    Outcome out;
    for (int i = 0; i < kBlockSize; ++i) out.block.setU8(i, 0xEE);  // cleared before the read
    out.fw = 0x0401;
    out.result = BringUpDevice(link, out.block, out.fw);
    link.releasePort();
    return out;
}

uint16_t wordAt(const QByteArray& bytes, int at) {
    return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

void checkSerial(const BringUpResult& r, const Answers& a) {
    const QString digits = ByteDigitsText(reinterpret_cast<const uint8_t*>(a.ident.constData()), 3);
    require(r.serialText == (r.identified ? digits : QString()),
            "the serial text is the record's first three bytes, two nibbles each");
    for (QChar c : r.serialText) require(c >= u'0' && c <= u'?', "a serial nibble is 0-15");
    const std::optional<int> code = serialExitCode(r.serialText);
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{6}$"));
    require(code.has_value() == decimal.match(r.serialText).hasMatch(),
            "the serial gives an exit code exactly when it is six decimal digits");
    if (code) {
        require(*code >= 0 && *code <= 999999 && *code == r.serialText.toInt(),
                "the exit code is the serial's decimal value");
    }
}

void checkBoxes(const BringUpResult& r, const Answers& a, uint16_t fw, bool recordRead) {
    const FirmwareRules rules(fw);
    if (!rules.serialNumberShown()) {
        require(r.identity.serial == kAbsentText, "a firmware without a serial shows it absent");
    } else if (r.identified) {
        require(r.identity.serial == r.serialText, "the serial box shows the serial read");
    } else {
        require(r.identity.serial == (recordRead ? std::optional<QString>() : kSerialErrorText),
                "an unanswered serial keeps its box or shows the error");
    }
    if (!recordRead) {
        require(r.identity.crc == kAbsentText, "a firmware without a record shows no CRC");
    } else if (!r.identified) {
        require(!r.identity.crc.has_value(), "an unanswered record leaves the CRC box alone");
    } else if (!rules.crcShown()) {
        require(r.identity.crc == kAbsentText, "a firmware that shows no CRC says so");
    } else {
        static const QRegularExpression hex(QStringLiteral("^0x([0-9A-F]{1,4})$"));
        const QRegularExpressionMatch m = hex.match(r.identity.crc.value_or(QString()));
        require(m.hasMatch(), "the CRC is 0x and one to four upper-case hex digits");
        require(m.captured(1).toUInt(nullptr, 16) == wordAt(a.ident, 3),
                "the CRC is the record's bytes 3-4, low byte first");
    }
}

void check(const Answers& a, const Outcome& out) {
    using Status = BringUpResult::Status;
    const BringUpResult& r = out.result;
    const QByteArray& mem = a.memory;
    const uint16_t blockFw = blockVersion(a);
    const int identGot =
        (a.serialOnly ? 3 : kIdentRecordBytes) - (a.cut == Cut::Ident ? a.cutBytes : 0);
    const bool recordWhole = identGot >= kIdentRecordBytes;
    const uint16_t recordFw = identVersionWord(uint8_t(a.ident[7]));

    if (a.cut == Cut::Plain) {
        require(r.status != Status::Ready, "a cut memory read is refused");
        require(out.block == SettingsBlock(), "a refused memory read leaves a cleared block");
        require(!r.identified, "nothing is asked after a refused memory read");
        return;
    }
    require(out.block.bytes(0, kPlainBytes) == mem.left(kPlainBytes),
            "the memory read is in the block byte for byte");

    // The version: the block's when valid, a valid one of the record's over it where the
    // firmware keeps a record; the record's when the block's is damaged.
    uint16_t fw = blockFw;
    if (!IsValidFirmwareVersion(blockFw)) {
        if (!recordWhole || !IsValidFirmwareVersion(recordFw)) {
            require(r.status == Status::DamagedBlock,
                    "a block without a valid version and no valid record is damaged");
            return;
        }
        fw = recordFw;
    } else if (FirmwareRules(blockFw).identRecord() && recordWhole &&
               IsValidFirmwareVersion(recordFw)) {
        fw = recordFw;
    }
    const FirmwareRules rules(fw);
    if (rules.extraSection() && a.cut == Cut::Extended) {
        require(r.status != Status::Ready, "a cut read of the extended section is refused");
        require(out.block.bytes(kPlainBytes, kBlockSize - kPlainBytes) ==
                    QByteArray(kBlockSize - kPlainBytes, '\0'),
                "a refused read of the extended section leaves none of it behind");
        return;
    }
    require(r.status == Status::Ready, "whole answers with a valid version are read");
    require(out.fw == fw, "the version settled is the one the answers give");
    require(IsValidFirmwareVersion(out.fw), "a taximeter read has a valid version");
    static const QRegularExpression version(QStringLiteral("^[1-9]\\.[0-9]$"));
    require(version.match(FirmwareVersionText(out.fw)).hasMatch(), "a version shows as d.d");
    const int read = rules.extraSection() ? kDeviceBytes : kPlainBytes;
    require(out.block.bytes(0, read) == mem.left(read), "the block holds what was read");
    require(out.block.bytes(read, kBlockSize - read) == QByteArray(kBlockSize - read, '\0'),
            "the block holds nothing that was not read");
    const uint32_t impulses = ImpulsesPerKm(out.block);
    require(impulses >= 1 && impulses <= 65535, "impulses per km are 1-65535");

    require(r.identified == (identGot >= identAskedFor(blockFw)),
            "identified exactly when the identification came whole");
    checkSerial(r, a);
    // The record is decoded where the block's firmware keeps one, or where the block's
    // version is damaged and the record's firmware keeps one.
    const bool recordRead =
        FirmwareRules(IsValidFirmwareVersion(blockFw) ? blockFw : fw).identRecord();
    checkBoxes(r, a, fw, recordRead);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Answers answers = answersFrom(data, size);
    check(answers, bringUp(answers));
    return 0;
}
