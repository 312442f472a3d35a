#pragma once

#include <QString>

// The Secret128 text form of stored secrets: 2 salt characters, the Base64 of the UTF-8 bytes
// (MIME line breaks: CR LF after every 76 characters), and 3 check characters from an MD5 of the
// rest. It hides nothing; the check characters only tell whether a stored value was changed.

QString Secret128Yap(const QString& text);
QString Secret128Coz(const QString& stored);
bool Secret128Duzgunmu(const QString& stored);
// MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits.
QString Md5Hex(const QString& text);
// One character drawn uniformly from a-z, A-Z, 0-9.
QChar RandomSaltChar();
// Base64 with CR LF after every 57 input bytes (never after a last, partial group).
QString mimeBase64(const QByteArray& bytes);
