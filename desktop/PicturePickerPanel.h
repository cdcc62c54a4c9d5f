#pragma once
// The QR picture picker on screen, in place of a desktop file dialog: the pictures of one folder
// as a list of thumbnails with their names and times, newest first, over the whole phone screen.
// A tap (or Enter) on one chooses it, "Hủy" (or Escape) closes the list; the keyboard stays in
// the list while it is open (ModalKeyboard). The panel deletes itself once closed.

#include <QFileInfo>
#include <QList>
#include <QWidget>

#include <functional>

namespace desktop {

class PicturePickerPanel : public QWidget {
    Q_OBJECT

public:
    // At most this many of the newest pictures are listed.
    static constexpr int kMaxPictures = 200;

    PicturePickerPanel(const QString& folder, std::function<void(const QString& path)> chosen, QWidget* parent);
    // Closes without a choice.
    void cancel();
    // The picture files of `folder`, newest first (by modification time, then name).
    static QList<QFileInfo> picturesIn(const QString& folder);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void close(const QString& chosen);

    std::function<void(const QString&)> chosen_;
    QWidget* firstRow_ = nullptr;
};

}  // namespace desktop
