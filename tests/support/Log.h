#pragma once

#include <string>
#include <vector>

#include "sandbox/Installation.h"

using Lines = std::vector<std::string>;

// A log file's entries without their time stamp and line end: "INFO - text".
Lines ReadLog(const fs::path& file);

// The entries from `offset` on, which then moves to the file's end.
Lines ReadLogFrom(const fs::path& file, size_t& offset);

// Sets up the log of the test program itself, below a folder whose name is not ASCII, and reads what is
// logged from then on. The file has room for a test before it rolls over.
class CTestLog {
public:
    CTestLog();

    const fs::path& File() const { return m_pathFile; }

    // The entries since the last call.
    Lines Take() { return ReadLogFrom(m_pathFile, m_nOffset); }

private:
    fs::path m_pathFile;
    size_t m_nOffset = 0;
};
