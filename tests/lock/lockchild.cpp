// A lock or unlock run in a process of its own, killed at a chosen step:
//   lockchild lock|unlock <kill-at-step> <encrypt 0|1> <piece-size>
// The machine comes from the environment (MURKVANE_MACHINE_DIR, HOME, XDG_*), as for the program.
// Every row of the store is checked. Prints the number of steps when the run completes.

#include "FakeRunHost.h"
#include "KillSwitch.h"

#include "app/Startup.h"
#include "core/AppState.h"
#include "engine/LockRun.h"
#include "engine/UnlockRun.h"
#include "platform/Platform.h"
#include "store/ItemStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 5)
        return 2;
    core::AppState& s = core::state();
    s.platform = platform::Platform::open(QString::fromLocal8Bit(qgetenv("MURKVANE_MACHINE_DIR")));
    s.platform->files = std::make_unique<killswitch::FileSystem>(std::move(s.platform->files));
    s.platform->registry = std::make_shared<killswitch::RegistryStore>(s.platform->registry);
    s.CompanyName = QStringLiteral("BREVLON");
    s.ProductName = QStringLiteral("Murkvane");
    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    s.ContentEncryption = args[3] == QStringLiteral("1");
    s.ContentPieceSize = args[4].toLongLong();

    const store::LoadedStore loaded = store::ItemStore::load(*s.AppRegistry, s.AppKeyPath());
    s.LockCounter = loaded.lockCounter;
    s.DirCounter = loaded.dirCounter;
    FakeRunHost host;
    host.rows = loaded.rows;

    killswitch::arm(args[2].toLongLong());
    if (args[1] == QStringLiteral("lock")) {
        engine::LockRun run(host, s);
        run.LockNow();
    } else {
        engine::UnlockRun run(host, s);
        run.UnlockNow();
    }
    std::printf("%lld\n", static_cast<long long>(killswitch::steps()));
    return 0;
}
