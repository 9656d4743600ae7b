// Password codes as the taximeter expects them.
#include <QtTest>

#include "core/passwordcode.h"

using namespace zr58;

Q_DECLARE_METATYPE(PasswordCode)

class TestPasswordCode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codes_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("empty") << "" << QByteArray(8, '\0');
        // The length 8 is given because a QByteArray built from the literal alone would end at the
        // first zero byte.
        QTest::newRow("A") << "A" << QByteArray("\x0A\0\0\0\0\0\0\0", 8);
        QTest::newRow("seven") << "ABCDEFG" << QByteArray("\x0A\x12\x1A\x22\x2A\x32\x3A\0", 8);
        QTest::newRow("nine: only seven count")
            << "ABCDEFGHI" << QByteArray("\x0A\x12\x1A\x22\x2A\x32\x3A\0", 8);
        // Letters count as their single windows-1251 bytes: П is 0xCF, and turning it left by
        // three bits gives 0x7E.
        QTest::newRow("Cyrillic") << "Пароль" << QByteArray("\x7E\x07\x87\x77\x5F\xE7\0\0", 8);
        QTest::newRow("yo and numero") << "ёЁ№" << QByteArray("\xC5\x45\xCD\0\0\0\0\0", 8);
        QTest::newRow("euro sign") << "A€" << QByteArray("\x0A\x44\0\0\0\0\0\0", 8);
        QTest::newRow("not in 1251 is ?") << "日" << QByteArray("\xF9\0\0\0\0\0\0\0", 8);
    }
    void codes() {
        QFETCH(QString, password);
        QFETCH(QByteArray, code);
        const PasswordCode c = EncodePassword(password);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(c.data()), 8), code);
    }

    // The four pairs fit a left rotation by three bits: 0x41 gives 0x0A, and in 0x20 the top bits
    // wrap round to give 0x01.
    void transform() {
        QCOMPARE(transformPasswordByte(0x41), uint8_t(0x0A));
        QCOMPARE(transformPasswordByte(0x00), uint8_t(0x00));
        QCOMPARE(transformPasswordByte(0xFF), uint8_t(0xFF));
        QCOMPARE(transformPasswordByte(0x20), uint8_t(0x01));
    }
};

QTEST_GUILESS_MAIN(TestPasswordCode)
#include "tst_passwordcode.moc"
