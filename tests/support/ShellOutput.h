#pragma once
// What a shell command prints, byte for byte (no trailing newline removed); fails the running
// test when the command cannot be started or exits with an error.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace ymrtest {

inline std::string ShellOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << command;
        return out;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

} // namespace ymrtest
