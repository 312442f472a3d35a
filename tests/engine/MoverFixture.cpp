/*
 * Helpers for the file mover tests. They make seeded, repeatable content, write it to host files
 * in blocks of up to 1 MiB, hash files with SHA-256, and look at names and sizes from the host
 * side. writePattern reports failures through QtTest checks, so it belongs inside a test function.
 */
#include "MoverFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace moverfixture {

QByteArray pattern(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Seed 0 starts from 1 rather than 0, on which the xorshift steps would give only zero bytes.
    quint32 x = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

void writePattern(const QString& hostPath, qint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile file(hostPath);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(hostPath));
    constexpr qint64 chunk = 1 << 20;
    // One block is made and reused for every round. For size 0 it is empty and the loop never
    // runs.
    const QByteArray block = pattern(std::min(size, chunk), seed);
    // Example: a 2.5 MiB file is written as 1 MiB, 1 MiB and 0.5 MiB, with first bytes 0, 1 and 2.
    for (qint64 left = size, round = 0; left > 0; ++round) {
        QByteArray piece = block.left(std::min(left, chunk));
        // Every block differs a little, so that a piece written in the wrong place shows.
        if (!piece.isEmpty())
            piece[0] = char(round);
        QCOMPARE(file.write(piece), piece.size());
        left -= piece.size();
    }
}

QByteArray fileHash(const QString& hostPath)
{
    QFile file(hostPath);
    // A missing file gives an empty result, which never equals a real 32-byte hash.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

QStringList namesIn(const QString& hostFolder)
{
    return QDir(hostFolder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

qint64 hostSize(const QString& hostPath)
{
    const QFileInfo info(hostPath);
    // -1 keeps a missing file apart from an empty one.
    return info.exists() ? info.size() : -1;
}

engine::MoverSettings settings(bool encrypt, qint64 pieceSize, const QString& key)
{
    engine::MoverSettings s;
    s.encrypt = encrypt;
    s.pieceSize = pieceSize;
    s.key = key;
    return s;
}

} // namespace moverfixture
