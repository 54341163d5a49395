#pragma once
// Shared texts for small numbers and single characters. A show's table holds hundreds of
// thousands of cells like "0", "80" or "-1"; handing out copies of one shared string (a reference
// count, no allocation) keeps loading a large show fast.
//
// Threads: safe from any thread (the tables are built once, copies only touch reference counts).
#include <QString>

namespace nv {

// Decimal text of v, shared for -1000..1000.
QString NumberText(long long v);

// The one-character string of a Latin-1 character, shared.
QString CharText(unsigned char c);

}  // namespace nv
