#pragma once
// What a controller shows in the tab bar.

#include <string>

#include "toolkit/Geometry.h"
#include "toolkit/Observable.h"

namespace ui {

class TabBarItem : public Observable {
public:
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { assign(title_, std::move(t), Property::Title); }
    const std::string& image() const { return image_; }
    void setImage(std::string name) { assign(image_, std::move(name), Property::Image); }
    const std::string& selectedImage() const { return selectedImage_; }
    void setSelectedImage(std::string name) { assign(selectedImage_, std::move(name), Property::Image); }
    const EdgeInsets& imageInsets() const { return imageInsets_; }
    void setImageInsets(const EdgeInsets& i) { assign(imageInsets_, i, Property::ImageInsets); }
    // Moves the title; a large vertical offset puts it out of the bar (tabs with images only).
    const Offset& titlePositionAdjustment() const { return titleOffset_; }
    void setTitlePositionAdjustment(const Offset& o) { assign(titleOffset_, o, Property::TitleOffset); }

private:
    std::string title_, image_, selectedImage_;
    EdgeInsets imageInsets_;
    Offset titleOffset_;
};

}  // namespace ui
