// The manual (docs/) as a reader's browser walks it: every link and picture resolves inside docs/
// (a theatre's machine is often offline, so nothing points outside), every picture is used, and
// the build puts the manual beside the program, where Help > Manual finds it, also in a copy of
// the program's folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

const QString kDocs = QStringLiteral(NV_SOURCE_DIR "/docs");

QString Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList Files(const QString& folder, const QStringList& patterns) {
    QStringList out;
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QFileInfo(it.next()).canonicalFilePath();
    out.sort();
    return out;
}

// The ids a page can be linked to, and those it holds twice.
QSet<QString> Anchors(const QString& html, QStringList* twice) {
    QSet<QString> ids;
    static const QRegularExpression id(QStringLiteral(R"re(\s(?:id|name)\s*=\s*"([^"]+)")re"));
    for (auto m = id.globalMatch(html); m.hasNext();) {
        const QString name = m.next().captured(1);
        if (ids.contains(name) && twice) *twice << name;
        ids.insert(name);
    }
    return ids;
}

TEST(Manual, EveryLinkAndPictureResolvesAndEveryPictureIsUsed) {
    const QStringList pages = Files(kDocs, {QStringLiteral("*.html")});
    ASSERT_FALSE(pages.isEmpty());
    ASSERT_TRUE(pages.contains(QFileInfo(kDocs + "/manual.html").canonicalFilePath()));
    QSet<QString> used;
    int links = 0;
    static const QRegularExpression target(QStringLiteral(R"re(\s(href|src)\s*=\s*"([^"]*)")re"));
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString html = Read(page);
        QStringList twice;
        const QSet<QString> own = Anchors(html, &twice);
        EXPECT_TRUE(twice.isEmpty()) << "ids used twice: " << twice.join(", ").toStdString();
        for (auto m = target.globalMatch(html); m.hasNext();) {
            const auto match = m.next();
            const QString link = match.captured(2);
            SCOPED_TRACE(link.toStdString());
            ++links;
            const QUrl url(link);
            ASSERT_TRUE(url.isRelative() && url.host().isEmpty()) << "the manual must work offline";
            ASSERT_FALSE(link.isEmpty());
            const QString path = QUrl::fromPercentEncoding(url.path().toUtf8());
            const QString fragment = url.fragment();
            QString file = page;
            if (!path.isEmpty()) {
                file = QFileInfo(QFileInfo(page).absoluteDir(), path).canonicalFilePath();
                ASSERT_FALSE(file.isEmpty()) << "no such file";
                EXPECT_TRUE(file.startsWith(QFileInfo(kDocs).canonicalFilePath() + '/')) << "outside docs/";
                EXPECT_GT(QFileInfo(file).size(), 0);
                used.insert(file);
            }
            if (!fragment.isEmpty()) {
                const QSet<QString> ids = file == page ? own : Anchors(Read(file), nullptr);
                EXPECT_TRUE(ids.contains(fragment)) << "no such place in " << file.toStdString();
            }
            if (match.captured(1) == QLatin1String("src") && path.endsWith(QLatin1String(".png"))) {
                QFile picture(file);
                ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
                EXPECT_EQ(picture.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8)) << "not a PNG picture";
            }
        }
    }
    EXPECT_GT(links, 0);
    for (const QString& picture : Files(kDocs, {"*.png", "*.jpg", "*.svg"}))
        EXPECT_TRUE(used.contains(picture)) << picture.toStdString() << " is not shown anywhere";
}

TEST(Manual, TheBuildPutsItBesideTheProgram) {
    // Help > Manual looks in docs/ beside the program, so a copy of the program's folder keeps it.
    for (const QString& source : Files(kDocs, {"*"})) {
        const QString relative = QDir(kDocs).relativeFilePath(source);
        SCOPED_TRACE(relative.toStdString());
        QFile built(QStringLiteral(NV_PROGRAM_DIR "/docs/") + relative);
        QFile original(source);
        ASSERT_TRUE(built.open(QIODevice::ReadOnly));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_TRUE(built.readAll() == original.readAll()) << "the copy beside the program is stale";
    }
}

}  // namespace
