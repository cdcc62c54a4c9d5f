/*
 * Turns the XML of a screen into a tree of views and the lookup tables of a Layout. load reads the
 * bytes of a file and passes them to parse, which checks the outer elements and starts one Reader
 * at the top widget. For each widget the Reader collects the properties, picks a view class,
 * applies standard and then dynamic properties, registers the name and descends into the children.
 * A broken structure gives an error and no layout, while an unknown kind, class or colour only
 * adds a warning and reading goes on.
 */
#include "toolkit/LayoutLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Text.h"
#include "toolkit/Button.h"
#include "toolkit/ImageView.h"
#include "toolkit/Label.h"
#include "toolkit/PickerView.h"
#include "toolkit/ScrollView.h"
#include "toolkit/TableView.h"
#include "toolkit/TextField.h"

namespace ui {

// Gives null for an unknown name, so callers must check. If a file repeats a name, this finds the
// first view read.
std::shared_ptr<View> Layout::view(const std::string& objectName) const {
    auto it = views.find(objectName);
    return it == views.end() ? nullptr : it->second;
}

// The key is the text of heightConstraint or widthConstraint, not the objectName of the widget.
std::shared_ptr<LayoutConstraint> Layout::constraint(const std::string& n) const {
    auto it = constraints.find(n);
    return it == constraints.end() ? nullptr : it->second;
}

namespace {

// Returns a reference to the single stored path, so that setDirectory can assign through it. The
// initial value is worked out once, on the first call.
std::filesystem::path& layoutDirectory() {
    // None in a packaged program (FAREPAY_RESOURCES_DIR is empty): it sets its installed one.
    static std::filesystem::path dir =
        *FAREPAY_RESOURCES_DIR ? std::filesystem::path(FAREPAY_RESOURCES_DIR) / "layouts" : std::filesystem::path();
    return dir;
}

using platform::asciiLower;
using platform::trimmed;

// "images/btn_back.png", ":/img/btn_back.svg" → "btn_back".
std::string imageNameOf(const std::string& path) {
    std::string p(trimmed(path));
    if (p.empty()) return "";
    // stem ignores everything up to the last slash, so a ":/" prefix needs no care, and it cuts
    // only the last extension: ":/img/a.b.png" gives "a.b".
    return std::filesystem::path(p).stem().string();
}

// Reads the leading number and ignores the rest, so "12px" gives 12. The fallback is returned only
// when there is no number at the start, as with "px" or an empty string.
double number(const std::string& s, double fallback = 0) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? fallback : v;
}

// A number for an int field: cut to the int range (NaN reads as 0). Converting an out-of-range
// double is undefined, and a layout may hold any number.
int toInt(double v) {
    // NaN has to be caught before the clamp: its comparisons are all false for NaN, which would
    // pass through to the cast. A value such as 1e12 ends as INT_MAX.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The value of a <property>: its first element child, read as text where that makes sense.
struct Value {
    // A handle into the parsed document, not a copy, so a Value must not outlive the document held
    // by parse. For a property without content it is a null node, which reads as empty text.
    pugi::xml_node node;  // <string>, <bool>, <rect>, ...
    std::string type() const { return node.name(); }
    std::string text() const {
        std::string t = type();
        if (t == "color") return "";
        return std::string(trimmed(node.child_value()));
    }
    // Only "true", in any letter case, counts; "1" and "yes" read as false.
    bool boolean() const { return asciiLower(text()) == "true"; }
    double num() const { return number(text()); }
    // A missing part reads as 0, because its text is empty and number falls back.
    Rect rect() const {
        return makeRect(number(node.child_value("x")), number(node.child_value("y")),
                        number(node.child_value("width")), number(node.child_value("height")));
    }
    std::optional<Color> color() const {
        if (type() == "color") {
            // The channels are child elements but alpha is an attribute on the same 0 to 255
            // scale. Without it the colour is opaque, 255 / 255 = 1; alpha="51" gives 0.2.
            double a = node.attribute("alpha") ? node.attribute("alpha").as_double() : 255;
            return Color::fromRGB255(toInt(number(node.child_value("red"))),
                                     toInt(number(node.child_value("green"))),
                                     toInt(number(node.child_value("blue"))), a / 255.0);
        }
        return Color::parse(text());
    }
};

// The properties of one widget, split by whether they are marked stdset="0". Use get when either
// form will do; look into one map directly when only that form counts, as for a standard pixmap.
struct Props {
    std::map<std::string, Value> standard, dynamic;
    const Value* get(const std::string& name) const {
        auto it = dynamic.find(name);
        // The dynamic value wins over a standard one of the same name. The pointer leads into the
        // map, so it is good only while this Props lives.
        if (it != dynamic.end()) return &it->second;
        it = standard.find(name);
        return it == standard.end() ? nullptr : &it->second;
    }
    std::string str(const std::string& name) const {
        auto v = get(name);
        return v ? v->text() : "";
    }
};

Props readProps(pugi::xml_node widget) {
    Props p;
    for (auto prop : widget.children("property")) {
        Value v{prop.first_child()};
        // A missing stdset reads as an empty string and so counts as standard.
        const bool dynamicProp = std::string(prop.attribute("stdset").value()) == "0";
        (dynamicProp ? p.dynamic : p.standard)[prop.attribute("name").value()] = v;
    }
    return p;
}

// Qt writes a set of flags, so the text is searched, not compared.
// "Qt::AlignRight|Qt::AlignVCenter" gives Right, since "AlignVCenter" contains none of the words
// looked for. With several horizontal flags the order of the tests decides, centre first.
TextAlignment alignmentOf(const std::string& set) {
    if (set.find("AlignHCenter") != std::string::npos || set.find("AlignCenter") != std::string::npos)
        return TextAlignment::Center;
    if (set.find("AlignRight") != std::string::npos || set.find("AlignTrailing") != std::string::npos)
        return TextAlignment::Right;
    if (set.find("AlignJustify") != std::string::npos) return TextAlignment::Justified;
    if (set.find("AlignLeft") != std::string::npos || set.find("AlignLeading") != std::string::npos)
        return TextAlignment::Left;
    return TextAlignment::Natural;
}

std::optional<ContentMode> contentModeOf(const std::string& s) {
    // The keys must stay in lower case, because the input is folded before the lookup and a key
    // with a capital would never match.
    static const std::map<std::string, ContentMode> modes{
        {"scaletofill", ContentMode::ScaleToFill}, {"aspectfit", ContentMode::ScaleAspectFit},
        {"aspectfill", ContentMode::ScaleAspectFill}, {"center", ContentMode::Center},
        {"top", ContentMode::Top}, {"bottom", ContentMode::Bottom}, {"left", ContentMode::Left},
        {"right", ContentMode::Right}, {"redraw", ContentMode::Redraw}};
    auto it = modes.find(asciiLower(s));
    return it == modes.end() ? std::nullopt : std::optional<ContentMode>(it->second);
}

// An unknown word gives no value, which lets the caller warn and leave the keyboard type as it
// was.
std::optional<KeyboardType> keyboardOf(const std::string& s) {
    static const std::map<std::string, KeyboardType> kinds{
        {"default", KeyboardType::Default}, {"number", KeyboardType::NumberPad},
        {"decimal", KeyboardType::DecimalPad}, {"phone", KeyboardType::PhonePad},
        {"email", KeyboardType::EmailAddress}, {"url", KeyboardType::URL}, {"ascii", KeyboardType::ASCIICapable}};
    auto it = kinds.find(asciiLower(s));
    return it == kinds.end() ? std::nullopt : std::optional<KeyboardType>(it->second);
}

// Declarations of a style sheet ("color: #fff; background-color: rgb(1,2,3)"), selectors dropped.
std::map<std::string, std::string> styleDeclarations(std::string sheet) {
    std::map<std::string, std::string> out;
    auto open = sheet.find('{');
    // Only the first block is used: "QLabel { color: red } QFrame { color: blue }" leaves "color:
    // red". A block that is never closed runs to the end, and a sheet without braces is taken as
    // bare declarations.
    if (open != std::string::npos) {
        auto close = sheet.find('}', open);
        sheet = sheet.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    std::stringstream ss(sheet);
    std::string decl;
    while (std::getline(ss, decl, ';')) {
        // Splitting at the first colon leaves later ones in the value, as in "image:
        // url(:/a.png)".
        auto colon = decl.find(':');
        if (colon == std::string::npos) continue;
        // A later declaration of the same key replaces the earlier one. Keys are folded to lower
        // case, while values keep theirs.
        out[asciiLower(trimmed(decl.substr(0, colon)))] = trimmed(decl.substr(colon + 1));
    }
    return out;
}

// Walks the widget elements and fills the Layout it was given. It keeps only a reference, so the
// Layout must outlive it.
class Reader {
public:
    explicit Reader(Layout& layout) : layout_(layout) {}

    std::shared_ptr<View> widget(pugi::xml_node node, bool topLevel) {
        const std::string cls = node.attribute("class").value();
        const std::string name = node.attribute("name").value();
        const Props props = readProps(node);
        auto view = make(cls, name, props);
        // The name comes before the properties, because apply copies it into action bindings and
        // puts it in warnings.
        view->setObjectName(name);
        apply(*view, props);
        // Registration happens before the children are read, so an outer widget wins a name clash
        // with one inside it. The later view stays in the tree but cannot be found by name.
        if (!name.empty()) {
            if (layout_.views.count(name)) warn("objectName " + name + " used twice; the first one is the outlet");
            else layout_.views[name] = view;
        }
        // A mark on the root is ignored, but a marked widget at any depth below it is listed.
        if (!topLevel) {
            if (auto p = props.get("page"); p && p->boolean()) layout_.pages.push_back(name);
        }
        // Children come after the properties, since their resizing masks depend on the bounds this
        // view got from its geometry.
        children(node, *view);
        return view;
    }

private:
    void warn(std::string w) { layout_.warnings.push_back(layout_.name + ": " + std::move(w)); }

    // How a view follows its superview when the screen is not the one the file was drawn for:
    // across, everything scales with the width (icons and other small views keep their size and
    // only move); tall views take a change of height, the rest keep their place from the top.
    // Inside a scroll view heights stay (the content scrolls).
    static unsigned autoresizingFor(const View& view, const View& parent) {
        constexpr double kSmall = 60;
        const Rect f = view.frame(), p = parent.bounds();
        // In a parent of 320 by 480, a 280 by 44 button gets flexible margins and width, but 44 is
        // under 240, so its height is fixed. A 320 by 300 table also gets a flexible height. A 24
        // point icon gets only the margins.
        unsigned mask = View::FlexibleLeftMargin | View::FlexibleRightMargin;
        if (f.width() >= kSmall) mask |= View::FlexibleWidth;
        // Without the test for a positive height, any child of a parent with zero height would
        // count as tall.
        if (p.height() > 0 && parent.kind() != ViewKind::ScrollView && f.height() >= p.height() / 2)
            mask |= View::FlexibleHeight;
        return mask;
    }

    // Layout and item elements make no view of their own: whatever they contain, however deeply
    // nested, is attached to the nearest enclosing widget. Other tags, such as property, are
    // passed over here.
    void children(pugi::xml_node node, View& parent) {
        for (auto child : node.children()) {
            const std::string tag = child.name();
            if (tag == "widget") {
                auto view = widget(child, false);
                // The mask can be worked out only now, after widget has given the child its frame.
                view->setAutoresizingMask(autoresizingFor(*view, parent));
                parent.addSubview(std::move(view));
            } else if (tag == "layout") {
                for (auto item : child.children("item")) children(item, parent);
            } else if (tag == "item") {
                children(child, parent);
            }
        }
    }

    // Picks the class of the view. A recognised kind outranks the widget class, and later steps go
    // by the object built here, so a QLabel with a pixmap receives image properties and its text
    // is not used. The result is never null.
    std::shared_ptr<View> make(const std::string& cls, const std::string& name, const Props& p) {
        const std::string kind = asciiLower(p.str("kind"));
        const bool pixmap = p.standard.count("pixmap") > 0;
        if (kind == "image" || (cls == "QLabel" && pixmap)) return std::make_shared<ImageView>();
        if (kind == "picker") return std::make_shared<PickerView>();
        if (kind == "table") return std::make_shared<TableView>();
        if (kind == "scroll") return std::make_shared<ScrollView>();
        // An unknown kind is reported and then ignored, so the widget class decides. "view" also
        // falls through: a QLabel of kind "view" without a pixmap is still a Label.
        if (!kind.empty() && kind != "view") warn(name + ": unknown kind " + kind);
        if (cls == "QLabel") return std::make_shared<Label>();
        if (cls == "QLineEdit") return std::make_shared<TextField>();
        if (cls == "QPushButton" || cls == "QToolButton" || cls == "QCheckBox" || cls == "QRadioButton" ||
            cls == "QCommandLinkButton")
            return std::make_shared<Button>();
        if (cls == "QScrollArea") return std::make_shared<ScrollView>();
        if (cls == "QListWidget" || cls == "QListView" || cls == "QTableWidget" || cls == "QTableView" ||
            cls == "QTreeWidget" || cls == "QTreeView")
            return std::make_shared<TableView>();
        static const char* plain[] = {"QWidget", "QFrame", "QGroupBox", "QStackedWidget", "QMainWindow", "QDialog",
                                      "Line"};
        // The list only keeps expected classes from causing a warning; the view is a plain one
        // either way.
        if (std::find(std::begin(plain), std::end(plain), cls) == std::end(plain))
            warn(name + ": class " + cls + " read as a plain view");
        return std::make_shared<View>();
    }

    // Dynamic properties come second so that they override: a font of 12 points followed by
    // fontSize 18 ends at 18, and textColor replaces a style sheet's color.
    void apply(View& v, const Props& p) {
        applyStandard(v, p);
        applyDynamic(v, p);
    }

    // The properties Qt Designer writes for every widget.
    void applyStandard(View& v, const Props& p) {
        // Each cast is null when the view is of another kind, so a property that does not fit the
        // view is skipped without a warning.
        auto* label = dynamic_cast<Label*>(&v);
        auto* field = dynamic_cast<TextField*>(&v);
        auto* button = dynamic_cast<Button*>(&v);
        auto* image = dynamic_cast<ImageView*>(&v);
        auto* control = dynamic_cast<Control*>(&v);

        if (auto g = p.get("geometry")) v.setFrame(g->rect());
        // Only an explicit false has an effect. Controls have an enabled state of their own; other
        // views merely stop taking input.
        if (auto e = p.get("enabled"); e && !e->boolean()) {
            if (control) control->setEnabled(false);
            else v.setUserInteractionEnabled(false);
        }
        if (auto t = p.standard.find("text"); t != p.standard.end()) {
            if (label) label->setText(t->second.text());
            if (field) field->setText(t->second.text());
            if (button) button->setTitle(t->second.text());
        }
        if (field) {
            if (auto ph = p.get("placeholderText")) field->setPlaceholder(ph->text());
            if (auto echo = p.get("echoMode"); echo && echo->text().find("Password") != std::string::npos)
                field->setSecureTextEntry(true);
        }
        if (auto a = p.get("alignment")) {
            if (label) label->setAlignment(alignmentOf(a->text()));
            if (field) field->setAlignment(alignmentOf(a->text()));
        }
        if (auto f = p.standard.find("font"); f != p.standard.end()) {
            // Starting from the present font keeps whatever the file leaves out: a family alone
            // does not change the size, and an unreadable size falls back to the old one.
            Font font = fontOf(v);
            const auto& n = f->second.node;
            if (std::string family = n.child_value("family"); !family.empty()) font.name = family;
            if (std::string size = n.child_value("pointsize"); !size.empty()) font.size = number(size, font.size);
            setFont(v, font);
        }
        if (auto ss = p.get("styleSheet")) styleSheet(v, ss->text());
        if (button) {
            if (auto c = p.get("checked"); c && c->boolean()) button->setSelected(true);
            if (auto icon = p.standard.find("icon"); icon != p.standard.end()) {
                const auto& n = icon->second.node;
                std::string normal = n.child_value("normaloff");
                // An icon without a normaloff element may hold its path as its own text.
                if (normal.empty()) normal = trimmed(n.child_value());
                if (!normal.empty()) button->setImage(imageNameOf(normal));
                if (std::string on = n.child_value("normalon"); !on.empty())
                    button->setImage(imageNameOf(on), ControlState::Selected);
                if (std::string dis = n.child_value("disabledoff"); !dis.empty())
                    button->setImage(imageNameOf(dis), ControlState::Disabled);
            }
        }
        if (image) {
            if (auto px = p.standard.find("pixmap"); px != p.standard.end())
                image->setImageName(imageNameOf(px->second.text()));
            auto scaled = p.get("scaledContents");
            // Set even when scaledContents is missing, so an image is centred unless the file says
            // otherwise. A dynamic contentMode is applied later and replaces this.
            image->setContentMode(scaled && scaled->boolean() ? ContentMode::ScaleToFill : ContentMode::Center);
        }
    }

    // The dynamic properties this application's layouts add (images per state, colours, fonts,
    // keyboard, actions, constraints...).
    void applyDynamic(View& v, const Props& p) {
        auto* label = dynamic_cast<Label*>(&v);
        auto* field = dynamic_cast<TextField*>(&v);
        auto* button = dynamic_cast<Button*>(&v);
        auto* image = dynamic_cast<ImageView*>(&v);
        // The text is taken as an image name already; unlike icon and pixmap paths, it is not
        // stripped of folder and extension.
        if (auto s = p.dynamic.find("image"); s != p.dynamic.end()) {
            if (image) image->setImageName(s->second.text());
            if (button) button->setImage(s->second.text());
        }
        if (button) {
            static const std::pair<const char*, ControlState> states[] = {
                {"selectedImage", ControlState::Selected},
                {"highlightedImage", ControlState::Highlighted},
                {"disabledImage", ControlState::Disabled}};
            for (auto& [key, state] : states) {
                if (auto s = p.dynamic.find(key); s != p.dynamic.end()) button->setImage(s->second.text(), state);
            }
            if (auto s = p.dynamic.find("selectedTitle"); s != p.dynamic.end())
                button->setTitle(s->second.text(), ControlState::Selected);
            // A false is passed on too, so this can undo a standard checked.
            if (auto s = p.dynamic.find("selected"); s != p.dynamic.end()) button->setSelected(s->second.boolean());
        }
        if (auto s = p.dynamic.find("backgroundImage"); s != p.dynamic.end()) v.setBackgroundImage(s->second.text());
        if (auto s = p.dynamic.find("textColor"); s != p.dynamic.end()) {
            if (auto c = s->second.color()) setTextColor(v, *c);
            else warn(v.objectName() + ": textColor " + s->second.text() + " is not a colour");
        }
        if (auto s = p.dynamic.find("borderColor"); s != p.dynamic.end()) {
            if (auto c = s->second.color()) v.setBorderColor(*c);
            else warn(v.objectName() + ": borderColor " + s->second.text() + " is not a colour");
        }
        // Name and size are set in two rounds, each starting from the current font, so either may
        // be given without the other.
        if (auto s = p.dynamic.find("fontName"); s != p.dynamic.end()) {
            Font font = fontOf(v);
            font.name = s->second.text();
            setFont(v, font);
        }
        if (auto s = p.dynamic.find("fontSize"); s != p.dynamic.end()) {
            Font font = fontOf(v);
            font.size = s->second.num();
            setFont(v, font);
        }
        if (auto s = p.dynamic.find("cornerRadius"); s != p.dynamic.end()) v.setCornerRadius(s->second.num());
        if (auto s = p.dynamic.find("borderWidth"); s != p.dynamic.end()) v.setBorderWidth(s->second.num());
        if (auto s = p.dynamic.find("alpha"); s != p.dynamic.end()) v.setAlpha(s->second.num());
        if (auto s = p.dynamic.find("clipsToBounds"); s != p.dynamic.end()) v.setClipsToBounds(s->second.boolean());
        if (auto s = p.dynamic.find("hidden"); s != p.dynamic.end()) v.setHidden(s->second.boolean());
        if (auto s = p.dynamic.find("tag"); s != p.dynamic.end()) v.setTag(toInt(s->second.num()));
        if (auto s = p.dynamic.find("numberOfLines"); s != p.dynamic.end() && label)
            label->setNumberOfLines(toInt(s->second.num()));
        if (auto s = p.dynamic.find("contentMode"); s != p.dynamic.end()) {
            // On an unknown word the mode set so far stays.
            if (auto m = contentModeOf(s->second.text())) v.setContentMode(*m);
            else warn(v.objectName() + ": unknown contentMode " + s->second.text());
        }
        if (auto s = p.dynamic.find("secure"); s != p.dynamic.end() && field) field->setSecureTextEntry(s->second.boolean());
        if (auto s = p.dynamic.find("keyboard"); s != p.dynamic.end() && field) {
            if (auto k = keyboardOf(s->second.text())) field->setKeyboardType(*k);
            else warn(v.objectName() + ": unknown keyboard " + s->second.text());
        }
        if (auto s = p.dynamic.find("keyboardAvoiding"); s != p.dynamic.end()) {
            if (auto* scroll = dynamic_cast<ScrollView*>(&v)) scroll->setKeyboardAvoiding(s->second.boolean());
        }
        if (auto s = p.dynamic.find("rowHeight"); s != p.dynamic.end()) {
            if (auto* table = dynamic_cast<TableView*>(&v)) table->setRowHeight(s->second.num());
        }
        if (auto s = p.dynamic.find("action"); s != p.dynamic.end() && !s->second.text().empty()) {
            // The binding holds the view weakly and does not keep it alive. This relies on make
            // having created the view with make_shared; for a view without a shared owner the
            // pointer would be empty and shared_from_this below would throw.
            ActionBinding b{v.weak_from_this(), v.objectName(), s->second.text(), std::nullopt};
            // Views that are neither buttons nor text fields leave the event empty.
            if (button) b.event = ControlEvent::TouchUpInside;
            else if (field) b.event = ControlEvent::EditingChanged;
            layout_.actions.push_back(std::move(b));
        }
        static const std::pair<const char*, LayoutConstraint::Attribute> constraintKeys[] = {
            {"heightConstraint", LayoutConstraint::Attribute::Height},
            {"widthConstraint", LayoutConstraint::Attribute::Width}};
        for (auto& [key, attribute] : constraintKeys) {
            auto s = p.dynamic.find(key);
            if (s == p.dynamic.end() || s->second.text().empty()) continue;
            // The geometry is already applied, so the constraint starts at the drawn size: a view
            // 44 points high gets the constant 44, and nothing moves until the constant is
            // changed.
            const double start = attribute == LayoutConstraint::Attribute::Height ? v.frame().height() : v.frame().width();
            // make also stores the constraint on the view. When a name is repeated, the second
            // view therefore still has its constraint, but a lookup by name finds only the first.
            auto c = LayoutConstraint::make(std::static_pointer_cast<View>(v.shared_from_this()), attribute, start);
            c->setName(s->second.text());
            if (layout_.constraints.count(c->name())) warn("constraint " + c->name() + " named twice");
            else layout_.constraints[c->name()] = c;
        }
    }

    // Views without a font yield a default one. That does no harm, because setFont ignores the
    // same views, and callers need not test the kind.
    static Font fontOf(const View& v) {
        if (auto* l = dynamic_cast<const Label*>(&v)) return l->font();
        if (auto* t = dynamic_cast<const TextField*>(&v)) return t->font();
        if (auto* b = dynamic_cast<const Button*>(&v)) return b->font();
        return Font{};
    }

    static void setFont(View& v, const Font& f) {
        if (auto* l = dynamic_cast<Label*>(&v)) l->setFont(f);
        if (auto* t = dynamic_cast<TextField*>(&v)) t->setFont(f);
        if (auto* b = dynamic_cast<Button*>(&v)) b->setFont(f);
    }

    static void setTextColor(View& v, const Color& c) {
        if (auto* l = dynamic_cast<Label*>(&v)) l->setTextColor(c);
        if (auto* t = dynamic_cast<TextField*>(&v)) t->setTextColor(c);
        if (auto* b = dynamic_cast<Button*>(&v)) b->setTitleColor(c);
    }

    void styleSheet(View& v, const std::string& sheet) {
        // The map is sorted by key, so declarations apply in that order and not in the sheet's.
        // "border" sorts before "border-color" and "border-width", which means the specific ones
        // win wherever they stand.
        for (auto& [key, value] : styleDeclarations(sheet)) {
            if (key == "color" || key == "background-color" || key == "border-color") {
                auto c = Color::parse(value);
                if (!c) {
                    warn(v.objectName() + ": " + key + " " + value + " is not a colour");
                    // One bad colour drops only its own declaration.
                    continue;
                }
                if (key == "color") setTextColor(v, *c);
                else if (key == "background-color") v.setBackgroundColor(*c);
                else v.setBorderColor(*c);
            } else if (key == "border-radius") {
                v.setCornerRadius(number(value));
            } else if (key == "border-width") {
                v.setBorderWidth(number(value));
            } else if (key == "border") {
                std::stringstream ss(value);
                std::string part;
                // "1px solid #ccc" is taken word by word: "1px" sets the width to 1 and "#ccc"
                // sets the colour. A word that Color::parse rejects is dropped without a warning.
                while (ss >> part) {
                    // Extraction never yields an empty word, so the first character exists. The
                    // cast is needed because isdigit is undefined for negative char values.
                    if (std::isdigit(static_cast<unsigned char>(part[0]))) v.setBorderWidth(number(part));
                    else if (auto c = Color::parse(part)) v.setBorderColor(*c);
                }
            }
        }
    }

    Layout& layout_;
};

}  // namespace

std::filesystem::path LayoutLoader::directory() { return layoutDirectory(); }
// Affects later loads only, as pathOf asks for the directory each time; layouts already read stay
// as they are.
void LayoutLoader::setDirectory(std::filesystem::path dir) { layoutDirectory() = std::move(dir); }
std::filesystem::path LayoutLoader::pathOf(const std::string& name) { return directory() / (name + ".ui"); }

LayoutResult LayoutLoader::load(const std::string& name) {
    if (name.empty()) return LayoutResult{nullptr, "no layout name"};
    auto path = pathOf(name);
    // Binary mode keeps line ends untouched, so the byte offset in a parse error matches the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) return LayoutResult{nullptr, "layout " + name + ": cannot read " + path.string()};
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), name);
}

// Builds a layout from text in memory; the name serves only for messages and labels. load_buffer
// copies its input, so the text may be released after the call. The document is local, and the
// views must therefore hold copies of what they need from it.
LayoutResult LayoutLoader::parse(std::string_view xml, const std::string& name) {
    pugi::xml_document doc;
    auto ok = doc.load_buffer(xml.data(), xml.size());
    if (!ok)
        return LayoutResult{nullptr, "layout " + name + ": not XML (" + ok.description() + " at byte " +
                                         std::to_string(ok.offset) + ")"};
    auto ui = doc.child("ui");
    if (!ui) return LayoutResult{nullptr, "layout " + name + ": no <ui> element"};
    // Only the first widget under <ui> is read, together with everything inside it.
    auto top = ui.child("widget");
    if (!top) return LayoutResult{nullptr, "layout " + name + ": no top-level <widget>"};
    auto layout = std::make_shared<Layout>();
    layout->name = name;
    Reader reader(*layout);
    layout->root = reader.widget(top, true);
    // Only the root view is told which layout it came from.
    layout->root->setLayoutName(name);
    return LayoutResult{layout, ""};
}

}  // namespace ui
