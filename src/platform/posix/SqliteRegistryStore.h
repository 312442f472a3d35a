#pragma once

#include "platform/RegistryStore.h"

#include <QMutex>

#include <initializer_list>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// HKEY_LOCAL_MACHINE as an SQLite database (WAL): a table of keys and a table of values, names kept
// as written and matched through their full Unicode case folding. Safe to share between threads;
// several processes may open the same file.
class SqliteRegistryStore final : public RegistryStore
{
public:
    // Opens (creating when missing) the database file. On failure returns null and sets *error.
    static std::unique_ptr<SqliteRegistryStore> open(const QString& file, QString* error);
    // Opens an existing database file for reading only: nothing is created or changed, every
    // write fails. On failure returns null and sets *error.
    static std::unique_ptr<SqliteRegistryStore> openReadOnly(const QString& file, QString* error);
    ~SqliteRegistryStore() override;

    ReadStatus keyStatus(const QString& keyPath) override;
    ReadResult<QStringList> readSubKeys(const QString& keyPath) override;
    ReadResult<QStringList> readValueNames(const QString& keyPath) override;
    ReadResult<QList<RegValue>> readValues(const QString& keyPath) override;
    ReadResult<RegValue> readValue(const QString& keyPath, const QString& name) override;
    bool createKey(const QString& keyPath) override;
    bool deleteKey(const QString& keyPath) override;
    bool setValue(const QString& keyPath, const RegValue& value) override;
    bool setValues(const QString& keyPath, const QList<RegValue>& values) override;
    bool deleteValue(const QString& keyPath, const QString& name) override;
    bool transaction(const std::function<bool()>& body) override;
    QString lastErrorText() const override;

private:
    class Statement;
    explicit SqliteRegistryStore(sqlite3* db);
    // Opens a database with the given flags, runs the set-up statements after its header proved
    // readable, then checks that it holds the two tables.
    static std::unique_ptr<SqliteRegistryStore>
    connect(const QByteArray& name, int flags, std::initializer_list<const char*> setUp, QString* error);

    sqlite3* m_db = nullptr;
    // Recursive: a transaction holds it across the calls of its body.
    mutable QRecursiveMutex m_mutex;
    int m_depth = 0; // open write transactions (the outer one and savepoints in it)
    QString m_lastError;

    // Key id of a path; with create, missing keys are made. Absent when missing, Failed on error.
    ReadResult<qint64> keyId(const QString& keyPath, bool create);
    // The rows a query of one key id (?1) gives, in its order, each made by row(statement).
    template <typename T, typename Row>
    ReadResult<QList<T>> rowsBelow(const QString& keyPath, const char* sql, Row row);
    ReadResult<QStringList> namesBelow(const QString& keyPath, const char* sql);
    bool exec(const char* sql);
    // A write transaction, or a savepoint inside one; finish commits (or takes back) the innermost.
    bool begin();
    bool finish(bool ok);
    bool fail();
    // The failed answer of a read, with the store's error text.
    template <typename T> ReadResult<T> readFailed();
};

} // namespace platform
