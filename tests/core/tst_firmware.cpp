// Version words: validity, text, identification byte, and the rules that depend
// on them. Every word from 0x0000 to 0xFFFF is pinned to the rules it has
// always had.
#include <QtTest>
#include <algorithm>
#include <iterator>
#include <vector>

#include "core/firmware.h"

using namespace zr58;

namespace {

// Everything the rules answer for one word, as one line of tokens: a flag's
// name when it holds, name=value for the rest, and the four price limits
// (travel whole, travel tenths, waiting whole, waiting tenths) with the text of
// their message.
QString Profile(uint16_t fw) {
    const FirmwareRules r(fw);
    QStringList p;
    const auto flag = [&p](bool on, const char* name) {
        if (on) p << QLatin1String(name);
    };
    const auto value = [&p](const char* name, const QString& text) {
        p << QLatin1String(name) + QLatin1Char('=') + text;
    };
    const auto number = [&value](const char* name, qint64 n) { value(name, QString::number(n)); };
    flag(r.passwordChange(), "password");
    flag(r.legacyBoardingPrice(), "boarding");
    flag(r.legacyWaitPrice() == LegacyWaitPrice::Halves, "halves");
    flag(r.serialNumberShown(), "serial");
    flag(r.serialNumberAbsent(), "noSerial");
    flag(r.currentLayout(), "layout");
    const char* resolutions[] = {"ones", "tenths", "any"};
    value("res", QLatin1String(resolutions[int(r.resolution())]));
    flag(r.resolutionSelectable(), "selectable");
    flag(r.timePrice(), "time");
    value("label", QString(r.waitPriceLabel()).replace(QLatin1Char(' '), QLatin1Char('_')));
    flag(r.preStandstill(), "pre");
    const char* counts[] = {"off", "forced", "full"};
    value("count", QLatin1String(counts[int(r.countMode())]));
    flag(r.currencySelectable(), "currency");
    flag(r.sumCurrency(), "sum");
    flag(r.roundingGroupShown(), "roundGroup");
    flag(r.roundingOnlyArithmetic(), "arithmetic");
    flag(r.roundingStep(), "roundStep");
    flag(r.fineCoefficients(), "fine");
    flag(r.modeSwitchOffWithWholeUnits(), "switchOffOnes");
    flag(r.extendedOptionFlags(), "optionFlags");
    flag(r.fiscalPriceInTenths(), "fiscalTenths");
    number("impulses", r.impulsesMax());
    number("boardingMax", r.boardingMax());
    number("tenthsMax", r.tenthsPriceMax());
    flag(r.nightOrderCheck(), "nightCheck");
    flag(r.modeSwitchBit(), "modeBit");
    flag(r.wideStandstill(), "wideStandstill");
    number("standstillMax", r.standstillMax());
    flag(r.minTripTown(), "minTown");
    flag(r.minTripOutOfTown(), "minOutOfTown");
    flag(r.extraSection(), "extra");
    number("save", r.saveLength());
    flag(r.identRecord(), "ident");
    flag(r.crcShown(), "crc");
    flag(r.newerThanSupported(), "newer");
    value("file", QChar(char(r.fileKind())));
    QStringList prices;
    for (bool waiting : {false, true}) {
        for (bool isOnes : {true, false}) {
            const FirmwareRules::MaxPrice m =
                r.maxPrice(waiting, isOnes, QStringLiteral("T"), QStringLiteral("U"));
            QString head = m.head;
            head.remove(QStringLiteral("Максимальная цена "))
                .remove(QStringLiteral("(с учетом коэффициентов) должна быть меньше "))
                .replace(QLatin1Char(' '), QLatin1Char('_'));
            prices << QString::number(m.limit) + QLatin1Char(':') + head;
        }
    }
    value("price", prices.join(QLatin1Char('/')));
    return p.join(QLatin1Char(' '));
}

// What every firmware word is ruled to have, pinned: the rules of each known
// firmware, and of the words that have no firmware of their own.
struct KnownFirmware {
    uint16_t fw;
    const char* profile;
};

const KnownFirmware kKnownFirmware[] = {
    {0x0101,
     "noSerial res=ones label=Цена_простоя count=off fiscalTenths "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0102,
     "noSerial res=ones label=Цена_простоя count=off fiscalTenths "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0103,
     "noSerial res=ones label=Цена_простоя count=off fiscalTenths "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0104,
     "noSerial res=ones label=Цена_простоя count=off fiscalTenths "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0105,
     "noSerial res=ones label=Цена_простоя count=off fiscalTenths "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0106,
     "password noSerial res=ones label=Цена_простоя count=off "
     "fiscalTenths impulses=30000 "
     "boardingMax=819 tenthsMax=999 standstillMax=60 save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0107,
     "password boarding noSerial res=ones label=Цена_простоя count=off "
     "fiscalTenths impulses=30000 "
     "boardingMax=819 tenthsMax=999 standstillMax=60 save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0108,
     "password boarding halves noSerial res=ones label=Цена_простоя "
     "count=off fiscalTenths "
     "impulses=30000 boardingMax=819 tenthsMax=999 standstillMax=60 "
     "save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0109,
     "password boarding halves noSerial res=ones label=Цена_простоя "
     "count=off fiscalTenths "
     "impulses=30000 boardingMax=819 tenthsMax=999 standstillMax=60 "
     "save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0200,
     "password boarding halves noSerial res=ones label=Цена_простоя "
     "count=off fiscalTenths "
     "impulses=30000 boardingMax=819 tenthsMax=999 standstillMax=60 "
     "save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0201,
     "password boarding halves serial res=ones label=Цена_простоя "
     "count=off fiscalTenths "
     "impulses=30000 boardingMax=819 tenthsMax=999 standstillMax=60 "
     "save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0202,
     "password boarding halves noSerial res=ones label=Цена_простоя "
     "count=off fiscalTenths "
     "impulses=30000 boardingMax=819 tenthsMax=999 standstillMax=60 "
     "save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0203,
     "password boarding halves serial res=ones label=Цена_простоя "
     "count=off fiscalTenths "
     "impulses=30000 boardingMax=819 tenthsMax=999 standstillMax=60 "
     "save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0204,
     "password boarding halves noSerial res=ones label=Цена_простоя "
     "count=off fiscalTenths "
     "impulses=30000 boardingMax=819 tenthsMax=999 standstillMax=60 "
     "save=63 file=1 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0205,
     "password boarding halves serial layout res=tenths "
     "label=Цена_простоя count=off fiscalTenths "
     "impulses=30000 boardingMax=65 tenthsMax=999 nightCheck "
     "standstillMax=60 save=63 file=2 "
     "price=65500:T_65,5U/65500:T_65,5U/65500:T_65,5U/65500:T_65,5U"},
    {0x0206,
     "password boarding halves serial layout res=tenths "
     "label=Цена_простоя count=off fiscalTenths "
     "impulses=30000 boardingMax=65 tenthsMax=999 nightCheck "
     "standstillMax=60 save=63 file=2 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0207,
     "password boarding halves serial layout res=any selectable "
     "label=Цена_простоя/_пути "
     "count=forced currency roundGroup roundStep optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=2 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0208,
     "password boarding halves serial layout res=any selectable "
     "label=Цена_простоя/_пути "
     "count=forced currency roundGroup roundStep optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=2 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0209,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя "
     "count=forced currency roundGroup roundStep optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 standstillMax=60 save=63 file=2 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0300,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency roundGroup roundStep switchOffOnes "
     "optionFlags impulses=30000 "
     "boardingMax=819 tenthsMax=999 modeBit standstillMax=60 extra "
     "save=76 file=3 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0301,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency roundGroup roundStep optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=999 modeBit standstillMax=60 extra save=76 file=3 "
     "price=99900:999_U/99900:99,9_U/99900:999_U/99900:99,9_U"},
    {0x0302,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup roundStep optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=9999 modeBit standstillMax=60 extra save=76 file=3 "
     "price=99900:999_U/99900:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0303,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup roundStep optionFlags impulses=30000 "
     "boardingMax=819 "
     "tenthsMax=9999 modeBit standstillMax=60 minTown extra save=76 file=3 "
     "price=99900:999_U/99900:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0304,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup roundStep optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=9999 modeBit standstillMax=60 minTown minOutOfTown "
     "extra save=76 file=3 "
     "price=99900:999_U/99900:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0305,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup roundStep optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=9999 modeBit standstillMax=60 minTown minOutOfTown "
     "extra save=76 file=3 "
     "price=99900:999_U/99900:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0306,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum fine optionFlags impulses=30000 boardingMax=819 "
     "tenthsMax=9999 "
     "modeBit standstillMax=60 minTown minOutOfTown extra save=76 file=3 "
     "price=99900:999_U/9990000:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0307,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup arithmetic fine optionFlags "
     "impulses=30000 "
     "boardingMax=819 tenthsMax=9999 modeBit wideStandstill "
     "standstillMax=2000 minTown "
     "minOutOfTown extra save=76 ident crc file=3 "
     "price=99900:999_U/9990000:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0308,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup roundStep fine optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=9999 modeBit standstillMax=60 minTown minOutOfTown "
     "extra save=76 file=3 "
     "price=99900:999_U/9990000:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0309,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum fine optionFlags impulses=30000 boardingMax=819 "
     "tenthsMax=9999 "
     "modeBit standstillMax=60 minTown minOutOfTown extra save=76 file=3 "
     "price=99900:999_U/9990000:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0400,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup roundStep fine optionFlags "
     "impulses=30000 boardingMax=819 "
     "tenthsMax=9999 modeBit wideStandstill standstillMax=2000 minTown "
     "minOutOfTown extra save=76 "
     "ident file=3 "
     "price=99900:999_U/9990000:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0401,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum roundGroup roundStep fine optionFlags "
     "impulses=61000 boardingMax=819 "
     "tenthsMax=9999 modeBit wideStandstill standstillMax=2000 minTown "
     "minOutOfTown extra save=76 "
     "ident file=3 "
     "price=99900:999_U/9990000:99,9_U/999900:999,9_U/999900:999,9_U"},
};

// Words without a firmware of their own read as readsAs, or have the profile
// given.
struct UnknownWords {
    uint16_t first;
    uint16_t last;
    uint16_t readsAs;
    const char* profile;
};

const UnknownWords kUnknownWords[] = {
    {0x0000, 0x0100, 0x0101, nullptr},
    {0x010A, 0x01FF, 0x0109, nullptr},
    {0x020A, 0x02FF, 0x0209, nullptr},
    {0x030A, 0x03FF, 0,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum fine optionFlags impulses=30000 boardingMax=819 "
     "tenthsMax=9999 "
     "modeBit standstillMax=60 minTown minOutOfTown extra save=76 file=3 "
     "price=99900:999_U/99900:99,9_U/999900:999,9_U/999900:999,9_U"},
    {0x0402, 0xFFFF, 0,
     "password boarding halves serial layout res=any selectable time "
     "label=Цена_простоя pre "
     "count=full currency sum fine optionFlags impulses=30000 boardingMax=819 "
     "tenthsMax=9999 "
     "modeBit standstillMax=60 minTown minOutOfTown extra save=76 newer file=3 "
     "price=99900:999_U/99900:99,9_U/999900:999,9_U/999900:999,9_U"},
};

// A profile token by token, so that a failure names the token that differs.
QStringList Tokens(const QString& profile) { return profile.split(QLatin1Char(' ')); }

QString ExpectedProfile(const UnknownWords& words) {
    for (const KnownFirmware& known : kKnownFirmware) {
        if (known.fw == words.readsAs) return QString::fromUtf8(known.profile);
    }
    return QString::fromUtf8(words.profile);
}

}  // namespace

class TestFirmware : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Everything a known firmware is ruled to have, row by row.
    void knownFirmware_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<QString>("profile");
        for (const KnownFirmware& known : kKnownFirmware) {
            QTest::newRow(qPrintable(FirmwareVersionText(known.fw)))
                << uint(known.fw) << QString::fromUtf8(known.profile);
        }
    }
    void knownFirmware() {
        QFETCH(uint, fw);
        QFETCH(QString, profile);
        QCOMPARE(Tokens(Profile(uint16_t(fw))), Tokens(profile));
    }

    // Words below 1.1, with a minor beyond 9, or newer than the newest firmware.
    void wordsWithoutFirmware_data() {
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::addColumn<QString>("profile");
        for (const UnknownWords& words : kUnknownWords) {
            QTest::addRow("%04X-%04X", words.first, words.last)
                << uint(words.first) << uint(words.last) << ExpectedProfile(words);
        }
    }
    void wordsWithoutFirmware() {
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(QString, profile);
        for (uint word = first; word <= last; ++word) {
            const QString actual = Profile(uint16_t(word));
            if (actual == profile) continue;
            qWarning("word 0x%04X", word);
            QCOMPARE(Tokens(actual), Tokens(profile));
        }
    }

    // The two tables above pin every word once, and the known firmware are
    // exactly the valid words up to the newest supported.
    void everyWordPinnedOnce() {
        std::vector<int> pins(0x10000, 0);
        for (const KnownFirmware& known : kKnownFirmware) {
            QVERIFY(IsValidFirmwareVersion(known.fw));
            ++pins[known.fw];
        }
        for (const UnknownWords& words : kUnknownWords) {
            for (uint word = words.first; word <= words.last; ++word) ++pins[word];
        }
        for (uint word = 0; word <= 0xFFFF; ++word) {
            QCOMPARE(pins[word], 1);
            const bool known = IsValidFirmwareVersion(uint16_t(word)) && word <= kNewestSupported;
            const bool pinnedKnown =
                std::any_of(std::begin(kKnownFirmware), std::end(kKnownFirmware),
                            [word](const KnownFirmware& k) { return k.fw == word; });
            QCOMPARE(pinnedKnown, known);
        }
    }

    void validity_data() {
        QTest::addColumn<uint>("word");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0x0000") << 0x0000u << false;
        QTest::newRow("0x0100") << 0x0100u << false;
        QTest::newRow("0x0101") << 0x0101u << true;
        QTest::newRow("0x0109") << 0x0109u << true;
        QTest::newRow("0x010A") << 0x010Au << false;
        QTest::newRow("0x0200") << 0x0200u << true;
        QTest::newRow("0x0209") << 0x0209u << true;
        QTest::newRow("0x0909") << 0x0909u << true;
        QTest::newRow("0x0A00") << 0x0A00u << false;
        QTest::newRow("0x0A01") << 0x0A01u << false;
        QTest::newRow("0x1001") << 0x1001u << false;
        QTest::newRow("0xFFFF") << 0xFFFFu << false;
    }
    void validity() {
        QFETCH(uint, word);
        QFETCH(bool, valid);
        QCOMPARE(IsValidFirmwareVersion(uint16_t(word)), valid);
    }

    void text() {
        QCOMPARE(FirmwareVersionText(0x0307), QStringLiteral("3.7"));
        QCOMPARE(FirmwareVersionText(0x0401), QStringLiteral("4.1"));
        QCOMPARE(FirmwareVersionText(0x0205), QStringLiteral("2.5"));
    }

    // What the programs' firmware options take: the text of a valid version.
    void versionText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("word");  // -1: refused
        QTest::newRow("4.1") << "4.1" << 0x0401;
        QTest::newRow("3.7") << "3.7" << 0x0307;
        QTest::newRow("1.1") << "1.1" << 0x0101;
        QTest::newRow("newer than the tool") << "4.2" << 0x0402;
        QTest::newRow("9.9") << "9.9" << 0x0909;
        QTest::newRow("white space around") << " 2.5\n" << 0x0205;
        QTest::newRow("1.0 is not a version") << "1.0" << -1;
        QTest::newRow("major 0") << "0.5" << -1;
        QTest::newRow("two-digit minor") << "4.10" << -1;
        QTest::newRow("two-digit major") << "10.1" << -1;
        QTest::newRow("leading zero") << "04.1" << -1;
        QTest::newRow("sign") << "+4.1" << -1;
        QTest::newRow("comma") << "4,1" << -1;
        QTest::newRow("three parts") << "4.1.0" << -1;
        QTest::newRow("space inside") << "4. 1" << -1;
        QTest::newRow("letters") << "4.a" << -1;
        QTest::newRow("other digits") << "٤.١" << -1;
        QTest::newRow("bare") << "41" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void versionText() {
        QFETCH(QString, text);
        QFETCH(int, word);
        const std::optional<uint16_t> parsed = parseFirmwareVersion(text);
        QCOMPARE(parsed.has_value(), word >= 0);
        if (parsed) QCOMPARE(int(*parsed), word);
    }

    // Every valid word reads back from its own text.
    void versionTextRoundTrip() {
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            if (!IsValidFirmwareVersion(uint16_t(word))) continue;
            const QString text = FirmwareVersionText(uint16_t(word));
            QCOMPARE(parseFirmwareVersion(text), std::optional<uint16_t>(uint16_t(word)));
        }
    }

    void identByte_data() {
        QTest::addColumn<uint>("packed");
        QTest::addColumn<uint>("word");
        QTest::newRow("7 is 3.7") << 0x07u << 0x0307u;
        QTest::newRow("0x41") << 0x41u << 0x0401u;
        QTest::newRow("0x23") << 0x23u << 0x0203u;
        QTest::newRow("0x00") << 0x00u << 0x0000u;
        QTest::newRow("0x42") << 0x42u << 0x0402u;
        QTest::newRow("0x37 is 3.7 too") << 0x37u << 0x0307u;
    }
    void identByte() {
        QFETCH(uint, packed);
        QFETCH(uint, word);
        QCOMPARE(uint(IdentVersionWord(uint8_t(packed))), word);
    }

    // The byte a taximeter puts into its identification record, and back.
    void identVersionByte_data() {
        QTest::addColumn<uint>("word");
        QTest::addColumn<uint>("packed");
        QTest::newRow("3.7 sends 7") << 0x0307u << 0x07u;
        QTest::newRow("3.6") << 0x0306u << 0x36u;
        QTest::newRow("4.1") << 0x0401u << 0x41u;
        QTest::newRow("1.1") << 0x0101u << 0x11u;
        QTest::newRow("4.2, newer") << 0x0402u << 0x42u;
        QTest::newRow("9.9, newer") << 0x0909u << 0x99u;
    }
    void identVersionByte() {
        QFETCH(uint, word);
        QFETCH(uint, packed);
        QCOMPARE(uint(IdentVersionByte(uint16_t(word))), packed);
        QCOMPARE(uint(IdentVersionWord(uint8_t(packed))), word);
    }
    void identVersionByteRoundTrip() {
        for (uint word = 0; word <= 0xFFFF; ++word) {
            if (!IsValidFirmwareVersion(uint16_t(word))) continue;
            QCOMPARE(uint(IdentVersionWord(IdentVersionByte(uint16_t(word)))), word);
        }
    }

    // The rounding step, the rounding group and the layout follow the version
    // table.
    void rounding_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("step");
        QTest::addColumn<bool>("arithmeticOnly");
        QTest::newRow("0x0206") << 0x0206u << false << false << false;
        QTest::newRow("0x0207") << 0x0207u << true << true << false;
        QTest::newRow("0x0305") << 0x0305u << true << true << false;
        QTest::newRow("0x0306") << 0x0306u << false << false << false;
        QTest::newRow("0x0307") << 0x0307u << true << false << true;
        QTest::newRow("0x0308") << 0x0308u << true << true << false;
        QTest::newRow("0x0309") << 0x0309u << false << false << false;
        QTest::newRow("0x0400") << 0x0400u << true << true << false;
        QTest::newRow("0x0401") << 0x0401u << true << true << false;
        QTest::newRow("0x0402") << 0x0402u << false << false << false;
    }
    void rounding() {
        QFETCH(uint, fw);
        QFETCH(bool, group);
        QFETCH(bool, step);
        QFETCH(bool, arithmeticOnly);
        const FirmwareRules rules{uint16_t(fw)};
        QCOMPARE(rules.roundingGroupShown(), group);
        QCOMPARE(rules.roundingStep(), step);
        QCOMPARE(rules.roundingOnlyArithmetic(), arithmeticOnly);
    }

    void serialNumber_data() {
        QTest::addColumn<uint>("fw");
        QTest::addColumn<bool>("shown");
        for (uint fw : {0x0106u, 0x0200u, 0x0202u, 0x0204u}) QTest::addRow("%x", fw) << fw << false;
        for (uint fw : {0x0201u, 0x0203u, 0x0205u, 0x0401u}) QTest::addRow("%x", fw) << fw << true;
    }
    void serialNumber() {
        QFETCH(uint, fw);
        QFETCH(bool, shown);
        QCOMPARE(FirmwareRules(uint16_t(fw)).serialNumberShown(), shown);
    }

    void limitsAndTransfers() {
        QCOMPARE(FirmwareRules(0x0401).impulsesMax(), uint16_t(61000));
        QCOMPARE(FirmwareRules(0x0400).impulsesMax(), uint16_t(30000));
        QCOMPARE(FirmwareRules(0x0205).boardingMax(), uint16_t(65));
        QCOMPARE(FirmwareRules(0x0206).boardingMax(), uint16_t(65));
        QCOMPARE(FirmwareRules(0x0207).boardingMax(), uint16_t(819));
        QCOMPARE(FirmwareRules(0x0204).boardingMax(), uint16_t(819));
        QCOMPARE(FirmwareRules(0x0301).tenthsPriceMax(), uint16_t(999));
        QCOMPARE(FirmwareRules(0x0302).tenthsPriceMax(), uint16_t(9999));
        QCOMPARE(FirmwareRules(0x0209).saveLength(), 63);
        QCOMPARE(FirmwareRules(0x0300).saveLength(), 76);
        QVERIFY(FirmwareRules(0x0400).wideStandstill());
        QVERIFY(!FirmwareRules(0x0301).wideStandstill());
        QCOMPARE(FirmwareRules(0x0401).standstillMax(), uint16_t(2000));
        QCOMPARE(FirmwareRules(0x0301).standstillMax(), uint16_t(60));
        QVERIFY(FirmwareRules(0x0402).newerThanSupported());
        QVERIFY(!FirmwareRules(0x0401).newerThanSupported());
        QCOMPARE(FirmwareRules(0x0204).fileKind(), SettingsFileKind::Tariff);
        QCOMPARE(FirmwareRules(0x02FF).fileKind(), SettingsFileKind::Options);
        QCOMPARE(FirmwareRules(0x0300).fileKind(), SettingsFileKind::Extra);
        QCOMPARE(FirmwareRules(0x0208).waitPriceLabel(), QStringLiteral("Цена простоя/ пути"));
        QCOMPARE(FirmwareRules(0x0209).waitPriceLabel(), QStringLiteral("Цена простоя"));
        QCOMPARE(FirmwareRules(0x0206).waitPriceLabel(), QStringLiteral("Цена простоя"));
    }
};

QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
