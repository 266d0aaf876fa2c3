#include "common/YAML.h"

#include <fmt/format.h>

#include <string>

namespace {

std::string Location(std::string_view name, const YAML::Mark& mark) {
    if (mark.is_null()) return fmt::format("{}: ", name);
    return fmt::format("{}:{}:{}: ", name, mark.line + 1, mark.column + 1);
}

} // namespace

std::optional<YAML::Node> ParseYAML(std::string_view text, std::string_view name, Error* error,
                                    bool resolve) {
    try {
        return YAML::Load(std::string(text));
    } catch (const YAML::ParserException& e) {
        const std::string where = Location(name, e.mark);
        Error::SetString(error, fmt::format("{}ERROR: [parse] {}\n{}(detected here)", where, e.msg, where));
    } catch (const YAML::Exception& e) {
        Error::SetString(error, fmt::format("{}ERROR: [basic] {}", Location(name, e.mark), e.msg));
    }
    return std::nullopt;
}
