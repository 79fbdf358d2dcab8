#pragma once

#include <string>
#include <vector>

#include "sandbox/Installation.h"

using Lines = std::vector<std::string>;

// A log file's entries without their time stamp and line end: "INFO - text".
Lines ReadLog(const fs::path& file);

// Sets up the log of the test program itself, below a folder whose name is not ASCII, and empties it.
class CTestLog {
public:
    CTestLog();

    const fs::path& File() const { return m_pathFile; }

    // The entries since the last call.
    Lines Take();

private:
    fs::path m_pathFile;
};
