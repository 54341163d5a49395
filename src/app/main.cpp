#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "CommandLine.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: norvane --export-csv SHOW.cue OUT.csv\n"
                 "  writes the cue list of SHOW.cue as CSV to OUT.csv\n");
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("norvane"));
    const QStringList args = QCoreApplication::arguments().mid(1);

    if (!args.isEmpty() && args.first() == QLatin1String("--export-csv")) {
        if (args.size() != 3) {
            PrintUsage();
            return 2;
        }
        return nv::ExportCsvCommand(args.at(1), args.at(2));
    }
    PrintUsage();
    return 2;
}
