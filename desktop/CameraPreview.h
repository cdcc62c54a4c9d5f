#pragma once
// What a view that hosts a camera preview shows: the capture session's latest frame, fitted as
// the preview layer says, with a guide for where to hold the code, and a button to scan a
// picture from a file (machines without a camera, or a code received as an image).

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace platform::capture {
class PreviewLayer;
}

class QPushButton;

namespace desktop {

class CameraPreview : public QWidget {
    Q_OBJECT

public:
    CameraPreview(std::string hostViewId, std::function<void(QWidget*)> pickImage, QWidget* parent);
    ~CameraPreview() override;

    // Follows the layer now attached to the host view (a new scanning run brings a new one).
    void rebind();
    bool hasLayer() const { return static_cast<bool>(layer_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void unbind();

    std::string hostViewId_;
    std::shared_ptr<platform::capture::PreviewLayer> layer_;
    int observer_ = 0;
    QPointer<QPushButton> pick_;
};

}  // namespace desktop
