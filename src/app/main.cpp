// The program entry: no arguments are read.

#include "app/AppState.h"
#include "app/QtDialogs.h"
#include "app/Startup.h"
#include "list/TListForm.h"
#include "platform/NamedMutex.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murkvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Murkvane"));

    app::QtDialogs dialogs;
    app::AppState& s = app::state();
    s.dialogs = &dialogs;

    QString error;
    if (!app::startIdentityAndLocations(s, platform::Platform::programFile(), &error)) {
        dialogs.messageBox(QStringLiteral("The program cannot read its own identity: ") + error,
                           QStringLiteral("ERROR"), app::MsgIcon::Error, app::Ok);
        return 1;
    }
    // The mark that a copy of the program runs; nothing tests it.
    s.mutex = std::make_unique<platform::NamedMutex>(s.platform->machineDir, s.CompanyName + u'_' + s.ProductName);

    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    for (const QString& problem : std::as_const(problems))
        dialogs.messageBox(problem, QStringLiteral("WARNING"), app::MsgIcon::Warning, app::Ok);

    // Login window seam: the password steps and the tray icon come with the login window; until
    // then the main window opens at once.
    auto* list = new TListForm;
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->show();
    return QApplication::exec();
}
