/*
 * Covers its parent with a list of one folder's pictures and hands the chosen path to a callback.
 * The folder is read once, in the constructor, which builds a button with a thumbnail for each
 * file. A click on a row and a cancel both end in close(), which hides the panel, schedules its
 * deletion and calls the callback only when there is a path. A cancel is therefore silent to the
 * caller, and a panel that has closed is not shown again.
 */
#include "desktop/PicturePickerPanel.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/Accessibility.h"
#include "desktop/Fonts.h"
#include "desktop/PanelBar.h"

namespace desktop {

namespace {

constexpr int kThumb = 64;

// A small picture of the file, or a grey square for one that does not read as a picture.
QIcon thumbnailOf(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Set before reading so that the decoder delivers the small size. A 4000 × 3000 picture
    // becomes 64 × 48 and is drawn 8 pixels down in the tile; a smaller one is scaled up.
    if (size.isValid()) reader.setScaledSize(size.scaled(kThumb, kThumb, Qt::KeepAspectRatio));
    QImage image = reader.read();
    QPixmap tile(kThumb, kThumb);
    tile.fill(QColor(0xEE, 0xEE, 0xEE));
    if (!image.isNull()) {
        QPainter p(&tile);
        p.drawImage((kThumb - image.width()) / 2, (kThumb - image.height()) / 2, image);
    }
    return QIcon(tile);
}

}  // namespace

QList<QFileInfo> PicturePickerPanel::picturesIn(const QString& folder) {
    // QDir matches these without regard to case, so "PHOTO.JPG" is listed too.
    const QStringList patterns = {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.pgm", "*.ppm"};
    QList<QFileInfo> files = QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Readable, QDir::NoSort);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified()) return a.lastModified() > b.lastModified();
        // Files with the same time are ordered by name, so the list does not depend on the order
        // the folder gives them in.
        return a.fileName() < b.fileName();
    });
    // Cut after sorting, so the oldest pictures are the ones left out.
    if (files.size() > kMaxPictures) files.resize(kMaxPictures);
    return files;
}

PicturePickerPanel::PicturePickerPanel(const QString& folder, std::function<void(const QString&)> chosen,
                                       QWidget* parent)
    : QWidget(parent), chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("picturePicker"));
    // Must come before addPanelBar, which reads the panel's width to place the title and the
    // button. The parent cannot be null.
    setGeometry(parent->rect());
    new ModalKeyboard(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* cancel = addPanelBar(this, column, QStringLiteral("Chọn ảnh mã QR"), QStringLiteral("pictureCancel"));
    connect(cancel, &QPushButton::clicked, this, &PicturePickerPanel::cancel);

    auto* where = new QLabel(QStringLiteral("Thư mục: %1").arg(QDir(folder).dirName()), this);
    where->setObjectName(QStringLiteral("pictureFolder"));
    where->setFont(toQFont(ui::Font::system(13)));
    where->setStyleSheet(QStringLiteral("color: #616161; background: #F5F5F5; padding: 8px 16px;"));
    where->setToolTip(QDir::toNativeSeparators(folder));
    column->addWidget(where);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);  // Qt's menu is English
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setStyleSheet(QStringLiteral("background: white;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QList<QFileInfo> pictures = picturesIn(folder);
    if (pictures.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Không có ảnh nào trong thư mục này."), list);
        none->setObjectName(QStringLiteral("pictureNone"));
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        none->setStyleSheet(QStringLiteral("color: #757575; padding: 40px;"));
        rows->addWidget(none);
    }
    const QString rowStyle = QStringLiteral(
        "QPushButton { text-align: left; padding: 6px 12px; border: none; border-bottom: 1px solid #E0E0E0;"
        " background: white; color: #212121; }"
        "QPushButton:pressed { background: #E0F2F1; }"
        "QPushButton:focus { border: 2px solid #00695C; border-radius: 8px; }");
    for (const QFileInfo& file : pictures) {
        const QString when = QLocale(QLocale::Vietnamese).toString(file.lastModified(), QStringLiteral("HH:mm dd/MM/yyyy"));
        auto* b = new QPushButton(thumbnailOf(file.filePath()), QStringLiteral("%1\n%2").arg(file.fileName(), when), list);
        b->setObjectName(QStringLiteral("picture_%1").arg(file.fileName()));
        b->setAccessibleName(QStringLiteral("%1, %2").arg(file.fileName(), when));
        b->setIconSize(QSize(kThumb, kThumb));
        b->setMinimumHeight(kThumb + 12);
        b->setFont(toQFont(ui::Font::system(15)));
        b->setStyleSheet(rowStyle);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        // The path is captured by value, as `file` is gone by the time of the click.
        connect(b, &QPushButton::clicked, this, [this, path = file.filePath()] { close(path); });
        rows->addWidget(b);
        if (!firstRow_) firstRow_ = b;
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll);
    // The row the keyboard is on stays in view.
    connect(qApp, &QApplication::focusChanged, scroll, [scroll, list](QWidget*, QWidget* now) {
        // The signal covers the whole application, and `now` is null when the focus leaves it,
        // hence both tests. With `scroll` as the context, the connection ends with the scroll
        // area.
        if (now && list->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
    });
}

// In a folder without pictures there is no first row, and the focus stays where it was.
void PicturePickerPanel::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The newest picture first rather than "Hủy" (the modal keyboard took the top button).
    if (firstRow_) firstRow_->setFocus(Qt::PopupFocusReason);
}

void PicturePickerPanel::cancel() { close(QString()); }

void PicturePickerPanel::close(const QString& chosen) {
    // A hidden panel has already given its answer; a second click before the deletion must not
    // call the callback again.
    if (!isVisible()) return;
    hide();  // the keyboard goes back to where it was
    // Runs inside a click handler of one of the panel's own buttons, and `chosen` may refer to
    // that row's captured path. Both must last until the callback returns, so the deletion is left
    // to the event loop.
    deleteLater();
    if (!chosen.isEmpty() && chosen_) chosen_(chosen);
}

void PicturePickerPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Without this fill, the screen behind would show through wherever the children paint nothing.
    p.fillRect(rect(), Qt::white);
}

}  // namespace desktop
