#pragma once

#include "engine/FileMover.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small helpers of the file mover tests: content of any size made on the fly, and a look at the
// vault folder from the host side.
namespace moverfixture {

// Deterministic bytes (the seed picks the pattern).
QByteArray pattern(qint64 size, quint32 seed);
// Writes size bytes of pattern(seed) to a host file, streaming (large files stay out of memory).
void writePattern(const QString& hostPath, qint64 size, quint32 seed);
// SHA-256 of a host file, streaming.
QByteArray fileHash(const QString& hostPath);
// The names in a host folder, sorted; hidden ones included.
QStringList namesIn(const QString& hostFolder);
// The host size of a file; -1 when missing.
qint64 hostSize(const QString& hostPath);

engine::MoverSettings settings(bool encrypt, qint64 pieceSize,
                               const QString& key = QStringLiteral("test key"));

} // namespace moverfixture
