// The registry tool (platform/RegTool, murkvane-reg): reg.exe's commands, output and exit codes.

#include "RegProcess.h"

#include "platform/Platform.h"
#include "platform/RegFile.h"
#include "platform/RegTool.h"
#include "platform/posix/SqliteRegistryStore.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using platform::RegFile;
using platform::RegTool;
using platform::RegType;
using platform::RegValue;

namespace {
// Captures one run of the tool: the exit code plus everything sent to the output and error sinks,
// appended in the order the tool wrote it.
struct Result
{
    // Starts at -1, which is neither exit code the checks expect (0 or 1). A run that never
    // assigned it therefore cannot pass as either success or failure.
    int code = -1;
    QString out;
    QString err;
};

// A registry whose writes to a key named "Fails" fail, as a full disk would.
class FailingStore final : public platform::RegistryStore
{
public:
    // Wraps a real store and forwards every call to it. Only createKey, setValue and setValues are
    // intercepted: they return false for a failing key without calling the inner store.
    explicit FailingStore(std::shared_ptr<platform::RegistryStore> inner) : m_inner(std::move(inner)) {}

    platform::ReadStatus keyStatus(const QString& k) override { return m_inner->keyStatus(k); }
    // The && short-circuits, so for a failing key the inner store is never reached and nothing of
    // that write lands.
    bool createKey(const QString& k) override { return !fails(k) && m_inner->createKey(k); }
    bool deleteKey(const QString& k) override { return m_inner->deleteKey(k); }
    platform::ReadResult<QStringList> readSubKeys(const QString& k) override { return m_inner->readSubKeys(k); }
    platform::ReadResult<QStringList> readValueNames(const QString& k) override
    {
        return m_inner->readValueNames(k);
    }
    platform::ReadResult<QList<RegValue>> readValues(const QString& k) override { return m_inner->readValues(k); }
    platform::ReadResult<RegValue> readValue(const QString& k, const QString& n) override
    {
        return m_inner->readValue(k, n);
    }
    bool setValue(const QString& k, const RegValue& v) override
    {
        return !fails(k) && m_inner->setValue(k, v);
    }
    bool setValues(const QString& k, const QList<RegValue>& v) override
    {
        return !fails(k) && m_inner->setValues(k, v);
    }
    bool deleteValue(const QString& k, const QString& n) override { return m_inner->deleteValue(k, n); }
    // transaction is forwarded unchanged, so when a write inside the body returns false the inner
    // store handles the rollback. importIsAllOrNothing relies on this to see the earlier writes of
    // the import undone.
    bool transaction(const std::function<bool()>& body) override { return m_inner->transaction(body); }
    // Reports "disk full" whatever failed. The tool's error line in importIsAllOrNothing is
    // expected to end with exactly this text.
    QString lastErrorText() const override { return u"disk full"_s; }

private:
    // Matches only a last path part named exactly "Fails" after a backslash, case-sensitively.
    // "Software\New\Fails" fails; "Software\New" does not, and neither does a root-level "Fails",
    // which has no backslash before it.
    static bool fails(const QString& key) { return key.endsWith(u"\\Fails"_s); }
    std::shared_ptr<platform::RegistryStore> m_inner;
};

// Joins count copies of part with separator. repeated("k", 3, "\\") gives k\k\k, a key path three
// levels deep; a count of 0 gives an empty string. Used to build key paths of an exact depth.
QString repeated(const QString& part, int count, const QString& separator)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(part);
    return parts.join(separator);
}
} // namespace

// Each slot runs against a fresh SQLite-backed store in its own temporary directory, set up by
// init and torn down by cleanup. Commands go through reg(), which builds a new RegTool around that
// store for every call.
class TestRegTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void queryKeyWithValuesAndSubkeys();
    void queryRecursiveIsExact();
    void queryValueWhoseNameHoldsBackslashes();
    void queryDefaultValue();
    void queryRecursiveValueSearch();
    void queryMissing_data();
    void queryMissing();
    void keyNames_data();
    void keyNames();
    void invalidSyntax_data();
    void invalidSyntax();
    void addTypes_data();
    void addTypes();
    void addBadData_data();
    void addBadData();
    void addAsksBeforeOverwriting();
    void deleteAsksAndDeletes();
    void deleteValuesAndKeys();
    void exportFormat();
    void exportImportRoundTrip();
    void importUtf8AndRegedit4();
    void importDeletes();
    void importRefusesBadScripts_data();
    void importRefusesBadScripts();
    void importCommentEndingInBackslash();
    void namesWithLineBreaksSurvive();
    void importRegedit4IsAnsi();
    void windowsLimits_data();
    void windowsLimits();
    void treeDeeperThanWindowsAllows();
    void importIsAllOrNothing();
    void exportOfSecretsIsOwnerOnly();
    void toolOnMachineWithoutRecords();
    void programRunsAsProcess();

private:
    // Holds the database file and any .reg files a test writes; removing it removes them all.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<platform::RegistryStore> m_store;
    // Answers to the tool's Yes/No questions, consumed front to back by reg(). Once empty,
    // readLine reports end of input.
    QStringList m_answers;

    Result reg(const QStringList& args);
    void seed();
};

// Runs before every slot, so no test sees records or queued answers from another.
void TestRegTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QString error;
    m_store = platform::SqliteRegistryStore::open(m_dir->path() + u"/registry.db"_s, &error);
    // Stops the test with the opener's error text if the database could not be opened, since every
    // later call would dereference a null store.
    QVERIFY2(m_store, qPrintable(error));
    // Clears answers a previous test left unconsumed, so they cannot answer this test's prompts.
    m_answers.clear();
}

void TestRegTool::cleanup()
{
    // The store is dropped before the directory, so this object no longer holds the database file
    // when the directory containing it is removed.
    m_store.reset();
    m_dir.reset();
}

Result TestRegTool::reg(const QStringList& args)
{
    Result r;
    RegTool::Io io;
    // Both sinks append into r by reference; they are used only during tool.run below, while r is
    // alive.
    io.out = [&](const QString& t) { r.out += t; };
    io.err = [&](const QString& t) { r.err += t; };
    // Each prompt takes the next queued answer. An empty queue returns nullopt, which the tests
    // treat as end of input and expect the tool to read as No.
    io.readLine = [&]() -> std::optional<QString> {
        if (m_answers.isEmpty())
            return std::nullopt;
        return m_answers.takeFirst();
    };
    // Copies the shared pointer, so the opener lambda holds its own reference rather than reading
    // m_store later.
    auto store = m_store;
    // The opener ignores both of its arguments and always returns the same store, so every command
    // in these tests works on m_store's database. toolOnMachineWithoutRecords uses
    // RegTool::machineOpener instead.
    RegTool tool([store](bool, QString*) { return store; }, io);
    r.code = tool.run(args);
    return r;
}

// The item store of a small machine, as the program writes it.
void TestRegTool::seed()
{
    // Keys are given to the store without a root; the tool shows them below HKEY_LOCAL_MACHINE. No
    // createKey precedes these writes, so setValue creates the key and, as queries show, its
    // parents.
    const QString app = u"Software\\BREVLON\\Murkvane"_s;
    QVERIFY(m_store->setValue(app, {u"LockCount"_s, RegType::String, "41"}));
    QVERIFY(m_store->setValue(app, {u"DirCount"_s, RegType::String, "4"}));
    QVERIFY(m_store->setValue(app + u"\\Files"_s,
                              {u"D:\\Photos\\a.jpg"_s, RegType::String, "D:\\BRVLNFLDRHD\\5.db"}));
    // Empty data ({}), which query prints as nothing after the type column.
    QVERIFY(m_store->setValue(app + u"\\Files"_s, {u"D:\\b.txt"_s, RegType::String, {}}));
    QVERIFY(m_store->setValue(app + u"\\Folders"_s, {u"E:"_s, RegType::String, "3"}));
    // Folders\3\Folders is written before Folders\3\Files; queryRecursiveIsExact expects them
    // listed in this order.
    QVERIFY(m_store->setValue(app + u"\\Folders\\3\\Folders"_s, {u"E:\\Music\\"_s, RegType::String, {}}));
    QVERIFY(m_store->setValue(app + u"\\Folders\\3\\Files"_s,
                              {u"E:\\a.txt"_s, RegType::String, "E:\\BRVLNFLDRHD\\6.db"}));
}

void TestRegTool::queryKeyWithValuesAndSubkeys()
{
    seed();
    // Without /s, the tool prints the key's own values and then the full names of its direct
    // subkeys, not their contents.
    const Result r = reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    // Layout: a blank line, then the key name with the root in long form. Each value follows as
    // four spaces, name, type and data, separated by four spaces each. A blank line comes next,
    // then the subkeys, then a final blank line.
    QCOMPARE(r.out, u"\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\n"
                    "    LockCount    REG_SZ    41\n"
                    "    DirCount    REG_SZ    4\n"
                    "\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Files\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders\n"
                    "\n"_s);
    // A key without values lists its subkeys right below its name.
    const Result noValues = reg({u"query"_s, u"HKEY_LOCAL_MACHINE\\Software"_s});
    QCOMPARE(noValues.out, u"\nHKEY_LOCAL_MACHINE\\Software\nHKEY_LOCAL_MACHINE\\Software\\BREVLON\n\n"_s);
    // A key without anything.
    QVERIFY(m_store->createKey(u"Software\\Empty"_s));
    // A key with neither values nor subkeys ends right after its name, with no trailing blank
    // line.
    QCOMPARE(reg({u"query"_s, u"HKLM\\Software\\Empty"_s}).out, u"\nHKEY_LOCAL_MACHINE\\Software\\Empty\n"_s);
}

void TestRegTool::queryRecursiveIsExact()
{
    seed();
    // Adds a binary and a DWORD value so the listing shows how each type is rendered.
    QVERIFY(m_store->setValue(u"Software\\BREVLON\\Murkvane"_s,
                              {u"Bin"_s, RegType::Binary, QByteArray("\x01\xAB", 2)}));
    QVERIFY(m_store->setValue(u"Software\\BREVLON\\Murkvane"_s,
                              {u"Num"_s, RegType::DWord, QByteArray("\x2A\0\0\0", 4)}));
    const Result r = reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/s"_s});
    QCOMPARE(r.code, 0);
    // Binary shows as upper-case hex with no separators (bytes 01 AB give 01AB). The DWORD bytes
    // 2A 00 00 00 are little-endian 42, shown as lower-case 0x2a. Every key gets its own block,
    // even Folders\3, which holds no values. Subkeys follow seed's write order, not alphabetical
    // order (Folders\3\Folders before Folders\3\Files).
    QCOMPARE(r.out, u"\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\n"
                    "    LockCount    REG_SZ    41\n"
                    "    DirCount    REG_SZ    4\n"
                    "    Bin    REG_BINARY    01AB\n"
                    "    Num    REG_DWORD    0x2a\n"
                    "\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Files\n"
                    "    D:\\Photos\\a.jpg    REG_SZ    D:\\BRVLNFLDRHD\\5.db\n"
                    "    D:\\b.txt    REG_SZ    \n"
                    "\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders\n"
                    "    E:    REG_SZ    3\n"
                    "\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders\\3\n"
                    "\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders\\3\\Folders\n"
                    "    E:\\Music\\    REG_SZ    \n"
                    "\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders\\3\\Files\n"
                    "    E:\\a.txt    REG_SZ    E:\\BRVLNFLDRHD\\6.db\n"
                    "\n"_s);
    // Stable: the same records give the same text.
    QCOMPARE(reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/s"_s}).out, r.out);
    // The key is shown as typed (root in its long form); subkeys as stored.
    QVERIFY(reg({u"query"_s, u"hklm\\software\\brevlon\\MURKVANE\\"_s, u"/S"_s})
                .out.startsWith(u"\nHKEY_LOCAL_MACHINE\\software\\brevlon\\MURKVANE\n    LockCount"_s));
}

void TestRegTool::queryValueWhoseNameHoldsBackslashes()
{
    seed();
    // The /v name is matched whole and without regard to case, and its backslashes are not taken
    // as key separators. The output shows the name as stored.
    const Result r =
        reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Files"_s, u"/v"_s, u"d:\\photos\\A.JPG"_s});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"\nHKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Files\n"
                    "    D:\\Photos\\a.jpg    REG_SZ    D:\\BRVLNFLDRHD\\5.db\n\n"_s);
    // A name that ends in a backslash is matched too.
    const Result folder = reg(
        {u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Folders\\3\\Folders"_s, u"/v"_s, u"E:\\Music\\"_s});
    QCOMPARE(folder.code, 0);
    QVERIFY(folder.out.contains(u"    E:\\Music\\    REG_SZ    \n"_s));
    // A part of the name is not the name.
    const Result part =
        reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Files"_s, u"/v"_s, u"D:\\Photos"_s});
    // "D:\Photos" is only a leading part of "D:\Photos\a.jpg", so nothing matches. The result is
    // exit code 1, the not-found message on the error sink and nothing on output.
    QCOMPARE(part.code, 1);
    QCOMPARE(part.out, QString());
    QCOMPARE(part.err, u"ERROR: The system was unable to find the specified registry key or value.\n"_s);
}

void TestRegTool::queryDefaultValue()
{
    seed();
    // /ve asks for the unnamed default value. When it is unset the tool still exits 0 and prints
    // "(value not set)".
    const Result unset = reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/ve"_s});
    QCOMPARE(unset.code, 0);
    QCOMPARE(
        unset.out,
        u"\nHKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\n    (Default)    REG_SZ    (value not set)\n\n"_s);
    // /f skips the overwrite question, so no answers need queueing.
    QCOMPARE(
        reg({u"add"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/ve"_s, u"/d"_s, u"hello"_s, u"/f"_s}).code,
        0);
    const Result set = reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/ve"_s});
    QCOMPARE(set.out,
             u"\nHKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\n    (Default)    REG_SZ    hello\n\n"_s);
    // Once set, the default value also appears in a plain key listing, labelled (Default).
    QVERIFY(reg({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s})
                .out.contains(u"    (Default)    REG_SZ    hello\n"_s));
}

void TestRegTool::queryRecursiveValueSearch()
{
    seed();
    // A second key holds the same name in lower case, so the search must match without regard to
    // case across keys.
    QVERIFY(m_store->setValue(u"Software\\BREVLON\\Other"_s, {u"lockcount"_s, RegType::String, "2"}));
    // /v together with /s searches the whole subtree for that name and prints only the matching
    // values, grouped under their keys.
    const Result r = reg({u"query"_s, u"HKLM\\Software\\BREVLON"_s, u"/v"_s, u"LockCount"_s, u"/s"_s});
    QCOMPARE(r.code, 0);
    // The footer counts matched values: here one per key, two in all.
    QCOMPARE(r.out, u"\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\n"
                    "    LockCount    REG_SZ    41\n"
                    "\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Other\n"
                    "    lockcount    REG_SZ    2\n"
                    "\n"
                    "End of search: 2 match(es) found.\n"_s);
}

// Each row is a command naming something absent from the seeded tree; all must fail in the same
// way.
void TestRegTool::queryMissing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("key") << QStringList{u"query"_s, u"HKLM\\Software\\Nothing"_s};
    QTest::newRow("key /s") << QStringList{u"query"_s, u"HKLM\\Software\\Nothing"_s, u"/s"_s};
    QTest::newRow("value") << QStringList{u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/v"_s,
                                          u"Nope"_s};
    QTest::newRow("value of missing key")
        << QStringList{u"query"_s, u"HKLM\\Software\\X"_s, u"/v"_s, u"LockCount"_s};
    QTest::newRow("delete key") << QStringList{u"delete"_s, u"HKLM\\Software\\Nothing"_s, u"/f"_s};
    QTest::newRow("delete value") << QStringList{u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/v"_s,
                                                 u"Nope"_s, u"/f"_s};
    QTest::newRow("delete default") << QStringList{u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s,
                                                   u"/ve"_s, u"/f"_s};
    // Export of a missing key to a relative file name; queryMissing checks afterwards that no such
    // file appeared.
    QTest::newRow("export") << QStringList{u"export"_s, u"HKLM\\Software\\Nothing"_s, u"x.reg"_s, u"/y"_s};
}

void TestRegTool::queryMissing()
{
    QFETCH(QStringList, args);
    seed();
    const Result r = reg(args);
    // Every row fails with exit code 1, empty output and the same not-found message, whether it
    // queries, deletes or exports.
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, u"ERROR: The system was unable to find the specified registry key or value.\n"_s);
    // x.reg is relative, so this looks in the current working directory, where the export row
    // would have written.
    QVERIFY(!QFileInfo::exists(u"x.reg"_s));
}

void TestRegTool::keyNames_data()
{
    // A root is accepted as HKLM or HKEY_LOCAL_MACHINE in any case, and one trailing backslash is
    // dropped. Other roots, a missing root, remote names and empty parts are refused.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("HKLM") << u"HKLM\\Software\\BREVLON"_s << true;
    QTest::newRow("long root") << u"HKEY_LOCAL_MACHINE\\Software\\BREVLON"_s << true;
    QTest::newRow("lower case root") << u"hkey_local_machine\\Software\\BREVLON"_s << true;
    QTest::newRow("trailing backslash") << u"HKLM\\Software\\BREVLON\\"_s << true;
    QTest::newRow("other root") << u"HKCU\\Software\\BREVLON"_s << false;
    QTest::newRow("no root") << u"Software\\BREVLON"_s << false;
    QTest::newRow("remote") << u"\\\\server\\HKLM\\Software"_s << false;
    QTest::newRow("empty part") << u"HKLM\\Software\\\\BREVLON"_s << false;
    // After the single trailing backslash is dropped, one more backslash remains, leaving an empty
    // last part.
    QTest::newRow("two trailing backslashes") << u"HKLM\\Software\\\\"_s << false;
}

void TestRegTool::keyNames()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    seed();
    const Result r = reg({u"query"_s, key});
    // All valid rows name keys that seed() wrote, so they exit 0; invalid ones exit 1.
    QCOMPARE(r.code, valid ? 0 : 1);
    if (!valid)
        QCOMPARE(r.err, u"ERROR: Invalid key name.\nType \"REG QUERY /?\" for usage.\n"_s);
}

void TestRegTool::invalidSyntax_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    // Each operation's syntax error points to that operation's usage; no arguments or an unknown
    // operation point to plain REG.
    const QString query = u"ERROR: Invalid syntax.\nType \"REG QUERY /?\" for usage.\n"_s;
    const QString add = u"ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"_s;
    const QString del = u"ERROR: Invalid syntax.\nType \"REG DELETE /?\" for usage.\n"_s;
    QTest::newRow("nothing") << QStringList() << u"ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"_s;
    QTest::newRow("unknown operation")
        << QStringList{u"compare"_s}
        << u"ERROR: Invalid argument/option - 'compare'.\nType \"REG /?\" for usage.\n"_s;
    QTest::newRow("query without key") << QStringList{u"query"_s} << query;
    QTest::newRow("query /v without name") << QStringList{u"query"_s, u"HKLM\\Software"_s, u"/v"_s} << query;
    // /v and /ve together are refused as conflicting choices of value.
    QTest::newRow("query /v and /ve")
        << QStringList{u"query"_s, u"HKLM\\Software"_s, u"/v"_s, u"a"_s, u"/ve"_s} << query;
    QTest::newRow("query unknown switch") << QStringList{u"query"_s, u"HKLM\\Software"_s, u"/x"_s} << query;
    QTest::newRow("add unknown type")
        << QStringList{u"add"_s, u"HKLM\\Software"_s, u"/v"_s, u"a"_s, u"/t"_s, u"REG_FOO"_s} << add;
    // A switch given twice is refused rather than letting the later one win.
    QTest::newRow("add twice /d") << QStringList{u"add"_s, u"HKLM\\Software"_s, u"/d"_s, u"a"_s, u"/d"_s,
                                                 u"b"_s}
                                  << add;
    QTest::newRow("delete /v and /va")
        << QStringList{u"delete"_s, u"HKLM\\Software"_s, u"/v"_s, u"a"_s, u"/va"_s} << del;
    QTest::newRow("export without file") << QStringList{u"export"_s, u"HKLM\\Software"_s}
                                         << u"ERROR: Invalid syntax.\nType \"REG EXPORT /?\" for usage.\n"_s;
    QTest::newRow("import two files") << QStringList{u"import"_s, u"a.reg"_s, u"b.reg"_s}
                                      << u"ERROR: Invalid syntax.\nType \"REG IMPORT /?\" for usage.\n"_s;
}

void TestRegTool::invalidSyntax()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const Result r = reg(args);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, error);
    QCOMPARE(r.out, QString());
    // seed() is not called here, so the root has no subkeys unless a refused command wrote one
    // anyway.
    QCOMPARE(m_store->subKeys(QString()), QStringList()); // nothing was written
}

void TestRegTool::addTypes_data()
{
    // Each row gives the switches placed after "/v V\x", the type and bytes the store must then
    // hold, and the data text query must show.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("default type") << QStringList{u"/d"_s, u"D:\\a b"_s} << int(RegType::String)
                                  << QByteArray("D:\\a b") << u"D:\\a b"_s;
    // Without /d the value is an empty REG_SZ.
    QTest::newRow("no data") << QStringList{} << int(RegType::String) << QByteArray() << QString();
    // Type names are matched without regard to case; REG_SZ data is stored as UTF-8.
    QTest::newRow("REG_SZ unicode") << QStringList{u"/t"_s, u"reg_sz"_s, u"/d"_s, u"Straße €"_s}
                                    << int(RegType::String) << u"Straße €"_s.toUtf8() << u"Straße €"_s;
    // Decimal 41 is 0x29 (2*16 + 9), stored as the four little-endian bytes 29 00 00 00 and shown
    // in hex.
    QTest::newRow("REG_DWORD decimal") << QStringList{u"/t"_s, u"REG_DWORD"_s, u"/d"_s, u"41"_s}
                                       << int(RegType::DWord) << QByteArray("\x29\0\0\0", 4) << u"0x29"_s;
    // The largest DWORD, given in hex with upper-case digits and shown in lower case.
    QTest::newRow("REG_DWORD hex") << QStringList{u"/t"_s, u"REG_DWORD"_s, u"/d"_s, u"0xFFFFFFFF"_s}
                                   << int(RegType::DWord) << QByteArray("\xFF\xFF\xFF\xFF", 4)
                                   << u"0xffffffff"_s;
    // 0x100000000 is 2^32, one past the DWORD range. As a little-endian QWORD its only non-zero
    // byte is the fifth.
    QTest::newRow("REG_QWORD") << QStringList{u"/t"_s, u"REG_QWORD"_s, u"/d"_s, u"0x100000000"_s}
                               << int(RegType::QWord) << QByteArray("\0\0\0\0\x01\0\0\0", 8)
                               << u"0x100000000"_s;
    // Two hex digits per byte, read in any case and shown upper-case.
    QTest::newRow("REG_BINARY") << QStringList{u"/t"_s, u"REG_BINARY"_s, u"/d"_s, u"00ff10"_s}
                                << int(RegType::Binary) << QByteArray("\x00\xFF\x10", 3) << u"00FF10"_s;
    // In /d, the two characters backslash and zero separate strings. They are stored as a NUL: a,
    // NUL, "b c" makes 5 bytes with no trailing NUL. query shows the separator as \0 again, and
    // the space stays inside the second string.
    QTest::newRow("REG_MULTI_SZ") << QStringList{u"/t"_s, u"REG_MULTI_SZ"_s, u"/d"_s, u"a\\0b c"_s}
                                  << int(RegType::MultiString) << QByteArray("a\0b c", 5) << u"a\\0b c"_s;
    // /s sets another separator character, so "a#b" is stored as a, NUL, b.
    QTest::newRow("REG_MULTI_SZ /s") << QStringList{u"/t"_s, u"REG_MULTI_SZ"_s, u"/s"_s,
                                                    u"#"_s,  u"/d"_s,           u"a#b"_s}
                                     << int(RegType::MultiString) << QByteArray("a\0b", 3) << u"a\\0b"_s;
    // Stored as typed; %HOME% is not expanded.
    QTest::newRow("REG_EXPAND_SZ") << QStringList{u"/t"_s, u"REG_EXPAND_SZ"_s, u"/d"_s, u"%HOME%"_s}
                                   << int(RegType::ExpandString) << QByteArray("%HOME%") << u"%HOME%"_s;
}

void TestRegTool::addTypes()
{
    QFETCH(QStringList, options);
    QFETCH(int, type);
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    // The value name holds a backslash, checking that /v takes it as one name rather than a subkey
    // path.
    const Result r = reg(QStringList{u"add"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"V\\x"_s} + options);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"The operation completed successfully.\n"_s);
    const auto v = m_store->value(u"Software\\T"_s, u"V\\x"_s);
    QVERIFY(v);
    QCOMPARE(int(v->type), type);
    QCOMPARE(v->data, stored);
    // Queried as "v\X" but shown under the stored name "V\x".
    const Result q = reg({u"query"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"v\\X"_s});
    // typeName maps the stored type back to its REG_ name for the expected line.
    const QString typeName = RegTool::typeName(RegType(type));
    QCOMPARE(q.out, u"\nHKEY_LOCAL_MACHINE\\Software\\T\n    V\\x    %1    %2\n\n"_s.arg(typeName, shown));
}

void TestRegTool::addBadData_data()
{
    QTest::addColumn<QStringList>("options");
    // Each row is data the named type cannot hold.
    QTest::newRow("dword letters") << QStringList{u"/t"_s, u"REG_DWORD"_s, u"/d"_s, u"abc"_s};
    // 4294967296 is 2^32, one more than the largest DWORD (0xFFFFFFFF).
    QTest::newRow("dword too big") << QStringList{u"/t"_s, u"REG_DWORD"_s, u"/d"_s, u"4294967296"_s};
    // Three hex digits cannot form whole bytes.
    QTest::newRow("binary odd") << QStringList{u"/t"_s, u"REG_BINARY"_s, u"/d"_s, u"abc"_s};
    QTest::newRow("binary not hex") << QStringList{u"/t"_s, u"REG_BINARY"_s, u"/d"_s, u"zz"_s};
}

void TestRegTool::addBadData()
{
    QFETCH(QStringList, options);
    const Result r = reg(QStringList{u"add"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"V"_s} + options);
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.startsWith(u"ERROR: Invalid syntax."_s));
    // Bad data is refused before anything is written: not even the key is created.
    QVERIFY(!m_store->keyExists(u"Software\\T"_s));
}

void TestRegTool::addAsksBeforeOverwriting()
{
    // add with only a key creates the key and reports success.
    QCOMPARE(reg({u"add"_s, u"HKLM\\Software\\T"_s}).out, u"The operation completed successfully.\n"_s);
    QVERIFY(m_store->keyExists(u"Software\\T"_s));
    QCOMPARE(reg({u"add"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"A"_s, u"/d"_s, u"1"_s}).code, 0);
    // Value "a" matches the existing "A" regardless of case, so the tool asks first. Declining
    // with "no" still exits 0 and leaves the data untouched.
    m_answers = {u"no"_s};
    const Result no = reg({u"add"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"a"_s, u"/d"_s, u"2"_s});
    QCOMPARE(no.code, 0);
    QCOMPARE(no.out, u"Value a exists, overwrite (Yes/No)? The operation was canceled by the user.\n"_s);
    QCOMPARE(m_store->value(u"Software\\T"_s, u"A"_s)->data, QByteArray("1"));
    // An answer that is neither yes nor no repeats the question. "maybe" therefore costs one
    // prompt, and "y" is taken on the second.
    m_answers = {u"maybe"_s, u"y"_s};
    const Result yes = reg({u"add"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"a"_s, u"/d"_s, u"2"_s});
    QCOMPARE(yes.out, u"Value a exists, overwrite (Yes/No)? Value a exists, overwrite (Yes/No)? "
                      "The operation completed successfully.\n"_s);
    QCOMPARE(m_store->value(u"Software\\T"_s, u"A"_s)->data, QByteArray("2"));
    // No answer at all (the end of the input) is No.
    const Result eof = reg({u"add"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"a"_s, u"/d"_s, u"3"_s});
    // Both queued answers were used above, so the queue is empty and the prompt meets end of
    // input.
    QVERIFY(eof.out.endsWith(u"The operation was canceled by the user.\n"_s));
    QCOMPARE(m_store->value(u"Software\\T"_s, u"A"_s)->data, QByteArray("2"));
    // /f overwrites without asking.
    QCOMPARE(reg({u"add"_s, u"HKLM\\Software\\T"_s, u"/v"_s, u"a"_s, u"/d"_s, u"3"_s, u"/f"_s}).code, 0);
    QCOMPARE(m_store->value(u"Software\\T"_s, u"A"_s)->data, QByteArray("3"));
    // Overwriting through the lower-case name keeps the stored name "A": one value, not two.
    QCOMPARE(m_store->valueNames(u"Software\\T"_s), QStringList({u"A"_s}));
}

void TestRegTool::deleteAsksAndDeletes()
{
    seed();
    // "n" declines: exit code 0 and the key stays.
    m_answers = {u"n"_s};
    const Result no = reg({u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Folders"_s});
    QCOMPARE(no.code, 0);
    QCOMPARE(no.out,
             u"Permanently delete the registry key HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders "
             "(Yes/No)? The operation was canceled by the user.\n"_s);
    QVERIFY(m_store->keyExists(u"Software\\BREVLON\\Murkvane\\Folders"_s));
    m_answers = {u"Yes"_s};
    const Result yes = reg({u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Folders"_s});
    QCOMPARE(yes.out,
             u"Permanently delete the registry key HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders "
             "(Yes/No)? The operation completed successfully.\n"_s);
    // Deleting a key removes its whole subtree, down to Folders\3\Files two levels below it.
    QVERIFY(!m_store->keyExists(u"Software\\BREVLON\\Murkvane\\Folders"_s));
    QVERIFY(!m_store->keyExists(u"Software\\BREVLON\\Murkvane\\Folders\\3\\Files"_s));
    m_answers = {u"y"_s};
    // The value name is matched without regard to case; the prompt echoes the name as typed.
    const Result value =
        reg({u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Files"_s, u"/v"_s, u"D:\\B.TXT"_s});
    QCOMPARE(value.out,
             u"Delete the registry value D:\\B.TXT (Yes/No)? The operation completed successfully.\n"_s);
    QCOMPARE(m_store->valueNames(u"Software\\BREVLON\\Murkvane\\Files"_s),
             QStringList({u"D:\\Photos\\a.jpg"_s}));
    m_answers = {u"y"_s};
    // /va asks a single question covering every value of the key.
    const Result all = reg({u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/va"_s});
    QCOMPARE(all.out,
             u"Delete all values under the registry key HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane "
             "(Yes/No)? The operation completed successfully.\n"_s);
}

void TestRegTool::deleteValuesAndKeys()
{
    seed();
    // /va removes only values; the key and its subkeys Files and Folders stay.
    QCOMPARE(reg({u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/va"_s, u"/f"_s}).code, 0);
    QCOMPARE(m_store->valueNames(u"Software\\BREVLON\\Murkvane"_s), QStringList());
    QCOMPARE(m_store->subKeys(u"Software\\BREVLON\\Murkvane"_s), QStringList({u"Files"_s, u"Folders"_s}));
    // A lower-case name still finds "D:\Photos\a.jpg".
    QCOMPARE(reg({u"delete"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Files"_s, u"/v"_s, u"d:\\photos\\a.jpg"_s,
                  u"/f"_s})
                 .code,
             0);
    QCOMPARE(m_store->valueNames(u"Software\\BREVLON\\Murkvane\\Files"_s), QStringList({u"D:\\b.txt"_s}));
    // Sets and then deletes the default value with /ve; afterwards the store holds no value under
    // the empty name.
    QCOMPARE(reg({u"add"_s, u"HKLM\\Software\\BREVLON"_s, u"/ve"_s, u"/d"_s, u"x"_s, u"/f"_s}).code, 0);
    QCOMPARE(reg({u"delete"_s, u"HKLM\\Software\\BREVLON"_s, u"/ve"_s, u"/f"_s}).code, 0);
    QVERIFY(!m_store->value(u"Software\\BREVLON"_s, QString()));
    // The root itself cannot be deleted; it is refused as an invalid key name with exit code 1.
    const Result root = reg({u"delete"_s, u"HKLM"_s, u"/f"_s});
    QCOMPARE(root.code, 1);
    QVERIFY(root.err.startsWith(u"ERROR: Invalid key name."_s));
    // With /f and no prompt, deleting BREVLON removes the only subkey of Software.
    const Result key = reg({u"delete"_s, u"HKLM\\Software\\BREVLON"_s, u"/f"_s});
    QCOMPARE(key.out, u"The operation completed successfully.\n"_s);
    QCOMPARE(m_store->subKeys(u"Software"_s), QStringList());
}

void TestRegTool::exportFormat()
{
    // Values chosen for escaping and encoding: backslashes and quotes in data and in names, the
    // default value, a DWORD, a long binary, a multi-string and a string holding a line break.
    QVERIFY(m_store->setValue(u"Software\\E"_s, {u"Text"_s, RegType::String, "C:\\dir \"quoted\""}));
    QVERIFY(m_store->setValue(u"Software\\E"_s, {u"D:\\a\"b"_s, RegType::String, {}}));
    QVERIFY(m_store->setValue(u"Software\\E"_s, {QString(), RegType::String, "default"}));
    QVERIFY(m_store->setValue(u"Software\\E"_s, {u"Num"_s, RegType::DWord, QByteArray("\x2A\0\0\0", 4)}));
    // 30 bytes, so the hex line must wrap.
    QVERIFY(m_store->setValue(u"Software\\E"_s, {u"Bin"_s, RegType::Binary, QByteArray(30, '\xAB')}));
    QVERIFY(m_store->setValue(u"Software\\E"_s, {u"Multi"_s, RegType::MultiString, QByteArray("a\0b", 3)}));
    QVERIFY(m_store->setValue(u"Software\\E"_s, {u"Lines"_s, RegType::String, "1\n2"}));
    // An empty subkey still gets a section of its own.
    QVERIFY(m_store->createKey(u"Software\\E\\Sub"_s));
    const QString file = m_dir->path() + u"/e.reg"_s;
    const Result r = reg({u"export"_s, u"HKLM\\Software\\E"_s, file});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"The operation completed successfully.\n"_s);
    const QByteArray bytes = TestMachine::readFile(file);
    // The file begins with the UTF-16 little-endian byte order mark FF FE, followed by "Win" of
    // the header in UTF-16LE.
    QVERIFY(bytes.startsWith("\xFF\xFEW\0i\0n\0"));
    const QString text = RegFile::decodeRegFile(bytes);
    // Inside quotes, backslash and double quote are escaped with a backslash. The default value is
    // written as @, and a DWORD as eight lower-case hex digits. The binary line wraps after 23
    // bytes with a trailing backslash, and the remaining 7 follow on a line indented by two spaces
    // (23 + 7 = 30). The multi-string becomes hex(7) in UTF-16LE, with a NUL after each string and
    // one more at the end. A REG_SZ holding a line break is written as hex(1): UTF-16LE "1", LF,
    // "2" and a terminating NUL. Lines end in CRLF, and each section ends with an empty line.
    QCOMPARE(text, u"Windows Registry Editor Version 5.00\r\n"
                   "\r\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\E]\r\n"
                   "\"Text\"=\"C:\\\\dir \\\"quoted\\\"\"\r\n"
                   "\"D:\\\\a\\\"b\"=\"\"\r\n"
                   "@=\"default\"\r\n"
                   "\"Num\"=dword:0000002a\r\n"
                   "\"Bin\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\r\n"
                   "  ab,ab,ab,ab,ab,ab,ab\r\n"
                   "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                   "\"Lines\"=hex(1):31,00,0a,00,32,00,00,00\r\n"
                   "\r\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\E\\Sub]\r\n"
                   "\r\n"_s);
    // An existing file is replaced only when the user says so (or /y).
    m_answers = {u"n"_s};
    // The new value makes a later export differ, so an unwanted overwrite would show in the bytes.
    QVERIFY(m_store->setValue(u"Software\\E"_s, {u"More"_s, RegType::String, "x"}));
    const Result keep = reg({u"export"_s, u"HKLM\\Software\\E"_s, file});
    QCOMPARE(
        keep.out,
        u"File %1 already exists. Overwrite (Yes/No)? The operation was canceled by the user.\n"_s.arg(file));
    // Declining leaves the old file byte for byte.
    QCOMPARE(TestMachine::readFile(file), bytes);
    // /y replaces the file without asking, and the new value appears.
    QCOMPARE(reg({u"export"_s, u"HKLM\\Software\\E"_s, file, u"/y"_s}).code, 0);
    QVERIFY(RegFile::decodeRegFile(TestMachine::readFile(file)).contains(u"\"More\"=\"x\""_s));
}

void TestRegTool::exportImportRoundTrip()
{
    seed();
    const QString app = u"Software\\BREVLON\\Murkvane"_s;
    // The round trip covers binary, DWORD, QWORD, an expand string with a non-ASCII letter, a
    // multi-string and CRLF inside a string. It also covers quotes and backslashes in a name and
    // in data, 1000 bytes, empty binary, a Greek name, the default value and REG_NONE carrying
    // data.
    QVERIFY(m_store->setValue(
        app, {u"SecretLastChange"_s, RegType::Binary, QByteArray::fromHex("001a696b0e5ff0d4")}));
    QVERIFY(m_store->setValue(app, {u"Number"_s, RegType::DWord, QByteArray("\x01\x02\x03\x04", 4)}));
    QVERIFY(
        m_store->setValue(app, {u"Q"_s, RegType::QWord, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}));
    QVERIFY(m_store->setValue(app, {u"Ex"_s, RegType::ExpandString, "%PATH%;ä"}));
    // "one\0two\0" is 8 bytes; chopped(1) drops the trailing NUL, so 7 bytes are stored.
    QVERIFY(
        m_store->setValue(app, {u"Multi"_s, RegType::MultiString, QByteArray("one\0two\0", 8).chopped(1)}));
    QVERIFY(m_store->setValue(app, {u"Lines"_s, RegType::String, "a\r\nb"}));
    QVERIFY(m_store->setValue(app, {u"Quote \"and\\ back"_s, RegType::String, "\"\\\\"}));
    QVERIFY(m_store->setValue(app, {u"Big"_s, RegType::Binary, QByteArray(1000, '\x5A')}));
    QVERIFY(m_store->setValue(app, {u"Empty bin"_s, RegType::Binary, QByteArray()}));
    QVERIFY(m_store->setValue(app, {u"Greek ΣΑΣ"_s, RegType::String, "ς"}));
    QVERIFY(m_store->setValue(app, {QString(), RegType::String, "default"}));
    QVERIFY(m_store->setValue(app, {u"None"_s, RegType::None, QByteArray("\x01", 1)}));
    const QString file = m_dir->path() + u"/round.reg"_s;
    // Exports from BREVLON, one level above the app key, so the file also carries the parent
    // section.
    QCOMPARE(reg({u"export"_s, u"HKLM\\Software\\BREVLON"_s, file}).code, 0);
    const QString before = reg({u"query"_s, u"HKLM\\Software\\BREVLON"_s, u"/s"_s}).out;

    // Into a fresh registry: the same records, the same order, the same text.
    m_store.reset();
    QString error;
    m_store = platform::SqliteRegistryStore::open(m_dir->path() + u"/second.db"_s, &error);
    QVERIFY2(m_store, qPrintable(error));
    const Result imported = reg({u"import"_s, file});
    QCOMPARE(imported.code, 0);
    QCOMPARE(imported.out, u"The operation completed successfully.\n"_s);
    // The imported tree must query identically, including the order of values and keys.
    QCOMPARE(reg({u"query"_s, u"HKLM\\Software\\BREVLON"_s, u"/s"_s}).out, before);
    const auto values = m_store->values(app);
    // 14 is the 2 values seed() put on the app key plus the 12 added above.
    QCOMPARE(values.size(), 14);
    for (const RegValue& v : values) {
        QVERIFY(!v.name.isNull() || v.name.isEmpty());
        // Multi comes back as 7 bytes, with no trailing NUL added.
        if (v.name == u"Multi"_s)
            QCOMPARE(v.data, QByteArray("one\0two", 7));
        if (v.name == u"Lines"_s)
            QCOMPARE(v.data, QByteArray("a\r\nb"));
        if (v.name == u"Big"_s)
            QCOMPARE(v.data, QByteArray(1000, '\x5A'));
        if (v.name == u"Q"_s)
            QCOMPARE(v.type, RegType::QWord);
        if (v.name == u"None"_s)
            QCOMPARE(v.type, RegType::None);
    }
    // Importing again changes nothing.
    QCOMPARE(reg({u"import"_s, file}).code, 0);
    QCOMPARE(reg({u"query"_s, u"HKLM\\Software\\BREVLON"_s, u"/s"_s}).out, before);
    // And exporting again gives the same bytes.
    const QString again = m_dir->path() + u"/again.reg"_s;
    QCOMPARE(reg({u"export"_s, u"HKLM\\Software\\BREVLON"_s, again}).code, 0);
    // Identical bytes show that export is deterministic and that import keeps everything export
    // writes.
    QCOMPARE(TestMachine::readFile(again), TestMachine::readFile(file));
}

void TestRegTool::importUtf8AndRegedit4()
{
    const QString utf8 = m_dir->path() + u"/utf8.reg"_s;
    // UTF-8 with a byte order mark, LF line endings, a comment line, spaces around "=", a hex list
    // continued by backslash onto an indented line, and a section using the short root HKLM.
    TestMachine::writeFile(utf8, "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                                 "; a comment\n"
                                 "[HKEY_LOCAL_MACHINE\\Software\\U]\n"
                                 "\"Gr\xC3\xBC\xC3\x9F"
                                 "e\" = \"Stra\xC3\x9F"
                                 "e\"\n"
                                 "\"Hex\"=hex:01,\\\n   02,03\n"
                                 "\"D\"=dword:ffffffff\n"
                                 "[HKLM\\Software\\U\\Sub]\n"
                                 "@=\"x\"\n");
    const Result r = reg({u"import"_s, utf8});
    QCOMPARE(r.code, 0);
    // The name is written as "Grüße" and looked up as "GRÜSSE". The test expects this lookup to
    // succeed, so name matching folds ß to SS as well as ignoring case.
    QCOMPARE(QString::fromUtf8(m_store->value(u"Software\\U"_s, u"GRÜSSE"_s)->data), u"Straße"_s);
    // The continued hex list joins into 01 02 03.
    QCOMPARE(m_store->value(u"Software\\U"_s, u"Hex"_s)->data, QByteArray("\x01\x02\x03"));
    QCOMPARE(m_store->value(u"Software\\U"_s, u"D"_s)->data, QByteArray("\xFF\xFF\xFF\xFF"));
    // @ sets the default value, read back under the empty name.
    QCOMPARE(m_store->value(u"Software\\U\\Sub"_s, QString())->data, QByteArray("x"));
    // UTF-16 without its mark, and the old header.
    const QString old = m_dir->path() + u"/old.reg"_s;
    QString text = u"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Old]\r\n\"A\"=\"1\"\r\n"_s;
    QByteArray utf16;
    // Writes each UTF-16 code unit as its low byte, then its high byte: UTF-16LE with no byte
    // order mark.
    for (QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    TestMachine::writeFile(old, utf16);
    QCOMPARE(reg({u"import"_s, old}).code, 0);
    // REGEDIT4 is accepted as the header, and "a" finds "A".
    QCOMPARE(m_store->value(u"Software\\Old"_s, u"a"_s)->data, QByteArray("1"));
}

void TestRegTool::importDeletes()
{
    seed();
    const QString file = m_dir->path() + u"/del.reg"_s;
    // [-key] deletes a key and its subtree, and values listed under such a section are not
    // written. "name"=- deletes a value. Deleting a value or key that does not exist is not an
    // error.
    TestMachine::writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[-HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Folders]\r\n"
                                 "\"ignored\"=\"because the key is deleted\"\r\n\r\n"
                                 "[HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Files]\r\n"
                                 "\"D:\\\\b.txt\"=-\r\n"
                                 "\"never there\"=-\r\n"
                                 "[-HKEY_LOCAL_MACHINE\\Software\\Never]\r\n");
    const Result r = reg({u"import"_s, file});
    QCOMPARE(r.code, 0);
    // The "ignored" value did not recreate Folders.
    QVERIFY(!m_store->keyExists(u"Software\\BREVLON\\Murkvane\\Folders"_s));
    QCOMPARE(m_store->valueNames(u"Software\\BREVLON\\Murkvane\\Files"_s),
             QStringList({u"D:\\Photos\\a.jpg"_s}));
}

void TestRegTool::importRefusesBadScripts_data()
{
    // Each row is a file that must be refused as a whole, leaving the store empty.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no header") << QByteArray("[HKEY_LOCAL_MACHINE\\Software\\X]\r\n\"a\"=\"b\"\r\n");
    // An explicit length of 16, because the bytes include NUL, which would otherwise end the
    // literal early.
    QTest::newRow("binary garbage") << QByteArray("\x00\x01\x02\xFF\xFE\x7F garbage", 16);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other root") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n");
    QTest::newRow("open bracket") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\X\r\n");
    QTest::newRow("open quote") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Software\\X]\r\n\"a=\"b\r\n");
    QTest::newRow("bad dword") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Software\\X]\r\n\"a\"=dword:xyz\r\n");
    QTest::newRow("bad hex") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Software\\X]\r\n\"a\"=hex:1,2g\r\n");
    QTest::newRow("unknown data") << QByteArray(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Software\\X]\r\n\"a\"=str:x\r\n");
}

void TestRegTool::importRefusesBadScripts()
{
    QFETCH(QByteArray, content);
    const QString file = m_dir->path() + u"/bad.reg"_s;
    // A good first part does not half-happen when a later line is bad.
    TestMachine::writeFile(file, content);
    const Result r = reg({u"import"_s, file});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(u"ERROR: "_s), qPrintable(r.err));
    // Nothing was imported: the root still has no subkeys.
    QCOMPARE(m_store->subKeys(QString()), QStringList());
    // A path that does not exist gives the file-opening error instead of a parse error.
    const Result missing = reg({u"import"_s, m_dir->path() + u"/missing.reg"_s});
    QCOMPARE(missing.code, 1);
    QCOMPARE(missing.err, u"ERROR: Error opening the file. There may be a disk or file system error.\n"_s);
}

void TestRegTool::importCommentEndingInBackslash()
{
    const QString file = m_dir->path() + u"/comment.reg"_s;
    // The comment line ends in a backslash. It must not continue onto the next line, or the
    // "After" value would be swallowed.
    TestMachine::writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKLM\\Software\\C]\r\n"
                                 "; the vault of C:\\\r\n"
                                 "\"After\"=\"kept\"\r\n");
    QCOMPARE(reg({u"import"_s, file}).code, 0);
    QCOMPARE(m_store->value(u"Software\\C"_s, u"After"_s)->data, QByteArray("kept"));
}

void TestRegTool::namesWithLineBreaksSurvive()
{
    // Host file names may hold line breaks, and the item store names values after paths.
    const QString key = u"Software\\BREVLON\\Murkvane\\Files"_s;
    // Names holding LF, CRLF and a lone CR, plus one holding a literal backslash followed by n,
    // which must stay distinct from a real line break through escaping and unescaping.
    const QStringList names = {u"D:\\a\nb.txt"_s, u"D:\\c\r\nd"_s, u"D:\\e\r"_s, u"D:\\back\\n"_s};
    for (const QString& name : names)
        QVERIFY(m_store->setValue(key, {name, RegType::String, name.toUtf8()}));
    const QString file = m_dir->path() + u"/lines.reg"_s;
    QCOMPARE(reg({u"export"_s, u"HKLM\\Software"_s, file}).code, 0);
    // Removes the whole tree, so the import has to recreate it from the file alone.
    QVERIFY(m_store->deleteKey(u"Software"_s));
    const Result r = reg({u"import"_s, file});
    QCOMPARE(r.code, 0);
    // Names survive in their original order, and so does the data below.
    QCOMPARE(m_store->valueNames(key), names);
    for (const QString& name : names)
        QCOMPARE(m_store->value(key, name)->data, name.toUtf8());

    // A key name cannot carry an escape in its section line: such a key is refused, not mangled.
    QVERIFY(m_store->createKey(u"Software\\Bad\nKey"_s));
    const Result bad = reg({u"export"_s, u"HKLM\\Software"_s, m_dir->path() + u"/bad.reg"_s});
    QCOMPARE(bad.code, 1);
    // The expected message shows the key with a space where its line break is, and the export
    // fails with exit code 1.
    QVERIFY2(bad.err.startsWith(u"ERROR: The key HKEY_LOCAL_MACHINE\\Software\\Bad Key has a line break"_s),
             qPrintable(bad.err));
    // No partial file is left behind.
    QVERIFY(!QFileInfo::exists(m_dir->path() + u"/bad.reg"_s));
}

void TestRegTool::importRegedit4IsAnsi()
{
    const QString file = m_dir->path() + u"/ansi.reg"_s;
    // A REGEDIT4 file is read as 8-bit text, not UTF-8. The bytes FC, DF and 80 do not form valid
    // UTF-8 here, and the test expects them as ü, ß and €.
    TestMachine::writeFile(file, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Old]\r\n"
                                 "\"Gr\xFC\xDF\"=\"\x80 5\"\r\n");
    QCOMPARE(reg({u"import"_s, file}).code, 0);
    // After decoding, the data is stored as UTF-8.
    QCOMPARE(QString::fromUtf8(m_store->value(u"Software\\Old"_s, u"Grüß"_s)->data), u"€ 5"_s);
}

void TestRegTool::windowsLimits_data()
{
    // Paths here are relative to HKLM; the slot prepends the root.
    QTest::addColumn<QString>("path"); // below HKLM
    QTest::addColumn<bool>("valid");
    // A single key name of 255 characters is allowed; 256 is not.
    QTest::newRow("name of 255") << QString(255, u'k') << true;
    QTest::newRow("name of 256") << QString(256, u'k') << false;
    // 512 parts, k\k\...\k, is the deepest key allowed; 513 parts is refused.
    QTest::newRow("512 levels") << repeated(u"k"_s, 512, u"\\"_s) << true;
    QTest::newRow("513 levels") << repeated(u"k"_s, 513, u"\\"_s) << false;
    // 30000 levels, about 60000 characters with separators, must be refused just like 513.
    QTest::newRow("60 KB of levels") << repeated(u"k"_s, 30000, u"\\"_s) << false;
}

void TestRegTool::windowsLimits()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    const QString key = u"HKLM\\"_s + path;
    // /f, so no prompt is needed whatever happens.
    const Result added = reg({u"add"_s, key, u"/v"_s, u"V"_s, u"/d"_s, u"1"_s, u"/f"_s});
    QCOMPARE(added.code, valid ? 0 : 1);
    // An invalid key must not be created at all.
    QCOMPARE(m_store->keyExists(path), valid);
    if (!valid)
        QCOMPARE(added.err, u"ERROR: Invalid key name.\nType \"REG ADD /?\" for usage.\n"_s);
    // query /s on the key succeeds only if it was created.
    QCOMPARE(reg({u"query"_s, key, u"/s"_s}).code, valid ? 0 : 1);

    const QString file = m_dir->path() + u"/deep.reg"_s;
    // The file first creates Software\Mark, then the tested key. For an invalid path the whole
    // import fails, so Mark must be absent too, even though its line comes first.
    TestMachine::writeFile(file, (u"Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\Software\\Mark]\r\n"
                                  "[HKLM\\"_s +
                                  path + u"]\r\n\"W\"=\"2\"\r\n"_s)
                                     .toUtf8());
    const Result imported = reg({u"import"_s, file});
    QCOMPARE(imported.code, valid ? 0 : 1);
    QCOMPARE(m_store->keyExists(u"Software\\Mark"_s), valid);
    if (valid) {
        QCOMPARE(reg({u"export"_s, key, m_dir->path() + u"/out.reg"_s}).code, 0);
        // section(u'\\', 0, 0) is the first part of the path: "k" for the level rows, the whole
        // long name for the others. Deleting it with /f checks that the deepest valid tree can
        // also be removed from its top.
        QCOMPARE(reg({u"delete"_s, u"HKLM\\"_s + path.section(u'\\', 0, 0), u"/f"_s}).code, 0);
    }
}

void TestRegTool::treeDeeperThanWindowsAllows()
{
    // Made by other means than the tool: it is walked down to the limit, and the tool says so.
    const QString deep = u"Software\\"_s + repeated(u"k"_s, 600, u"\\"_s);
    QVERIFY(m_store->setValue(deep, {u"V"_s, RegType::String, "x"}));
    // /s walks down to the limit and prints what it reached. It then reports the deeper key on the
    // error sink and exits 1.
    const Result query = reg({u"query"_s, u"HKLM\\Software"_s, u"/s"_s});
    QCOMPARE(query.code, 1);
    QVERIFY2(query.err.startsWith(u"ERROR: The key HKEY_LOCAL_MACHINE\\Software\\k\\k"_s),
             qPrintable(query.err));
    QVERIFY(query.err.endsWith(u"is more than 512 levels deep.\n"_s));
    QVERIFY(query.out.contains(u"HKEY_LOCAL_MACHINE\\"_s + u"Software\\"_s + repeated(u"k"_s, 511, u"\\"_s) +
                               u'\n'));
    // The value V sits beyond the limit at 601 levels, so the search finds 0 matches and exits 1.
    const Result search = reg({u"query"_s, u"HKLM\\Software"_s, u"/v"_s, u"V"_s, u"/s"_s});
    QCOMPARE(search.code, 1);
    QVERIFY(search.out.endsWith(u"End of search: 0 match(es) found.\n"_s));
    const QString file = m_dir->path() + u"/deep.reg"_s;
    // Export refuses the whole tree rather than write a truncated file, and no file exists
    // afterwards.
    const Result exported = reg({u"export"_s, u"HKLM\\Software"_s, file});
    QCOMPARE(exported.code, 1);
    QVERIFY(exported.err.contains(u"levels deep and cannot be exported."_s));
    QVERIFY(!QFileInfo::exists(file));
}

void TestRegTool::importIsAllOrNothing()
{
    seed();
    const QString before = reg({u"query"_s, u"HKLM\\Software"_s, u"/s"_s}).out;
    const QString file = m_dir->path() + u"/half.reg"_s;
    // The script deletes Folders, changes LockCount and adds Software\New with a value. It then
    // reaches Software\New\Fails, whose writes fail through FailingStore.
    TestMachine::writeFile(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[-HKLM\\Software\\BREVLON\\Murkvane\\Folders]\r\n"
                                 "[HKLM\\Software\\BREVLON\\Murkvane]\r\n\"LockCount\"=\"1\"\r\n"
                                 "[HKLM\\Software\\New]\r\n\"A\"=\"1\"\r\n"
                                 "[HKLM\\Software\\New\\Fails]\r\n\"B\"=\"2\"\r\n");
    const auto real = m_store;
    // Swaps the store that reg() hands to the tool, and restores it right after, so the checks
    // below read through the real store.
    m_store = std::make_shared<FailingStore>(real);
    const Result r = reg({u"import"_s, file});
    m_store = real;
    QCOMPARE(r.code, 1);
    // The text after the colon comes from FailingStore::lastErrorText.
    QCOMPARE(r.err, u"ERROR: Error accessing the registry: disk full\n"_s);
    // The whole tree is unchanged: Folders is still there and LockCount is still 41.
    QCOMPARE(reg({u"query"_s, u"HKLM\\Software"_s, u"/s"_s}).out, before);
    // Software\New was written before the failing key, yet it is gone too.
    QVERIFY(!m_store->keyExists(u"Software\\New"_s));
}

void TestRegTool::exportOfSecretsIsOwnerOnly()
{
    seed();
    const QString app = u"Software\\BREVLON\\Murkvane"_s;
    const QString plain = m_dir->path() + u"/plain.reg"_s;
    // Without the extra value, the export is readable by others.
    QCOMPARE(reg({u"export"_s, u"HKLM\\"_s + app, plain}).code, 0);
    QVERIFY(QFileInfo(plain).permissions() & QFileDevice::ReadOther);
    // After the value named Private128 is added, an export of a tree holding it is expected to be
    // owner-only.
    QVERIFY(m_store->setValue(app, {u"Private128"_s, RegType::String, "secret-in-its-encoding"}));
    const QString secret = m_dir->path() + u"/secret.reg"_s;
    TestMachine::writeFile(secret, "old"); // an existing file's mode does not carry over
    // The existing file is made readable by group and others, so an export that merely rewrote it
    // in place would keep those bits.
    QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QCOMPARE(reg({u"export"_s, u"HKLM\\Software"_s, secret, u"/y"_s}).code, 0);
    // QFileDevice's User flags describe the current user and mirror the owner bits for a file the
    // test created, so they are masked out. What remains must be owner read and write, and nothing
    // else.
    QCOMPARE(QFileInfo(secret).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestRegTool::toolOnMachineWithoutRecords()
{
    // A query on a machine that has no records yet finds nothing and creates nothing.
    const QString machine = m_dir->path() + u"/fresh"_s;
    // Builds its own Io without readLine, since none of these commands prompt: the deletes use /f,
    // and the add creates a new value.
    Result r;
    RegTool::Io io;
    io.out = [&](const QString& t) { r.out += t; };
    io.err = [&](const QString& t) { r.err += t; };
    // machineOpener opens the registry of the given machine directory, which does not exist yet.
    RegTool tool(RegTool::machineOpener(machine), io);
    // Query, export and both deletes on a machine without records each fail with 1.
    QCOMPARE(tool.run({u"query"_s, u"HKLM\\Software"_s}), 1);
    QCOMPARE(tool.run({u"export"_s, u"HKLM\\Software"_s, m_dir->path() + u"/x.reg"_s}), 1);
    QCOMPARE(tool.run({u"delete"_s, u"HKLM\\Software\\BREVLON"_s, u"/f"_s}), 1);
    QCOMPARE(tool.run({u"delete"_s, u"HKLM\\Software"_s, u"/v"_s, u"A"_s, u"/f"_s}), 1);
    // None of those commands created the machine directory.
    QVERIFY(!QFileInfo::exists(machine));
    // The first add creates the registry file, at the path Platform::registryFile gives for that
    // machine.
    QCOMPARE(tool.run({u"add"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/v"_s, u"A"_s, u"/d"_s, u"1"_s}),
             0);
    QVERIFY(QFileInfo::exists(platform::Platform::registryFile(machine)));
    // A later query from the same tool object sees the value just added.
    QCOMPARE(tool.run({u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/v"_s, u"A"_s}), 0);
}

void TestRegTool::programRunsAsProcess()
{
    // Skipped when the separate program binary is not found.
    if (RegProcess::program().isEmpty() || !QFileInfo::exists(RegProcess::program()))
        QSKIP("murkvane-reg is not built beside the program (MURKVANE_TEST_PROGRAM_DIR)");
    const QString machine = m_dir->path() + u"/machine"_s;
    // Runs the built program against a machine directory. The value name holds a non-ASCII letter,
    // checking that it survives the command line and the output encoding.
    RegProcess r = RegProcess::run(machine, {u"add"_s, u"HKLM\\Software\\BREVLON\\Murkvane\\Files"_s, u"/v"_s,
                                             u"D:\\Fotos\\ü.jpg"_s, u"/d"_s, u"D:\\BRVLNFLDRHD\\1.db"_s});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, u"The operation completed successfully.\n"_s);
    r = RegProcess::run(machine, {u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s, u"/s"_s});
    QCOMPARE(r.exitCode, 0);
    // With /s, a key with no values still gets its own block ending in a blank line before its
    // subkey.
    QCOMPARE(r.out, u"\nHKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\n\n"
                    "HKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\\Files\n"
                    "    D:\\Fotos\\ü.jpg    REG_SZ    D:\\BRVLNFLDRHD\\1.db\n\n"_s);
    // The question comes on standard output and the answer from standard input.
    r = RegProcess::run(machine, {u"delete"_s, u"HKLM\\Software\\BREVLON"_s}, "n\n");
    // Declining on standard input still exits 0.
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.endsWith(u"(Yes/No)? The operation was canceled by the user.\n"_s));
    r = RegProcess::run(machine, {u"delete"_s, u"HKLM\\Software\\BREVLON"_s});
    // With no input at all, the answer is No.
    QVERIFY(r.out.endsWith(u"The operation was canceled by the user.\n"_s)); // no input: No
    r = RegProcess::run(machine, {u"delete"_s, u"HKLM\\Software\\BREVLON"_s}, "y\n");
    QCOMPARE(r.exitCode, 0);
    r = RegProcess::run(machine, {u"query"_s, u"HKLM\\Software\\BREVLON"_s});
    // After "y", BREVLON and its subtree are gone, so a query exits 1.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, u"ERROR: The system was unable to find the specified registry key or value.\n"_s);
    // /? prints the usage and exits 0.
    r = RegProcess::run(machine, {u"/?"_s});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(u"REG Operation [Parameter List]"_s));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRegTool)
#include "tst_regtool.moc"
