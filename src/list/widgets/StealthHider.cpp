#include "list/widgets/StealthHider.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

namespace list {

namespace {

bool isTransient(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

// Windows that must keep their modal wait (and so must not be hidden the usual way).
bool keepsWaiting(const QWidget* window)
{
    return qobject_cast<const QDialog*>(window) || window->windowModality() != Qt::NonModal;
}

} // namespace

StealthHider::StealthHider(QObject* parent) : QObject(parent) {}

StealthHider::~StealthHider()
{
    if (m_active)
        qApp->removeEventFilter(this);
}

void StealthHider::takeOffScreen(QWidget* window)
{
    // Unmaps the native window and leaves the widget "visible": a modal loop goes on waiting.
    window->setAttribute(Qt::WA_DontShowOnScreen, true);
    m_offScreen.append(window);
}

void StealthHider::hideAll()
{
    if (m_active)
        return;
    m_active = true;
    m_minimized.clear();
    m_offScreen.clear();
    QToolTip::hideText();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible() || window->testAttribute(Qt::WA_DontShowOnScreen))
            continue;
        if (isTransient(window)) {
            window->close(); // a menu closes as when the user clicks elsewhere
        } else if (keepsWaiting(window)) {
            takeOffScreen(window);
        } else {
            m_minimized.append(window);
            window->showMinimized();
            window->hide();
        }
    }
    qApp->installEventFilter(this);
}

void StealthHider::showAll()
{
    if (!m_active)
        return;
    m_active = false;
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& window : std::as_const(m_minimized)) {
        if (window)
            window->showMinimized();
    }
    for (const QPointer<QWidget>& window : std::as_const(m_offScreen)) {
        if (!window)
            continue;
        window->setAttribute(Qt::WA_DontShowOnScreen, false);
        if (window->isVisible() && window->windowHandle())
            window->windowHandle()->setVisible(true);
    }
    m_minimized.clear();
    m_offScreen.clear();
}

bool StealthHider::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the window is put on the screen.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && !widget->testAttribute(Qt::WA_DontShowOnScreen))
            takeOffScreen(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace list
