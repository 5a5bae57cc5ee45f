/*
 * Each member passes this object to Console, whose single lock guards both the capture list and
 * the lines.
 */
#include "platform/consolecapture.h"

#include "platform/console.h"

namespace tarvel {

ConsoleCapture::ConsoleCapture() {
    Console::attach(this);
}

ConsoleCapture::~ConsoleCapture() {
    Console::detach(this);
}

QStringList ConsoleCapture::lines() const {
    return Console::linesOf(this);
}

void ConsoleCapture::clear() {
    Console::clear(this);
}

} // namespace tarvel
