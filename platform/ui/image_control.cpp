/*
 * Keeps the loaded picture at full size and shows a scaled copy of it, made anew whenever a file
 * name is set or the label changes its size.
 */
#include "platform/ui/image_control.h"

#include <QFileInfo>
#include <QImageReader>
#include <QResizeEvent>

namespace norvala::ui {

ImageControl::ImageControl(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(16, 16);
    // Ignored keeps the size of the scaled pixmap out of the layout; otherwise each picture would
    // ask for its own size and hold the label open.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void ImageControl::setFileName(const QString& path) {
    path_ = path;
    // Dropped first, so a path that is empty or cannot be read leaves no earlier picture standing.
    image_ = QPixmap();
    const QString trimmed = path.trimmed();
    if (!trimmed.isEmpty() && QFileInfo(trimmed).isFile()) {
        QImageReader reader(trimmed);
        reader.setAutoTransform(true);
        const QImage img = reader.read();
        if (!img.isNull()) image_ = QPixmap::fromImage(img);
    }
    rescale();
}

void ImageControl::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    rescale();
}

void ImageControl::rescale() {
    if (image_.isNull()) {
        clear();
        return;
    }
    // Scaled from the full picture, not from the copy shown, so repeated resizing loses no
    // sharpness.
    setPixmap(image_.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace norvala::ui
