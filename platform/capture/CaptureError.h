#pragma once
// Errors of the camera layer, each with a description meant for people (it goes to the log as is),
// and a small value-or-error result type.

#include <string>
#include <utility>
#include <variant>

namespace platform::capture {

struct CaptureError {
    enum class Code {
        NoDevice,           // there is no camera
        AccessDenied,       // the user or the system refused access to the camera
        DeviceUnavailable,  // the camera is there but could not be opened (busy, unplugged)
        BadImage,           // an image file that cannot be read as a picture
        InvalidSetup,       // the session was put together in a way that cannot run
    };
    Code code;
    std::string localizedDescription;
};

CaptureError noDeviceError();
CaptureError accessDeniedError(const std::string& deviceName);
CaptureError deviceUnavailableError(const std::string& deviceName, const std::string& reason);

template <class T>
class Expected {
public:
    Expected(T value) : state_(std::move(value)) {}
    Expected(CaptureError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const CaptureError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, CaptureError> state_;
};

}  // namespace platform::capture
