/*
 * Builds the frameless About box: the drawn picture, the version, this machine's local address and
 * a Close button, stacked and centred.
 */
#include "app/ui/AboutDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/LocalAddress.h"
#include "app/ui/BrandPicture.h"

namespace nv {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    setWindowTitle(QStringLiteral("About Norvane"));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    // Drawn at the window's device pixel ratio so the picture stays sharp on high-density screens.
    picture->setPixmap(BrandPicture(devicePixelRatioF()));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* version = new QLabel(VersionText(), this);
    version->setObjectName(QStringLiteral("RxLabel3"));
    layout->addWidget(version, 0, Qt::AlignHCenter);
    auto* ip = new QLabel(LocalIPAddress(), this);
    ip->setObjectName(QStringLiteral("localIP"));
    layout->addWidget(ip, 0, Qt::AlignHCenter);
    auto* close = new QPushButton(tr("Close"), this);
    // Close accepts the dialog; it is the only button.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
}

}  // namespace nv
