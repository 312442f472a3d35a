/*
 * Exercises the content-encryption settings functions on a fresh TestMachine per test: LockedVarmi
 * over item rows, LoadContentSettings, ToggleContentEncryption and ChangePrivateKey. State is
 * reached through machine.state(). machine.dialogs() records every dialog shown and supplies
 * scripted answers to input prompts. The helpers read back what was persisted, the
 * ContentEncryption value in settings.ini and the Private128 registry string, so each test checks
 * both the in-memory state and what a later start would see. The last test loads a language file
 * and checks that status text and each message paragraph are translated separately.
 */
#include "core/Secret128.h"
#include "engine/ContentSettings.h"
#include "support/FaultyRegistryStore.h"
#include "support/TestMachine.h"

#include <QDir>
#include <QtTest>

namespace {

// Rows count as locked only when their status equals this text exactly; the "other case" row shows
// that the comparison is case-sensitive.
const QString kLocked = QStringLiteral("LOCKED");
const QString kUnlocked = QStringLiteral("Unlocked");
// Paragraphs are separated by "\r\r", and translatesEachParagraph relies on each one being looked
// up on its own.
const QString kEnabledText = QStringLiteral("Content encryption is enabled.\r\rUSE AT YOUR OWN RISK!\r\rAnd "
                                            "please backup your important files and folders "
                                            "before locking in case of hardware or software failure.");

// Builds one row per status, with the same path, type and both flags false, so only the status
// differs between rows.
store::ItemRows rowsWith(const QStringList& statuses)
{
    store::ItemRows rows;
    for (const QString& status : statuses)
        rows.append({QStringLiteral("D:\\x"), status, QStringLiteral("File"), false, false});
    return rows;
}

// Returns an empty string when the value was never written, which refusesWhileLocked expects.
QString iniValue(const TestMachine& machine)
{
    return machine.state().SettingsIni->readString(QStringLiteral("Settings"),
                                                   QStringLiteral("ContentEncryption"));
}

// Opens the application key with false, whereas the writers in this file pass true; an absent
// value reads back as an empty string.
QString storedPrivate128(const TestMachine& machine)
{
    platform::Registry& registry = *machine.state().AppRegistry;
    registry.openKey(machine.state().AppKeyPath(), false);
    return registry.readString(QStringLiteral("Private128"));
}

} // namespace

class TestContentSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tellsLockedRows_data();
    void tellsLockedRows();
    void loadsSettings_data();
    void loadsSettings();
    void togglesEncryption();
    void toggleKeepsStateWhenUnsaved_data();
    void toggleKeepsStateWhenUnsaved();
    void unreadablePrivateKey();
    void refusesWhileLocked_data();
    void refusesWhileLocked();
    void changesPrivateKey_data();
    void changesPrivateKey();
    void translatesEachParagraph();
};

void TestContentSettings::tellsLockedRows_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("locked");
    QTest::newRow("no rows") << QStringList() << false;
    // A row set with no LOCKED status, including an empty one, is not locked.
    QTest::newRow("all unlocked") << QStringList{kUnlocked, kUnlocked} << false;
    // A single LOCKED row among unlocked ones is enough.
    QTest::newRow("one locked, unchecked") << QStringList{kUnlocked, kLocked} << true;
    QTest::newRow("other case") << QStringList{QStringLiteral("Locked")} << false;
}

void TestContentSettings::tellsLockedRows()
{
    QFETCH(QStringList, statuses);
    QFETCH(bool, locked);
    TestMachine machine;
    QCOMPARE(LockedVarmi(rowsWith(statuses)), locked);
}

void TestContentSettings::loadsSettings_data()
{
    // A null string means that nothing is written to settings.ini.
    QTest::addColumn<QString>("stored"); // ContentEncryption in settings.ini
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("withPrivate128");
    QTest::newRow("ON, with a key") << QStringLiteral("ON") << true << true;
    QTest::newRow("OFF, without a key") << QStringLiteral("OFF") << false << false;
    // Only the exact text "ON" turns encryption on, while the stored key is still loaded.
    QTest::newRow("lower-case on") << QStringLiteral("on") << false << true;
    QTest::newRow("missing") << QString() << false << false;
}

void TestContentSettings::loadsSettings()
{
    QFETCH(QString, stored);
    QFETCH(bool, on);
    QFETCH(bool, withPrivate128);
    TestMachine machine;
    core::AppState& s = machine.state();
    // isNull separates the "missing" row, which leaves the ini entry absent, from a written value.
    if (!stored.isNull())
        s.SettingsIni->writeString(QStringLiteral("Settings"), QStringLiteral("ContentEncryption"), stored);
    if (withPrivate128) {
        s.AppRegistry->openKey(s.AppKeyPath(), true);
        // The key is stored through Secret128Yap; loading must give back the plain "stored key".
        s.AppRegistry->writeString(QStringLiteral("Private128"), Secret128Yap(QStringLiteral("stored key")));
    }
    // Captured before loading so the result can be compared with the key the machine started with.
    const QString builtIn = s.ContentKey;
    QCOMPARE(builtIn, core::defaultContentKey());
    LoadContentSettings();
    QCOMPARE(s.ContentEncryption.load(), on);
    // The key depends only on whether Private128 exists, not on the encryption flag.
    QCOMPARE(s.ContentKey, withPrivate128 ? QStringLiteral("stored key") : builtIn);
}

void TestContentSettings::togglesEncryption()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    const store::ItemRows rows = rowsWith({kUnlocked});
    // The return value is the new state: true after switching on, and "ON" is written.
    QVERIFY(ToggleContentEncryption(rows));
    QVERIFY(s.ContentEncryption);
    QCOMPARE(iniValue(machine), QStringLiteral("ON"));
    const auto shown = machine.dialogs().shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, kEnabledText);
    QCOMPARE(shown[0].caption, QStringLiteral("WARNING"));
    QCOMPARE(shown[0].icon, core::MsgIcon::Warning);

    // Cleared so the next check sees only the dialogs shown when switching off.
    machine.dialogs().clear();
    QVERIFY(!ToggleContentEncryption(rows));
    QVERIFY(!s.ContentEncryption);
    QCOMPARE(iniValue(machine), QStringLiteral("OFF"));
    // Switching off shows no dialog.
    QVERIFY(machine.dialogs().shown().isEmpty());
}

void TestContentSettings::toggleKeepsStateWhenUnsaved_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("turning on") << false;
    QTest::newRow("turning off") << true;
}

// A switch whose new state cannot be stored keeps its old one: at the next start the stored state
// would be in force, and files locked under the other would come back garbled.
void TestContentSettings::toggleKeepsStateWhenUnsaved()
{
    QFETCH(bool, on);
    TestMachine machine;
    core::AppState& s = machine.state();
    // The starting state, opposite to the one the toggle would produce.
    s.ContentEncryption = on;
    // settings.ini cannot be written where a folder holds its name.
    const QString ini = s.SettingsIni->fileName();
    // Creating a folder at the ini path makes writing settings.ini fail.
    QVERIFY(QDir().mkpath(ini));
    TestMachine::writeFile(ini + QStringLiteral("/keep"), "x");

    // The call returns the unchanged old state.
    QCOMPARE(ToggleContentEncryption(rowsWith({kUnlocked})), on);
    QCOMPARE(s.ContentEncryption.load(), on);
    const auto shown = machine.dialogs().shown();
    QCOMPARE(shown.size(), 1);
    // Only the fixed opening sentence and its paragraph break are checked; the full text is
    // printed if the check fails.
    QVERIFY2(
        shown[0].text.startsWith(QStringLiteral("The setting could not be saved. It was not changed.\r\r")),
        qPrintable(shown[0].text));
    QCOMPARE(shown[0].caption, QStringLiteral("ERROR"));
    QCOMPARE(shown[0].icon, core::MsgIcon::Error);
}

// A private key that cannot be read is no missing key: the built-in one stays out of use and the
// caller learns why.
void TestContentSettings::unreadablePrivateKey()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    s.AppRegistry->openKey(s.AppKeyPath(), true);
    s.AppRegistry->writeString(QStringLiteral("Private128"), Secret128Yap(QStringLiteral("stored key")));
    // Installed after the write, so only reading Private128 fails.
    FaultyRegistryStore::install(s)->failReadsOf({QStringLiteral("Private128")});
    // LoadContentSettings passes the injected error back to the caller.
    QCOMPARE(LoadContentSettings(), FaultyRegistryStore::InjectedError);
    QCOMPARE(s.ContentKey, core::defaultContentKey());
}

void TestContentSettings::refusesWhileLocked_data()
{
    QTest::addColumn<bool>("toggle"); // else Change Private Key
    QTest::addColumn<QString>("message");
    QTest::newRow("toggle") << true
                            << QStringLiteral(
                                   "All files must be unlocked before enabling or disabling content "
                                   "encryption!");
    QTest::newRow("private key") << false
                                 << QStringLiteral("All files must be unlocked before changing private key!");
}

void TestContentSettings::refusesWhileLocked()
{
    QFETCH(bool, toggle);
    QFETCH(QString, message);
    TestMachine machine;
    core::AppState& s = machine.state();
    const QString key = s.ContentKey;
    // An answer is scripted so that a prompt would be answered; the single "message" dialog
    // checked below shows that no prompt appears.
    machine.dialogs().answerInput(QStringLiteral("never asked"));
    const store::ItemRows rows = rowsWith({kUnlocked, kLocked});
    if (toggle)
        QVERIFY(!ToggleContentEncryption(rows));
    else
        ChangePrivateKey(rows);
    // Nothing may change or be stored while any row is locked.
    QVERIFY(!s.ContentEncryption);
    QCOMPARE(s.ContentKey, key);
    // Empty means settings.ini was never written.
    QCOMPARE(iniValue(machine), QString());
    QCOMPARE(storedPrivate128(machine), QString());
    const auto shown = machine.dialogs().shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, QStringLiteral("message"));
    QCOMPARE(shown[0].text, message);
    QCOMPARE(shown[0].caption, QStringLiteral("WARNING"));
    QCOMPARE(shown[0].icon, core::MsgIcon::Warning);
}

void TestContentSettings::changesPrivateKey_data()
{
    // nullopt stands for a cancelled prompt, while an empty QString is an accepted empty key.
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::newRow("new key") << std::optional<QString>(QStringLiteral("my new key ü"));
    // An empty key is accepted and stored like any other.
    QTest::newRow("empty key") << std::optional<QString>(QString());
    QTest::newRow("cancel") << std::optional<QString>();
}

void TestContentSettings::changesPrivateKey()
{
    QFETCH(std::optional<QString>, typed);
    TestMachine machine;
    core::AppState& s = machine.state();
    const QString before = s.ContentKey;
    machine.dialogs().answerInput(typed);
    ChangePrivateKey(rowsWith({kUnlocked}));
    const auto shown = machine.dialogs().shown();
    QCOMPARE(shown[0].kind, QStringLiteral("password")); // the key is a secret: masked while typed
    QCOMPARE(shown[0].caption, QStringLiteral("Private Key"));
    QCOMPARE(shown[0].text, QStringLiteral("Please type your NEW private key:"));
    // On cancel only the prompt appears, and nothing is stored.
    if (!typed) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(s.ContentKey, before);
        QCOMPARE(storedPrivate128(machine), QString());
        return;
    }
    QCOMPARE(s.ContentKey, *typed);
    const QString stored = storedPrivate128(machine);
    // The stored text must pass Secret128Duzgunmu, and Secret128Coz must give back the typed key.
    QVERIFY(Secret128Duzgunmu(stored));
    QCOMPARE(Secret128Coz(stored), *typed);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].text, QStringLiteral("Private key changed."));
    QCOMPARE(shown[1].caption, QStringLiteral("SUCCESS"));
    QCOMPARE(shown[1].icon, core::MsgIcon::Information);

    // The next start reads it back.
    s.ContentKey = before;
    LoadContentSettings();
    QCOMPARE(s.ContentKey, *typed);
}

void TestContentSettings::translatesEachParagraph()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    const QString folder = machine.root() + QStringLiteral("/Languages");
    // Each line maps an English text in braces to its translation; the "And please backup"
    // paragraph has no entry.
    TestMachine::writeFile(folder + QStringLiteral("/Test.lang.txt"),
                           "{LOCKED}ZU\n{WARNING}WARNUNG\n{Content encryption is enabled.}A.\n"
                           "{USE AT YOUR OWN RISK!}B!\n");
    s.translation.load(QStringLiteral("Test.lang.txt"), folder, 1033);
    // Once a translation is loaded, status rows are compared with the translated word, so the
    // English LOCKED no longer counts.
    QVERIFY(!LockedVarmi(rowsWith({kLocked})));
    QVERIFY(LockedVarmi(rowsWith({QStringLiteral("ZU")})));
    QVERIFY(ToggleContentEncryption(rowsWith({kUnlocked})));
    const auto shown = machine.dialogs().shown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("WARNUNG"));
    // The first two paragraphs are translated separately and rejoined with "\r\r"; the
    // untranslated third stays in English.
    QVERIFY(shown[0].text.startsWith(QStringLiteral("A.\r\rB!\r\rAnd please backup")));
}

QTEST_GUILESS_MAIN(TestContentSettings)
#include "tst_contentsettings.moc"
