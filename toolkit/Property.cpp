/*
 * Maps a property value to the spelling of its enumerator through a switch whose cases one macro
 * writes.
 */
#include "toolkit/Property.h"

namespace ui {

const char* propertyName(Property p) {
    switch (p) {
// The # operator turns the argument into a string literal, so FP_NAME(Alpha) becomes a case for
// Property::Alpha that returns "Alpha", and label and text cannot drift apart. The literals live
// as long as the program, so a caller may keep the pointer.
#define FP_NAME(x) \
    case Property::x: return #x;
        FP_NAME(Frame) FP_NAME(Hidden) FP_NAME(Alpha) FP_NAME(BackgroundColor) FP_NAME(BackgroundImage)
        FP_NAME(CornerRadius) FP_NAME(BorderWidth) FP_NAME(BorderColor) FP_NAME(ClipsToBounds)
        FP_NAME(ContentMode) FP_NAME(Rotation) FP_NAME(UserInteraction) FP_NAME(Subviews) FP_NAME(Tag)
        FP_NAME(ObjectName) FP_NAME(TapHandler) FP_NAME(Text) FP_NAME(TextColor) FP_NAME(Font)
        FP_NAME(Alignment) FP_NAME(NumberOfLines) FP_NAME(Enabled) FP_NAME(Selected) FP_NAME(Highlighted)
        FP_NAME(Title) FP_NAME(TitleColor) FP_NAME(Image) FP_NAME(ImageInsets) FP_NAME(TitleOffset)
        FP_NAME(Placeholder) FP_NAME(SecureEntry) FP_NAME(RightView) FP_NAME(RightViewMode)
        FP_NAME(KeyboardType) FP_NAME(FirstResponder) FP_NAME(ImageName) FP_NAME(ImageData)
        FP_NAME(ContentSize) FP_NAME(ContentOffset) FP_NAME(KeyboardAvoiding) FP_NAME(Rows)
        FP_NAME(Selection) FP_NAME(Components) FP_NAME(Constant) FP_NAME(BarTintColor) FP_NAME(TintColor)
        FP_NAME(TitleTextColor) FP_NAME(Translucent) FP_NAME(ShadowImage) FP_NAME(BarBackgroundImage)
        FP_NAME(ItemPositioning) FP_NAME(ItemWidth) FP_NAME(SelectedIndex) FP_NAME(Items) FP_NAME(TitleView)
        FP_NAME(LeftBarButtonItem) FP_NAME(RightBarButtonItem) FP_NAME(Message) FP_NAME(Buttons)
        FP_NAME(RootViewController) FP_NAME(ViewControllers) FP_NAME(PresentedViewController) FP_NAME(View)
#undef FP_NAME
    }
    // Reached for a value that has no case, such as an integer cast to Property. A new enumerator
    // ends up here until it is added to the list above.
    return "?";
}

}  // namespace ui
