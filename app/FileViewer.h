// Shows a file in the desktop's viewer for it, and tells when that could not be done.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QObject;

namespace tavrine {

// Starts the desktop's opener (xdg-open) on `path`, given as one argument, never through a
// shell. Returns why nothing started, or empty. When the opener starts but then fails,
// `failedLater` runs from the event loop with the reason (never after `context` is gone). The
// viewer is not the program's child for long: it outlives the program.
std::string startFileViewer(const QString& path, QObject* context,
                            std::function<void(const std::string&)> failedLater);

} // namespace tavrine
