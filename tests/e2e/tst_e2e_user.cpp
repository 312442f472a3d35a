// A new user's first hour with the installed program, under Xvfb, driven with xdotool: the
// first-run password, a folder and a file added through the real dialogs, locked (content
// encryption off, then on) and unlocked, stealth mode on and off with the hot key, exit with the
// registry backup, the next start with the password, the registry reset (the program starts
// itself again) and the recovery of the lost files from the backup, decrypted — checked on disk,
// in the registry (through the installed registry tool) and byte for byte. A second case starts
// the installed program in German: it finds its language files in the installed layout, and a
// message box's caption is exactly its word.

#include "XSession.h"
#include "platform/IniFile.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// A check that, when it fails, leaves a picture of the screen beside the test's files.
#define E2E_VERIFY(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            QFAIL(failure(what).constData());                                                                \
    } while (false)

namespace {

const QString kTitle = QStringLiteral("^BREVLON - Murkvane$");
const QString kAppKey = QStringLiteral("HKLM\\Software\\BREVLON\\Murkvane");
// ASCII: xdotool types other characters through a remapped key, which Xvfb does not always take.
const QString kPassword = QStringLiteral("Kl4ng voll!");

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

} // namespace

class TestE2eUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void firstHour();
    void installedProgramSpeaksGerman();

private:
    QTemporaryDir m_prefix;
    std::unique_ptr<XSession> m_x;
    QProcess m_program;
    qint64 m_restarted = 0; // the copy the program started of itself

    QString program() const { return m_prefix.path() + QStringLiteral("/bin/murkvane"); }
    bool startProgram();
    // Waits for the login window of the program just started and gives it the focus; false at
    // once when the program ends before it shows one (its error output is in the test's log).
    bool loginWindowShown();
    // The registry tool's data of a value, nullopt when it finds none.
    std::optional<QString> regValue(const QString& key, const QString& name) const;
    std::optional<XSession::Window> mainWindow() const;
    // Opens the n-th menu of the main window's menu bar (File = 0) with its first item highlighted
    // (the first one only with keyboardOnly false: then no item is).
    bool openMenu(int n);
    // The program has ended (or ends within a minute).
    bool programEnded()
    {
        return m_program.state() == QProcess::NotRunning || m_program.waitForFinished(60000);
    }
    // A failure's message, with a picture of the screen at that moment beside the test's files.
    QByteArray failure(const char* what) const;
};

QByteArray TestE2eUser::failure(const char* what) const
{
    const QString dir = QStringLiteral(MURKVANE_ARTIFACT_DIR);
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/e2e-failure-") +
                         QString::fromLatin1(what).replace(u' ', u'-') + QStringLiteral(".png");
    m_x->grab(file);
    return QByteArray(what) + " (screen: " + file.toUtf8() + ')';
}

void TestE2eUser::initTestCase()
{
    if (const QString tool = XSession::missingTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is needed")));
    // The installed layout: cmake --install into a prefix of the test's own.
    QProcess install;
    install.start(QStringLiteral(MURKVANE_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(MURKVANE_BINARY_DIR),
                   QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    for (const char* file :
         {"/bin/murkvane", "/bin/murkvane-reg", "/share/murkvane/Languages/German.lang.txt",
          "/share/applications/com.brevlon.murkvane.desktop",
          "/share/metainfo/com.brevlon.murkvane.metainfo.xml",
          "/share/icons/hicolor/scalable/apps/com.brevlon.murkvane.svg",
          "/share/polkit-1/actions/com.brevlon.murkvane.policy"})
        QVERIFY2(QFile::exists(m_prefix.path() + QString::fromLatin1(file)), file);
}

void TestE2eUser::init()
{
    m_x = std::make_unique<XSession>();
    QVERIFY(m_x->start());
}

void TestE2eUser::cleanup()
{
    if (m_restarted > 0)
        ::kill(pid_t(m_restarted), SIGKILL);
    m_restarted = 0;
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
    m_x.reset();
}

bool TestE2eUser::startProgram()
{
    QProcessEnvironment env = m_x->environment();
    env.insert(QStringLiteral("MURKVANE_NO_ELEVATION"), QStringLiteral("1"));
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.start(program(), {});
    return m_program.waitForStarted();
}

bool TestE2eUser::loginWindowShown()
{
    XSession::waitFor([&] { return m_program.state() == QProcess::NotRunning || m_x->hasWindow(kTitle); },
                      30000);
    return m_program.state() != QProcess::NotRunning && m_x->focus(kTitle, 0);
}

std::optional<QString> TestE2eUser::regValue(const QString& key, const QString& name) const
{
    QProcess reg;
    reg.start(m_prefix.path() + QStringLiteral("/bin/murkvane-reg"),
              {QStringLiteral("query"), kAppKey + u'\\' + key, QStringLiteral("/v"), name});
    if (!reg.waitForFinished(10000) || reg.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromUtf8(reg.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("REG_SZ"));
    if (at < 0)
        return std::nullopt;
    return out.mid(at + 6).trimmed();
}

std::optional<XSession::Window> TestE2eUser::mainWindow() const
{
    for (const XSession::Window& w : m_x->visibleWindows(kTitle)) {
        if (w.width > 600) // the login window is 475 wide
            return w;
    }
    return std::nullopt;
}

bool TestE2eUser::openMenu(int n)
{
    const auto w = mainWindow();
    if (!w)
        return false;
    m_x->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(w->id)});
    m_x->click(w->x + 19, w->y + 8); // "File"
    // From File to the right as far as Options, to the left (round to Help) beyond: going right
    // from Options would open its "Theme" submenu instead.
    const int menus = 5;
    for (int i = 0; i < (n <= 2 ? n : menus - n); ++i)
        m_x->keys({n <= 2 ? QStringLiteral("Right") : QStringLiteral("Left")});
    if (n == 0)
        m_x->keys({QStringLiteral("Down")});
    return true;
}

void TestE2eUser::firstHour()
{
    TestMachine machine;
    const QString pictures = machine.host(QStringLiteral("D:\\Pictures"));
    const QMap<QString, QByteArray> files = {
        {QStringLiteral("D:\\Pictures\\holiday 1.jpg"), randomBytes(64 * 1024)},
        {QStringLiteral("D:\\Pictures\\sub ü\\note.txt"), QByteArray("note\n")},
        {QStringLiteral("D:\\Pictures\\empty.bin"), QByteArray()},
        {QStringLiteral("D:\\report.pdf"), randomBytes(300 * 1000)},
    };
    for (auto it = files.begin(); it != files.end(); ++it)
        TestMachine::writeFile(machine.host(it.key()), it.value());
    const auto everyByteInPlace = [&] {
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(machine.host(it.key()));
            if (!f.open(QIODevice::ReadOnly) || f.readAll() != it.value())
                return false;
        }
        return true;
    };
    const auto nothingInPlace = [&] {
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (QFile::exists(machine.host(it.key())))
                return false;
        }
        return true;
    };
    const auto vaultFiles = [&] {
        QStringList found;
        QDirIterator it(machine.host(QStringLiteral("D:\\BRVLNFLDRHD")), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    };

    // First run: a password of the user's choice, typed twice.
    QVERIFY(startProgram());
    E2E_VERIFY(loginWindowShown(), "no login window");
    m_x->type(kPassword);
    m_x->keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    m_x->type(kPassword);
    m_x->keys({QStringLiteral("Return")});
    E2E_VERIFY(m_x->focus(QStringLiteral("^SUCCESS$")), "no set-up message");
    m_x->keys({QStringLiteral("Return")});
    E2E_VERIFY(XSession::waitFor([&] { return mainWindow().has_value(); }, 20000), "no main window");

    // A folder through the folder picker, a file through the file dialog.
    QVERIFY(openMenu(0));
    m_x->keys({QStringLiteral("Down"), QStringLiteral("Return")}); // "Add Folder"
    E2E_VERIFY(m_x->focus(QStringLiteral("^Select folder:$")), "no folder picker");
    m_x->type(pictures);
    m_x->keys({QStringLiteral("Return")});
    E2E_VERIFY(
        XSession::waitFor(
            [&] { return regValue(QStringLiteral("Folders"), QStringLiteral("D:\\Pictures")) == QString(); },
            10000),
        "the folder is not in the records");
    QVERIFY(openMenu(0));
    m_x->keys({QStringLiteral("Return")}); // "Add File(s)": its drop-down
    QTest::qWait(500);
    m_x->keys({QStringLiteral("Down"), QStringLiteral("Return")}); // "Add Files"
    E2E_VERIFY(m_x->focus(QStringLiteral("^Add Files...$")), "no file dialog");
    m_x->type(machine.host(QStringLiteral("D:\\report.pdf")));
    m_x->keys({QStringLiteral("Return")});
    E2E_VERIFY(
        XSession::waitFor(
            [&] { return regValue(QStringLiteral("Files"), QStringLiteral("D:\\report.pdf")) == QString(); },
            10000),
        "the file is not in the records");

    const auto locked = [&] {
        const auto folder = regValue(QStringLiteral("Folders"), QStringLiteral("D:\\Pictures"));
        const auto file = regValue(QStringLiteral("Files"), QStringLiteral("D:\\report.pdf"));
        return folder && !folder->isEmpty() && file && !file->isEmpty() && nothingInPlace();
    };
    const auto unlocked = [&] {
        return regValue(QStringLiteral("Folders"), QStringLiteral("D:\\Pictures")) == QString() &&
               regValue(QStringLiteral("Files"), QStringLiteral("D:\\report.pdf")) == QString() &&
               everyByteInPlace();
    };

    // Lock, content encryption off: the files move into D:'s vault as they are.
    QVERIFY(openMenu(3));
    m_x->keys({QStringLiteral("Return")}); // "Lock"
    E2E_VERIFY(XSession::waitFor(locked, 20000), "not locked");
    const QString reportVault = *regValue(QStringLiteral("Files"), QStringLiteral("D:\\report.pdf"));
    QVERIFY2(reportVault.startsWith(QStringLiteral("D:\\BRVLNFLDRHD\\")), qPrintable(reportVault));
    QCOMPARE(TestMachine::readFile(machine.host(reportVault)), files.value(QStringLiteral("D:\\report.pdf")));
    const QString record = *regValue(QStringLiteral("Folders"), QStringLiteral("D:\\Pictures"));
    const auto holiday = regValue(QStringLiteral("Folders\\") + record + QStringLiteral("\\Files"),
                                  QStringLiteral("D:\\Pictures\\holiday 1.jpg"));
    QVERIFY(holiday);
    QCOMPARE(TestMachine::readFile(machine.host(*holiday)),
             files.value(QStringLiteral("D:\\Pictures\\holiday 1.jpg")));
    QCOMPARE(vaultFiles().size(), files.size());

    QVERIFY(openMenu(3));
    m_x->keys({QStringLiteral("Down"), QStringLiteral("Return")}); // "Unlock"
    E2E_VERIFY(XSession::waitFor(unlocked, 20000), "not unlocked");
    QVERIFY(vaultFiles().isEmpty());

    // Content encryption on, then lock: the vault holds no byte of the content in plain.
    QVERIFY(openMenu(2));
    m_x->keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    E2E_VERIFY(m_x->focus(QStringLiteral("^WARNING$")), "no warning about encryption");
    m_x->keys({QStringLiteral("Return")});
    const QString ini = machine.host(machine.state().AppDataDir + QStringLiteral("settings.ini"));
    E2E_VERIFY(
        XSession::waitFor([&] { return TestMachine::readFile(ini).contains("ContentEncryption=ON"); }, 10000),
        "content encryption is not on");
    QVERIFY(openMenu(3));
    m_x->keys({QStringLiteral("Return")});
    E2E_VERIFY(XSession::waitFor(locked, 30000), "not locked with encryption");
    const QByteArray report = files.value(QStringLiteral("D:\\report.pdf"));
    for (const QString& vault : vaultFiles())
        QVERIFY(!TestMachine::readFile(vault).contains(report.left(64)));

    // Stealth mode with the hot key, and back; an open input box goes and comes back with the
    // program, still waiting for its answer.
    QVERIFY(openMenu(2));
    for (int i = 0; i < 6; ++i)
        m_x->keys({QStringLiteral("Down")});
    m_x->keys({QStringLiteral("Return")}); // "Change Login Password..."
    E2E_VERIFY(m_x->focus(QStringLiteral("^Password$")), "no password box");
    m_x->keys({QStringLiteral("ctrl+alt+shift+z")});
    E2E_VERIFY(XSession::waitFor(
                   [&] { return !mainWindow().has_value() && !m_x->hasWindow(QStringLiteral("^Password$")); },
                   10000),
               "the hot key did not hide");
    m_x->keys({QStringLiteral("ctrl+alt+shift+z")});
    E2E_VERIFY(XSession::waitFor([&] { return mainWindow().has_value(); }, 10000),
               "the hot key did not show");
    E2E_VERIFY(m_x->focus(QStringLiteral("^Password$")), "the password box did not come back");
    m_x->keys({QStringLiteral("Escape")}); // its answer: Cancel, which ends the command
    E2E_VERIFY(XSession::waitFor([&] { return !m_x->hasWindow(QStringLiteral("^Password$")); }, 10000),
               "the password box did not take its answer");

    // Exit (backup on exit is on by default): a backup in the application folder, a copy beside
    // D:'s vault.
    QVERIFY(openMenu(0));
    m_x->keys({QStringLiteral("Up"), QStringLiteral("Return")}); // "Exit"
    E2E_VERIFY(programEnded(), "the program did not end");
    QCOMPARE(m_program.exitCode(), 0);
    const QStringList backups =
        QDir(machine.host(machine.state().AppDataDir)).entryList({QStringLiteral("*.bak")});
    QCOMPARE(backups.size(), 1);
    QVERIFY(QFile::exists(machine.host(QStringLiteral("D:\\BRVLNFLDRBAK\\")) + backups.first()));

    // The next start asks for the password; with it, the list is back, locked.
    QVERIFY(startProgram());
    E2E_VERIFY(loginWindowShown(), "no login window");
    m_x->type(kPassword);
    m_x->keys({QStringLiteral("Return")});
    E2E_VERIFY(XSession::waitFor([&] { return mainWindow().has_value(); }, 20000),
               "the password did not log in");
    QDir().mkpath(QStringLiteral(MURKVANE_ARTIFACT_DIR));
    m_x->grab(QStringLiteral(MURKVANE_ARTIFACT_DIR) + QStringLiteral("/e2e-locked.png"));

    // Reset the registry: the program starts again by itself, as on its first day.
    QVERIFY(openMenu(0));
    m_x->keys(
        {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    E2E_VERIFY(m_x->focus(QStringLiteral("^Reset Registry$")), "no reset question");
    m_x->keys({QStringLiteral("Return")}); // "Yes"
    E2E_VERIFY(programEnded(), "the program did not end for its restart");
    QVERIFY(!regValue(QStringLiteral("Folders"), QStringLiteral("D:\\Pictures")));
    E2E_VERIFY(m_x->focus(kTitle, 30000), "the program did not start again");
    m_restarted = m_x->windowPid(m_x->visibleWindows(kTitle).constFirst().id);
    m_x->keys({QStringLiteral("Return")}); // a first run again: no password this time
    E2E_VERIFY(m_x->focus(QStringLiteral("^SUCCESS$")), "no set-up message after the reset");
    m_x->keys({QStringLiteral("Return")});
    QVERIFY2(XSession::waitFor([&] { return mainWindow().has_value(); }, 20000),
             failure("no main window after the reset").constData());

    // Recover the lost files from the backup, decrypted with the key they were locked with.
    QVERIFY(openMenu(3));
    for (const char* key : {"Down", "Down", "Down", "Down", "Right", "Down", "Return"})
        m_x->keys({QString::fromLatin1(key)}); // Process > File Recovery > Recover Lost Files...
    E2E_VERIFY(m_x->focus(QStringLiteral("^Recover Lost Files$")), "no recovery window");
    const XSession::Window recovery =
        m_x->visibleWindows(QStringLiteral("^Recover Lost Files$")).constFirst();
    const int buttons = recovery.y + recovery.height - 23;
    m_x->click(recovery.x + 242, buttons);                  // "Decrypt with Private Key"
    m_x->click(recovery.x + recovery.width - 200, buttons); // "Select All"
    m_x->click(recovery.x + recovery.width - 83, buttons);  // "Recover Selected Files"
    E2E_VERIFY(m_x->focus(QStringLiteral("^Private Key$")), "no question for the key");
    m_x->type(QStringLiteral(MURKVANE_DEFAULT_CONTENT_KEY));
    m_x->keys({QStringLiteral("Return")});
    E2E_VERIFY(XSession::waitFor(everyByteInPlace, 20000), "not every byte recovered");
}

void TestE2eUser::installedProgramSpeaksGerman()
{
    TestMachine machine;
    QVERIFY(machine.state().AppRegistry->openKey(machine.state().AppKeyPath(), true));
    QVERIFY(machine.state().AppRegistry->writeString(QStringLiteral("LanguageFile"),
                                                     QStringLiteral("German.lang.txt")));
    QVERIFY(startProgram());
    E2E_VERIFY(loginWindowShown(), "no login window");
    m_x->keys({QStringLiteral("Return")}); // no password
    // "SUCCESS" in German, and nothing appended to it.
    E2E_VERIFY(m_x->focus(QStringLiteral("^ERFOLG$")), "no German message box named exactly ERFOLG");
    m_x->keys({QStringLiteral("Return")});
    QVERIFY(XSession::waitFor([&] { return mainWindow().has_value(); }, 20000));
}

QTEST_MAIN(TestE2eUser)
#include "tst_e2e_user.moc"
