#pragma once
// The keyboard on a screen's arrival: when another screen or page comes on top (a push, a pop, a
// tab, a page switch, a popup closed), its first field in the Tab order becomes the first
// responder, as soon as a person could type in it (no loading overlay or alert over it). A page
// whose fields only show values gives the focus to the button that goes on; a screen without a
// field takes the focus off the screen that went, so the first Tab goes to its first control.
// What a person focuses first wins.

#include <QObject>
#include <QPointer>

namespace ui {
class View;
class ViewController;
class Window;
}  // namespace ui

namespace desktop {

class Renderer;

class ArrivalFocus : public QObject {
    Q_OBJECT

public:
    // `phone` is the window whose keyboard chain is followed; `renderer` draws `window` in it.
    ArrivalFocus(QWidget* phone, Renderer& renderer);
    void setModelWindow(ui::Window* window);

private:
    // Coalesced: many model changes make one look.
    void schedule();
    void look();

    QPointer<QWidget> phone_;
    Renderer& renderer_;
    ui::Window* window_ = nullptr;
    // The screen and the page last seen on top, and whether its first field is still to be focused.
    const ui::ViewController* screen_ = nullptr;
    const ui::View* page_ = nullptr;
    bool pending_ = false;
    bool scheduled_ = false;
};

}  // namespace desktop
