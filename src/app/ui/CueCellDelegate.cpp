#include "app/ui/CueCellDelegate.h"

#include <QPainter>

#include "app/ui/CueGridModel.h"
#include "app/ui/SchemeColours.h"
#include "app/ui/StatusPictures.h"

namespace nv {
namespace {

constexpr int kTextMargin = 3;  // left margin of the name column

}  // namespace

CueCellDelegate::CueCellDelegate(const StatusPictures* pictures, QObject* parent)
    : QStyledItemDelegate(parent), pictures_(pictures) {}

void CueCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const QRect r = option.rect;
    const int col = index.column();
    const QPalette& pal = option.palette;

    const bool standby = index.row() == standbyRow_ && standbyBackground_.isValid();
    const QVariant back = index.data(Qt::BackgroundRole);
    QColor background = back.isValid() ? back.value<QColor>() : listBackground_;
    // The line-number column looks like the fixed column of a grid: a button strip.
    if (!back.isValid() && col == kLineNumberColumn) background = pal.color(QPalette::Button);
    if (!background.isValid()) background = pal.color(QPalette::Base);
    // The colour strip keeps the cue's state (playing, ended); every other cell of the standby row
    // takes the standby colour.
    if (standby && col != 1) background = standbyBackground_;
    painter->fillRect(r, background);
    if (standby && col == 0) painter->fillRect(QRect(r.left(), r.top(), 4, r.height()), standbyBar_);

    const QVariant fore = index.data(Qt::ForegroundRole);
    QColor textColour = fore.isValid()
                            ? fore.value<QColor>()
                            : pal.color(col == kLineNumberColumn ? QPalette::ButtonText : QPalette::Text);
    if (standby) textColour = standbyText_;
    // Whatever colours a cue was given, its text stays legible.
    textColour = QColor::fromRgb(CellText(textColour.rgb(), background.rgb()));
    QString text = index.data(Qt::DisplayRole).toString();
    if (standby && col == kLineNumberColumn) text = QStringLiteral("\u25B6") + text;
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());

    painter->save();
    painter->setClipRect(r);
    QFont font = option.font;
    if (standby) font.setBold(true);
    painter->setFont(font);
    painter->setPen(textColour);

    const int pictureIndex = index.data(CueGridModel::PictureRole).toInt();
    const QPixmap picture = pictures_ && col == kStatusColumn ? pictures_->Picture(pictureIndex) : QPixmap();
    if (!picture.isNull()) {
        // Label and picture side by side, the pair centred in the cell.
        const int textWidth = text.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(text);
        const int gap = text.isEmpty() ? 0 : CueCellDelegate::kPictureGap;
        const int total = textWidth + gap + picture.width();
        const int left = r.left() + (r.width() - total) / 2;
        if (textWidth > 0)
            painter->drawText(QRect(left, r.top(), textWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              text);
        painter->drawPixmap(left + textWidth + gap, r.top() + (r.height() - picture.height()) / 2, picture);
    } else if (!text.isEmpty()) {
        QRect textRect = r;
        if (align & Qt::AlignLeft) textRect.adjust(kTextMargin, 0, 0, 0);
        painter->drawText(textRect, int(align) | Qt::TextSingleLine, text);
    }
    painter->restore();
}

}  // namespace nv
