// The registry backup against reading the same records straight from the store: a store of
// 50,000 records (a tenth of the files top-level, the rest in 100 locked folders) is written to a
// backup file by RegistryBackup::BackupRegistryToFile (collect the keys, read every value, scramble,
// write the file atomically), and that file is loaded as the recovery window loads it
// (BackupFiles::load: read, unscramble, keep the locked files, check each row and its vault file).
// The reference reads every record's name and data from the same SQLite file with the sqlite3 API.
// Goal: each step under one second.
//
//   bench_backup [records] [repeats]

#include "core/AppState.h"
#include "platform/Platform.h"
#include "recovery/BackupFiles.h"
#include "recovery/RegistryBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool makeStore(platform::RegistryStore& store, const QString& appKey, int records)
{
    const int topLevel = records / 10;
    const int folders = 100;
    const int perFolder = (records - topLevel) / folders;
    QList<platform::RegValue> files;
    for (int i = 0; i < topLevel; ++i)
        files.append({QStringLiteral("C:\\Photos\\top\\picture %1.jpg").arg(i), platform::RegType::String,
                      "C:\\BRVLNFLDRHD\\" + QByteArray::number(i) + ".db"});
    if (!store.setValues(appKey + QStringLiteral("\\Files"), files))
        return false;
    int number = topLevel;
    QList<platform::RegValue> folderValues;
    for (int f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("C:\\Music\\album %1").arg(f);
        folderValues.append({folder, platform::RegType::String, QByteArray::number(f + 1)});
        const QString key = appKey + QStringLiteral("\\Folders\\") + QString::number(f + 1);
        QList<platform::RegValue> inside;
        for (int i = 0; i < perFolder; ++i, ++number)
            inside.append({folder + QStringLiteral("\\track %1.flac").arg(i), platform::RegType::String,
                           "C:\\BRVLNFLDRHD\\" + QByteArray::number(number) + ".db"});
        if (!store.setValues(key + QStringLiteral("\\Files"), inside) ||
            !store.setValues(key + QStringLiteral("\\Folders"),
                             {{folder + u'\\', platform::RegType::String, {}}}))
            return false;
    }
    return store.setValues(appKey + QStringLiteral("\\Folders"), folderValues);
}

// The limit: every record's name and data straight from the file.
qsizetype readStraight(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, data FROM vals ORDER BY key, id", -1, &stmt, nullptr);
    QStringList records;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        records.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                         sqlite3_column_bytes(stmt, 0)) +
                       QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                                         sqlite3_column_bytes(stmt, 1)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return records.size();
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& limit)
{
    const double a = median(ours);
    const double b = median(limit);
    std::printf("%-28s %8.2f ms   straight from the store %7.2f ms   ratio %6.2f   goal under 1 s: %s\n",
                what, a, b, b > 0 ? a / b : 0.0, a < 1000 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int records = argc > 1 ? std::max(1000, atoi(argv[1])) : 50000;
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    QTemporaryDir dir;
    if (!dir.isValid()) { // never a work folder of an empty name, at the root
        std::fprintf(stderr, "no work folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    const QString machine = dir.path() + QStringLiteral("/machine");
    const QString drive = dir.path() + QStringLiteral("/c");
    QDir().mkpath(machine);
    QDir().mkpath(drive + QStringLiteral("/appdata"));
    QDir().mkpath(drive + QStringLiteral("/BRVLNFLDRHD"));
    QFile::setPermissions(drive + QStringLiteral("/BRVLNFLDRHD"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile table(machine + QStringLiteral("/drives"));
    if (!table.open(QIODevice::WriteOnly))
        return 1;
    table.write("C: \"" + QFile::encodeName(drive) + "\"\n");
    table.close();

    auto state = std::make_unique<core::AppState>();
    state->CompanyName = QStringLiteral("BREVLON");
    state->ProductName = QStringLiteral("Murkvane");
    state->AppDataDir = QStringLiteral("C:\\appdata\\");
    state->platform = platform::Platform::open(machine);
    core::AppState::install(std::move(state));
    core::AppState& s = core::state();
    if (!s.platform->registry || !makeStore(*s.platform->registry, s.AppKeyPath().mid(1), records))
        return 1;
    const QString registryFile = platform::Platform::registryFile(machine);
    const QString backup = QStringLiteral("C:\\appdata\\bench.bak");

    const qsizetype straight = readStraight(registryFile);
    if (!recovery::RegistryBackup::BackupRegistryToFile(backup, true).written())
        return 1;
    const qsizetype loaded = recovery::BackupFiles::load(backup).size();
    std::printf("%lld records in the store, %lld locked files in the backup (%lld bytes)\n",
                qlonglong(straight), qlonglong(loaded),
                qlonglong(QFile(drive + QStringLiteral("/appdata/bench.bak")).size()));

    std::vector<double> write;
    std::vector<double> load;
    std::vector<double> limit;
    QElapsedTimer timer;
    for (int i = 0; i < repeats; ++i) {
        timer.start();
        recovery::RegistryBackup::BackupRegistryToFile(backup, true);
        write.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        recovery::BackupFiles::load(backup);
        load.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        readStraight(registryFile);
        limit.push_back(timer.nsecsElapsed() / 1e6);
    }
    report("BackupRegistryToFile", write, limit);
    report("load into recovery rows", load, limit);
    core::AppState::install(std::make_unique<core::AppState>());
    return 0;
}
