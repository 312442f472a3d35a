// The main window under load, with references measured in the same run:
//  1. Adding a folder of many files (its measure included): the longest gap between event-loop ticks
//     while the window adds it, against the time of the add (which is the gap a window that does
//     not repaint during the walk would have), and the add against a bare walk of the same tree.
//  2. Lock and unlock of one folder started from the window (worker thread, calls onto the GUI
//     thread, the window's timers running) against the same runs driven without a window.
//   bench_listwindow [files to add=100000] [files to lock=5000]

#include "engine/LockRun.h"
#include "engine/RunThread.h"
#include "engine/UnlockRun.h"
#include "list/AddItems.h"
#include "list/TListForm.h"
#include "lock/FakeRunHost.h"
#include "store/ItemModel.h"
#include "store/ItemStore.h"
#include "support/TestMachine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void makeTree(const QString& root, int files, int perFolder)
{
    for (int i = 0; i < files; ++i) {
        const QString dir = QStringLiteral("%1/d%2").arg(root).arg(i / perFolder);
        if (i % perFolder == 0)
            QDir().mkpath(dir);
        QFile f(QStringLiteral("%1/f%2").arg(dir).arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(i));
    }
}

int countFiles(const QString& hostFolder)
{
    int n = 0;
    QDirIterator it(hostFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs fn inside the event loop while a zero-interval timer ticks; returns the longest gap seen.
double longestTickGap(const std::function<void()>& fn)
{
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, ms(sinceTick));
        sinceTick.restart();
    });
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        sinceTick.start();
        fn();
        longest = std::max(longest, ms(sinceTick));
        loop.quit();
    });
    ticker.start();
    loop.exec();
    return longest;
}

// One run started from the window; returns its time in ms, up to the run's end handler.
double windowRun(TListForm& window, const char* command)
{
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    window.findChild<QAction*>(QString::fromLatin1(command))->trigger();
    auto* run = window.findChild<engine::RunThread*>();
    if (!run)
        return 0;
    QObject::connect(run, &engine::RunThread::runFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
    return ms(t);
}

double bareRun(bool lock, const store::ItemRows& rows)
{
    FakeRunHost host;
    host.rows = rows;
    QElapsedTimer t;
    t.start();
    if (lock) {
        engine::LockRun run(host, app::state());
        run.LockNow();
    } else {
        engine::UnlockRun run(host, app::state());
        run.UnlockNow();
    }
    return ms(t);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int addFiles = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int lockFiles = argc > 2 ? std::atoi(argv[2]) : 5000;
    TestMachine machine;

    // 1. Adding a large folder.
    const QString big = QStringLiteral("D:\\big");
    makeTree(machine.host(big), addFiles, 1000);
    QElapsedTimer bare;
    bare.start();
    const list::FolderMeasure measured = list::AddItems::MeasureFolder(big);
    const double bareMs = ms(bare);
    double addMs = 0;
    double gapMs = 0;
    {
        TListForm window;
        window.show();
        QElapsedTimer add;
        gapMs = longestTickGap([&] {
            add.start();
            window.Ekle(big, store::KindFolder);
            addMs = ms(add);
        });
        if (window.model()->rowCount() != 1)
            std::printf("the folder was not added\n");
    }
    std::printf("add folder of %lld files: %.1f ms (bare walk %.1f ms, ratio %.2f)\n",
                qlonglong(measured.files), addMs, bareMs, addMs / bareMs);
    std::printf("  longest gap between event-loop ticks: %.1f ms (without repaints it would be %.1f ms; "
                "ratio %.3f)\n",
                gapMs, addMs, gapMs / addMs);

    // 2. Lock and unlock from the window and without one, alternately; the best of each.
    const QString folder = QStringLiteral("D:\\lockme");
    makeTree(machine.host(folder), lockFiles, 500);
    double best[2][2] = {{1e300, 1e300}, {1e300, 1e300}}; // [window?][unlock?]
    const auto withWindow = [&] {
        TListForm window;
        window.Ekle(folder, store::KindFolder);
        best[1][0] = std::min(best[1][0], windowRun(window, "Lock1"));
        if (countFiles(machine.host(folder)) != 0)
            std::printf("the window's lock left files behind\n");
        best[1][1] = std::min(best[1][1], windowRun(window, "Unlock1"));
        if (countFiles(machine.host(folder)) != lockFiles)
            std::printf("the window's unlock did not bring every file back\n");
        window.findChild<QAction*>(QStringLiteral("DeleteAll1"))->trigger();
    };
    const auto withoutWindow = [&] {
        store::ItemRows rows{{folder, store::unlockedText(), store::folderKindText(), true, false}};
        best[0][0] = std::min(best[0][0], bareRun(true, rows));
        if (countFiles(machine.host(folder)) != 0)
            std::printf("the lock left files behind\n");
        rows[0].status = store::lockedText();
        best[0][1] = std::min(best[0][1], bareRun(false, rows));
        if (countFiles(machine.host(folder)) != lockFiles)
            std::printf("the unlock did not bring every file back\n");
    };
    // Alternately, each first in every other round; the best of each.
    for (int round = 0; round < 10; ++round) {
        if (round % 2 == 0) {
            withWindow();
            withoutWindow();
        } else {
            withoutWindow();
            withWindow();
        }
    }
    const QStringList messages = machine.dialogs().messages();
    if (!messages.isEmpty())
        std::printf("messages during the runs: %s\n", qPrintable(messages.join(QStringLiteral(" | "))));
    std::printf("lock %d files: window %.1f ms, without window %.1f ms, ratio %.3f\n", lockFiles, best[1][0],
                best[0][0], best[1][0] / best[0][0]);
    std::printf("unlock %d files: window %.1f ms, without window %.1f ms, ratio %.3f\n", lockFiles,
                best[1][1], best[0][1], best[1][1] / best[0][1]);
    return 0;
}
