#pragma once
// The two contents the atomic writer test and its child agree on: the old (0) and the new (1).
// Large enough that a write spans many system calls, and different in every block, so a mix of
// the two or a cut is never mistaken for either.
#include <QByteArray>

namespace nv::test {

inline QByteArray AtomicWriteContent(int which) {
    QByteArray bytes;
    const int blocks = which == 0 ? 300 : 257;  // different lengths: a cut shows as well as a mix
    for (int b = 0; b < blocks; ++b)
        bytes += QByteArray(4096, static_cast<char>('a' + (b + which * 7) % 26));
    return bytes;
}

}  // namespace nv::test
