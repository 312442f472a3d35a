// The theme: the system's preference from the freedesktop settings portal (a fake one on a private
// session bus), the look at start-up, the marks and commands of the main window, following the
// system's changes under "Automatic", and the list's first column caption in both looks.

#include "ListFormFixture.h"
#include "support/PrivateSessionBus.h"

#include "theme/ThemeChoice.h"
#include "theme/WindowsDarkMode.h"
#include "theme/widgets/ThemeStyle.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHeaderView>
#include <QTableView>
#include <QThread>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
// The object path and interface the fake portals are exported at and send SettingChanged from;
// kNamespace is the only namespace whose color-scheme key gets the set value.
const QString kPath = u"/org/freedesktop/portal/desktop"_s;
const QString kInterface = u"org.freedesktop.portal.Settings"_s;
const QString kNamespace = u"org.freedesktop.appearance"_s;
} // namespace

// A settings portal that answers color-scheme with the value the test sets (ReadOne and Read).
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // A QVariant rather than a uint, so a row can hand in a text instead of a number; it starts at
    // 0u, the "no preference" value.
    QVariant scheme = 0u;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        // ReadOne answers with the value wrapped in a single variant.
        return QDBusVariant(value(nameSpace, key));
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        // Read answers with a variant inside a variant, so a reader has to unwrap two levels to
        // reach the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value(nameSpace, key))));
    }

private:
    QVariant value(const QString& nameSpace, const QString& key) const
    {
        // Any other namespace or key gets a text, which is neither the scheme nor a number.
        return nameSpace == kNamespace && key == u"color-scheme" ? scheme : QVariant(u"other"_s);
    }
};

// An older portal that knows Read only.
class OldFakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QVariant scheme = 0u;

public Q_SLOTS:
    QDBusVariant Read(const QString&, const QString&)
    {
        // Namespace and key are ignored, and with no ReadOne slot exported a ReadOne call on this
        // object gets an error reply; the older-portal rows expect the scheme to be found through
        // Read anyway.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// The portal service on a connection of its own, answering from a thread of its own (the program
// waits for the answer on the main thread), for the life of the object.
class PortalService
{
public:
    // The connection is named "portal", apart from the default session connection, so that it can
    // own the portal's well-known service name on the bus at address.
    PortalService(const QString& address, QObject* portal)
        : m_bus(QDBusConnection::connectToBus(address, u"portal"_s)), m_portal(portal)
    {
        // The thread runs before the portal is moved and registered, so the very first incoming
        // call is already handled on the worker thread.
        m_thread.start();
        portal->moveToThread(&m_thread);
        QVERIFY(m_bus.registerObject(kPath, portal, QDBusConnection::ExportAllSlots));
        QVERIFY(m_bus.registerService(u"org.freedesktop.portal.Desktop"_s));
    }
    ~PortalService()
    {
        // Service and object are withdrawn first, so no further call reaches the portal while it
        // is being moved back.
        m_bus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(u"portal"_s);
        // moveToThread must run in the object's current thread, so the move back to the main
        // thread is queued to the worker and the main thread blocks until it is done; the tests
        // declare each portal before its service, so the portal outlives the service and is
        // destroyed on the main thread.
        QThread* main = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(
            m_portal, [this, main] { m_portal->moveToThread(main); }, Qt::BlockingQueuedConnection);
        // The event loop is stopped and waited for, so the QThread is never destroyed while it
        // still runs.
        m_thread.quit();
        m_thread.wait();
    }
    PortalService(const PortalService&) = delete;
    PortalService& operator=(const PortalService&) = delete;
    // Announces a change of the system's colour scheme, as the portal does.
    void announce(FakePortal& portal, uint scheme)
    {
        // The value is set before the signal goes out, so a read made after the signal already
        // sees the new scheme.
        portal.scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, u"SettingChanged"_s);
        // The arguments are namespace, key and the value wrapped in a variant, in that order.
        signal << kNamespace << u"color-scheme"_s << QVariant::fromValue(QDBusVariant(scheme));
        QVERIFY(m_bus.send(signal));
    }

private:
    QDBusConnection m_bus;
    QObject* m_portal;
    QThread m_thread;
};

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void systemPreference_data();
    void systemPreference();
    void noPortalMeansLight();
    void startUp_data();
    void startUp();
    void commands_data();
    void commands();
    void automaticFollowsTheSystem();
    void lightIgnoresTheSystem();
    void columnCaption_data();
    void columnCaption();
    void listFontInBothLooks();

private:
    // Each test that needs a portal registers its own service on this bus; between tests no
    // service owns the portal name, which noPortalMeansLight relies on.
    PrivateSessionBus m_bus;
    QString m_address;

    // The names of all checked theme actions, joined with commas in a fixed order: "Dark1" when
    // only Dark1 is checked, an empty string when none is, and "A,B" would show that two are
    // checked at once.
    static QString checkedItem(ListFormFixture& f);
    // Stores the theme choice, runs the theme at start-up and shows the main window.
    static void startWith(ListFormFixture& f, const QString& stored)
    {
        // The choice is stored under section Settings, key VCL.
        QVERIFY(f.state().SettingsIni->writeString(u"Settings"_s, u"VCL"_s, stored));
        theme::applyThemeAtStart(f.state());
        f.window().show();
    }
    // The window colour's lightness runs from 0 to 255; below 100 is taken as the dark look.
    static bool looksDark() { return QApplication::palette().color(QPalette::Window).lightness() < 100; }
};

void TestTheme::initTestCase()
{
    // Without a dbus-daemon the whole test case is skipped, not failed.
    if (!PrivateSessionBus::available())
        QSKIP("dbus-daemon is needed");
    QString error;
    QVERIFY2(m_bus.start(&error), qPrintable(error));
    m_address = m_bus.address();
}

void TestTheme::cleanup()
{
    // After each test the look is set back to light, so a dark look left by one test cannot change
    // what looksDark reports in the next.
    theme::ThemeStyle::applyLight();
}

QString TestTheme::checkedItem(ListFormFixture& f)
{
    QStringList checked;
    for (const char* name : {"Automatic1", "Dark1", "Light1"}) {
        if (f.action(name)->isChecked())
            checked.append(QString::fromLatin1(name));
    }
    return checked.join(u',');
}

void TestTheme::systemPreference_data()
{
    QTest::addColumn<bool>("oldPortal");
    QTest::addColumn<QVariant>("scheme");
    QTest::addColumn<bool>("dark");
    // The rows expect only the number 1 to mean dark: 2, 0, an unknown number such as 7, and the
    // text "1" all count as light, whichever portal answers.
    QTest::newRow("prefers dark") << false << QVariant(1u) << true;
    QTest::newRow("prefers light") << false << QVariant(2u) << false;
    QTest::newRow("no preference") << false << QVariant(0u) << false;
    QTest::newRow("unknown number") << false << QVariant(7u) << false;
    QTest::newRow("a text, not a number") << false << QVariant(u"1"_s) << false;
    QTest::newRow("older portal, dark") << true << QVariant(1u) << true;
    QTest::newRow("older portal, light") << true << QVariant(2u) << false;
}

void TestTheme::systemPreference()
{
    QFETCH(bool, oldPortal);
    QFETCH(QVariant, scheme);
    QFETCH(bool, dark);
    FakePortal portal;
    OldFakePortal old;
    // Both portals get the same value, but only the one chosen by the row is registered.
    portal.scheme = old.scheme = scheme;
    // The cast gives both branches of the conditional the same pointer type.
    PortalService service(m_address, oldPortal ? static_cast<QObject*>(&old) : &portal);
    // The service is still registered here, since it lives until the end of the function.
    QCOMPARE(SystemUsesDarkTheme(), dark);
}

void TestTheme::noPortalMeansLight()
{
    // No portal service is registered, so the system counts as light, nothing is stored, Automatic
    // ends up checked and no dialog is shown.
    QVERIFY(!SystemUsesDarkTheme());
    ListFormFixture f;
    theme::applyThemeAtStart(f.state());
    QVERIFY(!f.state().DarkThemeActive);
    QVERIFY(!looksDark());
    // The window is built only after the theme has been applied, in the order start-up uses.
    f.window();
    QCOMPARE(checkedItem(f), u"Automatic1"_s);
    QVERIFY(f.dialogs().shown().isEmpty());
}

void TestTheme::startUp_data()
{
    // A null string means the key is never written, while the empty row writes an empty value; the
    // rows expect both an empty value and any unmatched text to give the light look with no item
    // checked.
    QTest::addColumn<QString>("stored"); // null: no VCL key
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("checked");
    QTest::newRow("no settings, dark system") << QString() << true << true << u"Automatic1"_s;
    QTest::newRow("no settings, light system") << QString() << false << false << u"Automatic1"_s;
    QTest::newRow("Auto, dark system") << u"Auto"_s << true << true << u"Automatic1"_s;
    QTest::newRow("Auto, light system") << u"Auto"_s << false << false << u"Automatic1"_s;
    QTest::newRow("Dark, light system") << u"Dark"_s << false << true << u"Dark1"_s;
    QTest::newRow("Light, dark system") << u"Light"_s << true << false << u"Light1"_s;
    // Matching is case-sensitive: "auto" and "DARK" count as unrecognised even though the system
    // is dark.
    QTest::newRow("auto in lower case") << u"auto"_s << true << false << QString();
    QTest::newRow("DARK in upper case") << u"DARK"_s << true << false << QString();
    QTest::newRow("unrecognised") << u"Slate"_s << true << false << QString();
    QTest::newRow("empty value") << u""_s << true << false << QString();
}

void TestTheme::startUp()
{
    QFETCH(QString, stored);
    QFETCH(bool, systemDark);
    QFETCH(bool, dark);
    QFETCH(QString, checked);
    FakePortal portal;
    // 1 makes the system prefer dark, 2 light.
    portal.scheme = systemDark ? 1u : 2u;
    PortalService service(m_address, &portal);
    ListFormFixture f;
    if (!stored.isNull())
        QVERIFY(f.state().SettingsIni->writeString(u"Settings"_s, u"VCL"_s, stored));
    theme::applyThemeAtStart(f.state());
    // DarkThemeActive is checked before and after the window is built, so building the window must
    // not change the look.
    QCOMPARE(f.state().DarkThemeActive, dark);
    QCOMPARE(theme::ThemeStyle::darkApplied(), dark);
    QCOMPARE(looksDark(), dark);
    f.window();
    QCOMPARE(checkedItem(f), checked);
    QCOMPARE(f.state().DarkThemeActive, dark);
    QVERIFY(f.dialogs().shown().isEmpty());
}

void TestTheme::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("dark");
    QTest::newRow("Dark") << u"Dark1"_s << false << u"Dark"_s << true;
    QTest::newRow("Light") << u"Light1"_s << true << u"Light"_s << false;
    QTest::newRow("Automatic, dark system") << u"Automatic1"_s << true << u"Auto"_s << true;
    QTest::newRow("Automatic, light system") << u"Automatic1"_s << false << u"Auto"_s << false;
}

void TestTheme::commands()
{
    QFETCH(QString, command);
    QFETCH(bool, systemDark);
    QFETCH(QString, stored);
    QFETCH(bool, dark);
    FakePortal portal;
    portal.scheme = systemDark ? 1u : 2u;
    PortalService service(m_address, &portal);
    ListFormFixture f;
    // Start from the opposite look with an unrecognised value, so that the command must do the work.
    QVERIFY(f.state().SettingsIni->writeString(u"Settings"_s, u"VCL"_s, u"none"_s));
    QString error;
    // The look starts opposite to the expected one: for a light result the dark look is applied
    // first, while for a dark result the light look left by cleanup is already there.
    if (!dark)
        QVERIFY2(theme::ThemeStyle::applyDark(&error), qPrintable(error));
    f.state().DarkThemeActive = !dark;
    f.window();
    // Actions are triggered by object name, which trigger takes as a Latin-1 char pointer.
    f.trigger(command.toLatin1().constData());
    QCOMPARE(checkedItem(f), command);
    // The Automatic command stores "Auto", the same text the start-up rows accept.
    QCOMPARE(f.state().SettingsIni->readString(u"Settings"_s, u"VCL"_s), stored);
    QCOMPARE(f.state().DarkThemeActive, dark);
    QCOMPARE(theme::ThemeStyle::darkApplied(), dark);
    QCOMPARE(looksDark(), dark);
}

void TestTheme::automaticFollowsTheSystem()
{
    FakePortal portal;
    // The system starts light, so after start-up with Auto the look must be light.
    portal.scheme = 2u;
    PortalService service(m_address, &portal);
    ListFormFixture f;
    startWith(f, u"Auto"_s);
    QVERIFY(!looksDark());
    // Dark, light, then dark again shows that the look follows the system both ways and more than
    // once.
    for (const bool dark : {true, false, true}) {
        service.announce(portal, dark ? 1u : 2u);
        // The signal arrives through the event loop, so QTRY_COMPARE keeps processing events and
        // rechecks until the value matches or its time-out passes.
        QTRY_COMPARE(theme::ThemeStyle::darkApplied(), dark);
        QCOMPARE(f.state().DarkThemeActive, dark);
        QCOMPARE(looksDark(), dark);
        QCOMPARE(checkedItem(f), u"Automatic1"_s);
    }
    // Following the system never rewrites the stored choice.
    QCOMPARE(f.state().SettingsIni->readString(u"Settings"_s, u"VCL"_s), u"Auto"_s);
}

void TestTheme::lightIgnoresTheSystem()
{
    FakePortal portal;
    // The system prefers dark from the start, yet the stored Light must win.
    portal.scheme = 1u;
    PortalService service(m_address, &portal);
    ListFormFixture f;
    startWith(f, u"Light"_s);
    for (const uint scheme : {2u, 1u}) {
        service.announce(portal, scheme);
        // The signal has arrived once a call on the same bus has come back.
        QVERIFY(SystemUsesDarkTheme() == (scheme == 1u));
        // There is nothing to wait for when the look must stay unchanged, so a short fixed wait
        // gives any queued reaction a chance to run before the checks.
        QTest::qWait(50);
        QVERIFY(!theme::ThemeStyle::darkApplied());
        QVERIFY(!f.state().DarkThemeActive);
        QCOMPARE(checkedItem(f), u"Light1"_s);
    }
}

void TestTheme::columnCaption_data()
{
    // An empty file means no language is loaded and the English caption stays.
    QTest::addColumn<QByteArray>("languageFile");
    QTest::addColumn<QString>("caption");
    QTest::newRow("English") << QByteArray() << u"Files & Folders"_s;
    // The one line gives the English caption in braces followed by its translation, and the row
    // expects the translation to be shown.
    QTest::newRow("German") << QByteArray("{Files & Folders}Dateien & Ordner\n") << u"Dateien & Ordner"_s;
}

void TestTheme::columnCaption()
{
    QFETCH(QByteArray, languageFile);
    QFETCH(QString, caption);
    ListFormFixture f;
    if (!languageFile.isEmpty()) {
        const QString dir = f.machine.root() + u"/Languages"_s;
        TestMachine::writeFile(dir + u"/German.lang.txt"_s, languageFile);
        f.state().translation.load(u"German.lang.txt"_s, dir, 1033);
    }
    auto* header = f.window().findChild<QTableView*>(u"ListView1"_s)->horizontalHeader();
    // The caption is read from the header's model each time, so a model rebuilt or re-translated
    // by a theme switch is what gets checked.
    const auto shown = [&] {
        return header->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    };
    // The caption must survive switching to the dark look and back again.
    QCOMPARE(shown(), caption);
    f.trigger("Dark1");
    QCOMPARE(shown(), caption);
    f.trigger("Light1");
    QCOMPARE(shown(), caption);
}

void TestTheme::listFontInBothLooks()
{
    ListFormFixture f;
    auto* list = f.window().findChild<QTableView*>(u"ListView1"_s);
    // The expected font is worked out for the list's own DPI.
    const QFont expected = theme::ThemeStyle::listFont(list->logicalDpiY());
    // 19 pixels at 96 DPI, scaled with integer division: at 144 DPI, 19 × 144 / 96 = 2736 / 96 =
    // 28.5, which gives 28.
    QCOMPARE(expected.pixelSize(), 19 * list->logicalDpiY() / 96);
    // Both family names must be in the list, one for each kind of system.
    QVERIFY(expected.families().contains(u"Tahoma"_s));
    QVERIFY(expected.families().contains(u"DejaVu Sans"_s));
    // After each switch the list keeps the same pixel size and family list.
    for (const char* command : {"Dark1", "Light1"}) {
        f.trigger(command);
        QCOMPARE(list->font().pixelSize(), expected.pixelSize());
        QCOMPARE(list->font().families(), expected.families());
    }
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
