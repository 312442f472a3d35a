/*
 * Checks how text is stored with Secret128Yap and read back with Secret128Coz, and how
 * Secret128Duzgunmu tells an intact stored value from a changed one. A stored value is a
 * two-character salt, then the Base64 of the UTF-8 text with CRLF breaks, then three check
 * characters. The check is taken from Md5Hex of the salt and body. The tests cover exact lengths
 * and line-break counts, the randomness of the salt, changes to any part of a stored value, and
 * the MD5 digest itself.
 */
#include "core/Secret128.h"
#include "support/TestMachine.h"

#include <QtTest>

class TestSecret128 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesAndDecodes_data();
    void encodesAndDecodes();
    void differsBySalt();
    void findsChangedValues_data();
    void findsChangedValues();
    void hashesLikeRfc1321_data();
    void hashesLikeRfc1321();

private:
    TestMachine m_machine;
};

void TestSecret128::encodesAndDecodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("lineBreaks");
    // The empty text still has the 2 salt and 3 check characters: 5.
    QTest::newRow("empty") << QString() << 5 << 0;
    // 56 bytes give 76 Base64 characters: 2 + 76 + 3 = 81, with no break.
    QTest::newRow("56 bytes") << QString(56, u'a') << 81 << 0;
    // 57 bytes give exactly 76 characters and still take a break after them: 2 + 76 + 2 + 3 = 83.
    QTest::newRow("57 bytes") << QString(57, u'b') << 83 << 1;
    // 58 bytes give 80 characters, with a break after the first 76: 2 + 80 + 2 + 3 = 87.
    QTest::newRow("58 bytes") << QString(58, u'c') << 87 << 1;
    QTest::newRow("114 bytes") << QString(114, u'd') << 2 + 152 + 4 + 3 << 2;
    // 19 characters of 3 UTF-8 bytes each: 57 bytes, one line break.
    QTest::newRow("non-ASCII, 57 bytes") << QString(19, u'€') << 83 << 1;
    // A length of -1 skips the size check, since the byte count of this mix is not worked out
    // here.
    QTest::newRow("non-ASCII mix") << QStringLiteral("Şifre ğüıöç ß 密码 🔑") << -1 << 0;
}

void TestSecret128::encodesAndDecodes()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(int, lineBreaks);
    const QString stored = Secret128Yap(text);
    if (length >= 0)
        QCOMPARE(stored.size(), length);
    QCOMPARE(stored.count(QStringLiteral("\r\n")), lineBreaks);
    // The check characters follow the body, so a break after a full 76-character line never ends
    // the value.
    QVERIFY(!stored.endsWith(QStringLiteral("\r\n")));
    QCOMPARE(Secret128Coz(stored), text);
    QVERIFY(Secret128Duzgunmu(stored));
    // The salt: two letters or digits.
    for (int i = 0; i < 2; ++i)
        QVERIFY(stored[i].isLetterOrNumber() && stored[i].unicode() < 128);
}

void TestSecret128::differsBySalt()
{
    // Two encodings of one text usually differ in their salt (1 in 3844 they are equal: try a few).
    const QString text = QStringLiteral("same text");
    const QString first = Secret128Yap(text);
    QString other = first;
    // At most five more encodings are tried, and the loop stops at the first that differs.
    for (int attempt = 0; attempt < 5 && other == first; ++attempt)
        other = Secret128Yap(text);
    QVERIFY(other != first);
    QCOMPARE(Secret128Coz(first), text);
    QCOMPARE(Secret128Coz(other), text);
    QVERIFY(Secret128Duzgunmu(first));
    QVERIFY(Secret128Duzgunmu(other));
}

void TestSecret128::findsChangedValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("decoded");
    // A fixed value: salt "Ab", Base64 of "password", check from its MD5.
    const QString body = QStringLiteral("AbcGFzc3dvcmQ=");
    const QString good = body + Md5Hex(body).left(3);
    QString tampered = good;
    // The character at index 4 lies inside the Base64 body; toggling between x and y makes sure it
    // really changes.
    tampered[4] = tampered[4] == u'x' ? u'y' : u'x';
    QString saltChanged = good;
    saltChanged[0] = u'B';
    QString caseChanged = good;
    // The index of the first letter among the three check characters, or -1 when all three are
    // digits and the case row is skipped.
    const qsizetype letter = [&] {
        for (qsizetype i = good.size() - 3; i < good.size(); ++i) {
            if (good[i].isLetter())
                return i;
        }
        return qsizetype(-1);
    }();
    if (letter >= 0)
        caseChanged[letter] = caseChanged[letter].toLower();

    QTest::newRow("intact") << good << true << QStringLiteral("password");
    QTest::newRow("changed character") << tampered << false << QString();
    // The salt is covered by the check but not by the decoding, so the text still comes back.
    QTest::newRow("changed salt") << saltChanged << false << QStringLiteral("password");
    if (letter >= 0)
        QTest::newRow("changed case of a check character")
            << caseChanged << false << QStringLiteral("password");
    // Four characters are fewer than the 2 salt and 3 check characters.
    QTest::newRow("four characters") << QStringLiteral("AbCD") << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
}

void TestSecret128::findsChangedValues()
{
    QFETCH(QString, stored);
    QFETCH(bool, valid);
    QFETCH(QString, decoded);
    QCOMPARE(Secret128Duzgunmu(stored), valid);
    // Decoding is compared for intact values, for rows that expect text, and for values too short
    // to hold salt and check. It is skipped for the changed body, whose decoding this test leaves
    // open.
    if (valid || !decoded.isEmpty() || stored.size() < 5)
        QCOMPARE(Secret128Coz(stored), decoded);
}

void TestSecret128::hashesLikeRfc1321_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QString() << QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983CD24FB0D6963F7D28E17F72");
    QTest::newRow("message digest") << QStringLiteral("message digest")
                                    << QStringLiteral("F96B697D7CB7938D525A2F31AAF161D0");
}

void TestSecret128::hashesLikeRfc1321()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    // The digest is expected as 32 upper-case hex digits.
    QCOMPARE(Md5Hex(text), digest);
}

QTEST_GUILESS_MAIN(TestSecret128)
#include "tst_secret128.moc"
