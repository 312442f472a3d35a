// The main window driven as the user drives it: its menus, list commands, options, stealth mode,
// the timers, runs started from the window and the exit sequence.

#include "ListFormFixture.h"

#include "core/SystemBeep.h"
#include "engine/RunThread.h"
#include "list/AddItems.h"
#include "store/ItemStore.h"

#include <QActionGroup>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// Assumes the window has a QLabel named StatusPanel1; this is the text the status timer copies
// from the shared texts.
QString statusPanel(TListForm& w)
{
    return w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text();
}

// Caption, then "|hint" when there is one, "[shortcut]" when there is one; "-" is a separator and
// a submenu's items follow it in braces.
QStringList describe(const QList<QAction*>& actions)
{
    QStringList out;
    for (const QAction* a : actions) {
        if (a->isSeparator()) {
            out.append(QStringLiteral("-"));
            continue;
        }
        QString item = a->text();
        if (!a->statusTip().isEmpty())
            item += u'|' + a->statusTip();
        if (!a->shortcut().isEmpty())
            item += u'[' + a->shortcut().toString() + u']';
        // Recursion nests a submenu inside its parent's braces, for example "Theme|Select
        // theme{Automatic, -, Dark, Light}" inside the Options entry.
        if (a->menu())
            item += QStringLiteral("{") + describe(a->menu()->actions()).join(QStringLiteral(", ")) + u'}';
        out.append(item);
    }
    return out;
}

} // namespace

class TestListForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menusAndToolbar();
    void deleteAll();
    void deleteSelected_data();
    void deleteSelected();
    void invertSelection();
    void doubleClick();
    void firstStartGeometry();
    void maximizeKeepsNormalSize();
    void storedOptions_data();
    void storedOptions();
    void lockAllOnExitToggle();
    void ignoreToggles_data();
    void ignoreToggles();
    void stealthTwiceBeepsOnce();
    void timers();
    void progressWhileBusy();
    void contentEncryptionToggle_data();
    void contentEncryptionToggle();
    void lockAndUnlockFromWindow();
    void lockSelectedWithoutSelection();
    void listHasFocusAfterRun();
    void runFailureLeavesBusyState();
    void openLocationBeepsForLockedFile();
    void exitLocksEveryRow();
    void exitWithEveryRowLocked();
    void closeWaitsForRun();
};

void TestListForm::menusAndToolbar()
{
    ListFormFixture f;
    TListForm& w = f.window();
    // The whole menu bar is compared as strings, so any change in a caption, hint, shortcut, order
    // or separator fails the test.
    const QStringList menus = describe(w.menuBar()->actions());
    const QStringList expected{
        QStringLiteral(
            "File|File menu{Add File(s)|Add file(s) to the list, Add Folder|Add folder(s) to the list, -, "
            "Backup Registry...|Save application registry to file, Reset Registry...|Clear application "
            "registry, -, Exit|Exit application}"),
        QStringLiteral(
            "Edit|Edit menu{Delete Selected|Delete selected (UNLOCKED) items from the list, Delete "
            "All|Delete all (UNLOCKED) items from the list, -, Deselect All, Invert Selection|Invert "
            "selected items, Select All|Select all items, -, Check All Items|Make all items checked, "
            "Uncheck All Items|Make all items unchecked}"),
        QStringLiteral(
            "Options|Options menu{Theme|Select theme{Automatic, -, Dark, Light}, Stealth Mode|Hide or show "
            "application interface[Ctrl+Alt+Shift+Z], -, Content Encryption (SLOW)|Enable or disable file "
            "content encryption, -, Backup Registry on Exit, Lock All Items on Exit, -, Change Private "
            "Key...|Change private key for content encryption, Change Login Password...|Change application "
            "login password}"),
        QStringLiteral(
            "Process|Process menu{Lock|Lock items, Unlock|Unlock items, -, Ignore Failed Files While "
            "Unlocking|Enable to unlock items without checking that they are fully recovered, Ignore Drive "
            "Mismatch While Unlocking|Enable to unlock items without checking if the storage device is the "
            "same, -, File Recovery|Data retrieval{List Files...|Display locked file list, Recover Lost "
            "Files...|Recover locked files using backup}}"),
        QStringLiteral("Help|Help menu{Online Help|Online help[F1], -, Language...|Change language, Send "
                       "Feedback...|Show feedback form, About...|Show aboutbox}")};
    QCOMPARE(menus, expected);
    // The toolbar's hints differ from the matching menu items (for example "Add a folder to the
    // list" and "Add folder(s) to the list"), so they are checked separately.
    auto* toolBar = w.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    QCOMPARE(describe(toolBar->actions()),
             (QStringList{QStringLiteral("Add File|Add file(s) to the list"),
                          QStringLiteral("Add Folder|Add a folder to the list"),
                          QStringLiteral("Add Drive|Add a drive to the list"),
                          QStringLiteral("Lock|Lock checked items"), QStringLiteral("-"),
                          QStringLiteral("Unlock|Unlock checked items"), QStringLiteral("-"),
                          QStringLiteral("Feedback|Show feedback form"),
                          QStringLiteral("About|Show aboutbox"), QStringLiteral("Help|Online help")}));
    // Every toolbar entry other than a separator must carry an icon; the failure message names the
    // action that lacks one.
    for (const QAction* a : toolBar->actions())
        QVERIFY2(a->isSeparator() || !a->icon().isNull(), qPrintable(a->text()));
    QCOMPARE(
        describe(w.findChild<QMenu*>(QStringLiteral("PopupMenuList"))->actions()),
        (QStringList{QStringLiteral("Delete Selected"), QStringLiteral("-"), QStringLiteral("Lock Selected"),
                     QStringLiteral("Unlock Selected"), QStringLiteral("-"),
                     QStringLiteral("Open folder location..."), QStringLiteral("Properties")}));
    const QList<QAction*> themes = w.findChild<QMenu*>(QStringLiteral("Theme1"))->actions();
    // The theme choices share one exclusive action group, so only one can be checked at a time.
    QVERIFY(themes.first()->actionGroup() && themes.first()->actionGroup()->isExclusive());
    auto* view = w.findChild<QTableView*>(QStringLiteral("ListView1"));
    QVERIFY(view->showGrid());
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(f.model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Files & Folders"));
    // Column widths 400 and 100 and the status panel width of 500 are the fixed first-start
    // layout.
    QCOMPARE(view->horizontalHeader()->sectionSize(0), 400);
    QCOMPARE(view->horizontalHeader()->sectionSize(2), 100);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("StatusPanel1"))->width(), 500);
    QCOMPARE(w.windowTitle(), f.state().AppTitle);
}

void TestListForm::deleteAll()
{
    ListFormFixture f;
    // An empty value leaves a row unlocked. "D:\locked" holds a stored path, and the test expects
    // that to keep the row as locked. D:\b also has a DiskCheck entry.
    f.writeValue(store::keys::Files, QStringLiteral("D:\\a"), QString());
    f.writeValue(store::keys::Files, QStringLiteral("D:\\locked"), QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
    f.writeValue(store::keys::Folders, QStringLiteral("D:\\b"), QString());
    f.writeValue(store::keys::DiskCheck, QStringLiteral("D:\\b"), QStringLiteral("0A1B-2C3D"));
    // Delete All removes the unlocked rows together with their stored entries, including D:\b's
    // DiskCheck value. The locked row stays, and one INFORMATION message says why.
    f.trigger("DeleteAll1");
    QCOMPARE(f.paths(), QStringList{QStringLiteral("D:\\locked")});
    QCOMPARE(f.dialogs().messages(), QStringList{QStringLiteral("Locked files cannot be deleted!")});
    QCOMPARE(f.dialogs().shown().at(0).caption, QStringLiteral("INFORMATION"));
    QVERIFY(!f.valueExists(store::keys::Files, QStringLiteral("D:\\a")));
    QVERIFY(!f.valueExists(store::keys::Folders, QStringLiteral("D:\\b")));
    QVERIFY(!f.valueExists(store::keys::DiskCheck, QStringLiteral("D:\\b")));
    QVERIFY(f.valueExists(store::keys::Files, QStringLiteral("D:\\locked")));
}

void TestListForm::deleteSelected_data()
{
    // For each row: the rows to select, the paths expected to remain in order, and how many
    // messages should be shown.
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("messages");
    // Rows: a, b, c unlocked; d locked.
    QTest::newRow("nothing selected")
        << QList<int>{} << QStringLiteral("D:\\a D:\\b D:\\c D:\\d").split(u' ') << 0;
    QTest::newRow("two adjacent") << QList<int>{0, 1} << QStringLiteral("D:\\c D:\\d").split(u' ') << 0;
    // Rows 2 and 3 are c and d. c is deleted, d stays because it is locked, and the refusal
    // produces one message.
    QTest::newRow("with a locked one")
        << QList<int>{2, 3} << QStringLiteral("D:\\a D:\\b D:\\d").split(u' ') << 1;
}

void TestListForm::deleteSelected()
{
    QFETCH(QList<int>, selected);
    QFETCH(QStringList, left);
    QFETCH(int, messages);
    ListFormFixture f;
    for (const char* name : {"D:\\a", "D:\\b", "D:\\c"})
        f.writeValue(store::keys::Files, QString::fromLatin1(name), QString());
    f.writeValue(store::keys::Files, QStringLiteral("D:\\d"), QStringLiteral("D:\\BRVLNFLDRHD\\4.db"));
    f.selectRows(selected);
    // The Delete key in the list does what "Delete Selected" does.
    QTest::keyClick(f.window().findChild<QTableView*>(QStringLiteral("ListView1")), Qt::Key_Delete);
    QCOMPARE(f.paths(), left);
    QCOMPARE(f.dialogs().messages().size(), messages);
}

void TestListForm::invertSelection()
{
    ListFormFixture f;
    for (const char* name : {"D:\\a", "D:\\b", "D:\\c"})
        f.writeValue(store::keys::Files, QString::fromLatin1(name), QString());
    // With three rows and row 0 selected, inverting leaves rows 1 and 2 selected.
    f.selectRows({0});
    f.trigger("Invertselection1");
    QCOMPARE(f.selectedRows(), (QList<int>{1, 2}));
    f.trigger("SelectAll1");
    QCOMPARE(f.selectedRows(), (QList<int>{0, 1, 2}));
    f.trigger("DeselectAll1");
    QCOMPARE(f.selectedRows(), QList<int>{});
    // Check marks are separate from the selection: Uncheck All and Check All act on every row,
    // whatever is selected.
    f.trigger("UncheckAll1");
    QVERIFY(
        std::none_of(f.model().rows().begin(), f.model().rows().end(), [](auto& r) { return r.checked; }));
    f.trigger("CheckAll1");
    QVERIFY(std::all_of(f.model().rows().begin(), f.model().rows().end(), [](auto& r) { return r.checked; }));
}

void TestListForm::doubleClick()
{
    ListFormFixture f;
    f.writeValue(store::keys::Files, QStringLiteral("D:\\a"), QString());
    TListForm& w = f.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* view = w.findChild<QTableView*>(QStringLiteral("ListView1"));
    // The rectangle of column 1 of the only row; its center is the click point.
    const QRect row = view->visualRect(f.model().index(0, 1));
    // A double click starts with a press, which selects the row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    // Double-clicking a row does not set its check mark.
    QVERIFY(!f.model().row(0).checked);
    // Empty space below the rows leaves no row selected and changes nothing.
    const QPoint below(row.center().x(), row.bottom() + 40);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(f.selectedRows(), QList<int>{});
    QVERIFY(!f.model().row(0).checked);
}

void TestListForm::firstStartGeometry()
{
    ListFormFixture f;
    // With no stored size, the window opens at 1080 x 835 and cannot be made smaller than 300 x
    // 300.
    QCOMPARE(f.window().size(), QSize(1080, 835));
    QCOMPARE(f.window().minimumSize(), QSize(300, 300));
}

void TestListForm::maximizeKeepsNormalSize()
{
    ListFormFixture f;
    platform::IniFile& ini = *f.state().SettingsIni;
    // A stored size of 700 x 500 is written first, so the resize below has to overwrite it.
    ini.writeString(core::SettingsSection, QStringLiteral("Width"), QStringLiteral("700"));
    ini.writeString(core::SettingsSection, QStringLiteral("Height"), QStringLiteral("500"));
    TListForm& w = f.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(640, 480);
    // The new size is written after the resize event is handled, so the check waits for it.
    QTRY_COMPARE(ini.readString(core::SettingsSection, QStringLiteral("Width")), QStringLiteral("640"));
    QCOMPARE(ini.readString(core::SettingsSection, QStringLiteral("WindowState")), QStringLiteral("Normal"));
    // Maximizing stores only the state; Width and Height keep the last normal size, 640 x 480, not
    // the maximized size.
    w.showMaximized();
    QTRY_COMPARE(ini.readString(core::SettingsSection, QStringLiteral("WindowState")),
                 QStringLiteral("Maximized"));
    QCOMPARE(ini.readString(core::SettingsSection, QStringLiteral("Width")), QStringLiteral("640"));
    QCOMPARE(ini.readString(core::SettingsSection, QStringLiteral("Height")), QStringLiteral("480"));
}

void TestListForm::storedOptions_data()
{
    QTest::addColumn<QString>("lockAll");
    QTest::addColumn<QString>("backup");
    QTest::addColumn<bool>("lockAllChecked");
    QTest::addColumn<bool>("backupChecked");
    // With no keys, lock-all defaults to off and backup to on. Only "ON" in upper case turns
    // lock-all on, and "off" in lower case does not turn backup off.
    QTest::newRow("missing") << QString() << QString() << false << true;
    QTest::newRow("ON and OFF") << "ON"
                                << "OFF" << true << false;
    QTest::newRow("lower case") << "on"
                                << "off" << false << true;
}

void TestListForm::storedOptions()
{
    QFETCH(QString, lockAll);
    QFETCH(QString, backup);
    QFETCH(bool, lockAllChecked);
    QFETCH(bool, backupChecked);
    ListFormFixture f;
    platform::IniFile& ini = *f.state().SettingsIni;
    // A null string skips the write, so the "missing" row really has no key.
    if (!lockAll.isNull())
        ini.writeString(core::SettingsSection, QStringLiteral("LockAllItemsOnExit"), lockAll);
    if (!backup.isNull())
        ini.writeString(core::SettingsSection, QStringLiteral("BackupRegistryOnExit"), backup);
    QCOMPARE(f.action("LockAllItemsonExit1")->isChecked(), lockAllChecked);
    QCOMPARE(f.action("BackupRegistryonExit1")->isChecked(), backupChecked);
}

void TestListForm::lockAllOnExitToggle()
{
    ListFormFixture f;
    platform::IniFile& ini = *f.state().SettingsIni;
    // Each toggle writes ON or OFF. Backup starts checked by default, so a single trigger writes
    // OFF.
    f.trigger("LockAllItemsonExit1");
    QCOMPARE(ini.readString(core::SettingsSection, QStringLiteral("LockAllItemsOnExit")),
             QStringLiteral("ON"));
    f.trigger("LockAllItemsonExit1");
    QCOMPARE(ini.readString(core::SettingsSection, QStringLiteral("LockAllItemsOnExit")),
             QStringLiteral("OFF"));
    f.trigger("BackupRegistryonExit1");
    QCOMPARE(ini.readString(core::SettingsSection, QStringLiteral("BackupRegistryOnExit")),
             QStringLiteral("OFF"));
}

void TestListForm::ignoreToggles_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("failed files") << "IgnoreFailedFilesWhileUnlocking1";
    QTest::newRow("drive mismatch") << "IgnoreDriveMismatch1";
}

void TestListForm::ignoreToggles()
{
    QFETCH(QString, action);
    ListFormFixture f;
    const QByteArray name = action.toLatin1();
    // Chooses the state flag that matches the action by the start of its name.
    const auto flag = [&] {
        return action.startsWith(u"IgnoreFailed") ? bool(f.state().IgnoreFailedFiles)
                                                  : bool(f.state().IgnoreDriveMismatch);
    };
    QAction* item = f.action(name.constData());
    QVERIFY(!item->isChecked());
    // The queued answer No makes the window undo the check that the trigger itself set, and it
    // leaves the flag false.
    f.dialogs().answerMessage(core::No);
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!flag());
    const auto asked = f.dialogs().shown().at(0);
    // The question is the action's caption, two carriage returns, then "Are you sure?", with Yes
    // and No buttons.
    QCOMPARE(asked.text, item->text() + QStringLiteral("\r\rAre you sure?"));
    QCOMPARE(asked.caption, QStringLiteral("Confirmation"));
    QCOMPARE(asked.captions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    f.dialogs().answerMessage(core::Yes);
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(flag());
    // Unchecking asks nothing.
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!flag());
    // Only the two checking attempts (No, then Yes) asked anything.
    QCOMPARE(f.dialogs().shown().size(), 2);
}

void TestListForm::stealthTwiceBeepsOnce()
{
    ListFormFixture f;
    TListForm& w = f.window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Records every stealthModeChanged emission with its bool argument.
    QSignalSpy spy(&w, &TListForm::stealthModeChanged);
    const int beeps = core::SystemBeep::count();
    // Entering stealth mode hides the window without a beep.
    f.trigger("StealthMode1");
    QVERIFY(w.stealthActive());
    QVERIFY(!w.isVisible());
    QCOMPARE(core::SystemBeep::count(), beeps);
    // Leaving stealth mode brings the window back minimized and beeps once, so two toggles give
    // one beep in total.
    f.trigger("StealthMode1");
    QVERIFY(!w.stealthActive());
    QVERIFY(w.isVisible());
    QVERIFY(w.isMinimized());
    QCOMPARE(core::SystemBeep::count(), beeps + 1);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(f.action("StealthMode1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+Z")));
}

void TestListForm::timers()
{
    ListFormFixture f;
    TListForm& w = f.window();
    core::SharedTexts& texts = f.state().texts;
    // A timer copies the shared status text into the panel, so the check waits for a tick.
    texts.setStatusText(QStringLiteral("Locking D:\\x"));
    QTRY_COMPARE(statusPanel(w), QStringLiteral("Locking D:\\x"));
    // An empty status text leaves the panel as it is.
    texts.setStatusText(QString());
    // Waits long enough for the timer to have ticked; the panel must still show the last non-empty
    // text.
    QTest::qWait(250);
    QCOMPARE(statusPanel(w), QStringLiteral("Locking D:\\x"));

    // Shortens the error log timer so that the file is written within the test's wait.
    w.findChild<QTimer*>(QStringLiteral("TimerErrorLog"))->setInterval(20);
    texts.appendError(QStringLiteral("File lock error!"));
    const QString folder = f.machine.host(f.state().AppDataDir);
    // One flush writes exactly one *.error file into the application data folder on the host side.
    QTRY_COMPARE(QDir(folder).entryList({QStringLiteral("*.error")}).size(), 1);
    const QString file = folder + QDir(folder).entryList({QStringLiteral("*.error")}).at(0);
    // The stored entry is a carriage return, the error text and CR LF. Afterwards the shared log
    // is emptied so the same error is not written twice.
    QCOMPARE(TestMachine::readFile(file), QByteArray("\rFile lock error!\r\n"));
    QVERIFY(texts.errorLog().isEmpty());
}

void TestListForm::progressWhileBusy()
{
    ListFormFixture f;
    TListForm& w = f.window();
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    // Busy state: the panel shows "Processing..." and the Help menu, the toolbar and the list are
    // disabled.
    w.runStarted();
    QCOMPARE(statusPanel(w), QStringLiteral("Processing..."));
    QVERIFY(!w.findChild<QMenu*>(QStringLiteral("Help1"))->menuAction()->isEnabled());
    QVERIFY(!w.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->isEnabled());
    QVERIFY(!w.findChild<QTableView*>(QStringLiteral("ListView1"))->isEnabled());
    f.state().texts.setProgress(25, 100);
    QTRY_VERIFY(bar->isVisibleTo(&w));
    // 25 of 100 is a quarter, so value times four must equal maximum whatever scale the bar uses.
    QCOMPARE(bar->value() * 4, bar->maximum());
    // A total of zero hides the bar.
    f.state().texts.setProgress(0, 0);
    QTRY_VERIFY(!bar->isVisibleTo(&w));
    w.runEnded(QStringLiteral("Completed."));
    // Once the run has ended, progress updates no longer show the bar.
    f.state().texts.setProgress(5, 10);
    QTest::qWait(250);
    QVERIFY(!bar->isVisibleTo(&w));
}

void TestListForm::contentEncryptionToggle_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("nothing locked") << false;
    QTest::newRow("a locked row") << true;
}

void TestListForm::contentEncryptionToggle()
{
    QFETCH(bool, locked);
    ListFormFixture f;
    // A stored path marks the row as locked, and content encryption cannot change while any row is
    // locked.
    f.writeValue(store::keys::Files, QStringLiteral("D:\\a"),
                 locked ? QStringLiteral("D:\\BRVLNFLDRHD\\1.db") : QString());
    QAction* item = f.action("ContentEncryption1");
    QVERIFY(!item->isChecked());
    item->trigger();
    // With a locked row nothing changes, the check mark included.
    QCOMPARE(item->isChecked(), !locked);
    // A refused toggle writes nothing, so the key reads as an empty string; an allowed one writes
    // ON.
    QCOMPARE(f.state().SettingsIni->readString(core::SettingsSection, QStringLiteral("ContentEncryption")),
             locked ? QString() : QStringLiteral("ON"));
    if (locked)
        QCOMPARE(f.dialogs().messages(),
                 QStringList{QStringLiteral(
                     "All files must be unlocked before enabling or disabling content encryption!")});
}

void TestListForm::lockAndUnlockFromWindow()
{
    ListFormFixture f;
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\docs\\a.txt")), "secret");
    TListForm& w = f.window();
    w.Ekle(QStringLiteral("D:\\docs"), store::KindFolder);
    // The first run locks the folder row: its status becomes LOCKED and the file is gone from its
    // place.
    f.trigger("ToolButton1");
    QTRY_COMPARE(f.model().row(0).status, QStringLiteral("LOCKED"));
    // The status can change before the worker thread stops, so the test also waits for the thread
    // and for the busy state to clear.
    QTRY_VERIFY(!engine::RunThread::running());
    QVERIFY(!w.busy());
    QVERIFY(statusPanel(w).startsWith(QStringLiteral("Completed. Elapsed Time: ")));
    QVERIFY(!QFile::exists(f.machine.host(QStringLiteral("D:\\docs\\a.txt"))));
    f.trigger("ToolButton2");
    QTRY_COMPARE(f.model().row(0).status, QStringLiteral("Unlocked"));
    QTRY_VERIFY(!engine::RunThread::running());
    QVERIFY(!w.busy());
    // Unlocking brings the file back with its original content, and neither run showed a dialog.
    QCOMPARE(TestMachine::readFile(f.machine.host(QStringLiteral("D:\\docs\\a.txt"))), QByteArray("secret"));
    QCOMPARE(f.dialogs().messages(), QStringList());
}

void TestListForm::runFailureLeavesBusyState()
{
    ListFormFixture f;
    TListForm& w = f.window();
    // A run that died without its end call: the end handler shows why and restores the window.
    w.runStarted();
    // Called with a reason: the window leaves the busy state, enables the toolbar again and shows
    // the reason as an ERROR message with the error icon.
    w.LockerThreadTerminate(QStringLiteral("Disk gone"));
    QVERIFY(!w.busy());
    QVERIFY(w.findChild<QToolBar*>(QStringLiteral("ToolBar1"))->isEnabled());
    QCOMPARE(f.dialogs().messages(), QStringList{QStringLiteral("Disk gone")});
    QCOMPARE(f.dialogs().shown().at(0).caption, QStringLiteral("ERROR"));
    QCOMPARE(f.dialogs().shown().at(0).icon, core::MsgIcon::Error);
    // A run that ended normally shows nothing more.
    w.UnlockerThreadTerminate(QString());
    QCOMPARE(f.dialogs().messages().size(), 1);
}

void TestListForm::lockSelectedWithoutSelection()
{
    ListFormFixture f;
    f.writeValue(store::keys::Files, QStringLiteral("D:\\a"), QString());
    // With no row selected, Lock Selected checks nothing and starts no run.
    f.trigger("LockSelected1");
    QVERIFY(!f.model().row(0).checked);
    QVERIFY(!engine::RunThread::running());
    QVERIFY(!f.window().busy());
}

void TestListForm::listHasFocusAfterRun()
{
    // The list is disabled while a run works; afterwards Ctrl+A and the menu key reach it again.
    ListFormFixture f;
    ListFormFixture::makeFiles(f.machine.host(QStringLiteral("D:\\few")), 3);
    TListForm& w = f.window();
    w.Ekle(QStringLiteral("D:\\few"), store::KindFolder);
    // Drops any dialogs recorded while the row was added.
    f.dialogs().clear();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = w.findChild<QTableView*>(QStringLiteral("ListView1"));
    list->setFocus();
    // After each run, focus returns to the list that had it before the run disabled it.
    for (const char* command : {"Lock1", "Unlock1"}) {
        f.trigger(command);
        QTRY_VERIFY(!engine::RunThread::running() && !w.busy());
        QCOMPARE(w.focusWidget(), list);
    }
    QCOMPARE(f.model().row(0).status, QStringLiteral("Unlocked"));
}

void TestListForm::openLocationBeepsForLockedFile()
{
    ListFormFixture f;
    // gone.txt is locked, and missing.txt is unlocked but has no file on disk. Each command beeps
    // once for each of the two rows, so every trigger adds two.
    f.writeValue(store::keys::Files, QStringLiteral("D:\\gone.txt"), QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
    f.writeValue(store::keys::Files, QStringLiteral("D:\\missing.txt"), QString());
    f.selectRows({0, 1});
    const int beeps = core::SystemBeep::count();
    f.trigger("OpenwithExplorer1");
    QCOMPARE(core::SystemBeep::count(), beeps + 2);
    f.trigger("Properties1");
    QCOMPARE(core::SystemBeep::count(), beeps + 4);
}

void TestListForm::exitLocksEveryRow()
{
    ListFormFixture f;
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\a.txt")), "a");
    TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\b.txt")), "b");
    f.state().SettingsIni->writeString(core::SettingsSection, QStringLiteral("LockAllItemsOnExit"),
                                       QStringLiteral("ON"));
    f.state().SettingsIni->writeString(core::SettingsSection, QStringLiteral("BackupRegistryOnExit"),
                                       QStringLiteral("OFF"));
    TListForm& w = f.window();
    w.Ekle(QStringLiteral("D:\\a.txt"), store::KindFile);
    w.Ekle(QStringLiteral("D:\\b.txt"), store::KindFile);
    // All rows are unchecked, yet the exit lock still handles every row.
    f.trigger("UncheckAll1");
    w.show();
    // close() returns true only after the exit lock has finished.
    QVERIFY(w.close());
    // The exit lock ran to its end before close returned.
    QVERIFY(!engine::RunThread::running());
    QCOMPARE(f.model().row(0).status, QStringLiteral("LOCKED"));
    QCOMPARE(f.model().row(1).status, QStringLiteral("LOCKED"));
    QVERIFY(!QFile::exists(f.machine.host(QStringLiteral("D:\\a.txt"))));
    // Without the backup option the column widths are not stored.
    QVERIFY(!f.state().SettingsIni->valueExists(core::SettingsSection, QStringLiteral("Column1")));
}

void TestListForm::exitWithEveryRowLocked()
{
    ListFormFixture f;
    f.writeValue(store::keys::Files, QStringLiteral("D:\\a"), QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
    f.state().SettingsIni->writeString(core::SettingsSection, QStringLiteral("LockAllItemsOnExit"),
                                       QStringLiteral("ON"));
    // The only row is already locked, so the exit sequence has nothing left to lock. It still ends
    // with the row checked and shows no message.
    f.trigger("UncheckAll1");
    TListForm& w = f.window();
    w.show();
    QVERIFY(w.close());
    QVERIFY(f.model().row(0).checked);
    QCOMPARE(f.dialogs().messages(), QStringList());
    // The backup option is on: the column widths are stored.
    QCOMPARE(f.state().SettingsIni->readString(core::SettingsSection, QStringLiteral("Column1")),
             QStringLiteral("400"));
}

void TestListForm::closeWaitsForRun()
{
    ListFormFixture f;
    // 3000 files keep the lock run busy long enough to try closing the window in the middle of it.
    ListFormFixture::makeFiles(f.machine.host(QStringLiteral("D:\\many")), 3000);
    TListForm& w = f.window();
    w.Ekle(QStringLiteral("D:\\many"), store::KindFolder);
    f.dialogs().clear();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.trigger("Lock1");
    QTRY_VERIFY(w.busy());
    // While busy, close() is refused and the window stays visible.
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    // Once the run ends, the window closes itself; the generous timeout covers slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
    QCOMPARE(f.model().row(0).status, QStringLiteral("LOCKED"));
    // After locking, the folder is either empty or removed.
    QVERIFY(QDir(f.machine.host(QStringLiteral("D:\\many"))).isEmpty() ||
            !QDir(f.machine.host(QStringLiteral("D:\\many"))).exists());
}

QTEST_MAIN(TestListForm)
#include "tst_listform.moc"
