// Locks and then unlocks a folder of small files in many subfolders (encryption off) and compares
// each run on the same machine with the physical floor, a bare loop of rename(2) over the same tree
// into one folder and back, and with a bare loop that also writes one SQLite row per file (the same
// journal and sync settings as the program's records).
// The bare rename loop, the lock run and the unlock run are repeated (rounds): each time is the
// median of its rounds, each ratio to the bare loop the median of the rounds' own ratios (a round's
// runs and its floor share the machine's moment). The loop with rows runs once.
//   bench_lock [files=50000] [folders=1000] [work folder=/tmp] [rounds=5]

#include "app/Startup.h"
#include "core/AppState.h"
#include "engine/LockRun.h"
#include "engine/RunHost.h"
#include "engine/UnlockRun.h"
#include "platform/Platform.h"
#include "store/ItemStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t kUser = 1000;

class BenchHost final : public engine::RunHost
{
public:
    store::ItemRows rows;
    store::ItemRows runStarted() override { return rows; }
    void setRowStatus(int row, const QString& status) override { rows[row].status = status; }
    void runEnded(const QString&) override {}
    QString processMenuCaption() const override { return QStringLiteral("Process"); }
    QString ignoreFailedFilesCaption() const override
    {
        return QStringLiteral("Ignore Failed Files While Unlocking");
    }
};

// A user's tree: run as root, the bench gives it to another user, as the program finds it.
void makeTree(const QString& root, int files, int folders)
{
    const bool asRoot = ::geteuid() == 0;
    const auto own = [&](const QString& path) {
        if (asRoot)
            (void)::lchown(QFile::encodeName(path).constData(), kUser, kUser);
    };
    QDir().mkpath(root);
    own(root);
    for (int d = 0; d < folders; ++d) {
        QDir().mkpath(QStringLiteral("%1/dir%2").arg(root).arg(d));
        own(QStringLiteral("%1/dir%2").arg(root).arg(d));
    }
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("%1/dir%2/file%3.txt").arg(root).arg(i % folders).arg(i);
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(i));
        f.close();
        own(name);
    }
}

QByteArray treeFile(const QString& root, int i, int folders)
{
    return QFile::encodeName(QStringLiteral("%1/dir%2/file%3.txt").arg(root).arg(i % folders).arg(i));
}

QByteArray vaultFile(const QString& vault, int i)
{
    return QFile::encodeName(QStringLiteral("%1/%2.db").arg(vault).arg(i));
}

// The physical floor: rename every file into one folder and back, nothing else. Names are made
// before the clock starts.
std::pair<double, double> renameLoop(const QString& root, const QString& vault, int files, int folders)
{
    QDir().mkpath(vault);
    std::vector<QByteArray> from;
    std::vector<QByteArray> to;
    for (int i = 0; i < files; ++i) {
        from.push_back(treeFile(root, i, folders));
        to.push_back(vaultFile(vault, i));
    }
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < from.size(); ++i)
        ::rename(from[i].constData(), to[i].constData());
    const double in = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    for (size_t i = 0; i < from.size(); ++i)
        ::rename(to[i].constData(), from[i].constData());
    const double out = double(timer.nsecsElapsed()) / 1e9;
    return {in, out};
}

// Rename every file into one folder and back, one SQLite row per file.
std::pair<double, double> bareLoop(const QString& root, const QString& vault, const QString& dbFile,
                                   int files, int folders)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(dbFile).constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE vals(id INTEGER PRIMARY KEY, name TEXT UNIQUE, data TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO vals(name, data) VALUES(?1, ?2)", -1, &put, nullptr);
    QDir().mkpath(vault);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < files; ++i) {
        const QByteArray from = treeFile(root, i, folders);
        const QByteArray to = vaultFile(vault, i);
        sqlite3_bind_text(put, 1, from.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, to.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_reset(put);
        ::rename(from.constData(), to.constData());
    }
    const double in = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    for (int i = 0; i < files; ++i) {
        const QByteArray to = treeFile(root, i, folders);
        const QByteArray from = vaultFile(vault, i);
        sqlite3_bind_text(put, 1, to.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, "", -1, SQLITE_TRANSIENT);
        sqlite3_step(put);
        sqlite3_reset(put);
        ::rename(from.constData(), to.constData());
    }
    const double out = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_finalize(put);
    sqlite3_close(db);
    return {in, out};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const int files = args.value(1, QStringLiteral("50000")).toInt();
    const int folders = args.value(2, QStringLiteral("1000")).toInt();
    QTemporaryDir work(args.value(3, QStringLiteral("/tmp")) + QStringLiteral("/murkvane-bench-XXXXXX"));
    if (!work.isValid()) { // never a work folder of an empty name, at the root
        std::fprintf(stderr, "no work folder: %s\n", qPrintable(work.errorString()));
        return 1;
    }
    const QString drive = work.path() + QStringLiteral("/drive");
    const QString machine = work.path() + QStringLiteral("/machine");
    QDir().mkpath(drive);
    QDir().mkpath(machine);
    QFile table(machine + QStringLiteral("/drives"));
    table.open(QIODevice::WriteOnly);
    table.write(QStringLiteral("C: %1 serial=11112222\n").arg(drive).toUtf8());
    table.close();

    const int rounds = std::max(1, args.value(4, QStringLiteral("5")).toInt());
    std::printf("tree: %d files in %d folders, %d rounds\n", files, folders, rounds);
    makeTree(drive + QStringLiteral("/Item"), files, folders);
    const auto [bareIn, bareOut] = bareLoop(drive + QStringLiteral("/Item"), drive + QStringLiteral("/bare"),
                                            machine + QStringLiteral("/bare.db"), files, folders);

    core::AppState& s = core::state();
    s.platform = platform::Platform::open(machine);
    s.CompanyName = QStringLiteral("BREVLON");
    s.ProductName = QStringLiteral("Murkvane");
    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    s.AppRegistry->openKey(s.AppKeyPath() + QStringLiteral("\\Folders"), true);
    s.AppRegistry->writeString(QStringLiteral("C:\\Item"), QString());
    BenchHost host;
    host.rows.append(
        {QStringLiteral("C:\\Item"), store::unlockedText(), store::folderKindText(), true, false});

    std::vector<double> renamesIn, renamesOut, locks, unlocks, lockRatios, unlockRatios;
    bool back = true;
    for (int round = 0; round < rounds; ++round) {
        const auto [in, out] =
            renameLoop(drive + QStringLiteral("/Item"), drive + QStringLiteral("/floor"), files, folders);
        renamesIn.push_back(in);
        renamesOut.push_back(out);
        QElapsedTimer timer;
        timer.start();
        {
            engine::LockRun run(host, s);
            run.LockNow();
        }
        locks.push_back(double(timer.nsecsElapsed()) / 1e9);
        timer.restart();
        {
            engine::UnlockRun run(host, s);
            run.UnlockNow();
        }
        unlocks.push_back(double(timer.nsecsElapsed()) / 1e9);
        lockRatios.push_back(locks.back() / in);
        unlockRatios.push_back(unlocks.back() / out);
        back = back && QFile::exists(QStringLiteral("%1/Item/dir0/file0.txt").arg(drive)) &&
               host.rows[0].status == store::unlockedText();
    }
    const double renameIn = median(renamesIn), renameOut = median(renamesOut);
    const double lock = median(locks), unlock = median(unlocks);

    std::printf("bare rename, in       : %8.3f s\n", renameIn);
    std::printf("bare rename, out      : %8.3f s\n", renameOut);
    std::printf("bare rename + row, in : %8.3f s\n", bareIn);
    std::printf("bare rename + row, out: %8.3f s\n", bareOut);
    std::printf("lock run              : %8.3f s   ratio %.2f\n", lock, lock / bareIn);
    std::printf("unlock run            : %8.3f s   ratio %.2f\n", unlock, unlock / bareOut);
    std::printf("lock / bare rename    : %.2f\n", median(lockRatios));
    std::printf("unlock / bare rename  : %.2f\n", median(unlockRatios));
    std::printf("files back: %s\n", back ? "yes" : "NO");
    return back ? 0 : 1;
}
