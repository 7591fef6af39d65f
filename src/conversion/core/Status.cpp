/*
 * Builds failure Statuses in fixed message shapes: a system error with a quoted path, a refusal
 * that carries a Refused fault, and a changed-file error that carries no fault.
 */
#include "conversion/core/Status.h"

namespace padwright {

Status Status::fromError(std::string_view what, std::string_view path, const std::error_code& error)
{
    std::string message(what);
    message += " '";
    message += path;
    message += "': ";
    message += error.message();
    return Status(std::move(message));
}

Status Refused(std::string_view name, std::string why)
{
    Fault fault{Fault::Kind::Refused};
    fault.what = std::move(why);
    // fault.what is read after the reason is moved into it, so the message and the fault hold the
    // same text.
    return Status::dataFault("'" + std::string(name) + "' is not converted: " + fault.what, fault);
}

Status ChangedWhileConverting(std::string_view name)
{
    return Status::error("'" + std::string(name) +
                         "' changed while being converted: nothing is written for it");
}

} // namespace padwright
