/*
 * Drives the three theme menu items. setUp marks the stored choice when the window is created.
 * Each click marks its item, stores the choice and applies the look. The system watcher's signal
 * re-runs the Automatic command when the system's preference changes while Automatic is checked.
 * The DarkThemeActive flag in the application state is set to the requested look before each
 * switch.
 */
#include "theme/widgets/ThemeSwitcher.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "theme/WindowsDarkMode.h"
#include "theme/widgets/ThemeStyle.h"

#include <QAction>

namespace theme {

ThemeSwitcher::ThemeSwitcher(const Items& items, std::function<void()> columnCaptionFix, QObject* parent)
    : QObject(parent), m_items(items), m_columnCaptionFix(std::move(columnCaptionFix))
{
    connect(m_items.automatic, &QAction::triggered, this, &ThemeSwitcher::Automatic1Click);
    connect(m_items.dark, &QAction::triggered, this, &ThemeSwitcher::Dark1Click);
    connect(m_items.light, &QAction::triggered, this, &ThemeSwitcher::Light1Click);
    // The watcher is a child of this object and is destroyed with it.
    m_watcher = new SystemThemeWatcher(this);
    connect(m_watcher, &SystemThemeWatcher::settingChanged, this, &ThemeSwitcher::WMSettingChange);
}

void ThemeSwitcher::setUp()
{
    core::AppState& s = core::state();
    const std::optional<ThemeChoice::Choice> choice =
        s.SettingsIni ? ThemeChoice::stored(*s.SettingsIni) : ThemeChoice::Choice::Automatic;
    if (choice == ThemeChoice::Choice::Dark) {
        s.DarkThemeActive = true;
        check(m_items.dark);
    } else if (choice == ThemeChoice::Choice::Light) {
        check(m_items.light);
    } else if (choice == ThemeChoice::Choice::Automatic) {
        check(m_items.automatic);
        if (SystemUsesDarkTheme())
            s.DarkThemeActive = true;
    }
}

void ThemeSwitcher::Automatic1Click()
{
    check(m_items.automatic);
    storeChoice(ThemeChoice::Choice::Automatic);
    applyLook(SystemUsesDarkTheme());
}

void ThemeSwitcher::Dark1Click()
{
    check(m_items.dark);
    storeChoice(ThemeChoice::Choice::Dark);
    applyLook(true);
}

void ThemeSwitcher::Light1Click()
{
    check(m_items.light);
    storeChoice(ThemeChoice::Choice::Light);
    applyLook(false);
}

void ThemeSwitcher::WMSettingChange()
{
    // Reacts only under Automatic, and only when the system's preference differs from the current
    // flag. Repeated signals with no real change therefore neither restyle nor rewrite the
    // settings.
    if (m_items.automatic->isChecked() && SystemUsesDarkTheme() != core::state().DarkThemeActive)
        Automatic1Click();
}

void ThemeSwitcher::check(QAction* item)
{
    // The items sit in an exclusive group; the one chosen carries the mark.
    item->setChecked(true);
}

void ThemeSwitcher::storeChoice(ThemeChoice::Choice choice)
{
    core::AppState& s = core::state();
    // Without a settings file, nothing is stored and nothing is reported. A failed write is shown,
    // when a dialogs service exists, before the look changes.
    if (s.SettingsIni && !ThemeChoice::write(*s.SettingsIni, choice) && s.dialogs)
        s.dialogs->messageBox(s.SettingsIni->errorText(), QStringLiteral("ERROR"), core::MsgIcon::Error,
                              core::Ok);
}

void ThemeSwitcher::applyLook(bool dark)
{
    core::state().DarkThemeActive = dark;
    switchLook(dark);
    // The caption fix runs after the switch, and only when one was given.
    if (m_columnCaptionFix)
        m_columnCaptionFix();
}

} // namespace theme
