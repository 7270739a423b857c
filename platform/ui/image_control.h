#pragma once
// The image control: shows the bitmap or JPEG file given by its path,
// scaled to fit while keeping its proportions. An empty or unreadable path
// shows no picture (and no message: a photograph that has gone missing is
// not an error of the program).
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace norvala::ui {

class ImageControl : public QLabel {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    // Loads path at once; the same path again is read again (the file may
    // have changed).
    void setFileName(const QString& path);
    const QString& fileName() const { return path_; }
    bool hasPicture() const { return !image_.isNull(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rescale();

    QString path_;
    QPixmap image_;
};

}  // namespace norvala::ui
