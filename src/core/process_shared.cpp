#include "core/process_shared.h"

#include <algorithm>
#include <string_view>

#include "core/errors.h"

namespace korva::core {

namespace {

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The name part of a "NAME=value" entry. A leading "=" belongs to the name: Windows keeps its
// per-drive working directories as "=C:=C:\\dir".
std::string_view entry_name(std::string_view entry) {
    std::size_t equals = entry.find('=', 1);
    return equals == std::string_view::npos ? entry : entry.substr(0, equals);
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b, bool ignore_case) {
    if (!ignore_case) return a == b;
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

// Appends one argument so the C runtime's splitter gives it back unchanged: quotes only when
// needed, and backslashes doubled only where they precede a quote.
void append_quoted(std::string& line, std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            line.append(backslashes * 2 + 1, '\\');
        } else {
            line.append(backslashes, '\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

}  // namespace

void validate_process_request(const std::vector<std::string>& args, const ProcessOptions& options) {
    if (args.empty() || args.front().empty()) throw ValueError("No program to start");
    for (const std::string& arg : args) {
        if (has_nul(arg)) throw ValueError("A process argument contains a NUL character");
    }
    if (options.output == Output::file && options.output_file.empty())
        throw ValueError("No file given for the process output");
    auto check_name = [](const std::string& name) {
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name))
            throw ValueError("Invalid environment variable name: " + name);
    };
    for (const auto& [name, value] : options.environment) {
        check_name(name);
        if (has_nul(value)) throw ValueError("Environment variable " + name + " contains a NUL character");
    }
    for (const std::string& name : options.remove_environment) check_name(name);
}

std::string windows_command_line(const std::vector<std::string>& args) {
    if (args.empty()) throw ValueError("No program to start");
    const std::string& program = args.front();
    if (program.find('"') != std::string::npos) throw ValueError("Program path contains a double quote: " + program);
    std::string line;
    if (program.empty() || program.find_first_of(" \t") != std::string::npos) {
        line = '"' + program + '"';
    } else {
        line = program;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        line += ' ';
        append_quoted(line, args[i]);
    }
    return line;
}

std::vector<std::string> child_environment(const std::vector<std::string>& current, const ProcessOptions& options,
                                           bool names_ignore_case) {
    std::vector<std::string> entries;
    if (!options.clear_environment) entries = current;
    auto matches = [&](std::string_view name) {
        return [&, name](const std::string& entry) { return same_name(entry_name(entry), name, names_ignore_case); };
    };
    for (const auto& [name, value] : options.environment) {
        std::erase_if(entries, matches(name));
        entries.push_back(name + "=" + value);
    }
    for (const std::string& name : options.remove_environment) std::erase_if(entries, matches(name));
    return entries;
}

void append_bounded(std::string& text, std::string_view bytes, std::size_t max_bytes, bool& truncated) {
    std::size_t room = max_bytes - std::min(max_bytes, text.size());
    if (bytes.size() > room) truncated = true;
    text.append(bytes.substr(0, room));
}

}  // namespace korva::core
