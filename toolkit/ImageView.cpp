/*
 * Holds either an image name or image bytes, emptying one when the other is set. loadImage()
 * numbers its requests, so only the latest result is used.
 */
#include "toolkit/ImageView.h"

#include "platform/Environment.h"
#include "platform/ImageLoader.h"
#include "platform/Log.h"

namespace ui {

void ImageView::setImageName(std::string name) {
    if (!imageData_.empty()) {
        imageData_.clear();
        changed(Property::ImageData);
    }
    assign(imageName_, std::move(name), Property::ImageName);
}

void ImageView::setImageData(std::vector<std::uint8_t> bytes) {
    if (!imageName_.empty()) {
        imageName_.clear();
        changed(Property::ImageName);
    }
    imageData_ = std::move(bytes);
    changed(Property::ImageData);
}

bool ImageView::loadImage(const std::string& address) {
    auto loader = platform::environment().imageLoader;
    if (!loader) {
        platform::log("no image loader for %@", {address});
        return false;
    }
    loading_ = address;
    const auto generation = ++generation_;
    // A weak reference, so a pending load does not keep the view alive.
    auto weak = std::weak_ptr<View>(shared_from_this());
    loader->load(address, [weak, generation, address](platform::ImageResult result) {
        auto self = std::static_pointer_cast<ImageView>(weak.lock());
        // If a second load starts before the first ends, the first returns with generation 1
        // against 2 and is dropped, leaving loading_ at the second address.
        if (!self || self->generation_ != generation) return;
        self->loading_.clear();
        if (!result.ok) {
            platform::log("image %@ not loaded: %@", {address, result.error});
            return;
        }
        self->setImageData(std::move(result.bytes));
    });
    return true;
}

}  // namespace ui
