// The main window's desktop integration over D-Bus, on a private session bus: "Open folder
// location..." and "Properties" through the file manager's FileManager1 interface, and the taskbar
// progress of a run through the LauncherEntry signal.

#include "ListFormFixture.h"
#include "support/PrivateSessionBus.h"

#include "core/SystemBeep.h"
#include "store/ItemStore.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

// A file manager that notes what it is asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per D-Bus call received, in arrival order: the method name, a space, then the URIs
    // joined by commas. fileManager compares the whole list, so both the count and the order of
    // calls matter.
    QStringList calls;

public Q_SLOTS:
    // Exported as a method of org.freedesktop.FileManager1 through ExportAllSlots. The second
    // argument is accepted so the signature matches, but it is not recorded.
    void ShowItems(const QStringList& uris, const QString&)
    {
        calls.append(QStringLiteral("ShowItems ") + uris.join(u','));
    }
    void ShowFolders(const QStringList& uris, const QString&)
    {
        calls.append(QStringLiteral("ShowFolders ") + uris.join(u','));
    }
    void ShowItemProperties(const QStringList& uris, const QString&)
    {
        calls.append(QStringLiteral("ShowItemProperties ") + uris.join(u','));
    }
};

// All tests share one private session bus, started once in initTestCase. Each test reaches it
// through the stored address, so the user's real session bus is never touched.
class TestListDBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileManager_data();
    void fileManager();
    void taskbarProgress();

private:
    PrivateSessionBus m_bus;
    QString m_address;
};

void TestListDBus::initTestCase()
{
    // Without a dbus-daemon no private bus can run, so the whole class is skipped rather than
    // failed.
    if (!PrivateSessionBus::available())
        QSKIP("dbus-daemon is needed");
    QString error;
    QVERIFY2(m_bus.start(&error), qPrintable(error));
    // Kept so that fileManager can open its own connection and taskbarProgress can point
    // dbus-monitor at the same bus.
    m_address = m_bus.address();
}

// Each row names the window action to trigger and the method the file manager should receive for
// the file row and for the folder row. Opening the location shows a file with ShowItems but a
// folder with ShowFolders, while Properties uses ShowItemProperties for both.
void TestListDBus::fileManager_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fileMethod");
    QTest::addColumn<QString>("folderMethod");
    QTest::newRow("open folder location") << "OpenwithExplorer1"
                                          << "ShowItems"
                                          << "ShowFolders";
    QTest::newRow("properties") << "Properties1"
                                << "ShowItemProperties"
                                << "ShowItemProperties";
}

void TestListDBus::fileManager()
{
    QFETCH(QString, command);
    QFETCH(QString, fileMethod);
    QFETCH(QString, folderMethod);
    ListFormFixture f;
    FakeFileManager fake;
    // A named connection of its own, so the fake owns the well-known name apart from the window's
    // connection. The same name is needed at the end to disconnect.
    QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("filemanager"));
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fake,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\a b.txt")), "a");
    QDir().mkpath(f.machine.host(QStringLiteral("D:\\dir")));
    f.window().Ekle(QStringLiteral("D:\\a b.txt"), store::KindFile);
    f.window().Ekle(QStringLiteral("D:\\dir"), store::KindFolder);
    // Both rows are selected, so one trigger must produce two calls: the file row first, then the
    // folder row.
    f.selectRows({0, 1});
    // The beep count must stay the same, which shows that neither row was refused.
    const int beeps = core::SystemBeep::count();
    f.trigger(command.toLatin1().constData());
    // Both sides use the same QUrl conversion, so the comparison does not depend on how the space
    // in "a b.txt" is written in the URI.
    const QString fileUri = QUrl::fromLocalFile(f.machine.host(QStringLiteral("D:\\a b.txt"))).toString();
    const QString folderUri = QUrl::fromLocalFile(f.machine.host(QStringLiteral("D:\\dir"))).toString();
    // The calls arrive asynchronously over the bus, so the event loop has to run until both are
    // recorded.
    QTRY_COMPARE(fake.calls, (QStringList{fileMethod + u' ' + fileUri, folderMethod + u' ' + folderUri}));
    QCOMPARE(core::SystemBeep::count(), beeps);
    // Releasing the name, the object and the connection lets the next data row register them
    // again.
    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("filemanager"));
}

void TestListDBus::taskbarProgress()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")).isEmpty())
        QSKIP("dbus-monitor is needed");
    ListFormFixture f;
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--address"), m_address,
                   QStringLiteral("type='signal',interface='com.canonical.Unity.LauncherEntry'")});
    QVERIFY(monitor.waitForStarted());
    // Gives dbus-monitor time to install its match rule; signals sent before that would never show
    // up in its output.
    QTest::qWait(300);
    TListForm& w = f.window();
    QByteArray seen;
    // Output is appended to seen as it arrives, and only the text from the last "member=Update"
    // onward is returned, so each check looks at the newest signal only.
    const auto lastUpdate = [&] {
        seen += monitor.readAllStandardOutput();
        return seen.mid(seen.lastIndexOf("member=Update"));
    };
    // Busy: the bar shows, indeterminate at first, then with the run's progress.
    w.runStarted();
    QTRY_VERIFY(lastUpdate().contains("boolean true"));
    // One of four steps done, so the progress sent is 1 / 4 = 0.25.
    f.state().texts.setProgress(1, 4);
    QTRY_VERIFY(lastUpdate().contains("double 0.25"));
    QVERIFY(lastUpdate().contains("application://murkvane.desktop"));
    // At the end it goes.
    w.runEnded(QStringLiteral("done"));
    // All the monitor output collected so far is printed if the hide signal never arrives.
    QTRY_VERIFY2(lastUpdate().contains("boolean false"), seen.constData());
    monitor.kill();
    monitor.waitForFinished();
}

QTEST_MAIN(TestListDBus)
#include "tst_listdbus.moc"
