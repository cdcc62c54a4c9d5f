#pragma once
// Renders a tree of the ui model (usually the whole window) into widgets and keeps them in step:
// each model view gets one widget, taken from its layout resource when the view was read from
// one (same objectName) or made by kind when the view was made in code. Observers carry every
// model change to its widget; the widgets send a person's input back to the model. Nothing here
// knows a screen.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/View.h"

namespace desktop {

class ButtonWidget;
class LayoutScope;

class Renderer : public QObject {
    Q_OBJECT

public:
    // Widgets are made inside `host`.
    explicit Renderer(QWidget* host);
    ~Renderer() override;

    void setRoot(std::shared_ptr<ui::View> root);
    // Whether a widget of a layout file can draw a model view of that kind.
    static bool widgetFits(QWidget* widget, ui::ViewKind kind);
    QWidget* widgetFor(const ui::View& view) const;
    std::shared_ptr<ui::View> root() const { return root_; }

    // What the "pick a picture" button over a camera preview does (the device's camera decides).
    void setPickImageHandler(std::function<void(QWidget* parent)> handler) { pickImage_ = std::move(handler); }
    // Looks again for views that host a camera preview (a capture session started or stopped).
    void refreshPreviews();

signals:
    // Views came, went, showed or hid: what is on screen may be another screen now.
    void treeChanged();

private:
    struct Node;
    Node* build(const std::shared_ptr<ui::View>& view, QWidget* parent, std::shared_ptr<LayoutScope> scope);
    QWidget* makeWidget(const std::shared_ptr<ui::View>& view, QWidget* parent, std::shared_ptr<LayoutScope>& scope);
    void destroy(const ui::View* view);
    void changed(const ui::View* view, ui::Property property);
    void syncChildren(Node& node);
    void place(Node& node);
    void applyAll(Node& node);
    void applyAlpha(Node& node);
    void applyText(Node& node);
    void applyInteraction(Node& node);
    void applyAccessibility(Node& node);
    void labelTextChanged(const ui::View& label);
    void ensurePreview(Node& node);
    void ensureAlertBox(Node& node);
    // The focus moved to `now`: the default button of a field's form wears its marker.
    void focusMoved(QWidget* now);

    QPointer<QWidget> host_;
    std::shared_ptr<ui::View> root_;
    std::unordered_map<const ui::View*, std::unique_ptr<Node>> nodes_;
    std::function<void(QWidget*)> pickImage_;
    QPointer<ButtonWidget> defaultMarked_;
};

}  // namespace desktop
