/*
 * Builds the camera layer's errors, each a code with a finished sentence for people.
 */
#include "platform/capture/CaptureError.h"

namespace platform::capture {

CaptureError noDeviceError() {
    return {CaptureError::Code::NoDevice, "No camera is available on this device."};
}

CaptureError accessDeniedError(const std::string& deviceName) {
    return {CaptureError::Code::AccessDenied,
            "The application is not allowed to use the camera \"" + deviceName + "\"."};
}

CaptureError deviceUnavailableError(const std::string& deviceName, const std::string& reason) {
    std::string text = "The camera \"" + deviceName + "\" cannot be opened";
    // An empty reason leaves out the colon as well; with "busy" the text ends in "cannot be
    // opened: busy."
    if (!reason.empty()) text += ": " + reason;
    return {CaptureError::Code::DeviceUnavailable, text + "."};
}

}  // namespace platform::capture
