// The registry: HKEY_LOCAL_MACHINE as an SQLite database (platform/posix/SqliteRegistryStore) and the
// registry object with a current key (platform/Registry).

#include "RegProcess.h"

#include "app/Startup.h"
#include "platform/CaseFold.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/posix/SqliteRegistryStore.h"
#include "support/TestMachine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using platform::RegType;
using platform::RegValue;

namespace {
// Encodes v as four little-endian bytes, the layout DWord data is compared against. For example
// dword(16) is 10 00 00 00, and dword(0xDEADBEEF) is EF BE AD DE.
QByteArray dword(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// SHA-256 of the whole file, or an empty array if the file cannot be opened. Tests use it to prove
// that a file's bytes did not change.
QByteArray fileDigest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void keyTree();
    void valueTypes();
    void creationOrderKeptAndOverwriteKeepsPlace();
    void caseFolding_data();
    void caseFolding();
    void namesMatchWithoutCase_data();
    void namesMatchWithoutCase();
    void valueNamesWithBackslashes();
    void recursiveDelete();
    void listingAndExistenceOfMissingKeys();
    void batchWrite();
    void registryObjectCurrentKey();
    void databaseFileMode();
    void writeVisibleToSecondProcessAtOnce();
    void secondProcessWriteVisibleAtOnce();
    void twoProcessesWritingAtOnce();
    void corruptDatabaseMakesTheRunReadOnly();
    void absentAndUnreadableAreTwoAnswers();
    void readOnlyDatabase();

private:
    // init gives every test function, and every data row, a fresh folder and database. cleanup
    // drops the store before the folder so the database is closed before its files are deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<platform::RegistryStore> m_store;
    QString dbFile() const { return m_dir->path() + u"/registry.db"_s; }
};

void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QString error;
    // open creates the database file if it is absent. A null store fails the test with the error
    // text it returned.
    m_store = platform::SqliteRegistryStore::open(dbFile(), &error);
    QVERIFY2(m_store, qPrintable(error));
}

void TestRegistry::cleanup()
{
    // The store goes first: removing the folder while the database is still open would delete
    // files in use.
    m_store.reset();
    m_dir.reset();
}

void TestRegistry::keyTree()
{
    // The empty path names the root key, which exists in a new database without being created.
    QVERIFY(m_store->keyExists(QString())); // the root
    QVERIFY(!m_store->keyExists(u"Software"_s));
    // createKey makes every missing ancestor, as the checks on Software and Software\BREVLON show,
    // and creating an existing key again succeeds.
    QVERIFY(m_store->createKey(u"Software\\BREVLON\\Murkvane\\Files"_s));
    QVERIFY(m_store->keyExists(u"Software"_s));
    QVERIFY(m_store->keyExists(u"Software\\BREVLON"_s));
    QVERIFY(m_store->keyExists(u"Software\\BREVLON\\Murkvane\\Files"_s));
    QVERIFY(m_store->createKey(u"Software\\BREVLON\\Murkvane\\Folders"_s));
    QVERIFY(m_store->createKey(u"Software\\BREVLON\\Murkvane\\Files"_s)); // again: fine
    // subKeys lists only direct children, here in the order they were created.
    QCOMPARE(m_store->subKeys(u"Software\\BREVLON\\Murkvane"_s), QStringList({u"Files"_s, u"Folders"_s}));
    QCOMPARE(m_store->subKeys(QString()), QStringList({u"Software"_s}));
    // Stray backslashes do not make keys of their own.
    QVERIFY(m_store->keyExists(u"Software\\BREVLON\\"_s));
    QCOMPARE(m_store->subKeys(u"Software"_s), QStringList({u"BREVLON"_s}));
}

void TestRegistry::valueTypes()
{
    const QString key = u"Software\\Types"_s;
    // The explicit length 9 keeps the zero byte and the bytes after it; without it the array would
    // end at the first NUL.
    const QByteArray binary("\x00\x01\xFE\xFF text", 9);
    QVERIFY(m_store->setValue(key, {u"Text"_s, RegType::String, u"grüße €"_s.toUtf8()}));
    // An empty string value is stored and read back as found with empty data, which is distinct
    // from a missing value.
    QVERIFY(m_store->setValue(key, {u"Empty"_s, RegType::String, QByteArray()}));
    QVERIFY(m_store->setValue(key, {u"Date"_s, RegType::Binary, binary}));
    QVERIFY(m_store->setValue(key, {u"Number"_s, RegType::DWord, dword(0xDEADBEEF)}));
    QVERIFY(m_store->keyExists(key)); // setValue creates its key

    const auto text = m_store->value(key, u"Text"_s);
    QVERIFY(text);
    QCOMPARE(text->type, RegType::String);
    QCOMPARE(QString::fromUtf8(text->data), u"grüße €"_s);
    const auto empty = m_store->value(key, u"Empty"_s);
    QVERIFY(empty);
    QVERIFY(empty->data.isEmpty());
    const auto bin = m_store->value(key, u"Date"_s);
    QVERIFY(bin);
    QCOMPARE(bin->type, RegType::Binary);
    QCOMPARE(bin->data, binary);
    const auto num = m_store->value(key, u"Number"_s);
    QVERIFY(num);
    QCOMPARE(num->type, RegType::DWord);
    QCOMPARE(num->data, dword(0xDEADBEEF));
    QVERIFY(!m_store->value(key, u"Missing"_s));

    // A value changes its type with an overwrite.
    QVERIFY(m_store->setValue(key, {u"Number"_s, RegType::String, "7"}));
    QCOMPARE(m_store->value(key, u"Number"_s)->type, RegType::String);
}

void TestRegistry::creationOrderKeptAndOverwriteKeepsPlace()
{
    const QString key = u"Software\\Order"_s;
    // The names include mixed case and backslashes. valueNames returns them in the order they were
    // first written, not sorted.
    const QStringList names = {u"zeta"_s, u"alpha"_s, u"Mu"_s, u"beta"_s, u"D:\\b"_s, u"D:\\a"_s};
    for (const QString& n : names)
        QVERIFY(m_store->setValue(key, {n, RegType::String, n.toUtf8()}));
    QCOMPARE(m_store->valueNames(key), names);
    // Overwrite (in another letter case too): the value keeps its place and its first spelling.
    QVERIFY(m_store->setValue(key, {u"ALPHA"_s, RegType::String, "new"}));
    QVERIFY(m_store->setValue(key, {u"zeta"_s, RegType::String, "new too"}));
    QCOMPARE(m_store->valueNames(key), names);
    QCOMPARE(m_store->value(key, u"alpha"_s)->data, QByteArray("new"));
    // A deleted and re-created value goes to the end.
    QVERIFY(m_store->deleteValue(key, u"Mu"_s));
    QVERIFY(m_store->setValue(key, {u"Mu"_s, RegType::String, "again"}));
    QCOMPARE(m_store->valueNames(key).last(), u"Mu"_s);
    const QList<RegValue> values = m_store->values(key);
    QCOMPARE(values.size(), names.size());
    // values follows the same order; its first entry is "zeta", which was overwritten with "new
    // too".
    QCOMPARE(values.first().data, QByteArray("new too"));

    // Subkeys also come back in creation order, k3 before K1 before k2, not sorted and not
    // case-folded.
    for (const QString& k : {u"k3"_s, u"K1"_s, u"k2"_s})
        QVERIFY(m_store->createKey(key + u'\\' + k));
    QCOMPARE(m_store->subKeys(key), QStringList({u"k3"_s, u"K1"_s, u"k2"_s}));
}

void TestRegistry::caseFolding_data()
{
    // The expected results need full Unicode case folding: ß and ẞ fold to "ss", final sigma to
    // sigma, the ligature ﬃ to "ffi", and characters outside the BMP, stored as surrogate pairs,
    // fold too. Accents are not case, and dotless ı stays apart from i.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("ascii") << u"LockCount"_s << u"LOCKCOUNT"_s << true;
    QTest::newRow("sharp s full folding") << u"STRASSE"_s << u"straße"_s << true;
    QTest::newRow("capital sharp s") << u"STRAẞE"_s << u"strasse"_s << true;
    QTest::newRow("greek sigma forms") << u"ΟΔΥΣΣΕΥΣ"_s << u"οδυσσευς"_s << true;
    QTest::newRow("final and medial sigma") << u"ς"_s << u"σ"_s << true;
    QTest::newRow("umlaut") << u"ÄRGER"_s << u"ärger"_s << true;
    QTest::newRow("cyrillic") << u"ПРИВЕТ"_s << u"привет"_s << true;
    QTest::newRow("deseret (outside the BMP)") << u"\U00010400"_s << u"\U00010428"_s << true;
    QTest::newRow("ligature ﬃ") << u"ﬃ"_s << u"FFI"_s << true;
    QTest::newRow("different words") << u"Files"_s << u"Folders"_s << false;
    QTest::newRow("accent is not case") << u"é"_s << u"e"_s << false;
    QTest::newRow("dotless i stays apart") << u"ı"_s << u"i"_s << false;
}

void TestRegistry::caseFolding()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(platform::caseFold(a) == platform::caseFold(b), same);
}

void TestRegistry::namesMatchWithoutCase_data()
{
    // Reuses the folding rows so that the store's name matching is held to the same answers as
    // caseFold.
    caseFolding_data();
}

void TestRegistry::namesMatchWithoutCase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    // Value names.
    QVERIFY(m_store->setValue(u"Software\\Case"_s, {a, RegType::String, "first"}));
    QCOMPARE(m_store->value(u"Software\\Case"_s, b).has_value(), same);
    // When the names fold alike, writing b overwrites a's value; otherwise it adds a second name.
    QVERIFY(m_store->setValue(u"Software\\Case"_s, {b, RegType::String, "second"}));
    QCOMPARE(m_store->valueNames(u"Software\\Case"_s).size(), same ? 1 : 2);
    // Either way a comes first: it is kept as the first spelling, or it was written first.
    QCOMPARE(m_store->valueNames(u"Software\\Case"_s).first(), a); // the name as first written
    QCOMPARE(m_store->value(u"Software\\Case"_s, a)->data, same ? QByteArray("second") : QByteArray("first"));
    // Key names.
    QVERIFY(m_store->createKey(u"Software\\Keys\\"_s + a));
    // Key names fold the same way, and each path part is matched without case, so "SOFTWARE\keys"
    // finds "Software\Keys".
    QCOMPARE(m_store->keyExists(u"SOFTWARE\\keys\\"_s + b), same);
}

void TestRegistry::valueNamesWithBackslashes()
{
    const QString key = u"Software\\BREVLON\\Murkvane\\Folders\\3\\Folders"_s;
    // The names hold backslashes, a UNC-style name and a single backslash. Every backslash in a
    // value name belongs to the name.
    const QStringList names = {u"D:\\Photos\\"_s, u"D:\\Photos\\2019\\"_s, u"\\\\server\\share\\x"_s,
                               u"\\"_s};
    for (const QString& n : names)
        QVERIFY(m_store->setValue(key, {n, RegType::String, QByteArray()}));
    QCOMPARE(m_store->valueNames(key), names);
    QVERIFY(m_store->value(key, u"d:\\photos\\2019\\"_s));
    // The backslashes of a value name never name keys.
    QCOMPARE(m_store->subKeys(key), QStringList());
    QVERIFY(!m_store->keyExists(key + u"\\D:"_s));
    // deleteValue also matches without case, so "D:\PHOTOS\" removes "D:\Photos\" and leaves the
    // three other names.
    QVERIFY(m_store->deleteValue(key, u"D:\\PHOTOS\\"_s));
    QCOMPARE(m_store->valueNames(key).size(), names.size() - 1);
}

void TestRegistry::recursiveDelete()
{
    // Builds a subtree with values at three levels and one value in the parent key, to show what
    // deleteKey takes and what it leaves.
    QVERIFY(m_store->setValue(u"Software\\App\\Folders\\3\\Files"_s,
                              {u"D:\\a"_s, RegType::String, "D:\\BRVLNFLDRHD\\1.db"}));
    QVERIFY(m_store->setValue(u"Software\\App\\Folders\\3\\Folders"_s, {u"D:\\"_s, RegType::String, {}}));
    QVERIFY(m_store->setValue(u"Software\\App\\Folders\\3"_s, {u"x"_s, RegType::String, {}}));
    QVERIFY(m_store->setValue(u"Software\\App\\Folders"_s, {u"D:\\a"_s, RegType::String, "3"}));
    // The path is given in lowercase; deleteKey removes the key with all keys and values below it.
    QVERIFY(m_store->deleteKey(u"software\\app\\folders\\3"_s));
    QVERIFY(!m_store->keyExists(u"Software\\App\\Folders\\3"_s));
    QVERIFY(!m_store->keyExists(u"Software\\App\\Folders\\3\\Files"_s));
    QVERIFY(m_store->values(u"Software\\App\\Folders\\3\\Files"_s).isEmpty());
    // The parent's own value survives the delete of its child.
    QCOMPARE(m_store->valueNames(u"Software\\App\\Folders"_s), QStringList({u"D:\\a"_s}));
    // A key made again under the same name starts empty.
    QVERIFY(m_store->createKey(u"Software\\App\\Folders\\3\\Files"_s));
    QVERIFY(m_store->valueNames(u"Software\\App\\Folders\\3\\Files"_s).isEmpty());
    // Deleting a missing key reports false, and the root cannot be deleted. Deleting Software
    // removes everything below it and leaves the root with no subkeys.
    QVERIFY(!m_store->deleteKey(u"Software\\Nothing"_s));
    QVERIFY(!m_store->deleteKey(QString())); // never the root
    QVERIFY(m_store->deleteKey(u"Software"_s));
    QCOMPARE(m_store->subKeys(QString()), QStringList());
}

void TestRegistry::listingAndExistenceOfMissingKeys()
{
    // Every reading call on a missing key answers empty or false, and the last check shows that
    // reading did not create the key.
    QCOMPARE(m_store->valueNames(u"Software\\Missing"_s), QStringList());
    QCOMPARE(m_store->subKeys(u"Software\\Missing"_s), QStringList());
    QVERIFY(m_store->values(u"Software\\Missing"_s).isEmpty());
    QVERIFY(!m_store->value(u"Software\\Missing"_s, u"x"_s));
    QVERIFY(!m_store->deleteValue(u"Software\\Missing"_s, u"x"_s));
    QVERIFY(!m_store->keyExists(u"Software\\Missing"_s)); // reading created nothing
    QVERIFY(m_store->createKey(u"Software\\Present"_s));
    // deleteValue also reports false on an existing key that lacks the value.
    QVERIFY(!m_store->deleteValue(u"Software\\Present"_s, u"x"_s));
}

void TestRegistry::batchWrite()
{
    QList<RegValue> values;
    // 500 distinct names, then "d:\F7", which folds like "D:\f7". setValues applies the list in
    // order, so the last entry overwrites value 7 in place: the count stays 500, the name keeps
    // its first spelling, and it stays at position 7.
    for (int i = 0; i < 500; ++i)
        values.append({u"D:\\f%1"_s.arg(i), RegType::String, QByteArray::number(i)});
    values.append({u"d:\\F7"_s, RegType::String, "overwritten"}); // the same name again
    QVERIFY(m_store->setValues(u"Software\\Batch"_s, values));
    QCOMPARE(m_store->valueNames(u"Software\\Batch"_s).size(), 500);
    QCOMPARE(m_store->value(u"Software\\Batch"_s, u"D:\\f7"_s)->data, QByteArray("overwritten"));
    QCOMPARE(m_store->valueNames(u"Software\\Batch"_s).at(7), u"D:\\f7"_s);
}

void TestRegistry::registryObjectCurrentKey()
{
    // The Registry object works on the shared store and keeps a current key path, which starts
    // empty, meaning the root.
    platform::Registry reg(m_store);
    QCOMPARE(reg.currentPath(), QString());
    // With create false, opening a missing key fails and, as the next check shows, leaves the
    // current key as it was.
    QVERIFY(!reg.openKey(u"\\Software\\BREVLON\\Murkvane"_s, false));
    QCOMPARE(reg.currentPath(), QString()); // a failed open leaves the current key
    QVERIFY(reg.openKey(u"\\Software\\BREVLON\\Murkvane"_s, true));
    QCOMPARE(reg.currentPath(), u"\\Software\\BREVLON\\Murkvane"_s);
    QVERIFY(reg.writeString(u"LockCount"_s, u"41"_s));
    // Reads match value names without case, as the store does.
    QCOMPARE(reg.readString(u"lockcount"_s), u"41"_s);
    QVERIFY(reg.valueExists(u"LOCKCOUNT"_s));
    // A missing value reads as an empty QString, the same as a stored empty string, so valueExists
    // is the way to tell them apart.
    QCOMPARE(reg.readString(u"Missing"_s), QString());
    QVERIFY(reg.writeBinary(u"SecretLastChange"_s, dword(5)));
    QCOMPARE(*reg.readBinary(u"SecretLastChange"_s), dword(5));
    // readBinary returns an optional that is empty for a missing value.
    QVERIFY(!reg.readBinary(u"Nothing"_s));

    // Relative opens go below the current key; "\" starts from the root.
    QVERIFY(reg.openKey(u"Files"_s, true));
    QCOMPARE(reg.currentPath(), u"\\Software\\BREVLON\\Murkvane\\Files"_s);
    QVERIFY(reg.writeString(u"D:\\a.txt"_s, QString()));
    // A leading backslash makes the path absolute, so this goes back up from Files.
    QVERIFY(reg.openKey(u"\\Software\\BREVLON\\Murkvane"_s, false));
    QVERIFY(reg.keyExists(u"Files"_s));
    QVERIFY(reg.keyExists(u"\\Software\\BREVLON\\Murkvane\\Files"_s));
    QCOMPARE(reg.keyNames(), QStringList({u"Files"_s}));
    QCOMPARE(reg.valueNames(), QStringList({u"LockCount"_s, u"SecretLastChange"_s}));
    // createKey and deleteKey take paths relative to the current key without changing it, as the
    // absolute check on the store shows.
    QVERIFY(reg.createKey(u"Folders\\3\\Files"_s));
    QVERIFY(m_store->keyExists(u"Software\\BREVLON\\Murkvane\\Folders\\3\\Files"_s));
    QVERIFY(reg.deleteKey(u"Folders\\3"_s));
    QVERIFY(!reg.keyExists(u"Folders\\3"_s));
    QVERIFY(reg.deleteValue(u"LockCount"_s));
    QVERIFY(!reg.valueExists(u"LockCount"_s));
    // closeKey returns to the root, so keyNames then lists the top-level keys.
    reg.closeKey();
    QCOMPARE(reg.currentPath(), QString());
    QCOMPARE(reg.keyNames(), QStringList({u"Software"_s}));

    // A second registry object on the same records sees every write at once.
    platform::Registry other(m_store);
    QVERIFY(other.openKey(u"\\Software\\BREVLON\\Murkvane\\Files"_s, false));
    QCOMPARE(other.valueNames(), QStringList({u"D:\\a.txt"_s}));
}

void TestRegistry::databaseFileMode()
{
    // A write first, so the database file and any WAL and SHM files exist before their modes are
    // checked.
    QVERIFY(m_store->setValue(u"Software\\X"_s, {u"a"_s, RegType::String, "1"}));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(dbFile()).constData(), &st), 0);
    // Only the owner's read and write bits may be set.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // The WAL and SHM files may not exist at this point; where they do, they must have no group or
    // other bits.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray side = QFile::encodeName(dbFile()) + suffix;
        if (::stat(side.constData(), &st) == 0)
            QCOMPARE(st.st_mode & 0077, mode_t(0));
    }
    // A database file that someone opened up is closed again once it proved to be ours.
    m_store.reset();
    QVERIFY(::chmod(QFile::encodeName(dbFile()).constData(), 0644) == 0);
    QString error;
    m_store = platform::SqliteRegistryStore::open(dbFile(), &error);
    QVERIFY2(m_store, qPrintable(error));
    QCOMPARE(::stat(QFile::encodeName(dbFile()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    // The machine folder that Platform::open makes is private too.
    const QString machine = m_dir->path() + u"/machine"_s;
    // Platform::open creates the machine folder with mode 0700 and a registry file with mode 0600.
    auto p = platform::Platform::open(machine);
    QVERIFY(p->registry);
    QCOMPARE(::stat(QFile::encodeName(platform::Platform::registryFile(machine)).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    QCOMPARE(::stat(QFile::encodeName(machine).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
}

void TestRegistry::writeVisibleToSecondProcessAtOnce()
{
    // These checks need the registry tool as a separate program; without it they are skipped.
    if (RegProcess::program().isEmpty() || !QFileInfo::exists(RegProcess::program()))
        QSKIP("murkvane-reg is not built beside the program (MURKVANE_TEST_PROGRAM_DIR)");
    const QString machine = m_dir->path() + u"/machine"_s;
    auto p = platform::Platform::open(machine);
    QVERIFY(p->registry);
    // Every write must be readable by another process the moment it returned: no close, no flush.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(
            p->registry->setValue(u"Software\\BREVLON\\Murkvane\\Files"_s,
                                  {u"D:\\Photos\\%1.jpg"_s.arg(i), RegType::String, QByteArray::number(i)}));
        // RegProcess runs the tool against the given machine folder and captures its exit code,
        // standard output and standard error.
        const RegProcess r =
            RegProcess::run(machine, {u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Files"_s, u"/v"_s,
                                      u"D:\\Photos\\%1.jpg"_s.arg(i)});
        QCOMPARE(r.exitCode, 0);
        // The expected query output: a blank line, the full key name, the value line with its
        // name, type and data separated by four spaces, then a blank line.
        QCOMPARE(
            r.out,
            u"\nHKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Files\n    D:\\Photos\\%1.jpg    REG_SZ    %1\n\n"_s
                .arg(i));
    }
    // After deleteKey, a query from the other process finds no key and exits with 1 and the error
    // text on standard error.
    QVERIFY(p->registry->deleteKey(u"Software\\BREVLON\\Murkvane\\Files"_s));
    const RegProcess gone =
        RegProcess::run(machine, {u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Files"_s});
    QCOMPARE(gone.exitCode, 1);
    QCOMPARE(gone.err, u"ERROR: The system was unable to find the specified registry key or value.\n"_s);
}

void TestRegistry::secondProcessWriteVisibleAtOnce()
{
    if (RegProcess::program().isEmpty() || !QFileInfo::exists(RegProcess::program()))
        QSKIP("murkvane-reg is not built beside the program (MURKVANE_TEST_PROGRAM_DIR)");
    const QString machine = m_dir->path() + u"/machine"_s;
    auto p = platform::Platform::open(machine);
    QVERIFY(p->registry);
    // Creating a key first opens the database in this process, so the child writes while this
    // process holds a connection.
    QVERIFY(p->registry->createKey(u"Software\\Shared"_s)); // this process has the database open
    const RegProcess r =
        RegProcess::run(machine, {u"add"_s, u"HKLM\\Software\\Shared"_s, u"/v"_s, u"FromChild"_s, u"/t"_s,
                                  u"REG_DWORD"_s, u"/d"_s, u"0x10"_s, u"/f"_s});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"The operation completed successfully.\n"_s);
    // Looked up in lowercase, so the child's write is found by case-folded name as well.
    const auto v = p->registry->value(u"Software\\Shared"_s, u"fromchild"_s);
    QVERIFY(v);
    QCOMPARE(v->type, RegType::DWord);
    QCOMPARE(v->data, dword(16));
}

void TestRegistry::twoProcessesWritingAtOnce()
{
    if (RegProcess::program().isEmpty() || !QFileInfo::exists(RegProcess::program()))
        QSKIP("murkvane-reg is not built beside the program (MURKVANE_TEST_PROGRAM_DIR)");
    const QString machine = m_dir->path() + u"/machine"_s;
    auto p = platform::Platform::open(machine);
    QVERIFY(p->registry);
    // Three writers of 150 values each: two tool processes and this process, all writing to
    // Software\Race at once.
    constexpr int kPerWriter = 150;
    // Each writer imports a script whose sections alternate between its own key and the shared one,
    // so that every value is a write of its own, interleaved with the other writers.
    QList<QProcess*> writers;
    // For p1 and i = 0 the script adds [HKEY_LOCAL_MACHINE\Software\Race\p1] with "v0"="0", then
    // [HKEY_LOCAL_MACHINE\Software\Race] with "p1_0"="0", and so on up to i = 149.
    for (const QString& who : {u"p1"_s, u"p2"_s}) {
        QString script = u"Windows Registry Editor Version 5.00\r\n\r\n"_s;
        for (int i = 0; i < kPerWriter; ++i) {
            script += u"[HKEY_LOCAL_MACHINE\\Software\\Race\\%1]\r\n\"v%2\"=\"%2\"\r\n\r\n"_s.arg(who).arg(i);
            script += u"[HKEY_LOCAL_MACHINE\\Software\\Race]\r\n\"%1_%2\"=\"%2\"\r\n\r\n"_s.arg(who).arg(i);
        }
        const QString file = m_dir->path() + u'/' + who + u".reg"_s;
        TestMachine::writeFile(file, script.toUtf8());
        // The processes are parented to this object, get the shared machine folder through
        // MURKVANE_MACHINE_DIR, and are deleted at the end with qDeleteAll.
        auto* proc = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"MURKVANE_MACHINE_DIR"_s, machine);
        proc->setProcessEnvironment(env);
        writers.append(proc);
        proc->setProgram(RegProcess::program());
        proc->setArguments({u"import"_s, file});
    }
    for (QProcess* proc : writers)
        proc->start();
    // This process writes at the same time.
    for (int i = 0; i < kPerWriter; ++i)
        QVERIFY(p->registry->setValue(u"Software\\Race"_s,
                                      {u"t_%1"_s.arg(i), RegType::String, QByteArray::number(i)}));
    for (QProcess* proc : writers) {
        // Each import gets up to 120 s; any write lost to the race would show in the counts and
        // values below.
        QVERIFY(proc->waitForFinished(120000));
        QCOMPARE(proc->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(proc->readAllStandardOutput()),
                 u"The operation completed successfully.\n"_s);
    }
    // Software\Race holds p1_i, p2_i and t_i for each i: 3 × 150 = 450 names. Each writer's own
    // key holds its 150 v-values.
    QCOMPARE(p->registry->valueNames(u"Software\\Race"_s).size(), 3 * kPerWriter);
    QCOMPARE(p->registry->valueNames(u"Software\\Race\\p1"_s).size(), kPerWriter);
    QCOMPARE(p->registry->valueNames(u"Software\\Race\\p2"_s).size(), kPerWriter);
    for (int i = 0; i < kPerWriter; ++i) {
        for (const QString& name : {u"p1_%1"_s.arg(i), u"p2_%1"_s.arg(i), u"t_%1"_s.arg(i)}) {
            const auto v = p->registry->value(u"Software\\Race"_s, name);
            QVERIFY2(v, qPrintable(name));
            QCOMPARE(v->data, QByteArray::number(i));
        }
    }
    qDeleteAll(writers);
}

void TestRegistry::corruptDatabaseMakesTheRunReadOnly()
{
    TestMachine::Options options;
    options.start = false;
    TestMachine machine(options);
    const QString db = platform::Platform::registryFile(machine.machineDir());
    // 16 KiB of random bytes. The SQLite file header is 16 bytes long, so replacing those bytes
    // with text ensures the random data cannot form a valid header.
    QByteArray garbage(16384, '\0');
    for (char& c : garbage)
        c = char(QRandomGenerator::global()->bounded(256));
    garbage.replace(0, 16, "not an sqlite db");
    TestMachine::writeFile(db, garbage);
    // Mode 0644 is set here and compared afterwards: unlike databaseFileMode, a file that cannot
    // be opened is expected to keep its mode.
    QVERIFY(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QTest::qWait(20); // a later write would show in the time stamp
    const QByteArray digestBefore = fileDigest(db);
    const QFileInfo before(db);
    const QDateTime modifiedBefore = before.lastModified();
    const auto permissionsBefore = before.permissions();

    // The start-up sequence on that machine.
    core::AppState& s = machine.state();
    // Platform::open leaves no registry store and reports the reason in registryError.
    s.platform = platform::Platform::open(machine.machineDir());
    QVERIFY(!s.platform->registry);
    QVERIFY(!s.platform->registryError.isEmpty());
    QString error;
    const QString program = qEnvironmentVariable("MURKVANE_TEST_PROGRAM_DIR") + u"/murkvane"_s;
    // If the program is not built or startup fails, the company and product names are set by hand
    // so that openRegistryAndLanguage has an application key path to work with.
    if (!QFileInfo::exists(program) || !app::startIdentityAndLocations(s, program, &error)) {
        s.CompanyName = u"BREVLON"_s;
        s.ProductName = u"Murkvane"_s;
    }
    QStringList problems;
    // The damaged database adds no start-up problem. The run is marked read-only, and
    // RecordsProblem names both the file and the error text.
    app::openRegistryAndLanguage(s, &problems);
    QCOMPARE(problems, QStringList());
    QVERIFY(s.recordsReadOnly());
    QVERIFY2(s.RecordsProblem.contains(db) && s.RecordsProblem.contains(s.platform->registryError),
             qPrintable(s.RecordsProblem));

    // The run goes on read-only: every read says it could not read, every write is refused, and
    // nothing is held anywhere that would look recorded.
    QVERIFY(s.AppRegistry);
    QVERIFY(!s.AppRegistry->writeString(u"LockCount"_s, u"5"_s));
    const auto read = s.AppRegistry->readTextAt(s.AppKeyPath(), u"LockCount"_s);
    // The read fails, carrying the registry error text, rather than reading as an absent value.
    QVERIFY(read.isFailed());
    QCOMPARE(read.errorText(), s.platform->registryError);
    QCOMPARE(s.AppRegistry->keyStatus(s.AppKeyPath()), platform::ReadStatus::Failed);

    // The file is untouched: content, mode and time; no journal files beside it.
    QCOMPARE(fileDigest(db), digestBefore);
    const QFileInfo after(db);
    QCOMPARE(after.lastModified(), modifiedBefore);
    QCOMPARE(after.permissions(), permissionsBefore);
    QVERIFY(!QFileInfo::exists(db + u"-wal"_s));
    QVERIFY(!QFileInfo::exists(db + u"-shm"_s));
    QVERIFY(!QFileInfo::exists(db + u"-journal"_s));

    // The registry tool says so too, and leaves it alone as well.
    if (!RegProcess::program().isEmpty() && QFileInfo::exists(RegProcess::program())) {
        const RegProcess r = RegProcess::run(machine.machineDir(), {u"query"_s, u"HKLM\\Software"_s});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.startsWith(u"ERROR: "_s), qPrintable(r.err));
        const RegProcess w =
            RegProcess::run(machine.machineDir(), {u"add"_s, u"HKLM\\Software\\X"_s, u"/f"_s});
        QCOMPARE(w.exitCode, 1);
        QCOMPARE(fileDigest(db), digestBefore);
    }
}

// A database whose header is sound but whose table pages are damaged opens, and then every read
// says that it could not read: none of them passes for a missing key or value.
void TestRegistry::absentAndUnreadableAreTwoAnswers()
{
    const QString key = u"Software\\BREVLON\\Murkvane"_s;
    QList<RegValue> many;
    // 400 values of 100 bytes each make the database span more than four 4096-byte pages, which
    // the size check below confirms.
    for (int i = 0; i < 400; ++i)
        many.append({u"D:\\folder\\file%1"_s.arg(i), RegType::String, QByteArray(100, 'x')});
    QVERIFY(m_store->setValues(key + u"\\Files"_s, many));
    QVERIFY(m_store->setValue(key, {u"Secret128"_s, RegType::String, "record"}));
    // Sound: found and absent.
    QVERIFY(m_store->readValue(key, u"Secret128"_s).isFound());
    // On a sound database a missing value and a missing key both read as Absent, not Failed.
    QVERIFY(m_store->readValue(key, u"LockCount"_s).isAbsent());
    QVERIFY(m_store->readValue(u"Software\\Missing"_s, u"x"_s).isAbsent());
    QVERIFY(m_store->readValues(u"Software\\Missing"_s).isAbsent());
    QCOMPARE(m_store->keyStatus(u"Software\\Missing"_s), platform::ReadStatus::Absent);
    QCOMPARE(m_store->readValues(key + u"\\Files"_s).value().size(), 400);
    m_store.reset(); // the last connection folds the log into the file

    // The first page, which holds the file header, is kept and every later page is filled with
    // 0x5A bytes, so the database still opens but its table pages cannot be read.
    const qint64 pageSize = 4096;
    QFile file(dbFile());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.size() > 4 * pageSize);
    file.seek(pageSize);
    file.write(QByteArray(file.size() - pageSize, char(0x5A)));
    file.close();

    QString error;
    m_store = platform::SqliteRegistryStore::open(dbFile(), &error);
    QVERIFY2(m_store, qPrintable(error));
    // The store reports Failed and sets lastErrorText instead of answering that the key is absent.
    QCOMPARE(m_store->keyStatus(key), platform::ReadStatus::Failed);
    QVERIFY(!m_store->lastErrorText().isEmpty());
    // A value that was stored and one that never was both fail alike, since the damaged pages
    // cannot tell them apart.
    for (const QString& name : {u"Secret128"_s, u"LockCount"_s}) {
        const auto read = m_store->readValue(key, name);
        QVERIFY2(read.isFailed(), qPrintable(name));
        QVERIFY(!read.errorText().isEmpty());
    }
    QVERIFY(m_store->readValues(key + u"\\Files"_s).isFailed());
    QVERIFY(m_store->readValueNames(key + u"\\Files"_s).isFailed());
    QVERIFY(m_store->readSubKeys(key).isFailed());
    // The short forms fold both answers into one: they serve only readers that write nothing.
    QVERIFY(!m_store->value(key, u"Secret128"_s));
    QVERIFY(m_store->values(key + u"\\Files"_s).isEmpty());
    // Registry objects answer the same way.
    platform::Registry registry(m_store);
    // Registry paths take a leading backslash; the answers match the store's.
    QVERIFY(registry.readTextAt(u"\\"_s + key, u"Secret128"_s).isFailed());
    QCOMPARE(registry.keyStatus(u"\\"_s + key), platform::ReadStatus::Failed);
}

// A database opened for reading only reads as ever and refuses every write.
void TestRegistry::readOnlyDatabase()
{
    QVERIFY(m_store->setValue(u"Software\\X"_s, {u"a"_s, RegType::String, "1"}));
    QString error;
    // A second, read-only handle on the same file, while the writable store is still open.
    const auto reader = platform::SqliteRegistryStore::openReadOnly(dbFile(), &error);
    QVERIFY2(reader, qPrintable(error));
    QCOMPARE(reader->readValue(u"Software\\X"_s, u"a"_s).value().data, QByteArray("1"));
    QVERIFY(reader->readValue(u"Software\\X"_s, u"b"_s).isAbsent());
    // Every write through the reader reports false, including deletes of a key and value that
    // exist.
    QVERIFY(!reader->setValue(u"Software\\X"_s, {u"b"_s, RegType::String, "2"}));
    QVERIFY(!reader->createKey(u"Software\\Y"_s));
    QVERIFY(!reader->deleteValue(u"Software\\X"_s, u"a"_s));
    QVERIFY(!reader->deleteKey(u"Software\\X"_s));
    // The writable store confirms that nothing reached the file: "b" is absent and Software\X is
    // still found.
    QVERIFY(m_store->readValue(u"Software\\X"_s, u"b"_s).isAbsent());
    QVERIFY(m_store->keyStatus(u"Software\\X"_s) == platform::ReadStatus::Found);
    // A file that is no database cannot be opened for reading either.
    TestMachine::writeFile(m_dir->path() + u"/other.db"_s, QByteArray(8192, 'x'));
    // 8192 bytes of 'x' are not a database, so openReadOnly returns null and sets the error text.
    QVERIFY(!platform::SqliteRegistryStore::openReadOnly(m_dir->path() + u"/other.db"_s, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
