#include "conversion/Status.h"

#include <cstring>

namespace padwright {

Status Status::fromErrno(std::string_view what, std::string_view path, int error)
{
    std::string message(what);
    message += " '";
    message += path;
    message += "': ";
    message += std::strerror(error);
    return Status(std::move(message));
}

} // namespace padwright
