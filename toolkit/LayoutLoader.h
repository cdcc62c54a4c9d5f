#pragma once
// Reads layout resources, resources/layouts/NAME.ui, into the model. The files are Qt Designer
// .ui files that QUiLoader also loads, so they use standard widget classes and add what Qt lacks
// as dynamic properties (Designer: "+" → dynamic property; XML: <property name="…" stdset="0">).
//
// Widget classes → model kinds
//   QWidget, QFrame, QGroupBox, … → View      QLabel → Label        QLineEdit → TextField
//   QPushButton, QToolButton, QCheckBox, QRadioButton → Button      QScrollArea → ScrollView
//   QListWidget, QListView, QTableWidget, QTableView, QTreeWidget → TableView
//   QLabel with a pixmap, or with kind = "image" → ImageView
//   QWidget with kind = "image" | "picker" | "table" | "scroll" → ImageView | PickerView | TableView | ScrollView
//   Anything else → View, with a warning.
// Children inside Qt layouts (<layout><item><widget>) are read too, but only geometry gives
// frames: lay screens out with absolute geometry.
//
// Standard properties read
//   geometry → frame; enabled; text (label/field text, button title); placeholderText;
//   echoMode QLineEdit::Password → secure entry; alignment; font (family, pointsize);
//   checkable/checked → selected; icon (normaloff → normal image, normalon → selected image);
//   pixmap → image name (file name without folder and extension); scaledContents;
//   styleSheet declarations color, background-color, border-radius, border-width, border-color,
//   border ("1px solid #ccc").
//
// Dynamic properties
//   kind (string)            see above
//   action (string)          selector of the owner's action: a button sends it on touch-up-inside,
//                            a text field on every edit (editing changed), any other view on a tap
//   image, selectedImage, highlightedImage, disabledImage (string)  image names by state
//   backgroundImage (string) background image name (fields: the frame image)
//   selectedTitle (string)   button title in the selected state
//   textColor, borderColor (string colour: #RRGGBB, rgb(…), white, …)
//   fontName (string) + fontSize (number)  the model's font, e.g. "HelveticaNeue-Medium", 18
//   cornerRadius, borderWidth, alpha, rowHeight (number); clipsToBounds, hidden, selected,
//   secure, keyboardAvoiding (bool); tag, numberOfLines (number)
//   contentMode (string)     scaleToFill | aspectFit | aspectFill | center | top | bottom | left | right
//   keyboard (string)        default | number | decimal | phone | email | url | ascii
//   heightConstraint, widthConstraint (string)  names a LayoutConstraint on this widget's height
//                            (width), starting at its geometry, e.g. "heightContraint"
//   page (bool)              this child of the top-level widget is a page: the owner binds it
//                            with bindPage(), which detaches it; the first bound page becomes the
//                            controller's view
//
// Outlets are objectNames. An owner (ViewController, TableViewCell) declares them with
// bindOutlet(name, member) and its actions with registerAction(selector, fn); loading binds
// them and reports what is missing or of the wrong kind. LayoutOwner::checkLayout tells the
// same without side effects, for tests of every screen's layout.

#include <filesystem>
#include <string>
#include <string_view>

#include "toolkit/Layout.h"

namespace ui {

struct LayoutResult {
    std::shared_ptr<Layout> layout;
    std::string error;  // set when there is no layout
    explicit operator bool() const { return static_cast<bool>(layout); }
};

class LayoutLoader {
public:
    // resources/layouts/NAME.ui under the layout directory.
    static LayoutResult load(const std::string& name);
    static LayoutResult parse(std::string_view xml, const std::string& name);

    // Defaults to the project's resources/layouts.
    static std::filesystem::path directory();
    static void setDirectory(std::filesystem::path dir);
    static std::filesystem::path pathOf(const std::string& name);
};

}  // namespace ui
