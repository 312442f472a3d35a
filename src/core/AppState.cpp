/*
 * Keeps one process-wide AppState in a function-local static made on first use; instance() hands
 * out a reference and install() replaces the object behind it.
 */
#include "core/AppState.h"

namespace core {

namespace {
std::unique_ptr<AppState>& slot()
{
    static std::unique_ptr<AppState> s_state = std::make_unique<AppState>();
    return s_state;
}
} // namespace

QString defaultContentKey()
{
    return QStringLiteral(MURKVANE_DEFAULT_CONTENT_KEY);
}

QString AppState::AppKeyPath() const
{
    return QStringLiteral("\\Software\\") + CompanyName + u'\\' + ProductName;
}

std::unique_ptr<platform::Registry> AppState::newRegistry() const
{
    // Null when the platform or its registry is missing.
    if (!platform || !platform->registry)
        return nullptr;
    return std::make_unique<platform::Registry>(platform->registry);
}

AppState& AppState::instance()
{
    return *slot();
}

void AppState::install(std::unique_ptr<AppState> state)
{
    slot() = std::move(state);
}

} // namespace core
