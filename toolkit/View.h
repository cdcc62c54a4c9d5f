#pragma once
// The retained view tree. Every view is shared (std::shared_ptr); a view owns its subviews and
// knows its superview weakly. Every property change notifies the view's observers (Observable),
// so a front end renders the tree generically by kind() and feeds input back through the
// operations a person performs: tap(), TextField::type(), PickerView::turn(), ...
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Animation.h"
#include "toolkit/Color.h"
#include "toolkit/Geometry.h"
#include "toolkit/Observable.h"

namespace ui {

class LayoutConstraint;
class Window;

enum class ViewKind {
    View, Label, TextField, Button, ImageView, ScrollView, TableView, TableViewCell, PickerView,
    NavigationBar, TabBar, LoadingOverlay, Toast, Alert, Window,
};
const char* kindName(ViewKind kind);

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right };

class View : public Observable, public std::enable_shared_from_this<View> {
public:
    static constexpr const char* kClassName = "View";

    View() = default;
    explicit View(Rect frame) : frame_(frame) {}
    ~View() override;

    virtual ViewKind kind() const { return ViewKind::View; }

    // Geometry, in the superview's coordinates.
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return Rect{{0, 0}, frame_.size}; }
    // How the view follows a change of its superview's size, as on the phone: the flexible
    // margins and sizes take the change in proportion to their lengths; 0 keeps the frame.
    // Layout files give their views one from where they sit (LayoutLoader).
    enum Autoresizing : unsigned {
        FlexibleLeftMargin = 1, FlexibleWidth = 2, FlexibleRightMargin = 4,
        FlexibleTopMargin = 8, FlexibleHeight = 16, FlexibleBottomMargin = 32,
    };
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { assign(hidden_, hidden, Property::Hidden); }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { assign(alpha_, alpha, Property::Alpha); }
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c) { assign(backgroundColor_, c, Property::BackgroundColor); }
    // Name of an image resource drawn stretched behind the content ("" for none).
    const std::string& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::string name) { assign(backgroundImage_, std::move(name), Property::BackgroundImage); }

    // The drawing layer.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { assign(cornerRadius_, r, Property::CornerRadius); }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { assign(borderWidth_, w, Property::BorderWidth); }
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c) { assign(borderColor_, c, Property::BorderColor); }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips) { assign(clipsToBounds_, clips, Property::ClipsToBounds); }

    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { assign(contentMode_, m, Property::ContentMode); }
    // Rotation of the transform, in radians (0 = none).
    double rotation() const { return rotation_; }
    void setRotation(double radians) { assign(rotation_, radians, Property::Rotation); }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool on) { assign(userInteraction_, on, Property::UserInteraction); }
    int tag() const { return tag_; }
    void setTag(int tag) { assign(tag_, tag, Property::Tag); }
    const std::string& objectName() const { return objectName_; }
    void setObjectName(std::string name) { assign(objectName_, std::move(name), Property::ObjectName); }
    // The layout resource this view was read from (roots and pages only; "" otherwise), so a
    // front end can load the same file.
    const std::string& layoutName() const { return layoutName_; }
    void setLayoutName(std::string name) { layoutName_ = std::move(name); }

    // The tree.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    // Adds on top; a view that has another superview leaves it first.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View& sibling);
    void bringSubviewToFront(const View& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& ancestor) const;  // true for the view itself
    // The window at the root of this view's tree, if any.
    Window* window() const;

    // Depth-first search by objectName, the view itself included.
    std::shared_ptr<View> findByName(std::string_view name);
    template <class T>
    std::shared_ptr<T> find(std::string_view name) {
        return std::dynamic_pointer_cast<T>(findByName(name));
    }
    // Every descendant of a type, depth-first (the view itself included).
    template <class T>
    std::vector<std::shared_ptr<T>> all() {
        std::vector<std::shared_ptr<T>> out;
        visit([&](View& v) {
            if (auto t = std::dynamic_pointer_cast<T>(v.shared_from_this())) out.push_back(t);
        });
        return out;
    }
    void visit(const std::function<void(View&)>& fn);

    // A point in this view's coordinates as seen in `ancestor`'s (null: the root's).
    Point convertToAncestor(Point p, const View* ancestor = nullptr) const;

    // Resigns the first responder if it is this view or inside it; true if one was resigned.
    bool endEditing();

    // Touches. A view with a tap handler reacts to taps (a gesture recogniser).
    void setTapHandler(std::function<void(View&)> handler);
    bool hasTapHandler() const { return static_cast<bool>(tapHandler_); }
    // A person's tap in the middle of the view: false when it cannot reach the view (hidden,
    // transparent, interaction off, disabled, or covered by a view that takes all touches).
    virtual bool tap();
    bool canReceiveTouches() const;
    // Views that take every touch over their frame (loading overlays, alerts, dimmed backgrounds).
    bool blocksTouches() const { return blocksTouches_; }
    void setBlocksTouches(bool on) { blocksTouches_ = on; }

    // Layout constraints whose item is this view (the view keeps them).
    void addConstraint(std::shared_ptr<LayoutConstraint> c);
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    // Applies changed constraints in this subtree, animated over `duration` (0: at once).
    void layoutIfNeeded(Duration duration = Duration::zero());

protected:
    // Subclasses lay out the views they manage (right views, cells, bar items).
    virtual void frameDidChange() {}
    virtual void subviewsDidChange() {}

private:
    friend class LayoutConstraint;
    void resizeWithSuperview(Size before, Size after);
    void attach(std::shared_ptr<View> view, std::size_t index);

    Rect frame_{};
    bool hidden_ = false;
    double alpha_ = 1;
    Color backgroundColor_ = Color::clear();
    std::string backgroundImage_;
    double cornerRadius_ = 0, borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool clipsToBounds_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    double rotation_ = 0;
    bool userInteraction_ = true;
    int tag_ = 0;
    std::string objectName_, layoutName_;
    bool blocksTouches_ = false;
    unsigned autoresizing_ = 0;
    std::function<void(View&)> tapHandler_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
};

}  // namespace ui
