#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

namespace core {
struct AppState;
}

namespace theme {

// Switches the application between its two looks: the platform's native one and the dark
// slate-grey one (the Fusion style with the palette and style sheet carried as resources).
class ThemeStyle
{
public:
    // The dark palette from its resource; false with *error set when it cannot be read.
    static bool darkPalette(QPalette* palette, QString* error);
    // Switches to the dark look; false with *error set when it cannot be applied (the look stays).
    static bool applyDark(QString* error);
    // Back to the look the application had before the first switch to dark.
    static void applyLight();
    // Which look the application shows now.
    static bool darkApplied();
    // The main list's font: Tahoma (or a face every Linux desktop has) with a character height of
    // 19 pixels at 96 DPI, scaled to dpi.
    static QFont listFont(int dpi);
};

// The theme at start-up: decides the look from settings.ini and the system, sets DarkThemeActive
// and applies the dark look when chosen. A dark look that cannot be applied is reported through the
// dialogs service; the program goes on in the native look.
void applyThemeAtStart(core::AppState& s);

// Switches to the dark or the light look, reporting a failure through the dialogs service; then lets
// pending events run and brings the application's active window to the front.
void switchLook(bool dark);

} // namespace theme
