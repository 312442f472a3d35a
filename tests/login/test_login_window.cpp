// The login window headless: first-run set-up, login, the shake, automatic login, the tray menu
// and the password change.

#include "TamperedRecord.h"
#include "app/LoginPassword.h"
#include "app/PasswordHash.h"
#include "app/TAppForm.h"
#include "core/ReadOnlyRecords.h"
#include "core/Secret128.h"
#include "list/TListForm.h"
#include "support/FaultyRegistryStore.h"
#include "support/TestMachine.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QtTest>

using app::LoginLayout;
using app::LoginPassword;

namespace {
// Name of the registry value that holds the login record; the tests check whether it exists and
// what it matches after each flow.
const QString kSecret128 = QStringLiteral("Secret128");
// Closing sentence of every successful set-up message; the rows append it so that they compare the
// whole message text.
const QString kBackup =
    QStringLiteral("And please backup your important files and folders before locking in case of "
                   "hardware or software failure.");
// German counterpart of kBackup, expected when the German translation is loaded.
const QString kBackupDe =
    QStringLiteral("Und bitte sichern Sie Ihre wichtigen Dateien und Ordner vor dem Sperren, falls "
                   "Hardware oder Software versagen.");

// Opens the application key on the shared state's registry each time it is called, so the tests
// can read and write values without opening the key themselves.
platform::Registry& registry()
{
    core::AppState& s = core::state();
    s.AppRegistry->openKey(s.AppKeyPath(), true);
    return *s.AppRegistry;
}

// English needs no file, so only other languages load a translation file named after the language
// plus ".lang.txt" from the languages directory.
void loadLanguage(const QString& language)
{
    if (language != QStringLiteral("English"))
        core::state().translation.load(language + QStringLiteral(".lang.txt"),
                                       QStringLiteral(MURKVANE_LANGUAGES_DIR), 0);
}

// The login window as start-up leaves it, with the application's exit and the browser recorded.
struct Login
{
    // The quit and openUrl hooks only record their calls, so nothing exits and no browser starts;
    // openUrl reports success by returning true. The default 10 ms shake interval lets QTRY waits
    // finish quickly, while tests that tick by hand pass an hour. The window is shown only when
    // start-up does not choose AutoLogin, because automatic login goes straight to the main window
    // and leaves this one hidden.
    explicit Login(int dpi = 96, int shakeIntervalMs = 10)
    {
        TAppForm::Options options;
        options.dpi = dpi;
        options.shakeIntervalMs = shakeIntervalMs;
        options.quit = [this] { ++quits; };
        options.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        form = std::make_unique<TAppForm>(options);
        form->FormCreate();
        if (form->loginLayout() != LoginLayout::AutoLogin)
            form->show();
    }

    // Looks a child up by object name; qFatal stops the whole run on a missing name, so a renamed
    // widget fails at once rather than through a null pointer.
    template <typename T> T* child(const QString& name) const
    {
        T* found = form->findChild<T*>(name);
        if (!found)
            qFatal("no child %s", qPrintable(name));
        return found;
    }
    QLineEdit* box() const { return child<QLineEdit>(QStringLiteral("EditPassword")); }
    QTimer* shakeTimer() const { return child<QTimer>(QStringLiteral("TimerWrongPassword")); }
    // The shake moves the password box by changing this left margin, which is 20 at rest at 96
    // DPI.
    int margin() const
    {
        return child<QWidget>(QStringLiteral("PanelPassword"))->layout()->contentsMargins().left();
    }
    // Base colour of the password box: green after a right password, red while the shake runs.
    QColor boxColour() const { return box()->palette().color(QPalette::Base); }
    // A real mouse click on ButtonOK, so the press takes the same path as a user's click.
    void ok() const { QTest::mouseClick(child<QPushButton>(QStringLiteral("ButtonOK")), Qt::LeftButton); }

    // quits counts calls of the quit hook; opened keeps the requested URLs in the order they came.
    int quits = 0;
    QList<QUrl> opened;
    std::unique_ptr<TAppForm> form;
};

// Keeps a window open, as the main window does while a run moves files.
class RefuseClose : public QObject
{
public:
    // Swallows only Close events, by ignoring them and returning true; every other event passes
    // on.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

// Keeps only the dialogs of kind "message" and joins caption and text with "|", e.g.
// "WARNING|Passwords do not match!", so a test compares the message boxes in order and ignores
// input prompts.
QStringList shownMessages(const ScriptedDialogs& dialogs)
{
    QStringList out;
    for (const ScriptedDialogs::Shown& box : dialogs.shown()) {
        if (box.kind == QStringLiteral("message"))
            out.append(box.caption + u'|' + box.text);
    }
    return out;
}
} // namespace

class TestLoginWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRun_data();
    void firstRun();
    void login_data();
    void login();
    void shake_data();
    void shake();
    void automaticLogin();
    void unreadableRecords_data();
    void unreadableRecords();
    void setUpThatCannotBeStored();
    void startUpRecords_data();
    void startUpRecords();
    void showButtons_data();
    void showButtons();
    void trayMenu_data();
    void trayMenu();
    void trayCommands_data();
    void trayCommands();
    void changePassword();
    void okWhileCheckingRestartsShake();
    void checkThatCannotRunSaysSo();
};

// The mismatch check is case-sensitive ("Ab 1" against "ab 1"), and an empty confirmation fails
// against a non-empty password. Both boxes empty is accepted and logs in with the no-password
// message. Message lines are separated by \r.
void TestLoginWindow::firstRun_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("matching") << QStringLiteral("English") << QStringLiteral("Ab 1") << QStringLiteral("Ab 1")
                              << QStringLiteral(
                                     "SUCCESS|Your master password is successfully set.\r\rPlease keep it "
                                     "in a safe place. You need it to unlock your files and folders.\r\r") +
                                     kBackup
                              << true;
    QTest::newRow("matching non-ASCII")
        << QStringLiteral("English") << QStringLiteral("Ĝis 密码") << QStringLiteral("Ĝis 密码")
        << QStringLiteral(
               "SUCCESS|Your master password is successfully set.\r\rPlease keep it in a safe place. You "
               "need it to unlock your files and folders.\r\r") +
               kBackup
        << true;
    QTest::newRow("empty") << QStringLiteral("English") << QString() << QString()
                           << QStringLiteral(
                                  "SUCCESS|Since you did not enter a password, the program will not ask for "
                                  "a password.\r\rYou can change the login password anytime you want.\r\r") +
                                  kBackup
                           << true;
    QTest::newRow("mismatching") << QStringLiteral("English") << QStringLiteral("Ab 1")
                                 << QStringLiteral("ab 1")
                                 << QStringLiteral("WARNING|Passwords do not match!") << false;
    QTest::newRow("only the first box") << QStringLiteral("English") << QStringLiteral("x") << QString()
                                        << QStringLiteral("WARNING|Passwords do not match!") << false;
    QTest::newRow("German, matching")
        << QStringLiteral("German") << QStringLiteral("Ab 1") << QStringLiteral("Ab 1")
        << QStringLiteral(
               "ERFOLG|Ihr Master-Passwort wurde erfolgreich festgelegt.\r\rBitte bewahren Sie es an einem "
               "sicheren Ort auf. Sie benötigen es, um Ihre Dateien und Ordner zu entsperren.\r\r") +
               kBackupDe
        << true;
    QTest::newRow("German, mismatching")
        << QStringLiteral("German") << QStringLiteral("a") << QStringLiteral("b")
        << QStringLiteral("WARNUNG|Die Passwörter stimmen nicht überein!") << false;
}

// With no record stored, start-up chooses the SetUp layout.
void TestLoginWindow::firstRun()
{
    QFETCH(QString, language);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(bool, loggedIn);
    TestMachine machine;
    loadLanguage(language);
    // At 144 DPI the scale is 1.5, so the 475 x 235 design gives 712.5 x 352.5, which becomes 713
    // x 353.
    Login login(144);
    QCOMPARE(login.form->loginLayout(), LoginLayout::SetUp);
    QCOMPARE(login.form->size(), QSize(713, 353)); // 475 x 235 at 144 DPI
    const QPoint offCentre =
        login.form->geometry().center() - login.form->screen()->availableGeometry().center();
    // Centred up to the width of the window frame.
    QVERIFY(offCentre.manhattanLength() <= 8);
    // The confirmation row is visible only in set-up; the login test checks that it is hidden
    // there.
    QVERIFY(login.child<QWidget>(QStringLiteral("PanelConfirm"))->isVisible());
    QVERIFY(login.child<QLabel>(QStringLiteral("LabelConfirm"))->isVisible());
    // In set-up the forgot-password link has no text, yet its panel keeps a height of 18.
    QCOMPARE(login.child<QWidget>(QStringLiteral("PanelLink"))->height(), 18);
    QCOMPARE(login.child<QLabel>(QStringLiteral("LinkForgotPassword"))->text(), QString());

    login.box()->setText(password);
    login.child<QLineEdit>(QStringLiteral("EditConfirm"))->setText(confirmation);
    // Return in the confirmation box submits, just as OK does.
    QTest::keyClick(login.child<QLineEdit>(QStringLiteral("EditConfirm")), Qt::Key_Return);

    // Exactly one message is expected, whether the set-up succeeds or fails.
    QCOMPARE(shownMessages(machine.dialogs()), QStringList{message});
    // The record and SecretLastChange are written only when set-up succeeds; after a mismatch
    // neither exists.
    QCOMPARE(registry().valueExists(kSecret128), loggedIn);
    QCOMPARE(registry().valueExists(QStringLiteral("SecretLastChange")), loggedIn);
    QCOMPARE(login.form->mainForm() != nullptr, loggedIn);
    // Success hides the login window and opens the main window; failure leaves the login window
    // open and creates no main window.
    QCOMPARE(login.form->isVisible(), !loggedIn);
    if (loggedIn) {
        QVERIFY(login.form->mainForm()->isVisible());
        // The stored record accepts the typed password, so the non-ASCII and empty rows round-trip
        // too.
        QVERIFY(LoginPassword::check(registry().readString(kSecret128), password).matches);
    }
}

// Matching is exact: letter case, a trailing blank and the lower-cased Cyrillic word all fail. The
// plain-record rows store Secret128Yap of the word itself rather than a hash from recordOf.
void TestLoginWindow::login_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("right");
    const QString word = QStringLiteral("Kennwort 9");
    const QString hashed = *LoginPassword::recordOf(word);
    const QString foreign = QStringLiteral("Пароль ñ");
    QTest::newRow("right") << hashed << word << true;
    QTest::newRow("wrong") << hashed << QStringLiteral("Kennwort") << false;
    QTest::newRow("letter case") << hashed << QStringLiteral("kennwort 9") << false;
    QTest::newRow("trailing blank") << hashed << word + u' ' << false;
    QTest::newRow("non-ASCII right") << *LoginPassword::recordOf(foreign) << foreign << true;
    QTest::newRow("non-ASCII wrong") << *LoginPassword::recordOf(foreign) << foreign.toLower() << false;
    QTest::newRow("plain record right") << Secret128Yap(word) << word << true;
    QTest::newRow("plain record wrong") << Secret128Yap(word) << QStringLiteral("x") << false;
}

void TestLoginWindow::login()
{
    QFETCH(QString, record);
    QFETCH(QString, typed);
    QFETCH(bool, right);
    TestMachine machine;
    registry().writeString(kSecret128, record);
    // SecretLastChange is stored in its encoded binary form, so the link's tooltip can be compared
    // with lastChangeText of the same moment.
    const QDateTime changed(QDate(2025, 3, 4), QTime(5, 6, 7));
    registry().writeBinary(QStringLiteral("SecretLastChange"), LoginPassword::encodeLastChange(changed));
    Login login;
    QCOMPARE(login.form->loginLayout(), LoginLayout::Login);
    // The login layout is 475 x 182 at 96 DPI, shorter than set-up because the confirmation row is
    // hidden.
    QCOMPARE(login.form->size(), QSize(475, 182));
    QVERIFY(!login.child<QWidget>(QStringLiteral("PanelConfirm"))->isVisible());
    QVERIFY(!login.child<QLabel>(QStringLiteral("LabelConfirm"))->isVisible());
    const auto* link = login.child<QLabel>(QStringLiteral("LinkForgotPassword"));
    QVERIFY(link->text().contains(QStringLiteral(">Forgot Password?<")));
    QCOMPARE(link->toolTip(), LoginPassword::lastChangeText(changed));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // linkActivated is emitted directly, and each activation should raise forgotPasswordRequested
    // once.
    QSignalSpy forgot(login.form.get(), &TAppForm::forgotPasswordRequested);
    Q_EMIT const_cast<QLabel*>(link)->linkActivated(QStringLiteral("forgot"));
    QCOMPARE(forgot.size(), 1);

    login.box()->setText(typed);
    login.ok();

    if (right) {
        // The box turns green first; the main window appears only later, so its absence right
        // after the colour change is checked before waiting for it.
        QTRY_COMPARE(login.boxColour(), QColor(0, 255, 0));
        QVERIFY(!login.form->mainForm());
        QTRY_VERIFY(login.form->mainForm());
        QVERIFY(login.form->mainForm()->isVisible());
        QVERIFY(!login.form->isVisible());
        // Whatever the record held, it holds the hash now.
        const QString now = registry().readString(kSecret128);
        // Secret128Coz of the rewritten record must look like a hash, which the plain-record rows
        // put to the test.
        QVERIFY(app::PasswordHash::looksLikeHash(Secret128Coz(now)));
        QVERIFY(LoginPassword::check(now, typed).matches);
    } else {
        // A wrong password starts the shake and selects the typed text, so the next typing
        // replaces it. Once the shake ends, the margin is back at 20 and the stored record is
        // unchanged.
        QTRY_VERIFY(login.shakeTimer()->isActive());
        QCOMPARE(login.box()->selectedText(), typed);
        QTRY_VERIFY(!login.shakeTimer()->isActive());
        QCOMPARE(login.margin(), 20);
        QVERIFY(!login.form->mainForm());
        QVERIFY(login.form->isVisible());
        QCOMPARE(registry().readString(kSecret128), record);
    }
    // Neither outcome shows any dialog.
    QVERIFY(machine.dialogs().shown().isEmpty());
}

void TestLoginWindow::shake_data()
{
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 DPI") << 96;
    QTest::newRow("120 DPI") << 120;
    QTest::newRow("144 DPI") << 144;
}

void TestLoginWindow::shake()
{
    QFETCH(int, dpi);
    TestMachine machine;
    registry().writeString(kSecret128, *LoginPassword::recordOf(QStringLiteral("right")));
    // The timer stays quiet: the test ticks by hand.
    Login login(dpi, 3600 * 1000);
    QCOMPARE(login.shakeTimer()->interval(), 3600 * 1000);
    // A fresh Login with the default option gets a 10 ms interval, so the option does reach the
    // timer.
    QCOMPARE(Login().shakeTimer()->interval(), 10);
    const QColor normal = login.boxColour();
    // The rest margin is ScaleDimension(20): 20 at 96 DPI, 25 at 120 and 30 at 144.
    QCOMPARE(login.margin(), login.form->ScaleDimension(20));
    QTest::keyClicks(login.box(), QStringLiteral("wrong"));
    login.ok();
    QTRY_VERIFY(login.shakeTimer()->isActive());
    // After a wrong password ShakeStep is 1 before any tick has run.
    QCOMPARE(login.form->ShakeStep, 1);

    // Tick N sets the margin to margins[N-1] scaled by dpi/96; at 120 DPI tick 5 gives qRound(22 *
    // 1.25) = qRound(27.5) = 28.
    const int margins[] = {18, 16, 18, 20, 22, 24, 22, 20, 19, 18, 19, 20, 21, 20, 20};
    for (int step = 1; step <= 15; ++step) {
        login.form->TimerWrongPasswordTimer();
        QCOMPARE(login.form->ShakeStep, step + 1);
        QCOMPARE(login.margin(), qRound(margins[step - 1] * dpi / 96.0));
        // The box stays red up to tick 14; tick 15 restores the original colour, stops the timer
        // and leaves the margin at 20.
        QCOMPARE(login.boxColour(), step < 15 ? QColor(255, 0, 0) : normal);
        QCOMPARE(login.shakeTimer()->isActive(), step < 15);
    }

    // A second OK in the middle of a shake starts it over.
    login.ok();
    QTRY_VERIFY(login.shakeTimer()->isActive());
    for (int step = 1; step <= 5; ++step)
        login.form->TimerWrongPasswordTimer();
    // Five ticks reach margins[4], which is 22.
    QCOMPARE(login.margin(), login.form->ScaleDimension(22));
    login.ok();
    // The second OK resets ShakeStep to 1, and the next tick gives 18 and red, the same as the
    // first tick of a fresh shake.
    QTRY_COMPARE(login.form->ShakeStep, 1);
    QVERIFY(login.shakeTimer()->isActive());
    login.form->TimerWrongPasswordTimer();
    QCOMPARE(login.margin(), login.form->ScaleDimension(18));
    QCOMPARE(login.boxColour(), QColor(255, 0, 0));
}

// A record of the empty password makes start-up choose AutoLogin. A single-shot 1 ms timer then
// opens the main window without this window ever being shown, and the timer is idle afterwards.
void TestLoginWindow::automaticLogin()
{
    TestMachine machine;
    registry().writeString(kSecret128, Secret128Yap(QString()));
    Login login;
    QCOMPARE(login.form->loginLayout(), LoginLayout::AutoLogin);
    const QTimer* timer = login.child<QTimer>(QStringLiteral("TimerAutoLogin"));
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 1);
    QVERIFY(!login.form->isVisible());
    QTRY_VERIFY(login.form->mainForm());
    QVERIFY(login.form->mainForm()->isVisible());
    QVERIFY(!login.form->isVisible());
    QVERIFY(!timer->isActive());
    QVERIFY(machine.dialogs().shown().isEmpty());
}

// Any value whose read fails gives Unavailable. A read-only database alone blocks set-up when
// there is no password, but a stored password still gives Login, and an empty one gives AutoLogin.
void TestLoginWindow::unreadableRecords_data()
{
    QTest::addColumn<QString>("stored");         // Secret128 ("" : none)
    QTest::addColumn<QStringList>("unreadable"); // values whose reads fail
    QTest::addColumn<bool>("readOnly");          // the database could be opened for reading only
    QTest::addColumn<LoginLayout>("layout");
    const QString sound = Secret128Yap(QStringLiteral("secret"));
    QTest::newRow("password unreadable")
        << sound << QStringList{kSecret128} << false << LoginLayout::Unavailable;
    QTest::newRow("no password, LockCount unreadable")
        << QString() << QStringList{QStringLiteral("LockCount")} << false << LoginLayout::Unavailable;
    QTest::newRow("read-only records without a password")
        << QString() << QStringList() << true << LoginLayout::Unavailable;
    QTest::newRow("read-only records with a password")
        << sound << QStringList() << true << LoginLayout::Login;
    QTest::newRow("read-only records, empty password")
        << Secret128Yap(QString()) << QStringList() << true << LoginLayout::AutoLogin;
}

// Over records it could not read the login window asks for no new password and lets nobody in; a
// password it could read is still asked for.
void TestLoginWindow::unreadableRecords()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, unreadable);
    QFETCH(bool, readOnly);
    QFETCH(LoginLayout, layout);
    TestMachine machine;
    // These values are written before FaultyRegistryStore is installed, so the writes succeed even
    // in rows that later fail every write.
    if (!stored.isEmpty())
        registry().writeString(kSecret128, stored);
    registry().writeString(QStringLiteral("LockCount"), QStringLiteral("3"));
    auto faulty = FaultyRegistryStore::install(machine.state());
    faulty->failReadsOf(unreadable);
    if (readOnly) {
        faulty->failAllWrites();
        core::ReadOnlyRecords::mark(machine.state(),
                                    QStringLiteral("registry.db: attempt to write a readonly database"));
    }
    Login login;
    QCOMPARE(login.form->loginLayout(), layout);
    // Every row expects recordsReadOnly after start-up, including the rows where only reads fail.
    QVERIFY(machine.state().recordsReadOnly());
    if (layout == LoginLayout::AutoLogin) {
        QTRY_VERIFY(login.form->mainForm());
        return;
    }
    QVERIFY(!login.child<QWidget>(QStringLiteral("PanelConfirm"))->isVisible());
    // In Unavailable both the box and OK are disabled. Calling ButtonOKClick directly gets around
    // the disabled button, and 50 ms later there is still no main window.
    if (layout == LoginLayout::Unavailable) {
        QVERIFY(!login.box()->isEnabled());
        QVERIFY(!login.child<QPushButton>(QStringLiteral("ButtonOK"))->isEnabled());
        QCOMPARE(login.child<QLabel>(QStringLiteral("LinkForgotPassword"))->text(),
                 QStringLiteral("The password cannot be checked: the records could not be read."));
        login.form->ButtonOKClick();
        QTest::qWait(50);
        QVERIFY(!login.form->mainForm());
        return;
    }
    // With read-only records the right password still opens the main window.
    login.box()->setText(QStringLiteral("secret"));
    login.ok();
    QTRY_VERIFY(login.form->mainForm());
}

// A first password that could not be stored is told as such and asked for again, never reported as
// set (once something is locked, a missing password is replaced by one nobody knows).
void TestLoginWindow::setUpThatCannotBeStored()
{
    TestMachine machine;
    auto faulty = FaultyRegistryStore::install(machine.state());
    // Only writes of Secret128 fail; every other read and write goes through.
    faulty->setRule([](FaultyRegistryStore::Op op, const QString&, const QString& name) {
        return op == FaultyRegistryStore::Op::Write && name == kSecret128;
    });
    Login login;
    QCOMPARE(login.form->loginLayout(), LoginLayout::SetUp);
    login.box()->setText(QStringLiteral("pw"));
    login.child<QLineEdit>(QStringLiteral("EditConfirm"))->setText(QStringLiteral("pw"));
    login.ok();
    QCOMPARE(shownMessages(machine.dialogs()),
             QStringList{QStringLiteral("ERROR|The new password could not be stored.")});
    // The 50 ms wait gives a deferred login time to happen before the test checks that none did.
    QTest::qWait(50);
    QVERIFY(!login.form->mainForm());
    QVERIFY(!registry().valueExists(kSecret128));
}

void TestLoginWindow::startUpRecords_data()
{
    QTest::addColumn<QString>("secret64");  // "<none>": no such value
    QTest::addColumn<QString>("secret128"); // "<tampered>", "<none>"
    QTest::addColumn<LoginLayout>("layout");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("right");
    const QString none = QStringLiteral("<none>");
    QTest::newRow("Secret64") << QStringLiteral("cGFz\r\ncw==") << none << LoginLayout::Login
                              << QStringLiteral("pass") << true;
    QTest::newRow("empty Secret64") << QString() << none << LoginLayout::AutoLogin << QString() << true;
    QTest::newRow("Secret64 beside a tampered record")
        << QStringLiteral("cGFzcw==") << QStringLiteral("<tampered>") << LoginLayout::Login
        << QStringLiteral("pass") << true;
    QTest::newRow("tampered record") << none << QStringLiteral("<tampered>") << LoginLayout::Login
                                     << QStringLiteral("pass") << false;
}

void TestLoginWindow::startUpRecords()
{
    QFETCH(QString, secret64);
    QFETCH(QString, secret128);
    QFETCH(LoginLayout, layout);
    QFETCH(QString, typed);
    QFETCH(bool, right);
    TestMachine machine;
    // The "Secret" value is written in every row, and start-up must remove it.
    registry().writeString(QStringLiteral("Secret"), QStringLiteral("retired"));
    if (secret64 != QStringLiteral("<none>"))
        registry().writeString(QStringLiteral("Secret64"), secret64);
    if (secret128 == QStringLiteral("<tampered>"))
        registry().writeString(kSecret128, tamperedRecord(QStringLiteral("pass")));

    Login login;
    QCOMPARE(login.form->loginLayout(), layout);
    // After start-up neither older value remains, and Secret128Duzgunmu accepts the stored
    // Secret128 in every row, the tampered ones included.
    QVERIFY(!registry().valueExists(QStringLiteral("Secret")));
    QVERIFY(!registry().valueExists(QStringLiteral("Secret64")));
    QVERIFY(Secret128Duzgunmu(registry().readString(kSecret128)));
    // Only the Login layout needs typing; the AutoLogin row opens the main window by itself.
    if (layout == LoginLayout::Login) {
        login.box()->setText(typed);
        login.ok();
    }
    if (right) {
        QTRY_VERIFY(login.form->mainForm());
    } else {
        QTRY_VERIFY(login.shakeTimer()->isActive());
        QVERIFY(!login.form->mainForm());
    }
}

void TestLoginWindow::showButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::newRow("password") << QStringLiteral("ButtonShow1") << QStringLiteral("EditPassword");
    QTest::newRow("confirmation") << QStringLiteral("ButtonShow2") << QStringLiteral("EditConfirm");
}

// Each Show button reveals its box only while it is held down, by mouse or by the Space key;
// releasing it returns the box to password echo.
void TestLoginWindow::showButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    TestMachine machine;
    Login login;
    auto* show = login.child<QPushButton>(button);
    auto* edit = login.child<QLineEdit>(box);
    QCOMPARE(show->text(), QStringLiteral("Show"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QTest::mousePress(show, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QTest::mouseRelease(show, Qt::LeftButton);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QTest::keyPress(show, Qt::Key_Space);
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QTest::keyRelease(show, Qt::Key_Space);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
}

void TestLoginWindow::trayMenu_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("window");
    // Menu captions are listed in menu order, with an empty string for the separator; the window
    // list holds the password label, confirmation label, second Show button and OK texts.
    QTest::newRow("English") << QStringLiteral("English")
                             << QStringList{QStringLiteral("Online Help"),
                                            QStringLiteral("Language..."),
                                            QStringLiteral("Send Feedback..."),
                                            QStringLiteral("About..."),
                                            QString(),
                                            QStringLiteral("Exit")}
                             << QStringList{QStringLiteral("Password:"), QStringLiteral("Confirm Password:"),
                                            QStringLiteral("Show"), QStringLiteral("OK")};
    QTest::newRow("German") << QStringLiteral("German")
                            << QStringList{QStringLiteral("Online-Hilfe"),
                                           QStringLiteral("Sprache..."),
                                           QStringLiteral("Feedback senden..."),
                                           QStringLiteral("Über..."),
                                           QString(),
                                           QStringLiteral("Beenden")}
                            << QStringList{QStringLiteral("Passwort:"),
                                           QStringLiteral("Passwort bestätigen:"), QStringLiteral("Zeigen"),
                                           QStringLiteral("OK")};
}

void TestLoginWindow::trayMenu()
{
    QFETCH(QString, language);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, window);
    TestMachine machine;
    loadLanguage(language);
    Login login;
    QStringList texts;
    for (const QAction* action : login.child<QMenu>(QStringLiteral("PopupMenu1"))->actions())
        texts.append(action->isSeparator() ? QString() : action->text());
    QCOMPARE(texts, captions);
    QCOMPARE(QStringList({login.child<QLabel>(QStringLiteral("LabelPassword"))->text(),
                          login.child<QLabel>(QStringLiteral("LabelConfirm"))->text(),
                          login.child<QPushButton>(QStringLiteral("ButtonShow2"))->text(),
                          login.child<QPushButton>(QStringLiteral("ButtonOK"))->text()}),
             window);
    QVERIFY(login.child<QLabel>(QStringLiteral("LabelPassword"))->font().bold());

    auto* tray = login.child<QSystemTrayIcon>(QStringLiteral("TrayIcon1"));
    QVERIFY(!tray->icon().isNull());
    QVERIFY(tray->isVisible());
    // GirisYap is called directly so a main window exists. Its stealthModeChanged(true) hides the
    // tray icon and false shows it again.
    login.form->GirisYap();
    Q_EMIT login.form->mainForm()->stealthModeChanged(true);
    QVERIFY(!tray->isVisible());
    Q_EMIT login.form->mainForm()->stealthModeChanged(false);
    QVERIFY(tray->isVisible());
}

void TestLoginWindow::trayCommands_data()
{
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("help");
    // The help address uses the product name lower-cased, with blanks turned into hyphens, e.g.
    // "Murk Vane Pro" gives murk-vane-pro.
    QTest::newRow("one word") << QStringLiteral("Murkvane")
                              << QStringLiteral("https://www.brevlon.com/help/murkvane/");
    QTest::newRow("blanks") << QStringLiteral("Murk Vane Pro")
                            << QStringLiteral("https://www.brevlon.com/help/murk-vane-pro/");
}

void TestLoginWindow::trayCommands()
{
    QFETCH(QString, productName);
    QFETCH(QString, help);
    TestMachine machine;
    core::state().ProductName = productName;
    // A record of the empty password logs in automatically, which gives the tray commands a main
    // window to act on.
    registry().writeString(kSecret128, Secret128Yap(QString()));
    Login login;
    QTRY_VERIFY(login.form->mainForm());
    // Finds the QAction among the form's children by object name and triggers it, as a tray menu
    // click would.
    const auto trigger = [&](const char* name) {
        login.child<QAction>(QString::fromLatin1(name))->trigger();
    };

    trigger("OnlineHelp1");
    // Online Help goes through the openUrl hook, so the URL is recorded and no browser opens.
    QCOMPARE(login.opened, QList<QUrl>{QUrl(help)});

    // The Language and Send Feedback commands only emit their signals, each once.
    QSignalSpy language(login.form.get(), &TAppForm::languageWindowRequested);
    QSignalSpy feedback(login.form.get(), &TAppForm::feedbackWindowRequested);
    trigger("Language1");
    trigger("SendFeedback1");
    QCOMPARE(language.size(), 1);
    QCOMPARE(feedback.size(), 1);

    // About shows one message captioned About whose text starts with a fixed heading and ends with
    // the state's VersionText.
    trigger("About1");
    const QStringList about = shownMessages(machine.dialogs());
    QCOMPARE(about.size(), 1);
    QVERIFY(about.first().startsWith(QStringLiteral("About|BREVLON - Murkvane\rVersion ")));
    QVERIFY(about.first().endsWith(core::state().VersionText));

    // A main window that keeps itself open (a run is moving files) keeps the program running.
    RefuseClose refuse;
    login.form->mainForm()->installEventFilter(&refuse);
    // Exit first closes the main window. While the close is refused, the quit hook is not called;
    // once the filter is removed, the window closes and quit is called exactly once.
    trigger("Exit1");
    QVERIFY(login.form->mainForm()->isVisible());
    QCOMPARE(login.quits, 0);
    login.form->mainForm()->removeEventFilter(&refuse);
    trigger("Exit1");
    QVERIFY(!login.form->mainForm()->isVisible());
    QCOMPARE(login.quits, 1);
}

void TestLoginWindow::changePassword()
{
    TestMachine machine;
    registry().writeString(kSecret128, Secret128Yap(QString()));
    Login login;
    QTRY_VERIFY(login.form->mainForm());
    // Two answers are queued, one for the new-password prompt and one for the confirmation prompt.
    machine.dialogs().answerInput(QStringLiteral("neu 1"));
    machine.dialogs().answerInput(QStringLiteral("neu 1"));
    Q_EMIT login.form->mainForm()->changeLoginPasswordRequested();
    // The success message is already there right after the emit, so the change runs before the
    // emit returns.
    QCOMPARE(shownMessages(machine.dialogs()), QStringList{QStringLiteral("SUCCESS|Password is changed.")});
    QVERIFY(LoginPassword::check(registry().readString(kSecret128), QStringLiteral("neu 1")).matches);
    // A fresh LoginPassword on the same key reports Login, so the next start-up would ask for the
    // new password rather than log in automatically.
    QCOMPARE(LoginPassword(*core::state().AppRegistry, core::state().AppKeyPath()).layout(),
             LoginLayout::Login);
}

void TestLoginWindow::okWhileCheckingRestartsShake()
{
    TestMachine machine;
    // A costly record, so that the second OK surely comes while the first check runs.
    app::PasswordHash::Cost cost;
    // Twelve passes make the hash slow, and the 20 s timeouts below allow for that.
    cost.passes = 12;
    registry().writeString(kSecret128, Secret128Yap(*app::PasswordHash::hash(QStringLiteral("right"), cost)));
    Login login(96, 3600 * 1000);
    QTest::keyClicks(login.box(), QStringLiteral("wrong"));
    login.ok();
    // The first answer starts the shake, five ticks take it to step 6, and then the answer to this
    // second OK resets it to 1.
    login.ok(); // while the first check runs: not dropped
    QTRY_VERIFY_WITH_TIMEOUT(login.shakeTimer()->isActive(), 20000);
    for (int step = 1; step <= 5; ++step)
        login.form->TimerWrongPasswordTimer();
    QCOMPARE(login.form->ShakeStep, 6);
    // The second answer starts the shake over.
    QTRY_COMPARE_WITH_TIMEOUT(login.form->ShakeStep, 1, 20000);
    QVERIFY(login.shakeTimer()->isActive());
    // Once both checks have answered, no PasswordCheck thread is left among the form's children.
    QVERIFY(!login.form->findChild<QThread*>(QStringLiteral("PasswordCheck")));
    QVERIFY(machine.dialogs().shown().isEmpty());
}

void TestLoginWindow::checkThatCannotRunSaysSo()
{
    TestMachine machine;
    // A record whose cost asks for 4 TiB of memory: the check cannot be made.
    QString hash = *app::PasswordHash::hash(QStringLiteral("right"), app::PasswordHash::Cost{1, 8, 1});
    hash.replace(QStringLiteral("m=8,"), QStringLiteral("m=4294967295,"));
    registry().writeString(kSecret128, Secret128Yap(hash));
    Login login(96, 3600 * 1000);
    QTest::keyClicks(login.box(), QStringLiteral("right"));
    login.ok();
    QTRY_VERIFY_WITH_TIMEOUT(!machine.dialogs().shown().isEmpty(), 20000);
    QCOMPARE(shownMessages(machine.dialogs()),
             QStringList{
                 QStringLiteral("ERROR|The password could not be checked.\r\rThere is not enough free memory "
                                "for the check. Close other programs and try again.")});
    // The error comes with the Error icon rather than a shake, and the window stays open. A second
    // OK runs the check again and produces a second dialog.
    QCOMPARE(machine.dialogs().shown().at(0).icon, core::MsgIcon::Error);
    // Not a wrong password: no shake, and OK works again.
    QVERIFY(!login.shakeTimer()->isActive());
    QVERIFY(login.form->isVisible());
    login.ok();
    QTRY_COMPARE_WITH_TIMEOUT(machine.dialogs().shown().size(), 2, 20000);
}

QTEST_MAIN(TestLoginWindow)
#include "test_login_window.moc"
