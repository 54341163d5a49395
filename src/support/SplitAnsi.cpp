/*
 * Wraps QByteArray::split, dropping the empty piece a final separator leaves.
 */
#include "support/SplitAnsi.h"

namespace nv {

QList<QByteArray> SplitAnsi(const QByteArray& text, char ch) {
    QList<QByteArray> pieces = text.split(ch);
    if (pieces.last().isEmpty()) pieces.removeLast();
    return pieces;
}

}  // namespace nv
