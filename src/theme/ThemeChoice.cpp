/*
 * Reads and writes the theme choice kept in the settings section of an ini file, and turns it into
 * the look at start-up. valueText gives the one text used both to store each choice and to
 * recognise it.
 */
#include "theme/ThemeChoice.h"

#include "core/AppState.h"
#include "platform/IniFile.h"

namespace theme {

bool ThemeChoice::hasKey(const platform::IniFile& ini)
{
    return ini.valueExists(core::SettingsSection, Key);
}

std::optional<ThemeChoice::Choice> ThemeChoice::stored(const platform::IniFile& ini)
{
    if (!hasKey(ini))
        return Choice::Automatic;
    const QString value = ini.readString(core::SettingsSection, Key);
    for (const Choice choice : {Choice::Automatic, Choice::Dark, Choice::Light}) {
        if (value == valueText(choice))
            return choice;
    }
    return std::nullopt;
}

bool ThemeChoice::darkAtStart(const platform::IniFile& ini, bool systemDark)
{
    const std::optional<Choice> choice = stored(ini);
    // A nullopt from an unrecognised stored text, such as "dark" in lower case, equals neither
    // choice, so the start is light whatever the system prefers.
    return choice == Choice::Dark || (choice == Choice::Automatic && systemDark);
}

QString ThemeChoice::valueText(Choice choice)
{
    switch (choice) {
    case Choice::Automatic:
        return QStringLiteral("Auto");
    case Choice::Dark:
        return QStringLiteral("Dark");
    case Choice::Light:
        break;
    }
    // Light is the fall-through, so every enum value yields one of the three texts.
    return QStringLiteral("Light");
}

bool ThemeChoice::write(platform::IniFile& ini, Choice choice)
{
    return ini.writeString(core::SettingsSection, Key, valueText(choice));
}

} // namespace theme
