#include "support/FileCopy.h"

#include <QFile>
#include <filesystem>
#include <system_error>
#include <vector>

namespace nv {
namespace {

constexpr qint64 kBlockSize = 1 << 20;

bool SameFile(const QString& a, const QString& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                                  QFile::encodeName(b).toStdString(), ec);
    return !ec && same;
}

}  // namespace

bool CopyFileStream(const QString& src, const QString& dst) {
    if (SameFile(src, dst)) return false;
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QFile out(dst);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;

    std::vector<char> block(kBlockSize);
    bool ok = true;
    while (ok) {
        const qint64 n = in.read(block.data(), kBlockSize);
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.write(block.data(), n) == n;
    }
    ok = ok && out.flush();
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (!ok) out.remove();
    return ok;
}

}  // namespace nv
