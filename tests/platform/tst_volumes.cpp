// Volumes (platform/posix/PosixVolumes): logical drives, readiness, serial numbers and labels —
// pinned in the drive table, or read from a real file system (a loop-mounted ext4 and FAT image).

#include "platform/FileSystem.h"
#include "platform/Volumes.h"
#include "platform/WinError.h"
#include "platform/posix/PosixVolumes.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::PosixVolumes;

namespace {
const QStringList kSystemPaths = {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s};

// Returns the full path of an executable found on PATH, otherwise in kSystemPaths; an empty result
// makes the root-only tests skip instead of fail.
QString tool(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, kSystemPaths) : found;
}

// Runs a command; true when it exits with 0. *output gets what it printed.
bool runCommand(const QString& program, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    // Merging stderr into stdout lets a failed mount hand its error message to the skip reason
    // through *output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A program that fails to start within 10 s or runs past 60 s counts as failed, and *output is
    // then left untouched.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    // A crash counts as failure even if the exit code happens to read 0.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file system image mounted through a loop device for the life of the object.
class LoopMount
{
public:
    // The constructor creates the mount point and its parents first, and keeps mount's output in
    // m_error. When mounting fails, m_mounted stays false and the destructor does nothing.
    LoopMount(const QString& image, const QString& mountPoint) : m_mountPoint(mountPoint)
    {
        QDir().mkpath(mountPoint);
        m_mounted = runCommand(tool(u"mount"_s), {u"-o"_s, u"loop"_s, image, mountPoint}, &m_error);
    }
    ~LoopMount()
    {
        if (!m_mounted)
            return;
        // The loop device goes with the mount ("autoclear"); detach it by hand if it stayed.
        QString device;
        // The source device is looked up before unmounting, because findmnt no longer reports it
        // once the mount is gone.
        runCommand(tool(u"findmnt"_s), {u"-n"_s, u"-o"_s, u"SOURCE"_s, m_mountPoint}, &device);
        runCommand(tool(u"umount"_s), {m_mountPoint});
        device = device.trimmed();
        if (device.startsWith(u"/dev/loop"_s)) {
            QString listed;
            runCommand(tool(u"losetup"_s), {u"-a"_s}, &listed);
            // "losetup -a" prints one line per device starting with "device:". Matching on device
            // plus ':' keeps /dev/loop1 from matching a listed /dev/loop10.
            if (listed.contains(device + u':'))
                runCommand(tool(u"losetup"_s), {u"-d"_s, device});
        }
    }
    // Copying is deleted so that only one object ever unmounts and detaches a given mount point.
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_mountPoint;
    QString m_error;
    bool m_mounted = false;
};

// Makes an empty image file of the size.
bool makeImage(const QString& path, qint64 size)
{
    QFile f(path);
    // Extending the freshly opened file gives an image of exactly size bytes for mkfs to format.
    // The result is false if either step fails.
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}
} // namespace

class TestVolumes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logicalDrivesAndReadiness();
    void pinnedSerialAndLabel_data();
    void pinnedSerialAndLabel();
    void missingDrives();
    void serialFromUuid_data();
    void serialFromUuid();
    void unpinnedSerialIsStable();
    void space();
    void loopMountedExt4();
    void loopMountedFat();
};

void TestVolumes::logicalDrivesAndReadiness()
{
    TestMachine::Options options;
    // Adds a letter drive whose folder does not exist and a UNC share. Only letter entries appear
    // in logicalDrives(), after C:, D: and E: from the default table.
    options.extraDriveLines = u"H: /nonexistent/murkvane/h\n\\\\server\\share /nonexistent/share\n"_s;
    TestMachine machine(options);
    platform::Volumes& v = *machine.state().platform->volumes;
    QCOMPARE(v.logicalDrives(), QStringList({u"C:"_s, u"D:"_s, u"E:"_s, u"H:"_s})); // shares are no letters
    // isReady takes a bare letter, a root with a backslash or any path on the drive, whatever the
    // letter's case.
    QVERIFY(v.isReady(u"D:"_s));
    QVERIFY(v.isReady(u"D:\\"_s));
    QVERIFY(v.isReady(u"d:\\some\\path"_s));
    QVERIFY(!v.isReady(u"H:"_s)); // its folder is missing
    QVERIFY(!v.isReady(u"Q:"_s)); // not in the table
    QVERIFY(!v.isReady(u"\\\\server\\share"_s));
    // A drive whose folder is a file is not ready either.
    TestMachine::writeFile(machine.root() + u"/file"_s, "x");
    // rewriteDriveTable replaces the whole table, so the default lines are added again together
    // with the new I: line.
    machine.rewriteDriveTable(machine.defaultDriveTable() + u"I: "_s + machine.root() + u"/file\n"_s);
    QVERIFY(!machine.state().platform->volumes->isReady(u"I:"_s));
}

void TestVolumes::pinnedSerialAndLabel_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<quint32>("serial");
    QTest::addColumn<QString>("label");
    // Rows for C:, D: and E: expect the serials that TestMachine's default table pins. Their
    // labels are empty there.
    QTest::newRow("C:") << u"C:"_s << quint32(0x11112222) << QString();
    QTest::newRow("D:\\") << u"D:\\"_s << quint32(0x0A1B2C3D) << QString();
    QTest::newRow("path on E:") << u"e:\\Music\\a.mp3"_s << quint32(0xFFFF0000) << QString();
    // The "\\?\" long-path prefix is stripped down to the D: drive, giving the same serial as
    // plain D:.
    QTest::newRow("long form") << u"\\\\?\\D:\\x"_s << quint32(0x0A1B2C3D) << QString();
    // The lowercase "00c0ffee" written in the table parses to 0x00C0FFEE. The quotes keep the
    // blank inside "My Disk".
    QTest::newRow("label with blanks") << u"G:"_s << quint32(0x00C0FFEE) << u"My Disk"_s;
    QTest::newRow("share") << u"\\\\server\\share\\dir"_s << quint32(0x12345678) << u"NAS"_s;
}

void TestVolumes::pinnedSerialAndLabel()
{
    QFETCH(QString, drive);
    QFETCH(quint32, serial);
    QFETCH(QString, label);
    TestMachine::Options options;
    // extra is declared before machine, so its folders outlive the drive table that points at
    // them.
    QTemporaryDir extra;
    QDir().mkpath(extra.path() + u"/g"_s);
    QDir().mkpath(extra.path() + u"/share"_s);
    options.extraDriveLines = u"G: "_s + extra.path() + u"/g serial=00c0ffee label=\"My Disk\"\n"_s +
                              u"\\\\server\\share "_s + extra.path() + u"/share serial=12345678 label=NAS\n"_s;
    TestMachine machine(options);
    platform::Volumes& v = *machine.state().platform->volumes;
    const auto got = v.serialNumber(drive);
    QVERIFY(got);
    QCOMPARE(*got, serial);
    QCOMPARE(v.label(drive), label);
}

void TestVolumes::missingDrives()
{
    TestMachine::Options options;
    options.extraDriveLines = u"H: /nonexistent/murkvane/h\n"_s;
    TestMachine machine(options);
    platform::Volumes& v = *machine.state().platform->volumes;
    // The error is cleared first so each comparison checks the value the failing call itself set.
    platform::setLastError(0);
    // Q: is missing from the table and gives InvalidDrive. H: is in the table, but its folder is
    // missing, so it gives NotReady.
    QVERIFY(!v.serialNumber(u"Q:"_s));
    QCOMPARE(platform::lastError(), platform::winerr::InvalidDrive);
    QVERIFY(!v.serialNumber(u"H:"_s));
    QCOMPARE(platform::lastError(), platform::winerr::NotReady);
    QCOMPARE(v.label(u"Q:"_s), QString());
    QCOMPARE(v.label(u"H:"_s), QString());
    QVERIFY(!v.space(u"H:"_s));
}

void TestVolumes::serialFromUuid_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("serial");
    // Dashes are skipped and the first 8 hex digits form the serial, case-insensitively. For
    // example, "1b4e28ba-…" gives 0x1B4E28BA, and "0A1B-2C3D" gives 0x0A1B2C3D.
    QTest::newRow("ext4") << u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s << true << quint32(0x1B4E28BA);
    QTest::newRow("upper case") << u"1B4E28BA-2FA1-11D2-883F-0016D3CCA427"_s << true << quint32(0x1B4E28BA);
    QTest::newRow("FAT") << u"0A1B-2C3D"_s << true << quint32(0x0A1B2C3D);
    QTest::newRow("NTFS-like 64 bits") << u"4A2B6C8D1E3F5A7B"_s << true << quint32(0x4A2B6C8D);
    // "0A1B-2C" has only 6 hex digits, which is too few for 32 bits, so it gives no value.
    QTest::newRow("too short") << u"0A1B-2C"_s << false << quint32(0);
    QTest::newRow("empty") << QString() << false << quint32(0);
    QTest::newRow("not hex") << u"zzzz-zzzz"_s << false << quint32(0);
}

void TestVolumes::serialFromUuid()
{
    QFETCH(QString, uuid);
    QFETCH(bool, valid);
    QFETCH(quint32, serial);
    const auto got = PosixVolumes::serialFromUuid(uuid);
    QCOMPARE(got.has_value(), valid);
    if (valid)
        QCOMPARE(*got, serial);
}

void TestVolumes::unpinnedSerialIsStable()
{
    TestMachine::Options options;
    // With pinning off, serials come from the real file system that holds the machine's drive
    // folders.
    options.pinSerials = false;
    TestMachine machine(options);
    platform::Volumes& v = *machine.state().platform->volumes;
    const auto c = v.serialNumber(u"C:"_s);
    const auto d = v.serialNumber(u"D:"_s);
    QVERIFY(c);
    QVERIFY(d);
    // A second call on C: must give the same serial as the first.
    QCOMPARE(*v.serialNumber(u"C:"_s), *c);
    QCOMPARE(*d, *c); // the same file system holds both folders
}

void TestVolumes::space()
{
    TestMachine machine;
    const auto s = machine.state().platform->volumes->space(u"D:"_s);
    QVERIFY(s);
    // first must lie between 0 and second, and second must be positive.
    QVERIFY(s->first >= 0);
    QVERIFY(s->second > 0);
    QVERIFY(s->first <= s->second);
}

void TestVolumes::loopMountedExt4()
{
    // Mounting needs root. Even as root, mount may be refused, which the skip further down
    // handles.
    if (::geteuid() != 0)
        QSKIP("Mounting a file system image needs root");
    const QString mkfs = tool(u"mkfs.ext4"_s);
    if (mkfs.isEmpty() || tool(u"mount"_s).isEmpty())
        QSKIP("mkfs.ext4 or mount is missing (e2fsprogs, mount)");
    QTemporaryDir dir;
    const QString image = dir.path() + u"/ext4.img"_s;
    QVERIFY(makeImage(image, 8 * 1024 * 1024));
    QString output;
    // -U and -L set a known UUID and label to read back. -F formats a plain file without asking,
    // and -q keeps the output to errors.
    QVERIFY2(runCommand(mkfs, {u"-q"_s, u"-F"_s, u"-U"_s, u"1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s, u"-L"_s,
                               u"MURKTEST"_s, image},
                        &output),
             qPrintable(output));
    const QString mountPoint = dir.path() + u"/mnt"_s;
    LoopMount mount(image, mountPoint);
    if (!mount.mounted())
        QSKIP(qPrintable(u"Mounting is not allowed here: "_s + mount.error().trimmed()));

    TestMachine::Options options;
    // G: and H: name the same mount. Only H: pins a serial and label, so both the file system's
    // values and the pinned ones can be checked.
    options.extraDriveLines = u"G: "_s + mountPoint + u"\nH: "_s + mountPoint + u" serial=01020304 label=PINNED\n"_s;
    TestMachine machine(options);
    platform::Volumes& v = *machine.state().platform->volumes;
    QVERIFY(v.isReady(u"G:"_s));
    const auto serial = v.serialNumber(u"G:\\"_s);
    QVERIFY(serial);
    QCOMPARE(*serial, quint32(0x1B4E28BA)); // the first 32 bits of the UUID
    QCOMPARE(v.label(u"G:"_s), u"MURKTEST"_s);
    // A pinned value wins over the file system's own.
    QCOMPARE(*v.serialNumber(u"H:"_s), quint32(0x01020304));
    QCOMPARE(v.label(u"H:"_s), u"PINNED"_s);
    // A folder below the mount point as a drive: the same volume.
    QDir().mkpath(mountPoint + u"/sub"_s);
    // The rewritten table holds only the default drives plus J:, a folder below the mount point
    // rather than the mount point itself.
    machine.rewriteDriveTable(machine.defaultDriveTable() + u"J: "_s + mountPoint + u"/sub\n"_s);
    QCOMPARE(*machine.state().platform->volumes->serialNumber(u"J:"_s), quint32(0x1B4E28BA));
    QCOMPARE(machine.state().platform->volumes->label(u"J:"_s), u"MURKTEST"_s);
    // Space is the volume's.
    const auto space = machine.state().platform->volumes->space(u"J:"_s);
    // The image is 8 MiB. A total below 9 MiB shows the size comes from the loop volume and not
    // from the host file system around it.
    QVERIFY(space && space->second < 9 * 1024 * 1024);
}

void TestVolumes::loopMountedFat()
{
    if (::geteuid() != 0)
        QSKIP("Mounting a file system image needs root");
    const QString mkfs = tool(u"mkfs.vfat"_s);
    if (mkfs.isEmpty() || tool(u"mount"_s).isEmpty())
        QSKIP("mkfs.vfat or mount is missing (dosfstools, mount)");
    QTemporaryDir dir;
    const QString image = dir.path() + u"/fat.img"_s;
    QVERIFY(makeImage(image, 8 * 1024 * 1024));
    QString output;
    // -i sets the 32-bit volume id and -n the volume name, which the checks below read back
    // through G:.
    QVERIFY2(runCommand(mkfs, {u"-i"_s, u"0A1B2C3D"_s, u"-n"_s, u"MURKFAT"_s, image}, &output), qPrintable(output));
    const QString mountPoint = dir.path() + u"/mnt"_s;
    LoopMount mount(image, mountPoint);
    if (!mount.mounted())
        QSKIP(qPrintable(u"Mounting is not allowed here: "_s + mount.error().trimmed()));

    TestMachine::Options options;
    options.extraDriveLines = u"G: "_s + mountPoint + u'\n';
    TestMachine machine(options);
    platform::Volumes& v = *machine.state().platform->volumes;
    const auto serial = v.serialNumber(u"G:"_s);
    QVERIFY(serial);
    QCOMPARE(*serial, quint32(0x0A1B2C3D)); // for FAT the UUID is the serial
    QCOMPARE(v.label(u"G:"_s), u"MURKFAT"_s);

    // FAT keeps the DOS attributes themselves: hidden + system on a folder, read-only on a file.
    platform::FileSystem& fs = machine.state().files();
    QVERIFY(fs.createDir(u"G:\\BRVLNFLDRHD"_s));
    // The folder is created through the drive letter and given the directory, hidden and system
    // attributes. Reading them back must show hidden and system set.
    QVERIFY(fs.setAttributes(u"G:\\BRVLNFLDRHD"_s, platform::attr::Directory | platform::attr::Hidden | platform::attr::System));
    const auto a = fs.attributes(u"G:\\BRVLNFLDRHD"_s);
    QVERIFY(a);
    QVERIFY(*a & platform::attr::Hidden);
    QVERIFY(*a & platform::attr::System);
    TestMachine::writeFile(mountPoint + u"/f.txt"_s, "fat");
    QVERIFY(fs.setAttributes(u"G:\\f.txt"_s, platform::attr::ReadOnly));
    QVERIFY(*fs.attributes(u"G:\\f.txt"_s) & platform::attr::ReadOnly);
    // Setting Normal must clear read-only again.
    QVERIFY(fs.setAttributes(u"G:\\f.txt"_s, platform::attr::Normal));
    QCOMPARE(*fs.attributes(u"G:\\f.txt"_s) & platform::attr::ReadOnly, 0u);
    // Moves never replace on FAT either.
    TestMachine::writeFile(mountPoint + u"/g.txt"_s, "other");
    // Moving onto the existing g.txt must fail with AlreadyExists and leave g.txt's content
    // unchanged.
    QVERIFY(!fs.moveFile(u"G:\\f.txt"_s, u"G:\\g.txt"_s));
    QCOMPARE(platform::lastError(), platform::winerr::AlreadyExists);
    QCOMPARE(TestMachine::readFile(mountPoint + u"/g.txt"_s), QByteArray("other"));
    // A move to a name that is free, here inside the subfolder, succeeds.
    QVERIFY(fs.moveFile(u"G:\\f.txt"_s, u"G:\\BRVLNFLDRHD\\1.db"_s));
}

QTEST_GUILESS_MAIN(TestVolumes)
#include "tst_volumes.moc"
