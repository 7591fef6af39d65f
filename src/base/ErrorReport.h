#pragma once

#include <string>
#include <string_view>

namespace padwright {

// Location texts of the window's procedures that carry an error trap (the conversion's and the
// folder scan's stand beside their code). Each ends in exactly one blank,
// which separates it from the "at line " that follows in the report.
// Shown in the error report and quoted by users in support requests: keep them as they are,
// whatever the procedures are called in the code.
namespace location {
inline constexpr std::string_view kStartUp = "in Padwright2021/08/31.Form1.Form_Load ";
inline constexpr std::string_view kAddFiles = "in Padwright2021/08/31.Form1.PushButton1_Click ";
inline constexpr std::string_view kStartConverting = "in Padwright2021/08/31.Form1.PushButton2_Click ";
inline constexpr std::string_view kAddFolder = "in Padwright2021/08/31.Form1.PushButton3_Click ";
inline constexpr std::string_view kClearFiles = "in Padwright2021/08/31.Form1.PushButton5_Click ";
inline constexpr std::string_view kLoadSamples = "in Padwright2021/08/31.Form1.PushButton6_Click ";
inline constexpr std::string_view kChooseOutputFolder = "in Padwright2021/08/31.Form1.PushButton7_Click ";
} // namespace location

inline constexpr std::string_view kApplicationErrorTitle = "Application Error";

// The report text: description, CR LF, location, "at line ", label, CR, CR, and the closing
// sentence that asks for a screenshot at supportEmail.
std::string ApplicationErrorText(std::string_view description,
                                 std::string_view location,
                                 int label,
                                 std::string_view supportEmail);

} // namespace padwright
