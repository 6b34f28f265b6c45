#include "platform/ui/qt/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace qbx::ui {

void PlaceWindow(QWidget* window, QWidget* owner, StartUpPosition position) {
    if (owner != nullptr) {
        window->winId();  // creates the native window, so that it can have a transient parent
        if (window->windowHandle() != nullptr && owner->windowHandle() != nullptr)
            window->windowHandle()->setTransientParent(owner->windowHandle());
    }
    QRect area;
    switch (position) {
        case StartUpPosition::Manual: return;
        case StartUpPosition::CenterOwner:
            if (owner != nullptr && owner->isVisible()) {
                area = owner->frameGeometry();
                break;
            }
            [[fallthrough]];
        case StartUpPosition::CenterScreen: {
            QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
            if (screen == nullptr) return;
            area = screen->availableGeometry();
            break;
        }
    }
    // The frame is what is centred; a window without a title bar has none, so there the client
    // area is. move() places the frame's corner.
    window->winId();
    QMargins margins;
    if (QWindow* handle = window->windowHandle()) margins = handle->frameMargins();
    const int w = window->width() + margins.left() + margins.right();
    const int h = window->height() + margins.top() + margins.bottom();
    window->move(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2);
}

}  // namespace qbx::ui
