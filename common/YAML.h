#pragma once

#include "common/Error.h"

#include <yaml-cpp/yaml.h>

#include <optional>
#include <string_view>

// Parses a YAML text into a tree. A parse error never escapes: the result is empty and the error
// record holds the parser's message, in the form "<name>:<line>:<column>: ERROR: [parse] <message>".
// With resolve set, aliases are resolved into the tree (the parser always resolves them).
std::optional<YAML::Node> ParseYAML(std::string_view text, std::string_view name, Error* error = nullptr,
                                    bool resolve = false);
