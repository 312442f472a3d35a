// The program entry: no arguments are read.

#include "app/Elevation.h"
#include "app/QtDialogs.h"
#include "app/Startup.h"
#include "app/TAppForm.h"
#include "core/AppState.h"
#include "core/ReadOnlyRecords.h"
#include "i18n/TTranslateForm.h"
#include "platform/NamedMutex.h"
#include "platform/Platform.h"
#include "theme/widgets/ThemeStyle.h"
#include "web/TFeedbackForm.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Administrator rights first: an elevated copy does the work and this one ends with it.
    QString limitedRun;
    const app::Elevation::Decision elevation = app::Elevation::decide(app::Elevation::probe(
        platform::Platform::programFile(), QStringLiteral(MURKVANE_POLKIT_POLICY_FILE)));
    if (elevation.step == app::Elevation::Step::AskPolkit) {
        if (const auto code = app::Elevation::runElevated(platform::Platform::programFile(), &limitedRun))
            return *code;
    } else if (elevation.step == app::Elevation::Step::RunLimited) {
        limitedRun = elevation.reason;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Murkvane"));
    // No display name: on X11 Qt would append it to every window title ("WARNING — Murkvane"),
    // and a message box's caption is its word alone. The desktop entry ties the windows to the
    // installed icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(MURKVANE_APP_ID));

    app::QtDialogs dialogs;
    core::AppState& s = core::state();
    s.dialogs = &dialogs;

    // Identity, AppDataDir and SettingsIni.
    QString error;
    if (!app::startIdentityAndLocations(s, platform::Platform::programFile(), &error)) {
        dialogs.messageBox(QStringLiteral("The program cannot read its own identity: ") + error,
                           QStringLiteral("ERROR"), core::MsgIcon::Error, core::Ok);
        return 1;
    }
    // The mark that a copy of the program runs; nothing tests it.
    s.mutex =
        std::make_unique<platform::NamedMutex>(s.platform->machineDir, s.CompanyName + u'_' + s.ProductName);

    // Theme at start: chosen and applied before any window exists and any text is translated.
    theme::applyThemeAtStart(s);

    // The login window, with its caption and an empty "Forgot Password?" link.
    TAppForm login;

    QObject::connect(&login, &TAppForm::languageWindowRequested, &login,
                     [&login] { TTranslateForm::showModal(&login); });
    QObject::connect(&login, &TAppForm::feedbackWindowRequested, &login, [] { TFeedbackForm::open(); });

    // AppRegistry at AppKeyPath, then the language of the run.
    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    if (!limitedRun.isEmpty()) {
        const QString text = app::Elevation::limitedRunText(limitedRun);
        std::fprintf(stderr, "%s\n", qPrintable(app::QtDialogs::displayText(text)));
        problems.prepend(text);
    }
    for (const QString& problem : std::as_const(problems))
        dialogs.messageBox(problem, QStringLiteral("WARNING"), core::MsgIcon::Warning, core::Ok);

    // The login window's texts and the password steps; with an empty password it passes on to the
    // main window by itself.
    login.FormCreate();
    // Records that could not be read make this run read-only; the user learns why before anything.
    core::ReadOnlyRecords::tellOnce(s, dialogs);
    if (login.loginLayout() != app::LoginLayout::AutoLogin)
        login.show();
    return QApplication::exec();
}
