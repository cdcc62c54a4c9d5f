/*
 * Hosts the model window in a fixed-size widget and turns keys and swipes into one "back" action.
 * The renderer draws into an inner screen widget, which can therefore be moved for a shake without
 * moving the window. An observer on the model window keeps the contact picker panel in step with
 * the visible controller. Input in child widgets is watched by an application-wide event filter,
 * and both it and the window's own key handler end in goBack(), which tries the topmost thing
 * first.
 */
#include "desktop/PhoneWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include "app/ContactPicker.h"
#include "desktop/Accessibility.h"
#include "desktop/ArrivalFocus.h"
#include "desktop/ContactPickerPanel.h"
#include "desktop/PhoneFit.h"
#include "desktop/PicturePickerPanel.h"
#include "desktop/Renderer.h"
#include "toolkit/AlertView.h"
#include "toolkit/NavigationController.h"
#include "toolkit/Window.h"

namespace desktop {

namespace {

// How far from the left edge a swipe must start, and how far it must go, to mean "back".
constexpr int kSwipeEdge = 24;
constexpr int kSwipeDistance = 90;

// The navigation stack whose top a person sees, if any: the one that holds the visible screen.
std::shared_ptr<ui::NavigationController> visibleNavigation(const ui::Window& w) {
    // The visible controller may be the stack itself or a screen inside one; with neither, the
    // result is null and there is nothing to pop.
    auto top = w.visibleViewController();
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(top)) return nav;
    return top ? top->navigationController() : nullptr;
}

}  // namespace

PhoneWindow::PhoneWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("phoneWindow"));
    setWindowTitle(QStringLiteral("farepay"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    screen_ = new QWidget(this);
    screen_->setObjectName(QStringLiteral("screen"));
    renderer_ = new Renderer(screen_);
    arrival_ = new ArrivalFocus(this, *renderer_);
    qApp->installEventFilter(this);
}

PhoneWindow::~PhoneWindow() {
    qApp->removeEventFilter(this);
    // The window is shared and may outlive this widget, while its observer captures `this`; left
    // registered, it would call into a destroyed object.
    if (window_) window_->removeObserver(observer_);
}

void PhoneWindow::setModelWindow(std::shared_ptr<ui::Window> window) {
    if (window_) window_->removeObserver(observer_);
    window_ = std::move(window);
    arrival_->setModelWindow(window_.get());
    if (!window_) {
        renderer_->setRoot(nullptr);
        return;
    }
    const auto size = window_->frame().size;
    const QSize s(static_cast<int>(size.width), static_cast<int>(size.height));
    setFixedSize(s);
    // On a phone the window is the display: full screen, so that a window manager's title bar
    // does not push its bottom (the tab bar) off the display.
    if (const QRect area = primaryDisplayArea(); fillsDisplay(area.size()) && area.size() == s) {
        // Reached only when the model window has exactly the display's size: one of 390 × 600 on a
        // 1024 × 600 display stays an ordinary window.
        move(area.topLeft());
        setWindowState(windowState() | Qt::WindowFullScreen);
    }
    screen_->setGeometry(QRect(QPoint(0, 0), s));
    renderer_->setRoot(window_);
    observer_ = window_->addObserver([this](ui::Property p) {
        if (p == ui::Property::Subviews || p == ui::Property::RootViewController) windowChanged();
    });
    // The observer reports later changes only; this call catches a picker that is already
    // presented.
    windowChanged();
}

void PhoneWindow::windowChanged() {
    auto top = window_ ? window_->visibleViewController() : nullptr;
    auto picker = std::dynamic_pointer_cast<PeoplePickerNavigationController>(top);
    if (picker_ && (!picker || picker_->picker() != picker.get())) {
        picker_->hide();
        picker_->deleteLater();
        // Deletion waits for the event loop, so the QPointer would still be set here. Clearing it
        // by hand lets the next block open a panel for a different picker at once.
        picker_ = nullptr;
    }
    if (picker && !picker_) {
        picker_ = new ContactPickerPanel(picker, screen_);
        picker_->show();
        picker_->raise();
    }
}

void PhoneWindow::shake() {
    auto* a = new QVariantAnimation(this);
    a->setDuration(360);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        // Three full swings whose reach shrinks from 9 pixels to 0. At t = 0.25 the sine is -1, so
        // dx is -6.75 and the screen moves to -7.
        const double dx = 9.0 * (1.0 - t) * std::sin(t * 6 * M_PI);
        screen_->move(static_cast<int>(std::lround(dx)), 0);
    });
    connect(a, &QVariantAnimation::finished, this, [this] { screen_->move(0, 0); });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

bool PhoneWindow::goBack() {
    if (!window_) return false;
    if (auto alert = window_->visibleAlert()) {
        // A negative index means the alert has no cancel button; its first button is tapped
        // instead, so back still answers the alert.
        const long cancel = alert->cancelButtonIndex();
        return alert->tapButton(cancel >= 0 ? cancel : 0);
    }
    if (picker_) {
        if (auto* p = picker_->picker()) p->cancel();
        return true;
    }
    if (auto* pictures = findChild<PicturePickerPanel*>(); pictures && pictures->isVisible()) {
        pictures->cancel();
        return true;
    }
    auto top = window_->visibleViewController();
    if (top && top->presentationStyle() == ui::PresentationStyle::Popup && top->presentingViewController()) {
        // As a tap on the dimmed background: only popups that close on one.
        if (auto& dim = top->presentationBackground(); dim && dim->hasTapHandler()) {
            top->dismiss(true);
            return true;
        }
    }
    auto nav = visibleNavigation(*window_);
    return nav && nav->interactivePop();
}

void PhoneWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && e->modifiers() & Qt::AltModifier)) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool PhoneWindow::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = keyboardChain(this);
    if (chain.isEmpty()) return false;
    const qsizetype at = chain.indexOf(focusWidget());
    const qsizetype n = chain.size();
    // Wraps round at both ends. With five widgets, going back from index 0 gives (0 + 4) % 5 = 4;
    // with the focus outside the chain, Tab starts at the first and Shift+Tab at the last.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool PhoneWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and sees events of other windows and of objects that are
    // not widgets; those pass untouched.
    if (!w || w->window() != this) return false;
    switch (event->type()) {
        case QEvent::KeyPress: {
            // Escape reaches the window even while a text field has the focus.
            auto* k = static_cast<QKeyEvent*>(event);
            // Escape sent to the window itself is left to keyPressEvent, so one press goes back
            // once.
            if (k->key() == Qt::Key_Escape && w != this) {
                goBack();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(event);
            const QPoint p = mapFromGlobal(m->globalPosition().toPoint());
            swiping_ = p.x() <= kSwipeEdge;
            swipeStart_ = p;
            break;
        }
        case QEvent::MouseButtonRelease: {
            if (!swiping_) break;
            // Cleared before going back: a release that a child ignores is offered to its parents
            // and comes through here again, and must not count twice.
            swiping_ = false;
            auto* m = static_cast<QMouseEvent*>(event);
            const QPoint d = mapFromGlobal(m->globalPosition().toPoint()) - swipeStart_;
            // The move must be mostly sideways: 100 to the right allows up to 49 up or down. The
            // release still goes on to the widget under it.
            if (d.x() >= kSwipeDistance && std::abs(d.y()) < d.x() / 2) goBack();
            break;
        }
        default:
            break;
    }
    return false;
}

void PhoneWindow::closeEvent(QCloseEvent* e) {
    emit closed();
    QWidget::closeEvent(e);
}

}  // namespace desktop
