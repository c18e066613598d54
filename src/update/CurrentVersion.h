#pragma once

/** The running release: the text users see and the code the update server
    compares with a release's versionCode. */
namespace current_version
{
    inline constexpr const char* text = "1.0.20";
    inline constexpr int code = 10020;
} // namespace current_version
