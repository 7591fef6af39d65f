/*
 * Builds failed Statuses from a system error number, and for a source that changed while it was
 * being converted.
 */
#include "conversion/Status.h"

#include <cstring>

namespace padwright {

Status Status::fromErrno(std::string_view what, std::string_view path, int error)
{
    std::string message(what);
    message += " '";
    message += path;
    message += "': ";
    // strerror gives the system's text for error, so "open" and "a.txt" become "open 'a.txt': "
    // followed by that text.
    message += std::strerror(error);
    return Status(std::move(message));
}

Status ChangedWhileConverting(std::string_view name)
{
    return Status::error("'" + std::string(name) +
                         "' changed while being converted: nothing is written for it");
}

} // namespace padwright
