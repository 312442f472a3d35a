/*
 * Checks ContentCipher and the content stream functions against known answers and round trips. The
 * local run helper pushes data through one cipher in fixed-size slices, so a single helper serves
 * both the block-mode vectors and the raw decryption of vault bodies. The stream tests encrypt a
 * QBuffer into memory through a callback target and check the layout: a 16-byte IV, then the CFB
 * body with trailing padding. They then decrypt it back through a second callback. The refusal
 * tests feed crafted contents and check both the StreamResult code and how many bytes reached the
 * sink before the refusal.
 */
#include "engine/ContentCipher.h"
#include "engine/ContentStream.h"
#include "engine/FileMover.h"
#include "support/TestMachine.h"

#include <QBuffer>
#include <QtTest>

using engine::ContentCipher;

// Each *_data slot fills the rows that QFETCH reads in the slot of the same name without the
// suffix.
class TestContentCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesNistCfb128Vector_data();
    void matchesNistCfb128Vector();
    void hashesLikeFips180();
    void derivesKey_data();
    void derivesKey();
    void streamsTheVaultFormat_data();
    void streamsTheVaultFormat();
    void refusesBadContent_data();
    void refusesBadContent();

private:
    // Constructed with the test object and kept for its lifetime; no slot refers to it by name.
    TestMachine m_machine;
};

namespace {

// NIST SP 800-38A, F.3.17 and F.3.18: CFB128-AES256.
const QByteArray kNistKey =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray kNistIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray kNistPlain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                  "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                  "30c81c46a35ce411e5fbc1191a0a52ef"
                                                  "f69f2445df4f9b17ad2b417be66c3710");
const QByteArray kNistCipher = QByteArray::fromHex("dc7e84bfda79164b7ecd8486985d3860"
                                                   "39ffed143b28b1c832113c6331e5407b"
                                                   "df10132415e54b92a13ed0a8267ae2f9"
                                                   "75a385741ab9cef82031623d55b1e471");

// Feeds input through one ContentCipher in slices of step bytes, each written to the same offset
// of output, so a match for every step size shows that update carries its stream state across
// calls. Example: 64 bytes with step 7 make ten calls, the last of length 1 (64 - 63). On the
// first failed update it returns an empty array.
QByteArray run(const QByteArray& key, const QByteArray& iv, ContentCipher::Direction direction,
               const QByteArray& input, qsizetype step)
{
    ContentCipher cipher(key, iv, direction);
    // Left uninitialised because each successful update overwrites its slice, and together the
    // slices cover the whole buffer.
    QByteArray output(input.size(), Qt::Uninitialized);
    for (qsizetype at = 0; at < input.size(); at += step) {
        // Clamps the final slice so it never reads or writes past the end of the input.
        const qsizetype n = std::min(step, input.size() - at);
        if (!cipher.update(input.constData() + at, output.data() + at, n))
            return {};
    }
    return output;
}

} // namespace

void TestContentCipher::matchesNistCfb128Vector_data()
{
    QTest::addColumn<qsizetype>("step");
    // 64 is the full vector, four 16-byte blocks in one call.
    QTest::newRow("whole") << qsizetype(64);
    // One call per cipher block.
    QTest::newRow("blocks") << qsizetype(16);
    // CFB is a stream mode: any split of the input gives the same output.
    QTest::newRow("odd pieces") << qsizetype(7);
}

void TestContentCipher::matchesNistCfb128Vector()
{
    QFETCH(qsizetype, step);
    // Hex is compared so that a mismatch prints readable bytes; each row checks both directions
    // with the same slicing.
    QCOMPARE(run(kNistKey, kNistIv, ContentCipher::Direction::Encrypt, kNistPlain, step).toHex(),
             kNistCipher.toHex());
    QCOMPARE(run(kNistKey, kNistIv, ContentCipher::Direction::Decrypt, kNistCipher, step).toHex(),
             kNistPlain.toHex());
}

void TestContentCipher::hashesLikeFips180()
{
    QCOMPARE(ContentCipher::sha256("abc").toHex(),
             QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The IV length equals the 16-byte block size that the stream layout reserves at the front.
    QCOMPARE(ContentCipher::randomIv().size(), 16);
    // Two fresh IVs must differ, which rules out a constant IV.
    QVERIFY(ContentCipher::randomIv() != ContentCipher::randomIv());
}

void TestContentCipher::derivesKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("digest");
    // SHA-256 of a 256-byte block of value n that starts with the n key bytes.
    QTest::newRow("empty: 256 zero bytes")
        << QString() << QByteArray("5341e6b2646979a70e57653007a1f310169421ec9bdd9f1a5648f75ade005af1");
    // Six key bytes, so the hashed block is "secret" followed by 250 bytes of value 6.
    QTest::newRow("ascii") << QStringLiteral("secret")
                           << QByteArray("e69db0e1729f8e57d3984d2f58543b29d86140430776c124bfcb096237220c35");
    // Windows-1252: ü is 0xFC, € is 0x80.
    QTest::newRow("windows-1252") << QStringLiteral("Schlüssel€")
                                  << QByteArray(
                                         "2b1d3fa77580b450ea4048fa9ca4498c2346ad9ced4eb6c154c0d3ca315624dc");
    // A character outside Windows-1252 becomes "?".
    QTest::newRow("outside the code page")
        << QStringLiteral("ā€x")
        << QByteArray("3c5dffacdd300363da8fd0ad1d26c7e2db9490debdd91fca2e3af83f4413b2ea");
    // 256 bytes or more: the digest of the bytes themselves.
    QTest::newRow("300 bytes") << QString(300, u'a')
                               << QByteArray(
                                      "9835fa6bf4e20a9b9ea812506302e98982721a6cf8d2cae67af57129bf21ae90");
}

void TestContentCipher::derivesKey()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, digest);
    // Compared as hex, matching the form of the digest column.
    QCOMPARE(engine::deriveContentKey(key).toHex(), digest);
}

void TestContentCipher::streamsTheVaultFormat_data()
{
    QTest::addColumn<qint64>("length");
    // Lengths sit on and beside the 16-byte block edge and the 1 MiB mark, plus a larger multiple,
    // so both the padding rule and long streams are covered.
    for (const qint64 length : {0, 1, 15, 16, 17, 1 << 20, (1 << 20) + 5, 3 << 20})
        QTest::newRow(qPrintable(QString::number(length))) << length;
}

void TestContentCipher::streamsTheVaultFormat()
{
    QFETCH(qint64, length);
    const QByteArray key = engine::deriveContentKey(QStringLiteral("secret"));
    QByteArray plain(length, Qt::Uninitialized);
    // A non-constant byte pattern makes any shifted or dropped byte visible in the comparisons.
    for (qint64 i = 0; i < length; ++i)
        plain[i] = char(i * 7 + 3);
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray encrypted;
    // Collects everything encryptContent writes; returning true reports each write as successful.
    const auto target = [&encrypted](const char* data, qint64 size) {
        encrypted.append(data, size);
        return true;
    };
    QCOMPARE(engine::encryptContent(source, length, key, target), engine::StreamResult::Ok);

    // 16 bytes of IV, then CFB128 over the plaintext and P bytes of value P.
    const int p = 16 - int(length % 16);
    // Worked sizes: length 0 gives p 16 and 32 bytes, length 16 gives p 16 and 48 bytes, and
    // length 17 gives p 15 and 48 bytes.
    QCOMPARE(encrypted.size(), 16 + length + p);
    // encryptedSize must predict the exact stored size before any content is written.
    QCOMPARE(engine::encryptedSize(length), encrypted.size());
    const QByteArray body =
        run(key, encrypted.left(16), ContentCipher::Direction::Decrypt, encrypted.mid(16), 4096);
    // A full block of 16 bytes of value 16 is appended when the length is already a multiple of
    // 16.
    QCOMPARE(body, plain + QByteArray(p, char(p)));

    QBuffer back(&encrypted);
    back.open(QIODevice::ReadOnly);
    QByteArray decrypted;
    const auto sink = [&decrypted](const char* data, qint64 size) {
        decrypted.append(data, size);
        return true;
    };
    // decryptContent checks and strips the padding, so the sink must receive exactly the original
    // bytes.
    QCOMPARE(engine::decryptContent(back, key, sink), engine::StreamResult::Ok);
    QCOMPARE(decrypted, plain);
}

void TestContentCipher::refusesBadContent_data()
{
    QTest::addColumn<QByteArray>("plainBody"); // decrypted body, encrypted here under a known IV
    QTest::addColumn<qsizetype>("rawLength");  // or, when >= 0, raw bytes of this length
    QTest::addColumn<int>("result");
    const int badLength = int(engine::StreamResult::BadLength);
    const int badPadding = int(engine::StreamResult::BadPadding);
    // With rawLength 0 or 16 there is no body block after the IV, so the content is refused on
    // length alone.
    QTest::newRow("empty") << QByteArray() << qsizetype(0) << badLength;
    QTest::newRow("IV only") << QByteArray() << qsizetype(16) << badLength;
    // 33 bytes leave a partial final block.
    QTest::newRow("not a multiple of 16") << QByteArray() << qsizetype(33) << badLength;
    // A padding byte of 0 and one above 16 (next row) are outside the range one block can hold.
    QTest::newRow("padding 0") << QByteArray(15, 'a') + char(0) << qsizetype(-1) << badPadding;
    QTest::newRow("padding 17") << QByteArray(15, 'a') + char(17) << qsizetype(-1) << badPadding;
    // The final byte claims three padding bytes of 3, but the byte before them is 2.
    QTest::newRow("padding bytes differ")
        << QByteArray(13, 'a') + "\x02\x03\x03" << qsizetype(-1) << badPadding;
    // The final byte claims a whole block of padding, but the block's first byte is 'a'.
    QTest::newRow("padding 16 of 15")
        << QByteArray(1, 'a') + QByteArray(15, 16) << qsizetype(-1) << badPadding;
    // A block made only of padding stands for empty content and must be accepted.
    QTest::newRow("good padding 16") << QByteArray(16, 16) << qsizetype(-1) << int(engine::StreamResult::Ok);
}

void TestContentCipher::refusesBadContent()
{
    QFETCH(QByteArray, plainBody);
    QFETCH(qsizetype, rawLength);
    QFETCH(int, result);
    const QByteArray key = engine::deriveContentKey(QStringLiteral("secret"));
    QByteArray content;
    if (rawLength >= 0)
        content = QByteArray(rawLength, 'z');
    else
        content = kNistIv + run(key, kNistIv, ContentCipher::Direction::Encrypt, plainBody, 16);
    QBuffer source(&content);
    source.open(QIODevice::ReadOnly);
    qint64 handed = 0;
    // Counts the bytes that decryptContent hands over before it returns.
    const auto sink = [&handed](const char*, qint64 size) {
        handed += size;
        return true;
    };
    QCOMPARE(int(engine::decryptContent(source, key, sink)), result);
    // On a refusal, at most the bytes before the IV-free last block may have reached the sink;
    // qMax keeps the bound at 0 for contents shorter than 32. Example: raw 33 bytes give a bound
    // of 1.
    if (result != int(engine::StreamResult::Ok))
        QVERIFY(handed <=
                qMax<qint64>(0, content.size() - 32)); // the last block is never handed over unchecked
}

QTEST_GUILESS_MAIN(TestContentCipher)
#include "tst_contentcipher.moc"
