// A helper process of the engine tests:
//   engine_mover_child hold <host path>
//       opens the file for reading, prints "ready" and waits to be killed;
//   engine_mover_child move <lock|unlock> <from> <to> <encrypt 0|1> <piece size> <key>
//       one MyMoveFile on Windows-form paths of the machine in MURKVANE_MACHINE_DIR; exits 0 when
//       it returned true, 1 when false, 3 on an unexpected failure.

#include "engine/FileMover.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

int hold(const QString& hostPath)
{
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

int move(const QStringList& args)
{
    auto platform = platform::Platform::open(QString::fromLocal8Bit(qgetenv("MURKVANE_MACHINE_DIR")));
    engine::MoverSettings settings;
    settings.encrypt = args[5] == QStringLiteral("1");
    settings.pieceSize = args[6].toLongLong();
    settings.key = args[7];
    engine::FileMover mover(*platform->files, settings);
    try {
        const int direction =
            args[2] == QStringLiteral("lock") ? engine::LockDirection : engine::UnlockDirection;
        return mover.MyMoveFile(args[3], args[4], direction) ? 0 : 1;
    } catch (const engine::UnexpectedFailure&) {
        return 3;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 3 && args[1] == QStringLiteral("hold"))
        return hold(args[2]);
    if (args.size() == 8 && args[1] == QStringLiteral("move"))
        return move(args);
    return 2;
}
