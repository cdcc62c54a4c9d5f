#include "desktop/ArrivalFocus.h"

#include <QApplication>
#include <QTimer>

#include "desktop/Accessibility.h"
#include "desktop/ModelWidgets.h"
#include "desktop/Renderer.h"
#include "toolkit/TextField.h"
#include "toolkit/ViewController.h"
#include "toolkit/Window.h"

namespace desktop {

ArrivalFocus::ArrivalFocus(QWidget* phone, Renderer& renderer) : QObject(phone), phone_(phone), renderer_(renderer) {
    connect(&renderer_, &Renderer::treeChanged, this, &ArrivalFocus::schedule);
}

void ArrivalFocus::setModelWindow(ui::Window* window) {
    window_ = window;
    screen_ = nullptr;
    page_ = nullptr;
    pending_ = false;
    schedule();
}

void ArrivalFocus::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        look();
    });
}

void ArrivalFocus::look() {
    if (!window_ || !phone_) return;
    auto top = window_->visibleViewController();
    if (!top || !top->isViewLoaded()) return;
    if (top.get() != screen_ || top->view().get() != page_) {
        screen_ = top.get();
        page_ = top->view().get();
        pending_ = true;
    }
    if (!pending_) return;
    QWidget* page = renderer_.widgetFor(*top->view());
    if (!page) return;
    // A person got there first.
    if (QWidget* focused = QApplication::focusWidget(); focused && page->isAncestorOf(focused)) {
        pending_ = false;
        return;
    }
    if (ModalKeyboard::openLayer(phone_)) return;  // its turn comes when the layer goes
    bool editable = false;
    FieldWidget* readOnly = nullptr;  // a field that shows what was typed before (the card's amount)
    for (auto* field : page->findChildren<FieldWidget*>()) {
        if (!field->isVisibleTo(phone_)) continue;
        if (field->isEnabled()) editable = true;
        else if (!readOnly) readOnly = field;
    }
    if (!editable && readOnly) {
        // Nothing to type: the button that goes on has the focus, so Enter goes on.
        if (QWidget* button = defaultButtonFor(readOnly)) {
            button->setFocus(Qt::TabFocusReason);
            pending_ = false;
        }
        return;
    }
    if (!editable) {
        // The focus Qt moved off the screen that went (onto a tab, say) would make the first Tab
        // go on from there: the screen's own first control comes first instead.
        if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == phone_)
            focused->clearFocus();
        pending_ = false;
        return;
    }
    for (QWidget* w : keyboardChain(phone_)) {
        auto* field = dynamic_cast<FieldWidget*>(w);
        if (!field || !page->isAncestorOf(field)) continue;
        // Through the model: the renderer gives the field the focus, and keeps it when the
        // window comes to the front.
        if (auto model = std::dynamic_pointer_cast<ui::TextField>(field->model())) model->becomeFirstResponder();
        pending_ = false;
        return;
    }
    // Its fields are under an overlay for now.
}

}  // namespace desktop
