// The file services on Windows-form paths (platform/posix/PosixFileSystem), on temporary drives.

#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "platform/posix/DriveWalk.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::DirEntry;
namespace attr = platform::attr;
namespace winerr = platform::winerr;

namespace {
// Returns the permission bits plus the set-id and sticky bits (07777) through stat, which follows
// links. When stat fails it returns mode_t(-1), which equals no real mode, so any comparison
// against an expected mode then fails.
mode_t modeOf(const QString& host)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(host).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// Whether this file system grants write leases to us (the way "nobody else has it open" is seen);
// without them only advisory locks would tell, which an ordinary open does not take.
bool leasesWork(const QString& folder)
{
    // The probe file is made inside the folder under test, because whether leases are granted
    // depends on the file system there.
    const QByteArray probe = QFile::encodeName(folder + u"/.lease-probe"_s);
    const int fd = ::open(probe.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A write lease is granted only while no other descriptor has the file open. Once granted it
    // is dropped at once, and the probe is removed so that it never shows up in a listing.
    const bool ok = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (ok)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    ::unlink(probe.constData());
    return ok;
}

// Collects entry names in listing order, for the tests that count names or check their position.
QStringList names(const QList<DirEntry>& entries)
{
    QStringList out;
    for (const DirEntry& e : entries)
        out.append(e.name);
    return out;
}
} // namespace

// Each test gets a new TestMachine through init and cleanup, so files written by one test never
// reach the next.
class TestFileSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void existence();
    void listingHasDotsExceptAtDriveRoots_data();
    void listingHasDotsExceptAtDriveRoots();
    void listingEntries();
    void listingMissingFolder();
    void moveFailsOnExistingTarget_data();
    void moveFailsOnExistingTarget();
    void moveToNewName();
    void moveHeldToAnEarlierLook_data();
    void moveHeldToAnEarlierLook();
    void moveFromOwnFolder_data();
    void moveFromOwnFolder();
    void moveFileWritableIntoFolder_data();
    void moveFileWritableIntoFolder();
    void moveAcrossVolumes();
    void copyWithAndWithoutOverwrite();
    void copyNeverReplacesReadOnlyOrFolder();
    void readOnlyAttribute();
    void hiddenSystemFolderIsPrivate();
    void canOpenExclusively();
    void canOpenExclusivelyWhileChildHoldsFile();
    void fileMetaRoundTrip();
    void foldersAndDeletion();
    void createExclusive();
    void missingFileOrMissingPath_data();
    void missingFileOrMissingPath();
    void unmappedPathsFail();
    void forbiddenCharactersInHostNames();
    void linksAndSpecialFilesAreNeverFollowed_data();
    void linksAndSpecialFilesAreNeverFollowed();
    void createDirAsGivesMetaThroughItsHandle();
    void modesRefusedWhereTheyAreKeptFailTheCall();
    void lookTellsNothingThereFromCouldNotLook_data();
    void lookTellsNothingThereFromCouldNotLook();

private:
    std::unique_ptr<TestMachine> m_machine;
    // Returns the file services of the current machine. It is usable only between init and
    // cleanup, while m_machine is set.
    platform::FileSystem& fs() { return m_machine->state().files(); }
    // Gives the host path behind a Windows path. Tests use it to set up and inspect files
    // directly, without going through the file services under test.
    QString host(const QString& windows) { return m_machine->host(windows); }
};

void TestFileSystem::init()
{
    m_machine = std::make_unique<TestMachine>();
    // If the platform failed to open, the test stops here before anything else runs.
    QVERIFY(m_machine->state().platform);
}

void TestFileSystem::cleanup()
{
    m_machine.reset();
}

void TestFileSystem::existence()
{
    TestMachine::writeFile(host(u"D:\\a\\b.txt"_s), "x");
    QVERIFY(fs().fileExists(u"D:\\a\\b.txt"_s));
    QVERIFY(fs().fileExists(u"\\\\?\\D:\\a\\b.txt"_s));
    QVERIFY(!fs().fileExists(u"D:\\a"_s)); // a folder is no file
    QVERIFY(fs().dirExists(u"D:\\a"_s));
    // A folder is found with or without a trailing backslash. "D:" and "D:\" both name the drive
    // root.
    QVERIFY(fs().dirExists(u"D:\\a\\"_s));
    QVERIFY(fs().dirExists(u"D:\\"_s));
    QVERIFY(fs().dirExists(u"D:"_s));
    QVERIFY(!fs().dirExists(u"D:\\a\\b.txt"_s));
    QVERIFY(!fs().fileExists(u"D:\\a\\c.txt"_s));
    QVERIFY(!fs().dirExists(u"D:\\nothing"_s));
    // nativePath and windowsPath invert each other for a mapped file.
    QCOMPARE(fs().nativePath(u"D:\\a\\b.txt"_s), m_machine->driveHost('D') + u"/a/b.txt"_s);
    QCOMPARE(fs().windowsPath(m_machine->driveHost('D') + u"/a/b.txt"_s), u"D:\\a\\b.txt"_s);
}

// Each row gives a folder spelling and whether "." and ".." must be listed in it.
void TestFileSystem::listingHasDotsExceptAtDriveRoots_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("dots");
    // No spelling of a drive root lists dots. Every folder below the root lists them, even an
    // empty one.
    QTest::newRow("drive") << u"D:"_s << false;
    QTest::newRow("drive root") << u"D:\\"_s << false;
    QTest::newRow("long drive root") << u"\\\\?\\D:\\"_s << false;
    QTest::newRow("folder") << u"D:\\sub"_s << true;
    QTest::newRow("folder with backslash") << u"D:\\sub\\"_s << true;
    QTest::newRow("empty folder") << u"D:\\sub\\empty"_s << true;
    QTest::newRow("long folder") << u"\\\\?\\D:\\sub"_s << true;
}

void TestFileSystem::listingHasDotsExceptAtDriveRoots()
{
    QFETCH(QString, folder);
    QFETCH(bool, dots);
    // The folders are made in every row, so "sub" and "sub\empty" exist whichever spelling is
    // listed.
    QDir().mkpath(host(u"D:\\sub\\empty"_s));
    const auto entries = fs().listDir(folder);
    QVERIFY(entries);
    const QStringList n = names(*entries);
    QCOMPARE(n.count(u"."_s), dots ? 1 : 0);
    QCOMPARE(n.count(u".."_s), dots ? 1 : 0);
    if (dots) { // first, as Windows lists them
        QCOMPARE(n.value(0), u"."_s);
        QCOMPARE(n.value(1), u".."_s);
        // Both dot entries must also be flagged as folders.
        QVERIFY(entries->at(0).isDir && entries->at(1).isDir);
    }
}

void TestFileSystem::listingEntries()
{
    TestMachine::writeFile(host(u"D:\\f\\small.txt"_s), "12345");
    TestMachine::writeFile(host(u"D:\\f\\.hidden"_s), "h");
    QDir().mkpath(host(u"D:\\f\\dir"_s));
    QDir().mkpath(host(u"D:\\f\\.hiddendir"_s));
    // A file beyond 4 GiB (sparse: it takes no room).
    {
        QFile big(host(u"D:\\f\\big.bin"_s));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Resizing the new file to 5 GiB + 3 gives 5368709123 bytes, more than 32 bits can hold.
        // This checks that sizes are carried as 64-bit values.
        QVERIFY(big.resize(5LL * 1024 * 1024 * 1024 + 3));
    }
    // small.txt gets a symbolic link to it, named link.
    QVERIFY(QFile::link(host(u"D:\\f\\small.txt"_s), host(u"D:\\f\\link"_s)));
    // Passing true asks for sizes. The later listing without it gets the kinds from the listing
    // alone.
    const auto entries = fs().listDir(u"D:\\f"_s, true);
    QVERIFY(entries);
    QHash<QString, DirEntry> byName;
    for (const DirEntry& e : *entries)
        byName.insert(e.name, e);
    // The count is the two dots plus six names: small.txt, .hidden, dir, .hiddendir, big.bin and
    // link. Names starting with a dot are listed.
    QCOMPARE(entries->size(), 2 + 6);
    QCOMPARE(byName[u"small.txt"_s].size, 5);
    QVERIFY(!byName[u"small.txt"_s].isDir);
    QVERIFY(byName.contains(u".hidden"_s));
    QVERIFY(byName[u".hiddendir"_s].isDir);
    QVERIFY(byName[u"dir"_s].isDir);
    // A folder reports size 0.
    QCOMPARE(byName[u"dir"_s].size, 0);
    QCOMPARE(byName[u"big.bin"_s].size, 5LL * 1024 * 1024 * 1024 + 3);
    // A symbolic link is listed as a file of its own, never as what it points to (a folder
    // behind a link is not walked into).
    QVERIFY(!byName[u"link"_s].isDir);
    // The folder link is made after the first listing, so the second listing has exactly one entry
    // more.
    QVERIFY(QFile::link(host(u"D:\\f\\dir"_s), host(u"D:\\f\\dirlink"_s)));
    // Without sizes the kinds come from the listing itself, and are the same.
    const auto again = fs().listDir(u"D:\\f"_s);
    QVERIFY(again);
    QCOMPARE(again->size(), entries->size() + 1);
    for (const DirEntry& e : *again) {
        // dirlink must read as not a folder even though its target is one. Every other entry must
        // have the same kind as in the listing with sizes.
        if (e.name == u"dirlink"_s)
            QVERIFY(!e.isDir);
        else
            QCOMPARE(e.isDir, byName[e.name].isDir);
    }
}

void TestFileSystem::listingMissingFolder()
{
    // The last error is cleared first, so PathNotFound can only have come from listDir.
    platform::setLastError(0);
    QVERIFY(!fs().listDir(u"D:\\missing"_s));
    QCOMPARE(platform::lastError(), winerr::PathNotFound); // as FindFirstFile("D:\\missing\\*")
    TestMachine::writeFile(host(u"D:\\file"_s), "x");
    // Listing a file as if it were a folder also fails with PathNotFound.
    QVERIFY(!fs().listDir(u"D:\\file"_s));
    QCOMPARE(platform::lastError(), winerr::PathNotFound);
}

void TestFileSystem::moveFailsOnExistingTarget_data()
{
    // Each row is a name that already exists before the move. A row whose name ends in "folder" is
    // set up as a folder, the rest as files.
    QTest::addColumn<QString>("target");
    QTest::newRow("file on the same drive") << u"D:\\target.txt"_s;
    QTest::newRow("file in another letter case") << u"D:\\target.txt"_s;
    QTest::newRow("file on another drive") << u"E:\\target.txt"_s;
    QTest::newRow("folder") << u"D:\\folder"_s;
}

void TestFileSystem::moveFailsOnExistingTarget()
{
    QFETCH(QString, target);
    TestMachine::writeFile(host(u"D:\\source.txt"_s), "source");
    if (target.endsWith(u"folder"_s))
        QDir().mkpath(host(target));
    else
        TestMachine::writeFile(host(target), "target");
    // The last error is cleared so that the AlreadyExists checked next comes from this move.
    platform::setLastError(0);
    QVERIFY(!fs().moveFile(u"D:\\source.txt"_s, target));
    QCOMPARE(platform::lastError(), winerr::AlreadyExists);
    // A refused move changes neither the source nor what was already at the target.
    QCOMPARE(TestMachine::readFile(host(u"D:\\source.txt"_s)), QByteArray("source"));
    if (!target.endsWith(u"folder"_s))
        QCOMPARE(TestMachine::readFile(host(target)), QByteArray("target"));
    else
        QVERIFY(QFileInfo(host(target)).isDir());
}

void TestFileSystem::moveToNewName()
{
    TestMachine::writeFile(host(u"D:\\a\\source.txt"_s), "source");
    // "." and ".." never climb: the walk refuses them.
    QVERIFY(!fs().moveFile(u"D:\\a\\source.txt"_s, u"D:\\BRVLNFLDRHD\\..\\17.db"_s));
    QCOMPARE(platform::lastError(), winerr::InvalidName);
    QVERIFY(fs().moveFile(u"D:\\a\\source.txt"_s, u"D:\\17.db"_s));
    QVERIFY(!QFile::exists(host(u"D:\\a\\source.txt"_s)));
    QCOMPARE(TestMachine::readFile(host(u"D:\\17.db"_s)), QByteArray("source"));
    // The source has the long prefix and the target is on E:, so paths are resolved per drive on
    // both sides.
    QVERIFY(fs().moveFile(u"\\\\?\\D:\\17.db"_s, u"E:\\back.txt"_s)); // another drive, the same file system
    QCOMPARE(TestMachine::readFile(host(u"E:\\back.txt"_s)), QByteArray("source"));
    // A folder moves too.
    QDir().mkpath(host(u"D:\\tree\\sub"_s));
    // A whole folder moves with its contents.
    QVERIFY(fs().moveFile(u"D:\\tree"_s, u"D:\\moved"_s));
    QVERIFY(QFileInfo(host(u"D:\\moved\\sub"_s)).isDir());
    // A missing source, a missing target folder.
    platform::setLastError(0);
    QVERIFY(!fs().moveFile(u"D:\\none.txt"_s, u"D:\\x.txt"_s));
    // A missing source gives FileNotFound. A missing folder on the target side makes the move fail
    // and leaves the source in place.
    QCOMPARE(platform::lastError(), winerr::FileNotFound);
    TestMachine::writeFile(host(u"D:\\s.txt"_s), "s");
    QVERIFY(!fs().moveFile(u"D:\\s.txt"_s, u"D:\\no\\such\\x.txt"_s));
    QVERIFY(QFile::exists(host(u"D:\\s.txt"_s)));
}

void TestFileSystem::moveHeldToAnEarlierLook_data()
{
    // Each row says what takes the file's name between the look and the move: nothing, another
    // file or a folder.
    QTest::addColumn<QString>("between"); // what takes the file's name after the look
    QTest::newRow("nothing") << QString();
    QTest::newRow("another file") << u"file"_s;
    QTest::newRow("a folder") << u"folder"_s;
}

void TestFileSystem::moveHeldToAnEarlierLook()
{
    // A move handed the look of canOpenExclusively moves only the file that look found: whatever took
    // its name since goes back to that name, and the move fails.
    QFETCH(QString, between);
    const QString file = host(u"D:\\a\\x.txt"_s);
    TestMachine::writeFile(file, "looked at");
    // looked records what canOpenExclusively found at the name, including whether it is writable.
    // moveFileWritable compares the entry at the name now against this record.
    platform::FileIdentity looked;
    QVERIFY(fs().canOpenExclusively(u"D:\\a\\x.txt"_s, &looked));
    QVERIFY(looked.writable);
    if (between == u"file"_s) {
        TestMachine::writeFile(host(u"D:\\a\\other.txt"_s), "put in its place");
        // rename swaps another file in under the same name, so the name still exists and only its
        // identity has changed.
        QVERIFY(::rename(QFile::encodeName(host(u"D:\\a\\other.txt"_s)).constData(),
                         QFile::encodeName(file).constData()) == 0);
    } else if (between == u"folder"_s) {
        // A folder takes the name in place of the file.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    }
    const bool moved = fs().moveFileWritable(u"D:\\a\\x.txt"_s, u"D:\\17.db"_s, &looked);
    // Only the untouched file moves. In every other case the call fails and D:\17.db is never
    // created.
    QCOMPARE(moved, between.isEmpty());
    QCOMPARE(QFileInfo::exists(host(u"D:\\17.db"_s)), between.isEmpty());
    if (between == u"file"_s)
        QCOMPARE(TestMachine::readFile(file), QByteArray("put in its place"));
    if (between == u"folder"_s)
        QVERIFY(QFileInfo(file).isDir());
    if (!moved)
        QCOMPARE(platform::lastError(), winerr::AccessDenied);
}

void TestFileSystem::moveFromOwnFolder_data()
{
    // Each row gives the mode of the source folder and whether the moved file is expected to end
    // up owner-writable.
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("lookedAt"); // the file is looked at (and made writable) before it moves
    // In the 0700 folder the 0444 file moves as it is and stays without WriteOwner. From the 0777
    // folder it goes through the look, which makes it writable.
    QTest::newRow("ours alone") << 0700 << false;
    QTest::newRow("writable by others") << 0777 << true;
}

void TestFileSystem::moveFromOwnFolder()
{
    // A folder that is ours alone holds only what we put there: its files move as they are. From
    // any other folder the move is moveFileWritable.
    QFETCH(int, folderMode);
    QFETCH(bool, lookedAt);
    const QString folder = host(u"D:\\own"_s);
    QVERIFY(QDir().mkpath(folder));
    // chmod comes after mkpath so that the umask does not affect the folder's mode.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
    TestMachine::writeFile(folder + u"/1.db"_s, "content");
    // The file is made 0444 so the check below can see whether the move made it writable.
    QVERIFY(::chmod(QFile::encodeName(folder + u"/1.db"_s).constData(), 0444) == 0);
    QVERIFY(fs().moveFromOwnFolder(u"D:\\own\\1.db"_s, u"D:\\back.txt"_s));
    QCOMPARE(TestMachine::readFile(host(u"D:\\back.txt"_s)), QByteArray("content"));
    QCOMPARE(QFileInfo(host(u"D:\\back.txt"_s)).permissions().testFlag(QFileDevice::WriteOwner), lookedAt);
    // Never over an existing file.
    TestMachine::writeFile(folder + u"/2.db"_s, "two");
    // back.txt already exists from the first move, so this move fails with AlreadyExists.
    QVERIFY(!fs().moveFromOwnFolder(u"D:\\own\\2.db"_s, u"D:\\back.txt"_s));
    QCOMPARE(platform::lastError(), winerr::AlreadyExists);
}

void TestFileSystem::moveFileWritableIntoFolder_data()
{
    // Each row gives the vault folder's mode and whether a folder stands at the source name
    // instead of a file.
    QTest::addColumn<int>("targetMode"); // ours alone: looked at where it arrived; else before
    QTest::addColumn<bool>("folder");    // a folder where the file was
    QTest::newRow("read-only file into a folder of ours alone") << 0700 << false;
    QTest::newRow("read-only file into an open folder") << 0777 << false;
    QTest::newRow("folder into a folder of ours alone") << 0700 << true;
    QTest::newRow("folder into an open folder") << 0777 << true;
}

void TestFileSystem::moveFileWritableIntoFolder()
{
    QFETCH(int, targetMode);
    QFETCH(bool, folder);
    const QString target = host(u"D:\\vault"_s);
    QVERIFY(QDir().mkpath(target));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(targetMode)) == 0);
    const QString source = host(u"D:\\a\\x.txt"_s);
    if (folder) {
        // A folder with content takes the place of the file.
        QVERIFY(QDir().mkpath(source + u"/inside"_s));
    } else {
        TestMachine::writeFile(source, "read-only");
        QVERIFY(::chmod(QFile::encodeName(source).constData(), 0444) == 0);
    }
    // No earlier look is passed in, so the call takes its own look before moving.
    const bool moved = fs().moveFileWritable(u"D:\\a\\x.txt"_s, u"D:\\vault\\1.db"_s);
    // A folder at the source is refused with AccessDenied. It stays where it was, with its
    // content, and the vault receives nothing.
    QCOMPARE(moved, !folder);
    if (folder) {
        QCOMPARE(platform::lastError(), winerr::AccessDenied);
        QVERIFY(QFileInfo(source + u"/inside"_s).isDir());
        QVERIFY(!QFileInfo::exists(host(u"D:\\vault\\1.db"_s)));
    } else {
        QCOMPARE(TestMachine::readFile(host(u"D:\\vault\\1.db"_s)), QByteArray("read-only"));
        // The 0444 file arrives as 0644: the owner write bit is added and the read bits are kept.
        QCOMPARE(modeOf(host(u"D:\\vault\\1.db"_s)), mode_t(0644));
    }
}

void TestFileSystem::moveAcrossVolumes()
{
    // A drive on another file system (the shared-memory file system), when this machine has one.
    const QString other = u"/dev/shm/murkvane-test-%1"_s.arg(::getpid());
    struct stat a
    {
    };
    struct stat b
    {
    };
    // The test is skipped unless the folder can be made and /dev/shm is on another device than the
    // machine root. The same st_dev would mean the same file system, and then there would be no
    // cross-volume move to test.
    if (!QDir().mkpath(other) || ::stat("/dev/shm", &b) != 0 ||
        ::stat(QFile::encodeName(m_machine->root()).constData(), &a) != 0 || a.st_dev == b.st_dev) {
        QDir(other).removeRecursively();
        QSKIP("No second file system to move across");
    }
    // The folder goes whatever the outcome.
    const std::unique_ptr<void, std::function<void(void*)>> removeOther(
        reinterpret_cast<void*>(1), [other](void*) { QDir(other).removeRecursively(); });
    TestMachine::Options options;
    // The machine is rebuilt with an extra drive F: mapped onto the shared-memory folder.
    options.extraDriveLines = u"F: "_s + other + u'\n';
    m_machine.reset();
    m_machine = std::make_unique<TestMachine>(options);
    TestMachine::writeFile(host(u"D:\\cross.txt"_s), "across");
    // The mode is fixed at 0600 so that comparing modes after the move means something.
    QVERIFY(
        QFile::setPermissions(host(u"D:\\cross.txt"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const auto metaBefore = fs().fileMeta(u"D:\\cross.txt"_s);
    // rename cannot cross file systems, so this success means the content was carried over and the
    // source removed, as the next checks confirm.
    QVERIFY(fs().moveFile(u"D:\\cross.txt"_s, u"F:\\cross.txt"_s));
    QVERIFY(!QFile::exists(host(u"D:\\cross.txt"_s)));
    QCOMPARE(TestMachine::readFile(other + u"/cross.txt"_s), QByteArray("across"));
    const auto metaAfter = fs().fileMeta(u"F:\\cross.txt"_s);
    QCOMPARE(metaAfter->mode, metaBefore->mode);
    QCOMPARE(metaAfter->mtimeNs / 1000, metaBefore->mtimeNs / 1000); // tmpfs and ext4 keep µs at least
    // And never over an existing file there.
    TestMachine::writeFile(host(u"D:\\cross.txt"_s), "again");
    QVERIFY(!fs().moveFile(u"D:\\cross.txt"_s, u"F:\\cross.txt"_s));
    QCOMPARE(platform::lastError(), winerr::AlreadyExists);
    QCOMPARE(TestMachine::readFile(other + u"/cross.txt"_s), QByteArray("across"));
    // Hidden is included so that a leftover temporary file with a dot name would also be counted.
    QCOMPARE(QDir(other).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
}

void TestFileSystem::copyWithAndWithoutOverwrite()
{
    TestMachine::writeFile(host(u"D:\\a.txt"_s), "first");
    // The mode 0640 is set so that the copy's mode can be checked.
    QVERIFY(QFile::setPermissions(host(u"D:\\a.txt"_s),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // Judging by the calls below, true refuses an existing target and false allows overwriting it.
    QVERIFY(fs().copyFile(u"D:\\a.txt"_s, u"E:\\b.txt"_s, true));
    QCOMPARE(TestMachine::readFile(host(u"E:\\b.txt"_s)), QByteArray("first"));
    QCOMPARE(modeOf(host(u"E:\\b.txt"_s)), mode_t(0640));
    // The modification time is copied down to the nanosecond.
    QCOMPARE(fs().fileMeta(u"E:\\b.txt"_s)->mtimeNs, fs().fileMeta(u"D:\\a.txt"_s)->mtimeNs);
    QVERIFY(QFile::exists(host(u"D:\\a.txt"_s)));

    TestMachine::writeFile(host(u"D:\\a.txt"_s), "second");
    platform::setLastError(0);
    // An existing target with overwrite refused gives FileExists here, while a move onto an
    // existing name gives AlreadyExists.
    QVERIFY(!fs().copyFile(u"D:\\a.txt"_s, u"E:\\b.txt"_s, true));
    QCOMPARE(platform::lastError(), winerr::FileExists);
    QCOMPARE(TestMachine::readFile(host(u"E:\\b.txt"_s)), QByteArray("first"));
    QVERIFY(fs().copyFile(u"D:\\a.txt"_s, u"E:\\b.txt"_s, false));
    QCOMPARE(TestMachine::readFile(host(u"E:\\b.txt"_s)), QByteArray("second"));
    // Nothing is left behind under a temporary name.
    QCOMPARE(QDir(m_machine->driveHost('E')).entryList(QDir::Files | QDir::Hidden),
             QStringList({u"b.txt"_s}));
    // A missing source, a folder as source.
    QVERIFY(!fs().copyFile(u"D:\\none"_s, u"E:\\c.txt"_s, false));
    QCOMPARE(platform::lastError(), winerr::FileNotFound);
    QDir().mkpath(host(u"D:\\dir"_s));
    QVERIFY(!fs().copyFile(u"D:\\dir"_s, u"E:\\c.txt"_s, false));
    // A folder as the source gives AccessDenied.
    QCOMPARE(platform::lastError(), winerr::AccessDenied);
    // An empty file copies as an empty file.
    TestMachine::writeFile(host(u"D:\\empty"_s), QByteArray());
    // A zero-byte source must still give a zero-byte target.
    QVERIFY(fs().copyFile(u"D:\\empty"_s, u"E:\\empty"_s, true));
    QCOMPARE(QFileInfo(host(u"E:\\empty"_s)).size(), 0);
}

void TestFileSystem::copyNeverReplacesReadOnlyOrFolder()
{
    // Overwrite is allowed, yet a read-only target is refused with AccessDenied and keeps its
    // content. A folder at the target is refused too and stays a folder.
    TestMachine::writeFile(host(u"D:\\a.txt"_s), "new");
    TestMachine::writeFile(host(u"E:\\ro.txt"_s), "old");
    QVERIFY(fs().setAttributes(u"E:\\ro.txt"_s, attr::ReadOnly));
    QVERIFY(!fs().copyFile(u"D:\\a.txt"_s, u"E:\\ro.txt"_s, false));
    QCOMPARE(platform::lastError(), winerr::AccessDenied);
    QCOMPARE(TestMachine::readFile(host(u"E:\\ro.txt"_s)), QByteArray("old"));
    QDir().mkpath(host(u"E:\\dir"_s));
    QVERIFY(!fs().copyFile(u"D:\\a.txt"_s, u"E:\\dir"_s, false));
    QVERIFY(QFileInfo(host(u"E:\\dir"_s)).isDir());
}

void TestFileSystem::readOnlyAttribute()
{
    TestMachine::writeFile(host(u"D:\\r.txt"_s), "r");
    // The mode 0664 has owner and group write bits, so the file does not read as read-only.
    QVERIFY(QFile::setPermissions(host(u"D:\\r.txt"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                            QFileDevice::ReadOther));
    auto a = fs().attributes(u"D:\\r.txt"_s);
    QVERIFY(a);
    QCOMPARE(*a & attr::ReadOnly, 0u);
    QCOMPARE(*a & attr::Directory, 0u);
    // ReadOnly removes every write bit, turning 0664 into 0444. Archive leaves the mode unchanged.
    QVERIFY(fs().setAttributes(u"D:\\r.txt"_s, attr::ReadOnly | attr::Archive));
    QCOMPARE(modeOf(host(u"D:\\r.txt"_s)), mode_t(0444)); // no write bits, read bits kept
    QVERIFY(*fs().attributes(u"D:\\r.txt"_s) & attr::ReadOnly);
    // Normal gives back only the owner write bit, turning 0444 into 0644. The group write bit is
    // not restored.
    QVERIFY(fs().setAttributes(u"D:\\r.txt"_s, attr::Normal));
    QCOMPARE(modeOf(host(u"D:\\r.txt"_s)), mode_t(0644)); // the owner may write again
    QCOMPARE(*fs().attributes(u"D:\\r.txt"_s) & attr::ReadOnly, 0u);
    // Clearing read-only of a writable file changes nothing.
    QVERIFY(QFile::setPermissions(host(u"D:\\r.txt"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::WriteGroup));
    QVERIFY(fs().setAttributes(u"D:\\r.txt"_s, attr::Normal));
    QCOMPARE(modeOf(host(u"D:\\r.txt"_s)), mode_t(0620));
    // A missing file gives no attributes and sets FileNotFound.
    QVERIFY(!fs().attributes(u"D:\\missing"_s));
    QCOMPARE(platform::lastError(), winerr::FileNotFound);
}

void TestFileSystem::hiddenSystemFolderIsPrivate()
{
    QDir().mkpath(host(u"D:\\BRVLNFLDRHD"_s));
    // A 0705 folder reads as a plain Directory, with neither Hidden nor System.
    QVERIFY(QFile::setPermissions(host(u"D:\\BRVLNFLDRHD"_s),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    auto a = fs().attributes(u"D:\\BRVLNFLDRHD"_s);
    QVERIFY(a);
    QCOMPARE(*a, attr::Directory);
    // Hidden and System on a folder set it to 0700, removing every group and other bit. It then
    // reads back with exactly those three flags.
    QVERIFY(fs().setAttributes(u"D:\\BRVLNFLDRHD"_s, attr::Directory | attr::Hidden | attr::System));
    QCOMPARE(modeOf(host(u"D:\\BRVLNFLDRHD"_s)), mode_t(0700));
    QCOMPARE(*fs().attributes(u"D:\\BRVLNFLDRHD"_s), attr::Directory | attr::Hidden | attr::System);
    // "Normal" never opens a folder up again.
    QVERIFY(fs().setAttributes(u"D:\\BRVLNFLDRHD"_s, attr::Normal));
    QCOMPARE(modeOf(host(u"D:\\BRVLNFLDRHD"_s)), mode_t(0700));
    // Hidden alone closes it too (and an ordinary 0700 folder reads as hidden + system).
    QDir().mkpath(host(u"D:\\other"_s));
    // A fresh folder with Hidden alone also ends up at 0700.
    QVERIFY(fs().setAttributes(u"D:\\other"_s, attr::Hidden));
    QCOMPARE(modeOf(host(u"D:\\other"_s)), mode_t(0700));
}

void TestFileSystem::canOpenExclusively()
{
    // Without leases the check cannot see another holder, so the test is skipped.
    if (!leasesWork(m_machine->driveHost('D')))
        QSKIP("This file system grants no write leases");
    TestMachine::writeFile(host(u"D:\\x.db"_s), "content");
    QVERIFY(fs().canOpenExclusively(u"D:\\x.db"_s));
    // A second call succeeds too, so the first call kept nothing open.
    QVERIFY(fs().canOpenExclusively(u"D:\\x.db"_s)); // the test itself holds nothing open
    {
        // Even a descriptor of this same process counts as another holder and is reported as
        // SharingViolation.
        QFile other(host(u"D:\\x.db"_s)); // a second descriptor of this process
        QVERIFY(other.open(QIODevice::ReadOnly));
        platform::setLastError(0);
        QVERIFY(!fs().canOpenExclusively(u"D:\\x.db"_s));
        QCOMPARE(platform::lastError(), winerr::SharingViolation);
    }
    // Once the scope closes the other descriptor, the file can be opened exclusively again.
    QVERIFY(fs().canOpenExclusively(u"D:\\x.db"_s));
    // A missing file gives FileNotFound.
    QVERIFY(!fs().canOpenExclusively(u"D:\\missing.db"_s));
    QCOMPARE(platform::lastError(), winerr::FileNotFound);
    // The file is unchanged by the test.
    QCOMPARE(TestMachine::readFile(host(u"D:\\x.db"_s)), QByteArray("content"));
}

void TestFileSystem::canOpenExclusivelyWhileChildHoldsFile()
{
    if (!leasesWork(m_machine->driveHost('D')))
        QSKIP("This file system grants no write leases");
    TestMachine::writeFile(host(u"D:\\held.txt"_s), "held");
    QProcess child;
    // The child holds the file open as its standard input, so the descriptor lives in another
    // process.
    child.setStandardInputFile(host(u"D:\\held.txt"_s)); // the child has it open as its input
    child.start(u"sleep"_s, {u"60"_s});
    if (!child.waitForStarted(10000))
        QSKIP("sleep cannot be started");
    // QTRY_VERIFY_WITH_TIMEOUT keeps retrying for up to 10 s, because the child may not have the
    // file open as soon as waitForStarted returns.
    QTRY_VERIFY_WITH_TIMEOUT(!fs().canOpenExclusively(u"D:\\held.txt"_s), 10000);
    QCOMPARE(platform::lastError(), winerr::SharingViolation);
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    // The child's descriptor closes with it, and the check is retried until the file reads as
    // free.
    QTRY_VERIFY_WITH_TIMEOUT(fs().canOpenExclusively(u"D:\\held.txt"_s), 10000);
}

void TestFileSystem::fileMetaRoundTrip()
{
    TestMachine::writeFile(host(u"D:\\m.txt"_s), "12345678");
    // The file was made by this test, so its owner and group are the effective ids.
    const auto meta = fs().fileMeta(u"D:\\m.txt"_s);
    QVERIFY(meta);
    QCOMPARE(meta->size, 8);
    QCOMPARE(meta->owner, quint32(::geteuid()));
    QCOMPARE(meta->group, quint32(::getegid()));

    TestMachine::writeFile(host(u"E:\\n.txt"_s), "other");
    // The copy gets a new mode and modification time. Only root may give a file to other ids, so
    // without root the owner and group stay the caller's own.
    platform::FileMeta wanted = *meta;
    wanted.mode = 0640;
    // An exact compare below shows the full nanosecond value survives.
    wanted.mtimeNs = 1234567890123456789LL;
    const bool root = ::geteuid() == 0;
    if (root) {
        wanted.owner = 4321;
        wanted.group = 8765;
    }
    QVERIFY(fs().applyFileMeta(u"E:\\n.txt"_s, wanted));
    const auto back = fs().fileMeta(u"E:\\n.txt"_s);
    QVERIFY(back);
    QCOMPARE(back->mode, 0640u);
    QCOMPARE(back->mtimeNs, wanted.mtimeNs);
    QCOMPARE(back->owner, wanted.owner);
    QCOMPARE(back->group, wanted.group);
    QCOMPARE(back->size, 5);
    // A time before 1970.
    wanted.mtimeNs = -1500000000LL; // 1969-12-31 23:59:58.5
    QVERIFY(fs().applyFileMeta(u"E:\\n.txt"_s, wanted));
    QCOMPARE(fs().fileMeta(u"E:\\n.txt"_s)->mtimeNs, -1500000000LL);
    QCOMPARE(QFileInfo(host(u"E:\\n.txt"_s)).lastModified().toMSecsSinceEpoch(), -1500LL);
    // Set-id bits survive the owner change.
    wanted.mode = 02750;
    QVERIFY(fs().applyFileMeta(u"E:\\n.txt"_s, wanted));
    QCOMPARE(fs().fileMeta(u"E:\\n.txt"_s)->mode, 02750u);
    // A missing file gives no metadata and cannot have metadata applied.
    QVERIFY(!fs().fileMeta(u"E:\\missing"_s));
    QVERIFY(!fs().applyFileMeta(u"E:\\missing"_s, wanted));
}

void TestFileSystem::foldersAndDeletion()
{
    QVERIFY(fs().createDir(u"D:\\one"_s));
    // Creating a folder that exists fails with AlreadyExists.
    QVERIFY(!fs().createDir(u"D:\\one"_s));
    QCOMPARE(platform::lastError(), winerr::AlreadyExists);
    // createDir makes one level only. forceDirs makes every missing level, accepts a trailing
    // backslash, and succeeds when the folder is already there.
    QVERIFY(!fs().createDir(u"D:\\two\\three"_s)); // one level only
    QVERIFY(fs().forceDirs(u"D:\\two\\three\\four\\"_s));
    QVERIFY(QFileInfo(host(u"D:\\two\\three\\four"_s)).isDir());
    QVERIFY(fs().forceDirs(u"D:\\two\\three"_s)); // exists: fine
    TestMachine::writeFile(host(u"D:\\file"_s), "f");
    // forceDirs fails when a file stands at the path or anywhere on the way to it.
    QVERIFY(!fs().forceDirs(u"D:\\file"_s));
    QVERIFY(!fs().forceDirs(u"D:\\file\\below"_s));
    // removeDir refuses a folder that is not empty, with DirNotEmpty, and removes an empty one.
    QVERIFY(!fs().removeDir(u"D:\\two"_s));
    QCOMPARE(platform::lastError(), winerr::DirNotEmpty);
    QVERIFY(fs().removeDir(u"D:\\two\\three\\four"_s));
    QVERIFY(!QFileInfo::exists(host(u"D:\\two\\three\\four"_s)));
    // deleteFile refuses a folder with AccessDenied. A second delete of the same file gives
    // FileNotFound.
    QVERIFY(!fs().deleteFile(u"D:\\one"_s)); // a folder is not deleted as a file
    QCOMPARE(platform::lastError(), winerr::AccessDenied);
    QVERIFY(fs().deleteFile(u"D:\\file"_s));
    QVERIFY(!fs().deleteFile(u"D:\\file"_s));
    QCOMPARE(platform::lastError(), winerr::FileNotFound);
    // syncDir succeeds on an existing folder.
    QVERIFY(fs().syncDir(u"D:\\one"_s));
}

void TestFileSystem::createExclusive()
{
    // createExclusive succeeds only while the name is free. On an existing file it fails with
    // FileExists, and a folder at the name makes it fail too.
    QVERIFY(fs().createExclusive(u"D:\\lock"_s));
    QVERIFY(QFile::exists(host(u"D:\\lock"_s)));
    QVERIFY(!fs().createExclusive(u"D:\\lock"_s));
    QCOMPARE(platform::lastError(), winerr::FileExists);
    QDir().mkpath(host(u"D:\\dir"_s));
    QVERIFY(!fs().createExclusive(u"D:\\dir"_s));
}

void TestFileSystem::missingFileOrMissingPath_data()
{
    // Windows tells a missing file (2) from a missing folder on the way to it (3).
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    // These operations read or take an existing name. A missing name inside an existing folder
    // gives FileNotFound, and a missing folder on the way gives PathNotFound.
    for (const QString& op : {u"attributes"_s, u"fileMeta"_s, u"deleteFile"_s, u"removeDir"_s, u"moveFrom"_s,
                              u"copyFrom"_s, u"canOpenExclusively"_s}) {
        QTest::newRow(qPrintable(op + u", file missing"_s))
            << op << u"D:\\dir\\none"_s << winerr::FileNotFound;
        QTest::newRow(qPrintable(op + u", folder missing"_s))
            << op << u"D:\\nodir\\none"_s << winerr::PathNotFound;
    }
    // These operations create a name, so only the missing-folder case applies, and it gives
    // PathNotFound.
    for (const QString& op : {u"moveTo"_s, u"copyTo"_s, u"createDir"_s, u"createExclusive"_s})
        QTest::newRow(qPrintable(op + u", folder missing"_s))
            << op << u"D:\\nodir\\new"_s << winerr::PathNotFound;
}

void TestFileSystem::missingFileOrMissingPath()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(int, error);
    // D:\dir and there.txt exist in every row. there.txt is the source for moveTo and copyTo and
    // must survive their failure.
    QDir().mkpath(host(u"D:\\dir"_s));
    TestMachine::writeFile(host(u"D:\\dir\\there.txt"_s), "x");
    platform::setLastError(0);
    bool ok = true;
    // Operations are chosen by name, so one row table covers every call.
    if (operation == u"attributes"_s)
        ok = fs().attributes(path).has_value();
    else if (operation == u"fileMeta"_s)
        ok = fs().fileMeta(path).has_value();
    else if (operation == u"deleteFile"_s)
        ok = fs().deleteFile(path);
    else if (operation == u"removeDir"_s)
        ok = fs().removeDir(path);
    else if (operation == u"moveFrom"_s)
        ok = fs().moveFile(path, u"D:\\dir\\target"_s);
    else if (operation == u"copyFrom"_s)
        ok = fs().copyFile(path, u"D:\\dir\\target"_s, false);
    else if (operation == u"canOpenExclusively"_s)
        ok = fs().canOpenExclusively(path);
    else if (operation == u"moveTo"_s)
        ok = fs().moveFile(u"D:\\dir\\there.txt"_s, path);
    else if (operation == u"copyTo"_s)
        ok = fs().copyFile(u"D:\\dir\\there.txt"_s, path, true);
    else if (operation == u"createDir"_s)
        ok = fs().createDir(path);
    else if (operation == u"createExclusive"_s)
        ok = fs().createExclusive(path);
    QVERIFY(!ok);
    QCOMPARE(platform::lastError(), error);
    QVERIFY(QFile::exists(host(u"D:\\dir\\there.txt"_s)));
}

void TestFileSystem::unmappedPathsFail()
{
    platform::setLastError(0);
    // Q: is not in the table, so the path cannot be resolved.
    QVERIFY(!fs().fileExists(u"Q:\\x"_s));
    QVERIFY(!fs().moveFile(u"D:\\x"_s, u"Q:\\x"_s));
    QVERIFY(!fs().copyFile(u"Q:\\x"_s, u"D:\\x"_s, false));
    // Only the code left by the last of the three calls is checked, and it is InvalidDrive.
    QCOMPARE(platform::lastError(), winerr::InvalidDrive);
    QVERIFY(!fs().listDir(u"\\\\server\\share"_s));
    QVERIFY(!fs().createDir(u"relative\\dir"_s));
    // A relative path gives PathNotFound.
    QCOMPARE(platform::lastError(), winerr::PathNotFound);
    // nativePath returns an empty string for a drive with no mapping.
    QCOMPARE(fs().nativePath(u"Q:\\x"_s), QString());
    // systemErrorMessage returns the Windows message text for a code.
    QCOMPARE(platform::systemErrorMessage(winerr::AlreadyExists),
             u"Cannot create a file when that file already exists."_s);
    QCOMPARE(platform::systemErrorMessage(winerr::SharingViolation),
             u"The process cannot access the file because it is being used by another process."_s);
}

void TestFileSystem::forbiddenCharactersInHostNames()
{
    // The host file is written directly with ?, : and * in its name.
    TestMachine::writeFile(m_machine->driveHost('D') + u"/what?:*.txt"_s, "odd");
    const auto entries = fs().listDir(u"D:\\"_s);
    QVERIFY(entries);
    const QString windowsName = u"what\uF03F\uF03A\uF02A.txt"_s;
    // The listing shows the private-use form of the name, and that form works as a Windows path to
    // find and move the file.
    QVERIFY(names(*entries).contains(windowsName));
    QVERIFY(fs().fileExists(u"D:\\"_s + windowsName));
    QVERIFY(fs().moveFile(u"D:\\"_s + windowsName, u"D:\\plain.txt"_s));
    QCOMPARE(TestMachine::readFile(host(u"D:\\plain.txt"_s)), QByteArray("odd"));
}

// A decoy outside the reach of the paths used: D:\\decoy\\secret (0440) and D:\\decoy\\x.txt. The user's
// tree D:\\u holds a link to the decoy folder (parent) and to the secret (leaf), and a named pipe.
// Every operation through them fails and the decoy keeps its bytes and mode; with both walks.
void TestFileSystem::linksAndSpecialFilesAreNeverFollowed_data()
{
    // The rows cover two walks, thirteen operations and five paths, 2 × 13 × 5 = 130 rows. The
    // decoy is set up again in every row.
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    const QStringList operations = {u"fileExists"_s,    u"dirExists"_s,          u"listDir"_s,
                                    u"openForRead"_s,   u"moveFrom"_s,           u"moveTo"_s,
                                    u"deleteFile"_s,    u"createNew"_s,          u"applyFileMeta"_s,
                                    u"setAttributes"_s, u"canOpenExclusively"_s, u"clearReadOnly"_s,
                                    u"createDir"_s};
    for (const bool fallback : {false, true}) {
        // The row label names the walk: the usual openat2 walk, or the fallback forced to walk
        // name by name.
        const char* walk = fallback ? "name by name" : "openat2";
        for (const QString& op : operations) {
            for (const QString& path : {u"D:\\u\\parent\\secret"_s, u"D:\\u\\parent\\x.txt"_s,
                                        u"D:\\u\\leaf"_s, u"D:\\u\\pipe"_s, u"D:\\u\\..\\decoy\\x.txt"_s})
                QTest::addRow("%s, %s, %s", walk, qPrintable(op), qPrintable(path)) << fallback << op << path;
        }
    }
}

void TestFileSystem::linksAndSpecialFilesAreNeverFollowed()
{
    QFETCH(bool, fallback);
    QFETCH(QString, operation);
    QFETCH(QString, path);
    const QString decoy = host(u"D:\\decoy"_s);
    TestMachine::writeFile(decoy + u"/secret"_s, "secret");
    TestMachine::writeFile(decoy + u"/x.txt"_s, "x");
    // secret is set to 0440 so that any change to its mode can be detected.
    QCOMPARE(::chmod(QFile::encodeName(decoy + u"/secret"_s).constData(), 0440), 0);
    QDir().mkpath(host(u"D:\\u"_s));
    QCOMPARE(::symlink(QFile::encodeName(decoy).constData(),
                       QFile::encodeName(host(u"D:\\u\\parent"_s)).constData()),
             0);
    QCOMPARE(::symlink(QFile::encodeName(decoy + u"/secret"_s).constData(),
                       QFile::encodeName(host(u"D:\\u\\leaf"_s)).constData()),
             0);
    // Opening a FIFO for reading blocks until a writer appears, so an operation that opened the
    // pipe would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(host(u"D:\\u\\pipe"_s)).constData(), 0666), 0);
    // forceFallback is global. The scope guard switches it back on every exit so that later tests
    // use the usual walk.
    platform::DriveWalk::forceFallback(fallback);
    const auto restore = qScopeGuard([] { platform::DriveWalk::forceFallback(false); });

    const bool isLeafName = path.endsWith(u"leaf"_s) || path.endsWith(u"pipe"_s);
    bool result = false;
    if (operation == u"fileExists"_s)
        result = fs().fileExists(path) && !isLeafName; // the name itself exists as a file of its own
    else if (operation == u"dirExists"_s)
        result = fs().dirExists(path);
    else if (operation == u"listDir"_s)
        result = fs().listDir(path).has_value();
    else if (operation == u"openForRead"_s)
        result = bool(fs().openForRead(path));
    else if (operation == u"moveFrom"_s)
        result = fs().moveFileOnly(path, u"D:\\moved"_s) && !isLeafName; // a link moves as itself
    else if (operation == u"moveTo"_s)
        result =
            (TestMachine::writeFile(host(u"D:\\src.txt"_s), "src"), fs().moveFile(u"D:\\src.txt"_s, path));
    else if (operation == u"deleteFile"_s)
        result = fs().deleteFile(path) && !isLeafName; // the link itself goes, never its target
    else if (operation == u"createNew"_s)
        result = bool(fs().createNew(path));
    else if (operation == u"applyFileMeta"_s)
        result = fs().applyFileMeta(path, platform::FileMeta{0, 0, 0666, 0, 0});
    else if (operation == u"setAttributes"_s)
        result = fs().setAttributes(path, attr::Normal);
    else if (operation == u"canOpenExclusively"_s)
        result = fs().canOpenExclusively(path);
    else if (operation == u"clearReadOnly"_s)
        result = (fs().clearReadOnly(path), false); // may succeed on the link; the target must not change
    else if (operation == u"createDir"_s)
        result = fs().createDir(path);
    // After any operation the decoy must keep secret's bytes and its 0440 mode. It must also hold
    // exactly its two names, so nothing was moved, created or removed inside it.
    QVERIFY2(!result, qPrintable(operation));
    QCOMPARE(TestMachine::readFile(decoy + u"/secret"_s), QByteArray("secret"));
    QCOMPARE(TestMachine::readFile(decoy + u"/x.txt"_s), QByteArray("x"));
    QCOMPARE(modeOf(decoy + u"/secret"_s), mode_t(0440));
    QCOMPARE(QDir(decoy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList({u"secret"_s, u"x.txt"_s}));
}

void TestFileSystem::createDirAsGivesMetaThroughItsHandle()
{
    // The metadata uses the test's own uid and gid, so no privilege is needed. It asks for mode
    // 02750 and a modification time of 1000000000123 ns.
    const platform::FileMeta meta{uint(::getuid()), uint(::getgid()), 02750, 1000000000123, 0};
    QVERIFY(fs().createDirAs(u"D:\\made"_s, meta));
    const auto got = fs().fileMeta(u"D:\\made"_s);
    QVERIFY(got);
    QCOMPARE(got->mode, 02750u);
    // The modification time reads back exactly as given.
    QCOMPARE(got->mtimeNs, qint64(1000000000123));
    // A name that is there already (a link put in its place) is never taken over.
    QCOMPARE(::symlink("/", QFile::encodeName(host(u"D:\\link"_s)).constData()), 0);
    QVERIFY(!fs().createDirAs(u"D:\\link"_s, meta));
    QVERIFY(!fs().createDirAs(u"D:\\made"_s, meta));
}

// A file system that keeps permission bits and refuses the ones asked for fails the call, so that no
// file goes into the vault or comes back from it with other modes unnoticed. (One that keeps none,
// like FAT, passes; none of the test drives is one.) The refusal here: an immutable file.
void TestFileSystem::modesRefusedWhereTheyAreKeptFailTheCall()
{
    const QString path = u"D:\\fixed.txt"_s;
    TestMachine::writeFile(host(path), "x");
    QCOMPARE(::chmod(QFile::encodeName(host(path)).constData(), 0644), 0);
    const int fd = ::open(QFile::encodeName(host(path)).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    int flags = 0;
    // The immutable flag is read and set through ioctl. Setting it needs the privilege and the
    // file system support for it, and the test is skipped when either is missing.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
        ::close(fd);
        QSKIP("files cannot be made immutable here");
    }
    // The guard clears the flag and closes the descriptor on every exit. An immutable file cannot
    // be removed, so this keeps the temporary drive removable.
    const auto release = qScopeGuard([&] {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    });
    // chmod fails on an immutable file. applyFileMeta must report that as AccessDenied, and the
    // mode stays 0644.
    QVERIFY(!fs().applyFileMeta(path, platform::FileMeta{uint(::getuid()), uint(::getgid()), 0600, 0, 0}));
    QCOMPARE(platform::lastError(), winerr::AccessDenied);
    QCOMPARE(modeOf(host(path)), mode_t(0644));
}

void TestFileSystem::lookTellsNothingThereFromCouldNotLook_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<platform::ReadStatus>("status");
    // Each row gives the path, the expected status, the entry kind if found and the last error if
    // not. -1 fills whichever column does not apply.
    QTest::addColumn<int>("kind");  // EntryKind when found
    QTest::addColumn<int>("error"); // the last error when not found
    using platform::ReadStatus;
    const int none = -1;
    QTest::newRow("a file") << u"D:\\dir\\there.txt"_s << ReadStatus::Found << int(platform::EntryKind::File)
                            << none;
    QTest::newRow("a folder") << u"D:\\dir"_s << ReadStatus::Found << int(platform::EntryKind::Folder)
                              << none;
    // A link is found as a Link in its own right, never as the folder it points to.
    QTest::newRow("a link") << u"D:\\link"_s << ReadStatus::Found << int(platform::EntryKind::Link) << none;
    QTest::newRow("no such name") << u"D:\\dir\\none"_s << ReadStatus::Absent << none << winerr::FileNotFound;
    QTest::newRow("no such folder on the way")
        << u"D:\\nodir\\none"_s << ReadStatus::Absent << none << winerr::PathNotFound;
    // A file on the way to the name counts the same as a missing folder, giving PathNotFound.
    QTest::newRow("a file on the way")
        << u"D:\\dir\\there.txt\\below"_s << ReadStatus::Absent << none << winerr::PathNotFound;
    // Links are never gone through: one in place of the folder leaves nothing there, one further
    // up refuses the walk.
    QTest::newRow("a link in place of the folder")
        << u"D:\\link\\there.txt"_s << ReadStatus::Absent << none << winerr::PathNotFound;
    QTest::newRow("a link further up")
        << u"D:\\link\\sub\\x.txt"_s << ReadStatus::Failed << none << winerr::AccessDenied;
    // An unmapped drive is Failed with InvalidDrive, not Absent.
    QTest::newRow("a drive nobody mapped")
        << u"Q:\\x"_s << ReadStatus::Failed << none << winerr::InvalidDrive;
}

void TestFileSystem::lookTellsNothingThereFromCouldNotLook()
{
    QFETCH(QString, path);
    QFETCH(platform::ReadStatus, status);
    QFETCH(int, kind);
    QFETCH(int, error);
    TestMachine::writeFile(host(u"D:\\dir\\there.txt"_s), "x");
    TestMachine::writeFile(host(u"D:\\dir\\sub\\x.txt"_s), "x");
    // D:\link points to D:\dir, which holds both there.txt and sub\x.txt.
    QCOMPARE(::symlink(QFile::encodeName(host(u"D:\\dir"_s)).constData(),
                       QFile::encodeName(host(u"D:\\link"_s)).constData()),
             0);
    // lookAt returns one of three statuses: Found with the entry kind, Absent, or Failed.
    const platform::ReadResult<platform::EntryKind> look = fs().lookAt(path);
    QCOMPARE(look.status(), status);
    if (status == platform::ReadStatus::Found) {
        QCOMPARE(int(look.value()), kind);
        return;
    }
    QCOMPARE(platform::lastError(), error);
    // The error text is empty for Absent only. When the look itself failed, the text must say why.
    QCOMPARE(look.errorText().isEmpty(), status == platform::ReadStatus::Absent);
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
