// Saves a picture of every window of the program in the light and the dark look, for a look at
// clipped texts, contrast and icons. Run by tools/window-pictures.sh under Xvfb:
//   murkvane-screenshots OUTPUT_DIR PROGRAM_FILE [LANGUAGE_FILE]
// The windows are the program's own classes on a fresh machine folder in a temporary directory.

#include "app/QtDialogs.h"
#include "app/Startup.h"
#include "app/TAppForm.h"
#include "core/AppState.h"
#include "i18n/TTranslateForm.h"
#include "list/TListForm.h"
#include "store/ItemStore.h"
#include "theme/widgets/ThemeStyle.h"
#include "web/TFeedbackForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

// Builds a throwaway machine under a temporary directory, points the program's environment at it,
// then starts the shared state through the same startup calls the program uses. The loop then
// passes once for light and once for dark, and in each pass builds four windows one after another.
// Each window goes through save, which shows it, lets settle run a local event loop for 300 ms so
// pending layout and paint events are handled, and then grabs it to a PNG.
void settle(int ms = 300)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reports each file as saved or FAILED on stdout and returns whether the PNG was written, so main
// can fold the results into its exit code.
bool save(QWidget& window, const QString& path)
{
    window.show();
    window.raise();
    settle();
    const bool ok = window.grab().save(path);
    QTextStream(stdout) << (ok ? "saved " : "FAILED ") << path << '\n';
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    // Exit code 2 marks a usage error, keeping it apart from the 1 used for failed setup or
    // saving.
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: murkvane-screenshots OUTPUT_DIR PROGRAM_FILE [LANGUAGE_FILE]\n";
        return 2;
    }
    const QString out = args[1];
    QDir().mkpath(out);
    // The temporary directory is removed when root goes out of scope at the end of main.
    QTemporaryDir root;
    const QString machine = root.filePath(QStringLiteral("machine"));
    const QString data = root.filePath(QStringLiteral("data"));
    QDir().mkpath(machine);
    QDir().mkpath(data + QStringLiteral("/Photos/2024"));
    QDir().mkpath(data + QStringLiteral("/Documents"));
    QFile drives(machine + QStringLiteral("/drives"));
    if (!drives.open(QIODevice::WriteOnly))
        return 1;
    // Maps drive C to the temporary root and drive D to the data folder, where Photos and
    // Documents were just created for the main window's list.
    drives.write("C: \"" + root.path().toUtf8() + "\"\nD: \"" + data.toUtf8() +
                 "\" serial=0A1B2C3D label=DATA\n");
    drives.close();
    // These are set before any startup call, so home and machine paths point into the temporary
    // directory.
    qputenv("MURKVANE_MACHINE_DIR", machine.toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("home/.local/share")).toUtf8());
    qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());

    app::QtDialogs dialogs;
    core::AppState& s = core::state();
    s.dialogs = &dialogs;
    QString error;
    if (!app::startIdentityAndLocations(s, args[2], &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    QStringList problems;
    app::openRegistryAndLanguage(s, &problems);
    if (args.size() > 3)
        s.translation.load(args[3], QFileInfo(args[2]).absolutePath() + QStringLiteral("/Languages"), 1033);

    bool ok = true;
    for (const bool dark : {false, true}) {
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        s.SettingsIni->writeString(core::SettingsSection, QStringLiteral("VCL"),
                                   dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
        // Resetting the flag lets each pass start theming from the same state.
        s.DarkThemeActive = false;
        theme::applyThemeAtStart(s);
        if (!dark)
            theme::ThemeStyle::applyLight();
        {
            // Each window lives in its own block, so it is destroyed before the next one is built.
            TAppForm login;
            login.FormCreate();
            ok &= save(login, out + QStringLiteral("/login-") + look + QStringLiteral(".png"));
        }
        {
            TListForm list;
            list.Ekle(QStringLiteral("D:\\Photos"), store::KindFolder);
            list.Ekle(QStringLiteral("D:\\Documents"), store::KindFolder);
            ok &= save(list, out + QStringLiteral("/main-") + look + QStringLiteral(".png"));
        }
        {
            TTranslateForm language;
            ok &= save(language, out + QStringLiteral("/language-") + look + QStringLiteral(".png"));
        }
        {
            TFeedbackForm feedback;
            feedback.Image1MouseDown();
            ok &= save(feedback, out + QStringLiteral("/feedback-") + look + QStringLiteral(".png"));
        }
    }
    // Returns 0 only if all eight pictures were saved.
    return ok ? 0 : 1;
}
