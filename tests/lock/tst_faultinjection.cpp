// Fails one call of a lock or unlock run at every point of it (each call that changes a file or a
// record, and apart from those each call that reads one) with the errors a disk or the store gives,
// lets the run end, and then unlocks as a user would. Proves that every file and folder comes back
// with its bytes, owner and mode, that no vault file is left behind, and that no run that left its
// work undone said it completed without an error.

#include "FaultPlan.h"
#include "LockFixture.h"
#include "TreeState.h"

#include "engine/FileMover.h"
#include "engine/RecordCheck.h"
#include "store/ItemStore.h"

#include <QDir>
#include <QLoggingCategory>
#include <QtTest>

#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// The calls of each scenario, numbered as the findings name them:
// QT_LOGGING_RULES="murkvane.faultinjection.debug=true".
Q_LOGGING_CATEGORY(lcCalls, "murkvane.faultinjection", QtInfoMsg)

namespace {

using Access = FaultPlan::Access;
using Layer = FaultPlan::Layer;

constexpr qint64 kPieceSize = 4096;
// Lines of findings a failing test names (all of them go to the output as warnings).
constexpr qsizetype kNamedFindings = 6;
const QString kFolderItem = QStringLiteral("D:\\Item");
const QString kFileItem = QStringLiteral("D:\\Einzeln \u00df.txt");

// The errors a call fails with, by its layer and access.
QList<int> errorsFor(Layer layer, Access access)
{
    if (layer == Layer::Files)
        return access == Access::Change ? QList<int>{ENOSPC, EIO, EACCES, EROFS} : QList<int>{EIO, EACCES};
    return access == Access::Change ? QList<int>{SQLITE_BUSY, SQLITE_FULL, SQLITE_IOERR}
                                    : QList<int>{SQLITE_BUSY, SQLITE_IOERR};
}

QString errorName(Layer layer, int error)
{
    return layer == Layer::Files ? FaultPlan::fileErrorName(error) : FaultPlan::storeErrorName(error);
}

// What a run let the user know: whether the end call came, the failure the end handler shows, the
// error log and the message boxes.
struct Shown
{
    bool ended = false;
    QString failure;
    QString errorLog;
    QStringList messages;

    bool toldOfTrouble() const
    {
        return !ended || !failure.isEmpty() || !errorLog.isEmpty() || !messages.isEmpty();
    }
};

// One machine of a scenario: the folder item's tree and a file item listed (and locked, for an
// unlock), with the fault plan around its file layer and store.
class Case
{
public:
    // Declared first: the wrappers the machine's state holds ask it until the machine goes.
    FaultPlan plan;
    LockFixture f;
    TreeState tree;
    TreeState::Entry single;

    Case(bool lockRun, bool encrypt) : m_lockRun(lockRun)
    {
        core::AppState& s = f.machine.state();
        plan.install(s);
        const QString item = f.machine.host(kFolderItem);
        TreeState::make(item, kPieceSize, encrypt);
        const QString file = f.machine.host(kFileItem);
        TestMachine::writeFile(file, "on its own");
        ::chmod(QFile::encodeName(file).constData(), 0640);
        if (::geteuid() == 0)
            (void)::chown(QFile::encodeName(file).constData(), 4321, 4321);
        tree = TreeState::of(item);
        single = TreeState::fileAt(file);
        s.ContentEncryption = encrypt;
        s.ContentPieceSize = kPieceSize;
        f.addItem(kFolderItem, true);
        f.addItem(kFileItem, false);
        if (!lockRun)
            f.lock();
    }

    // The run under test, as the user sees it end.
    Shown run()
    {
        core::AppState& s = f.machine.state();
        Shown shown;
        f.machine.dialogs().clear();
        (void)s.texts.takeErrorLog();
        const int ends = f.host.endCalls;
        try {
            m_lockRun ? f.lock() : f.unlock();
        } catch (const engine::UnexpectedFailure& failure) {
            shown.failure = failure.message();
        }
        shown.ended = f.host.endCalls > ends;
        shown.errorLog = s.texts.takeErrorLog();
        shown.messages = f.machine.dialogs().messages();
        return shown;
    }

    // What a lock left undone: rows not locked, files still in place, files without their content
    // in the vault under their record.
    QStringList notLocked() const
    {
        QStringList undone;
        for (const store::ItemRow& row : f.host.rows) {
            if (!store::isLocked(row))
                undone.append(QStringLiteral("row not locked: ") + row.path);
        }
        for (const store::ItemRow& row : f.storedRows().rows) {
            if (!store::isLocked(row))
                undone.append(QStringLiteral("not locked in the store: ") + row.path);
        }
        const QString itemHost = f.machine.host(kFolderItem);
        for (const QString& left : TreeState::of(itemHost).files().keys())
            undone.append(QStringLiteral("still in place: ") + left);
        if (QFileInfo::exists(f.machine.host(kFileItem)))
            undone.append(QStringLiteral("still in place: ") + kFileItem);
        const QMap<QString, QString> recorded = f.recordedFiles();
        QMap<QString, QString> vaultOf; // relative host path (the file item: its own path) -> vault
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
            vaultOf.insert(it.key() == kFileItem ? kFileItem
                                                 : QDir(itemHost).relativeFilePath(f.machine.host(it.key())),
                           it.value());
        for (auto it = tree.files().cbegin(); it != tree.files().cend(); ++it) {
            if (!f.vaultHolds(vaultOf.value(it.key()), it.value().bytes))
                undone.append(QStringLiteral("not in the vault under its record: ") + it.key());
        }
        if (!f.vaultHolds(vaultOf.value(kFileItem), single.bytes))
            undone.append(QStringLiteral("not in the vault under its record: ") + kFileItem);
        // The folders come back at unlock from the record: every one with its owner and mode.
        const QString record = store::keys::Folders + u'\\' + f.storeValue(store::keys::Folders, kFolderItem);
        const auto recordedFolders = [&](const QString& subKey) {
            QSet<QString> folders;
            for (const QString& name : f.storeNames(record + u'\\' + subKey))
                folders.insert(QDir(itemHost).relativeFilePath(f.machine.host(name)));
            return folders;
        };
        const QSet<QString> listed = recordedFolders(store::keys::Folders);
        const QSet<QString> withMeta = recordedFolders(engine::RecordCheck::FolderMetaKey);
        for (const QString& folder : tree.folders().keys()) {
            const QString rel = folder.isEmpty() ? QStringLiteral(".") : folder;
            if (!listed.contains(rel))
                undone.append(QStringLiteral("folder not recorded: ") + rel);
            else if (!withMeta.contains(rel))
                undone.append(QStringLiteral("folder recorded without its owner and mode: ") + rel);
        }
        return undone;
    }

    // What is not back as it was before the lock: files and folders (bytes, owner, mode), vault
    // files left.
    QStringList notBack() const
    {
        QStringList lost = TreeState::of(f.machine.host(kFolderItem)).differencesFrom(tree, true);
        const TreeState::Entry now = TreeState::fileAt(f.machine.host(kFileItem));
        if (!TreeState::sameFile(now, single))
            lost.append(kFileItem + QStringLiteral(": not back as it was (%1 bytes, mode %2)")
                                        .arg(now.bytes.size())
                                        .arg(now.mode, 0, 8));
        const QStringList left = f.vaultFilesLeft('D');
        if (!left.isEmpty())
            lost.append(QStringLiteral("vault files left: ") + left.join(QStringLiteral(", ")));
        return lost;
    }

    // What the records still hold of a lock once everything should be unlocked.
    QStringList recordsLeft() const
    {
        QStringList left;
        for (const store::ItemRow& row : f.host.rows) {
            if (!store::isUnlocked(row))
                left.append(QStringLiteral("row still locked: ") + row.path);
        }
        const store::LoadedStore stored = f.storedRows();
        for (const store::ItemRow& row : stored.rows) {
            if (!store::isUnlocked(row))
                left.append(QStringLiteral("locked in the store: ") + row.path);
        }
        const core::AppState& s = f.machine.state();
        const QString folders = store::ItemStore::keyPath(s.AppKeyPath(), store::keys::Folders);
        for (const QString& record : s.platform->registry->subKeys(folders.mid(1)))
            left.append(QStringLiteral("folder record left: ") + record);
        return left;
    }

private:
    bool m_lockRun;
};

// Counts and the lines of what went wrong, for one scenario.
struct Tally
{
    qint64 fileCalls = 0;
    qint64 storeCalls = 0;
    qint64 runs = 0;
    qint64 losses = 0;
    qint64 silent = 0;
    qint64 records = 0;
    QStringList findings;

    void add(qint64& counter, const QString& line)
    {
        ++counter;
        findings.append(line);
        qWarning().noquote() << line;
    }
};

} // namespace

class TestFaultInjection : public QObject
{
    Q_OBJECT

private:
    bool m_everyError = true;

    static QString scenarioName(bool lockRun, bool encrypt, Access access)
    {
        return QStringLiteral("%1, %2, failing %3")
            .arg(lockRun ? QStringLiteral("lock") : QStringLiteral("unlock"),
                 encrypt ? QStringLiteral("encrypted, whole and in pieces") : QStringLiteral("plain"),
                 access == Access::Change ? QStringLiteral("changes") : QStringLiteral("reads"));
    }

    // One faulty run and the user's unlock after it.
    static void injectAt(bool lockRun, bool encrypt, Access access, qint64 k, const FaultPlan::Call& call,
                         int error, Tally& tally)
    {
        Case c(lockRun, encrypt);
        c.plan.arm(
            {access, k, call.layer == Layer::Files ? error : 0, call.layer == Layer::Store ? error : 0});
        const Shown shown = c.run();
        c.plan.disarm();
        ++tally.runs;
        const QString label = QStringLiteral("%1: call %2 (%3) failing with %4")
                                  .arg(scenarioName(lockRun, encrypt, access))
                                  .arg(k)
                                  .arg(call.what, errorName(call.layer, error));
        QVERIFY2(
            c.plan.injected() == call.what,
            qPrintable(label + QStringLiteral(": the run took another way to it: ") + c.plan.injected()));

        const QStringList undone = lockRun ? c.notLocked() : c.notBack() + c.recordsLeft();
        if (!undone.isEmpty() && !shown.toldOfTrouble())
            tally.add(tally.silent, label + QStringLiteral(": said it completed without an error, but: ") +
                                        undone.join(QStringLiteral("; ")));

        const QString stuck = c.f.unlockAsUser();
        QStringList lost = c.notBack();
        if (!stuck.isEmpty())
            lost.prepend(stuck.simplified());
        if (!lost.isEmpty())
            tally.add(tally.losses, label + QStringLiteral(": lost: ") + lost.join(QStringLiteral("; ")));
        else if (const QStringList left = c.recordsLeft(); !left.isEmpty())
            tally.add(tally.records,
                      label + QStringLiteral(": records left: ") + left.join(QStringLiteral("; ")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Some fifteen hundred short runs, each on a machine of its own: in memory, where flushing
        // to the storage device costs nothing, they take seconds instead of minutes. What is checked
        // does not depend on the device. Without such a place the error kinds take turns over the
        // points instead of each failing every one, which keeps the test within its time.
        const QFileInfo memory(QStringLiteral("/dev/shm"));
        m_everyError = memory.isDir() && memory.isWritable();
        if (m_everyError)
            qputenv("TMPDIR", "/dev/shm");
    }

    void failedCalls_data()
    {
        QTest::addColumn<bool>("lockRun");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<bool>("reads");
        for (const bool lockRun : {true, false}) {
            for (const bool encrypt : {false, true}) {
                for (const bool reads : {false, true})
                    QTest::newRow(
                        qPrintable(scenarioName(lockRun, encrypt, reads ? Access::Read : Access::Change)))
                        << lockRun << encrypt << reads;
            }
        }
    }

    void failedCalls()
    {
        QFETCH(bool, lockRun);
        QFETCH(bool, encrypt);
        QFETCH(bool, reads);
        const Access access = reads ? Access::Read : Access::Change;
        const QString scenario = scenarioName(lockRun, encrypt, access);

        QList<FaultPlan::Call> calls;
        {
            Case dry(lockRun, encrypt);
            dry.plan.trace();
            const Shown shown = dry.run();
            calls = dry.plan.traced(access);
            for (qsizetype k = 0; k < calls.size(); ++k)
                qCDebug(lcCalls).noquote() << scenario << k + 1 << calls.at(k).what;
            QVERIFY2(!shown.toldOfTrouble(), "the run completes cleanly when nothing fails");
            const QStringList undone = lockRun ? dry.notLocked() : dry.notBack() + dry.recordsLeft();
            QVERIFY2(undone.isEmpty(), qPrintable(undone.join(QStringLiteral("; "))));
        }

        Tally tally;
        for (qint64 k = 1; k <= calls.size(); ++k) {
            const FaultPlan::Call& call = calls.at(k - 1);
            (call.layer == Layer::Files ? tally.fileCalls : tally.storeCalls) += 1;
            const QList<int> kinds = errorsFor(call.layer, access);
            const QList<int> errors = m_everyError ? kinds : QList<int>{kinds.at(k % kinds.size())};
            for (const int error : errors) {
                injectAt(lockRun, encrypt, access, k, call, error, tally);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        qInfo().noquote() << QStringLiteral(
                                 "%1: %2 injection points (%3 file calls, %4 store calls), %5 runs; "
                                 "losses: %6; silent runs: %7; records left: %8")
                                 .arg(scenario)
                                 .arg(calls.size())
                                 .arg(tally.fileCalls)
                                 .arg(tally.storeCalls)
                                 .arg(tally.runs)
                                 .arg(tally.losses)
                                 .arg(tally.silent)
                                 .arg(tally.records);
        QVERIFY2(tally.findings.isEmpty(),
                 qPrintable(tally.findings.mid(0, kNamedFindings).join(QStringLiteral("\n"))));
    }
};

QTEST_GUILESS_MAIN(TestFaultInjection)
#include "tst_faultinjection.moc"
