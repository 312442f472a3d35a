/*
 * Turns a record's text into a line of hexadecimal digits and back. Each UTF-8 byte is XOR-ed with
 * the high byte of a 16-bit key, and the key is then stepped forward from the scrambled byte. Both
 * directions step with the same scrambled byte, so a line unscrambles only from the same start key
 * with its pairs read in order.
 */
#include "recovery/Scrambler.h"

#include <QStringDecoder>

namespace recovery {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// The value of one hexadecimal digit of either case; -1 for anything else.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Steps the key from the scrambled byte, not the plain one; only the low 16 bits of the result are
// kept, so the 32-bit intermediate cannot change the outcome.
quint16 nextKey(quint16 key, quint8 scrambled)
{
    return quint16((quint32(key) + scrambled) * ScrambleMultiplier + ScrambleAddend);
}

} // namespace

QByteArray ScrambleText(const QString& text, quint16 start)
{
    const QByteArray plain = text.toUtf8();
    QByteArray line(plain.size() * 2, Qt::Uninitialized);
    quint16 key = start;
    char* out = line.data();
    for (const char byte : plain) {
        // Example: key 0x6B3D and the byte 'A' (0x41) give 0x41 ^ 0x6B = 0x2A, written as "2A".
        const auto c = quint8(quint8(byte) ^ (key >> 8));
        *out++ = HexDigits[c >> 4];
        *out++ = HexDigits[c & 0xF];
        key = nextKey(key, c);
    }
    return line;
}

QString UnscrambleText(QByteArrayView line, quint16 start)
{
    const qsizetype count = line.size() / 2;
    QByteArray plain(count, Qt::Uninitialized);
    quint16 key = start;
    for (qsizetype k = 0; k < count; ++k) {
        const int high = hexValue(line[2 * k]);
        const int low = hexValue(line[2 * k + 1]);
        if (high < 0 || low < 0)
            return {};
        const auto c = quint8((high << 4) | low);
        plain[k] = char(c ^ (key >> 8));
        key = nextKey(key, c);
    }
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(plain);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace recovery
