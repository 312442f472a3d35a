#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace list {

// Takes every window of the program off the screen and brings them back (stealth mode).
//
// Main windows are minimized and hidden. A dialog, and any modal window, is only taken off the
// screen: hiding it the usual way would end its modal wait, so the box would vanish and its
// answer would be lost. Windows are held through guarded pointers: one that goes while hidden is
// simply not brought back. Menus and tooltips are closed. A window that opens while hidden (a
// running worker's question) stays off the screen and comes with the others, still waiting for
// its answer.
class StealthHider final : public QObject
{
    Q_OBJECT

public:
    explicit StealthHider(QObject* parent = nullptr);
    ~StealthHider() override;

    bool active() const { return m_active; }
    void hideAll();
    // The main windows come back minimized; dialogs come back as they were.
    void showAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_active = false;
    QList<QPointer<QWidget>> m_minimized; // hidden main windows
    QList<QPointer<QWidget>> m_offScreen; // dialogs kept open but off the screen

    void takeOffScreen(QWidget* window);
};

} // namespace list
