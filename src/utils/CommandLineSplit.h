#pragma once
// The Windows command-line rules, which the package and uninstaller command
// lines are written in: blanks separate arguments, double quotes group,
// backslashes escape only before a quote, and inside quotes "" is a literal
// quote that also ends the quoted part.
#include <string>
#include <vector>

namespace Utils {

// Splits like CommandLineToArgvW. The first argument (the program) ends at the
// next quote when it starts with one, else at the first blank; backslashes are
// plain characters in it.
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// Splits the text after a program's name (the arguments only) by the rules
// for the arguments after the first: a child whose program path is handed
// over apart from its arguments gets them through this, so no character of
// that path (a quote, say) can change how they split.
std::vector<std::wstring> SplitArguments(const std::wstring& arguments);

// The text enclosed in double quotes so that SplitCommandLine gives exactly the
// text back: quotes are escaped, backslashes before a quote or the closing
// quote are doubled.
std::wstring QuoteArgument(const std::wstring& text);

}  // namespace Utils
