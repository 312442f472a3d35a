// The drive table (platform/DriveTable) and the Windows-form path helpers (platform/WinPath).

#include "platform/DriveTable.h"
#include "platform/Platform.h"
#include "platform/WinPath.h"
#include "platform/posix/MountTable.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using platform::DriveEntry;
using platform::DriveTable;

// Qt Test case for the drive table and the winpath helpers. Each private slot is one test
// function, and each slot ending in _data supplies the rows for the slot of the same name without
// that suffix.
class TestDriveTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseAndFormatRoundTrip();
    void parseLines_data();
    void parseLines();
    void badLinesAreReported_data();
    void badLinesAreReported();
    void toHost_data();
    void toHost();
    void toWindows_data();
    void toWindows();
    void forbiddenCharactersTravelAsPrivateUse_data();
    void forbiddenCharactersTravelAsPrivateUse();
    void addKeepsOneEntryPerName();
    void automaticTableFromMounts();
    void automaticTableTakesNewMounts();
    void handWrittenTableStaysAsWritten();
    void mountInfoParsing();
    void winPath_data();
    void winPath();

private:
    // Builds the fixture most path tests run against. C: is on "/", D: has a serial and a label,
    // E: is on /home, F: has a quoted path with a blank, and there is one share. The rows of
    // toHost, toWindows and the private-use test are written against exactly these mappings.
    static DriveTable table();
};

DriveTable TestDriveTable::table()
{
    // Each line reads "name host-path", then optional serial= and label= words. Quotes let a path
    // or label hold blanks, and a name starting with two backslashes is a share rather than a
    // letter.
    return DriveTable::parse(u"C: /\n"
                             "D: /srv/data serial=0A1B2C3D label=DATA\n"
                             "E: /home\n"
                             "F: \"/mnt/my disk\" label=\"My Disk\"\n"
                             "\\\\server\\share /mnt/share\n"_s);
}

void TestDriveTable::parseAndFormatRoundTrip()
{
    QStringList warnings;
    // The input mixes several forms, and none of them may raise a warning: a comment line, a line
    // of blanks only, a lower-case letter and lower-case hex, a trailing slash, tabs and runs of
    // spaces, a trailing comment, and an empty quoted label. Comment lines and blank lines make no
    // entry, so five entries remain.
    const DriveTable t = DriveTable::parse(u"# my drives\n"
                                           "C: /\n"
                                           "d: /srv/data/ serial=0a1b2c3d label=DATA\n"
                                           "  \n"
                                           "F:\t\"/mnt/my disk\"   label=\"My Disk\"  # the USB stick\n"
                                           "G: /mnt/g label=\"\"\n"
                                           "\\\\server\\share /mnt/share\n"_s,
                                           &warnings);
    QCOMPARE(warnings, QStringList());
    QVERIFY(!t.isAutomatic());
    QCOMPARE(t.drives().size(), 5);
    // Index 1 comes from the line "d: /srv/data/". The letter is upper-cased, the trailing slash
    // is dropped, and the serial text "0a1b2c3d" is read as hex, giving 0x0A1B2C3D.
    QCOMPARE(t.drives()[1].name, u"D:"_s);
    QCOMPARE(t.drives()[1].hostPath, u"/srv/data"_s);
    QCOMPARE(*t.drives()[1].serial, quint32(0x0A1B2C3D));
    QCOMPARE(*t.drives()[1].label, u"DATA"_s);
    QCOMPARE(t.drives()[2].hostPath, u"/mnt/my disk"_s);
    QCOMPARE(*t.drives()[2].label, u"My Disk"_s);
    // Leaving out the serial= word leaves the optional empty, not zero.
    QVERIFY(!t.drives()[2].serial);
    // label="" gives an engaged optional holding an empty string, while C:, which has no label
    // word, gives none. The round trip below has to keep these two cases apart.
    QVERIFY(t.drives()[3].label && t.drives()[3].label->isEmpty()); // pinned empty label
    QVERIFY(!t.drives()[0].label);
    QCOMPARE(t.drives()[4].name, u"\\\\server\\share"_s);

    // toText writes one canonical form: upper-case hex, single blanks, and no comments. The
    // asserts show that quotes appear around a path or label with a blank and around an empty
    // label, and nowhere else.
    const QString text = t.toText();
    QVERIFY(text.contains(u"D: /srv/data serial=0A1B2C3D label=DATA\n"_s));
    QVERIFY(text.contains(u"F: \"/mnt/my disk\" label=\"My Disk\"\n"_s));
    QVERIFY(text.contains(u"G: /mnt/g label=\"\"\n"_s));
    QStringList again;
    const DriveTable back = DriveTable::parse(text, &again);
    QCOMPARE(again, QStringList());
    // Parsing the canonical text and writing it again must give the same text. So one toText pass
    // already reaches a fixed point.
    QCOMPARE(back.toText(), text);
    QCOMPARE(back.drives().size(), t.drives().size());
    // The optionals are compared directly, so an absent label and an empty label must also survive
    // the trip unchanged.
    for (qsizetype i = 0; i < t.drives().size(); ++i) {
        QCOMPARE(back.drives()[i].name, t.drives()[i].name);
        QCOMPARE(back.drives()[i].hostPath, t.drives()[i].hostPath);
        QCOMPARE(back.drives()[i].serial, t.drives()[i].serial);
        QCOMPARE(back.drives()[i].label, t.drives()[i].label);
    }
}

// Each row holds one input line, the canonical drive name expected, and the normalized host path
// expected.
void TestDriveTable::parseLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::newRow("plain") << u"D: /srv/data"_s << u"D:"_s << u"/srv/data"_s;
    QTest::newRow("lower-case letter") << u"z: /z"_s << u"Z:"_s << u"/z"_s;
    // Runs of slashes collapse and trailing slashes go. "/" alone stays as it is, as the "root"
    // row shows.
    QTest::newRow("trailing slashes") << u"D: /srv/data//"_s << u"D:"_s << u"/srv/data"_s;
    QTest::newRow("double slashes") << u"D: /srv//data"_s << u"D:"_s << u"/srv/data"_s;
    QTest::newRow("root") << u"C: /"_s << u"C:"_s << u"/"_s;
    QTest::newRow("quoted blanks") << u"D: \"/a b/c  d\""_s << u"D:"_s << u"/a b/c  d"_s;
    QTest::newRow("tabs") << u"\tD:\t/x\t"_s << u"D:"_s << u"/x"_s;
    // The CR left by a CRLF file counts as a blank and never becomes part of the path.
    QTest::newRow("CR LF line") << u"D: /x\r"_s << u"D:"_s << u"/x"_s;
    // '#' starts a comment only after a blank. In "/x#1" it stays part of the path.
    QTest::newRow("comment after") << u"D: /x # here"_s << u"D:"_s << u"/x"_s;
    QTest::newRow("hash inside a name") << u"D: /x#1"_s << u"D:"_s << u"/x#1"_s;
    // A share name is kept exactly as written, backslashes included.
    QTest::newRow("share") << u"\\\\nas\\photos /mnt/nas"_s << u"\\\\nas\\photos"_s << u"/mnt/nas"_s;
}

void TestDriveTable::parseLines()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, host);
    QStringList warnings;
    const DriveTable t = DriveTable::parse(line, &warnings);
    QCOMPARE(warnings, QStringList());
    QCOMPARE(t.drives().size(), 1);
    QCOMPARE(t.drives()[0].name, name);
    QCOMPARE(t.drives()[0].hostPath, host);
    // Looking up the lower-cased name must still find the entry, so find matches names whatever
    // their case.
    QVERIFY(t.find(name.toLower()) != nullptr);
}

void TestDriveTable::badLinesAreReported_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("no folder") << u"D:"_s;
    QTest::newRow("relative folder") << u"D: srv/data"_s;
    QTest::newRow("not a letter") << u"1: /x"_s;
    QTest::newRow("no colon") << u"D /x"_s;
    QTest::newRow("two letters") << u"DD: /x"_s;
    // A serial must be exactly eight hex digits. Fewer digits, a non-hex digit or a sign are all
    // refused.
    QTest::newRow("short serial") << u"D: /x serial=1234"_s;
    QTest::newRow("serial not hex") << u"D: /x serial=0A1B2C3G"_s;
    QTest::newRow("serial with sign") << u"D: /x serial=+A1B2C3D"_s;
    QTest::newRow("unknown word") << u"D: /x speed=fast"_s;
    QTest::newRow("open quote") << u"D: \"/x y"_s;
    // A share name must be exactly \\server\share, with nothing fewer and nothing more. A
    // long-path prefix is not accepted as a drive name either.
    QTest::newRow("server without share") << u"\\\\server /x"_s;
    QTest::newRow("share with a path") << u"\\\\server\\share\\dir /x"_s;
    QTest::newRow("long-path prefix") << u"\\\\?\\D: /x"_s;
    QTest::newRow("the same letter twice") << u"E: /y"_s;
}

void TestDriveTable::badLinesAreReported()
{
    QFETCH(QString, line);
    QStringList warnings;
    // Good lines around the bad one stay.
    const DriveTable t = DriveTable::parse(u"# head\nE: /e\n"_s + line + u"\nF: /f\n"_s, &warnings);
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first(), u"drives, line 3: "_s + line);
    // Parsing carries on after a bad line, so both E: and F: are present.
    QCOMPARE(t.drives().size(), 2);
    QCOMPARE(t.drives()[0].hostPath, u"/e"_s);
    QCOMPARE(t.drives()[1].name, u"F:"_s);
    // Without a list to report to, nothing breaks.
    QCOMPARE(DriveTable::parse(line).drives().size(), line.startsWith(u"E:"_s) ? 1 : 0);
}

// Each row maps a Windows path to a host path through table(). A null QString is expected wherever
// no drive covers the path.
void TestDriveTable::toHost_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("host");
    QTest::newRow("file") << u"D:\\Photos\\a.jpg"_s << u"/srv/data/Photos/a.jpg"_s;
    QTest::newRow("lower-case drive") << u"d:\\Photos"_s << u"/srv/data/Photos"_s;
    QTest::newRow("drive alone") << u"D:"_s << u"/srv/data"_s;
    // "D:" alone maps to the bare drive folder, and "D:\" maps to it with a trailing slash. A
    // trailing backslash always comes out as a trailing slash.
    QTest::newRow("drive root") << u"D:\\"_s << u"/srv/data/"_s;
    QTest::newRow("trailing backslash") << u"D:\\Photos\\"_s << u"/srv/data/Photos/"_s;
    QTest::newRow("root drive") << u"C:\\etc\\hosts"_s << u"/etc/hosts"_s;
    // C: sits on "/", so joining must not produce "//". "C:\" gives just "/".
    QTest::newRow("C: root") << u"C:\\"_s << u"/"_s;
    QTest::newRow("blanks") << u"F:\\a b\\c"_s << u"/mnt/my disk/a b/c"_s;
    QTest::newRow("long prefix") << u"\\\\?\\D:\\Photos\\a.jpg"_s << u"/srv/data/Photos/a.jpg"_s;
    QTest::newRow("long prefix drive root") << u"\\\\?\\D:\\"_s << u"/srv/data/"_s;
    QTest::newRow("share") << u"\\\\server\\share\\x\\y.txt"_s << u"/mnt/share/x/y.txt"_s;
    // Share names match whatever their case. The result always uses the host path from the table.
    QTest::newRow("share any case") << u"\\\\SERVER\\Share\\x"_s << u"/mnt/share/x"_s;
    QTest::newRow("share root") << u"\\\\server\\share"_s << u"/mnt/share"_s;
    QTest::newRow("long UNC") << u"\\\\?\\UNC\\server\\share\\x"_s << u"/mnt/share/x"_s;
    // A share that is not in the table, an unknown letter, a relative path and an empty path all
    // give a null QString.
    QTest::newRow("unnamed share") << u"\\\\other\\share\\x"_s << QString();
    QTest::newRow("unknown letter") << u"Q:\\x"_s << QString();
    QTest::newRow("relative") << u"Photos\\a.jpg"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    // Doubled separators collapse and "." segments drop. ".." removes the previous segment but
    // stops at the drive folder, so "D:\..\..\etc\passwd" stays under /srv/data.
    QTest::newRow("doubled backslashes") << u"D:\\\\Photos\\\\a"_s << u"/srv/data/Photos/a"_s;
    QTest::newRow("dot") << u"D:\\.\\Photos\\.\\a"_s << u"/srv/data/Photos/a"_s;
    QTest::newRow("dot dot") << u"D:\\Photos\\..\\Music"_s << u"/srv/data/Music"_s;
    QTest::newRow("dot dot never leaves the drive") << u"D:\\..\\..\\etc\\passwd"_s << u"/srv/data/etc/passwd"_s;
    // '/' works as a separator on the Windows side as well as '\'.
    QTest::newRow("forward slash is a separator") << u"D:\\a/b"_s << u"/srv/data/a/b"_s;
}

void TestDriveTable::toHost()
{
    QFETCH(QString, windows);
    QFETCH(QString, host);
    // table() builds a fresh table for each row, so no row can affect another.
    QCOMPARE(table().toHost(windows), host);
}

// Each row maps a host path to its Windows form. A relative or empty host path gives a null
// QString.
void TestDriveTable::toWindows_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("windows");
    QTest::newRow("on C:") << u"/etc/hosts"_s << u"C:\\etc\\hosts"_s;
    // "/" maps to "C:" with no backslash. In the same way, the D: folder itself maps to "D:".
    QTest::newRow("root") << u"/"_s << u"C:"_s;
    // /srv/data/... lies under both C: ("/") and D:. The drive with the longest matching host path
    // wins, so the result is on D:.
    QTest::newRow("longest prefix wins") << u"/srv/data/Photos/a.jpg"_s << u"D:\\Photos\\a.jpg"_s;
    QTest::newRow("separate /home partition") << u"/home/alice/x"_s << u"E:\\alice\\x"_s;
    QTest::newRow("drive folder itself") << u"/srv/data"_s << u"D:"_s;
    QTest::newRow("trailing slash") << u"/srv/data/Photos/"_s << u"D:\\Photos\\"_s;
    // Prefixes match by whole segments only. /srv/database is not inside /srv/data, so it falls
    // back to C:.
    QTest::newRow("prefix of a name is not a prefix") << u"/srv/database/x"_s << u"C:\\srv\\database\\x"_s;
    QTest::newRow("blanks") << u"/mnt/my disk/a b"_s << u"F:\\a b"_s;
    QTest::newRow("share") << u"/mnt/share/x"_s << u"\\\\server\\share\\x"_s;
    // The host path is normalized before matching, so doubled slashes still reach D:.
    QTest::newRow("double slash") << u"/srv//data//a"_s << u"D:\\a"_s;
    QTest::newRow("relative") << u"srv/data"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestDriveTable::toWindows()
{
    QFETCH(QString, host);
    QFETCH(QString, windows);
    QCOMPARE(table().toWindows(host), windows);
    // No drive for "/": then only what the table holds has a Windows name.
    const DriveTable noRoot = DriveTable::parse(u"D: /srv/data\n"_s);
    QCOMPARE(noRoot.toWindows(u"/etc/hosts"_s), QString());
    QCOMPARE(noRoot.toWindows(u"/srv/data/x"_s), u"D:\\x"_s);
}

void TestDriveTable::forbiddenCharactersTravelAsPrivateUse_data()
{
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("windowsName");
    QTest::newRow("colon") << u"a:b"_s << u"a\uF03Ab"_s;
    QTest::newRow("backslash") << u"a\\b"_s << u"a\uF05Cb"_s;
    QTest::newRow("star question") << u"*?"_s << u"\uF02A\uF03F"_s;
    QTest::newRow("quote lt gt pipe") << u"\"<>|"_s << u"\uF022\uF03C\uF03E\uF07C"_s;
    QTest::newRow("allowed characters stay") << u"a b+c,d;e=f[g]h€"_s << u"a b+c,d;e=f[g]h€"_s;
}

void TestDriveTable::forbiddenCharactersTravelAsPrivateUse()
{
    QFETCH(QString, hostName);
    QFETCH(QString, windowsName);
    // Both directions are checked on bare names, so for these rows the two mappings undo each
    // other.
    QCOMPARE(DriveTable::nameToWindows(hostName), windowsName);
    QCOMPARE(DriveTable::nameToHost(windowsName), hostName);
    // Whole paths, both ways.
    const DriveTable t = table();
    // Whole paths apply the name mapping inside each segment only. A backslash inside a host name
    // becomes U+F05C on the Windows side rather than a separator.
    QCOMPARE(t.toWindows(u"/srv/data/dir/"_s + hostName), u"D:\\dir\\"_s + windowsName);
    QCOMPARE(t.toHost(u"D:\\dir\\"_s + windowsName), u"/srv/data/dir/"_s + hostName);
}

// add normalizes an entry the same way parse does. A second entry with an existing name is
// ignored.
void TestDriveTable::addKeepsOneEntryPerName()
{
    DriveTable t;
    // "d:" is stored as "D:" with the trailing slash dropped, so findLetter('D') and find("D:")
    // both reach it.
    t.add({u"d:"_s, u"/srv/data/"_s, {}, {}});
    QVERIFY(t.findLetter(u'D') != nullptr);
    QCOMPARE(t.find(u"D:"_s)->hostPath, u"/srv/data"_s);
    // "D:" matches the existing entry. The first mapping stays, and the count stays at one.
    t.add({u"D:"_s, u"/other"_s, {}, {}});
    QCOMPARE(t.drives().size(), 1);
    QCOMPARE(t.find(u"d:"_s)->hostPath, u"/srv/data"_s);
    QCOMPARE(t.toHost(u"D:\\x"_s), u"/srv/data/x"_s);
}

void TestDriveTable::automaticTableFromMounts()
{
    // fromMounts always puts "/" on C:, then gives D:, E:, F: to the mount points in the order
    // they are given, with trailing slashes dropped.
    const DriveTable t = DriveTable::fromMounts({u"/boot"_s, u"/home"_s, u"/mnt/usb/"_s});
    QVERIFY(t.isAutomatic());
    QCOMPARE(t.drives().size(), 4);
    QCOMPARE(t.find(u"C:"_s)->hostPath, u"/"_s);
    QCOMPARE(t.find(u"D:"_s)->hostPath, u"/boot"_s);
    QCOMPARE(t.find(u"E:"_s)->hostPath, u"/home"_s);
    QCOMPARE(t.find(u"F:"_s)->hostPath, u"/mnt/usb"_s);
    // The text says it is automatic, and reading it back keeps that.
    const QString text = t.toText();
    QVERIFY(text.contains(DriveTable::AutomaticMarker));
    QVERIFY(DriveTable::parse(text).isAutomatic());
}

void TestDriveTable::automaticTableTakesNewMounts()
{
    // addNewMounts takes the current mount list and gives letters only to paths not yet in the
    // table. It keeps entries whose mount has gone, and it returns whether it added anything.
    DriveTable t = DriveTable::fromMounts({u"/boot"_s, u"/home"_s});
    // /boot went away, /mnt/usb came: letters once given are kept, the new mount gets the next one.
    QVERIFY(t.addNewMounts({u"/home"_s, u"/mnt/usb"_s}));
    QCOMPARE(t.find(u"D:"_s)->hostPath, u"/boot"_s);
    QCOMPARE(t.find(u"E:"_s)->hostPath, u"/home"_s);
    QCOMPARE(t.find(u"F:"_s)->hostPath, u"/mnt/usb"_s);
    // "/mnt/usb/" normalizes to the "/mnt/usb" already present, so nothing is added and the call
    // returns false.
    QVERIFY(!t.addNewMounts({u"/home"_s, u"/mnt/usb/"_s})); // nothing new
    // Letters run out at Z:.
    QStringList many;
    // With C: to F: taken, only G: to Z: (20 letters) remain. Mounts m0 to m19 get them, with m19
    // on Z:, and m20 to m39 get no entry, giving 4 + 20 = 24 entries.
    for (int i = 0; i < 40; ++i)
        many.append(u"/mnt/m%1"_s.arg(i));
    t.addNewMounts(many);
    QCOMPARE(t.drives().size(), 24); // C: to Z:; A: and B: are never given
    QCOMPARE(t.find(u"Z:"_s)->hostPath, u"/mnt/m19"_s);
}

// Opening a machine whose drives file was written by hand must give a table that is not automatic.
// Its bad lines go into p->warnings.
void TestDriveTable::handWrittenTableStaysAsWritten()
{
    QTemporaryDir dir;
    const QString machine = dir.path() + u"/machine"_s;
    // "X: bad line" has a relative path and is reported. "D: /nonexistent/d" is accepted, because
    // host folders are not checked for existence.
    const QString text = u"# by hand\nC: "_s + dir.path() + u"/c\nD: /nonexistent/d serial=12345678\nX: bad line\n"_s;
    TestMachine::writeFile(machine + u"/drives"_s, text.toUtf8());
    auto p = platform::Platform::open(machine);
    // Only C: and D: survive, so the count is two.
    QCOMPARE(p->drives->drives().size(), 2);
    QVERIFY(!p->drives->isAutomatic());
    QCOMPARE(p->warnings, QStringList({u"drives, line 4: X: bad line"_s}));
    // No mount was added, and the file is as the person wrote it.
    QCOMPARE(QString::fromUtf8(TestMachine::readFile(machine + u"/drives"_s)), text);
    // The platform's file services map paths through this same table, even to a folder that does
    // not exist.
    QCOMPARE(p->files->nativePath(u"D:\\a"_s), u"/nonexistent/d/a"_s);
}

void TestDriveTable::mountInfoParsing()
{
    // The real table of this machine: "/" is always mounted, and every real mount point is a folder.
    const QList<platform::MountInfo> mounts = platform::readMounts();
    QVERIFY(!mounts.isEmpty());
    // Whatever else this machine mounts, "/" must be in the list.
    QVERIFY(std::any_of(mounts.begin(), mounts.end(), [](const platform::MountInfo& m) { return m.mountPoint == u"/"_s; }));
    // realMountPoints never includes "/" itself and leaves out pseudo file systems such as /proc
    // and /sys. fromMounts adds "/" as C: on its own.
    const QStringList real = platform::realMountPoints(mounts);
    QVERIFY(!real.contains(u"/"_s));
    QVERIFY(!real.contains(u"/proc"_s));
    QVERIFY(!real.contains(u"/sys"_s));
    for (const QString& point : real)
        QVERIFY2(QFileInfo(point).isDir(), qPrintable(point));
    // mountOf: the longest mount point that holds the path.
    const QList<platform::MountInfo> fake = {{u"/"_s, u"/dev/vda1"_s, u"ext4"_s},
                                             {u"/home"_s, u"/dev/vda2"_s, u"ext4"_s},
                                             {u"/proc"_s, u"proc"_s, u"proc"_s},
                                             {u"/mnt/nas"_s, u"nas:/export"_s, u"nfs4"_s},
                                             {u"/run"_s, u"tmpfs"_s, u"tmpfs"_s}};
    // mountOf returns the longest mount point that holds the path, compared by whole segments.
    // /homer falls to "/", and /home belongs to its own mount.
    QCOMPARE(platform::mountOf(fake, u"/home/alice"_s)->source, u"/dev/vda2"_s);
    QCOMPARE(platform::mountOf(fake, u"/homer"_s)->source, u"/dev/vda1"_s);
    QCOMPARE(platform::mountOf(fake, u"/home"_s)->source, u"/dev/vda2"_s);
    const QStringList fakeReal = platform::realMountPoints(fake);
    QVERIFY(!fakeReal.contains(u"/proc"_s));
    QVERIFY(!fakeReal.contains(u"/run"_s));

    // An automatic table is written on first use and holds C: = "/".
    QTemporaryDir dir;
    const QString machine = dir.path() + u"/machine"_s;
    auto p = platform::Platform::open(machine);
    QVERIFY(p->drives->isAutomatic());
    QCOMPARE(p->drives->find(u"C:"_s)->hostPath, u"/"_s);
    QVERIFY(QFile::exists(machine + u"/drives"_s));
    const DriveTable written = DriveTable::parse(QString::fromUtf8(TestMachine::readFile(machine + u"/drives"_s)));
    QVERIFY(written.isAutomatic());
    QCOMPARE(written.drives().size(), p->drives->drives().size());
    QCOMPARE(p->folders.systemDrive, u"C:"_s);
}

// Each row holds a path and the expected results of drivePart, fileName, filePath, fileExt and
// isRoot.
void TestDriveTable::winPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("root");
    // drivePart gives "X:", "\\server\share", or the long-prefixed drive such as "\\?\D:".
    // fileName is the part after the last backslash and filePath runs up to and including that
    // backslash. fileExt runs from the last dot of the name only, so "a.b.c" gives ".c" and a dot
    // in a folder name is ignored.
    QTest::newRow("file") << u"D:\\Photos\\a.jpg"_s << u"D:"_s << u"a.jpg"_s << u"D:\\Photos\\"_s << u".jpg"_s << false;
    QTest::newRow("drive") << u"E:"_s << u"E:"_s << QString() << u"E:"_s << QString() << true;
    QTest::newRow("drive root") << u"E:\\"_s << u"E:"_s << QString() << u"E:\\"_s << QString() << true;
    // At a share root the name and folder helpers still split at the last backslash, giving
    // "share" and "\\srv\". drivePart still returns the whole share.
    QTest::newRow("share root") << u"\\\\srv\\share"_s << u"\\\\srv\\share"_s << u"share"_s << u"\\\\srv\\"_s << QString() << true;
    QTest::newRow("share file") << u"\\\\srv\\share\\a.b.c"_s << u"\\\\srv\\share"_s << u"a.b.c"_s << u"\\\\srv\\share\\"_s << u".c"_s << false;
    QTest::newRow("dot in folder") << u"D:\\a.d\\file"_s << u"D:"_s << u"file"_s << u"D:\\a.d\\"_s << QString() << false;
    QTest::newRow("long prefix root") << u"\\\\?\\D:\\"_s << u"\\\\?\\D:"_s << QString() << u"\\\\?\\D:\\"_s << QString() << true;
    QTest::newRow("relative") << u"a\\b.txt"_s << QString() << u"b.txt"_s << u"a\\"_s << u".txt"_s << false;
}

void TestDriveTable::winPath()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    QFETCH(QString, name);
    QFETCH(QString, dir);
    QFETCH(QString, ext);
    QFETCH(bool, root);
    QCOMPARE(winpath::drivePart(path), drive);
    QCOMPARE(winpath::fileName(path), name);
    QCOMPARE(winpath::filePath(path), dir);
    QCOMPARE(winpath::fileExt(path), ext);
    QCOMPARE(winpath::isRoot(path), root);
    // Removing and then adding a trailing backslash leaves exactly one at the end, so "E:" becomes
    // "E:\" and "E:\" stays as it is.
    QCOMPARE(winpath::includeTrailingBackslash(winpath::excludeTrailingBackslash(path)),
             path.endsWith(u'\\') ? path : path + u'\\');
    QCOMPARE(winpath::withoutLongPrefix(winpath::withLongPrefix(u"D:\\x"_s)), u"D:\\x"_s);
    QCOMPARE(winpath::withLongPrefix(u"D:\\x"_s), u"\\\\?\\D:\\x"_s);
    QCOMPARE(winpath::withLongPrefix(u"\\\\srv\\share"_s), u"\\\\srv\\share"_s);
    QCOMPARE(winpath::withoutLongPrefix(u"\\\\?\\UNC\\srv\\share\\x"_s), u"\\\\srv\\share\\x"_s);
}

QTEST_GUILESS_MAIN(TestDriveTable)
#include "tst_drivetable.moc"
