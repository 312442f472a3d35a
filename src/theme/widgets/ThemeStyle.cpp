/*
 * Switches the whole application between its native look and a dark look built from the Fusion
 * style, a resource palette and a resource style sheet, and picks the matching Breeze icon set.
 * The native style name and palette are captured once, on the first dark switch. g_darkApplied
 * records which look is current, and applyLight restores only from that capture. switchLook wraps
 * both directions with error reporting and raises the active window, while applyThemeAtStart
 * decides the first look from settings and the system.
 */
#include "theme/widgets/ThemeStyle.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "theme/ThemeChoice.h"
#include "theme/WindowsDarkMode.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

const QString kPaletteResource = QStringLiteral(":/theme/slategray.palette");
const QString kStyleSheetResource = QStringLiteral(":/theme/slategray.qss");
const QString kDarkIcons = QStringLiteral("breeze-dark");
const QString kLightIcons = QStringLiteral("breeze");
constexpr int kDesignDpi = 96;
constexpr int kListFontPixels = 19;

// What the application looked like before the first switch to dark.
struct NativeLook
{
    // Set only by the first applyDark, so later dark switches never overwrite the native look with
    // the dark one.
    bool saved = false;
    QString styleName;
    QPalette palette;
};

NativeLook& nativeLook()
{
    static NativeLook look;
    return look;
}

bool g_darkApplied = false;

bool readResource(const QString& name, QByteArray* content, QString* error)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The style resource %1 cannot be read: %2").arg(name, file.errorString());
        return false;
    }
    *content = file.readAll();
    return true;
}

// The program's icons come from Breeze: its light or its dark set, to match the look.
void setIconTheme(const QString& name)
{
    // When that icon theme is not installed, the current icon theme name stays unchanged.
    if (QFile::exists(QStringLiteral("/usr/share/icons/") + name + QStringLiteral("/index.theme")))
        QIcon::setThemeName(name);
}

} // namespace

namespace theme {

bool ThemeStyle::darkPalette(QPalette* palette, QString* error)
{
    QByteArray content;
    if (!readResource(kPaletteResource, &content, error))
        return false;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    QPalette result;
    // Each line reads "Role = colour" or "Disabled.Role = colour". Blank lines and lines starting
    // with # are skipped, and any other malformed line aborts the whole palette.
    for (const QByteArray& raw : content.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // When there is no "=", or it comes first, role stays empty and the role lookup below
        // fails, which reports the line.
        QByteArray role = eq > 0 ? line.left(eq).trimmed() : QByteArray();
        const QColor colour = QColor::fromString(QString::fromLatin1(line.mid(eq + 1).trimmed()));
        const bool disabled = role.startsWith("Disabled.");
        if (disabled)
            role = role.mid(9);
        bool known = false;
        const int value = roles.keyToValue(role.constData(), &known);
        if (!known || !colour.isValid()) {
            *error = QStringLiteral("The style resource %1 has a bad line: %2")
                         .arg(kPaletteResource, QString::fromLatin1(line));
            return false;
        }
        const auto colourRole = QPalette::ColorRole(value);
        // A plain line sets all three groups, while a Disabled line sets only the disabled one. A
        // Disabled line must therefore follow the plain line of its role, or the plain line
        // overwrites it. Roles not listed keep the default palette's colours.
        if (disabled) {
            result.setColor(QPalette::Disabled, colourRole, colour);
        } else {
            for (const QPalette::ColorGroup group :
                 {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                result.setColor(group, colourRole, colour);
        }
    }
    *palette = result;
    return true;
}

bool ThemeStyle::applyDark(QString* error)
{
    QPalette palette;
    QByteArray styleSheet;
    // Both resources and the Fusion style are obtained before anything changes, so a failure
    // leaves the current look untouched.
    if (!darkPalette(&palette, error) || !readResource(kStyleSheetResource, &styleSheet, error))
        return false;
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion) {
        *error = QStringLiteral("The Fusion style is not available.");
        return false;
    }
    NativeLook& native = nativeLook();
    if (!native.saved) {
        native.saved = true;
        native.styleName = QApplication::style()->name();
        native.palette = QApplication::palette();
    }
    QApplication::setStyle(fusion);
    QApplication::setPalette(palette);
    qApp->setStyleSheet(QString::fromUtf8(styleSheet));
    setIconTheme(kDarkIcons);
    g_darkApplied = true;
    return true;
}

void ThemeStyle::applyLight()
{
    const NativeLook& native = nativeLook();
    // Does nothing unless a native look was captured and the dark look is on, so a call at start
    // or a second call changes nothing.
    if (!native.saved || !g_darkApplied)
        return;
    qApp->setStyleSheet(QString());
    // If the native style can no longer be created, Fusion stays, but the native palette still
    // returns.
    if (QStyle* style = QStyleFactory::create(native.styleName))
        QApplication::setStyle(style);
    QApplication::setPalette(native.palette);
    setIconTheme(kLightIcons);
    g_darkApplied = false;
}

bool ThemeStyle::darkApplied()
{
    return g_darkApplied;
}

QFont ThemeStyle::listFont(int dpi)
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    // Uses integer arithmetic: at 144 DPI, 19 × 144 / 96 gives 28 pixels. A dpi of 0 or below uses
    // 96, which gives 19.
    font.setPixelSize(kListFontPixels * (dpi > 0 ? dpi : kDesignDpi) / kDesignDpi);
    return font;
}

void switchLook(bool dark)
{
    if (dark) {
        QString error;
        // A failure is shown only when a dialogs service exists; otherwise nothing is shown, and
        // the look stays as it was.
        if (!ThemeStyle::applyDark(&error) && core::state().dialogs)
            core::state().dialogs->messageBox(error, QStringLiteral("ERROR"), core::MsgIcon::Error, core::Ok);
    } else {
        ThemeStyle::applyLight();
    }
    // Pending events run first so the new look reaches the windows before the active one is raised
    // and activated.
    QCoreApplication::processEvents();
    if (QWidget* active = QApplication::activeWindow()) {
        active->raise();
        active->activateWindow();
    }
}

void applyThemeAtStart(core::AppState& s)
{
    const bool systemDark = SystemUsesDarkTheme();
    // Without a settings file, the system's preference alone decides. The flag is only ever set
    // here, never cleared, so a value set earlier stays.
    if (s.SettingsIni ? ThemeChoice::darkAtStart(*s.SettingsIni, systemDark) : systemDark)
        s.DarkThemeActive = true;
    if (s.DarkThemeActive)
        switchLook(true);
    else
        setIconTheme(kLightIcons);
}

} // namespace theme
