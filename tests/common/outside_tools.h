#pragma once

#include <string>
#include <vector>

// Outside programs that the tests check the library against, found on PATH.

// A python3 that can import PIL (the first one on PATH that can), or empty.
const std::string& PythonWithPil();

// True when the program is on PATH.
bool HaveProgram(const std::string& name);

// Runs a command line through the shell; its exit status, stdout in *out when given.
int RunCommand(const std::string& command, std::string* out = nullptr);

// Single-quoted for the shell.
std::string ShellQuote(const std::string& text);
