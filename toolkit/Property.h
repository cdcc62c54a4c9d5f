#pragma once
// Names of the observable properties of the ui model. Observers are told which property changed
// and read the new value from the object, so a front end can render generically by kind.

namespace ui {

enum class Property {
    // View
    Frame, Hidden, Alpha, BackgroundColor, BackgroundImage, CornerRadius, BorderWidth, BorderColor,
    ClipsToBounds, ContentMode, Rotation, UserInteraction, Subviews, Tag, ObjectName, TapHandler,
    // Text (labels, fields, toasts, overlays)
    Text, TextColor, Font, Alignment, NumberOfLines,
    // Controls
    Enabled, Selected, Highlighted, Title, TitleColor, Image, ImageInsets, TitleOffset,
    Placeholder, SecureEntry, RightView, RightViewMode, KeyboardType, FirstResponder,
    // Images and scrolling
    ImageName, ImageData, ContentSize, ContentOffset, KeyboardAvoiding,
    // Tables and pickers
    Rows, Selection, Components,
    // Layout constraints
    Constant,
    // Bars and bar items
    BarTintColor, TintColor, TitleTextColor, Translucent, ShadowImage, BarBackgroundImage,
    ItemPositioning, ItemWidth, SelectedIndex, Items, TitleView, LeftBarButtonItem, RightBarButtonItem,
    // Alerts
    Message, Buttons,
    // Controllers and the window
    RootViewController, ViewControllers, PresentedViewController, View,
};

const char* propertyName(Property p);

}  // namespace ui
