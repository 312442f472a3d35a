// The recovery, vault listing and drive picker windows headless, with the scripted dialogs; and the
// main window's backup commands: the manual backup, the exit backup, the reset.

#include "ListFormFixture.h"

#include "core/SystemBeep.h"
#include "engine/FileMover.h"
#include "platform/RegistryStore.h"
#include "recovery/BackupFiles.h"
#include "recovery/LostFileRecovery.h"
#include "recovery/RegistryReset.h"
#include "recovery/Scrambler.h"
#include "recovery/TRecoverLostForm.h"
#include "recovery/TScanLostForm.h"
#include "recovery/TSelectDriveForm.h"
#include "recovery/VaultListing.h"
#include "recovery/widgets/LostFileModel.h"
#include "store/ItemStore.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the bytes of a backup file: each record is scrambled with ScrambleStartKey and ended by
// CR LF. An empty list gives an empty array, and the recovery window still lists such a file as a
// backup.
QByteArray backupOf(const QStringList& records)
{
    QByteArray out;
    for (const QString& r : records)
        out += recovery::ScrambleText(r, recovery::ScrambleStartKey) + "\r\n";
    return out;
}

// Creates the BRVLNFLDRHD vault folder under the host directory that stands for the drive letter.
// It then sets mode 0700 on it, so only the owner can read, write or enter it.
void makeVault(const TestMachine& m, char drive)
{
    const QString vault = m.driveHost(drive) + QStringLiteral("/BRVLNFLDRHD");
    QDir().mkpath(vault);
    ::chmod(QFile::encodeName(vault).constData(), 0700);
}

// Reads one column for one role over every row, in row order, as strings. The tests can then
// compare a whole column with a single QStringList.
QStringList column(const QAbstractItemModel& model, int col, int role = Qt::DisplayRole)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.append(model.index(r, col).data(role).toString());
    return out;
}

} // namespace

class TestRecoveryForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The default locale fixes the digit grouping, so sizes print as "5,368,709,120" and
    // "1,234,567" in the listing checks.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The newer backup has a section header, three records that point at vault files 1, 2 and 3 on
    // D:, and one record with an empty target. Only the three vault records become rows. Column 0
    // holds the vault number, and UserRole holds "yes" or "no" for whether that vault file exists.
    // Here 2.db was never written.
    void recoverWindowEndToEnd()
    {
        TestMachine m;
        makeVault(m, 'D');
        TestMachine::writeFile(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD/1.db"), "one");
        TestMachine::writeFile(m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD/3.db"), "three");
        const QString appData = m.host(m.state().AppDataDir);
        // There are two .bak files and a .txt beside them. The list shows the two backups, and the
        // .txt file is not offered.
        TestMachine::writeFile(appData + QStringLiteral("2020-01-01 00-00-00.bak"), backupOf({}));
        TestMachine::writeFile(appData + QStringLiteral("2026-01-01 00-00-00.bak"),
                               backupOf({QStringLiteral("[\\Software\\BREVLON\\Murkvane\\Files]"),
                                         QStringLiteral("D:\\r\\one.txt>>>D:\\BRVLNFLDRHD\\1.db"),
                                         QStringLiteral("D:\\r\\two.txt>>>D:\\BRVLNFLDRHD\\2.db"),
                                         QStringLiteral("D:\\r\\three.txt>>>D:\\BRVLNFLDRHD\\3.db"),
                                         QStringLiteral("D:\\r\\unlocked.txt>>>")}));
        TestMachine::writeFile(appData + QStringLiteral("notes.txt"), "not a backup");

        TRecoverLostForm form;
        QAbstractItemModelTester tester(form.model());
        form.show();
        // The list fills after the form is shown, not in the constructor, so QTRY_COMPARE waits
        // for it. The next test fills it by calling Timer1Timer directly instead.
        QTRY_COMPARE(form.backupList()->count(), 2);
        QCOMPARE(form.backupList()->item(1)->text(),
                 m.state().AppDataDir + QStringLiteral("2026-01-01 00-00-00.bak"));
        // The 2026 backup is the last item. It is selected, and its records are the rows checked
        // below.
        QCOMPARE(form.backupList()->currentRow(), 1);
        QCOMPARE(column(*form.model(), 0),
                 QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(column(*form.model(), 1),
                 QStringList({QStringLiteral("D"), QStringLiteral("D"), QStringLiteral("D")}));
        QCOMPARE(column(*form.model(), 0, Qt::UserRole),
                 QStringList({QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("yes")}));

        // No row selected.
        auto* recover = form.findChild<QPushButton*>(QStringLiteral("BitBtn2"));
        // With nothing selected, Recover shows only a warning and copies nothing.
        recover->click();
        QCOMPARE(m.dialogs().shown().last().text, QStringLiteral("No item selected!"));
        QCOMPARE(m.dialogs().shown().last().icon, core::MsgIcon::Warning);

        // All three: one copy error, then the count.
        m.dialogs().clear();
        // BitBtn3 selects every row. Recover then copies 1.db and 3.db back to their original
        // paths. The missing 2.db gives one copy error, under the app title, before the final
        // count of 2.
        form.findChild<QPushButton*>(QStringLiteral("BitBtn3"))->click();
        recover->click();
        const QList<ScriptedDialogs::Shown> shown = m.dialogs().shown();
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown[0].text.startsWith(QStringLiteral("Copy Error!\r\rD:\\r\\two.txt")));
        QCOMPARE(shown[0].caption, m.state().AppTitle);
        QCOMPARE(shown[1].text, QStringLiteral("Recovered Files: 2"));
        QCOMPARE(shown[1].caption, QStringLiteral("Recover Lost Files"));
        QCOMPARE(shown[1].icon, core::MsgIcon::Information);
        QCOMPARE(TestMachine::readFile(m.driveHost('D') + QStringLiteral("/r/three.txt")),
                 QByteArrayLiteral("three"));

        // Copy Filename: the selected paths, CR LF between them, none at the end.
        auto* view = form.findChild<QTableView*>(QStringLiteral("ListView1"));
        // With only the third row selected, the clipboard holds its one path with no CR LF after
        // it.
        view->clearSelection();
        view->selectionModel()->select(form.model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form.findChild<QAction*>(QStringLiteral("CopyFilename1"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("D:\\r\\three.txt"));
        view->selectAll();
        form.findChild<QAction*>(QStringLiteral("CopyFilename1"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("D:\\r\\one.txt\r\nD:\\r\\two.txt\r\nD:\\r\\three.txt"));

        // Change Drive Letter: empty changes nothing; "e:\" moves every selected row to E.
        m.dialogs().answerInput(QString());
        form.findChild<QAction*>(QStringLiteral("ChangeDriveLetter1"))->trigger();
        QCOMPARE(m.dialogs().shown().last().text, QStringLiteral("Drive Letter:"));
        QCOMPARE(column(*form.model(), 1).join(QString()), QStringLiteral("DDD"));
        // The vault on E: holds only 2.db. After the move, the existence flags flip to no, yes,
        // no, which shows they are checked again against the new drive. The answer "e:\" is in
        // lower case with a colon and backslash, and it is still taken as drive E.
        makeVault(m, 'E');
        TestMachine::writeFile(m.driveHost('E') + QStringLiteral("/BRVLNFLDRHD/2.db"), "two");
        m.dialogs().answerInput(QStringLiteral("e:\\"));
        form.findChild<QAction*>(QStringLiteral("ChangeDriveLetter1"))->trigger();
        QCOMPARE(column(*form.model(), 1).join(QString()), QStringLiteral("EEE"));
        // The drive letter in each row's original file name is rewritten, not only the drive
        // column.
        QCOMPARE(form.model()->row(1).fileName, QStringLiteral("E:\\r\\two.txt"));
        QCOMPARE(column(*form.model(), 0, Qt::UserRole),
                 QStringList({QStringLiteral("no"), QStringLiteral("yes"), QStringLiteral("no")}));

        // Browse: a file already listed is added again and loaded.
        m.dialogs().answerFiles({appData + QStringLiteral("2020-01-01 00-00-00.bak")});
        form.findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(form.backupList()->count(), 3);
        QCOMPARE(form.backupList()->currentRow(), 2);
        QCOMPARE(form.model()->rowCount(), 0);

        // "Open Folder Location..." on a backup file that is gone: the default beep.
        QVERIFY(QFile::remove(appData + QStringLiteral("2020-01-01 00-00-00.bak")));
        const int beeps = core::SystemBeep::count();
        form.findChild<QAction*>(QStringLiteral("OpenFolderLocation1"))->trigger();
        QCOMPARE(core::SystemBeep::count(), beeps + 1);
    }

    // The vault file is written encrypted through engine::MyMoveFile in the lock direction while
    // encryption is on with key "k".
    void recoverWindowDecryptsWithTheKey()
    {
        TestMachine m;
        makeVault(m, 'D');
        // Encrypt by the mover itself, as a lock would.
        m.state().ContentEncryption = true;
        m.state().ContentKey = QStringLiteral("k");
        TestMachine::writeFile(m.driveHost('D') + QStringLiteral("/src.txt"), "secret text");
        QVERIFY(engine::MyMoveFile(QStringLiteral("D:\\src.txt"), QStringLiteral("D:\\BRVLNFLDRHD\\5.db"),
                                   engine::LockDirection));
        // The key in the state is changed after the lock. The decryption therefore has to use the
        // key typed at the password prompt, not the one the state holds.
        m.state().ContentKey = QStringLiteral("changed since");
        TestMachine::writeFile(m.host(m.state().AppDataDir) + QStringLiteral("a.bak"),
                               backupOf({QStringLiteral("D:\\back.txt>>>D:\\BRVLNFLDRHD\\5.db")}));
        TRecoverLostForm form;
        // Timer1Timer loads the backups and the newest backup's rows without showing the form.
        form.Timer1Timer();
        QCOMPARE(form.model()->rowCount(), 1);
        form.findChild<QCheckBox*>(QStringLiteral("CheckBoxDecrypt"))->setChecked(true);
        form.findChild<QTableView*>(QStringLiteral("ListView1"))->selectAll();
        // Cancelled key: nothing happens.
        m.dialogs().answerInput(std::nullopt);
        form.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
        QCOMPARE(m.dialogs().shown().last().kind, QStringLiteral("password"));
        QVERIFY(!QFile::exists(m.driveHost('D') + QStringLiteral("/back.txt")));
        // With the right key, the recovered file holds the original plain text.
        m.dialogs().answerInput(QStringLiteral("k"));
        form.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
        QCOMPARE(m.dialogs().shown().last().text, QStringLiteral("Recovered Files: 1"));
        QCOMPARE(TestMachine::readFile(m.driveHost('D') + QStringLiteral("/back.txt")),
                 QByteArrayLiteral("secret text"));
    }

    // The drive table gains F:, whose folder does not exist, and G:, which shares E:'s host folder
    // and has a label. The vault then gets files of 5, 0 and 2 bytes, one of them in a subfolder,
    // and one sparse 5 GiB file.
    void vaultListing()
    {
        TestMachine m;
        m.rewriteDriveTable(m.defaultDriveTable() + QStringLiteral("F: \"%1/missing\"\n").arg(m.root()) +
                            QStringLiteral("G: \"%1\" label=\"big disk\"\n").arg(m.driveHost('E')));
        makeVault(m, 'D');
        const QString vault = m.driveHost('D') + QStringLiteral("/BRVLNFLDRHD");
        TestMachine::writeFile(vault + QStringLiteral("/1.db"), "12345");
        TestMachine::writeFile(vault + QStringLiteral("/2.dbx.001"), QByteArray());
        TestMachine::writeFile(vault + QStringLiteral("/sub/other.txt"), "xy");
        QFile big(vault + QStringLiteral("/3.db"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 5 << 30 is 5,368,709,120 bytes, beyond 32 bits; the listing must show that exact grouped
        // figure.
        QVERIFY(big.resize(qint64(5) << 30)); // sparse: over 4 GiB without the disk space
        big.close();

        // The form is made on the heap and watched through a QPointer. The final QTRY_VERIFY then
        // proves that closing it also deletes it.
        TScanLostForm* form = new TScanLostForm;
        QPointer<TScanLostForm> guard(form);
        QCOMPARE(form->windowTitle(), QStringLiteral("List Files"));
        // Each drive item reads "letter: [label]", with empty brackets when the drive has no
        // label.
        QCOMPARE(form->driveBox()->itemText(0), QStringLiteral("C: []"));
        QCOMPARE(form->driveBox()->itemText(1), QStringLiteral("D: []"));
        // F: is not ready and is not offered; a label comes in upper case.
        QCOMPARE(form->driveBox()->count(), 4);
        QCOMPARE(form->driveBox()->itemText(3), QStringLiteral("G: [BIG DISK]"));
        QCOMPARE(form->fileList()->topLevelItemCount(), 0); // C: has no vault
        // Choosing D: lists the vault recursively, including the sub folder. Paths are given in
        // drive-letter form with backslashes, next to their grouped sizes. Rows go into a map
        // keyed by path, so the order they are listed in is not checked.
        form->driveBox()->setCurrentIndex(1);
        QMap<QString, QString> rows;
        for (int i = 0; i < form->fileList()->topLevelItemCount(); ++i)
            rows.insert(form->fileList()->topLevelItem(i)->text(0),
                        form->fileList()->topLevelItem(i)->text(1));
        QCOMPARE(rows, (QMap<QString, QString>{
                           {QStringLiteral("D:\\BRVLNFLDRHD\\1.db"), QStringLiteral("5")},
                           {QStringLiteral("D:\\BRVLNFLDRHD\\2.dbx.001"), QStringLiteral("0")},
                           {QStringLiteral("D:\\BRVLNFLDRHD\\3.db"), QStringLiteral("5,368,709,120")},
                           {QStringLiteral("D:\\BRVLNFLDRHD\\sub\\other.txt"), QStringLiteral("2")}}));
        // A file that is not there has size -1, and FormatByteCount prints a negative count
        // without grouping.
        QCOMPARE(recovery::VaultListing::FindFileSize(QStringLiteral("D:\\BRVLNFLDRHD\\gone.db")),
                 qint64(-1));
        QCOMPARE(recovery::VaultListing::FormatByteCount(-1), QStringLiteral("-1"));
        QCOMPARE(recovery::VaultListing::FormatByteCount(1234567), QStringLiteral("1,234,567"));
        // A listed file that is gone: the default beep.
        QVERIFY(QFile::remove(vault + QStringLiteral("/1.db")));
        // Only the 1.db row, whose file was just removed, is selected before "Open Folder
        // Location...".
        for (int i = 0; i < form->fileList()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = form->fileList()->topLevelItem(i);
            item->setSelected(item->text(0).endsWith(QStringLiteral("\\1.db")));
        }
        const int beeps = core::SystemBeep::count();
        form->findChild<QAction*>(QStringLiteral("OpenFolderLocation1"))->trigger();
        QCOMPARE(core::SystemBeep::count(), beeps + 1);
        form->close();
        QTRY_VERIFY(guard.isNull());
    }

    // The picker reports the chosen drive through the callback as a name and a kind. The default
    // table offers three drives, with the first one preselected. Picking index 1 and pressing
    // BitBtn2 passes "D:" with kind "Folder" and accepts the dialog.
    void drivePickerAddsTheDrive()
    {
        TestMachine m;
        QStringList added;
        TSelectDriveForm picker([&](const QString& name, const QString& kind) { added << name << kind; });
        QCOMPARE(picker.windowTitle(), QStringLiteral("Add Drive"));
        QCOMPARE(picker.driveBox()->count(), 3);
        QCOMPARE(picker.driveBox()->currentIndex(), 0);
        picker.driveBox()->setCurrentIndex(1);
        picker.findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
        QCOMPARE(added, QStringList({QStringLiteral("D:"), QStringLiteral("Folder")}));
        QCOMPARE(picker.result(), int(QDialog::Accepted));
    }

    // The only drive points at a missing folder, so the box is empty. BitBtn2Click then returns
    // without calling the callback.
    void drivePickerWithoutDrivesDoesNothing()
    {
        TestMachine m;
        m.rewriteDriveTable(QStringLiteral("C: \"%1/missing\"\n").arg(m.root()));
        bool called = false;
        TSelectDriveForm picker([&](const QString&, const QString&) { called = true; });
        QCOMPARE(picker.driveBox()->count(), 0);
        picker.BitBtn2Click();
        QVERIFY(!called);
    }

    // With no items, the backup command only reports "Nothing to save!" under the "Backup"
    // caption. Once D: is added, the chosen name "saved" is written as "saved.bak".
    void manualBackupAndNothingToSave()
    {
        ListFormFixture f;
        TListForm& w = f.window();
        f.trigger("BackupRegistry1");
        QCOMPARE(f.dialogs().shown().last().text, QStringLiteral("Nothing to save!"));
        QCOMPARE(f.dialogs().shown().last().caption, QStringLiteral("Backup"));
        w.Ekle(QStringLiteral("D:"), store::KindFolder);
        const QString target = f.machine.driveHost('D') + QStringLiteral("/saved");
        f.dialogs().answerFiles({target});
        f.trigger("BackupRegistry1");
        QVERIFY(QFile::exists(target + QStringLiteral(".bak")));
    }

    // A file now takes the place of the application folder, so the backup made on exit cannot be
    // written. Closing is then refused: close returns false, the window stays up, one error
    // message is shown, and the item is still listed.
    void exitBackupThatFailsKeepsTheProgramOpen()
    {
        ListFormFixture f;
        TListForm& w = f.window();
        w.Ekle(QStringLiteral("D:\\x"), store::KindFolder);
        w.show();
        // The application folder is gone and a file stands in its place.
        const QString appData = f.machine.host(f.state().AppDataDir);
        QVERIFY(QDir(appData).removeRecursively());
        // The host path of AppDataDir ends with a separator. chopped(1) drops it, so the file gets
        // exactly the folder's name.
        TestMachine::writeFile(appData.chopped(1), "in the way");
        f.dialogs().clear();
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QCOMPARE(f.dialogs().shown().size(), 1);
        QCOMPARE(f.dialogs().shown().first().icon, core::MsgIcon::Error);
        QCOMPARE(f.model().rowCount(), 1);
    }

    // Each run answers the reset question with No or Yes.
    void resetRegistry_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(core::No);
        QTest::newRow("Yes") << int(core::Yes);
    }
    // The restart hook is replaced by a counter that reports success. With Yes, the app key, every
    // row and settings.ini are gone and the restart runs once. With No, all of them stay. In both
    // cases the company key above the app key is kept. The last line sets a hook that returns
    // false, so the counter does not outlive this test.
    void resetRegistry()
    {
        QFETCH(int, answer);
        ListFormFixture f;
        int restarts = 0;
        recovery::RegistryReset::setRestart([&] { return ++restarts, true; });
        f.writeValue(store::keys::Files, QStringLiteral("D:\\a"), QStringLiteral("D:\\BRVLNFLDRHD\\1.db"));
        f.writeValue(QString(), QStringLiteral("LockCount"), QStringLiteral("2"));
        TListForm& w = f.window();
        const QString settings = f.machine.host(f.state().AppDataDir) + QStringLiteral("settings.ini");
        f.state().SettingsIni->writeString(core::SettingsSection, QStringLiteral("Width"),
                                           QStringLiteral("800"));
        QVERIFY(QFile::exists(settings));
        f.dialogs().answerMessage(answer);
        f.trigger("ResetRegistry1");
        const ScriptedDialogs::Shown asked = f.dialogs().shown().last();
        QCOMPARE(asked.caption, QStringLiteral("Reset Registry"));
        QCOMPARE(asked.text, QStringLiteral("Are you sure?\r\rThis action cannot be undone!"));
        platform::RegistryStore& reg = *f.state().platform->registry;
        // AppKeyPath starts with a backslash, but the RegistryStore calls here take the key
        // without it, so the first character is dropped.
        const QString key = f.state().AppKeyPath().mid(1);
        const bool yes = answer == core::Yes;
        QCOMPARE(reg.keyExists(key), !yes);
        QCOMPARE(f.model().rowCount(), yes ? 0 : 1);
        QCOMPARE(QFile::exists(settings), !yes);
        QCOMPARE(restarts, yes ? 1 : 0);
        QVERIFY(reg.keyExists(QStringLiteral("Software\\") + f.state().CompanyName));
        // No resize writes settings.ini again before the restart.
        w.resize(w.size() + QSize(10, 10));
        QCOMPARE(QFile::exists(settings), !yes);
        recovery::RegistryReset::setRestart([] { return false; });
    }

    // Each ListFiles1 opens its own TScanLostForm as a child of the main window, so two triggers
    // give two forms.
    void menuCommandsOpenTheWindows()
    {
        ListFormFixture f;
        TListForm& w = f.window();
        f.trigger("ListFiles1");
        f.trigger("ListFiles1");
        QCOMPARE(w.findChildren<TScanLostForm*>().size(), 2);
        qDeleteAll(w.findChildren<TScanLostForm*>());
        // The recovery window's trigger does not return while that window is open. The zero timer
        // is queued first and runs inside that window's event loop, where it rejects the form.
        QTimer::singleShot(0, [&w] {
            for (TRecoverLostForm* form : w.findChildren<TRecoverLostForm*>())
                form->reject();
        });
        f.trigger("RecoverLostFiles1");
        // The same pattern is used for ToolButton8's drive picker: the timer picks index 1 and
        // confirms. That adds D: as a Folder row, with no message shown.
        QTimer::singleShot(0, [&w] {
            for (TSelectDriveForm* picker : w.findChildren<TSelectDriveForm*>()) {
                picker->driveBox()->setCurrentIndex(1);
                picker->BitBtn2Click();
            }
        });
        f.trigger("ToolButton8");
        QCOMPARE(f.dialogs().messages(), QStringList());
        QCOMPARE(f.paths(), QStringList({QStringLiteral("D:")}));
        QCOMPARE(f.kinds(), QStringList({QStringLiteral("Folder")}));
    }

    // The real exit: lock on exit, backup on exit, the copy beside the vault; then the locked
    // files come back from that backup alone. (Last: the window's close ends the event loops.)
    void exitBackupRecoversTheLockedFiles()
    {
        // The test writes a.txt and sub\b.txt under D:\Docs and adds that folder, with
        // LockAllItemsOnExit set to ON. Closing locks the folder and writes exactly one backup to
        // AppDataDir. It also writes a copy with the same name to D:\BRVLNFLDRBAK.
        ListFormFixture f;
        TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\Docs\\a.txt")), "alpha");
        TestMachine::writeFile(f.machine.host(QStringLiteral("D:\\Docs\\sub\\b.txt")), "beta");
        f.state().SettingsIni->writeString(core::SettingsSection, QStringLiteral("LockAllItemsOnExit"),
                                           QStringLiteral("ON"));
        TListForm& w = f.window();
        w.Ekle(QStringLiteral("D:\\Docs"), store::KindFolder);
        w.show();
        QVERIFY(w.close());
        QCOMPARE(f.model().row(0).status, QStringLiteral("LOCKED"));
        const QStringList backups = recovery::BackupFiles::filesInFolder(f.state().AppDataDir);
        QCOMPARE(backups.size(), 1);
        // Cutting off the AppDataDir prefix leaves the backup's bare file name, which is used to
        // find the copy beside the vault.
        const QString name = backups.first().mid(f.state().AppDataDir.size());
        QVERIFY(QFile::exists(f.machine.driveHost('D') + QStringLiteral("/BRVLNFLDRBAK/") + name));

        // The test deletes the whole registry store, so only the backup file is left to say where
        // the files went. It yields one row per locked file, two here, and recovering each brings
        // back the original content.
        recovery::RegistryReset::deleteStore(*f.state().platform->registry, f.state().CompanyName,
                                             f.state().ProductName);
        const recovery::LostFileRows rows = recovery::BackupFiles::load(backups.first());
        QCOMPARE(rows.size(), 2);
        recovery::LostFileRecovery recovery(recovery::RecoveryIo::forState());
        for (const recovery::LostFileRow& row : rows)
            QVERIFY(recovery.recover(row).recovered);
        QCOMPARE(TestMachine::readFile(f.machine.host(QStringLiteral("D:\\Docs\\a.txt"))),
                 QByteArrayLiteral("alpha"));
        QCOMPARE(TestMachine::readFile(f.machine.host(QStringLiteral("D:\\Docs\\sub\\b.txt"))),
                 QByteArrayLiteral("beta"));
    }
};

QTEST_MAIN(TestRecoveryForms)
#include "tst_recoveryforms.moc"
