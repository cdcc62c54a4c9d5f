/*
 * Keeps a widget for each drawn model view and copies the model's state into it. setRoot starts
 * build, which claims or makes a widget, registers an observer, applies the whole state and
 * recurses through syncChildren; from then on changed receives the view's property changes and
 * redoes the part concerned. The steps share nodes_, keyed by view address, and changed and
 * destroy ignore an address that has no node. Parents are placed before their children, because a
 * child's position depends on the touch margins of its parent's widget.
 */
#include "desktop/Renderer.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "desktop/Accessibility.h"
#include "desktop/AlertBox.h"
#include "desktop/CameraPreview.h"
#include "desktop/Fonts.h"
#include "desktop/LayoutWidgets.h"
#include "desktop/ModelWidgets.h"
#include "desktop/ViewPainting.h"
#include "platform/capture/PreviewLayer.h"
#include "toolkit/AlertView.h"
#include "toolkit/Button.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TextField.h"

namespace desktop {

// What the renderer keeps for one view. It owns neither side: the weak pointer lets the model go,
// and a QPointer turns null when Qt deletes the widget, for instance along with its parent, so
// later code must test both.
struct Renderer::Node {
    std::weak_ptr<ui::View> view;
    const ui::View* raw = nullptr;
    QPointer<QWidget> widget;
    ui::ObserverId observer = 0;
    std::shared_ptr<LayoutScope> scope;  // the layout its widget (and its children's) came from
    // The subviews as of the last syncChildren, in model order. They are only compared and looked
    // up, never dereferenced, so an entry may point to a view that is gone.
    std::vector<const ui::View*> children;
    QPointer<CameraPreview> preview;
    QPointer<AlertBox> alertBox;
};

namespace {

bool fits(QWidget* w, ui::ViewKind kind) {
    switch (kind) {
        case ui::ViewKind::TextField: return dynamic_cast<FieldWidget*>(w) != nullptr;
        case ui::ViewKind::Button: return dynamic_cast<ButtonWidget*>(w) != nullptr;
        case ui::ViewKind::Label: return dynamic_cast<LabelWidget*>(w) != nullptr;
        case ui::ViewKind::ImageView: return dynamic_cast<LabelWidget*>(w) || dynamic_cast<ViewWidget*>(w);
        default: return dynamic_cast<ViewWidget*>(w) != nullptr;
    }
}

QWidget* makeByKind(ui::ViewKind kind, QWidget* parent) {
    switch (kind) {
        case ui::ViewKind::TextField: return new FieldWidget(parent);
        case ui::ViewKind::Button: return new ButtonWidget(parent);
        case ui::ViewKind::Label: return new LabelWidget(parent);
        default: return new ViewWidget(parent);
    }
}

Qt::Alignment labelAlignment(ui::TextAlignment a) {
    switch (a) {
        case ui::TextAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
        case ui::TextAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case ui::TextAlignment::Justified: return Qt::AlignJustify | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

bool Renderer::widgetFits(QWidget* widget, ui::ViewKind kind) { return fits(widget, kind); }

// Needs an existing QApplication, as it connects to qApp. The connection ends with the renderer,
// which is its context object.
Renderer::Renderer(QWidget* host) : QObject(host), host_(host) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

// When the focus leaves the application (now is null) or goes to anything but a field inside the
// host, marked stays null and the old marker is just taken off. defaultMarked_ is a QPointer, so a
// button deleted in the meantime is not touched.
void Renderer::focusMoved(QWidget* now) {
    if (!host_) return;
    ButtonWidget* marked = nullptr;
    if (dynamic_cast<FieldWidget*>(now) && host_->isAncestorOf(now))
        marked = dynamic_cast<ButtonWidget*>(defaultButtonFor(now));
    if (defaultMarked_ == marked) return;
    if (defaultMarked_) defaultMarked_->setDefaultMarked(false);
    defaultMarked_ = marked;
    if (marked) marked->setDefaultMarked(true);
}

Renderer::~Renderer() {
    // Observers first: the model may outlive the widgets.
    for (auto& [raw, node] : nodes_) {
        if (auto v = node->view.lock()) v->removeObserver(node->observer);
    }
    // Only the records go here; the widgets remain children of the host, which deletes them.
    nodes_.clear();
}

// The old tree is destroyed while root_ still holds it, so its views can be locked and their
// observers removed. A null root leaves the host empty; the current root passed again is rebuilt
// from scratch.
void Renderer::setRoot(std::shared_ptr<ui::View> root) {
    if (root_) destroy(root_.get());
    root_ = std::move(root);
    if (!root_ || !host_) return;
    if (Node* n = build(root_, host_, nullptr); n && n->widget) n->widget->show();
}

QWidget* Renderer::widgetFor(const ui::View& view) const {
    auto it = nodes_.find(&view);
    return it == nodes_.end() ? nullptr : it->second->widget.data();
}

// scope comes in as the parent's layout and goes out as the one the view's children take their
// widgets from. It changes only when the view names a layout that loads; if the load fails, the
// widget is made by kind and the parent's scope is passed on.
QWidget* Renderer::makeWidget(const std::shared_ptr<ui::View>& view, QWidget* parent,
                              std::shared_ptr<LayoutScope>& scope) {
    QWidget* w = nullptr;
    if (!view->layoutName().empty()) {
        // A layout's root or page: its widgets come from the same file.
        if (auto loaded = LayoutScope::load(view->layoutName())) {
            scope = loaded;
            w = scope->take(view->objectName());
            if (!w && scope->top() && scope->top()->objectName().isEmpty()) w = scope->top();
        }
    } else if (scope) {
        w = scope->take(view->objectName());
    }
    if (w && !fits(w, view->kind())) {
        // The model read it as another kind (a plain widget marked as a picker, …).
        w->hide();
        w = nullptr;
    }
    if (w) w->setProperty("fromLayout", QString::fromStdString(scope->name()));
    if (!w) w = makeByKind(view->kind(), parent);
    // Changing the parent hides a widget in Qt; applyAll shows it again unless the model view is
    // hidden.
    if (w->parentWidget() != parent) w->setParent(parent);
    // The model read the style sheet; its values are what is drawn.
    w->setStyleSheet(QString());
    if (auto* label = dynamic_cast<QLabel*>(w)) label->setPixmap(QPixmap());
    if (auto* button = dynamic_cast<QAbstractButton*>(w)) {
        button->setCheckable(false);
        button->setIcon(QIcon());
        button->setText(QString());
    }
    return w;
}

// The binding is set first because place reads its touch margins, and the node is stored before
// the children are built because they look up their superview's node. A view that already has a
// node loses it, with its widget, and gets new ones.
Renderer::Node* Renderer::build(const std::shared_ptr<ui::View>& view, QWidget* parent,
                                std::shared_ptr<LayoutScope> scope) {
    if (nodes_.count(view.get())) destroy(view.get());
    auto node = std::make_unique<Node>();
    node->view = view;
    node->raw = view.get();
    node->widget = makeWidget(view, parent, scope);
    node->scope = scope;
    if (auto* b = bindingOf(node->widget)) b->bindModel(view);
    node->widget->setObjectName(QString::fromStdString(view->objectName()));
    if (isFieldAccessory(*view)) node->widget->setFocusPolicy(Qt::NoFocus);
    if (view->kind() == ui::ViewKind::TableViewCell) node->widget->setFocusPolicy(Qt::TabFocus);
    const ui::View* raw = view.get();
    // The lambda holds the bare address: a shared pointer would let the view keep itself alive
    // through its own observer. changed looks the address up before using it.
    node->observer = view->addObserver([this, raw](ui::Property p) { changed(raw, p); });
    // The pointer stays valid after the move into the map, since the node keeps its place on the
    // heap even when the map rehashes while children are built.
    Node* n = node.get();
    nodes_[raw] = std::move(node);
    applyAll(*n);
    syncChildren(*n);
    return n;
}

// The node is moved out before it is erased, so its list of children survives while they are
// destroyed in turn. Unknown addresses are ignored, which allows syncChildren to pass stale ones.
void Renderer::destroy(const ui::View* view) {
    auto it = nodes_.find(view);
    if (it == nodes_.end()) return;
    std::unique_ptr<Node> node = std::move(it->second);
    nodes_.erase(it);
    for (const ui::View* c : node->children) destroy(c);
    if (auto v = node->view.lock()) v->removeObserver(node->observer);
    if (node->widget) {
        // Later: the widget may be the one whose input led here (a button popping its screen).
        node->widget->hide();
        node->widget->deleteLater();
    }
}

// Accessibility is brought up to date whatever the property; the switch then does the rest, down
// to a plain repaint for properties without a case of their own.
void Renderer::changed(const ui::View* raw, ui::Property property) {
    auto it = nodes_.find(raw);
    if (it == nodes_.end()) return;
    Node& n = *it->second;
    auto v = n.view.lock();
    if (!v || !n.widget) return;
    using P = ui::Property;
    applyAccessibility(n);
    if (property == P::Text && v->kind() == ui::ViewKind::Label) labelTextChanged(*v);
    switch (property) {
        case P::Subviews:
            syncChildren(n);
            break;
        case P::Frame:
            place(n);
            if (n.alertBox) n.alertBox->rebuild();
            if (n.preview) n.preview->setGeometry(n.widget->rect());
            break;
        case P::Hidden:
            n.widget->setVisible(!v->isHidden());
            emit treeChanged();
            break;
        case P::Alpha:
            applyAlpha(n);
            break;
        case P::ContentOffset:
            // Only direct children depend on the offset; deeper views move along inside their
            // parents' widgets.
            for (const ui::View* c : n.children) {
                if (auto ci = nodes_.find(c); ci != nodes_.end()) place(*ci->second);
            }
            break;
        case P::UserInteraction:
        case P::TapHandler:
        case P::Enabled:
            applyInteraction(n);
            n.widget->update();
            break;
        case P::ObjectName:
            n.widget->setObjectName(QString::fromStdString(v->objectName()));
            ensurePreview(n);
            break;
        case P::Buttons:
        case P::Message:
            if (n.alertBox) n.alertBox->rebuild();
            break;
        case P::FirstResponder:
        case P::Text:
        case P::TextColor:
        case P::Font:
        case P::Alignment:
        case P::NumberOfLines:
        case P::Placeholder:
        case P::SecureEntry:
        case P::RightView:
        case P::RightViewMode:
        case P::KeyboardType:
        case P::BackgroundImage:
        case P::BorderWidth:
            applyText(n);
            n.widget->update();
            break;
        default:
            n.widget->update();
            break;
    }
}

// Turns the model's frame into widget geometry: subtract a scrolling superview's offset, add the
// touch margins of the superview's widget, round, then grow small controls. A child at x 8 in a
// widget grown by 6 on the left goes to 14, still 8 from the model's edge.
void Renderer::place(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget) return;
    ui::Rect f = v->frame();
    if (auto s = std::dynamic_pointer_cast<ui::ScrollView>(v->superview())) {
        f.origin.x -= s->contentOffset().x;
        f.origin.y -= s->contentOffset().y;
    }
    if (auto s = v->superview()) {
        // The superview's widget may reach beyond its frame (a small control's tap target).
        if (auto it = nodes_.find(s.get()); it != nodes_.end() && bindingOf(it->second->widget)) {
            const QMargins& m = bindingOf(it->second->widget)->touchMargins();
            f.origin.x += m.left();
            f.origin.y += m.top();
        }
    }
    // The edges are rounded, not the width, so neighbours that share an edge still meet: 0 to 10.5
    // and 10.5 to 21 become 0 to 11 and 11 to 21.
    const int x = static_cast<int>(std::lround(f.x())), y = static_cast<int>(std::lround(f.y()));
    const int r = static_cast<int>(std::lround(f.x() + f.width())), b = static_cast<int>(std::lround(f.y() + f.height()));
    QMargins grow;
    if (v->kind() == ui::ViewKind::Button || v->kind() == ui::ViewKind::TextField) {
        // An odd shortfall puts the extra pixel on the right or bottom: 13 missing in width gives
        // 6 left and 7 right. A control that is large enough gets 0.
        const int dw = std::max(0, kMinTapTarget - (r - x)), dh = std::max(0, kMinTapTarget - (b - y));
        grow = QMargins(dw / 2, dh / 2, dw - dw / 2, dh - dh / 2);
    }
    bool moved = false;
    if (auto* binding = bindingOf(n.widget); binding && binding->touchMargins() != grow) {
        binding->setTouchMargins(grow);
        moved = true;
    }
    if (auto* field = dynamic_cast<FieldWidget*>(n.widget.data())) field->setContentsMargins(grow);
    n.widget->setGeometry(QRect(x, y, std::max(0, r - x), std::max(0, b - y)).marginsAdded(grow));
    // Children sit inside the model's frame, which moved within the widget.
    if (moved) {
        for (const ui::View* c : n.children) {
            if (auto it = nodes_.find(c); it != nodes_.end()) place(*it->second);
        }
    }
}

void Renderer::labelTextChanged(const ui::View& label) {
    // A label names the row it is in and the fields it is the caption of.
    auto parent = label.superview();
    if (!parent) return;
    for (const auto& sibling : parent->subviews()) {
        if (sibling->kind() != ui::ViewKind::TextField) continue;
        if (auto it = nodes_.find(sibling.get()); it != nodes_.end()) applyAccessibility(*it->second);
    }
    // Starts at the label's parent and stops at the nearest actionable ancestor; those further out
    // are not refreshed.
    for (auto s = parent; s; s = s->superview()) {
        if (!isActionable(*s)) continue;
        if (auto it = nodes_.find(s.get()); it != nodes_.end()) applyAccessibility(*it->second);
        break;
    }
}

// Values are written only when they differ, as changed comes here for every property. A field and
// its accessory both get the hint whichever of them led here; the accessory's widget may not exist
// yet while the tree is being built.
void Renderer::applyAccessibility(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget || !isActionable(*v)) return;
    const QString name = accessibleNameOf(*v);
    if (n.widget->accessibleName() != name) n.widget->setAccessibleName(name);
    // A field says which key presses its button; the button's tooltip says it too.
    auto field = std::dynamic_pointer_cast<ui::TextField>(isFieldAccessory(*v) ? v->superview() : v);
    if (!field) return;
    const QString hint = accessoryHintOf(*field);
    QWidget* fieldWidget = widgetFor(*field);
    QWidget* accessoryWidget = field->rightView() ? widgetFor(*field->rightView()) : nullptr;
    if (fieldWidget && fieldWidget->accessibleDescription() != hint) fieldWidget->setAccessibleDescription(hint);
    if (accessoryWidget && accessoryWidget->toolTip() != hint) accessoryWidget->setToolTip(hint);
}

// An effect is kept only below 0.999, because Qt draws a widget that has one through an offscreen
// image. An alpha of 1.4 is clamped to 1 and removes it; 0.5 creates one or reuses the present
// one. applyInteraction follows because alpha also decides whether touches pass through.
void Renderer::applyAlpha(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget) return;
    const double a = std::clamp(v->alpha(), 0.0, 1.0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(n.widget->graphicsEffect());
    if (a >= 0.999) {
        if (effect) n.widget->setGraphicsEffect(nullptr);
    } else {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(n.widget);
            n.widget->setGraphicsEffect(effect);
        }
        effect->setOpacity(a);
    }
    applyInteraction(n);
}

void Renderer::applyInteraction(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget) return;
    // Labels and images let touches through unless they are tapped themselves, as on the phone;
    // a fully transparent view takes none.
    bool through = !v->isUserInteractionEnabled() || v->alpha() < 0.01;
    if ((v->kind() == ui::ViewKind::Label || v->kind() == ui::ViewKind::ImageView) && !v->hasTapHandler())
        through = true;
    // In Qt this attribute covers the widget's children too, so a view that lets touches through
    // does so for everything inside it.
    n.widget->setAttribute(Qt::WA_TransparentForMouseEvents, through);
    if (auto* c = dynamic_cast<ui::Control*>(v.get())) n.widget->setEnabled(c->isEnabled());
}

// A field's focus follows the model's first responder. Both branches act only when widget and
// model disagree, so a change that began in the widget is not applied to it again.
void Renderer::applyText(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget) return;
    if (auto* field = dynamic_cast<FieldWidget*>(n.widget.data())) {
        field->refresh();
        auto tf = std::static_pointer_cast<ui::TextField>(v);
        // An open alert (or picker) keeps the keyboard; it hands it back to the field when it goes.
        if (tf->isFirstResponder() && !field->hasFocus() && !ModalKeyboard::holdsFocus())
            field->setFocus(Qt::OtherFocusReason);
        else if (!tf->isFirstResponder() && field->hasFocus()) field->clearFocus();
        return;
    }
    auto* label = dynamic_cast<LabelWidget*>(n.widget.data());
    auto model = std::dynamic_pointer_cast<ui::Label>(v);
    if (!label) return;
    if (!model) {
        label->setText(QString());
        return;
    }
    label->setText(QString::fromStdString(model->text()));
    // Plain text, so that a text with tags in it is shown as written and not taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(toQFont(model->font()));
    label->setAlignment(labelAlignment(model->alignment()));
    label->setWordWrap(model->numberOfLines() != 1);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, toQColor(model->textColor()));
    label->setPalette(pal);
}

void Renderer::applyAll(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget) return;
    place(n);
    n.widget->setVisible(!v->isHidden());
    applyAlpha(n);
    applyText(n);
    ensurePreview(n);
    ensureAlertBox(n);
    applyAccessibility(n);
    n.widget->update();
}

// Compares the model's subviews with the last known list. From A, B to B, C it destroys A, builds
// C and leaves B's widget alone, then raises B and C in that order, so that the last subview ends
// on top.
void Renderer::syncChildren(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget) return;
    std::vector<const ui::View*> now;
    for (const auto& s : v->subviews()) now.push_back(s.get());
    for (const ui::View* old : n.children) {
        if (std::find(now.begin(), now.end(), old) == now.end()) destroy(old);
    }
    const std::vector<const ui::View*> before = n.children;
    n.children = now;
    for (const auto& s : v->subviews()) {
        auto it = nodes_.find(s.get());
        // A child that has a node but was not listed here before is built anew, so that its widget
        // gets this one as parent and this layout as its source.
        if (it == nodes_.end() || std::find(before.begin(), before.end(), s.get()) == before.end()) {
            build(s, n.widget, n.scope);
        }
    }
    // Stacking follows the model; what the front end adds stays on top.
    for (const auto& s : v->subviews()) {
        if (auto it = nodes_.find(s.get()); it != nodes_.end() && it->second->widget) it->second->widget->raise();
    }
    if (n.preview) n.preview->raise();
    if (n.alertBox) n.alertBox->raise();
    // Widgets of the layout file that no model view claimed are not shown.
    for (QObject* o : n.widget->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w == n.preview || w == n.alertBox || w->objectName() == QLatin1String(kFocusRingName)) continue;
        if (!bindingOf(w) || !bindingOf(w)->model()) w->hide();
    }
    if (before != now) emit treeChanged();
}

// ensurePreview adds and removes no nodes, which this loop over the map depends on.
void Renderer::refreshPreviews() {
    for (auto& [raw, node] : nodes_) {
        ensurePreview(*node);
        if (node->preview) node->preview->rebind();
    }
}

// Does nothing once a preview exists, so it can be called repeatedly. The preview is a child of
// the view's widget and is deleted with it.
void Renderer::ensurePreview(Node& n) {
    auto v = n.view.lock();
    if (!v || !n.widget || n.preview || v->objectName().empty()) return;
    if (!platform::capture::PreviewLayer::attachedTo(v->objectName())) return;
    n.preview = new CameraPreview(v->objectName(), pickImage_, n.widget);
    n.preview->setGeometry(n.widget->rect());
    n.preview->show();
    n.preview->raise();
}

void Renderer::ensureAlertBox(Node& n) {
    auto v = n.view.lock();
    if (!v || n.alertBox || v->kind() != ui::ViewKind::Alert) return;
    n.alertBox = new AlertBox(std::static_pointer_cast<ui::AlertView>(v), n.widget);
    n.alertBox->show();
}

}  // namespace desktop
