#pragma once
// An image: either a named image resource (resources/images/NAME.svg or .png, found by the front
// end) or bytes (PNG, JPEG, ...) loaded from an address through platform::ImageLoader.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/View.h"

namespace ui {

class ImageView : public View {
public:
    static constexpr const char* kClassName = "ImageView";
    using View::View;
    ViewKind kind() const override { return ViewKind::ImageView; }

    const std::string& imageName() const { return imageName_; }
    // Setting a name drops loaded bytes, and the other way round: the last one set is shown.
    void setImageName(std::string name);
    const std::vector<std::uint8_t>& imageData() const { return imageData_; }
    void setImageData(std::vector<std::uint8_t> bytes);
    bool hasImage() const { return !imageName_.empty() || !imageData_.empty(); }

    // Loads the picture at `address` in the background and shows it when it arrives; the current
    // image stays until then (no placeholder) and also on failure. A later call wins over an
    // earlier one still under way. False when the device has no image loader.
    bool loadImage(const std::string& address);
    const std::string& loadingAddress() const { return loading_; }

private:
    std::string imageName_;
    std::vector<std::uint8_t> imageData_;
    std::string loading_;
    std::uint64_t generation_ = 0;
};

}  // namespace ui
