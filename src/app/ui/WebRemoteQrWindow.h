#pragma once
// "Web remote QR": the web remote page's address as a QR code for a phone's camera, with the
// address below it and a Close button. The code is drawn one pixel per module with a quiet zone
// of four modules, then scaled by whole pixels into the 241 x 241 drawing area.
//
// Threads: main thread only.
#include <QDialog>
#include <QImage>
#include <QString>

namespace nv {

class WebRemoteQrWindow : public QDialog {
  public:
    WebRemoteQrWindow(const QString& address, QWidget* parent);

    // The code's picture: one pixel per module plus the quiet zone, black on white. Null when
    // the text cannot be encoded.
    static QImage QrImage(const QString& text);

  private:
    class CodeArea;
};

}  // namespace nv
