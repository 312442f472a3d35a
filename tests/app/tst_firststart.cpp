// One end-to-end start: the built murkvane program under Xvfb on a fresh machine (its own machine
// folder, home and XDG folders; a drive table whose C: is a temporary folder). Its window must come
// within a generous time; the time it took is printed (the goal is under 2 s, not a failure).

#include "support/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestFirstStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowComesAndRecordsAreMade();

private:
    QProcess m_xvfb;
    QProcess m_program;
    QString m_display;
    QString m_programDir;
    QProcessEnvironment environment() const;
    QString run(const QString& program, const QStringList& args, int timeoutMs, int* exitCode = nullptr);
};

QProcessEnvironment TestFirstStart::environment() const
{
    // TestMachine set MURKVANE_MACHINE_DIR, HOME and the XDG folders in this process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, m_display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s); // a real window, not ctest's offscreen
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    return env;
}

QString TestFirstStart::run(const QString& program, const QStringList& args, int timeoutMs, int* exitCode)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestFirstStart::init()
{
    m_programDir = qEnvironmentVariable("MURKVANE_TEST_PROGRAM_DIR");
    if (m_programDir.isEmpty() || !QFileInfo::exists(m_programDir + u"/murkvane"_s))
        QSKIP("The murkvane program is not built (MURKVANE_TEST_PROGRAM_DIR)");
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("Xvfb and xdotool are needed (packages xvfb, xdotool)");
    // Xvfb picks a free display itself and tells its number on standard output. It does not reset
    // when its last client goes: a program connecting during a reset could not open the display.
    m_xvfb.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s,
                             u"tcp"_s, u"-noreset"_s});
    QVERIFY(m_xvfb.waitForStarted(10000));
    QElapsedTimer wait;
    wait.start();
    QByteArray number;
    while (!number.contains('\n') && wait.elapsed() < 20000 && m_xvfb.state() == QProcess::Running) {
        m_xvfb.waitForReadyRead(200);
        number += m_xvfb.readAllStandardOutput();
    }
    QVERIFY2(number.contains('\n'), "Xvfb did not start");
    m_display = u":"_s + QString::fromLatin1(number.trimmed());
}

void TestFirstStart::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.terminate();
        if (!m_program.waitForFinished(5000)) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(10000);
    }
}

void TestFirstStart::windowComesAndRecordsAreMade()
{
    TestMachine::Options options;
    options.start = false; // a machine nobody has started the program on
    TestMachine machine(options);
    QVERIFY(!QFileInfo::exists(machine.machineDir() + u"/registry.db"_s));
    const QString runtime = machine.root() + u"/runtime"_s;
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QByteArray drivesBefore = TestMachine::readFile(machine.machineDir() + u"/drives"_s);

    QElapsedTimer clock;
    m_program.setProcessEnvironment(environment());
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    clock.start();
    m_program.start(m_programDir + u"/murkvane"_s, {});
    QVERIFY(m_program.waitForStarted(10000));

    // Wait for the window (xdotool --sync waits until it exists); 60 s is generous.
    QProcess search;
    search.setProcessEnvironment(environment());
    search.start(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--name"_s, u"BREVLON - Murkvane"_s});
    QVERIFY(search.waitForStarted(10000));
    const bool found = search.waitForFinished(60000);
    const qint64 elapsed = clock.elapsed();
    if (!found) {
        search.kill();
        search.waitForFinished();
    }
    QVERIFY2(found && search.exitCode() == 0, "The window \"BREVLON - Murkvane\" did not appear within 60 s");
    QVERIFY2(m_program.state() == QProcess::Running, "The program ended instead of showing its window");
    const QString windowId =
        QString::fromUtf8(search.readAllStandardOutput()).split(u'\n').value(0).trimmed();
    QVERIFY(!windowId.isEmpty());
    qInfo().noquote()
        << u"First start: the window \"BREVLON - Murkvane\" appeared %1 ms after the program started "
           "(goal: under 2000 ms)%2"_s.arg(elapsed)
               .arg(elapsed > 2000 ? u" - SLOWER THAN THE GOAL"_s : QString());
    QCOMPARE(run(u"xdotool"_s, {u"getwindowname"_s, windowId}, 10000).trimmed(), u"BREVLON - Murkvane"_s);

    // What the start made: the registry key (read by the registry tool, as outside tests do), the
    // application folder on C:, and the drive table left as written.
    int code = -1;
    const QString out = run(m_programDir + u"/murkvane-reg"_s,
                            {u"query"_s, u"HKLM\\Software\\BREVLON\\Murkvane"_s}, 30000, &code);
    QCOMPARE(code, 0);
    QVERIFY2(out.startsWith(u"\nHKEY_LOCAL_MACHINE\\Software\\BREVLON\\Murkvane\n"_s), qPrintable(out));
    QVERIFY(QFileInfo(machine.driveHost('C') + u"/Users/tester/.local/share/BREVLON/Murkvane"_s).isDir());
    QCOMPARE(TestMachine::readFile(machine.machineDir() + u"/drives"_s), drivesBefore);
    QVERIFY(QFileInfo::exists(machine.machineDir() + u"/registry.db"_s));
}

QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_firststart.moc"
