// The item store's load against the physical limit: a store of 10,000 rows read by
// ItemStore::load (open the registry, counters, Files, Folders, rows with their texts) versus the
// same rows read straight from the same SQLite file with the sqlite3 API. Prints both times and
// their ratio; the goal is a load under 300 ms.
//
//   bench_store_load [rows] [repeats]

#include "platform/Platform.h"
#include "platform/Registry.h"
#include "store/ItemStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kAppKey = QStringLiteral("\\Software\\BREVLON\\Murkvane");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Writes the store: 60 % files, 40 % folders, every third one locked, with counters.
bool makeStore(const QString& file, int rows)
{
    QString error;
    auto store = platform::Platform::openRegistry(file, &error);
    if (!store) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(file), qPrintable(error));
        return false;
    }
    QList<platform::RegValue> files;
    QList<platform::RegValue> folders;
    for (int i = 0; i < rows; ++i) {
        const bool isFile = i % 5 < 3;
        const bool locked = i % 3 == 0;
        const QString path = QStringLiteral("D:\\Photos\\%1\\item %2%3")
                                 .arg(i / 100)
                                 .arg(i)
                                 .arg(isFile ? QStringLiteral(".jpg") : QString());
        const QByteArray data = !locked  ? QByteArray()
                                : isFile ? QByteArray("D:\\BRVLNFLDRHD\\") + QByteArray::number(i) + ".db"
                                         : QByteArray::number(i);
        (isFile ? files : folders).append({path, platform::RegType::String, data});
    }
    const QString app = kAppKey.mid(1);
    return store->setValues(
               app, {{QStringLiteral("LockCount"), platform::RegType::String, QByteArray::number(rows + 1)},
                     {QStringLiteral("DirCount"), platform::RegType::String, "7"}}) &&
           store->setValues(app + QStringLiteral("\\Files"), files) &&
           store->setValues(app + QStringLiteral("\\Folders"), folders);
}

// The program's way: open the records, stand at AppKeyPath, load.
qsizetype loadThroughStore(const QString& file)
{
    QString error;
    auto store = platform::Platform::openRegistry(file, &error);
    platform::Registry registry(store);
    registry.openKey(kAppKey, true);
    const store::LoadedStore loaded = store::ItemStore::load(registry, kAppKey);
    return loaded.rows.size() + (loaded.lockCounter > 0 ? 0 : 1);
}

// The limit: the same rows straight from the file (open, one query per key, names as text).
qsizetype loadStraight(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    const char* sql = "SELECT v.name, length(v.data) FROM vals v WHERE v.key = "
                      "(SELECT id FROM keys WHERE fold = ?1 AND parent = "
                      "(SELECT id FROM keys WHERE fold = 'murkvane' AND parent = "
                      "(SELECT id FROM keys WHERE fold = 'brevlon' AND parent = "
                      "(SELECT id FROM keys WHERE fold = 'software' AND parent = 0)))) ORDER BY v.id";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    qsizetype count = 0;
    QList<std::pair<QString, bool>> rows;
    for (const char* key : {"files", "folders"}) {
        sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.append({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                           sqlite3_column_bytes(stmt, 0)),
                         sqlite3_column_int(stmt, 1) > 0});
            ++count;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 21;
    QTemporaryDir dir;
    if (!dir.isValid()) { // never a work folder of an empty name, at the root
        std::fprintf(stderr, "no work folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    const QString file = dir.path() + QStringLiteral("/registry.db");
    QElapsedTimer timer;
    timer.start();
    if (!makeStore(file, rows))
        return 1;
    std::printf("store of %d rows written in %.1f ms (%s)\n", rows, timer.nsecsElapsed() / 1e6,
                qPrintable(file));

    // Both read the file once before timing (the page cache holds it, as after the program's start).
    if (loadThroughStore(file) != rows || loadStraight(file) != rows) {
        std::fprintf(stderr, "the two ways read different rows\n");
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> limit;
    for (int i = 0; i < repeats; ++i) {
        timer.restart();
        loadThroughStore(file);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        loadStraight(file);
        limit.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double a = median(ours);
    const double b = median(limit);
    std::printf("ItemStore::load          %8.2f ms  (median of %d; best %.2f ms)\n", a, repeats,
                *std::min_element(ours.begin(), ours.end()));
    std::printf("sqlite3 straight         %8.2f ms  (median of %d; best %.2f ms)\n", b, repeats,
                *std::min_element(limit.begin(), limit.end()));
    std::printf("ratio load / limit       %8.2f\n", b > 0 ? a / b : 0.0);
    std::printf("goal: load under 300 ms  %s\n", a < 300 ? "met" : "MISSED");
    return 0;
}
