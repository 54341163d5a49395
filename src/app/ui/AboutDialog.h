#pragma once
// "About Norvane": the product picture, the version, this machine's local address (for the web
// remote and the second machine), and Close.
#include <QDialog>

namespace nv {

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace nv
