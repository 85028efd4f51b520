#pragma once
// A fresh private folder for a test under $TMPDIR (or /tmp when it is not
// set), so that test runs can be pointed at a disk of their own.

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tavro::test {

// Makes "<TMPDIR>/<prefix>-XXXXXX" and answers its path (empty on failure).
inline std::string makeTempFolder(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace tavro::test
