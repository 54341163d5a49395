// Which requests reach which file of the page's folder; nothing outside it is ever served.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TempDir.h"
#include "velmori/PageFiles.h"

namespace velmori {
namespace {

// The tree gives every escape in the table something real to reach: a hidden file inside the page
// folder, secret.txt one level above it, a symbolic link to that file and a symbolic link to the
// folder above.
TEST(PageFiles, OnlyFilesOfThePageFolderAreFound) {
    nv::test::TempDir dir;
    QDir(dir.path()).mkpath("page/img");
    dir.write("page/index.html", "<html>");
    dir.write("page/remote.js", "js");
    dir.write("page/img/a b.svg", "svg");
    dir.write("page/.hidden", "no");
    dir.write("secret.txt", "secret");
    QFile::link(dir.file("secret.txt"), dir.file("page/link.txt"));
    QFile::link(dir.path(), dir.file("page/up"));
    // Every target below is resolved against this page folder, not against the temporary folder
    // that holds it.
    const QString root = dir.file("page");

    using V = PageFile::Verdict;
    // For a Found case, file is the expected file relative to root; for the other verdicts it
    // stays empty and is not checked.
    struct Case {
        const char* target;
        V verdict;
        const char* file;
    } const cases[] = {
        {"/", V::Found, "index.html"},
        {"/?key=abc", V::Found, "index.html"},
        {"/remote.js", V::Found, "remote.js"},
        {"/remote.js#x", V::Found, "remote.js"},
        {"/img/a%20b.svg", V::Found, "img/a b.svg"},
        {"//remote.js", V::Found, "remote.js"},
        {"/img/", V::NotFound, ""},
        {"/img", V::NotFound, ""},
        {"/missing.html", V::NotFound, ""},
        {"/../secret.txt", V::Forbidden, ""},
        {"/img/../../secret.txt", V::Forbidden, ""},
        {"/%2e%2e/secret.txt", V::Forbidden, ""},
        {"/%2E%2E%2Fsecret.txt", V::Forbidden, ""},
        {"/..%5csecret.txt", V::Forbidden, ""},
        {"/.hidden", V::Forbidden, ""},
        {"/remote.js%00.html", V::Forbidden, ""},
        {"/%ff%fe", V::Forbidden, ""},
        {"/link.txt", V::Forbidden, ""},
        {"/up/secret.txt", V::Forbidden, ""},
        {"remote.js", V::Forbidden, ""},
    };
    for (const Case& c : cases) {
        const PageFile f = ResolvePageFile(root, c.target);
        EXPECT_EQ(f.verdict, c.verdict) << c.target;
        // The expected path is canonical, so the resolver must return the real path with links
        // resolved, even when the temporary folder itself lies behind a link.
        if (c.verdict == V::Found)
            EXPECT_EQ(f.path, QFileInfo(root + "/" + c.file).canonicalFilePath()) << c.target;
    }
    // A page folder that does not exist gives NotFound for "/", not Forbidden.
    EXPECT_EQ(ResolvePageFile(dir.file("nowhere"), "/").verdict, V::NotFound);
}

// The type depends only on the extension, matched without regard to case ("remote.JS"); an unknown
// extension gets application/octet-stream.
TEST(PageFiles, ContentTypesByName) {
    EXPECT_EQ(ContentTypeOf("a/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(ContentTypeOf("remote.JS"), "text/javascript; charset=utf-8");
    EXPECT_EQ(ContentTypeOf("remote.css"), "text/css; charset=utf-8");
    EXPECT_EQ(ContentTypeOf("x.exe"), "application/octet-stream");
}

}  // namespace
}  // namespace velmori
