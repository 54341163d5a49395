#pragma once
// Threads: any thread.
#include <QByteArray>
#include <QList>

namespace nv {

// Splits 8-bit text at every `ch`. Empty pieces between separators are kept, the piece after the
// last separator is included, but a text ending in the separator gives no empty last piece (so
// empty text gives no pieces).
QList<QByteArray> SplitAnsi(const QByteArray& text, char ch);

}  // namespace nv
