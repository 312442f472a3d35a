/*
 * Builds and reads the Secret128 text form: Yap adds a random two-character salt, the line-broken
 * Base64 and three check characters; Coz strips salt and check and decodes; Duzgunmu recomputes
 * the check.
 */
#include "core/Secret128.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
// 57 input bytes make 76 Base64 characters, one full MIME line.
constexpr qsizetype kBytesPerLine = 57;
constexpr char kSaltAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr qsizetype kMinimumLength = 5;
} // namespace

QString Md5Hex(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QChar RandomSaltChar()
{
    // sizeof counts the closing null, so the draw covers the 62 letters and digits.
    return QChar::fromLatin1(
        kSaltAlphabet[QRandomGenerator::global()->bounded(int(sizeof kSaltAlphabet - 1))]);
}

QString mimeBase64(const QByteArray& bytes)
{
    QString out;
    for (qsizetype start = 0; start < bytes.size(); start += kBytesPerLine) {
        const QByteArray chunk = bytes.mid(start, kBytesPerLine);
        out += QString::fromLatin1(chunk.toBase64());
        // A partial last chunk gets no line break, and an empty input gives an empty string.
        if (chunk.size() == kBytesPerLine)
            out += QStringLiteral("\r\n");
    }
    return out;
}

QString Secret128Yap(const QString& text)
{
    const QString salt = QString(RandomSaltChar()) + RandomSaltChar();
    const QString body = salt + mimeBase64(text.toUtf8());
    return body + Md5Hex(body).left(3);
}

QString Secret128Coz(const QString& stored)
{
    if (stored.size() < kMinimumLength)
        return {};
    // Drops the 2 salt and 3 check characters: a 9-character value keeps the 4 in between.
    const QString middle = stored.mid(2, stored.size() - kMinimumLength);
    QByteArray alphabetOnly;
    alphabetOnly.reserve(middle.size());
    for (const QChar c : middle) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
            u == u'/')
            alphabetOnly.append(char(u));
    }
    // Skipped characters (CR, LF, "=") leave groups of 4; a tail of 2 or 3 is a padded group.
    return QString::fromUtf8(QByteArray::fromBase64(alphabetOnly));
}

bool Secret128Duzgunmu(const QString& stored)
{
    if (stored.size() < kMinimumLength)
        return false;
    // The check covers salt and Base64 together; a change there or to the last 3 characters makes
    // it false.
    const QString body = stored.left(stored.size() - 3);
    return stored.right(3) == Md5Hex(body).left(3);
}
