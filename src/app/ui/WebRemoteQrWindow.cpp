/*
 * Shows an address as a QR code. QrImage encodes the text's UTF-8 bytes with libqrencode into an
 * image of one pixel per module inside a white quiet zone. CodeArea paints that image stretched
 * across its square. The dialog stacks the code, the selectable address and a Close button, and
 * deletes itself when closed.
 */
#include "app/ui/WebRemoteQrWindow.h"

#include <qrencode.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace nv {
namespace {

constexpr int kQuietZone = 4;
constexpr int kAreaSide = 241;

}  // namespace

class WebRemoteQrWindow::CodeArea : public QWidget {
  public:
    CodeArea(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setFixedSize(kAreaSide, kAreaSide);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (image_.isNull()) return;
        // Both sides are 241, so the factor is 241 over the image width: a 21-module code with its
        // quiet zone is 29 pixels wide, giving about 8.3.
        const double factor =
            width() < height() ? double(width()) / image_.width() : double(height()) / image_.height();
        const int side = static_cast<int>(image_.width() * factor);
        // Scaled without smoothing: the modules stay sharp squares.
        p.drawImage(QRect(0, 0, side, side), image_);
    }

  private:
    QImage image_;
};

QImage WebRemoteQrWindow::QrImage(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest version that fits, and the last argument
    // keeps letters case-sensitive.
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return QImage();
    const int modules = code->width;
    const int side = modules + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                image.setPixel(x + kQuietZone, y + kQuietZone, qRgb(0, 0, 0));
    QRcode_free(code);
    return image;
}

WebRemoteQrWindow::WebRemoteQrWindow(const QString& address, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Web remote QR"));
    setObjectName(QStringLiteral("WebRemoteQR"));
    // The indicator creates the window with new and keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CodeArea(QrImage(address), this), 0, Qt::AlignHCenter);
    auto* label = new QLabel(address, this);
    label->setObjectName(QStringLiteral("AddressLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace nv
