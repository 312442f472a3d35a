// Start-up, identity and locations, on the built murkvane program's own version resource.

#include "app/Startup.h"
#include "app/VersionInfo.h"
#include "core/AppState.h"
#include "core/GuiThread.h"
#include "core/SharedTexts.h"
#include "platform/NamedMutex.h"
#include "support/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// Empty when MURKVANE_TEST_PROGRAM_DIR is unset, which init turns into a skip.
QString programFile()
{
    const QString dir = qEnvironmentVariable("MURKVANE_TEST_PROGRAM_DIR");
    return dir.isEmpty() ? QString() : dir + u"/murkvane"_s;
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void versionDataOfTheProgram();
    void identityAndTitle();
    void appDataDirAndSettings();
    void registryKeyCreated();
    void freshUserWithoutDataFolder();
    void secondStartOnTheSameMachine();
    void readExeVersionDataFails_data();
    void readExeVersionDataFails();
    void parseVersionResource_data();
    void parseVersionResource();
    void driveTableProblemsAreReported();
    void namedMutexFile();
    void sharedTexts();
    void sharedTextsFromManyThreads();
    void callOnGuiThread();
    void freshStateForEachCase();
};

// Runs before each test function, so every case skips when the program is missing, including those
// that never read it.
void TestStartup::init()
{
    if (programFile().isEmpty() || !QFileInfo::exists(programFile()))
        QSKIP("The murkvane program is not built (MURKVANE_TEST_PROGRAM_DIR)");
}

void TestStartup::versionDataOfTheProgram()
{
    app::TEXEVersionData data;
    QString error;
    QVERIFY2(app::ReadExeVersionData(programFile(), &data, &error), qPrintable(error));
    QCOMPARE(data.CompanyName, u"BREVLON"_s);
    QCOMPARE(data.ProductName, u"Murkvane"_s);
    QCOMPARE(data.FileVersion, u"9.4.0.0"_s);
    QCOMPARE(data.ProductVersion, u"9.4.0.0"_s);
    QCOMPARE(data.FileDescription, u"Murkvane"_s);
    QCOMPARE(data.InternalName, u"murkvane"_s);
    QCOMPARE(data.OriginalFileName, u"murkvane"_s);
    QVERIFY(data.LegalCopyright.contains(u"BREVLON"_s));
    QCOMPARE(data.LegalTrademarks, QString()); // a field the resource lacks stays empty
    QCOMPARE(data.Comments, QString());
    QCOMPARE(data.FileVersionMajor, 9);
    QCOMPARE(data.FileVersionMinor, 4);
    QCOMPARE(data.FileVersionRelease, 0);
    QCOMPARE(data.FileVersionBuild, 0);
}

void TestStartup::identityAndTitle()
{
    TestMachine machine;
    const core::AppState& s = machine.state();
    QCOMPARE(s.CompanyName, u"BREVLON"_s);
    QCOMPARE(s.ProductName, u"Murkvane"_s);
    QCOMPARE(s.VersionText, u"9.4"_s);
    QCOMPARE(s.AppTitle, u"BREVLON - Murkvane"_s);
    QCOMPARE(s.AppKeyPath(), u"\\Software\\BREVLON\\Murkvane"_s);
    QCOMPARE(core::VaultDirName, u"BRVLNFLDRHD"_s);
    QCOMPARE(core::BackupDirName, u"BRVLNFLDRBAK"_s);
    QCOMPARE(core::defaultContentKey().size(), 7);
    for (const QChar c : core::defaultContentKey())
        QVERIFY(c >= u'a' && c <= u'z');
    QCOMPARE(s.ContentKey, core::defaultContentKey());
}

// AppDataDir is a Windows-style path on the test machine's C:, ending in a backslash, and
// driveHost maps it to a real host folder. Start-up makes the folder but not the settings file;
// reading a missing file gives empty, and the first write creates it with CRLF line ends.
void TestStartup::appDataDirAndSettings()
{
    TestMachine machine;
    const core::AppState& s = machine.state();
    // The user's data home lies on C: of the test machine.
    QCOMPARE(s.platform->folders.userAppData, u"C:\\Users\\tester\\.local\\share"_s);
    QCOMPARE(s.AppDataDir, u"C:\\Users\\tester\\.local\\share\\BREVLON\\Murkvane\\"_s);
    QVERIFY(s.AppDataDir.endsWith(u'\\'));
    const QString host = machine.driveHost('C') + u"/Users/tester/.local/share/BREVLON/Murkvane"_s;
    QVERIFY(QFileInfo(host).isDir());
    QVERIFY(s.SettingsIni);
    QCOMPARE(s.SettingsIni->fileName(), host + u"/settings.ini"_s);
    QVERIFY(!QFile::exists(host + u"/settings.ini"_s)); // a missing file reads as empty ...
    QCOMPARE(s.SettingsIni->readString(core::SettingsSection, u"VCL"_s), QString());
    QVERIFY(
        s.SettingsIni->writeString(core::SettingsSection, u"VCL"_s, u"Dark"_s)); // ... until the first write
    QCOMPARE(TestMachine::readFile(host + u"/settings.ini"_s), QByteArray("[Settings]\r\nVCL=Dark\r\n"));
}

// Start-up creates the application key and the registry.db file, and the key stays empty.
void TestStartup::registryKeyCreated()
{
    TestMachine machine;
    const core::AppState& s = machine.state();
    QVERIFY(s.AppRegistry);
    QCOMPARE(s.AppRegistry->currentPath(), u"\\Software\\BREVLON\\Murkvane"_s);
    QVERIFY(s.platform->registry->keyExists(u"Software\\BREVLON\\Murkvane"_s));
    QVERIFY(QFileInfo::exists(machine.machineDir() + u"/registry.db"_s));
    // Nothing else was written: the key stands empty.
    QCOMPARE(s.platform->registry->valueNames(u"Software\\BREVLON\\Murkvane"_s), QStringList());
    QCOMPARE(s.platform->registry->subKeys(u"Software\\BREVLON\\Murkvane"_s), QStringList());
}

// With options.start false nothing starts on its own, so the test calls startIdentityAndLocations
// and then openRegistryAndLanguage itself. Removing .local checks that start-up creates the whole
// folder chain.
void TestStartup::freshUserWithoutDataFolder()
{
    TestMachine::Options options;
    options.start = false;
    TestMachine machine(options);
    // A new account: no ~/.local/share yet.
    QDir(machine.driveHost('C') + u"/Users/tester/.local"_s).removeRecursively();
    core::AppState& s = machine.state();
    QString error;
    QVERIFY2(app::startIdentityAndLocations(s, programFile(), &error), qPrintable(error));
    QCOMPARE(s.platform->machineDir, machine.machineDir()); // MURKVANE_MACHINE_DIR
    QVERIFY(QFileInfo(machine.driveHost('C') + u"/Users/tester/.local/share/BREVLON/Murkvane"_s).isDir());
    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    QCOMPARE(problems, QStringList());
    QVERIFY(s.platform->registry->keyExists(u"Software\\BREVLON\\Murkvane"_s));
    // The language of the run: nothing stored, no Languages folder beside the test: English.
    QCOMPARE(s.translation.translate(u"Cancel"_s), u"Cancel"_s);
}

// A separate AppState, not the one machine.state() returns, starts again and must read the
// registry value and setting the first start wrote.
void TestStartup::secondStartOnTheSameMachine()
{
    TestMachine machine;
    QVERIFY(machine.state().AppRegistry->writeString(u"LockCount"_s, u"41"_s));
    QVERIFY(machine.state().SettingsIni->writeString(core::SettingsSection, u"Width"_s, u"900"_s));
    // Start again on the same machine and user.
    auto fresh = std::make_unique<core::AppState>();
    core::AppState& s = *fresh;
    QString error;
    QVERIFY(app::startIdentityAndLocations(s, programFile(), &error));
    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    QCOMPARE(s.AppRegistry->readString(u"LockCount"_s), u"41"_s);
    QCOMPARE(s.SettingsIni->readString(core::SettingsSection, u"Width"_s), u"900"_s);
    QCOMPARE(s.AppDataDir, machine.state().AppDataDir);
}

void TestStartup::readExeVersionDataFails_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("text file") << u"text"_s;
    QTest::newRow("program without version data") << u"self"_s;
    QTest::newRow("empty file") << u"empty"_s;
    QTest::newRow("truncated program") << u"truncated"_s;
    QTest::newRow("missing file") << u"missing"_s;
}

// "self" uses the test binary, "truncated" the first 4096 bytes of the real program, and "missing"
// writes nothing, so the path does not exist. All but "missing" must give the same error text, and
// start-up must fail with that same error, leaving AppDataDir empty and no SettingsIni.
void TestStartup::readExeVersionDataFails()
{
    QFETCH(QString, which);
    QTemporaryDir dir;
    QString file = dir.path() + u"/program"_s;
    if (which == u"text"_s)
        TestMachine::writeFile(file, "CompanyName=BREVLON\nProductName=Murkvane\n");
    else if (which == u"self"_s)
        file = QCoreApplication::applicationFilePath(); // the test itself carries no version resource
    else if (which == u"empty"_s)
        TestMachine::writeFile(file, QByteArray());
    else if (which == u"truncated"_s)
        TestMachine::writeFile(file, TestMachine::readFile(programFile()).left(4096));
    app::TEXEVersionData data;
    data.CompanyName = u"stale"_s;
    QString error;
    QVERIFY(!app::ReadExeVersionData(file, &data, &error));
    QVERIFY(!error.isEmpty());
    if (which != u"missing"_s)
        QCOMPARE(error, u"The specified resource type cannot be found in the image file."_s);
    // And start-up says so instead of guessing places.
    TestMachine::Options options;
    options.start = false;
    TestMachine machine(options);
    QString startError;
    QVERIFY(!app::startIdentityAndLocations(machine.state(), file, &startError));
    QCOMPARE(startError, error);
    QVERIFY(machine.state().AppDataDir.isEmpty());
    QVERIFY(!machine.state().SettingsIni);
}

// The first pair in the Translation line chooses which prefixed fields are read: in "first
// language pair counts" it names 0407 04b0, so the 040704b0 value wins over the earlier 040904b0
// one. Names and hex digits match in any case, a value splits at its first "=", and a missing
// FileVersion gives 0 and 0.
void TestStartup::parseVersionResource_data()
{
    QTest::addColumn<QByteArray>("resource");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("company");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::newRow("usual") << QByteArray("BRVLNVER 1\nFileVersion=9.4.0.0\nTranslation=0409 04b0\n"
                                         "040904b0\\CompanyName=BREVLON\n")
                           << true << u"BREVLON"_s << 9 << 4;
    QTest::newRow("field names in any case")
        << QByteArray("BRVLNVER 1\nfileversion=10.12.3.4\nTRANSLATION=0407 04E4\n"
                      "040704e4\\COMPANYNAME=Firma\n")
        << true << u"Firma"_s << 10 << 12;
    QTest::newRow("first language pair counts")
        << QByteArray("BRVLNVER 1\nFileVersion=1.2\nTranslation=0407 04b0\n"
                      "040904b0\\CompanyName=English\n040704b0\\CompanyName=Deutsch\n")
        << true << u"Deutsch"_s << 1 << 2;
    QTest::newRow("missing field stays empty")
        << QByteArray("BRVLNVER 1\nFileVersion=9.4.0.0\nTranslation=0409 04b0\n") << true << QString() << 9
        << 4;
    QTest::newRow("value holds equals signs")
        << QByteArray("BRVLNVER 1\nTranslation=0409 04b0\n040904b0\\CompanyName=A=B\n") << true << u"A=B"_s
        << 0 << 0;
    QTest::newRow("damaged header") << QByteArray("XXXX\nTranslation=0409 04b0\n") << false << QString() << 0
                                    << 0;
    QTest::newRow("empty") << QByteArray() << false << QString() << 0 << 0;
    QTest::newRow("no language list")
        << QByteArray("BRVLNVER 1\nFileVersion=9.4.0.0\n040904b0\\CompanyName=BREVLON\n") << false
        << QString() << 0 << 0;
    QTest::newRow("broken language list")
        << QByteArray("BRVLNVER 1\nTranslation=zz\n") << false << QString() << 0 << 0;
}

void TestStartup::parseVersionResource()
{
    QFETCH(QByteArray, resource);
    QFETCH(bool, ok);
    QFETCH(QString, company);
    QFETCH(int, major);
    QFETCH(int, minor);
    app::TEXEVersionData data;
    QString error;
    QCOMPARE(app::parseVersionResource(resource, &data, &error), ok);
    // A failure only needs some error text; its wording is not checked.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(data.CompanyName, company);
    QCOMPARE(data.FileVersionMajor, major);
    QCOMPARE(data.FileVersionMinor, minor);
}

void TestStartup::driveTableProblemsAreReported()
{
    TestMachine::Options options;
    options.start = false;
    options.extraDriveLines = u"G: not/absolute\n"_s;
    TestMachine machine(options);
    core::AppState& s = machine.state();
    QString error;
    QVERIFY(app::startIdentityAndLocations(s, programFile(), &error));
    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    QCOMPARE(problems, QStringList({u"drives, line 4: G: not/absolute"_s}));
    QVERIFY(s.AppRegistry); // the run goes on
}

// Two instances with the same name both construct, and the lock file lies at mutex/<name> under
// the given folder.
void TestStartup::namedMutexFile()
{
    QTemporaryDir dir;
    {
        platform::NamedMutex first(dir.path(), u"BREVLON_Murkvane"_s);
        platform::NamedMutex second(dir.path(), u"BREVLON_Murkvane"_s); // a second copy starts all the same
        QVERIFY(QFileInfo::exists(dir.path() + u"/mutex/BREVLON_Murkvane"_s));
    }
}

// Each appendError adds "\r" and the text; takeErrorLog returns the log and empties it;
// restoreErrorLog puts the given text ahead of what was appended since.
void TestStartup::sharedTexts()
{
    core::SharedTexts t;
    t.setStatusText(u"Locking D:\\a"_s);
    QCOMPARE(t.statusText(), u"Locking D:\\a"_s);
    t.appendError(u"one"_s);
    t.appendError(u"two"_s);
    QCOMPARE(t.errorLog(), u"\rone\rtwo"_s);
    QCOMPARE(t.takeErrorLog(), u"\rone\rtwo"_s);
    QCOMPARE(t.errorLog(), QString());
    t.appendError(u"three"_s);
    t.restoreErrorLog(u"\rone"_s); // could not be written: back ahead of what came since
    QCOMPARE(t.takeErrorLog(), u"\rone\rthree"_s);
    t.setProgress(3, 10);
    QCOMPARE(t.progress(), std::make_pair(qint64(3), qint64(10)));
}

// Four threads append 2000 entries each while this thread keeps taking the log; 8000 "\r" in total
// shows no entry is lost between taking and emptying.
void TestStartup::sharedTextsFromManyThreads()
{
    core::SharedTexts t;
    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    QList<QThread*> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.append(QThread::create([&t, n] {
            for (int i = 0; i < kEach; ++i)
                t.appendError(u"t%1"_s.arg(n));
        }));
    }
    QString taken;
    for (QThread* th : threads)
        th->start();
    while (std::any_of(threads.begin(), threads.end(), [](QThread* th) { return !th->isFinished(); }))
        taken += t.takeErrorLog();
    for (QThread* th : threads)
        th->wait();
    taken += t.takeErrorLog();
    qDeleteAll(threads);
    QCOMPARE(taken.count(u'\r'), kThreads * kEach); // nothing lost between taking and emptying
}

// From a worker, callOnGuiThread waits until the GUI thread has run the call.
// QTRY_VERIFY_WITH_TIMEOUT processes events while it waits, which lets the queued call run;
// without that the worker would wait for ever.
void TestStartup::callOnGuiThread()
{
    QVERIFY(core::onGuiThread());
    QThread* gui = QThread::currentThread();
    QThread* ranOn = nullptr;
    bool done = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QVERIFY(!core::onGuiThread());
        core::callOnGuiThread([&] { ranOn = QThread::currentThread(); });
        done = ranOn != nullptr; // the call waited for the GUI thread
    }));
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
    QVERIFY(done);
    QCOMPARE(ranOn, gui);
    int direct = 0;
    core::callOnGuiThread([&] { ++direct; }); // on the GUI thread: at once
    QCOMPARE(direct, 1);
}

// A new TestMachine resets the global core::state(): LockCounter is back to 1 and the error log
// empty, whatever the previous machine left.
void TestStartup::freshStateForEachCase()
{
    {
        TestMachine machine;
        machine.state().LockCounter = 99;
        machine.state().texts.appendError(u"x"_s);
    }
    TestMachine again;
    QCOMPARE(again.state().LockCounter, 1);
    QCOMPARE(again.state().texts.errorLog(), QString());
    QCOMPARE(&again.state(), &core::state());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
