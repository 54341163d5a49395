/*
 * Copies a file block by block into an AtomicFileWriter, which replaces the target only on Commit.
 */
#include "support/FileCopy.h"

#include <QFile>
#include <filesystem>
#include <system_error>
#include <vector>

#include "support/AtomicFileWriter.h"

namespace nv {
namespace {

constexpr qint64 kBlockSize = 1 << 20;

// When either path cannot be checked, for example because dst does not exist yet, the error makes
// the two count as different files.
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
    AtomicFileWriter out(dst);
    if (!out.Open()) return false;

    std::vector<char> block(kBlockSize);
    bool ok = true;
    while (ok) {
        const qint64 n = in.read(block.data(), kBlockSize);
        // A read error ends the loop with false; a read of 0 is a clean end of file.
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.Write(block.data(), n);
    }
    return ok && out.Commit();
}

}  // namespace nv
