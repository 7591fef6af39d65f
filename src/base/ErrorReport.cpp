/*
 * Builds the application error report text by joining description, location, "at line " with the
 * label, and the screenshot request. A line break separates the description from the location, and
 * two carriage returns come before the request.
 */
#include "base/ErrorReport.h"

namespace padwright {

std::string ApplicationErrorText(std::string_view description,
                                 std::string_view location,
                                 int label,
                                 std::string_view supportEmail)
{
    std::string text;
    text += description;
    text += "\r\n";
    text += location;
    text += "at line ";
    text += std::to_string(label);
    text += "\r\r";
    text += "Please email screenshot of this message to ";
    text += supportEmail;
    return text;
}

} // namespace padwright
