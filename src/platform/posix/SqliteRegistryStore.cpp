/*
 * Stores a registry tree in SQLite. The keys table links each key to its parent id, with 0 as the
 * root, which has no row; the vals table holds each key's values. Names keep their spelling in
 * name and are matched through their case fold, so lookups and uniqueness ignore case. Public
 * methods lock m_mutex, walk a backslash path to a key id with keyId, and run multi-row writes
 * between begin and finish, which nest through a savepoint. open creates the file with owner-only
 * mode, and connect checks it is a registry database before use.
 */
#include "platform/posix/SqliteRegistryStore.h"

#include "platform/CaseFold.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// How long a statement waits for another connection's lock before failing with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 15000;

// Row ids give the creation order: a new row takes the highest id + 1, so it sorts after every row
// that exists (no AUTOINCREMENT, which costs a page write per insert).
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB,
    UNIQUE(key, fold));
)sql";

QStringList splitPath(const QString& keyPath)
{
    // "A\\\\B\\" splits into A and B: empty parts are dropped, and an empty path gives no parts,
    // which keyId takes as the root.
    return keyPath.split(u'\\', Qt::SkipEmptyParts);
}

} // namespace

// One prepared statement, finalised when it goes.
class SqliteRegistryStore::Statement
{
public:
    // A statement that fails to prepare leaves m_stmt null; step then returns SQLITE_ERROR, and
    // sqlite3_finalize of null does nothing.
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    // Makes the statement ready to run again with new bindings.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement& bind(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& bind(int i, const QString& v)
    {
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is destroyed when bind returns.
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Text that is UTF-8 already, bound as it is and not copied: v must stay as it is until the
    // statement is stepped.
    Statement& bindUtf8(int i, const QByteArray& v)
    {
        sqlite3_bind_text(m_stmt, i, v.constData(), int(v.size()), SQLITE_STATIC);
        return *this;
    }
    Statement& bindBlob(int i, const QByteArray& v)
    {
        sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                                 sqlite3_column_bytes(m_stmt, col));
    }
    QByteArray blob(int col) const
    {
        const void* p = sqlite3_column_blob(m_stmt, col);
        // An empty blob comes back as a null pointer with zero bytes, which gives an empty
        // QByteArray.
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

std::unique_ptr<SqliteRegistryStore> SqliteRegistryStore::open(const QString& file, QString* error)
{
    const QByteArray name = QFile::encodeName(file);
    // ":memory:" has no file, so the create and chmod steps are skipped for it.
    const bool inMemory = file == QStringLiteral(":memory:");
    // The records are for their owner's eyes only: a new database file is made with mode 0600
    // (SQLite gives its -wal and -shm files the same mode). An existing file is not touched
    // before it proved to be a registry database.
    if (!inMemory) {
        // O_CREAT without O_TRUNC leaves an existing file's content and mode as they are.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return nullptr;
        }
        ::close(fd);
    }
    std::unique_ptr<SqliteRegistryStore> store =
        connect(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", kSchema}, error);
    if (!store)
        return nullptr;
    if (!inMemory) {
        struct stat st
        {
        };
        // Once the file has proved to be a registry, its group and other bits are cleared if the
        // effective user owns it: mode 0644 becomes 0600.
        if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
            ::chmod(name.constData(), st.st_mode & 0700);
    }
    return store;
}

std::unique_ptr<SqliteRegistryStore> SqliteRegistryStore::openReadOnly(const QString& file, QString* error)
{
    // No set-up statements run, so a read-only connection creates no tables; connect still
    // requires both tables to exist.
    return connect(QFile::encodeName(file), SQLITE_OPEN_READONLY, {}, error);
}

std::unique_ptr<SqliteRegistryStore> SqliteRegistryStore::connect(const QByteArray& name, int flags,
                                                                  std::initializer_list<const char*> setUp,
                                                                  QString* error)
{
    sqlite3* db = nullptr;
    // SQLITE_OPEN_FULLMUTEX puts the connection in serialized mode.
    const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    // A failed open can still hand back a handle, which carries the message and must be closed;
    // sqlite3_close of null does nothing.
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<SqliteRegistryStore> store(new SqliteRegistryStore(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The header is read (and a foreign file refused) before anything is written.
    bool ok = store->exec("SELECT count(*) FROM sqlite_master");
    for (const char* sql : setUp)
        ok = ok && store->exec(sql);
    // The LIMIT 0 selects read no rows, but they fail unless both tables have every column the
    // code uses.
    ok = ok && store->exec("SELECT id, parent, name, fold FROM keys LIMIT 0") &&
         store->exec("SELECT id, key, name, fold, type, data FROM vals LIMIT 0");
    if (!ok) {
        if (error)
            *error = store->m_lastError;
        // Returning null destroys store, whose destructor closes the connection.
        return nullptr;
    }
    return store;
}

SqliteRegistryStore::SqliteRegistryStore(sqlite3* db) : m_db(db) {}

SqliteRegistryStore::~SqliteRegistryStore()
{
    sqlite3_close_v2(m_db);
}

bool SqliteRegistryStore::exec(const char* sql)
{
    char* message = nullptr;
    // The message sqlite3_exec allocates is preferred over sqlite3_errmsg, and it is freed with
    // sqlite3_free.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    m_lastError = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
    sqlite3_free(message);
    return false;
}

bool SqliteRegistryStore::fail()
{
    // Returns false so callers can write step() == SQLITE_DONE || fail(), which records the
    // message on failure.
    m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

QString SqliteRegistryStore::lastErrorText() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

template <typename T> ReadResult<T> SqliteRegistryStore::readFailed()
{
    fail();
    return ReadResult<T>::failed(m_lastError);
}

// Callers hold m_mutex. Each path part is looked up by its fold under the current id, starting at
// the root 0. For example, "Software\\App" finds software under 0 as id 5; with create, it inserts
// App under 5 as a new id such as 9. Without create, a missing part gives absent. A database error
// gives failed, and an empty path gives the root.
ReadResult<qint64> SqliteRegistryStore::keyId(const QString& keyPath, bool create)
{
    qint64 id = 0; // the root
    for (const QString& part : splitPath(keyPath)) {
        const QString fold = caseFold(part);
        Statement find(m_db, "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
        find.bind(1, id).bind(2, fold);
        const int rc = find.step();
        if (rc == SQLITE_ROW) {
            id = find.int64(0);
            continue;
        }
        if (rc != SQLITE_DONE)
            return readFailed<qint64>();
        if (!create)
            return ReadResult<qint64>::absent();
        Statement insert(m_db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
        insert.bind(1, id).bind(2, part).bind(3, fold);
        if (insert.step() != SQLITE_DONE)
            return readFailed<qint64>();
        // The new row's id becomes the parent for the next part.
        id = sqlite3_last_insert_rowid(m_db);
    }
    return ReadResult<qint64>::found(id);
}

ReadStatus SqliteRegistryStore::keyStatus(const QString& keyPath)
{
    QMutexLocker lock(&m_mutex);
    return keyId(keyPath, false).status();
}

bool SqliteRegistryStore::createKey(const QString& keyPath)
{
    QMutexLocker lock(&m_mutex);
    if (!begin())
        return false;
    return finish(keyId(keyPath, true).isFound());
}

bool SqliteRegistryStore::deleteKey(const QString& keyPath)
{
    QMutexLocker lock(&m_mutex);
    // An empty path names the root, which cannot be deleted; the id > 0 test below refuses it as
    // well.
    if (splitPath(keyPath).isEmpty() || !begin())
        return false;
    const ReadResult<qint64> found = keyId(keyPath, false);
    bool ok = found.isFound() && found.value() > 0;
    if (ok) {
        const qint64 id = found.value();
        // The recursive CTE gathers the key and every descendant key.
        const char* const subtree = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
                                    "SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
        // Values are deleted first: once the keys are gone, the CTE could no longer reach the
        // descendants whose values must go.
        Statement vals(m_db, (QByteArray(subtree) + "DELETE FROM vals WHERE key IN sub").constData());
        vals.bind(1, id);
        Statement keys(m_db, (QByteArray(subtree) + "DELETE FROM keys WHERE id IN sub").constData());
        keys.bind(1, id);
        ok = (vals.step() == SQLITE_DONE && keys.step() == SQLITE_DONE) || fail();
    }
    // A missing key or a failed delete rolls back and returns false.
    return finish(ok);
}

template <typename T, typename Row>
ReadResult<QList<T>> SqliteRegistryStore::rowsBelow(const QString& keyPath, const char* sql, Row row)
{
    QMutexLocker lock(&m_mutex);
    const ReadResult<qint64> id = keyId(keyPath, false);
    // Absent and failed stay apart: a missing key lists as absent, while an error keeps its text.
    if (!id.isFound())
        return id.isAbsent() ? ReadResult<QList<T>>::absent() : ReadResult<QList<T>>::failed(id.errorText());
    QList<T> rows;
    Statement list(m_db, sql);
    list.bind(1, id.value());
    int rc = SQLITE_ROW;
    while ((rc = list.step()) == SQLITE_ROW)
        rows.append(row(list));
    // A listing cut short by an error is no listing.
    if (rc != SQLITE_DONE)
        return readFailed<QList<T>>();
    return ReadResult<QList<T>>::found(std::move(rows));
}

ReadResult<QStringList> SqliteRegistryStore::namesBelow(const QString& keyPath, const char* sql)
{
    return rowsBelow<QString>(keyPath, sql, [](const Statement& s) { return s.text(0); });
}

ReadResult<QStringList> SqliteRegistryStore::readSubKeys(const QString& keyPath)
{
    return namesBelow(keyPath, "SELECT name FROM keys WHERE parent=?1 ORDER BY id");
}

ReadResult<QStringList> SqliteRegistryStore::readValueNames(const QString& keyPath)
{
    return namesBelow(keyPath, "SELECT name FROM vals WHERE key=?1 ORDER BY id");
}

ReadResult<QList<RegValue>> SqliteRegistryStore::readValues(const QString& keyPath)
{
    return rowsBelow<RegValue>(keyPath, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id",
                               [](const Statement& s) {
                                   return RegValue{s.text(0), RegType(s.int64(1)), s.blob(2)};
                               });
}

ReadResult<RegValue> SqliteRegistryStore::readValue(const QString& keyPath, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    const ReadResult<qint64> id = keyId(keyPath, false);
    if (!id.isFound())
        return id.isAbsent() ? ReadResult<RegValue>::absent() : ReadResult<RegValue>::failed(id.errorText());
    Statement get(m_db, "SELECT name, type, data FROM vals WHERE key=?1 AND fold=?2");
    get.bind(1, id.value()).bind(2, caseFold(name));
    const int rc = get.step();
    // The name returned is the stored spelling, whatever case was asked for.
    if (rc == SQLITE_DONE)
        return ReadResult<RegValue>::absent();
    if (rc != SQLITE_ROW)
        return readFailed<RegValue>();
    return ReadResult<RegValue>::found(RegValue{get.text(0), RegType(get.int64(1)), get.blob(2)});
}

bool SqliteRegistryStore::setValue(const QString& keyPath, const RegValue& value)
{
    return setValues(keyPath, {value});
}

bool SqliteRegistryStore::setValues(const QString& keyPath, const QList<RegValue>& values)
{
    QMutexLocker lock(&m_mutex);
    if (!begin())
        return false;
    const ReadResult<qint64> key = keyId(keyPath, true);
    bool ok = key.isFound();
    // -1 is never bound: with no key the loop does not run, and finish rolls back.
    const qint64 id = key.valueOr(-1);
    // An existing value with the same folded name keeps its id and first spelling; only type and
    // data are replaced.
    Statement put(m_db, "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                        "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    for (qsizetype i = 0; ok && i < values.size(); ++i) {
        const RegValue& value = values.at(i);
        // Written for every record of a tree: the texts are bound without copies, and live until the step.
        const QByteArray name = value.name.toUtf8();
        const QByteArray fold = caseFold(value.name).toUtf8();
        put.reset();
        put.bind(1, id).bindUtf8(2, name).bindUtf8(3, fold).bind(4, qint64(value.type));
        // Text types are bound as text and others as a blob, both from value.data, which lives in
        // values until the step.
        if (isTextType(value.type))
            put.bindUtf8(5, value.data);
        else
            put.bindBlob(5, value.data);
        // The first failure stops the loop, and finish rolls back every value written before it.
        // An empty list only creates the key.
        ok = put.step() == SQLITE_DONE || fail();
    }
    return finish(ok);
}

bool SqliteRegistryStore::deleteValue(const QString& keyPath, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    const ReadResult<qint64> id = keyId(keyPath, false);
    if (!id.isFound())
        return false;
    Statement del(m_db, "DELETE FROM vals WHERE key=?1 AND fold=?2");
    del.bind(1, id.value()).bind(2, caseFold(name));
    // Runs outside begin. Returns true only when a row was deleted, so a missing key or value
    // gives false.
    return (del.step() == SQLITE_DONE || fail()) && sqlite3_changes(m_db) > 0;
}

bool SqliteRegistryStore::begin()
{
    // The outer level takes the write lock at once with BEGIN IMMEDIATE. Inner levels open
    // savepoints, all named nested, and each release or rollback acts on the latest one. A failed
    // begin leaves m_depth unchanged, so finish must not follow it.
    if (!exec(m_depth == 0 ? "BEGIN IMMEDIATE" : "SAVEPOINT nested"))
        return false;
    ++m_depth;
    return true;
}

bool SqliteRegistryStore::finish(bool ok)
{
    --m_depth;
    // Returns true only when the work succeeded and the commit went through; ok false rolls
    // everything back.
    if (m_depth == 0)
        return exec(ok ? "COMMIT" : "ROLLBACK") && ok;
    if (ok)
        return exec("RELEASE nested");
    // ROLLBACK TO keeps the savepoint open, so it is released afterwards.
    exec("ROLLBACK TO nested");
    exec("RELEASE nested");
    return false;
}

bool SqliteRegistryStore::transaction(const std::function<bool()>& body)
{
    QMutexLocker lock(&m_mutex);
    if (!begin())
        return false;
    // The result of body decides whether everything it wrote is committed or rolled back.
    return finish(body());
}

} // namespace platform
