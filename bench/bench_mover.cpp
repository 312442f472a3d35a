// Moving many small files into a vault with content encryption off, against the physical limit:
// a bare loop of rename(2) over the same files on the same file system, in the same run.
// Usage: bench_mover [file count] [rounds]

#include "core/AppState.h"
#include "engine/FileMover.h"
#include "engine/VaultRules.h"
#include "platform/FolderReuse.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Layout
{
    QString host;  // the drive's host folder
    int count = 0; // files
    QByteArray sourceHost(int i) const
    {
        return QFile::encodeName(host + QStringLiteral("/src/f%1.txt").arg(i));
    }
    QByteArray vaultHost(int i) const
    {
        return QFile::encodeName(host + QStringLiteral("/BRVLNFLDRHD/%1.db").arg(i + 1));
    }
};

// A user's files: run as root, the bench gives them to another user, as the program finds them.
void makeFiles(const Layout& layout)
{
    constexpr uid_t kUser = 1000;
    const bool asRoot = ::geteuid() == 0;
    QDir().mkpath(layout.host + QStringLiteral("/src"));
    if (asRoot)
        (void)::lchown(QFile::encodeName(layout.host + QStringLiteral("/src")).constData(), kUser, kUser);
    const QByteArray content(200, 'x');
    for (int i = 0; i < layout.count; ++i) {
        const int fd =
            ::open(layout.sourceHost(i).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
            std::perror("create");
        if (asRoot)
            (void)::fchown(fd, kUser, kUser);
        ::close(fd);
    }
}

// Puts every file back where it came from (not timed).
void moveBack(const Layout& layout)
{
    for (int i = 0; i < layout.count; ++i)
        ::rename(layout.vaultHost(i).constData(), layout.sourceHost(i).constData());
}

double timeRenameLoop(const Layout& layout)
{
    std::vector<QByteArray> from, to;
    for (int i = 0; i < layout.count; ++i) {
        from.push_back(layout.sourceHost(i));
        to.push_back(layout.vaultHost(i));
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < layout.count; ++i) {
        if (::rename(from[size_t(i)].constData(), to[size_t(i)].constData()) != 0)
            std::perror("rename");
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// What a lock run does per file with the mover: find a free vault number, then MyMoveFile.
double timeMover(const Layout& layout, bool withNumberSearch)
{
    platform::FileSystem& files = core::state().files();
    engine::FileMover mover(files, engine::MoverSettings{false, QString(), engine::PieceSize});
    const QString vault = QStringLiteral("D:\\BRVLNFLDRHD");
    QStringList sources;
    for (int i = 0; i < layout.count; ++i)
        sources.append(QStringLiteral("\\\\?\\D:\\src\\f%1.txt").arg(i));
    const platform::FolderReuse keepFolders; // as a lock run does
    QElapsedTimer timer;
    timer.start();
    qint64 counter = 1;
    for (int i = 0; i < layout.count; ++i, ++counter) {
        if (withNumberSearch)
            engine::FindFreeVaultNumber(vault, counter);
        if (!mover.MyMoveFile(sources[i], engine::VaultFilePath(vault, counter), engine::LockDirection))
            std::fprintf(stderr, "move failed: %s\n", qPrintable(sources[i]));
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 50000;
    const int rounds = args.size() > 2 ? args[2].toInt() : 3;

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/murkvane-bench-mover-XXXXXX"));
    if (!dir.isValid()) { // never a work folder of an empty name, at the root
        std::fprintf(stderr, "no work folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    const QString machineDir = dir.path() + QStringLiteral("/machine");
    const Layout layout{dir.path() + QStringLiteral("/drive"), count};
    QDir().mkpath(machineDir);
    QDir().mkpath(layout.host + QStringLiteral("/BRVLNFLDRHD"));
    QFile table(machineDir + QStringLiteral("/drives"));
    if (!table.open(QIODevice::WriteOnly))
        return 1;
    table.write("D: " + QFile::encodeName(layout.host) + " serial=0A1B2C3D\n");
    table.close();
    core::state().platform = platform::Platform::open(machineDir);

    std::printf("creating %d files of 200 bytes under %s\n", count, qPrintable(dir.path()));
    makeFiles(layout);
    std::vector<double> bare, mover, moverWithSearch;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(timeRenameLoop(layout));
        moveBack(layout);
        mover.push_back(timeMover(layout, false));
        moveBack(layout);
        moverWithSearch.push_back(timeMover(layout, true));
        moveBack(layout);
    }
    const double b = median(bare), m = median(mover), s = median(moverWithSearch);
    std::printf("bare rename(2) loop            : %8.3f s  (%6.2f us/file)\n", b, b / count * 1e6);
    std::printf("MyMoveFile, encryption off     : %8.3f s  (%6.2f us/file)  ratio %.2fx\n", m,
                m / count * 1e6, m / b);
    std::printf("FindFreeVaultNumber+MyMoveFile : %8.3f s  (%6.2f us/file)  ratio %.2fx\n", s,
                s / count * 1e6, s / b);
    std::printf("(median of %d rounds)\n", rounds);
    return 0;
}
