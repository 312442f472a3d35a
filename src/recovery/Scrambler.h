#pragma once

#include <QByteArray>
#include <QString>

// The scrambled line form of one backup record: the record's UTF-8 bytes run through a running
// 16-bit key, each scrambled byte written as two upper-case hexadecimal digits. Every line starts
// again from ScrambleStartKey, so a line reads without the lines before it.
namespace recovery {

// Fixed for ever: a backup written by any build must be readable by every later one
// (tests/recovery/fixture.bak proves it).
inline constexpr quint16 ScrambleStartKey = 0x6B3D;
inline constexpr quint16 ScrambleMultiplier = 0x5A2D;
inline constexpr quint16 ScrambleAddend = 0x3C71;

// The hexadecimal line of a record (ASCII, two characters per UTF-8 byte of text).
QByteArray ScrambleText(const QString& text, quint16 start);
// The record of a line: lower-case digits are read as upper-case ones, a last unpaired character
// is ignored; a pair that is not two hexadecimal digits, or bytes that are not valid UTF-8, give
// the empty text.
QString UnscrambleText(QByteArrayView line, quint16 start);

} // namespace recovery
