#pragma once

// The file list's rows as the rooms that read and fill them see them: the conversion run, the
// list's editing and filling, and the samples. Rows are numbered from 1.

#include <string>
#include <string_view>

namespace padwright {

struct FileListRows
{
    virtual ~FileListRows() = default;

    virtual int rowCount() = 0;
    // REQUIRES: 1 <= row <= rowCount().
    virtual std::string listRow(int row) = 0;
    // Appends one row holding exactly path, with no test of any kind.
    virtual void appendRow(std::string_view path) = 0;
};

} // namespace padwright
