// The real program under Xvfb on a fresh machine, driven with xdotool: first-run login with an empty
// password, the main window at its first-start size, the stealth hot key hiding and restoring it,
// and "Exit" with "Lock All Items on Exit" locking the listed folder. The records are read back with
// the registry tool (or the SQLite command-line shell).

#include "XSession.h"
#include "store/ItemStore.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using Geometry = XSession::Window;

class TestE2eMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void lockOnExitThroughTheWindow();

private:
    std::unique_ptr<XSession> m_x;
    QProcess m_program;

    QString xdotool(const QStringList& arguments) { return m_x->xdotool(arguments); }
    QList<Geometry> visibleWindows(const QString& name) { return m_x->visibleWindows(name); }
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs)
    {
        return XSession::waitFor(condition, timeoutMs);
    }
    void saveScreenshot(const QString& name)
    {
        QDir().mkpath(QStringLiteral(MURKVANE_ARTIFACT_DIR));
        m_x->grab(QStringLiteral(MURKVANE_ARTIFACT_DIR) + u'/' + name + QStringLiteral(".png"));
    }
};

void TestE2eMainWindow::init()
{
    if (const QString tool = XSession::missingTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is needed")));
    m_x = std::make_unique<XSession>();
    QVERIFY(m_x->start());
}

void TestE2eMainWindow::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    m_x.reset();
}

void TestE2eMainWindow::lockOnExitThroughTheWindow()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    const QString programDir = QString::fromLocal8Bit(qgetenv("MURKVANE_TEST_PROGRAM_DIR"));
    // The listed folder, and the options: lock everything on exit, no backup.
    TestMachine::writeFile(machine.host(QStringLiteral("D:\\secret\\a.txt")), "alpha");
    TestMachine::writeFile(machine.host(QStringLiteral("D:\\secret\\sub\\b.txt")), "beta");
    QVERIFY(s.AppRegistry->openKey(store::ItemStore::keyPath(s.AppKeyPath(), store::keys::Folders), true));
    QVERIFY(s.AppRegistry->writeString(QStringLiteral("D:\\secret"), QString()));
    QVERIFY(s.SettingsIni->writeString(core::SettingsSection, QStringLiteral("LockAllItemsOnExit"),
                                       QStringLiteral("ON")));
    QVERIFY(s.SettingsIni->writeString(core::SettingsSection, QStringLiteral("BackupRegistryOnExit"),
                                       QStringLiteral("OFF")));

    m_program.setProcessEnvironment(m_x->environment());
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(programDir + QStringLiteral("/murkvane"), {});
    QVERIFY(m_program.waitForStarted());

    // First run: the login window asks for a new password; an empty one means no password.
    const QString title = s.AppTitle;
    QVERIFY2(waitFor([&] { return !visibleWindows(title).isEmpty(); }, 30000), "no login window");
    const Geometry login = visibleWindows(title).first();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(login.id)});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The set-up's message, then the main window at its first-start size on a 1920 x 1080 screen.
    QVERIFY2(waitFor([&] { return !visibleWindows(QStringLiteral("SUCCESS")).isEmpty(); }, 20000),
             "no set-up message");
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
             QString::number(visibleWindows(QStringLiteral("SUCCESS")).first().id)});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    const auto mainWindow = [&]() -> std::optional<Geometry> {
        for (const Geometry& g : visibleWindows(title)) {
            if (g.width == 1080 && g.height >= 835)
                return g;
        }
        return std::nullopt;
    };
    QVERIFY2(waitFor([&] { return mainWindow().has_value(); }, 20000), "no main window of 1080 x 835");
    saveScreenshot(QStringLiteral("main-window"));

    // The hot key hides the program and brings it back.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+z")});
    QVERIFY2(waitFor([&] { return !mainWindow().has_value(); }, 10000),
             "the hot key did not hide the window");
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+z")});
    // Back minimized: without a window manager to keep it iconic, the window is mapped again.
    QVERIFY2(waitFor([&] { return mainWindow().has_value(); }, 10000),
             "the hot key did not bring the window back");

    // File > Exit: the last item of the File menu.
    const Geometry w = *mainWindow();
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(w.id)});
    xdotool({QStringLiteral("mousemove"), QString::number(w.x + 18), QString::number(w.y + 10),
             QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(500);
    xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    QVERIFY2(m_program.waitForFinished(60000), "the program did not end");
    QCOMPARE(m_program.exitCode(), 0);

    // On disk: the tree went into D:'s vault.
    QVERIFY(!QFile::exists(machine.host(QStringLiteral("D:\\secret\\a.txt"))));
    QVERIFY(QFile::exists(machine.host(QStringLiteral("D:\\BRVLNFLDRHD\\1.db"))));
    QVERIFY(QFile::exists(machine.host(QStringLiteral("D:\\BRVLNFLDRHD\\2.db"))));

    // In the registry: the folder's record number.
    QProcess reg;
    const QString tool = programDir + QStringLiteral("/murkvane-reg");
    QString record;
    if (QFile::exists(tool)) {
        reg.start(tool,
                  {QStringLiteral("query"), QStringLiteral("HKLM\\Software\\BREVLON\\Murkvane\\Folders"),
                   QStringLiteral("/v"), QStringLiteral("D:\\secret")});
        QVERIFY(reg.waitForFinished(10000));
        const QString out = QString::fromUtf8(reg.readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("REG_SZ"));
        QVERIFY2(at >= 0, qPrintable(out));
        record = out.mid(at + 6).trimmed();
    } else {
        reg.start(
            QStringLiteral("sqlite3"),
            {platform::Platform::registryFile(machine.machineDir()),
             QStringLiteral("SELECT v.data FROM vals v JOIN keys k ON v.key = k.id WHERE k.name = 'Folders' "
                            "AND v.name = 'D:\\secret';")});
        QVERIFY(reg.waitForFinished(10000));
        record = QString::fromUtf8(reg.readAllStandardOutput()).trimmed();
    }
    QCOMPARE(record, QStringLiteral("1"));
}

QTEST_MAIN(TestE2eMainWindow)
#include "tst_e2e_mainwindow.moc"
