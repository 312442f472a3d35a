#pragma once

#include "platform/RegistryStore.h"

#include <QMutex>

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
    ~SqliteRegistryStore() override;

    bool keyExists(const QString& keyPath) override;
    bool createKey(const QString& keyPath) override;
    bool deleteKey(const QString& keyPath) override;
    QStringList subKeys(const QString& keyPath) override;
    QStringList valueNames(const QString& keyPath) override;
    QList<RegValue> values(const QString& keyPath) override;
    std::optional<RegValue> value(const QString& keyPath, const QString& name) override;
    bool setValue(const QString& keyPath, const RegValue& value) override;
    bool setValues(const QString& keyPath, const QList<RegValue>& values) override;
    bool deleteValue(const QString& keyPath, const QString& name) override;
    bool transaction(const std::function<bool()>& body) override;
    QString lastErrorText() const override;

private:
    class Statement;
    explicit SqliteRegistryStore(sqlite3* db);

    sqlite3* m_db = nullptr;
    // Recursive: a transaction holds it across the calls of its body.
    mutable QRecursiveMutex m_mutex;
    int m_depth = 0; // open write transactions (the outer one and savepoints in it)
    QString m_lastError;

    // Key id of a path; with create, missing keys are made. -1 when missing (or on error).
    qint64 keyId(const QString& keyPath, bool create);
    // The names a query of one key id (?1) gives, in its order; empty for a missing key.
    QStringList namesBelow(const QString& keyPath, const char* sql);
    bool exec(const char* sql);
    // A write transaction, or a savepoint inside one; finish commits (or takes back) the innermost.
    bool begin();
    bool finish(bool ok);
    bool fail();
};

} // namespace platform
