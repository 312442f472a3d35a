// Content encryption of a large file (in pieces) against `openssl enc -aes-256-cfb` over the same
// file, each direction, and the peak resident memory of this process.
// Usage: bench_cipher [size in MiB] [rounds]

#include "core/AppState.h"
#include "engine/FileMover.h"
#include "engine/VaultRules.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

// One mebibyte, 1,048,576 bytes: the block size of the random file and the unit of the size
// argument.
constexpr qint64 kMiB = 1 << 20;

bool writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(kMiB, Qt::Uninitialized);
    // Each pass refills the same block and writes at most one MiB, so the last write may be
    // shorter: 2.5 MiB gives writes of 1, 1 and 0.5 MiB. Any short write fails the whole file.
    for (qint64 left = size; left > 0; left -= kMiB) {
        // fillRange counts 32-bit words, so a 1 MiB block takes 262,144 of them.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block.constData(), std::min(left, kMiB)) != std::min(left, kMiB))
            return false;
    }
    return true;
}

// Runs a command and returns its wall time in seconds (negative when it failed).
double timeCommand(const QString& program, const QStringList& arguments)
{
    QElapsedTimer timer;
    // The clock starts before the process is launched, so start-up of the program is part of the
    // measured time.
    timer.start();
    QProcess process;
    // The child's output and errors go straight to this process's terminal.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    // Waits with no timeout; a crash, a failed start or a nonzero exit code all give -1 instead of
    // a time.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // After sorting, the middle element; with an even count the upper of the two middles, e.g.
    // index 2 of 4 values.
    return v[v.size() / 2];
}

double maxRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is taken as KiB, as Linux reports it, so dividing by 1024 gives MiB.
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    // The first argument is in MiB; with no argument the file is 1024 MiB, i.e. 1 GiB.
    const qint64 size = (args.size() > 1 ? args[1].toLongLong() : 1024) * kMiB;
    const int rounds = args.size() > 2 ? args[2].toInt() : 3;

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/murkvane-bench-cipher-XXXXXX"));
    if (!dir.isValid()) { // never a work folder of an empty name, at the root
        std::fprintf(stderr, "no work folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    const QString machineDir = dir.path() + QStringLiteral("/machine");
    const QString drive = dir.path() + QStringLiteral("/drive");
    QDir().mkpath(machineDir);
    QDir().mkpath(drive + QStringLiteral("/BRVLNFLDRHD"));
    QFile table(machineDir + QStringLiteral("/drives"));
    if (!table.open(QIODevice::WriteOnly))
        return 1;
    // The drives table maps D: to the drive folder, so D:\big.bin below names the same file as
    // source.
    table.write("D: " + QFile::encodeName(drive) + " serial=0A1B2C3D\n");
    table.close();
    core::state().platform = platform::Platform::open(machineDir);

    const QString source = drive + QStringLiteral("/big.bin");
    std::printf("creating %lld MiB of random data under %s\n", size / kMiB, qPrintable(dir.path()));
    if (!writeRandomFile(source, size))
        return 1;

    const QString key = QStringLiteral("benchmark key");
    // openssl gets the same key bytes deriveContentKey makes for the mover, as hex, with a fixed
    // 16-byte IV.
    const QString keyHex = QString::fromLatin1(engine::deriveContentKey(key).toHex());
    const QString ivHex = QStringLiteral("000102030405060708090a0b0c0d0e0f");
    const QStringList common{QStringLiteral("enc"), QStringLiteral("-aes-256-cfb"),
                             QStringLiteral("-K"),  keyHex,
                             QStringLiteral("-iv"), ivHex};
    const QString refEnc = drive + QStringLiteral("/ref.enc");
    const QString refDec = drive + QStringLiteral("/ref.dec");

    engine::FileMover mover(core::state().files(), engine::MoverSettings{true, key, engine::PieceSize});
    const QString file = QStringLiteral("D:\\big.bin");
    const QString vaultFile = engine::VaultFilePath(QStringLiteral("D:\\BRVLNFLDRHD"), 1);

    std::vector<double> sslEnc, sslDec, sslEncSync, sslDecSync, ourEnc, ourDec;
    for (int round = 0; round < rounds; ++round) {
        sslEnc.push_back(
            timeCommand(QStringLiteral("openssl"),
                        common + QStringList{QStringLiteral("-in"), source, QStringLiteral("-out"), refEnc}));
        // The sync run is added to openssl's time so this reference includes flushing its output,
        // as the mover's fsync'd runs do.
        sslEncSync.push_back(sslEnc.back() + timeCommand(QStringLiteral("sync"), {refEnc}));
        sslDec.push_back(timeCommand(QStringLiteral("openssl"),
                                     common + QStringList{QStringLiteral("-d"), QStringLiteral("-in"), refEnc,
                                                          QStringLiteral("-out"), refDec}));
        sslDecSync.push_back(sslDec.back() + timeCommand(QStringLiteral("sync"), {refDec}));
        // The reference outputs are removed so each round writes them anew.
        QFile::remove(refEnc);
        QFile::remove(refDec);

        QElapsedTimer timer;
        timer.start();
        // Locking moves big.bin into vault file 1 and unlocking moves it back, so the next round
        // finds the source again; exit code 2 or 3 tells which direction failed.
        if (!mover.MyMoveFile(file, vaultFile, engine::LockDirection))
            return 2;
        ourEnc.push_back(double(timer.nsecsElapsed()) / 1e9);
        timer.restart();
        if (!mover.MyMoveFile(vaultFile, file, engine::UnlockDirection))
            return 3;
        ourDec.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    // Size in GiB; MiB/s is then gib * 1024 / seconds, e.g. 1 GiB in 2 s gives 512 MiB/s.
    const double gib = double(size) / double(1 << 30);
    const auto line = [&](const char* what, double seconds, double reference) {
        std::printf("%-44s %7.3f s  %7.1f MiB/s", what, seconds, gib * 1024 / seconds);
        // A reference of 0 marks an openssl line itself, which prints no ratio.
        if (reference > 0)
            std::printf("  ratio %.2fx", seconds / reference);
        std::printf("\n");
    };
    const double eR = median(sslEnc), dR = median(sslDec), eS = median(sslEncSync), dS = median(sslDecSync);
    line("openssl enc -aes-256-cfb (encrypt)", eR, 0);
    line("openssl enc -aes-256-cfb + fsync (encrypt)", eS, 0);
    line("MyMoveFile lock, pieces, fsync'd", median(ourEnc), eR);
    // A second ratio for the lock, against openssl with its sync added.
    std::printf("%-44s %7s    %7s        ratio %.2fx (vs openssl + fsync)\n", "", "", "",
                median(ourEnc) / eS);
    line("openssl enc -d -aes-256-cfb (decrypt)", dR, 0);
    line("openssl enc -d -aes-256-cfb + fsync (decrypt)", dS, 0);
    line("MyMoveFile unlock, pieces, fsync'd", median(ourDec), dR);
    std::printf("%-44s %7s    %7s        ratio %.2fx (vs openssl + fsync)\n", "", "", "",
                median(ourDec) / dS);
    // The peak is over the whole run, including writing the random file.
    std::printf("peak RSS of this process (ru_maxrss): %.1f MiB\n", maxRssMiB());
    std::printf("(median of %d rounds, %.2f GiB)\n", rounds, gib);
    return 0;
}
