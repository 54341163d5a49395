// The file choosers' filters as the dialog takes them: the show's "caption|patterns" pairs, with
// "*.*" meaning every file (a dialog on Linux would otherwise hide files without a dot).
#include <gtest/gtest.h>

#include "app/ui/WidgetOperator.h"

namespace {

TEST(WidgetOperatorTest, FilterPairsBecomeDialogFilters) {
    struct Case {
        const char* pairs;
        const char* dialog;
    } const cases[] = {
        {"Cue Files (*.cue)|*.CUE|All Files|*.*", "Cue Files (*.CUE);;All Files (*)"},
        {"Sound Files|*.WAV;*.MP3", "Sound Files (*.WAV *.MP3)"},
        {"CSV files|*.csv|All files|*.*", "CSV files (*.csv);;All files (*)"},
        {"", ""},
        {"Odd|", "Odd ()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nv::WidgetOperator::DialogFilter(QString::fromLatin1(c.pairs)),
                  QString::fromLatin1(c.dialog))
            << c.pairs;
}

}  // namespace
