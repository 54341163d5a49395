// Child process of the atomic writer test: replaces the file named by argv[1] over and over, in
// turn with the contents the test expects (see AtomicWriteContent), until it is killed. After the
// first replacement it writes one line to its standard output, so the test knows writes are
// under way before it starts shooting.
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdio>

#include "AtomicWriteContent.h"
#include "support/AtomicFileWriter.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray contents[] = {nv::test::AtomicWriteContent(1), nv::test::AtomicWriteContent(0)};
    for (unsigned long n = 0;; ++n) {
        if (!nv::AtomicFileWriter::WriteFile(path, contents[n % 2])) return 1;
        if (n == 0) {
            (void)!::write(STDOUT_FILENO, "ready\n", 6);
        }
    }
}
