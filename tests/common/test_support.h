#pragma once

#include "common/Console.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);

// Captures what the log hands to its callback sink while it lives.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        LogColour colour;
        std::string text;
    };

    explicit LogCapture(LogLevel level = LogLevel::Trace);
    ~LogCapture();
    std::vector<Line> lines() const;
    std::vector<std::string> texts() const;
    bool contains(const std::string& text) const;
};
