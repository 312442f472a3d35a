// The main window under load, with references measured in the same run:
//  1. Adding a folder of many files (its measure included): the longest gap between event-loop ticks
//     while the window adds it, against the time of the add (which is the gap a window that does
//     not repaint during the walk would have), and the add against a bare walk of the same tree.
//  2. Lock and unlock of one folder started from the window (worker thread, calls onto the GUI
//     thread, the window's timers running) against the same runs driven without a window.
//   bench_listwindow [files to add=100000] [files to lock=20000]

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
#include <QThread>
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

// The same run without a window: on a thread of its own when onThread, else on this thread.
double bareRun(bool lock, const store::ItemRows& rows, bool onThread)
{
    FakeRunHost host;
    host.rows = rows;
    const auto run = [&] {
        if (lock) {
            engine::LockRun r(host, core::state());
            r.LockNow();
        } else {
            engine::UnlockRun r(host, core::state());
            r.UnlockNow();
        }
    };
    QElapsedTimer t;
    t.start();
    if (onThread) {
        // The run's calls onto this thread are served while it waits.
        std::unique_ptr<QThread> thread(QThread::create(run));
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        thread->wait();
    } else {
        run();
    }
    return ms(t);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int addFiles = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int lockFiles = argc > 2 ? std::atoi(argv[2]) : 20000;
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
    // [0] without a window on this thread, [1] without a window on a thread of its own (as the window
    // runs it), [2] from the window; [..][0] lock, [..][1] unlock. The best of each.
    double best[3][2] = {{1e300, 1e300}, {1e300, 1e300}, {1e300, 1e300}};
    const auto check = [&](int expected, const char* what) {
        if (countFiles(machine.host(folder)) != expected)
            std::printf("%s did not move every file\n", what);
    };
    const auto withWindow = [&] {
        TListForm window;
        window.Ekle(folder, store::KindFolder);
        best[2][0] = std::min(best[2][0], windowRun(window, "Lock1"));
        check(0, "the window's lock");
        best[2][1] = std::min(best[2][1], windowRun(window, "Unlock1"));
        check(lockFiles, "the window's unlock");
        window.findChild<QAction*>(QStringLiteral("DeleteAll1"))->trigger();
    };
    const auto withoutWindow = [&](bool onThread) {
        store::ItemRows rows{{folder, store::unlockedText(), store::folderKindText(), true, false}};
        best[onThread][0] = std::min(best[onThread][0], bareRun(true, rows, onThread));
        check(0, "the lock");
        rows[0].status = store::lockedText();
        best[onThread][1] = std::min(best[onThread][1], bareRun(false, rows, onThread));
        check(lockFiles, "the unlock");
    };
    // Each mode goes first in turn.
    for (int round = 0; round < 6; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int mode = (round + k) % 3;
            if (mode == 2)
                withWindow();
            else
                withoutWindow(mode == 1);
        }
    }
    const QStringList messages = machine.dialogs().messages();
    if (!messages.isEmpty())
        std::printf("messages during the runs: %s\n", qPrintable(messages.join(QStringLiteral(" | "))));
    {
        // The fixed part of a run from the window: entering and leaving the busy state.
        TListForm window;
        QElapsedTimer t;
        t.start();
        window.runStarted();
        window.runEnded(QString());
        std::printf("busy state in and out: %.1f ms\n", ms(t));
    }
    for (int unlock = 0; unlock < 2; ++unlock) {
        std::printf(
            "%s %d files: window %.1f ms; without window %.1f ms on a thread of its own (ratio %.3f), "
            "%.1f ms on the main thread (ratio %.3f)\n",
            unlock ? "unlock" : "lock", lockFiles, best[2][unlock], best[1][unlock],
            best[2][unlock] / best[1][unlock], best[0][unlock], best[2][unlock] / best[0][unlock]);
    }
    return 0;
}
