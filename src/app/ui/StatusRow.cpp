/*
 * Shows the newest notice of a StatusNotices on one label, styled by its level, with a button that
 * lists recent notices in a pop-up menu. The row takes the notices' single onChanged slot in its
 * constructor and empties it in its destructor, and it holds the notices by reference, so they
 * must outlive the row. Each change redraws from Recent().front(), not from the notice the
 * callback passes in.
 */
#include "app/ui/StatusRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace nv {
namespace {

// Dark text on light backgrounds and the reverse: each pair keeps a contrast of at least 4.5:1.
QString LevelStyle(NoticeLevel level) {
    // Info, and any level not listed, falls through to padding only, so the label keeps the
    // style's own colours.
    switch (level) {
        case NoticeLevel::Error:
            return QStringLiteral("background-color: #B00020; color: #FFFFFF; padding: 1px 6px;");
        case NoticeLevel::Warning:
            return QStringLiteral("background-color: #FFD54F; color: #1A1A1A; padding: 1px 6px;");
        case NoticeLevel::Info:
            break;
    }
    return QStringLiteral("padding: 1px 6px;");
}

}  // namespace

StatusRow::StatusRow(StatusNotices& notices, QWidget* parent) : QWidget(parent), notices_(notices) {
    setObjectName(QStringLiteral("StatusRow"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    line_ = new QLabel(this);
    line_->setObjectName(QStringLiteral("StatusRowText"));
    line_->setTextFormat(Qt::PlainText);
    line_->setFocusPolicy(Qt::NoFocus);
    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("StatusRowRecent"));
    more_->setText(tr("Recent"));
    more_->setToolTip(tr("The recent notices, latest first"));
    more_->setFocusPolicy(Qt::NoFocus);
    // Stays disabled until Show runs for a first notice, so an empty list is never offered.
    more_->setEnabled(false);
    layout->addWidget(line_, 1);
    layout->addWidget(more_);
    connect(more_, &QToolButton::clicked, this, [this] { ShowRecent(); });
    // Replaces whatever callback was set before; the notice argument is ignored and the newest
    // entry is read instead.
    notices_.onChanged = [this](const StatusNotice&) {
        if (!notices_.Recent().empty()) Show(notices_.Recent().front());
    };
    // Notices already held before the row was made are shown at once.
    if (!notices_.Recent().empty()) Show(notices_.Recent().front());
}

StatusRow::~StatusRow() {
    // Cleared so that later notices do not call into a destroyed row.
    notices_.onChanged = nullptr;
}

QString StatusRow::Text() const {
    return line_->text();
}

void StatusRow::Show(const StatusNotice& latest) {
    line_->setText(StatusNotices::RowText(latest));
    line_->setStyleSheet(LevelStyle(latest.level));
    more_->setEnabled(true);
}

void StatusRow::ShowRecent() {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("StatusRowRecentList"));
    int shown = 0;
    for (const StatusNotice& n : notices_.Recent()) {
        // At most 20 entries are listed: the 21st notice ends the loop.
        if (++shown > 20) break;
        // The entries are there to be read: a greyed-out (disabled) entry would not read, so they
        // stay enabled and choosing one only closes the list.
        menu.addAction(LevelIcon(n.level), QStringLiteral("[%1] %2").arg(n.kind, StatusNotices::RowText(n)));
    }
    // Opens just below the button's left corner.
    menu.exec(more_->mapToGlobal(QPoint(0, more_->height())));
}

QIcon StatusRow::LevelIcon(NoticeLevel level) const {
    switch (level) {
        case NoticeLevel::Error:
            return style()->standardIcon(QStyle::SP_MessageBoxCritical);
        case NoticeLevel::Warning:
            return style()->standardIcon(QStyle::SP_MessageBoxWarning);
        case NoticeLevel::Info:
            break;
    }
    return style()->standardIcon(QStyle::SP_MessageBoxInformation);
}

}  // namespace nv
