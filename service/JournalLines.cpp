/*
 * Carries a one-shot error flag in the stream itself: errorLine sets a slot from xalloc, and
 * takeErrorMark reads it and resets it.
 */
#include "service/JournalLines.h"

namespace tavrine {
namespace {

int errorMarkIndex() {
    static const int index = std::ios_base::xalloc();
    return index;
}

} // namespace

std::ostream& errorLine(std::ostream& stream) {
    stream.iword(errorMarkIndex()) = 1;
    return stream;
}

bool takeErrorMark(std::ios_base& stream) {
    long& mark = stream.iword(errorMarkIndex());
    const bool marked = mark != 0;
    mark = 0;
    return marked;
}

} // namespace tavrine
