// The item store: loading the registry records into rows and counters, and the rows'
// model (store/ItemModel) checked with QAbstractItemModelTester.

#include "store/ItemModel.h"
#include "store/ItemStore.h"
#include "support/FaultyRegistryStore.h"
#include "support/TestMachine.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;
using store::ItemRow;
using store::ItemStore;

// Each test starts from a fresh TestMachine made in init and released in cleanup. No registry
// state carries over from one test to the next.
class TestItemStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void emptyStore();
    void missingAppKey();
    void counters_data();
    void counters();
    void unreadableRecords_data();
    void unreadableRecords();
    void lockedAndUnlockedFileRows();
    void lockedDriveRowAndItsRecordKey();
    void samePathAsFileAndFolderGivesTwoRowsFileFirst();
    void rowsKeepCreationOrder();
    void allRowsChecked();
    void rowTextsInTheLanguageOfTheRun();
    void loadLeavesRegistryAtLastKey();
    void namesMatchWithoutCase();
    void keyPaths();
    void modelPassesTester();
    void modelEdits();

private:
    std::unique_ptr<TestMachine> m_machine;
    // This is the app's own registry object. load() moves it, and loadLeavesRegistryAtLastKey
    // checks where it ends up.
    platform::Registry& reg() { return *m_machine->state().AppRegistry; }
    QString app() { return m_machine->state().AppKeyPath(); }
    // Writes one string value under the app key, or under a subkey of it, creating the key if
    // needed. It goes through a separate Registry on the same store, so the position of reg() is
    // not moved.
    void write(const QString& sub, const QString& name, const QString& data);
    store::LoadedStore load();
};

void TestItemStore::init()
{
    m_machine = std::make_unique<TestMachine>();
    QVERIFY(m_machine->state().AppRegistry);
    // Every expected key path below is built on this backslash-led app path.
    QCOMPARE(app(), u"\\Software\\BREVLON\\Murkvane"_s);
}

void TestItemStore::cleanup()
{
    m_machine.reset();
}

void TestItemStore::write(const QString& sub, const QString& name, const QString& data)
{
    platform::Registry r(m_machine->state().platform->registry);
    QVERIFY(r.openKey(sub.isEmpty() ? app() : app() + u'\\' + sub, true));
    QVERIFY(r.writeString(name, data));
}

// As the main window does: the registry object stands at AppKeyPath.
store::LoadedStore TestItemStore::load()
{
    // The second argument lets openKey create the app key when it is missing.
    reg().openKey(app(), true);
    return ItemStore::load(reg(), app());
}

// With no keys at all, load gives no rows, and both counters start at 1.
void TestItemStore::emptyStore()
{
    const auto loaded = load();
    QVERIFY(loaded.rows.isEmpty());
    QCOMPARE(loaded.lockCounter, 1);
    QCOMPARE(loaded.dirCounter, 1);
    // Empty keys give no rows either.
    QVERIFY(reg().createKey(app() + u"\\Files"_s));
    QVERIFY(reg().createKey(app() + u"\\Folders"_s));
    QVERIFY(load().rows.isEmpty());
}

void TestItemStore::missingAppKey()
{
    // The whole Software tree is deleted and the key closed. Loading from the vanished path gives
    // the same defaults as an empty store.
    QVERIFY(reg().deleteKey(u"\\Software"_s));
    reg().closeKey();
    // The registry object stands where the key was; nothing there.
    const auto loaded = ItemStore::load(reg(), app());
    QVERIFY(loaded.rows.isEmpty());
    QCOMPARE(loaded.lockCounter, 1);
    QCOMPARE(loaded.dirCounter, 1);
}

// The rows of this table show how the counter text is read. Text that is not a whole number falls
// back to 1: letters, empty, a decimal point or trailing letters. "0" stays 0, and values up to
// CounterLimit are kept. Values above the limit, negatives, or values outside 64 bits are clamped
// to the qint64 bounds and reported in the problem text.
void TestItemStore::counters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("reported"); // out of range: told, never counted on from
    QTest::newRow("41") << u"41"_s << qint64(41) << false;
    QTest::newRow("abc") << u"abc"_s << qint64(1) << false;
    QTest::newRow("empty") << QString() << qint64(1) << false;
    QTest::newRow("1") << u"1"_s << qint64(1) << false;
    QTest::newRow("0") << u"0"_s << qint64(0) << false;
    QTest::newRow("the limit") << QString::number(ItemStore::CounterLimit) << ItemStore::CounterLimit
                               << false;
    QTest::newRow("past the limit") << QString::number(ItemStore::CounterLimit + 1)
                                    << ItemStore::CounterLimit + 1 << true;
    QTest::newRow("64-bit limit") << u"9223372036854775807"_s << qint64(9223372036854775807LL) << true;
    QTest::newRow("negative") << u"-5"_s << qint64(-5) << true;
    QTest::newRow("beyond 64 bits") << u"9223372036854775808"_s << std::numeric_limits<qint64>::max() << true;
    QTest::newRow("below 64 bits") << u"-99999999999999999999"_s << std::numeric_limits<qint64>::min()
                                   << true;
    QTest::newRow("decimal point") << u"4.5"_s << qint64(1) << false;
    QTest::newRow("digits then letters") << u"12ab"_s << qint64(1) << false;
}

// The same text goes into both counters, and both come back equal. counterFromText gives the same
// value on its own. When a value is reported, the problem text names LockCount and quotes the
// offending text.
void TestItemStore::counters()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(bool, reported);
    write(QString(), u"LockCount"_s, text);
    write(QString(), u"DirCount"_s, text);
    const auto loaded = load();
    QCOMPARE(loaded.lockCounter, value);
    QCOMPARE(loaded.dirCounter, value);
    QCOMPARE(ItemStore::counterFromText(text), value);
    QCOMPARE(!loaded.problem.isEmpty(), reported);
    if (reported)
        QVERIFY2(loaded.problem.contains(u"LockCount"_s) && loaded.problem.contains(text),
                 qPrintable(loaded.problem));
}

// Each row lists the names whose reads fail. "everything" also fails the app key itself, so no row
// can be read.
void TestItemStore::unreadableRecords_data()
{
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<QStringList>("rows"); // what could still be read
    QTest::newRow("Files") << QStringList{u"Files"_s} << QStringList{u"D:\\b"_s};
    QTest::newRow("Folders") << QStringList{u"Folders"_s} << QStringList{u"D:\\a"_s};
    QTest::newRow("LockCount") << QStringList{u"LockCount"_s} << QStringList{u"D:\\a"_s, u"D:\\b"_s};
    QTest::newRow("everything") << QStringList{u"Murkvane"_s, u"Files"_s, u"Folders"_s} << QStringList();
}

// A record that could not be read is told apart from a missing one: the rows hold what was read,
// and the problem says what was not.
void TestItemStore::unreadableRecords()
{
    QFETCH(QStringList, unreadable);
    QFETCH(QStringList, rows);
    // The setup is an unlocked file D:\a, a folder D:\b with record 3, and LockCount 12. A failed
    // Files read drops only D:\a, while a failed LockCount read keeps both rows. In every case the
    // problem is exactly the injected error.
    write(u"Files"_s, u"D:\\a"_s, QString());
    write(u"Folders"_s, u"D:\\b"_s, u"3"_s);
    write(QString(), u"LockCount"_s, u"12"_s);
    // install puts the failing store into the machine's state, so the following load reads through
    // it.
    FaultyRegistryStore::install(m_machine->state())->failReadsOf(unreadable);
    const auto loaded = load();
    QCOMPARE(loaded.problem, FaultyRegistryStore::InjectedError);
    QStringList paths;
    for (const ItemRow& row : loaded.rows)
        paths.append(row.path);
    QCOMPARE(paths, rows);
}

// A file value that names a vault file makes the row LOCKED, and an empty value makes it Unlocked.
// Both are of kind File.
void TestItemStore::lockedAndUnlockedFileRows()
{
    write(u"Files"_s, u"D:\\Photos\\a.jpg"_s, u"D:\\BRVLNFLDRHD\\5.db"_s);
    write(u"Files"_s, u"D:\\b.txt"_s, QString());
    const auto loaded = load();
    QCOMPARE(loaded.rows.size(), 2);
    QCOMPARE(loaded.rows[0].path, u"D:\\Photos\\a.jpg"_s);
    QCOMPARE(loaded.rows[0].status, u"LOCKED"_s);
    QCOMPARE(loaded.rows[0].kind, u"File"_s);
    QVERIFY(store::isLocked(loaded.rows[0]));
    QVERIFY(!store::isUnlocked(loaded.rows[0]));
    QVERIFY(!store::isFolder(loaded.rows[0]));
    QCOMPARE(loaded.rows[1].path, u"D:\\b.txt"_s);
    QCOMPARE(loaded.rows[1].status, u"Unlocked"_s);
    QVERIFY(store::isUnlocked(loaded.rows[1]));
}

// Locked drive E: has record 3. The subkeys under Folders\3 and the DiskCheck entry are not turned
// into rows. Only the drive itself is listed, and no row is named "3" or starts with "E:\".
void TestItemStore::lockedDriveRowAndItsRecordKey()
{
    write(u"Folders"_s, u"E:"_s, u"3"_s);
    write(u"Folders\\3\\Folders"_s, u"E:\\Music\\"_s, QString());
    write(u"Folders\\3\\Files"_s, u"E:\\a.txt"_s, u"E:\\BRVLNFLDRHD\\6.db"_s);
    write(u"DiskCheck"_s, u"E:"_s, u"FFFF0000"_s);
    const auto loaded = load();
    QCOMPARE(loaded.rows.size(), 1);
    QCOMPARE(loaded.rows[0].path, u"E:"_s);
    QCOMPARE(loaded.rows[0].status, u"LOCKED"_s);
    QCOMPARE(loaded.rows[0].kind, u"Folder"_s);
    QVERIFY(store::isFolder(loaded.rows[0]));
    for (const ItemRow& row : loaded.rows)
        QVERIFY(row.path != u"3"_s && !row.path.startsWith(u"E:\\"_s));
}

// The same path in both keys gives two separate rows, not a merged one, and each keeps its own
// status.
void TestItemStore::samePathAsFileAndFolderGivesTwoRowsFileFirst()
{
    // Written folder first: the order of the rows is still files, then folders.
    write(u"Folders"_s, u"D:\\same"_s, QString());
    write(u"Files"_s, u"D:\\same"_s, u"D:\\BRVLNFLDRHD\\1.db"_s);
    const auto loaded = load();
    QCOMPARE(loaded.rows.size(), 2);
    QCOMPARE(loaded.rows[0].path, u"D:\\same"_s);
    QCOMPARE(loaded.rows[0].kind, u"File"_s);
    QCOMPARE(loaded.rows[0].status, u"LOCKED"_s);
    QCOMPARE(loaded.rows[1].path, u"D:\\same"_s);
    QCOMPARE(loaded.rows[1].kind, u"Folder"_s);
    QCOMPARE(loaded.rows[1].status, u"Unlocked"_s);
}

// Rows follow the order the values were written within each key, not sorted order. A UNC path is
// kept as it is, and all files come before all folders.
void TestItemStore::rowsKeepCreationOrder()
{
    const QStringList files = {u"D:\\z.txt"_s, u"D:\\a.txt"_s, u"C:\\m.txt"_s, u"\\\\server\\share\\b.txt"_s};
    const QStringList folders = {u"E:"_s, u"D:\\Photos"_s, u"C:\\Users\\x"_s};
    for (const QString& f : files)
        write(u"Files"_s, f, QString());
    for (const QString& f : folders)
        write(u"Folders"_s, f, QString());
    // Overwriting (locking) a value keeps its place.
    write(u"Files"_s, u"D:\\a.txt"_s, u"D:\\BRVLNFLDRHD\\9.db"_s);
    const auto loaded = load();
    QStringList paths;
    for (const ItemRow& row : loaded.rows)
        paths.append(row.path);
    QCOMPARE(paths, files + folders);
    // Row 1 is D:\a.txt, whose later write with a vault path made it LOCKED.
    QCOMPARE(loaded.rows[1].status, u"LOCKED"_s);
}

// There are 20 items across both keys, some locked and some not. Every row loads checked and
// unselected.
void TestItemStore::allRowsChecked()
{
    for (int i = 0; i < 20; ++i)
        write(i % 2 ? u"Files"_s : u"Folders"_s, u"D:\\item%1"_s.arg(i),
              i % 3 ? QString() : QString::number(i));
    const auto loaded = load();
    QCOMPARE(loaded.rows.size(), 20);
    for (const ItemRow& row : loaded.rows) {
        QVERIFY(row.checked);
        QVERIFY(!row.selected);
    }
}

// A German text file is loaded as the translation. Status and kind then use its texts, and
// isLocked and isFolder compare against those translated texts rather than the English ones.
void TestItemStore::rowTextsInTheLanguageOfTheRun()
{
    const QString dir = m_machine->root() + u"/Languages"_s;
    TestMachine::writeFile(dir + u"/German.lang.txt"_s,
                           "{LOCKED}GESPERRT\n{Unlocked}Entsperrt\n{File}Datei\n{Folder}Ordner\n");
    m_machine->state().translation.load(u"German.lang.txt"_s, dir, 1033);
    write(u"Files"_s, u"D:\\a"_s, u"D:\\BRVLNFLDRHD\\1.db"_s);
    write(u"Folders"_s, u"D:\\b"_s, QString());
    const auto loaded = load();
    QCOMPARE(loaded.rows[0].status, u"GESPERRT"_s);
    QCOMPARE(loaded.rows[0].kind, u"Datei"_s);
    QCOMPARE(loaded.rows[1].status, u"Entsperrt"_s);
    QCOMPARE(loaded.rows[1].kind, u"Ordner"_s);
    QVERIFY(store::isLocked(loaded.rows[0]));
    QVERIFY(store::isFolder(loaded.rows[1]));
    // An English text is not the status once the texts are German.
    ItemRow english = loaded.rows[0];
    english.status = u"LOCKED"_s;
    QVERIFY(!store::isLocked(english));
    english.kind = u"Something else"_s;
    QVERIFY(!store::isFolder(english)); // any other kind counts as a file
}

// Load leaves reg() at the last key it opened: Files while there is no Folders key, and Folders
// once there is one.
void TestItemStore::loadLeavesRegistryAtLastKey()
{
    write(u"Files"_s, u"D:\\a"_s, QString());
    load();
    QCOMPARE(reg().currentPath(), app() + u"\\Files"_s); // no Folders key: it stays at Files
    write(u"Folders"_s, u"D:\\b"_s, QString());
    load();
    QCOMPARE(reg().currentPath(), app() + u"\\Folders"_s);
}

// Key and value names match without case. "FILES" is the Files key, and the second write replaces
// the first value instead of adding a row. The stored name keeps the case of the first write, and
// "lockcount" is read as LockCount.
void TestItemStore::namesMatchWithoutCase()
{
    write(u"Files"_s, u"D:\\Photos\\A.jpg"_s, QString());
    write(u"FILES"_s, u"d:\\photos\\a.JPG"_s, u"D:\\BRVLNFLDRHD\\2.db"_s);
    write(QString(), u"lockcount"_s, u"7"_s);
    const auto loaded = load();
    QCOMPARE(loaded.rows.size(), 1);
    QCOMPARE(loaded.rows[0].path, u"D:\\Photos\\A.jpg"_s); // as first added
    QCOMPARE(loaded.rows[0].status, u"LOCKED"_s);
    QCOMPARE(loaded.lockCounter, 7);
}

// keyPath joins the app path and the key name with a backslash, and folderRecordPath puts the
// record number under Folders.
void TestItemStore::keyPaths()
{
    QCOMPARE(ItemStore::keyPath(app(), store::keys::Files), u"\\Software\\BREVLON\\Murkvane\\Files"_s);
    QCOMPARE(ItemStore::folderRecordPath(app(), 17), u"\\Software\\BREVLON\\Murkvane\\Folders\\17"_s);
}

// The tester reports through QtTest, so any model rule broken during these edits fails the test.
// The edits cover appending, a status change, unchecking, removing and clearing.
void TestItemStore::modelPassesTester()
{
    store::ItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    write(u"Files"_s, u"D:\\a"_s, u"D:\\BRVLNFLDRHD\\1.db"_s);
    write(u"Folders"_s, u"E:"_s, QString());
    model.setRows(load().rows);
    model.setHeaders({u"Path"_s, u"Status"_s, u"Type"_s});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    // The fields are in the order path, status, kind, checked, selected. The appended row becomes
    // row 2.
    model.appendRow({u"D:\\new"_s, u"Unlocked"_s, u"File"_s, true, false});
    model.setStatus(2, u"LOCKED"_s);
    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    model.removeRow(0);
    model.setRows({});
    QCOMPARE(model.rowCount(), 0);
}

// Only column 0 carries a check state and is user checkable. setData accepts only that check
// state. Setting a value it already holds emits no dataChanged, while a real change emits one.
void TestItemStore::modelEdits()
{
    store::ItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows({{u"D:\\a"_s, u"LOCKED"_s, u"File"_s, true, false},
                   {u"E:"_s, u"Unlocked"_s, u"Folder"_s, true, false}});
    model.setHeaders({u"Path"_s, u"Status"_s, u"Type"_s});
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"Status"_s);
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), u"D:\\a"_s);
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), u"LOCKED"_s);
    QCOMPARE(model.data(model.index(1, 2), Qt::DisplayRole).toString(), u"Folder"_s);
    QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!model.data(model.index(0, 1), Qt::CheckStateRole).isValid()); // the check mark is on the path
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!model.rows()[0].checked);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!model.setData(model.index(0, 1), u"x"_s, Qt::EditRole)); // nothing else is edited
    model.setChecked(0, false);                                       // unchanged: no signal
    QCOMPARE(changed.size(), 1);
    model.setStatus(1, u"LOCKED"_s);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(model.row(1).status, u"LOCKED"_s);
    model.setSelected(1, true);
    QVERIFY(model.row(1).selected);
    model.appendRow({u"F:\\x"_s, u"Unlocked"_s, u"File"_s, true, false});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.row(2).path, u"F:\\x"_s);
    // Removing row 1 moves the later rows up, so F:\x becomes row 1.
    model.removeRow(1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.row(1).path, u"F:\\x"_s);
}

QTEST_GUILESS_MAIN(TestItemStore)
#include "tst_itemstore.moc"
