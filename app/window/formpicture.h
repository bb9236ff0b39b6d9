#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;

namespace valdrix {

// What the two enlarged picture windows share: a picture at its natural
// size over a "Print" button that prints the window without the button.
class PictureForm : public QWidget {
    Q_OBJECT
public:
    // The opener's steps: show the window (its first showing loads it),
    // then caption, picture and size.
    void open(const QString& caption, const QImage& picture);

    // Picture1 gets a picture and takes its natural size, border included.
    void setPicture(const QImage& picture);
    // The window's size from Picture1's: its outer size as the picture's
    // plus 100 twips across and 800 twips down, larger only where the
    // window manager's frame leaves too little room for the picture and
    // the button.
    void fitToPicture();

    // The "Print" command.
    void printWindow();

protected:
    PictureForm() : QWidget(nullptr, Qt::Window) {}
    // Takes the controls made by the window description.
    void bind(QLabel* picture, QPushButton* button);
    // The picture of the analysis window that loading copies.
    virtual QImage analysisPicture() const = 0;

    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void setBackground(const QColor& colour);

    QLabel* m_picture = nullptr;
    QPushButton* m_button = nullptr;
    bool m_loaded = false;
};

} // namespace valdrix
