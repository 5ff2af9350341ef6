#pragma once
// Where a data-aware control reports what went wrong; the window shows it to the
// user (errorSinkFor in widgets/formbinding.h makes one from the user talk).
// Without one the message goes to the log.

#include <QString>

#include <functional>

namespace mw {

using ErrorSink = std::function<void(const QString& message)>;

// Tells the message to the sink, or to the log without one.
inline void reportTo(const ErrorSink& sink, const QString& message)
{
    if (sink)
        sink(message);
    else
        qWarning("%s", qUtf8Printable(message));
}

} // namespace mw
